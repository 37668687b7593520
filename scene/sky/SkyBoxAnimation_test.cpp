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
    std::string groupOf(const char* name) const
    {
        const auto* p = property(name);
        if (!p || p->group < 0)
            return {};
        return sky->animator->properties.groups[size_t(p->group)].name;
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
        ASSERT_TRUE(property(row.name)) << row.name;
        EXPECT_EQ(groupOf(row.name), row.group) << row.name;
    }
    EXPECT_TRUE(property("Day of Year")->intValue);
    ASSERT_TRUE(property("SetCameraTarget"));
    EXPECT_TRUE(property("SetCameraTarget")->hiddenInExplorer) << "a sky has nothing to aim a camera at";
    EXPECT_FALSE(property("Rotation")->hiddenInExplorer);
    EXPECT_TRUE(property("Background Color")->vectorValue);
    EXPECT_TRUE(property("Ground Color Near")->vectorValue);

    // An animation writing a property writes the sky's own value.
    *property("Brightness")->floatValue = 3.0f;
    EXPECT_EQ(sky->getBrightness(), 3.0f);
    property("Background Color")->vectorValue[2] = 0.5f;
    EXPECT_EQ(sky->getBackgroundColor().z, 0.5f);
    *property("Haze")->floatValue = 4.0f;
    EXPECT_EQ(sky->getProceduralParams().turbidity, 4.0f);
    *property("Day of Year")->intValue = 200;
    EXPECT_EQ(sky->getProceduralParams().day, 200);
    *property("Blur Size")->floatValue = 0.25f;
    EXPECT_EQ(sky->getRenderSettings().blur, 0.25f);
    *property("Rotation")->floatValue = 12.0f;
    EXPECT_EQ(sky->getRotation(), 12.0f);
}

TEST_F(SkyAnimationTest, RotationTakesTheEquivalentAngleNearestTheAnimatedValue)
{
    struct Case {
        float current;
        float requested;
        float stored;
    };
    const Case cases[] = {
        {0.0f, 90.0f, 90.0f},    {0.0f, 350.0f, -10.0f}, {350.0f, 5.0f, 365.0f},
        {720.0f, 10.0f, 730.0f}, {-20.0f, 340.0f, -20.0f},
    };
    for (const Case& c : cases) {
        // The animation has set the property's value for the current frame.
        *sky->animator->properties.findAnimatedProperty("Rotation")->floatValue = c.current;
        sky->setRotation(c.requested);
        EXPECT_NEAR(sky->getRotation(), c.stored, 1e-3f) << c.current << " " << c.requested;
        // The transform is the requested direction either way.
        const float a = c.requested * 0.017453292f;
        EXPECT_NEAR(sky->getLocalTransform().m[0], std::cos(a), 1e-4f);
        EXPECT_NEAR(sky->getLocalTransform().m[8], std::sin(a), 1e-4f);
    }
}

}  // namespace
}  // namespace qorv
