// The viewport colour picker's routing without a device: which presses it takes, the
// callbacks on a miss, stopping after a pick, on Escape and not for an Alt release, the
// tool state it stands in, and the texture-matrix turn of a picked coordinate.
#include "paint/viewtools/VPToolColorPicker.h"

#include "app/Input.h"
#include "core/Log.h"
#include "effects/EffectColorMask.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/UDIMLayout.h"
#include "viewport/MaterialAssignment.h"
#include "viewport/VPGuideDragMaterial.h"
#include "viewport/VPInputParams.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace qorv {
namespace {

class VPToolColorPickerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (tool->active)
            tool->stopVPColorPicker();
        ToolState::editor().setActiveTool(nullptr);
    }
    SmartReference<VPToolColorPicker> tool{new VPToolColorPicker()};
};

TEST_F(VPToolColorPickerTest, IdentityAndTextureMap)
{
    EXPECT_EQ(tool->getType(), makeToolCode('P', 'C', 'L', 'R'));
    EXPECT_STREQ(tool->getName(), "PickColor");
    EXPECT_EQ(tool->getMouseCursor(nullptr, 0, 0), 3);
    EXPECT_TRUE(tool->stopAfterPick);
    EXPECT_FALSE(tool->active);
    EXPECT_FALSE(tool->setTextureMap(nullptr));
    std::string log;
    Log::getBuffer(log, false);
    EXPECT_NE(log.find("VPToolColorPicker::setTextureMap - !t"), std::string::npos);
    EXPECT_FALSE(tool->setTextureMap(TextureResourceSet::create(TextureResourceSet::TextureList{})));
    float u = 0, v = 0;
    EXPECT_FALSE(tool->sampleUV(VPInputParams(), nullptr, u, v, true));
    // A colour dropped on no sub-mesh has no surface to land on, and says so.
    const MaterialAssignment::DropHooks saved = MaterialAssignment::hooks;
    const auto savedPreview = VPGuideDragMaterial::DrawPreviewMeshHook;
    registerMaterialDropColorHooks();
    vec4 point, normal;
    EXPECT_FALSE(MaterialAssignment::hooks.sampleSurface(VPInputParams(), nullptr, point, normal));
    log.clear();
    Log::getBuffer(log, true);
    EXPECT_NE(log.find("VPToolColorPicker::sampleSurface - !smo"), std::string::npos);
    MaterialAssignment::hooks = saved;
    VPGuideDragMaterial::DrawPreviewMeshHook = savedPreview;
}

TEST_F(VPToolColorPickerTest, PressesCallbacksAndStopping)
{
    int picked = 0, finished = 0;
    tool->pickedCallback = [&] { ++picked; };
    tool->finishedCallback = [&] { ++finished; };
    tool->pickedColor = {0.1f, 0.2f, 0.3f, 1.0f};

    VPInputParams press;
    struct Case {
        const char* what;
        uint32_t button;
        bool active, handled;
        int picks;
    };
    const Case cases[] = {
        {"right press", 3, true, false, 0},
        {"middle press", 2, true, false, 0},
        {"left press while inactive: handled, nothing runs", 1, false, true, 0},
        {"left press on empty space: the callback runs", 1, true, true, 1},
    };
    for (const Case& c : cases) {
        picked = 0;
        tool->active = c.active;
        press.button = c.button;
        EXPECT_EQ(tool->mouseDown(press), c.handled) << c.what;
        EXPECT_EQ(picked, c.picks) << c.what;
    }
    EXPECT_EQ(tool->pickedColor.x, 0.1f);  // a miss leaves the colour
    tool->active = false;

    // Started for real: it stands in for the active tool until the pick ends.
    SmartReference<VPTool> previous(new VPTool(makeToolCode('T', 'E', 'S', 'T'), "Test"));
    ToolState::editor().setActiveTool(previous);
    ASSERT_TRUE(tool->startVPColorPicker());
    EXPECT_EQ(ToolState::editor().getActiveTool(), tool.get());
    VPInputParams release;
    release.modifiers = 4;  // Alt released onto the viewport: the pick goes on
    tool->mouseUp(release);
    EXPECT_TRUE(tool->active);
    EXPECT_EQ(finished, 0);
    release.modifiers = 0;
    tool->mouseUp(release);
    EXPECT_FALSE(tool->active);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(ToolState::editor().getActiveTool(), previous.get());

    // Escape ends a pick that does not stop after one.
    ASSERT_TRUE(tool->startVPColorPicker());
    tool->stopAfterPick = false;
    tool->mouseUp(release);
    EXPECT_TRUE(tool->active);
    EXPECT_EQ(finished, 2);
    Input input{};
    tool->globalInputKey(input);
    EXPECT_TRUE(tool->active);
    input.keys[Input::Escape].down = input.keys[Input::Escape].pressed = true;
    tool->globalInputKey(input);
    EXPECT_FALSE(tool->active);
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(ToolState::editor().getActiveTool(), previous.get());
}

