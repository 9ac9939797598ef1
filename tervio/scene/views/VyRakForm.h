// The front view: the machine seen from the front through GLCameraRak, which sits under the
// camera target.
#pragma once
#include "VyBaseForm.h"

class TVyRak : public TVyBaseForm {
public:
    static constexpr int kHudKind = 13;

    TVyRak(TTerrain& terrain, TTerrainViewSupport& support, TViewHost host, QWidget* parent = nullptr);
    ~TVyRak() override;

    void ZoomIn();
    void ZoomOut();
    void Centrera();
    // Hides the machine's chassis, tracks, glass and antenna mast for the head-up codes that look
    // through them (6, 9, 10); otherwise shows them when ShowChassis is 1. -1: a general check.
    void CheckMachineHide(int code);

protected:
    void ViewerMouseDown(QMouseEvent* e) override;
    void ViewerMouseUp(QMouseEvent* e) override;
    void ViewerMouseMove(QMouseEvent* e) override;
    void ViewerClick() override;
};

extern TVyRak* VyRak;
