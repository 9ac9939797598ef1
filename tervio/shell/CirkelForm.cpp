/*
 * A window for finding the machine's rotation centre from antenna positions, drawn on a black
 * plot. NewXYZPos takes each position: it first saves a centre whose save is due, then feeds the
 * point into the shared Centre state. When DozerMode is 0 it either fills direction slots and
 * refits the centre, or, while "Make half circle" is checked, collects half-circle points. Each
 * centre found is written to MainSettings().CenterPos and GuidanceState().ToolPos and passed to
 * the host. Saving to the ini file is delayed through MainState().SaveDeadline. TCirkelPlot draws
 * everything in plot coordinates set by PlotOriginX, PlotOriginY and PlotScale, which CentrePlot
 * recomputes after every position.
 */
#include "CirkelForm.h"

#include "GPS.h"
#include "GuidanceStep.h"
#include "IniUtils.h"
#include "MainState.h"
#include "SettingsRecord.h"
#include "SetupForm.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <cmath>
#include <limits>

namespace {

// Each FlagSaveLastCenter moves the deadline this far past now, so a centre that keeps changing is
// written only once it has stayed unflagged this long while positions still arrive.
constexpr platform::Millis kCentreSaveDelayMs = 5000;
// Points beyond this margin around the plot are not drawn, so far-off coordinates do not reach the
// painter.
constexpr int kFarOutsidePx = 1000;

// Fifteen significant digits keep every decimal of large coordinates, e.g. 6512345.678 needs only
// ten.
QString floatToStr(double v) { return QString::number(v, 'g', 15); }

TCentrePoint centerPos() {
    const TSettingsXYZ& c = MainSettings().CenterPos;
    return {c.x, c.y, c.z};
}

}  // namespace

// ---- Plot ----------------------------------------------------------------------------------------

TCirkelPlot::TCirkelPlot(TCirkelForm& form) : QWidget(&form), form_(form) {
    setObjectName("PaintBox2");
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
}

void TCirkelPlot::paintEvent(QPaintEvent*) {
    QPainter g(this);
    const TCirkelForm& f = form_;
    const auto px = [&f](const TCentrePoint& p) {
        const TPlotPixel q = PlotPixel(p.X, p.Y, f.PlotOriginX, f.PlotOriginY, f.PlotScale);
        return QPoint(q.x, q.y);
    };
    const QRect bounds = rect().adjusted(-kFarOutsidePx, -kFarOutsidePx, kFarOutsidePx, kFarOutsidePx);
    const auto polyline = [&](auto begin, auto end, bool skipEmpty) {
        std::optional<QPoint> previous;
        for (auto it = begin; it != end; ++it) {
            // Empty direction slots have X = 0 and are skipped, so the line joins only filled
            // slots.
            if (skipEmpty && it->X == 0) continue;
            const QPoint q = px(*it);
            // A segment is drawn only when its end point lies within the bounds. `previous` still
            // advances past skipped points, so the next segment starts there.
            if (previous && bounds.contains(q)) g.drawLine(*previous, q);
            previous = q;
        }
    };
    const auto circle = [&](const TCentrePoint& p, int radiusPx) {
        const QPoint q = px(p);
        if (bounds.contains(q)) g.drawEllipse(q, radiusPx, radiusPx);
    };
    const TAntennaCentreState& s = f.Centre;
    g.setPen(Qt::white);
    polyline(s.HalfCirclePoints.begin(), s.HalfCirclePoints.end(), false);
    g.setPen(Qt::red);
    // Only entries 1 to 4 of LatestPoints are drawn.
    for (int i = 1; i <= 4; ++i) circle(s.LatestPoints[static_cast<size_t>(i)], 3);
    g.setPen(Qt::white);
    polyline(s.DirectionPoints.begin(), s.DirectionPoints.end(), true);
    // Triangles are drawn only once the store holds more than 10 entries. Each group of four is
    // three corners and a fourth point shown as a blue dot; a trailing incomplete group is
    // ignored.
    if (s.TriangleStore.size() > 10) {
        for (size_t t = 0; t + 3 < s.TriangleStore.size(); t += 4) {
            QPainterPath path(px(s.TriangleStore[t]));
            path.lineTo(px(s.TriangleStore[t + 1]));
            path.lineTo(px(s.TriangleStore[t + 2]));
            g.setPen(Qt::green);
            g.drawPath(path);
            g.setPen(Qt::blue);
            circle(s.TriangleStore[t + 3], 1);
        }
    }
    g.setPen(Qt::red);
    circle(s.FoundCentre, 3);
    const TCentrePoint centre = centerPos();
    g.setPen(Qt::white);
    g.setBrush(Qt::white);
    circle(centre, 3);
    g.setBrush(Qt::NoBrush);
    // A ring of 0.2 × PlotScale pixels, at least 1 px: PlotScale 50 gives 10 px.
    circle(centre, std::max(1, static_cast<int>(std::lround(0.2 * f.PlotScale))));
    if (f.HasLastPosition) {
        g.setPen(Qt::gray);
        circle(f.LastPosition, 3);
    }
}

