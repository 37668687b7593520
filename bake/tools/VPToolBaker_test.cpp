#include "bake/tools/VPToolBaker.h"

#include "bake/BakerPaintTestScene.h"
#include "bake/VPGuideBaker.h"
#include "bake/VPGuideBakerTestDraw.h"
#include "app/Input.h"
#include "app/InputCommand.h"
#include "app/UserKeys.h"
#include "gui/GUI.h"
#include "gui/Tooltip.h"
#include "gui/UIFrameHeadless.h"
#include "material/Material.h"
#include "render/VPDrawParams.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "viewport/VPInputParams.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace qorv {
namespace {

using test::bakerPaintTarget;
using test::bakerPaintValue;

// A bake project in the editor's scene whose destination holds the quad at z = 0 and a
// custom cage with a quad at z = 0.5 above it; the destination is selected. A headless
// frame shows the painter.
class BakerToolTest : public test::BakerPaintTest {
protected:
    void SetUp() override {
        test::BakerPaintTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        UIFrame::setPlatform(&platform);
        UIFrameDesc desc;
        desc.width = 800;
        desc.height = 700;
        desc.frameBar = false;
        frame = UIFrame::create(desc);
        ASSERT_NE(frame, nullptr);
        frame->setActive();
        Scene* scene = editor->getScene();
        project = SmartReference<BakerSceneObject>(new BakerSceneObject(scene));
        scene->addObject(project);
        SmartReference<GroupSceneObject> group = project->addBakeGroup("Rock");
        destination = static_cast<BakerDestinationSceneObject*>(group->children[1].get());
        SmartReference<BakerDestinationCageSceneObject> cage(new BakerDestinationCageSceneObject(scene));
        destination->addChild(cage.get(), false);
        addQuad(cage.get(), 0.5f);
        cageSub = sub;
        stone = scene->materials.create("Stone");
        addQuad(destination, 0.0f, stone.get());
        scene->selection.clear();
        scene->selection.push_back(SmartReference<SceneObject>(destination));
    }
    void TearDown() override {
        if (!IsSkipped() && editor)
            editor->getScene()->selection.clear();
        project = nullptr;
        stone = nullptr;
        if (!IsSkipped()) {
            GUI::reset();
            UIFrame::destroyAll();
            UIFrame::setPlatform(nullptr);
            Tooltip::destroy();
        }
        test::BakerPaintTest::TearDown();
    }

    // A ray straight down onto (x, y) of the quads, the left button held when `press`.
    VPInputParams rayAt(float x, float y, bool press) const {
        VPInputParams params;
        params.scene = editor->getScene();
        params.rayOrigin = vec4(x, y, 2.0f, 1.0f);
        params.rayDirection = vec4(0.0f, 0.0f, -1.0f, 0.0f);
        params.button = press ? 1 : 0;
        params.buttons = press ? 1u : 0u;
        return params;
    }

