// The decal tool's placement on a real decal effect, with the surface under the
// pointer given by each case: a click puts the decal there at once and names the undo
// step, a drag keeps the centre under the pointer while the orientation eases, the
// release snaps it, modifiers and other buttons are left to others; the shared
// settings, the snap-angle field and the placement preview.
#include "paint/viewtools/VPToolDecal.h"

#include "app/Input.h"
#include "core/Quat.h"
#include "effects/EffectDecal.h"
#include "scene/History.h"
#include "render/View.h"
#include "viewport/VPInputParams.h"

#include "viewport/VPProjectorTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

class VPToolDecalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VPToolDecal::SurfaceHook = [this](const VPInputParams&, vec4& point, vec4& normal) {
            if (!surfaceHit)
                return false;
            point = surfacePoint;
            normal = surfaceNormal;
            return true;
        };
    }
    void TearDown() override { VPToolDecal::SurfaceHook = {}; }

    static VPInputParams press(uint32_t button, uint32_t modifiers = 0)
    {
        VPInputParams p;
        p.button = button;
        p.modifiers = modifiers;
        return p;
    }
    // The decal's Z axis (its projection direction) in world space.
    vec4 decalZ()
    {
        matrix m = tool->target->getTransform(false);
        m.orthoNormalize();
        return {m[8], m[9], m[10], 0.0f};
    }

    bool surfaceHit = true;
    vec4 surfacePoint{0.7f, 0.7f, 0.0f, 1.0f};
    vec4 surfaceNormal{0.0f, 0.0f, 1.0f, 0.0f};
    EffectDecal effect;
    SmartReference<VPToolDecal> tool{new VPToolDecal(new ToolTargetDecal(&effect))};
};

TEST_F(VPToolDecalTest, AClickPlacesTheDecalAtOnceAndNamesTheStep)
{
    EXPECT_EQ(tool->getType(), makeToolCode('D', 'E', 'C', 'L'));
    EXPECT_STREQ(tool->getName(), "Decal");

    struct Case {
        const char* what;
        uint32_t button, modifiers;
        bool hit, consumed;
    };
    const Case ignored[] = {
        {"right press", 3, 0, true, false},
        {"middle press", 2, 0, true, false},
        {"Shift held", 1, 1, true, false},
        {"Control held", 1, 2, true, false},
        {"Alt held", 1, 4, true, false},
        {"Meta held", 1, 8, true, false},
        {"a miss", 1, 0, false, false},
    };
    const vec4 before = tool->target->getTransformPosition();
    for (const Case& c : ignored) {
        surfaceHit = c.hit;
        EXPECT_EQ(tool->mouseDown(press(c.button, c.modifiers)), c.consumed) << c.what;
        EXPECT_EQ(tool->target->getTransformPosition().x, before.x) << c.what;
        EXPECT_EQ(tool->grabbedHandle, 0) << c.what;
    }

    surfaceHit = true;
    surfaceNormal = {1.0f, 0.0f, 0.0f, 0.0f};
    History::getAndClearHint();
    ASSERT_TRUE(tool->mouseDown(press(1)));
    EXPECT_EQ(History::getAndClearHint(), "Center Transform");
    EXPECT_EQ(tool->grabbedHandle, VPToolDecal::HandleCenter);
    EXPECT_FALSE(tool->relocating);
    const vec4 at = tool->target->getTransformPosition();
    EXPECT_NEAR(at.x, 0.7f, 1e-5f);
    EXPECT_NEAR(at.y, 0.7f, 1e-5f);
    EXPECT_NEAR(at.z, 0.0f, 1e-5f);
    const vec4 z = decalZ();
    EXPECT_NEAR(z.x, 1.0f, 1e-4f);
    EXPECT_NEAR(z.y, 0.0f, 1e-4f);
}

