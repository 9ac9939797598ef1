// Draws small scenes into real OpenGL views and reads the frames back. Needs an X display
// (scripts/test runs it under Xvfb with Mesa); without one every case is skipped.
#include "scene/gl/SceneView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <memory>

using namespace scene;
using namespace scene::gl;

namespace {

// A display counts only if DISPLAY is set and not empty.
bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// With black ambient and diffuse the lights add nothing, so the pixel shows the emission colour
// alone; the colour's alpha goes into the diffuse, and the transparent case relies on it.
Material glowing(Color c) {
    Material m;
    m.front.ambient = m.back.ambient = {0, 0, 0, 1};
    m.setDiffuse({0, 0, 0, c.a});
    m.setEmission(c);
    return m;
}

class SceneDraw : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body, so cam stays null and is never used.
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        cam = root.addNew<CameraNode>("cam");
        cam->style = CameraStyle::Orthogonal;
        // At 10 px per metre the 200 px view spans 20 m, centred on the scene origin at pixel
        // (100, 100); a point x metres east lies at pixel 100 + 10x, and a point y metres north at
        // pixel 100 - 10y.
        cam->focalLength = 2;   // 10 px per metre
        cam->setPosition({0, 0, 50});
        cam->setDirection({0, 0, -1});
        cam->setUp({0, 1, 0});
    }

    // Every view is 200 x 200 pixels and draws root through cam, so pixel positions carry over
    // from one test to the next.
    std::unique_ptr<SceneView> makeView() {
        auto v = std::make_unique<SceneView>();
        v->resize(200, 200);
        v->setScene(&root);
        v->setCamera(cam);
        v->show();
        return v;
    }

    static QColor at(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

    Node root;
    CameraNode* cam = nullptr;
};

TEST_F(SceneDraw, FrameShowsSolidsLinesAndHeadUpText) {
    auto* disk = root.addNew<DiskNode>("disk");
    disk->outerRadius = 3;
    disk->material = glowing({1, 0, 0, 1});
    auto* line = root.addNew<LinesNode>("line");
    line->lineColor = {0, 1, 0, 1};
    line->lineWidth = 3;
    line->nodesAspect = NodesAspect::Invisible;
    line->addNode({-8, -9, 1});
    line->addNode({-8, 9, 1});
    auto* hidden = root.addNew<CubeNode>("hidden");
    hidden->setPosition({6, 6, 0});
    hidden->material = glowing({1, 1, 1, 1});
    hidden->visible = false;
    auto* text = root.addNew<HudTextNode>("text");
    text->text = "MMMM";
    text->x = 120;
    text->y = 150;
    text->pixelSize = 30;
    text->bold = true;

    auto view = makeView();
    const QImage img = view->grabFramebuffer();
    ASSERT_FALSE(img.isNull());
    ASSERT_EQ(img.width(), 200);

    // The disk has a 3 m radius, which covers 30 px around the centre.
    const QColor centre = at(img, 100, 100);
    EXPECT_GT(centre.red(), 230);
    EXPECT_LT(centre.green(), 30);
    EXPECT_LT(centre.blue(), 30);
    EXPECT_EQ(at(img, 5, 5), QColor(0, 0, 0));   // background
    // x = -8 m gives pixel 100 - 80 = 20.
    const QColor lineColour = at(img, 20, 100);  // x = -8 m
    EXPECT_GT(lineColour.green(), 200);
    EXPECT_LT(lineColour.red(), 30);
    // The cube at (6, 6) m would lie at pixel (160, 40), since window y grows downward.
    EXPECT_EQ(at(img, 160, 40), QColor(0, 0, 0));   // the hidden cube

    // The text starts at (120, 150) with 30 px bold glyphs; counting bright pixels in that box
    // avoids depending on the font's exact shapes.
    int bright = 0;
    for (int y = 150; y < 185; ++y)
        for (int x = 120; x < 200; ++x) bright += at(img, x, y).lightness() > 200 ? 1 : 0;
    EXPECT_GT(bright, 100);
    text->visible = false;
    const QImage noText = view->grabFramebuffer();
    // With the text hidden, a point inside its box shows the background again.
    EXPECT_EQ(noText.pixelColor(135, 170), QColor(0, 0, 0));
}