void TCirkelPlot::mouseDoubleClickEvent(QMouseEvent*) { form_.PaintBox2DblClick(); }

// ---- Window --------------------------------------------------------------------------------------

TCirkelForm::TCirkelForm(QWidget* parent, TCirkelHost host, const platform::Clock& clock, unsigned seed)
    : TChildForm(parent, Qt::Window), host_(std::move(host)), clock_(clock), random_(seed) {
    setObjectName("CirkelForm");
    setWindowTitle("GPS antenna");
    PaintBox2 = new TCirkelPlot(*this);
    LabelCirkel1 = new QLabel(this);
    LabelCirkel1->setObjectName("LabelCirkel1");
    LabelCirkel2 = new QLabel(this);
    LabelCirkel2->setObjectName("LabelCirkel2");
    LabelCirkel3 = new QLabel(this);
    LabelCirkel3->setObjectName("LabelCirkel3");
    for (QLabel* l : {LabelCirkel1, LabelCirkel2, LabelCirkel3}) l->setStyleSheet("color: white;");
    SBCirkel = new QPushButton("Make half circle", this);
    SBCirkel->setObjectName("SBCirkel");
    SBCirkel->setCheckable(true);
    SBCirkel->setEnabled(false);
    ButtonHideCirkelForm = new QPushButton("Close antenna screen", this);
    ButtonHideCirkelForm->setObjectName("ButtonHideCirkelForm");
    BtnDualAntennaFix = new TBitBtnValueButton("Dual antenna fix %.2f", this);
    BtnDualAntennaFix->setObjectName("BtnDualAntennaFix");
    LabDaf = new QLabel(this);
    LabDaf->setObjectName("LabDaf");
    LabDaf->setStyleSheet("color: white;");
    const auto directionLabel = [this](const char* name, const char* caption) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(name);
        l->setStyleSheet("color: white; font-family: monospace; font-size: 15px;");
        return l;
    };
    LabelDirectionCombined = directionLabel("LabelDirectionCombined", kDirectionCaptionCombined);
    LabelDirectionDual = directionLabel("LabelDirectionDual", kDirectionCaptionDual);
    LabelDirectionSingle = directionLabel("LabelDirectionSingle", kDirectionCaptionSingle);
    // The handler acts only when the click leaves the button unchecked. Checking it again starts
    // nothing, since StartCollectingPoints is what checks it.
    connect(SBCirkel, &QPushButton::clicked, this, [this](bool down) {
        if (!down) SBCirkelClick();
    });
    connect(ButtonHideCirkelForm, &QPushButton::clicked, this, [this] { ButtonHideCirkelFormClick(); });
    connect(BtnDualAntennaFix, &QPushButton::clicked, this, [this] { BtnDualAntennaFixClick(); });
    resize(640, 480);
    // This runs before any position arrives, so the first view centres on the stored centre (or
    // LatestPoints[1] when DozerMode is not 0).
    CentrePlot();
    nollariktpunkter();
}

void TCirkelForm::LayOut() {
    const int w = width(), h = height();
    PaintBox2->setGeometry(0, 0, w, h);
    int y = 5;
    for (QLabel* l : {LabelCirkel1, LabelCirkel2, LabelCirkel3}) {
        l->adjustSize();
        l->move(5, y);
        y += l->height() + 5;
    }
    // Buttons are a tenth of the height (at least 20) and half the width minus 15 (at least 40).
    // For 640×480 that is 48 by 305.
    const int bh = std::max(20, h / 10), bw = std::max(40, w / 2 - 15);
    SBCirkel->setGeometry(10, h - bh - 10, bw, bh);
    ButtonHideCirkelForm->setGeometry(10 + bw + 10, h - bh - 10, bw, bh);
    BtnDualAntennaFix->setGeometry(ButtonHideCirkelForm->x(), ButtonHideCirkelForm->y() - bh - 5,
                                   static_cast<int>(bw * 0.65), bh);
    LabDaf->adjustSize();
    LabDaf->move(BtnDualAntennaFix->geometry().right() + 5, BtnDualAntennaFix->y() + (bh - LabDaf->height()) / 2);
    // The direction lines stacked above 'Make half circle', the last one 5 px above it.
    int bottom = SBCirkel->y() - 5;
    for (QLabel* l : {LabelDirectionSingle, LabelDirectionDual, LabelDirectionCombined}) {
        l->adjustSize();
        l->setGeometry(10, bottom - l->height(), bw, l->height());
        bottom -= l->height() + 5;
    }
}