TEST_F(VPToolDecalTest, DragsEaseTheOrientationAndTheReleaseSnapsIt)
{
    ASSERT_TRUE(tool->mouseDown(press(1)));
    // Drag onto a face turned 90 degrees: the centre follows at once, the decal turns a
    // little per event.
    surfacePoint = {0.2f, -0.3f, 0.5f, 1.0f};
    surfaceNormal = {0.0f, 1.0f, 0.0f, 0.0f};
    tool->mouseDrag(press(1));
    const vec4 at = tool->target->getTransformPosition();
    EXPECT_NEAR(at.x, 0.2f, 1e-5f);
    EXPECT_NEAR(at.y, -0.3f, 1e-5f);
    EXPECT_NEAR(at.z, 0.5f, 1e-5f);
    EXPECT_TRUE(tool->relocating);
    const float firstY = decalZ().y;
    EXPECT_GT(firstY, 0.0f);
    EXPECT_LT(firstY, 0.5f);
    // Frames after the mouse stops keep turning it, each step closer.
    tool->animate();
    EXPECT_GT(decalZ().y, firstY);
    for (int frame = 0; frame < 60 && tool->relocating; ++frame)
        tool->animate();
    EXPECT_FALSE(tool->relocating);
    EXPECT_NEAR(decalZ().y, 1.0f, 1e-3f);

    // A release during easing snaps the orientation.
    surfaceNormal = {0.0f, 0.0f, 1.0f, 0.0f};
    tool->mouseDrag(press(1));
    EXPECT_TRUE(tool->relocating);
    tool->mouseUp(press(1));
    EXPECT_FALSE(tool->relocating);
    EXPECT_EQ(tool->grabbedHandle, 0);
    EXPECT_NEAR(decalZ().z, 1.0f, 1e-4f);
}

TEST_F(VPToolDecalTest, SettingsAreSharedAndTheSnapAngleIsGuarded)
{
    SmartReference<VPToolDecal> other(new VPToolDecal(new ToolTargetDecal(nullptr)));
    ASSERT_EQ(tool->settings, other->settings);
    tool->settings->rotationSnapAngle = 15.0f;
    struct Case {
        float typed, stored;
    };
    const Case cases[] = {{0.5f, 15.0f}, {0.995f, 1.0f}, {720.0f, 720.0f}, {-3.0f, 720.0f}, {std::nanf(""), 720.0f}};
    for (const Case& c : cases) {
        tool->setRotationSnapAngle(c.typed);
        EXPECT_EQ(other->settings->rotationSnapAngle, c.stored) << c.typed;
    }

    tool->settings->rotationSnapping = false;
    Input input{};
    tool->globalInputKey(input);
    EXPECT_FALSE(tool->rotationSnappingShown());
    input.keys[Input::Ctrl].down = true;
    tool->globalInputKey(input);
    EXPECT_TRUE(tool->rotationSnappingShown());
}

TEST_F(VPToolDecalTest, ThePreviewShowsAwayFromTheDecalOnly)
{
    ASSERT_TRUE(tool->mouseDown(press(1)));
    tool->mouseUp(press(1));
    tool->sizeFunction = [](const vec4&) { return 1.0f; };  // clearance 0.16
    struct Case {
        const char* what;
        vec4 point;
        bool hit, shown;
    };
    const Case cases[] = {
        {"on the decal", {0.75f, 0.7f, 0.0f, 1.0f}, true, false},
        {"away from it", {0.2f, 0.1f, 0.0f, 1.0f}, true, true},
        {"off the mesh", {0.2f, 0.1f, 0.0f, 1.0f}, false, false},
    };
    for (const Case& c : cases) {
        surfacePoint = c.point;
        surfaceHit = c.hit;
        tool->mouseMove(press(0));
        EXPECT_EQ(tool->hoverValid, c.shown) << c.what;
    }
    // Not while dragging.
    surfaceHit = true;
    ASSERT_TRUE(tool->mouseDown(press(1)));
    tool->mouseMove(press(1));
    EXPECT_FALSE(tool->hoverValid);
}

