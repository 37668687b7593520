// Moving a camera: rotation, pans, dolly, zoom, framing and speeds; the limits and their
// handles; focus and the look-at target.
#include "scene/camera/CameraSceneObject.h"

#include "render/SceneRenderTypes.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

using Handle = CameraSceneObject::HandleType;

vec4 positionOf(const CameraSceneObject& c)
{
    const matrix& m = c.getLocalTransform();
    return vec4(m[12], m[13], m[14], 1.0f);
}

// Compares x, y and z; a wrong w would go unnoticed here.
void expectNear(const vec4& got, const vec4& want, float tolerance, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << what << " [" << i << "]";
}

// Gives each test a scene holding one camera, plus a single renderable whose bounds can stand for
// the size of the whole scene.
class CameraNavigation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A static flag shared by all cameras, so it is set before each test and restored
        // afterwards, in case a test switched it off.
        CameraSceneObject::sPreviewLimits = true;
        scene = new Scene();
        camera = new CameraSceneObject(scene.get());
        scene->addObject(SmartReference<SceneObject>(camera.get()));
    }
    void TearDown() override
    {
        // The scene was given a pointer to sub, which belongs to this fixture, so it is withdrawn
        // while the scene still exists.
        if (bounded)
            scene->removeMeshRenderable(&sub);
        camera = nullptr;
        scene = nullptr;
        EventQueue::clearEvents();
        CameraSceneObject::sPreviewLimits = true;
    }
    // The scene's bounds become the box.
    void setSceneBounds(const AxisBounds& box)
    {
        // A second call changes the box of the renderable that is already registered; bounded
        // keeps it from being added twice.
        mesh.worldBounds = box;
        sub.meshRenderable = &mesh;
        if (!bounded)
            scene->addMeshRenderable(&sub);
        bounded = true;
    }
    // Camera at p looking along -Z with orbit distance r.
    void place(const vec4& p, float r)
    {
        // A fresh matrix has no rotation, so the view runs along -Z and the pivot lies at p - (0,
        // 0, r). The radius is assigned directly and so bypasses the orbit limits.
        matrix m;
        m[12] = p.x;
        m[13] = p.y;
        m[14] = p.z;
        camera->setLocalTransform(m);
        camera->orbitRadius = r;
    }

    SmartReference<Scene> scene;
    SmartReference<CameraSceneObject> camera;
    MeshRenderable mesh;
    SubMeshRenderable sub;
    // Whether sub is registered with the scene, which decides if TearDown has to remove it.
    bool bounded = false;
};

TEST_F(CameraNavigation, MoveSpeedFollowsTheSceneSize)
{
    struct Case {
        AxisBounds box;
        float speed;
    };
    // The first box is longest in x, 5 units, and a fifth of that is 1. The second is a single
    // point, which falls back to 0.2.
    const Case cases[] = {
        {AxisBounds(vec3(-1, -1, -1), vec3(4, 1, 1)), 1.0f},
        {AxisBounds(vec3(2, 2, 2), vec3(2, 2, 2)), 0.2f},
    };
    for (const Case& k : cases) {
        setSceneBounds(k.box);
        EXPECT_FLOAT_EQ(camera->getMoveSpeed(), k.speed);
    }
    // With automatic speed off, a scene 100 units wide must not replace the 7 by 20. The move of 1
    // unit up is then scaled to 7.
    camera->autoMoveSpeed = false;
    camera->moveSpeed = 7.0f;
    setSceneBounds(AxisBounds(vec3(0, 0, 0), vec3(100, 0, 0)));
    EXPECT_EQ(camera->getMoveSpeed(), 7.0f);
    camera->move(vec4(0, 1, 0, 0));
    EXPECT_FLOAT_EQ(positionOf(*camera).y, 7.0f);
}

