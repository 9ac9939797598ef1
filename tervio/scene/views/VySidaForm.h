// The side view: the machine seen from the side through GLCameraSida, which sits under the
// camera target.
#pragma once
#include "VyBaseForm.h"

class TVySida : public TVyBaseForm {
public:
    static constexpr int kHudKind = 12;

    TVySida(TTerrain& terrain, TTerrainViewSupport& support, TViewHost host, QWidget* parent = nullptr);
    ~TVySida() override;

    void HudControl(int code);
    void ZoomIn();
    void ZoomOut();
    void CentreraHoger();
    void CentreraVanster();
    void CentreraSomKarta();

    int DownHudCode = 0;

protected:
    void ViewerMouseDown(QMouseEvent* e) override;
    void ViewerMouseUp(QMouseEvent* e) override;
    void ViewerMouseMove(QMouseEvent* e) override;
    void ViewerClick() override;
};

extern TVySida* VySida;