// The program's registration: a decal layer offers its decal tool, then the gizmos that
// move, turn or do both to its box, each over a target of its own effect, then the paint
// selection tools; the tool list keeps the effect alive after the layer lets go, and a
// decal whose project has no meshes reads depth 0 and stores nothing through the target.
TEST(DecalToolRegistration, TheLayerPlacesItsToolOverItself)
{
    registerDecalTools();
    std::vector<SmartReference<VPTool>> tools;
    {
        SmartReference<EffectDecal> effect(new EffectDecal());
        effect->placeTools(tools);
        // The selection tools this program's factory can make follow the four.
        const std::vector<uint32_t> selection = VPTool::getSortedPaintSelectionTools();
        ASSERT_GE(tools.size(), 4u);
        ASSERT_LE(tools.size(), 4u + selection.size());
        const uint32_t boxTools[4] = {VPToolDecal::kType, VPToolProjectorTranslationOnly::kType,
                                      VPToolProjectorRotationOnly::kType,
                                      VPToolProjectorTranslationRotationOnly::kType};
        std::vector<const ToolTargetDecal*> targets;
        for (size_t i = 0; i < 4; ++i) {
            ASSERT_EQ(tools[i]->getType(), boxTools[i]) << i;
            const ToolTargetDecal* target =
                i == 0 ? dynamic_cast<const ToolTargetDecal*>(static_cast<VPToolDecal*>(tools[0].get())->target.get())
                       : dynamic_cast<const ToolTargetDecal*>(static_cast<VPToolTransform*>(tools[i].get())->getTarget());
            ASSERT_NE(target, nullptr) << i;
            EXPECT_EQ(target->getEffect(), effect.get()) << i;
            EXPECT_EQ(std::count(targets.begin(), targets.end(), target), 0) << "each tool has a target of its own";
            targets.push_back(target);
        }
        for (size_t i = 4; i < tools.size(); ++i)
            EXPECT_NE(std::find(selection.begin(), selection.end(), tools[i]->getType()), selection.end());
        EXPECT_EQ(effect->refCount, 5);
    }
    auto* decalTarget = static_cast<ToolTargetDecal*>(static_cast<VPToolDecal*>(tools[0].get())->target.get());
    ASSERT_EQ(decalTarget->getEffect()->refCount, 4);
    EXPECT_EQ(decalTarget->scalingFactor(), 0.0f);
    EXPECT_EQ(decalTarget->getMeshesBoundsSize(), 0.0f);
    const float depth = decalTarget->getEffect()->surface.projector.decalDepth;
    decalTarget->setDepth(0.5f);
    EXPECT_EQ(decalTarget->getEffect()->surface.projector.decalDepth, depth);
    EXPECT_EQ(decalTarget->getDepth(), 0.0f);
    tools.clear();

    EffectDecal::PlaceToolsHook = {};
    ToolTargetDecal::ScalingFactorHook = {};
    ToolTargetDecal::MeshesBoundsSizeHook = {};
    EffectDecal bare;
    bare.placeTools(tools);
    EXPECT_TRUE(tools.empty());
}

