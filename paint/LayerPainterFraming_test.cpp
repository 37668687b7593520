/*
 * Tests of LayerPainter::frameBrush, run against a real camera object in a scene of its own. The
 * fixture routes the painter's static camera hook to that camera, and each test puts the brush
 * point in row 3 of the painter's contact, calls frameBrush and reads the camera's world matrix
 * back. One test checks the moves that succeed, the other the refusals, which must leave neither a
 * changed position nor an undo hint.
 */
#include "paint/LayerPainter.h"

#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/camera/CameraSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

struct LayerPainterFramingTest : ::testing::Test {
    // Static because FrameCameraHook is a plain function pointer: its lambda can capture nothing,
    // so it reads the camera from here at each call.
    static CameraSceneObject* sCamera;
    SmartReference<Scene> scene;
    SmartReference<CameraSceneObject> camera;
    LayerPainter painter;

    void SetUp() override
    {
        scene = new Scene();
        camera = new CameraSceneObject(scene.get());
        scene->addObject(camera);
        sCamera = camera.get();
        LayerPainter::FrameCameraHook = [] { return sCamera; };
        // Drops a hint left from before, so the tests see only what frameBrush sets.
        History::getAndClearHint();
    }
    void TearDown() override
    {
        // The hook is static and outlives the fixture; left set, it would go on handing out this
        // test's camera.
        LayerPainter::FrameCameraHook = nullptr;
        sCamera = nullptr;
        History::getAndClearHint();
    }
    void placeCamera(const matrix& world) { camera->setWorldTransform(world); }
    vec4 eye() const
    {
        const matrix w = camera->getWorldTransform();
        return vec4(w.m[12], w.m[13], w.m[14], 1.0f);
    }
    // The way the camera looks: minus its third axis.
    vec4 looking() const
    {
        const matrix w = camera->getWorldTransform();
        return vec4(-w.m[8], -w.m[9], -w.m[10], 0.0f);
    }
};
CameraSceneObject* LayerPainterFramingTest::sCamera = nullptr;

float length3(const vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

matrix cameraAt(float x, float y, float z, float yawDegrees)
{
    matrix m;  // identity
    // For example, 30 degrees gives a third axis of about (0.5, 0, 0.866), so looking() returns
    // (-0.5, 0, -0.866).
    const float a = yawDegrees * 3.14159265f / 180.0f;
    // Turned about y: the third axis (backwards) is (sin a, 0, cos a).
    m.m[0] = std::cos(a);
    m.m[2] = -std::sin(a);
    m.m[8] = std::sin(a);
    m.m[10] = std::cos(a);
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

TEST_F(LayerPainterFramingTest, TheCameraLooksAtTheBrushFromTheDistanceItHad)
{
    struct Case {
        matrix start;
        vec4 brush;
    };
    // In the first case the offset is (3, 1, -10), a distance of sqrt(110), about 10.49; looking
    // down -z, the camera should end near (3, 1, 10.49).
    const Case cases[] = {
        {cameraAt(0, 0, 10, 0), vec4(3, 1, 0, 1)},
        {cameraAt(-4, 2, 6, 30), vec4(0.5f, -1, 2, 1)},
        {cameraAt(1, 1, 1, -120), vec4(1, 1, 1, 1)},  // the brush at the eye: nowhere to go
    };
    for (const Case& c : cases) {
        placeCamera(c.start);
        const vec4 before = eye();
        const vec4 lookBefore = looking();
        painter.getContact().setFrameRow(3, c.brush);
        const float distance =
            length3(vec4(c.brush.x - before.x, c.brush.y - before.y, c.brush.z - before.z, 0.0f));
        ASSERT_TRUE(painter.frameBrush());
        const vec4 after = eye();
        const vec4 toBrush(c.brush.x - after.x, c.brush.y - after.y, c.brush.z - after.z, 0.0f);
        EXPECT_NEAR(length3(toBrush), distance, 1e-3f);
        EXPECT_NEAR(camera->getOrbitRadius(), distance, 1e-3f);
        // It turns nothing: the view keeps its direction and now passes through the brush.
        const vec4 look = looking();
        EXPECT_NEAR(look.x, lookBefore.x, 1e-5f);
        EXPECT_NEAR(look.z, lookBefore.z, 1e-5f);
        // With the brush at the eye there is no direction to compare, and the division would be by
        // zero.
        if (distance > 0.0f) {
            EXPECT_NEAR(toBrush.x / distance, look.x, 1e-3f);
            EXPECT_NEAR(toBrush.y / distance, look.y, 1e-3f);
            EXPECT_NEAR(toBrush.z / distance, look.z, 1e-3f);
        }
        EXPECT_EQ(History::getAndClearHint(), "Frame Brush");
    }
}

TEST_F(LayerPainterFramingTest, NoCameraALockedOneOrNoPointLeaveEverythingAlone)
{
    placeCamera(cameraAt(0, 0, 10, 0));
    painter.getContact().setFrameRow(3, vec4(3, 1, 0, 1));
    camera->flags |= SceneObject::FlagLocked;
    EXPECT_FALSE(painter.frameBrush());
    // Unlocked again, so the next refusals can come only from the point.
    camera->flags &= ~uint32_t(SceneObject::FlagLocked);
    painter.getContact().setFrameRow(3, vec4(NAN, 1, 0, 1));
    EXPECT_FALSE(painter.frameBrush());
    painter.getContact().setFrameRow(3, vec4(INFINITY, 1, 0, 1));
    EXPECT_FALSE(painter.frameBrush());
    EXPECT_FLOAT_EQ(eye().x, 0.0f);
    EXPECT_FLOAT_EQ(eye().z, 10.0f);
    // The point is finite again, so only the missing camera can cause this refusal.
    sCamera = nullptr;
    painter.getContact().setFrameRow(3, vec4(3, 1, 0, 1));
    EXPECT_FALSE(painter.frameBrush());
    LayerPainter::FrameCameraHook = nullptr;
    EXPECT_FALSE(painter.frameBrush());
    // The hint is not read between the five refusals, so this one check covers them all.
    EXPECT_EQ(History::getAndClearHint(), "") << "no step without a move";
}

}  // namespace
}  // namespace qorv