void TCirkelForm::ShowDirections(const TDirectionTexts& texts) {
    const std::pair<QLabel*, const std::string*> lines[] = {
        {LabelDirectionSingle, &texts.Single}, {LabelDirectionDual, &texts.Dual}, {LabelDirectionCombined, &texts.Combined}};
    for (const auto& [label, text] : lines) label->setText(QString::fromStdString(*text));
}

void TCirkelForm::resizeEvent(QResizeEvent* e) {
    TChildForm::resizeEvent(e);
    LayOut();
}

void TCirkelForm::showEvent(QShowEvent* e) {
    // The value is read from the direction record on every show, and layout follows because
    // LabDaf's size depends on its new text.
    const double fix = GpsData[kDirectionRecord].DualAntennaFix;
    BtnDualAntennaFix->SetNewValue(fix);
    LabDaf->setText(floatToStr(fix));
    LayOut();
    TChildForm::showEvent(e);
}

// The window takes the main window's geometry, so it covers it exactly.
void TCirkelForm::ShowOver(const QRect& mainGeometry) {
    setGeometry(mainGeometry);
    show();
    raise();
    activateWindow();
}

void TCirkelForm::CentrePlot() {
    // When DozerMode is not 0 the plot follows LatestPoints[1]; otherwise it follows the stored
    // centre.
    const TCentrePoint c = MainSettings().DozerMode != 0 ? Centre.LatestPoints[1] : centerPos();
    // The origin lies half the plot height (in plot units) above c.X and half the width before
    // c.Y. With a 640×480 plot and PlotScale 10 that is c.X + 24 and c.Y − 32.
    PlotOriginX = PaintBox2->height() * 0.5 / PlotScale + c.X;
    PlotOriginY = c.Y - PaintBox2->width() * 0.5 / PlotScale;
}

void TCirkelForm::SaveCentreWhenDue() {
    TMainState& st = MainState();
    if (clock_.nowMs() < st.SaveDeadline) return;
    SaveLastCenter();
    // After a save nothing is written again until FlagSaveLastCenter sets a new deadline.
    st.SaveDeadline = std::numeric_limits<platform::Millis>::max();   // until the centre moves again
}

void TCirkelForm::NewXYZPos(double X, double Y, double Z) {
    SaveCentreWhenDue();
    TMainSettings& ms = MainSettings();
    TGuidanceState& gs = GuidanceState();
    if (X > 687519) X += 0.001;
    // While no centre is stored (x near zero), the first position becomes the centre so the plot
    // has something to follow.
    if (std::fabs(ms.CenterPos.x) < 0.1) {
        ms.CenterPos.x = X;
        ms.CenterPos.y = Y;
        PaintBox2->update();
    }
    if (ms.ModelType == 6) ms.DistGpsToCenter = 6.0;
    const TCentrePoint p{X, Y, Z};
    // A repaint here is only needed when DozerMode is not 0; otherwise one follows at the end of
    // the call anyway.
    if (AddLatestPoint(Centre, p, ms.DistGpsToCenter) && ms.DozerMode != 0) PaintBox2->update();
    if (ms.DozerMode == 0) {
        if (!SBCirkel->isChecked()) {
            // The quick latest-points centre is tried only while fewer than 11 direction slots are
            // filled.
            if (Centre.DirectionPointCount < 11) ApplyLatestPointsCentre();
            // The machine direction picks the slot, so each heading keeps one point and turning
            // through many headings fills the slots.
            const int slot = DirectionSlot(gs.MachineDirection);
            TCentrePoint& held = Centre.DirectionPoints[static_cast<size_t>(slot)];
            // Only RTK-fixed positions fill or renew a slot: the centre fit must not see float ones.
            if (GpsData[kPositionRecord].Quality == 1) {
                // A slot counts as empty while its X is 0.
                const bool wasEmpty = held.X == 0;
                held = p;
                if (wasEmpty) {
                    // The count cannot exceed kDirectionSlots − 1. The fit and the labels run only
                    // when a new slot is filled, not when a filled one is renewed.
                    Centre.DirectionPointCount = std::min(Centre.DirectionPointCount + 1, kDirectionSlots - 1);
                    ApplyDirectionPointsCentre();
                    const TCentrePoint c = centerPos();
                    LabelCirkel1->setText(QString::asprintf("%d st dist %.3f %d", Centre.DirectionPointCount,
                                                            Centre.CentreDeviation, Centre.LastEmptySlot));
                    LabelCirkel2->setText(QString::asprintf("pos x=%.2f y=%.2f", Centre.FoundCentre.X, Centre.FoundCentre.Y));
                    LabelCirkel3->setText(QString::asprintf("old x=%.2f y=%.2f", c.X, c.Y));
                    for (QLabel* l : {LabelCirkel1, LabelCirkel2, LabelCirkel3}) l->adjustSize();
                }
            }
        } else {
            AddHalfCirclePoint(Centre, p);
        }
    }
    LastPosition = p;
    HasLastPosition = true;
    CentrePlot();
    PaintBox2->update();
}