TEST_F(CameraNavigation, DollyAndZoom)
{
    // Puts the pivot at the origin, so the camera's z equals its orbit distance.
    place(vec4(0, 0, 10, 1), 10.0f);
    const vec4 pivot = camera->getPivotPoint();
    // One unit backwards is 5%: 10 becomes 10.5, and the camera moves while the pivot stays.
    camera->panBackward(1.0f);
    EXPECT_FLOAT_EQ(camera->orbitRadius, 10.5f);
    expectNear(camera->getPivotPoint(), pivot, 1e-5f, "pivot stays");
    expectNear(positionOf(*camera), vec4(0, 0, 10.5f, 1), 1e-5f, "moved back");
    // The first step halves the radius, to 5.25. The other two make the factor negative and must
    // end on the small positive floor, not behind the pivot.
    for (float amount : {-10.0f, -1000.0f, -1e30f}) {
        camera->panBackward(amount);
        EXPECT_GE(camera->orbitRadius, 0.0f) << amount;
    }

    struct Case {
        const char* what;
        uint32_t projection;
        float before;
        bool dolly;
        float amount, after;
    };
    // An amount of 4 scales an orthographic height by 1.2, so 9000 becomes 10800, which the dolly
    // cuts at its lower ceiling of 10000 and the zoom does not. In perspective, -2 triples 60 to
    // 180 and is cut to 150, while 1 gives 0 and is raised to 0.1.
    const Case cases[] = {
        {"ortho dolly stops at 10000", View::kOrthographic, 9000.0f, true, 4.0f, 10000.0f},
        {"ortho zoom reaches 10800", View::kOrthographic, 9000.0f, false, 4.0f, 10800.0f},
        {"ortho zoom stops at 100000", View::kOrthographic, 90000.0f, false, 4.0f, 100000.0f},
        {"zoom halves 60", View::kPerspective, 60.0f, false, 0.5f, 30.0f},
        {"zoom stops at 150", View::kPerspective, 60.0f, false, -2.0f, 150.0f},
        {"zoom stops at 0.1", View::kPerspective, 60.0f, false, 1.0f, 0.1f},
    };
    for (const Case& k : cases) {
        camera->view.projection = k.projection;
        // The camera's own members are written and read here while the navigation code works on
        // view.orthoHeight and view.fieldOfView, so the test relies on each pair being the same
        // value.
        float& value = k.projection == View::kOrthographic ? camera->orthographicScale : camera->fieldOfView;
        value = k.before;
        // Both operations should change the lens alone, so the position is compared exactly.
        const vec4 at = positionOf(*camera);
        if (k.dolly)
            camera->panBackward(k.amount);
        else
            camera->zoom(k.amount);
        EXPECT_FLOAT_EQ(value, k.after) << k.what;
        EXPECT_EQ(positionOf(*camera), at) << k.what;
        // The stored focal length has to follow each change of the lens, including those that were
        // cut.
        EXPECT_FLOAT_EQ(camera->focalLength, camera->view.getFocalLength(0.0f)) << k.what;
    }
}

TEST_F(CameraNavigation, FramingABox)
{
    camera->fieldOfView = 90.0f;
    const float half = 1.0f / std::sqrt(3.0f);  // diagonal 2
    camera->frameBounds(AxisBounds(vec3(5 - half, -half, -half), vec3(5 + half, half, half)));
    // Half the diagonal is 1 and half the angle is 45°, so the distance is 1 / sin 45° = 1.41421.
    EXPECT_NEAR(camera->orbitRadius, 1.41421f, 1e-4f);
    // Framing keeps the viewing direction: the camera still looks along -Z, so it ends up on the
    // +Z side of the centre.
    expectNear(positionOf(*camera), vec4(5, 0, 1.41421f, 1), 1e-4f, "along the view axis");
    expectNear(camera->getPivotPoint(), vec4(5, 0, 0, 1), 1e-4f, "pivot at the centre");

    // A point keeps a set orbit distance; an empty box moves nothing.
    camera->frameBounds(AxisBounds(vec3(0, 3, 0), vec3(0, 3, 0)));
    EXPECT_NEAR(camera->orbitRadius, 1.41421f, 1e-4f);
    expectNear(positionOf(*camera), vec4(0, 3, 1.41421f, 1), 1e-4f, "point");
    camera->frameBounds(AxisBounds());
    expectNear(positionOf(*camera), vec4(0, 3, 1.41421f, 1), 1e-4f, "empty box");

    camera->view.projection = View::kOrthographic;
    // The sides 3 and 4 have a diagonal of 5, which becomes both the view height and the orbit
    // distance.
    camera->frameBounds(AxisBounds(vec3(0, 0, 0), vec3(3, 4, 0)));
    EXPECT_FLOAT_EQ(camera->orthographicScale, 5.0f);
    EXPECT_FLOAT_EQ(camera->orbitRadius, 5.0f);
}

