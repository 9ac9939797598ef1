// The map view: the scene from above through GLCameraKarta.
#pragma once
#include "VyBaseForm.h"

class TVyKarta : public TVyBaseForm {
public:
    static constexpr int kHudKind = 15;

    TVyKarta(TTerrain& terrain, TTerrainViewSupport& support, TViewHost host, QWidget* parent = nullptr);
    ~TVyKarta() override;

    void ZoomIn();
    void ZoomOut();
    // The camera above the machine.
    void Centrera();
    // The camera over the bucket (while the map view follows it).
    void CenterBucket();

    TMapPanState Pan;
    int DownHudCode = 0;
    // The current press has become a drag-pan.
    bool Dragged = false;

protected:
    void ViewerMouseDown(QMouseEvent* e) override;
    void ViewerMouseUp(QMouseEvent* e) override;
    void ViewerMouseMove(QMouseEvent* e) override;
    void ViewerClick() override;
    void Deactivated() override;

private:
    void ReleaseCapture();
};

extern TVyKarta* VyKarta;