void TCirkelForm::ApplyLatestPointsCentre() {
    const std::optional<TCentrePoint> found = LatestPointsCentre(Centre, MainSettings().DistGpsToCenter);
    TMainState& st = MainState();
    // Nothing changes unless a centre was found and HeadingSource is not yet 2, so this path sets
    // the centre at most once until HeadingSource is reset.
    if (!found || st.HeadingSource == 2) return;
    TMainSettings& ms = MainSettings();
    // The stored centre's Z is the fitted Z less the host's GpsBomHeight.
    ms.CenterPos = {found->X, found->Y, found->Z - host_.GpsBomHeight()};
    TGuidanceState& gs = GuidanceState();
    gs.ToolPos = {ms.CenterPos.x, ms.CenterPos.y, ms.CenterPos.z};
    if (host_.SetMachinePosition) host_.SetMachinePosition(gs.ToolPos);
    st.HeadingSource = 2;
    gs.CentreWatch.State = 5;
    FlagSaveLastCenter();
}

void TCirkelForm::ApplyDirectionPointsCentre() {
    TMainSettings& ms = MainSettings();
    const TCentrePoint old = centerPos();
    const std::optional<TDirectionCentreResult> r = DirectionPointsCentre(Centre, ms.DistGpsToCenter, old, random_);
    TMainState& st = MainState();
    // DirectionCentreApplies gets the current HeadingSource and the old centre and decides whether
    // the new fit replaces it.
    if (!r || !DirectionCentreApplies(Centre, *r, st.HeadingSource, old)) return;
    ms.CenterPos = {r->Centre.X, r->Centre.Y, r->Centre.Z - host_.GpsBomHeight()};
    TGuidanceState& gs = GuidanceState();
    gs.ToolPos = {ms.CenterPos.x, ms.CenterPos.y, ms.CenterPos.z};
    if (host_.SetMachinePosition) host_.SetMachinePosition(gs.ToolPos);
    if (host_.SetMachineDirection) host_.SetMachineDirection(Centre.FoundAxisDY, Centre.FoundAxisDX, 1.0);
    st.HeadingSource = 2;
    gs.CentreWatch.State = 4;
    // A save is scheduled only when the centre moved more than 0.015 in the plane, so small refits
    // do not write the file.
    if (std::hypot(ms.CenterPos.x - old.X, ms.CenterPos.y - old.Y) > 0.015) FlagSaveLastCenter();
}

void TCirkelForm::StartCollectingPoints() {
    // Clearing the half-circle points and checking the button switches NewXYZPos to half-circle
    // collection.
    PaintBox2->update();
    Centre.HalfCirclePoints.clear();
    SBCirkel->setEnabled(true);
    SBCirkel->setChecked(true);
    SBCirkel->setText("Make half circle");
}

void TCirkelForm::SBCirkelClick() {
    KeyClick();
    // On failure the button stays checked, so collection goes on and the user can try again.
    if (!CalulateCenter()) {
        SBCirkel->setChecked(true);
        SBCirkel->setText("More points needed");
        return;
    }
    const TCentrePoint c = centerPos();
    // After calibration the centre is placed at 1/3.5 of the height and width from the origin,
    // instead of the middle.
    PlotOriginX = c.X + PaintBox2->height() / 3.5 / PlotScale;
    PlotOriginY = c.Y - PaintBox2->width() / 3.5 / PlotScale;
    SBCirkel->setEnabled(false);
    SBCirkel->setText("Calibration successful");
    PaintBox2->update();
}