TEST_F(CameraNavigation, RotationAnglesAndTheirBounds)
{
    // Turning in place is slower with a narrow lens.
    camera->orbit = false;
    // One degree asked for gives 1 at 55° and 0.5 at 27.5°. The difference is measured because the
    // yaw carries over from one pass to the next.
    for (float fov : {55.0f, 27.5f}) {
        camera->fieldOfView = fov;
        const float before = camera->angles[1];
        camera->yaw(1.0f);
        EXPECT_NEAR(camera->angles[1] - before, fov / 55.0f, 1e-4f) << fov;
    }
    camera->orbit = true;
    camera->pitch(200.0f);
    // The tolerance is wider at ±90, where an angle recovered from a matrix is very sensitive to
    // rounding.
    EXPECT_NEAR(camera->angles[0], 90.0f, 1e-2f);
    camera->pitch(-500.0f);
    EXPECT_NEAR(camera->angles[0], -90.0f, 1e-2f);
    // Back to level, so the roll below is not mixed with a vertical view, where yaw and roll turn
    // about the same line.
    camera->pitch(90.0f);
    camera->limits.angleOn[0] = true;  // roll is never limited
    camera->limits.minAngle[0] = camera->limits.maxAngle[0] = 0.0f;
    camera->roll(400.0f);
    EXPECT_NEAR(camera->angles[2], 40.0f, 1e-3f);  // 400 read back through the transform

    // Generated angles of a turned camera.
    matrix turned;
    // Yaw first and pitch second, the order in which the camera builds its own rotation.
    turned.rotate(25.0f, 1);
    turned.rotate(-10.0f, 0);
    camera->limits.angleOn[0] = false;
    camera->setLocalTransform(turned);
    float generated[3];
    camera->generateAngles(generated);
    EXPECT_NEAR(generated[0], -10.0f, 1e-3f);
    EXPECT_NEAR(generated[1], 25.0f, 1e-3f);
}

// The range of ±400 is wide enough never to cut anything here, so the result shows the folding of
// the yaw change by itself.
TEST_F(CameraNavigation, YawWrapUnderAYawLimit)
{
    camera->limits.angleOn[1] = true;
    camera->limits.minAngle[1] = -400.0f;
    camera->limits.maxAngle[1] = 400.0f;
    matrix a, b;
    a.rotate(-179.0f, 1);
    b.rotate(179.0f, 1);
    camera->setLocalTransform(a);
    ASSERT_NEAR(camera->angles[1], -179.0f, 1e-3f);
    // Going from -179 to 179 is 2° backwards through the wrap. The stored yaw continues to -181
    // instead of jumping by 358.
    camera->setLocalTransform(b);
    EXPECT_NEAR(camera->angles[1], -181.0f, 1e-3f);
}