TEST(DecalQuaternion, ATinyQuaternionNormalisesToTheIdentity)
{
    struct Case {
        Quat q;
        Quat expected;
    };
    const Case cases[] = {
        {{0.0005f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        Quat q = c.q;
        q.normalize();
        EXPECT_EQ(q, c.expected);
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Handle drags on a decal at the origin facing +Z (its frame is the identity), its
// offset plane at z 0.1, seen by a camera at (0, 0, 10) looking down -Z.
class DecalDragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.transform[14] = 10.0f;
        effect.surface.projector.setUVScale(vec2(10.0f, 10.0f));
        effect.surface.projector.decalDepth = 0.1f;
        effect.surface.projector.decalOffset = -0.1f;
        tool->settings->rotationSnapping = false;
        tool->settings->rotationSnapAngle = 15.0f;
        tool->ctrlHeld = false;
    }

    // The camera's ray through a point of the offset plane.
    void rayTo(float x, float y, vec4& origin, vec4& direction) const
    {
        origin = vec4(0.0f, 0.0f, 10.0f, 1.0f);
        const float dz = 0.1f - 10.0f;
        const float length = std::sqrt(x * x + y * y + dz * dz);
        direction = vec4(x / length, y / length, dz / length, 0.0f);
    }
    void dragBetween(float x0, float y0, float x1, float y1)
    {
        vec4 o0, d0, o1, d1;
        rayTo(x0, y0, o0, d0);
        rayTo(x1, y1, o1, d1);
        tool->drag(view, o0, o1, d0, d1);
    }
    // Side rays (along -X) crossing the decal's axis at two heights.
    void dragAlongAxis(float z0, float z1)
    {
        tool->drag(view, vec4(1.0f, 0.0f, z0, 1.0f), vec4(1.0f, 0.0f, z1, 1.0f), vec4(-1.0f, 0.0f, 0.0f, 0.0f),
                   vec4(-1.0f, 0.0f, 0.0f, 0.0f));
    }

    View view;
    EffectDecal effect;
    Projector& projector = effect.surface.projector;
    SmartReference<VPToolDecal> tool{new VPToolDecal(new ToolTargetDecal(&effect))};
};

TEST_F(DecalDragTest, EdgesScaleByAtMostOnePointThreePerEvent)
{
    struct Case {
        const char* what;
        int32_t handle;
        bool ctrl;
        float from, to;
        float uvX, uvY;
    };
    const float slow = 10.0f * (1.0f / 1.1f);
    const Case cases[] = {
        {"+X edge scales both without Ctrl", VPToolDecal::HandleScalePosX, false, 1.0f, 1.1f, slow, slow},
        {"-Y edge scales both without Ctrl", VPToolDecal::HandleScaleNegY, false, 1.0f, 1.1f, slow, slow},
        {"+X edge with Ctrl: X only", VPToolDecal::HandleScalePosX, true, 1.0f, 1.1f, slow, 10.0f},
        {"a fast drag outwards stops at 1 / 1.3", VPToolDecal::HandleScalePosX, false, 1.0f, 9.0f, 10.0f / 1.3f,
         10.0f / 1.3f},
        {"a fast drag inwards stops at 1.3", VPToolDecal::HandleScalePosX, false, 9.0f, 1.0f, 13.0f, 13.0f},
        {"to the centre: nothing", VPToolDecal::HandleScalePosX, false, 1.0f, 0.0f, 10.0f, 10.0f},
    };
    for (const Case& c : cases) {
        projector.setUVScale(vec2(10.0f, 10.0f));
        tool->grabbedHandle = c.handle;
        tool->ctrlHeld = c.ctrl;
        dragBetween(c.from, 0.0f, c.to, 0.0f);
        EXPECT_NEAR(projector.uvScale.x, c.uvX, 1e-3f) << c.what;
        EXPECT_NEAR(projector.uvScale.y, c.uvY, 1e-3f) << c.what;
    }
}

TEST_F(DecalDragTest, TheRingSnapsInWholeSteps)
{
    tool->grabbedHandle = VPToolDecal::HandleRotate;
    tool->settings->rotationSnapping = true;
    tool->rotationTotal = tool->rotationSnapped = 0.0f;
    const auto at = [](float degrees, float& x, float& y) {
        x = std::cos(degrees * 0.0174532924f);
        y = std::sin(degrees * 0.0174532924f);
    };
    struct Case {
        float from, to, uvRotation;
    };
    // 7 degrees applies nothing, on to 8 applies a whole step, back below 7.5 takes it
    // back (the UV rotation turns against the decal).
    const Case cases[] = {{0.0f, 7.0f, 0.0f}, {7.0f, 8.0f, 345.0f}, {8.0f, 7.0f, 360.0f}};
    projector.setUVRotation(0.0f);
    for (const Case& c : cases) {
        float x0, y0, x1, y1;
        at(c.from, x0, y0);
        at(c.to, x1, y1);
        History::getAndClearHint();
        dragBetween(x0, y0, x1, y1);
        EXPECT_NEAR(projector.uvRotation, c.uvRotation, 1e-3f) << c.from << "→" << c.to;
    }
    // Without snapping the ring turns by the angle itself.
    tool->settings->rotationSnapping = false;
    projector.setUVRotation(100.0f);
    dragBetween(1.0f, 0.0f, std::cos(0.5f), std::sin(0.5f));
    EXPECT_NEAR(projector.uvRotation, 100.0f - 0.5f * 57.29578f, 1e-2f);

    // A ray along the ring's plane misses it: an empty step, nothing turns.
    History::getAndClearHint();
    tool->drag(view, vec4(5.0f, 0.0f, 0.1f, 1.0f), vec4(5.0f, 1.0f, 0.1f, 1.0f), vec4(-1.0f, 0.0f, 0.0f, 0.0f),
               vec4(-1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(History::getAndClearHint(), "");
    EXPECT_NEAR(projector.uvRotation, 100.0f - 0.5f * 57.29578f, 1e-2f);
}

TEST_F(DecalDragTest, DepthAndOffsetMoveAlongTheAxisWithinTheirBounds)
{
    struct Case {
        const char* what;
        int32_t handle;
        float z0, z1;
        float Projector::*field;
        float stored;
        const char* hint;
    };
    const Case cases[] = {
        {"depth deeper", VPToolDecal::HandleDepth, -0.1f, -0.3f, &Projector::decalDepth, 0.3f, "Depth"},
        {"depth toward the camera past 0", VPToolDecal::HandleDepth, -0.1f, 0.5f, &Projector::decalDepth, 0.000001f,
         "Depth"},
        {"offset further out", VPToolDecal::HandleOffset, 0.1f, 0.3f, &Projector::decalOffset, -0.3f, "Offset"},
        {"offset pushed into the surface stays at 0", VPToolDecal::HandleOffset, 0.1f, -0.5f,
         &Projector::decalOffset, 0.0f, "Offset"},
        {"falloff to the far end", VPToolDecal::HandleFalloff, -0.07f, -0.5f, &Projector::decalDepthFalloff, 0.0f,
         "Falloff"},
    };
    for (const Case& c : cases) {
        projector.decalDepth = 0.1f;
        projector.decalDepthFalloff = 0.3f;
        projector.decalOffset = -0.1f;
        tool->grabbedHandle = c.handle;
        History::getAndClearHint();
        dragAlongAxis(c.z0, c.z1);
        EXPECT_NEAR(projector.*c.field, c.stored, 1e-5f) << c.what;
        EXPECT_EQ(History::getAndClearHint(), c.hint) << c.what;
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Picking the handles of a decal of half size 1 at the origin facing +Z, seen from
// (0, 0, 10) on a 1000-pixel-high view.
class DecalPickTest : public DecalDragTest {
protected:
    void SetUp() override
    {
        DecalDragTest::SetUp();
        view.width = 1000;
        view.height = 1000;
        view.nearPlane = 0.1f;
        view.farPlane = 100.0f;
        projector.setUVScale(vec2(1.0f, 1.0f));
        tool->sizeFunction = [this](const vec4& p) { return tool->getSize(view, p); };
    }
    // The handle under the pixel of a world point moved by (dx, dy) pixels.
    int32_t pickAt(const vec4& world, float dx, float dy)
    {
        const vec4 pixel = view.project(world);
        const auto ray = [this](float x, float y, vec4& origin, vec4& direction) {
            float d[3];
            view.unproject(d, x, y);
            origin = vec4(view.transform[12], view.transform[13], view.transform[14], 1.0f);
            direction = vec4(d[0], d[1], d[2], 0.0f);
        };
        vec4 a0, a1, b0, b1;
        ray(pixel.x + dx, pixel.y + dy, a0, a1);
        ray(pixel.x + dx + 1.0f, pixel.y + dy + 1.0f, b0, b1);
        return tool->pickHandle(tool->target->getTransform(false), view, a0, a1, b0, b1, view.nearPlane,
                                view.farPlane, 1.0f);
    }
};

TEST_F(DecalPickTest, HandlesArePickedWithinTenPixels)
{
    const vec4 ring(0.8f, 0.0f, 0.1f, 1.0f);     // the rotate ring in the offset plane
    const vec4 edge(0.0f, 1.0f, 0.1f, 1.0f);     // the +Y side of the scale frame
    const vec4 centre(0.0f, 0.0f, 0.0f, 1.0f);   // seen end-on: the offset ball is in front
    const vec4 away(3.0f, 3.0f, 0.1f, 1.0f);
    struct Case {
        const char* what;
        vec4 at;
        float dx, dy;
        int32_t handle;
    };
    const Case cases[] = {
        {"on the ring", ring, 0.0f, 0.0f, VPToolDecal::HandleRotate},
        {"9 pixels outside the ring", ring, 9.0f, 0.0f, VPToolDecal::HandleRotate},
        {"13 pixels outside the ring", ring, 13.0f, 0.0f, VPToolDecal::HandleNone},
        {"on the +Y edge", edge, 0.0f, 0.0f, VPToolDecal::HandleScalePosY},
        {"the centre: the offset ball comes first", centre, 0.0f, 0.0f, VPToolDecal::HandleOffset},
        {"far from everything", away, 0.0f, 0.0f, VPToolDecal::HandleNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pickAt(c.at, c.dx, c.dy), c.handle) << c.what;
    // A view without height sizes handles at 1 rather than dividing by 0.
    View flat = view;
    flat.height = 0;
    EXPECT_EQ(tool->getSize(flat, centre), 1.0f);
}

}  // namespace
}  // namespace qorv

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"  // the controls' texture references
#include "gui/TextBox.h"

namespace qorv {
namespace {

template <class T>
std::vector<T*> decalPanelControls(const Control& root)
{
    std::vector<T*> found;
    std::vector<const Control*> stack{&root};
    while (!stack.empty()) {
        const Control* c = stack.back();
        stack.pop_back();
        for (const SmartReference<Control>& child : c->getChildren()) {
            if (auto* t = dynamic_cast<T*>(child.get()))
                found.push_back(t);
            stack.push_back(child.get());
        }
    }
    return found;
}

TEST_F(VPToolDecalTest, TheSettingsPanelRemembersItsDrawerAndShowsCtrlSnapping)
{
    VPToolDecal::sToolSettingsOpenClose = true;
    tool->settings->rotationSnapping = false;
    tool->settings->rotationSnapAngle = 15.0f;
    SmartReference<AutoWindow> panel(new AutoWindow());
    tool->placeUI(*panel);
    std::vector<Drawer*> drawers = decalPanelControls<Drawer>(*panel);
    ASSERT_EQ(drawers.size(), 1u);
    EXPECT_TRUE(drawers[0]->getOpen());
    std::vector<CheckBox*> boxes = decalPanelControls<CheckBox>(*panel);
    ASSERT_EQ(boxes.size(), 2u);
    std::vector<TextBox*> fields = decalPanelControls<TextBox>(*panel);
    ASSERT_EQ(fields.size(), 1u);
    fields[0]->getConverter().fromFloat(0.5f);
    EXPECT_EQ(tool->settings->rotationSnapAngle, 15.0f);
    fields[0]->getConverter().fromFloat(0.995f);
    EXPECT_EQ(tool->settings->rotationSnapAngle, 1.0f);

    // Closed by the user, the drawer stays closed when the panel is built again.
    drawers[0]->setOpen(false);
    drawers[0]->callback(drawers[0]);
    EXPECT_FALSE(VPToolDecal::sToolSettingsOpenClose);
    SmartReference<AutoWindow> rebuilt(new AutoWindow());
    tool->placeUI(*rebuilt);
    drawers = decalPanelControls<Drawer>(*rebuilt);
    ASSERT_EQ(drawers.size(), 1u);
    EXPECT_FALSE(drawers[0]->getOpen());
    VPToolDecal::sToolSettingsOpenClose = true;

    // The mini panel: the two boxes, no angle fields; Ctrl shows snapping ticked.
    Input input{};
    input.keys[Input::Ctrl].down = true;
    tool->globalInputKey(input);
    SmartReference<AutoWindow> mini(new AutoWindow());
    tool->placeMiniUI(*mini);
    boxes = decalPanelControls<CheckBox>(*mini);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(decalPanelControls<TextBox>(*mini).empty());
    EXPECT_TRUE(boxes[0]->isChecked());
    boxes[1]->setChecked(false);
    EXPECT_FALSE(tool->settings->showFalloffPlanes);
    tool->settings->showFalloffPlanes = true;
}

}  // namespace
}  // namespace qorv

#include "viewport/QuickDraw.h"

namespace qorv {
namespace {

class DecalOverlayTest : public DecalPickTest {
protected:
    // The figures one overlay draw makes.
    std::vector<QuickFigure> drawn()
    {
        QuickDraw draw(QuickDraw::World);
        draw.deferred = true;
        tool->drawHandles(draw, view);
        return draw.deferredFigures;
    }
    static bool yellow(const QuickFigure& f)
    {
        return !f.vertices.empty() && f.vertices[0].color[0] == 1.0f && f.vertices[0].color[1] == 1.0f &&
               f.vertices[0].color[2] == 0.0f;
    }
};

TEST_F(DecalOverlayTest, SolidHandlesDrawBackToFront)
{
    // The camera above the decal sees the offset ball nearest, the falloff torus farthest.
    EXPECT_EQ(tool->solidHandleOrder(view),
              (std::vector<int32_t>{VPToolDecal::HandleFalloff, VPToolDecal::HandleCenter, VPToolDecal::HandleOffset}));
    // From the other side the order reverses.
    matrix below;
    below[5] = -1.0f, below[10] = -1.0f;  // turned half round about X: looking up +Z
    below[14] = -10.0f;
    view.transform = below;
    EXPECT_EQ(tool->solidHandleOrder(view),
              (std::vector<int32_t>{VPToolDecal::HandleOffset, VPToolDecal::HandleCenter, VPToolDecal::HandleFalloff}));
}

TEST_F(DecalOverlayTest, DepthAndFalloffDragsShowTheirPlaneAcrossTheAxis)
{
    const matrix frame = tool->target->getTransform(false);
    const vec3 column(frame[8], frame[9], frame[10]);
    const vec3 axis = column * (1.0f / length(column));
    struct Case {
        const char* what;
        int32_t grabbed;
        bool shown, plane, falloff;
    };
    const Case cases[] = {
        {"nothing held", VPToolDecal::HandleNone, true, false, false},
        {"the ring held", VPToolDecal::HandleRotate, true, false, false},
        {"depth", VPToolDecal::HandleDepth, true, true, false},
        {"falloff", VPToolDecal::HandleFalloff, true, true, true},
        {"planes switched off", VPToolDecal::HandleDepth, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tool->grabbedHandle = c.grabbed;
        tool->settings->showFalloffPlanes = c.shown;
        BrushSymmetrySettings plane;
        bool falloff = false;
        ASSERT_EQ(tool->activeDepthPlane(plane, falloff), c.plane);
        if (!c.plane)
            continue;
        EXPECT_EQ(falloff, c.falloff);
        EXPECT_TRUE(plane.enabled);
        EXPECT_EQ(plane.type, BrushSymmetrySettings::Mirror);
        EXPECT_NEAR(std::fabs(dot(plane.getAxisVec(), axis)), 1.0f, 1e-4f) << "the plane lies across the axis";
        const float height = c.falloff ? tool->target->getDepthFalloff() : tool->target->getDepth();
        const vec4 expected = frame.mulPoint(vec4(0.0f, 0.0f, -height, 1.0f));
        const vec4 origin = plane.getAxisOrigin();
        EXPECT_NEAR(origin.x, expected.x, 1e-4f);
        EXPECT_NEAR(origin.y, expected.y, 1e-4f);
        EXPECT_NEAR(origin.z, expected.z, 1e-4f);
    }
    tool->settings->showFalloffPlanes = true;
    tool->grabbedHandle = VPToolDecal::HandleNone;
}

TEST_F(DecalOverlayTest, HighlightsFollowTheGrabbedAndHoveredHandles)
{
    tool->sizeFunction = {};
    std::vector<QuickFigure> figures = drawn();
    EXPECT_TRUE(bool(tool->sizeFunction));  // the draw sizes the handles for its view
    // Three solid handles, the depth line, the frame and the ring; nothing yellow.
    ASSERT_EQ(figures.size(), 6u);
    for (const QuickFigure& f : figures)
        EXPECT_FALSE(yellow(f));
    // The depth line (after the three solid handles) lays the arrow image along itself:
    // the shaft from u 0, the head from u 0.91015625 to 1.
    const QuickFigure& depthLine = figures[3];
    ASSERT_EQ(depthLine.type, QuickFigure::LineStrip);
    std::set<float> us;
    for (const QuickFigure::Vertex& v : depthLine.vertices)
        us.insert(v.texCoord[0]);
    EXPECT_EQ(us, (std::set<float>{0.0f, 0.91015625f, 1.0f}));
    for (const QuickFigure& f : figures)
        if (&f != &depthLine)
            EXPECT_EQ(f.texture.get(), nullptr) << "only the depth line is textured";

    struct Case {
        const char* what;
        int32_t grabbed, hovered;
        bool ctrl;
        size_t figures, yellowFigures;
    };
    const Case cases[] = {
        {"hovered and grabbed: one highlight", VPToolDecal::HandleRotate, VPToolDecal::HandleRotate, false, 6, 1},
        {"an edge without Ctrl: the whole frame", 0, VPToolDecal::HandleScalePosX, false, 6, 1},
        {"an edge with Ctrl: that edge's fading stroke, the frame blue", 0, VPToolDecal::HandleScalePosX, true, 7, 1},
        {"the centre grabbed", VPToolDecal::HandleCenter, 0, false, 6, 1},
    };
    for (const Case& c : cases) {
        tool->grabbedHandle = c.grabbed;
        tool->hoveredHandle = c.hovered;
        tool->ctrlHeld = c.ctrl;
        figures = drawn();
        EXPECT_EQ(figures.size(), c.figures) << c.what;
        size_t yellowCount = 0;
        for (const QuickFigure& f : figures)
            yellowCount += yellow(f) ? 1 : 0;
        EXPECT_EQ(yellowCount, c.yellowFigures) << c.what;
    }
    tool->grabbedHandle = tool->hoveredHandle = 0;
    tool->ctrlHeld = false;

    // The placement preview adds a cube.
    tool->hoverValid = true;
    tool->hoverPoint = vec4(3.0f, 0.0f, 0.0f, 1.0f);
    tool->hoverNormal = vec4(0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(drawn().size(), 7u);
}

}  // namespace
}  // namespace qorv
