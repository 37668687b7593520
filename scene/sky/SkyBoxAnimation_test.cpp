// The sky object's animatable properties and the rotation that keeps keyed angles
// continuous.

#include "anim/AnimatedPropertySet.h"
#include "scene/Event.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qorv {
namespace {

// Gives each test a fresh scene with one sky, and looks up that sky's animatable properties by
// name through its animator. The first test checks the group of each listed property, then writes
// through the bound pointers and reads the results back with the sky's getters. The second writes
// a rotation as an animation would, calls setRotation, and checks both the stored angle and the
// transform. Teardown drops the sky and the scene before it clears the event queue, so events
// queued up to that point do not reach the next test.
struct SkyAnimationTest : ::testing::Test {
    void SetUp() override
    {
        scene = new Scene(nullptr, true);
        sky = new SkyBoxSceneObject(scene.get());
    }
    void TearDown() override
    {
        sky = nullptr;
        scene = nullptr;
        EventQueue::clearEvents();
    }
    const AnimatedPropertySet::Property* property(const char* name) const
    {
        return sky->animator->properties.findAnimatedProperty(name);
    }
    float* vector(const char* name) const { return sky->animator->properties.findAnimatedVector(name); }
    // The group a property or vector is shown in; empty for the root.
    std::string groupOf(const char* name) const
    {
        const AnimatedPropertySet& set = sky->animator->properties;
        const PropertyGroup* group = nullptr;
        // A scalar is a property and its group is looked up from it. A vector such as "Background
        // Color" is a group itself, so the group it is shown in is its parent. An unknown name
        // also ends as an empty string, just like the root.
        if (const auto* p = property(name))
            group = set.findPropertyGroup(p);
        else if (const PropertyGroup* v = set.findFirstPropertyGroup(name, true, nullptr))
            group = v->parent;
        return group && group != set.root() ? group->name : std::string();
    }
    SmartReference<Scene> scene;
    SmartReference<SkyBoxSceneObject> sky;
};

TEST_F(SkyAnimationTest, PropertiesAreRegisteredInTheirGroupsOnTheSkysOwnValues)
{
    struct Row {
        const char* name;
        const char* group;
    };
    const Row rows[] = {
        {"Brightness", ""},           {"Light Brightness", ""},        {"Background Brightness", ""},
        {"Background Color", ""},     {"Rotation", ""},                {"Time of Day", "Procedural Sky"},
        {"Day of Year", "Procedural Sky"}, {"Latitude", "Procedural Sky"}, {"Longitude", "Procedural Sky"},
        {"Sun Brightness", "Procedural Sky"}, {"Sun Scale", "Procedural Sky"}, {"Haze", "Procedural Sky"},
        {"Ground Color Near", "Procedural Sky"}, {"Ground Color Far", "Procedural Sky"},
        {"Saturation", "Procedural Sky"}, {"White Balance", "Procedural Sky"}, {"Tint", "Procedural Sky"},
        {"Blur Size", "Render Settings"},
    };
    for (const Row& row : rows) {
        // Checked before the group, because groupOf gives "" for an unknown name and that would
        // pass for the rows expected in the root.
        ASSERT_TRUE(property(row.name) || vector(row.name)) << row.name;
        EXPECT_EQ(groupOf(row.name), row.group) << row.name;
    }
    EXPECT_TRUE(property("Day of Year")->boundValue<int>());
    ASSERT_TRUE(property("SetCameraTarget"));
    EXPECT_TRUE(property("SetCameraTarget")->hidden) << "a sky has nothing to aim a camera at";
    EXPECT_FALSE(property("Rotation")->hidden);
    EXPECT_TRUE(vector("Background Color"));
    EXPECT_TRUE(vector("Ground Color Near"));

    // An animation writing a property writes the sky's own value.
    *property("Brightness")->boundValue<float>() = 3.0f;
    EXPECT_EQ(sky->getBrightness(), 3.0f);
    // A vector is bound as consecutive floats, so index 2 is the z component read back below.
    vector("Background Color")[2] = 0.5f;
    EXPECT_EQ(sky->getBackgroundColor().z, 0.5f);
    *property("Haze")->boundValue<float>() = 4.0f;
    EXPECT_EQ(sky->getProceduralParams().turbidity, 4.0f);
    *property("Day of Year")->boundValue<int>() = 200;
    EXPECT_EQ(sky->getProceduralParams().day, 200);
    *property("Blur Size")->boundValue<float>() = 0.25f;
    EXPECT_EQ(sky->getRenderSettings().blur, 0.25f);
    *property("Rotation")->boundValue<float>() = 12.0f;
    EXPECT_EQ(sky->getRotation(), 12.0f);
}

TEST_F(SkyAnimationTest, RotationTakesTheEquivalentAngleNearestTheAnimatedValue)
{
    struct Case {
        float current;
        float requested;
        float stored;
    };
    // The stored angle is the requested one plus whole turns, picked to lie closest to the current
    // value. From 350, a request for 5 is 345 degrees away as it stands but only 15 away as 365,
    // so 365 is stored. From 0, a request for 350 becomes -10.
    const Case cases[] = {
        {0.0f, 90.0f, 90.0f},    {0.0f, 350.0f, -10.0f}, {350.0f, 5.0f, 365.0f},
        {720.0f, 10.0f, 730.0f}, {-20.0f, 340.0f, -20.0f},
    };
    for (const Case& c : cases) {
        // The animation has set the property's value for the current frame.
        *sky->animator->properties.findAnimatedProperty("Rotation")->boundValue<float>() = c.current;
        sky->setRotation(c.requested);
        EXPECT_NEAR(sky->getRotation(), c.stored, 1e-3f) << c.current << " " << c.requested;
        // The transform is the requested direction either way.
        const float a = c.requested * 0.017453292f;
        // Whole turns do not change a sine or cosine, so the requested angle is compared here
        // although the stored one may differ from it by 360 or 720 degrees.
        EXPECT_NEAR(sky->getLocalTransform().m[0], std::cos(a), 1e-4f);
        EXPECT_NEAR(sky->getLocalTransform().m[8], std::sin(a), 1e-4f);
    }
}

}  // namespace
}  // namespace qorv
