// The camera's lens: focal lengths turned into its vertical angle, and its depth of
// field travelling with the camera track.
#include "scene/CameraSceneObject.h"

#include "core/Serializer.h"
#include "scene/History.h"
#include "scene/HistoryExtra.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qorv {
namespace {

TEST(CameraLens, FocalLengthSetsTheVerticalAngle)
{
    struct Case {
        float millimetres;
        float degrees;  // expected; the previous angle (45) when the length is refused
    };
    // Half the film height over the length is the tangent of the half angle: at 12 mm that is 12 /
    // 12, or 45 degrees, which doubles to 90. The last four lengths are refused and leave 45 in
    // place.
    const Case cases[] = {
        {50.0f, 26.99f},
        {28.97f, 45.0f},
        {12.0f, 90.0f},
        {0.0f, 45.0f},
        {-35.0f, 45.0f},
        {std::numeric_limits<float>::quiet_NaN(), 45.0f},
        {std::numeric_limits<float>::infinity(), 45.0f},
    };
    for (const Case& k : cases) {
        CameraSceneObject camera(nullptr);
        camera.fieldOfView = 45.0f;
        camera.setFocalLength(k.millimetres);
        EXPECT_NEAR(camera.fieldOfView, k.degrees, 0.01f) << k.millimetres;
    }
}

TEST(CameraLens, DepthOfFieldTravelsWithTheCameraTrack)
{
    // The hints are static state, so what an earlier test left behind is cleared first.
    History::getAndClearHint();
    History::getAndClearSecondaryHint();
    SmartReference<Scene> scene = new Scene();
    SmartReference<HistoryExtra> track = new HistoryExtra(Serializer::HintSecondaryHistoryA, 200);
    // The provider looks the cameras up on each call and captures scene by reference, so that
    // variable must outlive its use.
    track->provider = [&]() {
        std::vector<SceneObject*> cameras;
        scene->findObjectsByType(cameras, CameraSceneObject::kType);
        return cameras;
    };
    // Taken while depth of field is still off; this is the state that revert(-1) brings back
    // below.
    track->init();
    CameraSceneObject& camera = *scene->camera;
    camera.dofMode = 1;
    camera.dofFocusDistance = 250.0f;
    camera.dofRotation = 30.0f;
    ASSERT_TRUE(track->pushIfModified());
    ASSERT_TRUE(track->revert(-1));
    EXPECT_EQ(camera.dofMode, 0);
    EXPECT_EQ(camera.dofFocusDistance, 0.0f);
    EXPECT_EQ(camera.dofRotation, 0.0f);
    ASSERT_TRUE(track->revert(1));
    EXPECT_EQ(camera.dofMode, 1);
    EXPECT_EQ(camera.dofFocusDistance, 250.0f);
    EXPECT_EQ(camera.dofRotation, 30.0f);
    // The track goes before the scene because its provider reads the scene.
    track = nullptr;
    scene = nullptr;
    History::getAndClearHint();
    EventQueue::clearEvents();
}

}  // namespace
}  // namespace qorv