bool TCirkelForm::CalulateCenter() {
    const std::optional<THalfCircleResult> r = HalfCircleCentre(Centre);
    if (!r) return false;
    TMainSettings& ms = MainSettings();
    ms.CenterPos = {r->Centre.X, r->Centre.Y, r->Centre.Z - host_.GpsBomHeight()};
    TGuidanceState& gs = GuidanceState();
    gs.ToolPos = {ms.CenterPos.x, ms.CenterPos.y, ms.CenterPos.z};
    if (host_.SetMachinePosition) host_.SetMachinePosition(gs.ToolPos);
    // The question is asked before the radius is limited, so the user sees the unlimited radius.
    const bool save =
        host_.Confirm && host_.Confirm("Radius is:" + floatToStr(r->Radius) + " Meters. Save it now ?");
    // The radius applies for this run either way; it is stored once, limited, and only on Yes.
    ms.DistGpsToCenter = std::min(r->Radius, kMaxAntennaRadius);
    MainState().HeadingSource = 2;
    // The direction slots are cleared so that later direction fits start from the new centre.
    nollariktpunkter();
    // The centre is written at once here, not after the save delay.
    SaveLastCenter();
    // Only the radius waits for Yes, and it is stored already limited.
    if (save)
        IniWriteLogged("LastCenter", "distgps2center", floatToStr(ms.DistGpsToCenter).toStdString(),
                       IniState().JournalFileName, IniState().IniFileName);
    return true;
}

double TCirkelForm::CalculateRiktning() {
    return CalculateTravelDirection(Centre, TravelDirectionMode, TravelDirectionCapture, Travel);
}

void TCirkelForm::nollariktpunkter() { ClearDirectionPoints(Centre); }

void TCirkelForm::nollasenastepunkter() {
    // Entries 0 to 4 all take the value of entry 5.
    for (int i = 0; i < 5; ++i) Centre.LatestPoints[static_cast<size_t>(i)] = Centre.LatestPoints[5];
}

void TCirkelForm::EraseSenastePunkter() {
    // As above, but entry 0 keeps its value.
    for (int i = 1; i < 5; ++i) Centre.LatestPoints[static_cast<size_t>(i)] = Centre.LatestPoints[5];
}

void TCirkelForm::SaveLastCenter() {
    const TMainSettings& ms = MainSettings();
    const std::string& ini = IniState().IniFileName;
    const std::pair<const char*, double> values[] = {{"kX", ms.CenterPos.x},       {"kY", ms.CenterPos.y},
                                                     {"kZ", ms.CenterPos.z},       {"tX", ms.SecondCenterPos.x},
                                                     {"tY", ms.SecondCenterPos.y}, {"tZ", ms.SecondCenterPos.z}};
    // All six values go through IniWritePlain, which takes no journal file, unlike the
    // single-value writes in this form.
    for (const auto& [key, v] : values) IniWritePlain("LastCenter", key, floatToStr(v).toStdString(), ini);
}

void TCirkelForm::FlagSaveLastCenter() { MainState().SaveDeadline = clock_.nowMs() + kCentreSaveDelayMs; }

void TCirkelForm::ButtonTurnOffCompassClick() {
    KeyClick();
    nollariktpunkter();
    // HeadingSource 1 lets ApplyLatestPointsCentre set a centre again, since it stops only at 2.
    MainState().HeadingSource = 1;
    GuidanceState().CentreWatch.State = 3;
    if (host_.CalcCompassCenter) host_.CalcCompassCenter();
}

void TCirkelForm::BtnDualAntennaFixClick() {
    KeyClick();
    if (!host_.EnterValue) return;
    const std::optional<double> v =
        host_.EnterValue(BtnDualAntennaFix->text(), BtnDualAntennaFix->Value(), BtnDualAntennaFix->property("tag").toInt());
    if (!v) return;
    BtnDualAntennaFix->SetNewValue(*v);
    // The new fix goes to the direction record, to the settings and to the ini file, so the
    // running value and the stored value agree.
    GpsData[kDirectionRecord].DualAntennaFix = *v;
    MainSettings().DualAntennaFix = *v;
    LabDaf->setText(floatToStr(*v));
    LabDaf->adjustSize();
    IniWriteLogged("LastCenter", "DualAntennaFix", floatToStr(*v).toStdString(), IniState().JournalFileName,
                   IniState().IniFileName);
}

void TCirkelForm::ButtonHideCirkelFormClick() {
    KeyClick();
    // Clearing a minimized or maximized state first means the next ShowOver starts from the normal
    // state.
    setWindowState(Qt::WindowNoState);
    close();
}

void TCirkelForm::PaintBox2DblClick() {
    // Each double click moves to the next scale, and the plot is re-centred at that scale.
    PlotScale = NextPlotScale(PlotScale);
    CentrePlot();
    PaintBox2->update();
}
