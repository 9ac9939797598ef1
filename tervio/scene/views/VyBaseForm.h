// What the four view windows share: one scene viewer filling the window, bound to the window's
// camera; click timing and picking; keys handed to the main window; a close request turned into
// the main window's File > Exit; the picture frozen while minimised; the layout in the settings
// file. Each window is the widget of a QMdiSubWindow whose object name is the window's own
// ("VyKartaForm", ...), under which the main window keeps its layout.
#pragma once
#include "ChildForm.h"
#include "ViewCameras.h"
#include "scene/gl/SceneView.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QMdiArea;
class QMdiSubWindow;
class QTimer;
class TTerrain;
class TTerrainViewSupport;

// What the views need of the main window; unset members do nothing.
struct TViewHost {
    // The pick list of the last click (the main window releases the list it held).
    std::function<void(std::vector<scene::Node*>)> SetViewPickList;
    std::function<void(QWidget* sender, int x, int y)> MusKlick;
    std::function<void(const std::vector<scene::Node*>&)> GLDblClick;
    std::function<void(int key, Qt::KeyboardModifiers shift)> FormKeyDown;
    std::function<void()> FileExitItemClick;
    std::function<void()> Lock3DCamera1Click;
    std::function<void()> LockCProfileCamera1Click;
    // The map view's "Read" and "Surface": the file or the layer from what lies under the last click.
    std::function<void()> ReadFileClick;
    std::function<void()> SurfaceClick;
    // Tick counts for the click timing; steadyClock() when null.
    const platform::Clock* Clock = nullptr;
};

// The scene viewer of a view window. It hands pointer events to its window and draws the
// head-up view controls with the icon font.
class TVyViewer : public scene::gl::SceneView {
public:
    explicit TVyViewer(QWidget* parent = nullptr);

    std::function<void(QMouseEvent*)> OnMouseDown, OnMouseUp, OnMouseMove, OnClick, OnDblClick;
    std::function<void()> BeforePaint;
    // Head-up texts drawn with the icon font instead of the text font.
    std::vector<scene::HudTextNode*> IconTexts;

protected:
    void paintGL() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool pressed_ = false;
};

class TVyBaseForm : public TChildForm {
public:
    // Repaints of a visible view, so that the moving machine is seen.
    static constexpr int kRepaintIntervalMs = 100;
    static constexpr int kPickHalfSizePx = 10;
    static constexpr int kPickMaxCount = 10;

    TVyBaseForm(TViewKind kind, const char* formName, const char* caption, scene::CameraNode* camera,
                TTerrain& terrain, TTerrainViewSupport& support, TViewHost host, QWidget* parent);
    ~TVyBaseForm() override;

    // Puts the window into the main window's frame: a sub-window named after the form, minimised.
    QMdiSubWindow* AddToMdiArea(QMdiArea* area);

    void SaveLayout(const std::string& IniFileName);
    void LoadLayout(const std::string& IniFileName);

    TViewKind Kind() const { return kind_; }
    TVyViewer* Viewer = nullptr;
    scene::CameraNode* Camera = nullptr;
    TPoint32 LastPointer;
    // The view is zoomed far out: the camera target follows the machine instead of the bucket.
    bool FollowMachine = false;
    // Rendering suspended while the window is minimised.
    bool Frozen() const { return frozen_; }

protected:
    virtual void ViewerMouseDown(QMouseEvent*) {}
    virtual void ViewerMouseUp(QMouseEvent*) {}
    virtual void ViewerMouseMove(QMouseEvent*) {}
    virtual void ViewerClick() {}
    // Window deactivated.
    virtual void Deactivated() {}

    platform::Millis Now() const;
    void MouseDownTiming() { ViewMouseDownTiming(Now()); }
    void MouseUpTiming() { ViewMouseUpTiming(Now()); }
    std::vector<scene::Node*> PickAround(TPoint32 p) const;
    // The pick list of the square around `p` goes to the main window.
    void PickToViewPickList(TPoint32 p);
    void CallMusKlick();
    scene::Node* SceneNode(const char* name) const;

    void closeEvent(QCloseEvent* e) override;

    TTerrain& terrain_;
    TTerrainViewSupport& support_;
    TViewHost host_;

private:
    void WindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);
    void DblClick();

    TViewKind kind_;
    QMdiSubWindow* subWindow_ = nullptr;
    QTimer* repaint_ = nullptr;
    bool frozen_ = false;
};

// The pointer position of a mouse event, widget pixels.
TPoint32 EventPoint(const QMouseEvent* e);