TEST_F(VPToolColorPickerTest, TheTextureMatrixTurnsWithoutItsOffset)
{
    struct Case {
        const char* what;
        matrix m;
        float u, v, expectedU, expectedV;
    };
    matrix scale;
    scale[0] = 2.0f, scale[5] = 3.0f;
    matrix quarter;  // a quarter turn: u' = -v, v' = u
    quarter[0] = 0.0f, quarter[1] = 1.0f, quarter[4] = -1.0f, quarter[5] = 0.0f;
    matrix shifted;
    shifted[12] = 5.0f, shifted[13] = 7.0f;
    const Case cases[] = {
        {"identity", matrix(), 0.25f, 0.75f, 0.25f, 0.75f},
        {"tiling", scale, 0.25f, 0.5f, 0.5f, 1.5f},
        {"quarter turn", quarter, 0.25f, 0.5f, -0.5f, 0.25f},
        {"the offset is not added", shifted, 0.25f, 0.5f, 0.25f, 0.5f},
    };
    for (const Case& c : cases) {
        float u = c.u, v = c.v;
        VPToolColorPicker::turnUV(c.m, u, v);
        EXPECT_FLOAT_EQ(u, c.expectedU) << c.what;
        EXPECT_FLOAT_EQ(v, c.expectedV) << c.what;
    }
    // Nothing to read gives opaque black, not a stale value.
    const vec4 none = VPToolColorPicker::sampleColor(nullptr, 0.5f, 0.5f, nullptr, nullptr);
    EXPECT_EQ(none.x + none.y + none.z, 0.0f);
    EXPECT_EQ(none.w, 1.0f);
}