TEST_F(CameraNavigation, AngleLimits)
{
    // Not previewed: the yaw range is ignored, the pitch bound is not.
    camera->limits.angleOn[1] = true;
    camera->limits.minAngle[1] = -10.0f;
    camera->limits.maxAngle[1] = 10.0f;
    // With previews off, a yaw of 30 passes the ±10 range while a pitch of 120 still stops at 90.
    CameraSceneObject::sPreviewLimits = false;
    camera->yaw(30.0f);
    EXPECT_NEAR(camera->angles[1], 30.0f, 1e-3f);
    camera->pitch(120.0f);
    EXPECT_NEAR(camera->angles[0], 90.0f, 1e-3f);
    CameraSceneObject::sPreviewLimits = true;
    // The yaw is 30 from before, so 5 more aims at 35. Any turn with previews on brings it to the
    // nearest end, 10.
    camera->yaw(5.0f);
    EXPECT_NEAR(camera->angles[1], 10.0f, 1e-3f);  // pulled into the range
    camera->pitch(-70.0f);

    // The pitch limit's first range is ±45 around the current pitch, then kept.
    ASSERT_NEAR(camera->angles[0], 20.0f, 1e-3f);
    camera->limits.angleOn[0] = true;
    // Called directly, as the control would after setting angleOn. From pitch 20 the seeded range
    // is -25..65.
    CameraSceneObject::onTogglePitchLimit(nullptr, camera.get());
    EXPECT_FLOAT_EQ(camera->limits.minAngle[0], -25.0f);
    EXPECT_FLOAT_EQ(camera->limits.maxAngle[0], 65.0f);
    // 20 + 100 is first bounded to 90 and then by the range to 65.
    camera->pitch(100.0f);
    EXPECT_NEAR(camera->angles[0], 65.0f, 1e-3f);
    // The pitch is now 65, so a second seeding would give 20..110. Unchanged ends prove that the
    // range was kept.
    camera->limits.angleOn[0] = false;
    CameraSceneObject::onTogglePitchLimit(nullptr, camera.get());
    camera->limits.angleOn[0] = true;
    CameraSceneObject::onTogglePitchLimit(nullptr, camera.get());
    EXPECT_FLOAT_EQ(camera->limits.minAngle[0], -25.0f);
    EXPECT_FLOAT_EQ(camera->limits.maxAngle[0], 65.0f);
}

TEST_F(CameraNavigation, OrbitAndPanLimits)
{
    // A quarter of this distance of 8 is the expected near limit of 2.
    place(vec4(0, 0, 8, 1), 8.0f);
    camera->limits.nearOn = true;
    CameraSceneObject::onToggleOrbitNear(nullptr, camera.get());
    EXPECT_FLOAT_EQ(camera->limits.minRadius, 2.0f);
    // Each step multiplies the distance by 0.75, so 100 of them would bring it almost to zero
    // without the limit.
    for (int i = 0; i < 100; ++i)
        camera->panBackward(-5.0f);
    EXPECT_NEAR(camera->orbitRadius, 2.0f, 1e-5f);
    camera->limits.farOn = true;
    CameraSceneObject::onToggleOrbitFar(nullptr, camera.get());
    EXPECT_FLOAT_EQ(camera->limits.maxRadius, 4.0f);  // twice the distance now
    // The factor is 51, which would take the distance from 2 to 102; the far limit holds it at 4.
    camera->panBackward(1000.0f);
    EXPECT_NEAR(camera->orbitRadius, 4.0f, 1e-5f);

    // The mode takes effect through the handler, which fills in the locks that panning reads.
    camera->panLimitMode = CameraSceneObject::PanYOnly;
    CameraSceneObject::onChangePanMode(nullptr, camera.get());
    const vec4 at = positionOf(*camera);
    camera->panRight(3.0f);
    expectNear(positionOf(*camera), at, 1e-6f, "no sideways pan");
    camera->panUp(3.0f);
    expectNear(positionOf(*camera), at + vec4(0, 3, 0, 0), 1e-5f, "vertical pan");
    // The expected position is still that of the first vertical pan: the second must add nothing.
    camera->panLimitMode = CameraSceneObject::PanLocked;
    CameraSceneObject::onChangePanMode(nullptr, camera.get());
    camera->panUp(3.0f);
    expectNear(positionOf(*camera), at + vec4(0, 3, 0, 0), 1e-5f, "locked");
}

