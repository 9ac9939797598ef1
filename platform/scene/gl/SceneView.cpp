/*
 * Implements the scene view widget. paintGL sets multisampling and smoothing hints from the
 * antialiasing level. It then draws the 3D scene with renderScene, or only clears to the
 * background when the scene or camera is missing, and paints head-up texts and sprites over it
 * with QPainter. hudTextsAt lays out text rows with the same forEachHudRow used for drawing, so a
 * hit matches what is on screen. Sprite images are loaded once per path and kept in sprites_, and
 * two frame counters advance together, of which only countedFrames_ is cleared by
 * resetFrameCounter.
 */
#include "SceneView.h"

#include <GL/gl.h>

#include <QPainter>
#include <QFontMetrics>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace scene::gl {

SceneView::SceneView(QWidget* parent) : QOpenGLWidget(parent) {
    setFormat(defaultFormat());
    frameClock_.start();
}

QString SceneView::frameRateText() const {
    // The rate is averaged over the time since construction or the last reset; e.g. 150 frames in
    // 12.0 s gives "12.5 FPS", and with no elapsed milliseconds it reports 0.0 instead of dividing
    // by zero.
    const double seconds = static_cast<double>(frameClock_.elapsed()) / 1000.0;
    return QString::asprintf("%.1f FPS", seconds > 0 ? countedFrames_ / seconds : 0.0);
}

void SceneView::resetFrameCounter() {
    countedFrames_ = 0;
    frameClock_.restart();
}

void SceneView::setAntialiasing(int level) {
    // Levels outside 1..5 fall back to 1; levels 0 and 1 map to no samples, 2 and 3 to two, 4 and
    // 5 to four.
    antialiasing_ = level >= 1 && level <= 5 ? level : 1;
    const int samples = antialiasing_ >= 4 ? 4 : antialiasing_ >= 2 ? 2 : 0;
    // The format is only changed while there is no valid context yet; afterwards the request
    // changes just the smoothing hints used by paintGL.
    if (!isValid() && format().samples() != samples) {
        QSurfaceFormat f = format();
        f.setSamples(samples);
        setFormat(f);
    }
    update();
}

QSurfaceFormat SceneView::defaultFormat() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setVersion(2, 1);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setDepthBufferSize(16);
    f.setSamples(0);
    return f;
}

void SceneView::initializeGL() {}

