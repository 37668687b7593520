#include "bake/BakerPaintWindow.h"
#include "bake/BakerPaintTestScene.h"

#include "app/Input.h"
#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "bake/BakerMapWindows.h"
#include "bake/VPGuideBaker.h"
#include "core/Resource.h"
#include "geometry/Mesh.h"
#include "gui/GUIDraw.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/StasisLocker.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace qorv {
namespace {

using test::BakerPaintTest;
using test::bakerPaintTarget;
using test::bakerPaintValue;

// A dab lands at its UV's texel in the flushed image; Inverse paints the opposite value,
// Erase the clear value; a pick takes the value under the pointer; Clear fills the
// target. A stroke segment leaves a whole line, not dabs where the events were.
TEST_F(BakerPaintTest, DabsLandAtTheirTexels) {
    window->setBakerTileMode(0);
    window->setTarget({bakerPaintTarget(128)});
    ASSERT_NE(window->getTarget(), nullptr);
    EXPECT_TRUE(window->grayscale) << "a one-channel mask";
    window->setColor(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(window->brushColor[2], 1.0f) << "grey-scale masks take the first value";
    window->setClearColor(0.25f, 0.25f, 0.25f, 1.0f);

    const struct {
        uint32_t mode;
        float low, high;  // the value at the dab's centre afterwards
    } strokes[] = {{BakerPaintWindow::Normal, 0.6f, 1.0f},
                   {BakerPaintWindow::Inverse, 0.0f, 0.4f},
                   {BakerPaintWindow::Erase, 0.2f, 0.3f}};
    for (const auto& stroke : strokes) {
        for (int i = 0; i < 4; ++i)
            window->paint(0.25f, 0.25f, 0.0f, 0.0f, 1.0f, 1.0f, stroke.mode, -1);
        window->flush();
        const Image& image = *window->targets[0].image->image;
        const float centre = bakerPaintValue(image, 128, 128);
        EXPECT_GE(centre, stroke.low) << stroke.mode;
        EXPECT_LE(centre, stroke.high) << stroke.mode;
        EXPECT_NEAR(bakerPaintValue(image, 400, 400), 128.5f / 255.0f, 0.01f) << "away from the dab";
        EXPECT_NEAR(bakerPaintValue(image, 128, 138), 128.5f / 255.0f, 0.01f) << "outside the brush's 8 texels";
    }
    window->colorPick(0.25f, 0.25f);
    EXPECT_NEAR(window->brushColor[0], bakerPaintValue(*window->targets[0].image->image, 127, 127), 0.02f);

    window->setColor(1.0f, 1.0f, 1.0f);
    window->paint(0.8f, 0.6f, 0.6f, 0.0f, 1.0f, 1.0f, BakerPaintWindow::Normal, -1);
    window->flush();
    for (uint32_t x = 110; x <= 400; x += 20)
        EXPECT_GT(bakerPaintValue(*window->targets[0].image->image, x, 307), 0.6f) << x;

    window->clearCanvas();
    EXPECT_NEAR(bakerPaintValue(*window->targets[0].image->image, 128, 128), 0.25f, 0.01f);
    window->paint(0.25f, 0.25f, 0.0f, 0.0f, 1.0f, 1.0f, BakerPaintWindow::Normal, 3);  // no such target
    window->flush();
    EXPECT_NEAR(bakerPaintValue(*window->targets[0].image->image, 128, 128), 0.25f, 0.01f);
}

// UDIM targets: a dab by tile reaches the target of that tile at the point less the
// tile's origin, so a dab across the border between two tiles lands in both.
TEST_F(BakerPaintTest, DabsByTileReachTheirTile) {
    window->setBakerTileMode(2);
    window->setTarget({bakerPaintTarget(0, UDIMTile{1, 0}), bakerPaintTarget(0, UDIMTile{2, 0})});
    window->setColor(1.0f, 1.0f, 1.0f);
    window->brushSize = 0.02f;
    for (const UDIMTile tile : {UDIMTile{1, 0}, UDIMTile{2, 0}})
        window->paint(1.995f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, BakerPaintWindow::Normal, tile);
    window->flush();
    const Image& first = *window->targets[0].image->image;
    const Image& second = *window->targets[1].image->image;
    EXPECT_GT(bakerPaintValue(first, 509, 256), 0.2f) << "the dab's centre, at the right edge of tile (1, 0)";
    EXPECT_LT(bakerPaintValue(first, 2, 256), 0.01f) << "no wrap inside the tile";
    EXPECT_GT(bakerPaintValue(second, 1, 256), 0.1f) << "the left edge of tile (2, 0)";
    EXPECT_LT(bakerPaintValue(second, 500, 256), 0.01f);
}

// The canvas finds the mesh under a point through its ID image: a click inside the UV
// island paints the sphere around the surface point, a click outside paints nothing;
// a release flushes, an Alt pick does not.
TEST_F(BakerPaintTest, CanvasStrokesPaintWhereTheMeshIs) {
    addQuad();
    ASSERT_NE(sub, nullptr);
    window->setBakerTileMode(0);
    window->setTarget({bakerPaintTarget(0)});
    window->setUVOverlay(mesh);
    window->setColor(1.0f, 1.0f, 1.0f);
    int flushes = 0;
    window->changeCallback = [&flushes] { ++flushes; };
    BakerPaintSurface& surface = canvas();

    uint32_t objectID = 0, triangle = 0;
    ASSERT_TRUE(surface.readID(100, 100, objectID, triangle));
    EXPECT_EQ(objectID, (uint32_t)sub->id);
    ASSERT_TRUE(surface.readID(400, 400, objectID, triangle));
    EXPECT_EQ(objectID, 0u) << "outside the island";

    vec3 position;
    float radius = 0.0f;
    SubMeshSceneObject* hit = nullptr;
    ASSERT_TRUE(surface.uvCast(0, 0.25f, 0.125f, position, radius, &hit));
    EXPECT_EQ(hit, sub);
    EXPECT_NEAR(position.x, 0.5f, 0.01f);
    EXPECT_NEAR(position.y, 0.25f, 0.01f);
    EXPECT_GT(radius, 0.0f);
    EXPECT_FALSE(surface.uvCast(0, 0.75f, 0.75f, position, radius, &hit));
    // Zoomed in, the ID image follows the view: points keep their triangles.
    surface.zoomAbout(100.0f, 0.25f, 0.125f);
    ASSERT_TRUE(surface.uvCast(0, 0.45f, 0.3f, position, radius, &hit)) << "the unzoomed image has no mesh there";
    EXPECT_NEAR(position.x, 0.9f, 0.01f);
    EXPECT_NEAR(position.y, 0.6f, 0.01f);
    EXPECT_FALSE(surface.uvCast(0, 0.52f, 0.2f, position, radius, &hit)) << "just right of the island";
    surface.resetView();

    Input plain{};
    plain.finalize(0.0);
    Input alt{};
    alt.keyEvent(Input::Alt, true);
    alt.finalize(0.0);
    surface.mouseDown(Input::LMB, 400.0f, 400.0f, plain);
    surface.mouseUp(Input::LMB, 400.0f, 400.0f, plain);
    EXPECT_EQ(flushes, 1);
    EXPECT_LT(bakerPaintValue(*window->targets[0].image->image, 400, 400), 0.01f) << "no mesh there";

    window->brushSize = 0.1f;
    surface.mouseDown(Input::LMB, 128.0f, 128.0f, plain);
    surface.mouseUp(Input::LMB, 128.0f, 128.0f, alt);
    EXPECT_EQ(flushes, 2) << "a release with Alt held still ends the stroke";
    const Image& image = *window->targets[0].image->image;
    EXPECT_GT(bakerPaintValue(image, 128, 128), 0.2f) << "the sphere's centre";
    EXPECT_LT(bakerPaintValue(image, 300, 300), 0.01f) << "outside the island";
    EXPECT_FLOAT_EQ(VPGuideBaker::BrushPos.x, 0.5f);

    surface.mouseDown(Input::LMB, 128.0f, 128.0f, alt);
    surface.mouseUp(Input::LMB, 128.0f, 128.0f, alt);
    EXPECT_EQ(flushes, 2) << "a pick paints and flushes nothing";
    EXPECT_GT(window->brushColor[0], 0.2f);

    // A sphere too small paints nothing.
    window->paint3D(position, 1e-6f, 1.0f, BakerPaintWindow::Erase, -1);
    window->flush();
    EXPECT_GT(bakerPaintValue(*window->targets[0].image->image, 128, 128), 0.2f);
}

// UDIM: with tile (1, 0) current the canvas shows that tile, a click maps to the
// triangle whose UVs, taken into the tile, hold the point, and the sphere paints the
// tile's mask, not tile (0, 0)'s.
TEST_F(BakerPaintTest, ACanvasClickFindsTheCurrentTilesTriangle) {
    addQuad(nullptr, 0.0f, nullptr, 1.0f);
    window->setBakerTileMode(2);
    window->setTarget({bakerPaintTarget(0, UDIMTile{0, 0}), bakerPaintTarget(0, UDIMTile{1, 0})});
    window->selectTarget(1);
    window->setUVOverlay(mesh);
    window->setColor(1.0f, 1.0f, 1.0f);
    window->brushSize = 0.1f;
    BakerPaintSurface& surface = canvas();
    vec3 position;
    float radius = 0.0f;
    SubMeshSceneObject* hit = nullptr;
    ASSERT_TRUE(surface.uvCast(2, 0.25f, 0.125f, position, radius, &hit));
    EXPECT_EQ(hit, sub);
    EXPECT_NEAR(position.x, 0.5f, 0.01f);
    EXPECT_NEAR(position.y, 0.25f, 0.01f);
    EXPECT_TRUE(window->canvasPaint3D(0.25f, 0.125f, 1.0f, BakerPaintWindow::Normal));
    window->flush();
    EXPECT_GT(bakerPaintValue(*window->targets[1].image->image, 128, 64), 0.2f) << "tile (1, 0)";
    EXPECT_LT(bakerPaintValue(*window->targets[0].image->image, 128, 64), 0.01f) << "no mesh in tile (0, 0)";

    window->selectTarget(0);
    EXPECT_FALSE(surface.uvCast(2, 0.25f, 0.125f, position, radius, &hit)) << "tile (0, 0) holds no triangle";
}

// Halving the size resamples the current mask; the texture follows and painting goes on.
TEST_F(BakerPaintTest, ResolutionStepsResampleTheMask) {
    window->setBakerTileMode(0);
    window->setTarget({bakerPaintTarget(200)});
    EXPECT_EQ(window->outputWidth, 512u);
    window->stepResolution(-1);
    EXPECT_EQ(window->outputWidth, 256u);
    const Image& image = *window->targets[0].image->image;
    ASSERT_EQ(image.getWidth(), 256u);
    EXPECT_EQ(window->getTarget()->getTexture().getDesc().width, 256);
    EXPECT_NEAR(bakerPaintValue(image, 10, 10), 200.5f / 255.0f, 0.01f);
    window->setColor(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i)
        window->paint(0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, BakerPaintWindow::Normal, -1);
    window->flush();
    EXPECT_LT(bakerPaintValue(*window->targets[0].image->image, 128, 128), 0.4f);
}

// The window without a device or an editor. Closing it leaves a history hint: taken
// away, so no later test in the process finds it.
class BakerPaintWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        History::getAndClearHint();
        History::getAndClearSecondaryHint();
    }
};