TEST_F(CameraNavigation, CentringAndDraggingLimits)
{
    CameraSceneObject::CameraLimits& l = camera->limits;
    l.angleOn[1] = true;
    camera->yaw(30.0f);
    // The default range of ±90 is already symmetric, so centring changes the offset alone, to the
    // camera's yaw of 30.
    CameraSceneObject::onCenterLimits(nullptr, camera.get());
    EXPECT_FLOAT_EQ(l.offset[1], 30.0f);
    EXPECT_FLOAT_EQ(l.minAngle[1], -90.0f);
    EXPECT_FLOAT_EQ(l.maxAngle[1], 90.0f);

    // One drag, as a pitch and yaw change in degrees, and the limits expected afterwards.
    struct Case {
        const char* what;
        Handle handle;
        bool mirror;
        vec4 change;
        float minPitch, maxPitch, minYaw, maxYaw, yawOffset;
    };
    // YawMax by +20 first gives -90..110, then the offset moves to the middle: ±100 around 10.
    // Mirrored, both ends move, giving ±110 with the offset still 0. PitchMin by -60 stops at -90.
    // PitchMin by +100 is cut to 90 by the pitch bound, which lands it exactly on the maximum, 45.
    const Case cases[] = {
        {"yaw max +20", CameraSceneObject::YawMax, false, vec4(0, 20, 0, 0), -45, 45, -100, 100, 10},
        {"yaw max +20 mirrored", CameraSceneObject::YawMax, true, vec4(0, 20, 0, 0), -45, 45, -110, 110, 0},
        {"pitch min below -90", CameraSceneObject::PitchMin, false, vec4(-60, 0, 0, 0), -90, 45, -90, 90, 0},
        {"pitch max mirrored", CameraSceneObject::PitchMax, true, vec4(10, 0, 0, 0), -55, 55, -90, 90, 0},
        {"centre moves the yaw offset", CameraSceneObject::Center, false, vec4(0, 15, 0, 0), -45, 45, -90, 90, 15},
        {"pitch min up to the max", CameraSceneObject::PitchMin, false, vec4(100, 0, 0, 0), 45, 45, -90, 90, 0},
    };
    for (const Case& k : cases) {
        // Each case starts from default limits and level angles, since an edit also depends on the
        // camera's pitch and on the previous offset.
        l = CameraSceneObject::CameraLimits();
        l.angleOn[0] = l.angleOn[1] = true;
        camera->angles[0] = camera->angles[1] = 0.0f;
        camera->draggedHandle = k.handle;
        camera->mirrorEdit = k.mirror;
        vec4 change = k.change;
        // Calls the edit directly, without a ray, so the arithmetic is tested apart from
        // dragHandle.
        camera->applyAngleLimitEdits(change);
        EXPECT_FLOAT_EQ(l.minAngle[0], k.minPitch) << k.what;
        EXPECT_FLOAT_EQ(l.maxAngle[0], k.maxPitch) << k.what;
        EXPECT_FLOAT_EQ(l.minAngle[1], k.minYaw) << k.what;
        EXPECT_FLOAT_EQ(l.maxAngle[1], k.maxYaw) << k.what;
        EXPECT_FLOAT_EQ(l.offset[1], k.yawOffset) << k.what;
    }
}

