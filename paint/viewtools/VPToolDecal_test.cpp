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
#include "viewport/VPInputParams.h"

#include <gtest/gtest.h>

#include <cmath>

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
