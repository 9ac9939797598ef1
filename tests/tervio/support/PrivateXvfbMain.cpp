// main() of window tests that need an X display of their own (PrivateXvfb.h). Without Xvfb every
// case is skipped (haveDisplay() of ViewTestMain.h is false). A case named for an in-cab screen
// ("/800x600" at the end of its name), run alone as ctest runs each case, gets an Xvfb of that size
// (XvfbScreenOf); the others 1280 x 1024.
#include "ViewTestMain.h"

#include "FastObjectsGL.h"
#include "PrivateXvfb.h"
#include "scene/gl/SceneView.h"

#include <QCoreApplication>
#include <QSurfaceFormat>

namespace {

bool displayStarted = false;

}  // namespace

bool haveDisplay() { return displayStarted; }

int main(int argc, char** argv) {
    return RunTestsOnPrivateXvfb(
        argc, argv, displayStarted,
        [] {
            QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
            QSurfaceFormat::setDefaultFormat(scene::gl::SceneView::defaultFormat());
        },
        [] { RegisterFastObjectDrawers(); }, XvfbScreenOf(argc, argv));
}