TEST_F(CameraNavigation, LimitHandles)
{
    place(vec4(0, 0, 10, 1), 10.0f);
    CameraSceneObject::CameraLimits& l = camera->limits;
    // At distance 10 and 45° the handles sit at a quarter of the distance.
    EXPECT_FLOAT_EQ(camera->getHandleDistance(), 2.5f);
    expectNear(camera->getHandlePosition(CameraSceneObject::Center), vec4(0, 0, 2.5f, 0), 1e-5f, "centre");
    // A positive pitch limit puts its handle below the pivot, so y is negative.
    expectNear(camera->getHandlePosition(CameraSceneObject::PitchMax), vec4(0, -2.5f * std::sin(0.785398f), 2.5f * std::cos(0.785398f), 0),
               1e-5f, "pitch max");
    expectNear(camera->getHandlePosition(CameraSceneObject::None), vec4(0, 0, 0, 0), 0.0f, "none");
    camera->orbit = false;
    // -1 is the answer for a camera that does not orbit.
    EXPECT_EQ(camera->getHandleDistance(), -1.0f);
    camera->orbit = true;

    // All five at one spot: the largest sphere is reached first.
    l.minAngle[0] = l.maxAngle[0] = l.minAngle[1] = l.maxAngle[1] = 0.0f;
    const View& view = camera->getView();
    // All handles are at z = 2.5, and the largest radius, about 0.0816, makes PitchMax the first
    // one the ray enters.
    EXPECT_EQ(camera->overHandle(view, vec4(0, 0, 10, 1), vec4(0, 0, -1, 0), false), CameraSceneObject::PitchMax);
    // This ray passes 5 units above handles less than 0.1 in radius, so it finds none.
    EXPECT_EQ(camera->overHandle(view, vec4(0, 5, 10, 1), vec4(0, 0, -1, 0), false), CameraSceneObject::None);

    camera->hoveredHandle = CameraSceneObject::YawMin;
    EXPECT_TRUE(camera->isGlowingHandle(CameraSceneObject::YawMin));
    EXPECT_FALSE(camera->isGlowingHandle(CameraSceneObject::YawMax));
    // Mirroring extends the glow to the other end of the same axis and leaves the pitch handles
    // dark.
    camera->mirrorEdit = true;
    EXPECT_TRUE(camera->isGlowingHandle(CameraSceneObject::YawMax));
    EXPECT_FALSE(camera->isGlowingHandle(CameraSceneObject::PitchMax));

    // Near the limits: 5 degrees from the minimum, far from the maximum.
    l = CameraSceneObject::CameraLimits();
    l.angleOn[0] = true;
    camera->angles[0] = -40.0f;
    EXPECT_TRUE(camera->nearMinAngleLimit(0));
    EXPECT_FALSE(camera->nearMaxAngleLimit(0));
    EXPECT_FALSE(camera->nearAngleLimitCenter());
    // 2° is well within 22.5° of the middle of -45..45. Yaw is not limited here and so has no say.
    camera->angles[0] = 2.0f;
    EXPECT_TRUE(camera->nearAngleLimitCenter());
}

TEST_F(CameraNavigation, DraggingTheYawMaxHandle)
{
    place(vec4(0, 0, 10, 1), 10.0f);  // pivot at the origin, handle ring 2.5
    const float R = camera->getHandleDistance();
    // YawMax starts at 90°, so a target at 100° is a drag of 10°.
    const float yaw = 100.0f * 0.017453292f;
    const vec4 target(R * std::sin(yaw), 0, R * std::cos(yaw), 1);  // the handle dragged 10° on
    struct Case {
        const char* what;
        float viewAxisY;
        vec4 origin, direction;
    };
    // Unit vector from the pivot through the target. A level ray starting 5 units further out and
    // aimed back along it meets the sphere at the target first.
    const vec4 outward = vec4(target.x, 0, target.z, 0) / R;
    const Case cases[] = {
        {"level view: the ring's sphere", 0.0f, target + outward * 5.0f, -outward},
        {"steep view: the handle's plane", 0.5f, target + vec4(0, 5, 0, 0), vec4(0, -1, 0, 0)},
    };
    for (const Case& k : cases) {
        camera->limits = CameraSceneObject::CameraLimits();
        camera->limits.angleOn[1] = true;
        camera->draggedHandle = CameraSceneObject::YawMax;
        View view = camera->getView();
        // Only this element is changed, to choose between the two ways of measuring yaw; the rays
        // are given explicitly and do not depend on the view.
        view.transform[9] = k.viewAxisY;
        // Passing the same ray as previous and current keeps the pitch fallback at zero should the
        // ray miss the sphere.
        camera->dragHandle(view, k.origin, k.origin, k.direction, k.direction);
        // The maximum goes to 100 while the minimum stays at -90, so the middle is 5 and the range
        // becomes ±95 around it.
        EXPECT_NEAR(camera->limits.minAngle[1], -95.0f, 1e-2f) << k.what;
        EXPECT_NEAR(camera->limits.maxAngle[1], 95.0f, 1e-2f) << k.what;
        EXPECT_NEAR(camera->limits.offset[1], 5.0f, 1e-2f) << k.what;
        EXPECT_FLOAT_EQ(camera->limits.minAngle[0], -45.0f) << k.what;  // no pitch change
        EXPECT_NEAR(camera->angles[1], 0.0f, 1e-4f) << k.what;          // the camera stays
    }
}