void SceneView::paintGL() {
    const qreal ratio = devicePixelRatioF();
    // The scene is drawn in device pixels, so a 400x300 widget at ratio 2 renders into 800x600.
    const int w = static_cast<int>(width() * ratio), h = static_cast<int>(height() * ratio);
    if (antialiasing_ >= 2) {
        glEnable(GL_MULTISAMPLE);
        // Levels 3 and 5 ask for the nicest line and polygon smoothing, while 2 and 4 leave the
        // choice to the driver.
        const GLenum hint = antialiasing_ == 3 || antialiasing_ == 5 ? GL_NICEST : GL_DONT_CARE;
        glHint(GL_LINE_SMOOTH_HINT, hint);
        glHint(GL_POLYGON_SMOOTH_HINT, hint);
    } else {
        glDisable(GL_MULTISAMPLE);
    }
    if (root_ && camera_) {
        renderScene(*root_, *camera_, w, h, options_);
    } else {
        // Without a scene or camera, only color and depth are cleared, to the background color.
        glClearColor(options_.background.r, options_.background.g, options_.background.b, options_.background.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The overlay needs only a scene, so head-up items still appear without a camera.
    if (root_) paintOverlay();
    ++frames_;
    ++countedFrames_;
}

const QImage& SceneView::spriteImage(const std::string& path) {
    // Keyed by path, each file is read once per view; a failed load is cached as a null image too,
    // so it is not retried.
    const QString key = QString::fromStdString(path);
    auto it = sprites_.find(key);
    if (it == sprites_.end()) it = sprites_.insert(key, QImage(key));   // a missing file gives a null image
    return *it;
}

namespace {

QFont hudFont(const HudTextNode& t) {
    QFont font(QString::fromStdString(t.fontFamily));
    // Clamped to at least 1 so a zero or negative size still gives a usable font.
    font.setPixelSize(std::max(1, t.pixelSize));
    font.setBold(t.bold);
    return font;
}

// Each row of a head-up text ('\r' separates rows) with the box it is drawn in; drawing and
// picking lay the rows out the same way.
template <class F>
void forEachHudRow(const HudTextNode& t, F&& f) {
    const QFontMetrics fm(hudFont(t));
    // Rows step down by the font height from t.y; right alignment ends each row at t.x and center
    // alignment centers on it, e.g. an 80-pixel row centered at x=100 spans 60..140.
    float y = t.y;
    for (const QString& row : QString::fromStdString(t.text).split(QLatin1Char('\r'))) {
        const int rowWidth = fm.horizontalAdvance(row);
        float x = t.x;
        if (t.alignment == HudAlignment::Right) x -= static_cast<float>(rowWidth);
        else if (t.alignment == HudAlignment::Center) x -= static_cast<float>(rowWidth) / 2;
        f(row, QRectF(x, y, rowWidth, fm.height()));
        y += static_cast<float>(fm.height());
    }
}

}  // namespace

std::vector<HudTextNode*> SceneView::hudTextsAt(int x, int y) const {
    std::vector<HudTextNode*> hits;
    if (!root_) return hits;
    const QPointF at(x, y);
    // An invisible node is skipped together with its whole subtree.
    std::function<void(Node&)> visit = [&](Node& node) {
        if (!node.visible) return;
        if (node.kind() == NodeKind::HudText) {
            auto& t = static_cast<HudTextNode&>(node);
            bool covered = false;
            // A text counts as hit when any one of its row boxes contains the point.
            forEachHudRow(t, [&](const QString&, const QRectF& box) { covered = covered || box.contains(at); });
            if (covered) hits.push_back(&t);
        }
        for (int i = 0; i < node.childCount(); ++i) visit(*node.child(i));
    };
    visit(*root_);
    // Drawn later means drawn over.
    std::reverse(hits.begin(), hits.end());
    return hits;
}

void SceneView::paintOverlay() {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Only alpha is clamped into 0..1 before building the QColor.
    auto toQColor = [](Color c) { return QColor::fromRgbF(c.r, c.g, c.b, std::clamp(c.a, 0.0f, 1.0f)); };
    std::function<void(Node&)> visit = [&](Node& node) {
        if (!node.visible) return;
        if (node.kind() == NodeKind::HudText) {
            const auto& t = static_cast<const HudTextNode&>(node);
            const QFont font = hudFont(t);
            painter.setFont(font);
            painter.setPen(toQColor(t.modulateColor));
            const QFontMetrics fm(font);
            forEachHudRow(t, [&](const QString& row, const QRectF& box) {
                // drawText takes the baseline, so the row box's top is moved down by the font's
                // ascent.
                painter.drawText(QPointF(box.left(), box.top() + static_cast<float>(fm.ascent())), row);
            });
        } else if (node.kind() == NodeKind::HudSprite) {
            const auto& s = static_cast<const HudSpriteNode&>(node);
            const QImage& img = spriteImage(s.material.texturePath);
            // The sprite is centered on (x, y): a 40x20 sprite at (100, 50) fills 80..120 by
            // 40..60.
            const QRectF target(s.x - s.width / 2, s.y - s.height / 2, s.width, s.height);
            // The modulate alpha fades the image or the fallback fill, and opacity is set back to
            // 1 so later nodes are not faded.
            painter.setOpacity(std::clamp(s.modulateColor.a, 0.0f, 1.0f));
            if (img.isNull()) painter.fillRect(target, toQColor(s.modulateColor));
            else painter.drawImage(target, img);
            painter.setOpacity(1);
        }
        for (int i = 0; i < node.childCount(); ++i) visit(*node.child(i));
    };
    visit(*root_);
}

std::vector<PickHit> SceneView::pick(int x, int y, int halfSize, int maxCount) const {
    if (!root_ || !camera_) return {};
    // Position and size are both passed in widget pixels, not the device pixels used for drawing.
    return pickObjects(*root_, *camera_, width(), height(), static_cast<float>(x), static_cast<float>(y), halfSize,
                       maxCount);
}

bool SceneView::pickPoint(int x, int y, RayHit& hit) const {
    if (!root_ || !camera_) return false;
    // Casts the ray through the pixel and returns rayCast's result; false without a scene or
    // camera.
    return rayCast(*root_, rayFromPixel(*camera_, width(), height(), static_cast<float>(x), static_cast<float>(y)),
                   hit);
}

}  // namespace scene::gl