// A stroke's mode and size from its input: the stylus's eraser end erases whatever
// the inverse key says, a stylus gives its pressure (out of range or not finite: kept
// within 0 to 1, or full), a mouse full pressure.
TEST_F(BakerPaintWindowTest, StrokesTakeTheStylusEraserAndPressure) {
    const struct {
        int32_t type;
        float pressure;
        bool inverse;
        uint32_t mode;
        float size;
    } cases[] = {{0, 0.3f, false, BakerPaintWindow::Normal, 1.0f},
                 {0, 0.3f, true, BakerPaintWindow::Inverse, 1.0f},
                 {1, 0.3f, true, BakerPaintWindow::Inverse, 0.3f},
                 {2, 0.6f, false, BakerPaintWindow::Erase, 0.6f},
                 {2, 0.6f, true, BakerPaintWindow::Erase, 0.6f},
                 {1, 1.5f, false, BakerPaintWindow::Normal, 1.0f},
                 {1, std::nanf(""), false, BakerPaintWindow::Normal, 1.0f}};
    for (const auto& c : cases) {
        Input input{};
        input.stylus.type = c.type;
        input.stylus.pressure = c.pressure;
        SCOPED_TRACE(::testing::Message() << "stylus " << c.type << ", pressure " << c.pressure);
        EXPECT_EQ(BakerPaintWindow::strokeMode(input, c.inverse), c.mode);
        EXPECT_FLOAT_EQ(BakerPaintWindow::strokePressure(input), c.size);
    }
}