TEST_F(CameraNavigation, RaySphere)
{
    // Recognisable start values show that a miss leaves both outputs alone.
    vec4 nearPoint(7, 7, 7, 7), farPoint(7, 7, 7, 7);
    // The line passes 2 units from a sphere of radius 1.
    EXPECT_FALSE(raySphereIntersect(nearPoint, farPoint, vec4(0, 2, 0, 1), vec4(1, 0, 0, 0), vec4(5, 0, 0, 1), 1.0f));
    EXPECT_EQ(nearPoint, vec4(7, 7, 7, 7));
    ASSERT_TRUE(raySphereIntersect(nearPoint, farPoint, vec4(0, 0, 0, 1), vec4(1, 0, 0, 0), vec4(5, 0, 0, 1), 1.0f));
    expectNear(nearPoint, vec4(4, 0, 0, 1), 1e-6f, "near");
    expectNear(farPoint, vec4(6, 0, 0, 1), 1e-6f, "far");
    // A line straight through a sphere of radius 0 must return its centre exactly, hence the exact
    // comparisons.
    ASSERT_TRUE(raySphereIntersect(nearPoint, farPoint, vec4(0, 0, 0, 1), vec4(1, 0, 0, 0), vec4(5, 0, 0, 1), 0.0f));
    EXPECT_EQ(nearPoint, vec4(5, 0, 0, 1));
    EXPECT_EQ(farPoint, vec4(5, 0, 0, 1));
}

TEST_F(CameraNavigation, FocusPointAndStickyFocus)
{
    place(vec4(0, 0, 0, 1), 0.0f);
    camera->setFocusPoint(vec4(3, 0, -5, 1));
    // The focus distance is the depth along the view, 5, and not the straight distance to the
    // point, about 5.83.
    EXPECT_FLOAT_EQ(camera->dofFocusDistance, 5.0f);
    EXPECT_EQ(camera->dofFocusPoint, vec4(3, 0, -5, 1));
    camera->dofAutoFocus = true;
    camera->setFocusPoint(vec4(3, 0, -5, 1));
    // With sticky focus on, the same point is moved onto the view axis at the same depth.
    EXPECT_EQ(camera->dofFocusPoint, vec4(0, 0, -5, 1));

    // Moving 2 units towards the point shortens the sticky distance only.
    camera->setPosition(vec4(0, 0, -2, 1));
    EXPECT_FLOAT_EQ(camera->dofAutoFocusDistance, 3.0f);
    EXPECT_FLOAT_EQ(camera->dofFocusDistance, 5.0f);
    // While sticky focus is on, the sticky distance is the one reported; the manual 5 is kept but
    // not used.
    EXPECT_FLOAT_EQ(camera->getFocusDistance(), 3.0f);

    // Switching sticky focus off takes the sticky distance; on again puts the point on the axis.
    camera->dofAutoFocus = false;
    // The handler acts on the flag's new value, so the flag is set first and the handler called
    // afterwards.
    CameraSceneObject::onToggleAutoFocus(nullptr, camera.get());
    EXPECT_FLOAT_EQ(camera->dofFocusDistance, 3.0f);
    EXPECT_FALSE(camera->animator->properties.findAnimatedProperty("Focus Distance")->locked);
    camera->dofFocusDistance = 6.0f;
    camera->dofAutoFocus = true;
    CameraSceneObject::onToggleAutoFocus(nullptr, camera.get());
    EXPECT_FLOAT_EQ(camera->dofAutoFocusDistance, 6.0f);
    // The camera is at z = -2, and 6 units ahead of it is z = -8.
    EXPECT_EQ(camera->dofFocusPoint, vec4(0, 0, -8, 1));
    EXPECT_TRUE(camera->animator->properties.findAnimatedProperty("Focus Distance")->locked);
}