    UIFrameHeadlessPlatform platform;
    UIFrame* frame = nullptr;
    SmartReference<BakerSceneObject> project;
    SmartReference<Material> stone;
    BakerDestinationSceneObject* destination = nullptr;
    SubMeshSceneObject* cageSub = nullptr;
};

// The ray meets the destination's own mesh behind the cage; its UV and the brush radius
// follow from the hit; a ray beside the meshes meets nothing.
TEST_F(BakerToolTest, TheCageInFrontIsNotHit) {
    MeshEditor::TriangleIntersection hit;
    SubMeshSceneObject* found = nullptr;
    ASSERT_TRUE(VPToolBaker::trace(*destination, vec4(0.5f, 0.25f, 2.0f, 1.0f), vec4(0, 0, -1, 0), hit, &found));
    EXPECT_EQ(found, sub);
    EXPECT_NE(found, cageSub);
    EXPECT_NEAR(hit.distance, 2.0f, 1e-4f);
    float u = 0.0f, v = 0.0f;
    ASSERT_TRUE(VPToolBaker::traceUV(*destination, vec4(0.5f, 0.25f, 2.0f, 1.0f), vec4(0, 0, -1, 0), u, v, nullptr));
    EXPECT_NEAR(u, 0.25f, 1e-4f);
    EXPECT_NEAR(v, 0.125f, 1e-4f);
    vec3 position;
    float radius = 0.0f;
    ASSERT_TRUE(VPToolBaker::trace3D(*destination, *window, vec4(0.5f, 0.25f, 2.0f, 1.0f), vec4(0, 0, -1, 0),
                                     position, radius, nullptr));
    EXPECT_NEAR(position.z, 0.0f, 1e-4f);
    EXPECT_NEAR(radius, std::sin(window->getSprayAngle() * 3.14159265f / 360.0f) * 2.0f, 1e-4f);
    EXPECT_FALSE(VPToolBaker::trace(*destination, vec4(3.0f, 3.0f, 2.0f, 1.0f), vec4(0, 0, -1, 0), hit, &found));
}

// Activating the offset tool opens the painter on the destination's offset masks; a
// press paints with the chosen viewport brush, a release flushes into the mask image.
TEST_F(BakerToolTest, StrokesPaintTheMaskUnderThePointer) {
    VPToolBakerOffset tool;
    EXPECT_EQ(VPGuideBaker::BrushRadius, 1.0f) << "a new tool shows no brush";
    tool.setActive(true);
    ASSERT_FALSE(window->getTargets().empty());
    EXPECT_TRUE(editor->isWindowVisible(window));
    // "Paint Offset..." again before the painter's frame is up: still one frame.
    ASSERT_TRUE(destination->onEditCageMask());
    UIFrame::updateAll();
    size_t painters = 0;
    for (UIFrame* each : UIFrame::getFrames())
        if (each->getRoot() && each->getRoot()->hasWindow(BakerPaintWindow::kWindowId, false))
            ++painters;
    EXPECT_EQ(painters, 1u);
    window->setColor(1.0f, 1.0f, 1.0f);
    window->brushSize = 0.05f;
    const struct {
        int32_t brush;
        uint32_t texel;  // where UV (0.25, 0.125) lands in the 512^2 mask
    } brushes[] = {{0, 128}, {1, 128}};
    for (const auto& brush : brushes) {
        window->viewportPaintMode = brush.brush;
        EXPECT_FALSE(tool.mouseDown(rayAt(3.0f, 3.0f, true))) << "nothing under the pointer";
        EXPECT_TRUE(tool.mouseDown(rayAt(0.5f, 0.25f, true))) << brush.brush;
        tool.mouseUp(rayAt(0.5f, 0.25f, false));
        const Image& mask = *destination->masks[0].offset.image->image;
        EXPECT_GT(bakerPaintValue(mask, brush.texel, 64), 0.55f) << brush.brush;
        EXPECT_NEAR(bakerPaintValue(mask, 400, 400), 0.5f, 0.01f) << brush.brush;
    }
    tool.setActive(false);
}

// A quick drag whose events land far apart (a slow frame) paints the whole way, with
// either brush: the middle of a drag from world x 0.1 to 0.9 (UV 0.05 to 0.45) is
// painted although no event came near it. A new press starts a new stroke: nothing
// joins it to the last one's end.
TEST_F(BakerToolTest, AQuickDragPaintsTheWayBetweenItsEvents) {
    VPToolBakerOffset tool;
    tool.setActive(true);
    ASSERT_FALSE(window->getTargets().empty());
    window->setColor(1.0f, 1.0f, 1.0f);
    window->brushSize = 0.05f;  // UV dabs 0.05 across; the sphere's radius about 0.19 here
    const Image& mask = *destination->masks[0].offset.image->image;
    const struct {
        int32_t brush;
        float y;      // of the drag, in world units (v = y / 2)
        uint32_t row; // its texel row in the 512^2 mask
    } drags[] = {{0, 0.2f, 51}, {1, 0.8f, 205}};
    for (const auto& drag : drags) {
        window->viewportPaintMode = drag.brush;
        ASSERT_TRUE(tool.mouseDown(rayAt(0.1f, drag.y, true))) << drag.brush;
        tool.mouseDrag(rayAt(0.9f, drag.y, true));
        tool.mouseUp(rayAt(0.9f, drag.y, false));
        for (const uint32_t column : {64u, 128u, 192u})
            EXPECT_GT(bakerPaintValue(mask, column, drag.row), 0.55f) << "brush " << drag.brush << " at " << column;
        if (drag.brush == 0) {
            ASSERT_TRUE(tool.mouseDown(rayAt(0.1f, 0.6f, true)));
            tool.mouseUp(rayAt(0.1f, 0.6f, false));
            EXPECT_NEAR(bakerPaintValue(mask, 128, 102), 0.5f, 0.01f) << "between the strokes";
        }
    }
    tool.setActive(false);
}

// The inverse flag follows the key of "vpt_baker_paint_inverse" ("I" by default, no
// modifiers): up, strokes paint the brush's value; held, the opposite.
TEST_F(BakerToolTest, StrokesInvertOnlyWhileTheInverseKeyIsHeld) {
    UserKeys::clear();
    UserKeys::loadDefaultHotkeys();
    const InputCommand binding = UserKeys::getInputCommand(KeyBind("vpt_baker_paint_inverse"));
    ASSERT_TRUE(binding.isBound());
    VPToolBakerOffset tool;
    Input idle{};
    idle.finalize(1.0 / 60.0);
    tool.globalInputKey(idle);
    EXPECT_FALSE(tool.isInverse()) << "no key held";
    Input held{};
    held.keys[binding.code()].down = true;
    held.finalize(1.0 / 60.0);
    tool.globalInputKey(held);
    EXPECT_TRUE(tool.isInverse());
    Input shifted{};
    shifted.keys[Input::kModifierKeys[0]].down = true;
    shifted.finalize(1.0 / 60.0);
    tool.globalInputKey(shifted);
    EXPECT_FALSE(tool.isInverse()) << "another modifier is not the inverse key";
    UserKeys::clear();
}

// With "3D Paint" a miss takes the sphere away but leaves the tracker; with "UV Paint"
// a miss clears the tracker.
TEST_F(BakerToolTest, AMissTakesAwayOnlyItsOwnBrush) {
    VPToolBakerSkew tool;
    tool.setActive(true);
    ASSERT_FALSE(window->getTargets().empty());
    float* tracker = destination->brushTracker;
    window->viewportPaintMode = 1;
    tool.mouseMove(rayAt(0.5f, 0.25f, false));
    EXPECT_NEAR(VPGuideBaker::BrushPos.x, 0.5f, 1e-4f);
    EXPECT_EQ(tracker[0], -1.0f);
    tool.mouseMove(rayAt(3.0f, 3.0f, false));
    EXPECT_EQ(VPGuideBaker::BrushPos.x, -1e20f);
    EXPECT_EQ(tracker[0], -1.0f) << "the tracker stays";
    window->viewportPaintMode = 0;
    tool.mouseMove(rayAt(0.5f, 0.25f, false));
    EXPECT_NEAR(tracker[0], 0.25f, 1e-4f);
    EXPECT_NEAR(tracker[1], 0.125f, 1e-4f);
    tool.mouseMove(rayAt(3.0f, 3.0f, false));
    EXPECT_EQ(tracker[2], 0.0f) << "cleared";
    tool.setActive(false);
}

// Multiple texture sets with "UV Paint": only the set whose material owns the hit takes
// the dab; at the same UV the other set holds another surface.
TEST_F(BakerToolTest, UVDabsReachOnlyTheHitMaterialsTextureSet) {
    SmartReference<Material> moss = editor->getScene()->materials.create("Moss");
    BakerPaintWindowTarget other = bakerPaintTarget(0);
    other.material = moss;
    BakerPaintWindowTarget own = bakerPaintTarget(0);
    own.material = stone;
    window->setBakerTileMode(1);
    window->setTarget({other, own});
    window->setUVOverlay(destination);
    window->viewportPaintMode = 0;
    window->setColor(1.0f, 1.0f, 1.0f);
    VPToolBakerOffset tool;
    ASSERT_TRUE(tool.mouseDown(rayAt(0.5f, 0.25f, true)));
    window->flush();
    EXPECT_LT(bakerPaintValue(*window->getTargets()[0].image->image, 128, 64), 0.01f);
    EXPECT_GT(bakerPaintValue(*window->getTargets()[1].image->image, 128, 64), 0.2f);
}

// The cage guide from above into 64^2 pixels over [-0.5, 1.5]^2 (32 a unit): the green
// channel, rows from the bottom.
std::vector<uint8_t> bakerToolDrawGuide(Scene* scene) {
    VPGuideBaker guide;
    const std::vector<uint8_t> pixels = test::bakerDrawGuideFromAbove(guide, scene);
    std::vector<uint8_t> green(64 * 64);
    for (size_t i = 0; i < green.size(); ++i)
        green[i] = pixels[i * 4 + 1];
    return green;
}

// While its mask is painted the destination shows the brush: a ring around the UV dab
// with "UV Paint", where the sphere meets the surface with "3D Paint"; both circle world
// (0.5, 0.25) at 0.4 here, and the custom cage in front shows none. Released, the
// painter shows no brush.
TEST_F(BakerToolTest, TheBrushShowsOnTheMeshWhileItsMaskIsPainted) {
    VPToolBakerOffset tool;
    tool.setActive(true);
    ASSERT_TRUE(destination->isEditingMask());
    destination->showOffset = destination->showSkew = false;
    VPGuideBaker::BrushPos = vec3(0.5f, 0.25f, 0.0f);
    VPGuideBaker::BrushRadius = 0.4f;
    const float tracker[2][4] = {{0.25f, 0.125f, 0.2f, 0.9f}, {-1.0f, -1.0f, 0.2f, 0.9f}};
    // The brightest green over a few pixels of a row, either way up (the ring is thin).
    auto at = [](const std::vector<uint8_t>& g, int x, int y) {
        uint8_t best = 0;
        for (int i = x - 2; i <= x + 2; ++i)
            best = std::max({best, g[y * 64 + i], g[(63 - y) * 64 + i]});
        return best;
    };
    for (int mode = 0; mode < 2; ++mode) {
        window->viewportPaintMode = mode;
        std::copy(tracker[mode], tracker[mode] + 4, destination->brushTracker);
        const std::vector<uint8_t> green = bakerToolDrawGuide(editor->getScene());
        EXPECT_GT(at(green, 45, 24), 100) << "on the ring, mode " << mode;
        EXPECT_LT(at(green, 32, 24), 30) << "inside it, mode " << mode;
        EXPECT_EQ(at(green, 10, 58), 0) << "far from it, mode " << mode;
    }
    window->releaseTargetsAndClose();
    EXPECT_FALSE(destination->isEditingMask());
    const std::vector<uint8_t> green = bakerToolDrawGuide(editor->getScene());
    EXPECT_LT(at(green, 45, 24), 30);
    tool.setActive(false);
}

}  // namespace
}  // namespace qorv
