/*
 * Builds the message configurator: three editable combo boxes, each filled from a fixed list and
 * preset to a default text, with OK and CANCEL closing it through accept and reject. The three
 * item lists are function-local statics built once and returned by reference, so every caller
 * shares the same lists, including the output-stream grid when it sizes its columns. The label
 * colour is chosen by a contrast test on the luminance of the window's background.
 */
#include "MsgInputDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "ToolPlacement.h"
#include <cmath>

namespace vexacfg {

namespace {

// The relative luminance of a colour (sRGB).
double luminance(const QColor& c) {
    // Each sRGB channel in 0..1 is made linear: at or below 0.03928 it is divided by 12.92, above
    // it goes through the 2.4 power curve, so 0 stays 0 and 1.0 stays 1.0.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so white gives a luminance of 1.0 and black 0.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Whether white text stands out enough from `background` to be read (a contrast of 4.5:1).
bool whiteReadsOn(const QColor& background) { return 1.05 / (luminance(background) + 0.05) >= 4.5; }

}  // namespace

// Built once on first call and handed out by reference; the output-stream grid derives its Group
// and Stream name column widths from these same entries.
const QStringList& TMsgInputForm::Messages() {
    static const QStringList messages = {
        "??", "OK", "PANICA", "CHNLSTATUS1B", "ECHODGPSB", "EPHEM1B", "MBRTK1B", "MEAS1B", "NAVCONFIG1B", "NCT5B",
        "NCT5C", "NCT5D", "NCT5E", "NMEAALM", "NMEAGBS", "NMEAGGA", "NMEAGLL", "NMEAGRS", "NMEAGSA", "NMEAGST",
        "NMEAGSV", "NMEAMLA", "NMEARMC", "NMEARRE", "NMEAVTG", "NMEAZDA", "NMEAPNCTGGA", "NMEAPNCTGST",
        "NMEAPNCTMDE", "NMEAPNCTSET", "PHASENAVSTATUS1B", "POINTRADIUSDATAB", "PSEUDORANGESTATSB", "PVT1B", "PVT3B",
        "RTKSTATUS1B", "SATSUSEDB", "SELFSURVEYSTATUS1A", "RTCM1", "RTCM2", "RTCM3", "RTCM9", "RTCM16", "RTCM18",
        "RTCM19", "RTCM20", "RTCM21", "RTCM22", "RTCM3_1001", "RTCM3_1002", "RTCM3_1003", "RTCM3_1004",
        "RTCM3_1005", "RTCM3_1006", "RTCM3_1007", "RTCM3_1008", "RTCM3_1009", "RTCM3_1010", "RTCM3_1011",
        "RTCM3_1012", "RTCM3_1019", "RTCM3_1020", "RTCM3_1033", "CMROBSERVATIONS", "CMRREFLOCATION",
        "CMRREFDESCRIPTION", "GLNS_CMROBSERVATIONS", "CMRPLUSREFDESCRIPTION"};
    return messages;
}

// Built once by a lambda run in place: OFF, ON CHANGE, three sub-second steps, 1 to 20, then 30,
// 40, 50, 60 and 120, which makes 30 entries.
const QStringList& TMsgInputForm::Intervals() {
    static const QStringList intervals = [] {
        QStringList l = {"OFF", "ON CHANGE", "0.1", "0.2", "0.5"};
        for (int i = 1; i <= 20; ++i) l << QString::number(i);
        l << "30" << "40" << "50" << "60" << "120";
        return l;
    }();
    return intervals;
}

const QStringList& TMsgInputForm::Ports() {
    static const QStringList ports = {"PC/NTRIP", "RADIO", "SLAVE RECEIVER", "INTERNAL PORT"};
    return ports;
}

TMsgInputForm::TMsgInputForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MsgInputForm"));
    setWindowTitle(QStringLiteral("Message configurator"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto* grid = new QGridLayout(this);
    struct Row {
        const char* label;
        const char* labelName;
        const char* boxName;
        const QStringList& items;
        const char* text;
    };
    // Each row names its label text, the object names of its label and box, the items, and the
    // text preselected; the references point at the static lists, which outlive the dialog.
    const Row rows[] = {{"Message:", "Label1", "ComboBox1", Messages(), "CHNLSTATUS1B"},
                        {"Interval:", "Label2", "ComboBox2", Intervals(), "OFF"},
                        {"Port:", "Label3", "ComboBox3", Ports(), "PC/NTRIP"}};
    // Boxes are collected in row order, so ComboBox1, ComboBox2 and ComboBox3 get message,
    // interval and port.
    QComboBox* boxes[3] = {};
    int r = 0;
    for (const Row& row : rows) {
        auto* label = new QLabel(QString::fromLatin1(row.label), this);
        label->setObjectName(QString::fromLatin1(row.labelName));
        // White labels where white reads on the system's background; on a light one (the usual)
        // they keep the system's own text colour, which does.
        if (whiteReadsOn(palette().color(QPalette::Window))) {
            // The test passes only when the background's luminance is at most about 0.183 (1.05 /
            // 4.5 − 0.05): a black window gives 1.05 / 0.05 = 21:1, a white one 1:1.
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, Qt::white);
            label->setPalette(pal);
        }
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(row.boxName));
        // Editable with no completer and NoInsert: any typed text comes back through currentText,
        // but pressing Enter does not add it to the list.
        box->setEditable(true);
        box->setCompleter(nullptr);   // typed text stays as typed
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(row.items);
        // Each default text is an item of its own list, so the box opens with that item selected.
        box->setCurrentText(QString::fromLatin1(row.text));
        grid->addWidget(label, r, 0);
        grid->addWidget(box, r, 1);
        boxes[r++] = box;
    }
    ComboBox1 = boxes[0];
    ComboBox2 = boxes[1];
    ComboBox3 = boxes[2];
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    auto* cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    // OK and CANCEL end the dialog through accept and reject, so the caller tells them apart by
    // the result code.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    grid->addWidget(ok, r, 0);
    grid->addWidget(cancel, r, 1);
    KeepKeyboard(this);
}

}  // namespace vexacfg