TEST_F(CameraNavigation, FollowingATarget)
{
    SmartReference<GroupSceneObject> target(new GroupSceneObject(scene.get()));
    scene->addObject(SmartReference<SceneObject>(target.get()));
    target->setPosition(vec4(0, 0, -20, 1));
    place(vec4(0, 0, 0, 1), 0.0f);

    camera->setLookAtTarget(camera.get(), true);  // itself counts as none
    // An id of 0 means that there is no target.
    EXPECT_EQ(camera->lookAtTargetId, 0u);
    camera->setLookAtTarget(target.get(), true);
    EXPECT_EQ(camera->lookAtTargetId, target->id);
    // While a target steers the camera, its rotation is locked against animation.
    EXPECT_TRUE(camera->animator->properties.findAnimatedProperty("Rotation Y")->locked);
    camera->followTarget = true;
    target->setPosition(vec4(10, 0, -20, 1));
    camera->checkFollowTarget();
    // One tick covers 2% of the remaining way: 0.2 of the 10 units the target moved.
    EXPECT_NEAR(camera->lastAimPoint.x, 0.2f, 1e-5f);
    for (int tick = 1; tick < 50; ++tick)
        camera->checkFollowTarget();
    // 50 ticks in all leave 0.98^50, about 0.364, of the way, so the aim has covered about 6.36.
    EXPECT_NEAR(camera->lastAimPoint.x, 6.36f, 0.05f);

    // A lag of 1 covers the whole remaining way in one tick, so the direction can be compared with
    // the exact one.
    camera->lookLag = 1.0f;
    camera->checkFollowTarget();
    const matrix& m = camera->getView().transform;
    // The target is 10 to the side and 20 ahead, a distance of the square root of 500.
    const vec4 toTarget = vec4(10, 0, -20, 0) / std::sqrt(500.0f);
    // The third axis points backwards, so the viewing direction is its negative.
    expectNear(vec4(-m[8], -m[9], -m[10], 0), toTarget, 1e-4f, "looks at the target");

    // A camera read from a file finds its target on the first tick; a deleted one is forgotten.
    SmartReference<CameraSceneObject> loaded(new CameraSceneObject(scene.get()));
    scene->addObject(SmartReference<SceneObject>(loaded.get()));
    // Sets the id alone, without setLookAtTarget, so that writing and reading carry nothing but
    // the number.
    loaded->lookAtTargetId = target->id;
    MemoryWriteStream out(1 << 12, 1 << 16);
    Serializer writer(&out);
    loaded->write(writer);
    // Cleared so that a matching id afterwards can only have come from the stream.
    loaded->lookAtTargetId = 0;
    MemoryReadStream in(out.data, out.length());
    Serializer reader(&in);
    loaded->read(reader);
    // Reset so that the check below shows the tick itself marking the target again.
    target->setCameraTarget = false;
    loaded->checkFollowTarget();
    EXPECT_EQ(loaded->lookAtTargetId, target->id);
    EXPECT_TRUE(target->setCameraTarget);
    // The target leaves the scene and the test's own reference is dropped; the next tick must then
    // clear the id.
    scene->root->removeChild(target.get());
    target = nullptr;
    loaded->checkFollowTarget();
    EXPECT_EQ(loaded->lookAtTargetId, 0u);
}

TEST(MatrixLookAt, StraightAheadKeepsTheOrientation)
{
    matrix ahead;
    ahead.lookAt(vec3(0, 0, -5));
    // Elements 0, 5 and 10 are the diagonal of the rotation. All ones means no turn, as the
    // default view is already along -Z.
    for (int k : {0, 5, 10})
        EXPECT_FLOAT_EQ(ahead[k], 1.0f) << k;
    matrix behind;
    // Looking the other way is a half turn about the vertical axis, so the x and z axes both flip.
    behind.lookAt(vec3(0, 0, 5));
    EXPECT_NEAR(behind[10], -1.0f, 1e-6f);  // now faces +Z
    EXPECT_NEAR(behind[0], -1.0f, 1e-6f);
}

}  // namespace
}  // namespace qorv
