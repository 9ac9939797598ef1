// The console's satellite pages: the receiver's GSV output switched on and off with the pages, the
// satellite columns, and the sky plot.
#include "LeicaSetup.h"

#include "MachineKinds.h"
#include "ReceiverConsole.h"
#include "SettingsRecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSerialPort>
#include <QTimer>

namespace {
// The plot is square, so its centre is (180, 180); the grid, the mask circle and the axes all use
// that centre.
constexpr int kPlotSize = 360;
// Dot fill colours, picked by the `TSkyDotColour` that `SkyplotDotColour` returns.
const QColor kGps(0, 128, 0), kGlonass(128, 0, 0), kNotTracked(128, 128, 128);
}  // namespace

// The image starts black, so a paint before the first `DrawGrid` shows an empty black square.
TSkyplotView::TSkyplotView(QWidget* parent) : QWidget(parent), image_(kPlotSize, kPlotSize, QImage::Format_RGB32) {
    setObjectName("PaintBox1");
    setFixedSize(kPlotSize, kPlotSize);
    image_.fill(Qt::black);
}

void TSkyplotView::DrawGrid(std::optional<int> mask) {
    // Filling the whole image is the only thing that removes satellite dots; `DrawSatellite` only
    // adds to the image.
    image_.fill(Qt::black);
    QPainter p(&image_);
    p.setPen(Qt::white);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRect(0, 0, kPlotSize, kPlotSize));
    // Each ring has radius 180 minus its inset: inset 40 gives radius 140 and inset 178 a 2-pixel
    // dot at the centre.
    for (int inset : {40, 80, 120, 160, 178})
        p.drawEllipse(QRect(inset, inset, kPlotSize - 2 * inset, kPlotSize - 2 * inset));
    QFont f = p.font();
    f.setPixelSize(10);
    p.setFont(f);
    // The labels put 0° on the outer edge and 20° at inset 40, so elevation runs at 2 pixels per
    // degree toward the centre.
    for (auto [x, text] : {std::pair{0, "0\u00b0"}, {40, "20\u00b0"}, {80, "40\u00b0"}, {120, "60\u00b0"}, {160, "80\u00b0"}})
        p.drawText(QPoint(x, 150 + 10), QString::fromUtf8(text));
    if (mask) {
        const int m = *mask;
        p.setPen(QPen(Qt::red, 2));
        // At 2 pixels per degree a mask of 10 gives inset 20 and radius 160, which is the 10°
        // elevation circle; the four half-axes are drawn only together with the mask.
        p.drawEllipse(QRect(2 * m, 2 * m, kPlotSize - 4 * m, kPlotSize - 4 * m));
        p.setPen(QPen(Qt::white, 1));
        for (QPoint end : {QPoint(0, 180), QPoint(360, 180), QPoint(180, 360), QPoint(180, 0)})
            p.drawLine(QPoint(180, 180), end);
    }
    update();
}

// Adds one dot and its label to the kept image; a `NotDrawn` colour returns before anything is
// painted.
void TSkyplotView::DrawSatellite(int elevation, int azimuth, int prn, int snr) {
    const TSkyDotColour colour = SkyplotDotColour(prn, snr);
    if (colour == TSkyDotColour::NotDrawn) return;
    const TSkyDotBox box = SkyplotDotBox(elevation, azimuth);
    QPainter p(&image_);
    QFont f = p.font();
    f.setPixelSize(10);
    p.setFont(f);
    p.setPen(Qt::NoPen);
    p.setBrush(colour == TSkyDotColour::Gps ? kGps : colour == TSkyDotColour::Glonass ? kGlonass : kNotTracked);
    p.drawEllipse(QRect(QPoint(box.X, box.Y), QPoint(box.X + 10, box.Y + 10)));
    const QString text = QString::fromStdString(SkyplotDotText(prn));
    // The label sits in a white box 12 pixels high, 13 pixels above the dot's top edge and exactly
    // as wide as the text.
    const QRect at(box.X, box.Y - 13, p.fontMetrics().horizontalAdvance(text), 12);
    p.fillRect(at, Qt::white);
    p.setPen(Qt::black);
    p.drawText(at, Qt::AlignLeft | Qt::AlignVCenter, text);
    update();
}

void TSkyplotView::paintEvent(QPaintEvent*) {
    QPainter(this).drawImage(0, 0, image_);
}

// `gsvOn_` is set before anything is queued, so a second satellite page adds no exchange. Only
// port 0 gets an `Open` step. The Leica query goes only to port 0 and is quiet, while `SendMsg`
// covers each checked receiver. For any other receiver type only `gsvOn_` and the `Open` step
// change.
void TLeicaConfig::SatelliteOutputOn() {
    // From one satellite page to the other the output is on already: nothing is sent.
    if (gsvOn_) return;
    gsvOn_ = true;
    Push({TOp::Open, 0, {}, 1});
    switch (MainSettings().GpsType) {
    case ReceiverType::GenericGga:
        SendMsg("%%em,,/msg/nmea/GSV:0.2", "RE");
        break;
    case ReceiverType::Leica:
        LeicaExchange(0, "$PLEIQ,GSV,0,3", "GSV", "OK", "GPS not responding.", "$PLEIR,ACK,", true);
        break;
    case ReceiverType::NavComText:
        SendMsg("[OUTPUT]NMEAGSV,ONTIME,1", " ");
        break;
    default:
        break;
    }
}

