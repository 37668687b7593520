/*
 * Checks the light controller by calling its public methods on a small scene with one light,
 * without a window or a device. The fixture builds scene, light and tool anew for each test, and
 * its helpers place the light, read its transform back and simulate a held shortcut. Most tests
 * walk a table of cases, resetting whatever the previous case changed before they pick again. The
 * tool's hooks are static and outlive a test, so each one that is replaced has to be put back.
 */
#include "scene/VPToolLightController.h"
#include "material/Material.h"

#include "app/Input.h"
#include "app/UserKeys.h"
#include "scene/Event.h"
#include "scene/LightSceneObject.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// Starts with the light at (0, 5, 0), so a pick at the origin measures a distance of 5.
class LightControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        light = new LightSceneObject(scene.get());
        scene->root->addChild(light.get(), false);
        placeLight({0, 5, 0});
        tool = new VPToolLightController(scene.get(), light->id);
        tool->loadSettings();
    }
    void TearDown() override
    {
        // These hooks are shared by all tools in the process; one left installed would leak into
        // the next test.
        VPToolLightController::EventHook = nullptr;
        VPToolLightController::SceneViewportHook = nullptr;
        UserKeys::clear();
        // The tool holds a plain pointer to the scene, so it is released before the scene is.
        tool = nullptr;
        light = nullptr;
        scene = nullptr;
        EventQueue::clearEvents();
    }
    // Replaces the whole transform, so a rotation left by an earlier updateLight goes away along
    // with the position.
    void placeLight(const vec3& at)
    {
        matrix m;
        m.m[12] = at.x;
        m.m[13] = at.y;
        m.m[14] = at.z;
        light->setWorldTransform(m);
    }
    vec3 lightPosition() const
    {
        const matrix m = light->getWorldTransform();
        return {m.m[12], m.m[13], m.m[14]};
    }
    // The light's z axis, elements 8 to 10, which updateLight points from the target towards the
    // light.
    vec3 lightZ() const
    {
        const matrix m = light->getWorldTransform();
        return {m.m[8], m.m[9], m.m[10]};
    }
    // Holds the key of a command in the frame handed to the tool.
    void holdCommand(const char* command)
    {
        // Starts from the default hotkeys, so the test follows the shipped binding instead of
        // naming a key itself.
        UserKeys::clear();
        UserKeys::loadDefaultHotkeys();
        const InputCommand binding = UserKeys::getInputCommand(KeyBind(command));
        ASSERT_TRUE(binding.isBound()) << command;
        // A fresh Input for each call, so keys held for an earlier command are not carried over.
        Input input{};
        input.keys[binding.code()].down = true;
        // Each set bit m in the modifier mask stands for the key kModifierKeys[m]; a binding with
        // modifiers needs them down as well.
        for (uint32_t m = 0; m < Input::kModifierCount; ++m)
            if (binding.modifiers() & (1u << m))
                input.keys[Input::kModifierKeys[m]].down = true;
        input.finalize(1.0 / 60.0);
        tool->globalInputKey(input);
    }

    SmartReference<Scene> scene = new Scene();
    SmartReference<LightSceneObject> light;
    SmartReference<VPToolLightController> tool;
};

void expectLightVector(const vec3& got, const vec3& expected)
{
    EXPECT_NEAR(got.x, expected.x, 1e-3f);
    EXPECT_NEAR(got.y, expected.y, 1e-3f);
    EXPECT_NEAR(got.z, expected.z, 1e-3f);
}