// A colour-selection layer picking through the registered tool: without a project it
// says why; a second request while picking reuses the running tool; picks fill the
// picked entry; a source change retargets the running tool; the finished pick lets go
// of the layer.
TEST(ColorMaskPicking, PicksFillThePickedEntryAndTheFinishedPickLetsGo)
{
    EffectColorMask loose;
    EXPECT_FALSE(loose.openVPColorPicker());
    std::string log;
    Log::getBuffer(log, false);
    EXPECT_NE(log.find("no texture project"), std::string::npos);

    registerColorMaskPicker();
    SmartReference<VPTool> previous(new VPTool(makeToolCode('T', 'E', 'S', 'T'), "Test"));
    ToolState::editor().setActiveTool(previous);
    LayerProject project;
    SmartReference<EffectColorMask> mask(new EffectColorMask());
    const auto map = TextureResourceSet::create(SmartReference<TextureResource>(new TextureResource()));
    EXPECT_FALSE(EffectColorMask::OpenPickerHook(*mask, project, TextureResourceSet::create()));
    ASSERT_TRUE(EffectColorMask::OpenPickerHook(*mask, project, map));
    auto* tool = static_cast<VPToolColorPicker*>(ToolState::editor().getActiveTool());
    ASSERT_EQ(tool->getType(), VPToolColorPicker::kType);
    EXPECT_EQ(tool->textureMap.get(), map.get());
    ASSERT_TRUE(EffectColorMask::OpenPickerHook(*mask, project, map));
    EXPECT_EQ(ToolState::editor().getActiveTool(), tool);

    // The picks fill the picked entry: a read on one of the project's meshes fills it
    // (the threshold stays), the same read again changes nothing, a read off the
    // project's meshes or one another entry holds empties it.
    SmartReference<Layer> layer(new Layer);
    layer->parent = project.getRootLayer();
    project.getRootLayer()->colorChildren.push_back(layer);
    mask->setOwner(layer.get());
    SmartReference<SubMeshSceneObject> painted(new SubMeshSceneObject(nullptr));
    SmartReference<SubMeshSceneObject> other(new SubMeshSceneObject(nullptr));
    painted->setID(41);
    other->setID(42);
    project.meshObjectIds = {41};
    ASSERT_TRUE(mask->addColor(EffectColorMask::sDefaultColor));
    ASSERT_TRUE(mask->addColor(vec4(0.0f, 1.0f, 0.0f, 1.0f)));
    mask->entries[0].color.w = 0.3f;
    mask->pickedEntry = 0;
    const struct {
        const char* what;
        vec4 color;
        SubMeshSceneObject* hit;
        vec4 expected;
    } picks[] = {
        {"a hit on a painted mesh", {0.25f, 0.5f, 0.75f, 1.0f}, painted.get(), {0.25f, 0.5f, 0.75f, 0.3f}},
        {"the same hit again", {0.25f, 0.5f, 0.75f, 1.0f}, painted.get(), {0.25f, 0.5f, 0.75f, 0.3f}},
        {"a transparent read", {0.5f, 0.5f, 0.5f, 0.0f}, painted.get(), {0.25f, 0.5f, 0.75f, 0.3f}},
        {"another entry's colour", {0.0f, 1.0f, 0.0f, 1.0f}, painted.get(), {-1.0f, -1.0f, -1.0f, 0.3f}},
        {"a hit again", {0.5f, 0.25f, 0.0f, 1.0f}, painted.get(), {0.5f, 0.25f, 0.0f, 0.3f}},
        {"a mesh the project does not paint", {0.75f, 0.25f, 0.0f, 1.0f}, other.get(), {-1.0f, -1.0f, -1.0f, 0.3f}},
        {"a hit after it", {0.75f, 0.25f, 0.0f, 1.0f}, painted.get(), {0.75f, 0.25f, 0.0f, 0.3f}},
        {"no mesh under the pointer", {0.1f, 0.1f, 0.1f, 1.0f}, nullptr, {-1.0f, -1.0f, -1.0f, 0.3f}},
    };
    for (const auto& p : picks) {
        SCOPED_TRACE(p.what);
        tool->pickedColor = p.color;
        tool->pickedSubMesh = p.hit;
        tool->pickedCallback(nullptr);
        ASSERT_EQ(mask->entries.size(), 2u);
        EXPECT_EQ(mask->entries[0].color, p.expected);
        EXPECT_EQ(mask->entries[1].color, vec4(0.0f, 1.0f, 0.0f, 0.5f));
        EXPECT_EQ(tool->pickedSubMesh, nullptr);
    }

    // With the tile's palette known, a read within 3 steps a channel snaps to its colour
    // and one 4 steps from every colour empties the entry.
    const float step = 1.0f / 255.0f;
    tool->pickedUV[0] = tool->pickedUV[1] = 0.5f;
    const UDIMTile tile = UDIMLayout::convertUVToUDIM(0.5f, 0.5f);
    project.inputMapColors[mask->getSourceMap()][tile].colors = {vec4(40 * step, 80 * step, 120 * step, 1.0f)};
    const struct {
        float offset;
        vec4 expected;
    } snaps[] = {{3.0f * step, {40 * step, 80 * step, 120 * step, 0.3f}}, {4.0f * step, {-1.0f, -1.0f, -1.0f, 0.3f}}};
    for (const auto& c : snaps) {
        SCOPED_TRACE(c.offset / step);
        tool->pickedColor = vec4(40 * step + c.offset, 80 * step - c.offset, 120 * step, 1.0f);
        tool->pickedSubMesh = painted.get();
        tool->pickedCallback(nullptr);
        EXPECT_EQ(mask->entries[0].color, c.expected);
    }

    // A source change while picking hands the running tool the new map.
    const auto retargeted = TextureResourceSet::create(SmartReference<TextureResource>(new TextureResource()));
    ASSERT_TRUE(EffectColorMask::RetargetPickerHook);
    EffectColorMask::RetargetPickerHook(project, retargeted);
    EXPECT_EQ(tool->textureMap.get(), retargeted.get());
    EXPECT_EQ(ToolState::editor().getActiveTool(), tool);

    EXPECT_EQ(mask->refCount, 2);  // the test and the running pick
    tool->mouseUp(VPInputParams());
    EXPECT_FALSE(tool->active);
    EXPECT_EQ(ToolState::editor().getActiveTool(), previous.get());
    EXPECT_EQ(mask->refCount, 1);
    ToolState::editor().setActiveTool(nullptr);
}

}  // namespace
}  // namespace qorv
