#include "bake/BakerPaintWindow.h"

#include "app/Input.h"
#include "bake/BakerMapWindows.h"
#include "image/Image.h"
#include "scene/EditorTestSupport.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

float bakerPaintValue(const Image& image, uint32_t x, uint32_t y) {
    uint16_t value = 0;
    std::memcpy(&value, image.getData() + (uint64_t)y * image.getRowSize() + x * 2u, 2);
    return value / 65535.0f;
}

BakerPaintWindowTarget bakerPaintTarget(uint8_t fill) {
    BakerPaintWindowTarget target;
    target.image = SmartReference<BakerPaintImageRef>(
        new BakerPaintImageRef(UDIMTile{}, BakerDestinationSceneObject::makeMaskImage(fill)));
    target.name = "mask";
    return target;
}

// A dab lands at its UV's texel; Inverse paints the opposite value, Erase the clear
// value; a pick takes the value under the pointer.
TEST(BakerPaintWindowTest, DabsLandAtTheirTexels) {
    SmartReference<BakerPaintWindow> window(new BakerPaintWindow());
    window->setTarget({bakerPaintTarget(128)});
    Image& image = *window->targets[0].image->image;
    const float start = bakerPaintValue(image, 128, 128);
    window->setColor(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(window->brushColor[2], 1.0f) << "grey-scale masks take the first value";

    const struct {
        uint32_t mode;
        bool raises;
    } strokes[] = {{BakerPaintWindow::Normal, true}, {BakerPaintWindow::Inverse, false}};
    for (const auto& stroke : strokes) {
        const float before = bakerPaintValue(image, 128, 128);
        window->paint(0.25f, 0.25f, stroke.mode, -1);
        const float after = bakerPaintValue(image, 128, 128);
        EXPECT_EQ(after > before, stroke.raises) << stroke.mode << ": " << before << " -> " << after;
        EXPECT_FLOAT_EQ(bakerPaintValue(image, 400, 400), start) << "away from the dab";
        EXPECT_FLOAT_EQ(bakerPaintValue(image, 128, 137), start) << "outside the brush's 8 texels";
    }
    window->setClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    window->paint(0.25f, 0.25f, BakerPaintWindow::Normal, 3);  // no such target: nothing
    window->colorPick(0.25f, 0.25f);
    EXPECT_NEAR(window->brushColor[0], bakerPaintValue(image, 128, 128), 1e-4f);
    window->clearCanvas();
    EXPECT_NEAR(bakerPaintValue(image, 128, 128), 0.5f, 1e-4f);
}

// A stroke's release flushes it; a stroke begun with an Alt pick paints and flushes nothing.
TEST(BakerPaintWindowTest, ReleaseFlushesTheStrokeButNotAPick) {
    SmartReference<BakerPaintWindow> window(new BakerPaintWindow());
    window->setTarget({bakerPaintTarget(128)});
    int flushes = 0;
    window->changeCallback = [&flushes] { ++flushes; };
    BakerPaintSurface canvas(*window);
    canvas.setBounds(GUIRect(0.0f, 0.0f, 512.0f, 512.0f));
    Input plain{};
    plain.finalize(0.0);
    Input alt{};
    alt.keyEvent(Input::Alt, true);
    alt.finalize(0.0);
    window->setColor(1.0f, 1.0f, 1.0f);

    canvas.mouseDown(Input::LMB, 128.0f, 128.0f, alt);
    canvas.mouseUp(Input::LMB, 128.0f, 128.0f, alt);
    EXPECT_EQ(flushes, 0);
    EXPECT_NEAR(window->brushColor[0], 0.5f, 0.01f) << "the pick took the mask's value";

    window->setColor(1.0f, 1.0f, 1.0f);
    canvas.mouseDown(Input::LMB, 128.0f, 128.0f, plain);
    canvas.mouseUp(Input::LMB, 128.0f, 128.0f, alt);
    EXPECT_EQ(flushes, 1) << "a release with Alt held still ends the stroke";
    EXPECT_GT(bakerPaintValue(*window->targets[0].image->image, 128, 128), 0.55f);

    // A fast drag leaves a whole line of paint, not dabs where the events were.
    canvas.mouseDown(Input::LMB, 100.0f, 300.0f, plain);
    canvas.mouseDrag(Input::LMB, 400.0f, 300.0f, 300.0f, 0.0f, plain);
    canvas.mouseUp(Input::LMB, 400.0f, 300.0f, plain);
    for (uint32_t x = 100; x <= 400; x += 25)
        EXPECT_GT(bakerPaintValue(*window->targets[0].image->image, x, 300), 0.55f) << x;
}

// The brush's place on the canvas is mirrored for the cage display while the pointer is
// over it; leaving the canvas or hiding the window takes it away.
TEST(BakerPaintWindowTest, BrushTrackerFollowsThePointer) {
    SmartReference<BakerPaintWindow> window(new BakerPaintWindow());
    window->setTarget({bakerPaintTarget(128)});
    float tracker[4] = {9, 9, 9, 9};
    window->setBrushTracker(tracker);
    BakerPaintSurface canvas(*window);
    canvas.setBounds(GUIRect(0.0f, 0.0f, 512.0f, 512.0f));
    Input plain{};
    plain.finalize(0.0);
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
}

struct BakerMaskEditingTest : testing::EditorFixture {
    void beforeEditor() override { registerBakerWindows(); }
};

// "Paint Offset..." hands the paint window the destination's masks (mid-grey where none
// was painted); what is painted is the entry's mask; a destination that goes takes its
// targets with it.
TEST_F(BakerMaskEditingTest, PaintOffsetEditsTheEntriesMasks) {
    auto* window = editor->getWindow<BakerPaintWindow>(BakerPaintWindow::kWindowId);
    ASSERT_NE(window, nullptr);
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
    EXPECT_NEAR(bakerPaintValue(*window->targets[0].image->image, 10, 10), 0.5f, 0.01f);
    EXPECT_NEAR(window->clearColor[0], 0.5f, 1e-6f);

    window->setColor(1.0f, 1.0f, 1.0f);
    window->paint(0.25f, 0.25f, BakerPaintWindow::Normal, 0);
    window->flush();
    EXPECT_GT(bakerPaintValue(*destination->masks[0].offset.image->image, 128, 128), 0.55f);
    EXPECT_TRUE(destination->showOffset && !destination->showSkew);

    group->children[1]->parent->removeChild(low.get());
    low = nullptr;
    EXPECT_TRUE(window->targets.empty()) << "the paint window let go";
}

}  // namespace
}  // namespace qorv