void TLeicaConfig::TabSheetSkyplotShow() {
    AdaptConsoleControls();
    SatelliteOutputOn();
    // The call runs after the switch-on exchange in the queue, so `Timer1` starts and the grid is
    // drawn only once that reply wait is over.
    PushCall([this] {
        Timer1->start();
        SkyplotDrawing = true;
        const int index = ComboElevationMask->currentIndex();
        std::optional<int> mask;
        // With no entry selected (index -1) the grid has no mask circle and `Label12` keeps its
        // old text.
        if (index >= 0) {
            mask = ComboElevationMask->currentText().toInt();
            Label12->setText("Current elevation mask: " + QString::number(*mask));
        }
        PaintBox1->DrawGrid(mask);
    });
    Run();
}

void TLeicaConfig::TabSheetSatelliteDataShow() {
    AdaptConsoleControls();
    Memo4->show();
    SatelliteOutputOn();
    PushCall([this] {
        Timer1->start();
        // With `SkyplotDrawing` false, `ShowSatellites` fills the columns and labels but draws no
        // dots.
        SkyplotDrawing = false;
    });
    Run();
}

void TLeicaConfig::TabSheetSkyplotExit(QWidget* shownNow) {
    // Moving from one satellite page to the other keeps the output on; only a move to Setup or
    // General switches it off.
    if (shownNow != TabSheetSetup && shownNow != TabSheetGeneral) return;
    switch (MainSettings().GpsType) {
    case ReceiverType::GenericGga:
    case ReceiverType::NavComText:
        SatelliteOutputOff();
        break;
    case ReceiverType::Leica:
        // The timers keep running: the satellite reader goes on until the console is left.
        gsvOn_ = false;
        Push({TOp::Open, 0, {}, 1});
        Push({TOp::FlushIn, 0});
        Push({TOp::Send, 0, LeicaSentence("$PLEIQ,GSV,0,0")});
        break;
    default:
        break;
    }
    // `Run` is called even when nothing was queued, as for other receiver types.
    Run();
}

void TLeicaConfig::Timer1Timer() {
    if (Busy()) return;   // a reply wait owns the ports
    for (int port : {0, 1}) {
        QSerialPort* p = ports_[static_cast<size_t>(port)];
        const bool checked = port == 0 ? CheckBox1->isChecked() : CheckBox2->isChecked();
        // Skips a port that is unchecked, closed, or has port number 0 or below.
        if (!checked || !p->isOpen() || portNumbers_[static_cast<size_t>(port)] < 1) continue;
        Drain(port);
        std::string& in = input_[static_cast<size_t>(port)];
        // An input of 0 or 1 byte waits for the next tick.
        if (in.size() <= 1) continue;
        // At most `kReplyTailBytes` bytes are taken per tick; the rest stays in `input_` for later
        // ticks.
        const std::string text = in.substr(0, kReplyTailBytes);
        in.erase(0, text.size());
        const QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
        setWindowTitle(shown);
        Memo4->setPlainText(shown);
        // Each port has its own splitter, so text from the two receivers is never fed into one
        // splitter.
        for (const TGsvMessage& m : gsv_[static_cast<size_t>(port)].Feed(text)) ShowSatellites(m);
    }
}

void TLeicaConfig::ShowSatellites(const TGsvMessage& m) {
    const QString n = QString::number(m.InView), k = QString::number(m.Number);
    QPlainTextEdit* column = nullptr;
    if (m.Glonass) {
        Label11->setText("GLONASS sats:" + n + "  Msg: " + k);
        Label17->setText(n);
        // GLONASS messages 1 and 2 go to `SatelliteMemos[4]` and `[5]`; for example message 2
        // gives index 5.
        if (m.Number == 1 || m.Number == 2) column = SatelliteMemos[static_cast<size_t>(3 + m.Number)];
    } else {
        Label4->setText("GPS sats:" + n + "  Msg: " + k);
        Label18->setText(n);
        // GPS messages 1 to 4 go to indices 0 to 3; message 3 gives index 2. Other message numbers
        // update only the labels and the plot.
        if (m.Number >= 1 && m.Number <= 4) column = SatelliteMemos[static_cast<size_t>(m.Number - 1)];
    }
    if (column) {
        column->clear();
        for (const std::string& line : GsvColumnLines(m)) column->appendPlainText(QString::fromStdString(line));
    }
    // Dots pile up on the plot until the next `DrawGrid`.
    if (SkyplotDrawing)
        for (const TGsvSatellite& s : m.Satellites) PaintBox1->DrawSatellite(s.Elevation, s.Azimuth, s.Prn, s.Snr);
}