TEST_F(SceneDraw, TransparentObjectsAreBlendedOverOpaqueOnes) {
    // The transparent disk comes first in the tree and lies above; drawn in tree order it would
    // hide the red disk from the depth test.
    auto* glass = root.addNew<DiskNode>("glass");
    glass->outerRadius = 4;
    glass->setPosition({0, 0, 5});
    glass->material = glowing({0, 0, 1, 0.5f});
    glass->material.blending = Blending::Transparent;
    auto* red = root.addNew<DiskNode>("red");
    red->outerRadius = 4;
    red->material = glowing({1, 0, 0, 1});

    auto view = makeView();
    const QColor c = view->grabFramebuffer().pixelColor(100, 100);
    // A half-transparent blue over red leaves about half of each: red above 90 shows the red disk
    // was not hidden, and red below 170 shows that the blue was blended over it.
    EXPECT_GT(c.red(), 90);
    EXPECT_GT(c.blue(), 90);
    EXPECT_LT(c.red(), 170);
}

TEST_F(SceneDraw, ViewsShareDisplayListsRebuiltOnlyOnChange) {
    auto* disk = root.addNew<DiskNode>("disk");
    disk->outerRadius = 3;
    disk->material = glowing({1, 0, 0, 1});
    auto first = makeView();
    auto second = makeView();
    ListCache& cache = sharedListCache();

    first->grabFramebuffer();
    // Counts are taken after the first view has built its lists, so the later frames must only
    // replay them.
    const int builds = cache.buildCount();
    const int lists = cache.listCount();
    second->grabFramebuffer();
    first->grabFramebuffer();
    EXPECT_EQ(cache.buildCount(), builds);   // replayed, in both views

    disk->material = glowing({0, 1, 0, 1});
    // Changing the material alone does not rebuild anything; the old red list is still drawn until
    // structureChanged is called.
    EXPECT_GT(second->grabFramebuffer().pixelColor(100, 100).red(), 200);   // still the old list
    disk->structureChanged();
    const QColor now = second->grabFramebuffer().pixelColor(100, 100);
    EXPECT_GT(now.green(), 200);
    EXPECT_LT(now.red(), 30);
    // A single rebuild serves both views: the first view shows green without a further build.
    EXPECT_EQ(cache.buildCount(), builds + 1);
    EXPECT_GT(first->grabFramebuffer().pixelColor(100, 100).green(), 200);
    EXPECT_EQ(cache.buildCount(), builds + 1);

    root.freeChild(disk);
    EXPECT_EQ(first->grabFramebuffer().pixelColor(100, 100), QColor(0, 0, 0));
    // Freeing the node drops its list from the shared cache as well as from the frame.
    EXPECT_EQ(cache.listCount(), lists - 1);
}

TEST_F(SceneDraw, PickingInAViewMatchesWhatIsDrawn) {
    auto* disk = root.addNew<DiskNode>("disk");
    disk->outerRadius = 2;
    // (5, 5) m lies at pixel (150, 50) in this view.
    disk->setPosition({5, 5, 0});
    disk->material = glowing({1, 0, 0, 1});
    auto view = makeView();
    const QImage img = view->grabFramebuffer();
    EXPECT_GT(img.pixelColor(150, 50).red(), 200);
    const auto hits = view->pick(150, 50);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].node, disk);
    EXPECT_TRUE(view->pick(100, 100).empty());
    RayHit hit;
    ASSERT_TRUE(view->pickPoint(150, 50, hit));
    // The picked point must fall within 0.05 m, which is half a pixel at this scale.
    EXPECT_NEAR(hit.point.x, 5, 0.05);
    EXPECT_NEAR(hit.point.y, 5, 0.05);
}

}  // namespace

// The application must exist before any view and go before the exit handlers run.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> app;
    if (haveDisplay()) {
        // Qt requires this attribute and the default format to be set before the application
        // object exists; shared contexts let a list built in one view be replayed in another, as
        // the cache test expects.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QSurfaceFormat::setDefaultFormat(SceneView::defaultFormat());
        app = std::make_unique<QApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}