// Covers both aiming modes and both camera kinds, then checks that updateLight puts the light at
// the measured distance along the direction, with its z axis on it.
TEST_F(LightControllerTest, APickAimsTheLightByReflectionOrAlongTheNormal)
{
    const float h = std::sqrt(0.5f);
    struct Case {
        const char* what;
        VPToolLightController::EMode mode;
        bool orthographic;
        vec3 camera, viewZ;
        vec3 direction;
    };
    // In the orthographic case p = (-h, -h, 0) mirrors to (-h, h, 0). The camera position (0, 10,
    // 99) would give a direction without an x part, so the case fails if the position is used.
    const Case cases[] = {
        {"a floor seen from 45 degrees: mirrored to the camera", VPToolLightController::ModeReflection, false,
         {0, 10, 10}, {0, h, h}, {0, h, -h}},
        {"orthographic: the camera's axis decides", VPToolLightController::ModeReflection, true, {0, 10, 99},
         {h, h, 0}, {-h, h, 0}},
        {"along the normal", VPToolLightController::ModeNormal, false, {0, 10, 10}, {0, h, h}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case moved the light; putting it back makes the pick measure 5 again.
        placeLight({0, 5, 0});
        // The normal has length 2 on purpose of the check: directionSelection must normalize it,
        // or the mirrored direction would come out wrong.
        tool->directionSelection({{0, 0, 0}, {0, 2, 0}}, c.viewZ, c.camera, c.orthographic, true, c.mode);
        ASSERT_TRUE(tool->isDirectionValid());
        expectLightVector(tool->getLightDirection(), c.direction);
        EXPECT_NEAR(tool->getDistance(), 5.0f, 1e-4f) << "measured from the light";
        tool->updateLight();
        expectLightVector(lightPosition(), c.direction * 5.0f);
        expectLightVector(lightZ(), c.direction);
    }
}

// With "Use Normal Map" the texel under the point bends the normal the light aims by, in
// the frame built around the geometric normal: for (0, 0, 1) the texel's red is +x and
// green +y. Off, or without a normal map or texture coordinates, the geometric normal.
float gLightControllerTexel[3] = {0.5f, 0.5f, 1.0f};
// The hook is a plain function pointer, so the lambda below cannot capture; the case's texel and
// result reach it through these globals.
bool gLightControllerHasMap = true;

TEST_F(LightControllerTest, TheNormalMapBendsTheNormalTheLightAimsBy)
{
    // TearDown does not reset this hook, so the test saves the device read-back and restores it at
    // the end.
    const auto savedHook = VPToolLightController::NormalMapTexelHook;
    VPToolLightController::NormalMapTexelHook = [](const Material&, const float[2], float rgb[3]) {
        // The texel is written even when the hook returns false, so the "no normal map" case also
        // shows that the tool ignores it then.
        std::copy(gLightControllerTexel, gLightControllerTexel + 3, rgb);
        return gLightControllerHasMap;
    };
    SmartReference<Material> material(new Material());
    struct Case {
        const char* what;
        bool useNormalMap, hasMap, hasUV;
        float texel[3];
        vec3 direction;
    };
    // The normal (0, 0, 3) becomes (0, 0, 1), whose frame is t = (1, 0, 0) and b = (0, 1, 0). The
    // texel (0.5, 1, 0.5) then maps to 0, 1, 0 and gives b. The cases that must keep the geometric
    // normal use a leaning texel, so a wrong read would show.
    const Case cases[] = {
        {"off", false, true, true, {1.0f, 0.5f, 0.5f}, {0, 0, 1}},
        {"a texel leaning to +x", true, true, true, {1.0f, 0.5f, 0.5f}, {1, 0, 0}},
        {"a texel leaning to +y", true, true, true, {0.5f, 1.0f, 0.5f}, {0, 1, 0}},
        {"a flat texel", true, true, true, {0.5f, 0.5f, 1.0f}, {0, 0, 1}},
        {"no normal map", true, false, true, {1.0f, 0.5f, 0.5f}, {0, 0, 1}},
        {"no texture coordinates", true, true, false, {1.0f, 0.5f, 0.5f}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tool->settings().useNormalMap = c.useNormalMap;
        std::copy(c.texel, c.texel + 3, gLightControllerTexel);
        gLightControllerHasMap = c.hasMap;
        VPToolLightController::SurfacePoint point{{0, 0, 0}, {0, 0, 3}};
        point.material = material.get();
        point.hasUV = c.hasUV;
        tool->directionSelection(point, {0, 0, 1}, {0, 0, 10}, false, true, VPToolLightController::ModeNormal);
        expectLightVector(tool->getLightDirection(), c.direction);
    }
    tool->settings().useNormalMap = false;
    VPToolLightController::NormalMapTexelHook = savedHook;
}

// Covers the two decisions in updateLight: whether the light moves, and which direction its z axis
// takes.
TEST_F(LightControllerTest, WhatMovesDependsOnTheLightTypeAndRepositioning)
{
    const float h = std::sqrt(0.5f);
    struct Case {
        const char* what;
        uint32_t type;
        bool reposition;
        vec3 position, z;
    };
    // The light starts at (3, 4, 0), 5 from the point; the pick aims along (0, h, -h).
    const Case cases[] = {
        {"an omni light moves", Light::Omni, true, {0, 5 * h, -5 * h}, {0, h, -h}},
        {"a spot light without repositioning turns to the point where it is", Light::Spot, false, {3, 4, 0},
         {0.6f, 0.8f, 0}},
        {"a directional light only turns", Light::Directional, true, {3, 4, 0}, {0, h, -h}},
    };
    // The spot light stays put, so its z axis is the direction from the point to itself, (3, 4, 0)
    // / 5 = (0.6, 0.8, 0). The directional light keeps its position although repositioning is on,
    // and takes the picked direction.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        light->getLight().type = c.type;
        tool->settings().repositionLight = c.reposition;
        // The omni case moves the light, so each case starts again from the same place.
        placeLight({3, 4, 0});
        tool->directionSelection({{0, 0, 0}, {0, 1, 0}}, {0, h, h}, {0, 10, 10}, false, true,
                                 VPToolLightController::ModeReflection);
        tool->updateLight();
        expectLightVector(lightPosition(), c.position);
        expectLightVector(lightZ(), c.z);
    }
}

// Guards the comparison with the last placed position: picking again must not disturb the
// distance, while moving the light must renew it.
TEST_F(LightControllerTest, TheDistanceIsMeasuredAgainOnlyAfterTheLightWasMoved)
{
    tool->directionSelection({{0, 0, 0}, {0, 1, 0}}, {0, 0, 1}, {0, 0, 10}, false, true,
                             VPToolLightController::ModeNormal);
    // Records (0, 5, 0) as the placed position, which the next two picks compare against.
    tool->updateLight();
    EXPECT_NEAR(tool->getDistance(), 5.0f, 1e-5f);
    // Picked again where it was placed: the distance stays.
    tool->directionSelection({{1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, {0, 0, 10}, false, true,
                             VPToolLightController::ModeNormal);
    // Measuring again from (1, 0, 0) would give sqrt(26), about 5.099, so the tight tolerance
    // tells the two apart.
    EXPECT_NEAR(tool->getDistance(), 5.0f, 1e-5f);
    placeLight({0, 9, 0});  // by hand
    tool->directionSelection({{0, 0, 0}, {0, 1, 0}}, {0, 0, 1}, {0, 0, 10}, false, true,
                             VPToolLightController::ModeNormal);
    EXPECT_NEAR(tool->getDistance(), 9.0f, 1e-5f);
}

// The events leave fromViewport false, so drag makes the key edits and returns before any picking
// or placing.
TEST_F(LightControllerTest, DragsWithHeldKeysChangeBrightnessSpotAngleAndDistance)
{
    struct Case {
        const char* what;
        float start;
        float dx;
        float expected;
    };
    // 50 units add 1 to log10(brightness) + 6, kept within 0 and 15.
    const Case brightness[] = {
        {"one step up", 1.0f, 50.0f, 10.0f},
        {"stops at 10^9", 5e8f, 50.0f, 1e9f},
        {"stops at 10^-6", 2e-6f, -100.0f, 1e-6f},
        {"a brightness of 0 starts from the bottom", 0.0f, 50.0f, 1e-5f},
        {"a negative brightness too, never NaN", -3.0f, 50.0f, 1e-5f},
    };
    holdCommand("vpt_lc_brightness");
    for (const Case& c : brightness) {
        SCOPED_TRACE(c.what);
        light->getLight().brightness = c.start;
        VPToolLightController::PointerEvent event;
        event.dx = c.dx;
        tool->drag(event);
        // Compares the ratio, since the expected values run from 1e-6 to 1e9 and one absolute
        // tolerance could not suit them all.
        EXPECT_NEAR(light->getLight().brightness / c.expected, 1.0f, 1e-3f);
    }

    holdCommand("vpt_lc_spot_angle");
    light->getLight().spotAngle = 45.0f;
    const uint64_t changes = scene->changeCount;
    VPToolLightController::PointerEvent turn;
    turn.dx = 20.0f;
    turn.dy = 10.0f;
    tool->drag(turn);
    // 20 / 10 + 10 / 10 adds 3 to the 45.
    EXPECT_FLOAT_EQ(light->getLight().spotAngle, 48.0f);
    EXPECT_EQ(scene->changeCount, changes + 1);

    holdCommand("vpt_lc_distance");
    tool->drag(turn);
    // drag skips the distance while no direction is valid, so it is still exactly 0.
    EXPECT_EQ(tool->getDistance(), 0.0f) << "no distance before a pick";
    tool->directionSelection({{0, 0, 0}, {0, 1, 0}}, {0, 0, 1}, {0, 0, 10}, false, true,
                             VPToolLightController::ModeNormal);
    tool->drag(turn);
    // The pick measures 5; the drag then adds dy / 10 = 1 and takes away dx / 10 = 2.
    EXPECT_NEAR(tool->getDistance(), 5.0f + 1.0f - 2.0f, 1e-5f);
}

// Each failing case drops one of the three conditions, so every one of them is shown to be needed.
TEST_F(LightControllerTest, APressPicksOnlyWithTheClickHeldOverAMesh)
{
    struct Case {
        const char* what;
        bool fromViewport, clickHeld, picked;
        bool aimed;
    };
    const Case cases[] = {
        {"a click on a mesh", true, true, true, true},
        {"a click on nothing", true, true, false, false},
        {"without the click shortcut", true, false, true, false},
        {"not from a viewport", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Once set, the valid flag is not cleared again, so each case needs a tool that has not
        // picked yet.
        SmartReference<VPToolLightController> fresh(new VPToolLightController(scene.get(), light->id));
        VPToolLightController::PointerEvent event;
        event.fromViewport = c.fromViewport;
        event.clickHeld = c.clickHeld;
        event.picked = c.picked;
        event.point = {{0, 0, 0}, {0, 1, 0}};
        event.viewZ = {0, 0, 1};
        event.cameraPosition = {0, 0, 10};
        fresh->press(event);
        EXPECT_EQ(fresh->isDirectionValid(), c.aimed);
    }
    // A tool whose light is gone does nothing.
    SmartReference<VPToolLightController> orphan(new VPToolLightController(scene.get(), 987654321));
    // No object is expected under this id, so light() returns null and directionSelection leaves
    // before it sets the valid flag.
    orphan->directionSelection({{0, 0, 0}, {0, 1, 0}}, {0, 0, 1}, {0, 0, 10}, false, true,
                               VPToolLightController::ModeNormal);
    orphan->updateLight();
    EXPECT_FALSE(orphan->isDirectionValid());
}

TEST_F(LightControllerTest, TheCrosshairShowsOverSceneViewportsOnly)
{
    // Stand-ins for two viewports: only their addresses are compared.
    static int sceneView = 0, canvasView = 0;
    // getMouseCursor passes the pointer on without reading through it, so the address of an int is
    // enough.
    auto* scene3D = reinterpret_cast<Viewport*>(&sceneView);
    auto* canvas = reinterpret_cast<Viewport*>(&canvasView);
    struct Case {
        const char* what;
        bool hooked;
        Viewport* viewport;
        int32_t cursor;
    };
    // The cursor is 2 where the hook accepts the viewport and 0 otherwise, including when no hook
    // is installed.
    const Case cases[] = {
        {"no viewport", true, nullptr, 0},
        {"a scene viewport", true, scene3D, 2},
        {"a canvas", true, canvas, 0},
        {"viewports not installed", false, scene3D, 0},
    };
    for (const Case& c : cases) {
        // The plus sign turns the lambda into a function pointer, which gives both branches a
        // common type. It needs no capture because sceneView is static.
        VPToolLightController::SceneViewportHook =
            c.hooked ? +[](const Viewport* v) { return v == reinterpret_cast<Viewport*>(&sceneView); } : nullptr;
        EXPECT_EQ(tool->getMouseCursor(c.viewport, 0.0f, 0.0f), c.cursor) << c.what;
    }
}

}  // namespace
}  // namespace qorv
