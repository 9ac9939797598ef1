// A view of a scene through one camera: the 3D pass with legacy OpenGL, then the head-up texts
// and sprites painted over it with QPainter. Create the QApplication with
// Qt::AA_ShareOpenGLContexts set (and SceneView::defaultFormat() as the default surface format),
// so that every view draws from the same display lists.
#pragma once
#include "scene/Picking.h"
#include "scene/gl/Renderer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QOpenGLWidget>
#include <QSurfaceFormat>

namespace scene::gl {

class SceneView : public QOpenGLWidget {
public:
    explicit SceneView(QWidget* parent = nullptr);

    // OpenGL 2.1 compatibility, 16-bit depth, no multisampling.
    static QSurfaceFormat defaultFormat();

    // Neither is owned; both must outlive the view's drawing, or be reset to null first.
    void setScene(Node* root) { root_ = root; }
    void setCamera(CameraNode* camera) { camera_ = camera; }
    Node* scene() const { return root_; }
    CameraNode* camera() const { return camera_; }
    ViewOptions& options() { return options_; }

    // Objects under the +-halfSize pixel square at (x, y) in widget pixels, nearest first.
    std::vector<PickHit> pick(int x, int y, int halfSize = 10, int maxCount = 10) const;
    // The visible head-up texts whose drawn rows cover (x, y) in widget pixels, front-most first.
    std::vector<HudTextNode*> hudTextsAt(int x, int y) const;
    // The nearest surface point under a widget pixel.
    bool pickPoint(int x, int y, RayHit& hit) const;

    int framesDrawn() const { return frames_; }
    // Frames drawn per second since the last reset, as "12.3 FPS"; the reset starts a new count.
    QString frameRateText() const;
    void resetFrameCounter();

    // Antialiasing level: 2 and 3 two samples, 4 and 5 four (3 and 5 with the nicest smoothing
    // hints); anything else none. The samples of a view's buffer are fixed when it is first
    // shown, so a level set later takes effect only in views not shown before.
    void setAntialiasing(int level);
    int antialiasing() const { return antialiasing_; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void paintOverlay();
    const QImage& spriteImage(const std::string& path);

    Node* root_ = nullptr;
    CameraNode* camera_ = nullptr;
    ViewOptions options_;
    QHash<QString, QImage> sprites_;
    int frames_ = 0;
    int countedFrames_ = 0;
    QElapsedTimer frameClock_;
    int antialiasing_ = 1;
};

}  // namespace scene::gl
