// The fly view: a free 3D view through GLCameraFlyg, which rides with the machine.
#pragma once
#include "VyBaseForm.h"

class TVyFlyg : public TVyBaseForm {
public:
    static constexpr int kHudKind = 14;

    TVyFlyg(TTerrain& terrain, TTerrainViewSupport& support, TViewHost host, QWidget* parent = nullptr);
    ~TVyFlyg() override;

    // One head-up control (1 and 2 distance, 3..6 orbit, 11 camera lock).
    void HUDControl(int code);
    void SetCameraDistanceFromTarget(float factor);
    // Orbit about the target by `turn` and `pitch` degrees; the camera becomes orthogonal.
    void MoveAroundTarget(float turn, float pitch);
    void Centrera();

protected:
    void ViewerMouseDown(QMouseEvent* e) override;
    void ViewerMouseUp(QMouseEvent* e) override;
    void ViewerMouseMove(QMouseEvent* e) override;
    void ViewerClick() override;
};

extern TVyFlyg* VyFlyg;