// Keys and the view: no device needed.
TEST_F(BakerPaintWindowTest, KeysAndTheViewStayInTheirRanges) {
    SmartReference<BakerPaintWindow> window(new BakerPaintWindow());
    float tracker[4] = {};
    window->setBrushTracker(tracker);
    EXPECT_FLOAT_EQ(tracker[2], window->brushSize);
    auto type = [&](const char* text, bool control) {
        Input input{};
        if (control)
            input.keyEvent(Input::Ctrl, true);
        if (text[0] == '[' || text[0] == ']')
            input.keyEvent(text[0] == '[' ? Input::LeftBracket : Input::RightBracket, true);
        input.finalize(0.0);
        std::strncpy(input.text, text, sizeof(input.text) - 1);
        window->globalInputKey(input);
    };
    const struct {
        const char* text;
        float flow;
    } digits[] = {{"0", 0.1f}, {"4", 0.5f}, {"9", 1.0f}};
    for (const auto& digit : digits) {
        type(digit.text, false);
        EXPECT_FLOAT_EQ(window->brushFlow, digit.flow) << digit.text;
    }
    for (int i = 0; i < 20; ++i)
        type("]", false);
    EXPECT_FLOAT_EQ(window->brushSize, 0.125f);
    EXPECT_FLOAT_EQ(tracker[2], 0.125f);
    for (int i = 0; i < 20; ++i)
        type("[", false);
    EXPECT_FLOAT_EQ(window->brushSize, 1.0f / 512.0f);
    for (int i = 0; i < 3; ++i)
        type("[", true);
    EXPECT_NEAR(window->brushSharpness, 0.6f, 1e-5f);
    EXPECT_NEAR(tracker[3], 0.6f, 1e-5f);
    EXPECT_FLOAT_EQ(window->brushSize, 1.0f / 512.0f) << "with Control the size stays";

    BakerPaintSurface& canvas = window->getCanvas();
    canvas.zoomAbout(100.0f, 0.75f, 0.25f);
    EXPECT_NEAR(canvas.zoom, 0.4f, 1e-5f);
    float u = 0.0f, v = 0.0f;
    canvas.setBounds(GUIRect(0.0f, 0.0f, 512.0f, 512.0f));
    canvas.toUV(384.0f, 128.0f, u, v);
    EXPECT_NEAR(u, 0.75f, 1e-5f) << "the point under the pointer stays";
    EXPECT_NEAR(v, 0.25f, 1e-5f);
    canvas.pan(-1.0f, 1.0f);
    EXPECT_NEAR(canvas.offset[0], 0.6f, 1e-5f);
    EXPECT_NEAR(canvas.offset[1], 0.0f, 1e-5f);
    for (int i = 0; i < 100; ++i)
        canvas.zoomAbout(100.0f, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(canvas.zoom, 1.0f / 32.0f);
    for (int i = 0; i < 100; ++i)
        canvas.zoomAbout(-100.0f, 0.3f, 0.9f);
    EXPECT_FLOAT_EQ(canvas.zoom, 1.0f);
    EXPECT_FLOAT_EQ(canvas.offset[0], 0.0f);
    EXPECT_FLOAT_EQ(canvas.offset[1], 0.0f);

    // Without a target the steps still stop at their bounds.
    window->outputWidth = window->outputHeight = 4096;
    window->stepResolution(1);
    EXPECT_EQ(window->outputWidth, 8192u);
    window->stepResolution(2);
    EXPECT_EQ(window->outputWidth, 8192u) << "no doubling past 8192";
    window->outputWidth = window->outputHeight = 64;
    window->stepResolution(1);
    EXPECT_EQ(window->outputWidth, 64u) << "no halving below 65";
}

// The brush's place on the canvas is mirrored for the cage display while the pointer is
// over it; leaving the canvas or hiding the window takes it away.
TEST_F(BakerPaintWindowTest, BrushTrackerFollowsThePointer) {
    SmartReference<BakerPaintWindow> window(new BakerPaintWindow());
    float tracker[4] = {9, 9, 9, 9};
    window->setBrushTracker(tracker);
    BakerPaintSurface& canvas = window->getCanvas();
    canvas.setBounds(GUIRect(0.0f, 0.0f, 512.0f, 512.0f));
    Input plain{};
    plain.finalize(0.0);
    canvas.setMouseOver(true);
    canvas.mouseMove(256.0f, 128.0f, 0.0f, 0.0f, plain);
    EXPECT_FLOAT_EQ(tracker[0], 0.5f);
    EXPECT_FLOAT_EQ(tracker[1], 0.25f);
    EXPECT_FLOAT_EQ(tracker[2], window->brushSize);
    EXPECT_FLOAT_EQ(tracker[3], window->brushSharpness);
    canvas.setMouseOver(false);
    EXPECT_EQ(tracker[2], 0.0f);
    canvas.mouseMove(256.0f, 128.0f, 0.0f, 0.0f, plain);
    window->onHide();
    EXPECT_EQ(tracker[0], 0.0f);
    EXPECT_EQ(window->brushTracker, nullptr);
    EXPECT_TRUE(window->targets.empty());
}

// "Paint Offset..." hands the paint window the destination's masks (mid-grey where none
// was painted) as render targets it shares with the cage display; what is painted is
// the entry's mask; a destination that goes takes its targets with it.
TEST_F(BakerPaintTest, PaintOffsetEditsTheEntriesMasks) {
    SmartReference<BakerSceneObject> project(new BakerSceneObject(editor->getScene()));
    SmartReference<GroupSceneObject> group = project->addBakeGroup("Rock");
    SmartReference<SceneObject> low(group->children[1].get());
    auto* destination = static_cast<BakerDestinationSceneObject*>(low.get());
    SmartReference<BakerDestinationSceneObject> orphan(new BakerDestinationSceneObject(editor->getScene()));
    EXPECT_FALSE(orphan->onEditCageMask()) << "no bake project";

    ASSERT_TRUE(destination->onEditCageMask());
    EXPECT_STREQ(window->getText(), "Bake Offset");
    ASSERT_EQ(window->targets.size(), destination->masks.size());
    ASSERT_TRUE(destination->masks[0].offset.image);
    EXPECT_EQ(window->targets[0].image.get(), destination->masks[0].offset.image.get());
    EXPECT_EQ(window->getCanvas().uvOverlayID, destination->id);
    EXPECT_NEAR(bakerPaintValue(*window->targets[0].image->image, 10, 10), 0.5f, 0.01f);
    EXPECT_NEAR(window->clearColor[0], 0.5f, 1e-6f);

    window->setColor(1.0f, 1.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
        window->paint(0.25f, 0.25f, 0.0f, 0.0f, 1.0f, 1.0f, BakerPaintWindow::Normal, 0);
    window->flush();
    EXPECT_GT(bakerPaintValue(*destination->masks[0].offset.image->image, 128, 128), 0.55f);
    EXPECT_EQ(destination->masks[0].offset.texture.get(), window->targets[0].texture.get())
        << "the cage display shows what is painted";
    EXPECT_TRUE(destination->showOffset && !destination->showSkew);

    group->children[1]->parent->removeChild(low.get());
    low = nullptr;
    EXPECT_TRUE(window->targets.empty()) << "the paint window let go";
}

}  // namespace
}  // namespace qorv
