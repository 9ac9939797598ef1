/*
 * Runs the gtest cases, making the QApplication with shared OpenGL contexts and the scene view's
 * default surface format only when an X display is named, so that without one window tests can
 * skip.
 */
#include "ViewTestMain.h"

#include "FastObjectsGL.h"
#include "scene/gl/SceneView.h"

#include <QApplication>
#include <QSurfaceFormat>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// The application must exist before any view and go before the exit handlers run.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> app;
    if (haveDisplay()) {
        // Both are set before the QApplication is made, because Qt reads them when it is created.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QSurfaceFormat::setDefaultFormat(scene::gl::SceneView::defaultFormat());
        app = std::make_unique<QApplication>(argc, argv);
        RegisterFastObjectDrawers();
    }
    return RUN_ALL_TESTS();
}
