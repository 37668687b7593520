// The motion path's samples, colours, widths and change detection, without a device.
#include "viewport/VPGuidePath.h"

#include "anim/AnimatedPropertySet.h"
#include "anim/Timeline.h"
#include "render/VPDrawParams.h"
#include "scene/EditorTestSupport.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/TransformSceneObject.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace qorv {
namespace {

// A scene object without transform properties.
class PathTestPlainObject : public SceneObject {
public:
    using SceneObject::SceneObject;
    uint32_t getType() const override { return fourCC("PTPO"); }
};

class GuidePathTest : public testing::EditorFixture {
protected:
    Scene* pathScene() { return editor->getScene(); }

    // The local reference ends with this function, so the returned raw pointer relies on the
    // parent keeping its child alive.
    GroupSceneObject* addPathObject(SceneObject* parent)
    {
        SmartReference<GroupSceneObject> object(new GroupSceneObject(pathScene()));
        parent->addChild(object.get(), false);
        return object.get();
    }
    // Returns void because ASSERT_NE needs it; a failed assertion leaves this helper, but the
    // calling test goes on.
    static void keyPath(SceneObject* object, const char* property, std::vector<std::pair<uint32_t, double>> keys)
    {
        AnimatedProperty* p = object->animator->properties.findAnimatedProperty(property);
        ASSERT_NE(p, nullptr) << property;
        for (const auto& [frame, value] : keys)
            p->sequence.setValueAtFrameIndex(value, frame, KeyFrameInterpolationStyle::Linear);
    }
    // A perspective camera at (0, 0, 10) looking down -z.
    VPDrawParams pathParams()
    {
        VPDrawParams params;
        params.scene = pathScene();
        params.view.width = 400;
        params.view.height = 300;
        params.view.transform.m[14] = 10.0f;
        return params;
    }
    // Sample i of the path: the far end of segment i (the near end of segment 1 for 0).
    static const LineRender::Vertex& pathSample(const VPGuidePath& guide, uint32_t i)
    {
        const auto& v = guide.getDescription().vertices;
        return i == 0 ? v[6] : v[6 * i + 5];
    }
};

TEST_F(GuidePathTest, ObjectsWithoutAKeyedRangeOrFrameRateShowNoPath)
{
    struct Case {
        const char* name;
        bool plain;
        std::vector<std::pair<uint32_t, double>> keys;
        float fps;
    };
    // Each row stops at a different point of buildPath. Without keys, or with one at frame 0, the
    // last frame stays 0; a key at 12 makes both ends equal; the plain object fails the property
    // lookup; the last row has a valid range of 0 to 10 and stops at the frame rate.
    const std::vector<Case> cases = {
        {"no key frames", false, {}, 30.0f},
        {"keys only at frame 0", false, {{0, 1.0}}, 30.0f},
        {"one key at frame 12", false, {{12, 1.0}}, 30.0f},
        {"no transform properties", true, {}, 30.0f},
        {"a timeline at 0 fps", false, {{0, 0.0}, {10, 1.0}}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* object = nullptr;
        // Declared outside the branch so that the plain object is still referenced when buildPath
        // reads it through the raw pointer.
        SmartReference<PathTestPlainObject> plain;
        if (c.plain) {
            plain = new PathTestPlainObject(pathScene());
            pathScene()->root->addChild(plain.get(), false);
            object = plain.get();
        } else {
            object = addPathObject(pathScene()->root.get());
            keyPath(object, "Translation X", c.keys);
        }
        // Set for each case, since the cases share one scene and its timeline.
        pathScene()->timeline->fps = c.fps;
        VPGuidePath guide;
        EXPECT_FALSE(guide.buildPath(*object, pathParams()));
    }
}

TEST_F(GuidePathTest, ThePathRunsFromGreenToRedThroughTheKeyedPositionsWithAConstantScreenWidth)
{
    GroupSceneObject* object = addPathObject(pathScene()->root.get());
    // The end sample lies at frame 256, one past the last key. A frame changes x by 8 / 255, about
    // 0.031, and z by 20 / 255, about 0.078, so the tolerances of 0.05 and 0.2 below hold whether
    // or not the value moves on after the key.
    keyPath(object, "Translation X", {{0, -4.0}, {255, 4.0}});
    keyPath(object, "Translation Z", {{0, 0.0}, {255, -20.0}});
    VPGuidePath guide;
    ASSERT_TRUE(guide.buildPath(*object, pathParams()));
    const LineRender::Vertex& first = pathSample(guide, 0);
    const LineRender::Vertex& last = pathSample(guide, VPGuidePath::kSegments - 1);
    EXPECT_EQ(std::vector<int>(first.color, first.color + 4), (std::vector<int>{0, 255, 50, 204}));
    EXPECT_EQ(std::vector<int>(last.color, last.color + 4), (std::vector<int>{255, 0, 50, 204}));
    EXPECT_NEAR(first.position[0], -4.0f, 1e-4f);
    EXPECT_NEAR(last.position[0], 4.0f, 0.05f);
    EXPECT_NEAR(last.position[2], -20.0f, 0.2f);
    // Farther from the camera, wider in the world: 45 degrees gives 0.0013 per unit.
    EXPECT_NEAR(first.width, std::sqrt(16.0f + 100.0f) * 0.0013f, 1e-5f);
    // The start is about 10.8 units from the camera and the end, near (4, 0, -20), about 30.3,
    // which makes the end roughly 2.8 times as wide.
    EXPECT_GT(last.width, 2.0f * first.width);
    // Segment 0 draws nothing; the others carry their direction.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(guide.getDescription().vertices[k].width, 0.0f);
    // x rises along the whole keyed range, so the direction of an inner segment has a positive x.
    EXPECT_GT(pathSample(guide, 5).tangent[0], 0.0f);
}

TEST_F(GuidePathTest, AChildOfAMovingParentFollowsItsParent)
{
    GroupSceneObject* parent = addPathObject(pathScene()->root.get());
    GroupSceneObject* child = addPathObject(parent);
    keyPath(parent, "Translation Y", {{0, 0.0}, {100, 10.0}});
    // The constant keys do not move the child but give it a frame range: buildPath takes the range
    // from the object's own keys, so the parent's keys alone would yield no path.
    keyPath(child, "Translation X", {{0, 1.0}, {100, 1.0}});
    VPGuidePath guide;
    ASSERT_TRUE(guide.buildPath(*child, pathParams()));
    const LineRender::Vertex& last = pathSample(guide, VPGuidePath::kSegments - 1);
    EXPECT_NEAR(last.position[0], 1.0f, 1e-4f);
    // The last sample is at frame 101 and the parent moves 0.1 per frame, which the tolerance of
    // 0.15 covers.
    EXPECT_NEAR(last.position[1], 10.0f, 0.15f) << "the parent's motion is part of the child's path";
}

TEST_F(GuidePathTest, OnlyAChangedViewOrAnimationMarksThePathChanged)
{
    GroupSceneObject* object = addPathObject(pathScene()->root.get());
    keyPath(object, "Translation X", {{0, 0.0}, {30, 3.0}});
    VPGuidePath guide;
    VPDrawParams params = pathParams();
    ASSERT_TRUE(guide.buildPath(*object, params));
    // Taking the flag also clears it, so that the next check sees just what the second build
    // found.
    EXPECT_TRUE(guide.takePathChanged());
    ASSERT_TRUE(guide.buildPath(*object, params));
    EXPECT_FALSE(guide.takePathChanged()) << "a still path is not rewritten";
    // Moves the camera without touching the animation: the sampled positions stay equal, and the
    // hashed camera position and the widths differ.
    params.view.transform.m[12] = 1.0f;
    ASSERT_TRUE(guide.buildPath(*object, params));
    EXPECT_TRUE(guide.takePathChanged()) << "the camera moved";
    // Uses frame 30 again, so the range stays 0 to 30 and the change has to be noticed through the
    // sampled positions.
    keyPath(object, "Translation X", {{30, 5.0}});
    ASSERT_TRUE(guide.buildPath(*object, params));
    EXPECT_TRUE(guide.takePathChanged()) << "a key changed";
}

}  // namespace
}  // namespace qorv
