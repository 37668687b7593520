/*
 * Checks the turntable from four sides: the matrix it builds for a time, its animated properties,
 * its saved block and its panel. The fixture gives each test a new scene, and turntable() fills
 * it. Rotations are compared as matrix elements, so angles a full turn apart count as equal. The
 * serializer tests and the loop-speed test run tables of cases, with SCOPED_TRACE naming the case
 * that failed.
 */
#include "scene/TurntableSceneObject.h"

#include "anim/Timeline.h"
#include "core/SerializerWrite.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/Spinner.h"
#include "scene/PanelTestSupport.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qorv;
using namespace qorv::testing;

namespace {

struct TurntableTest : ::testing::Test {
    void SetUp() override { scene = new Scene(nullptr, true); }
    void TearDown() override { scene = nullptr; }
    // The local reference ends on return, so the plain pointer handed back relies on the scene's
    // own reference. It must not be used after TearDown lets the scene go.
    TurntableSceneObject* turntable(const char* name)
    {
        SmartReference<TurntableSceneObject> object(new TurntableSceneObject(scene.get()));
        object->name = name;
        scene->addObject(object);
        return object.get();
    }
    SmartReference<Scene> scene;
};

// Compares elements 0 to 10, the three rotation rows. Elements 3 and 7 are expected to be what the
// matrix itself holds, so they only fill the gaps between the rows. For 90 degrees the rows are
// (0, 0, -1), (0, 1, 0) and (1, 0, 0), within the rounding of a float sine and cosine.
void expectRotationAboutY(const matrix& m, float degrees)
{
    const double a = degrees * M_PI / 180.0;
    const float expected[11] = {(float)std::cos(a), 0, (float)-std::sin(a), m[3], 0, 1, 0, m[7], (float)std::sin(a), 0,
                                (float)std::cos(a)};
    for (int k = 0; k < 11; ++k)
        EXPECT_NEAR(m[k], expected[k], 1e-5f) << "element " << k;
}

TEST_F(TurntableTest, DefaultsAndAnimatedProperties)
{
    TurntableSceneObject* t = turntable("Turntable 1");
    EXPECT_EQ(t->getType(), fourCC("TTBL"));
    EXPECT_TRUE(t->spinEnabled);
    EXPECT_EQ(t->spinRate, 36.0f);
    const auto* enable = t->animator->properties.findAnimatedProperty("Enable Spin");
    const auto* rate = t->animator->properties.findAnimatedProperty("Spin Rate");
    ASSERT_TRUE(enable && rate);
    // Compares addresses, not values: the property has to be bound to this object's own field, or
    // animating it would leave the turntable unchanged.
    EXPECT_EQ(enable->boundValue<bool>(), &t->spinEnabled);
    EXPECT_EQ(rate->boundValue<float>(), &t->spinRate);
}

TEST_F(TurntableTest, TimeSetsARotationAboutTheVerticalAxis)
{
    struct Case {
        const char* name;
        bool enabled;
        float rate;
        float time;
        float degrees;
    };
    // Degrees are rate times time: 36 × 2.5 = 90, and 36 × 10 = 360, which is written as 0 because
    // both give the same matrix.
    const Case cases[] = {
        {"quarter turn", true, 36.0f, 2.5f, 90.0f},
        {"full turn at 10 s is the rotation of time 0", true, 36.0f, 10.0f, 0.0f},
        {"negative rate turns the other way", true, -45.0f, 1.0f, -45.0f},
        {"disabled gives the identity rotation", false, 36.0f, 7.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TurntableSceneObject* t = turntable(c.name);
        t->setTime(1.0f);  // a previous angle the disabled case must not keep
        t->spinEnabled = c.enabled;
        t->spinRate = c.rate;
        // For the disabled case, the call at 1 s has left the object at 36 degrees; this one must
        // bring it back to 0.
        t->setTime(c.time);
        expectRotationAboutY(t->getLocalTransform(), c.degrees);
    }
}

TEST_F(TurntableTest, TimeReplacesScaleAndTiltButKeepsThePosition)
{
    TurntableSceneObject* t = turntable("Turntable 1");
    // Scale, tilt and position are all set away from their defaults, so the checks can tell what
    // setTime replaced from what it kept.
    t->setScale(vec4(2.0f, 2.0f, 2.0f, 0.0f));
    t->setEulerRotation(vec4(30.0f, 0.0f, 10.0f, 0.0f));
    t->setPosition(vec4(1.0f, 2.0f, 3.0f, 1.0f));
    t->setTime(2.5f);
    const matrix m = t->getLocalTransform();
    expectRotationAboutY(m, 90.0f);
    EXPECT_NEAR(m[12], 1.0f, 1e-6f);
    EXPECT_NEAR(m[13], 2.0f, 1e-6f);
    EXPECT_NEAR(m[14], 3.0f, 1e-6f);
    EXPECT_EQ(m[15], 1.0f);
    // Read back through the components: setting the matrix has to update them as well, or the
    // scale would still read 2 here.
    const vec4 scale = t->getScale();
    EXPECT_NEAR(scale.x, 1.0f, 1e-5f);
    EXPECT_NEAR(scale.y, 1.0f, 1e-5f);
    EXPECT_NEAR(scale.z, 1.0f, 1e-5f);
}

TEST_F(TurntableTest, BlockRoundTripsAndMissingFieldsKeepDefaults)
{
    TurntableSceneObject* t = turntable("Turntable 1");
    // Both values differ from the defaults, so a read that skipped a field would show up.
    t->spinEnabled = false;
    t->spinRate = 12.5f;
    const std::string bytes = writeScene(*scene);
    SmartReference<Scene> copy(new Scene(nullptr, true));
    ASSERT_EQ(readScene(*copy, bytes), 1);
    SceneObject* read = copy->findObjectByName("Turntable 1");
    ASSERT_TRUE(read && read->getType() == TurntableSceneObject::kType);
    EXPECT_FALSE(static_cast<TurntableSceneObject*>(read)->spinEnabled);
    EXPECT_EQ(static_cast<TurntableSceneObject*>(read)->spinRate, 12.5f);
    // Writing the copy again must give identical bytes, which also covers state the two field
    // checks above don't look at.
    EXPECT_EQ(writeScene(*copy), bytes);

    struct Case {
        const char* name;
        void (*fill)(WriteBlock&);
        bool enabled;
        float rate;
    };
    const Case cases[] = {
        {"no rate gives 36", [](WriteBlock& b) { b.write("enable", false); }, false, 36.0f},
        {"no enable keeps spinning", [](WriteBlock& b) { b.write("rate", 5.0f); }, true, 5.0f},
        {"empty block", [](WriteBlock&) {}, true, 36.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The inner scope ends the block and its serializer before the stream's bytes are read.
        // The stream holds a TurnSO block alone, so the base class's read must also cope with
        // finding none of its own data.
        MemoryWriteStream out(256, 256);
        {
            Serializer s(&out);
            WriteBlock block("TurnSO", s);
            c.fill(block);
            block.commit();
        }
        // A new object for each case, never added to the scene: whatever the block omits must
        // still hold the constructor's value, such as 36 for the rate.
        SmartReference<TurntableSceneObject> object(new TurntableSceneObject(scene.get()));
        MemoryReadStream in(out.data, out.length());
        Serializer s(&in);
        object->read(s);
        EXPECT_EQ(object->spinEnabled, c.enabled);
        EXPECT_EQ(object->spinRate, c.rate);
    }
}

TEST_F(TurntableTest, SyncLoopSpeedSpansTheTimelineAndKeepsTheRateOfAnEmptyOne)
{
    struct Case {
        const char* name;
        float length;
        float rate;
    };
    // The rate starts at 7, which no accepted length here produces (360 / 4 = 90, 360 / 10 = 36),
    // so a 7 afterwards means it was kept.
    const Case cases[] = {
        {"four seconds", 4.0f, 90.0f},
        {"default ten seconds", 10.0f, 36.0f},
        {"zero length keeps the rate", 0.0f, 7.0f},
        {"negative length keeps the rate", -2.0f, 7.0f},
        {"infinite length keeps the rate", INFINITY, 7.0f},
    };
    // The three refused lengths each make syncLoopSpeed log a warning per turntable.
    QuietLog quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->timeline->length = c.length;
        TurntableSceneObject* a = turntable("A");
        TurntableSceneObject* b = turntable("B");
        a->spinRate = b->spinRate = 7.0f;
        // The panel's button acts on the selection it was built for.
        SmartReference<AutoWindow> panel(new AutoWindow());
        a->placeGUIMultiSelect(panel.get(), {a, b});
        Button* sync = findControl<Button>(panel.get(), "Sync Loop Speed");
        ASSERT_NE(sync, nullptr);
        // Calls the callback directly, with no click simulated. Checking both a and b shows that
        // it covers the whole selection and not just the object that built the panel.
        sync->callback(sync);
        EXPECT_EQ(a->spinRate, c.rate);
        EXPECT_EQ(b->spinRate, c.rate);
        ASSERT_TRUE(std::isfinite(a->spinRate));
    }
}

TEST_F(TurntableTest, PanelControlsWriteEverySelectedTurntable)
{
    TurntableSceneObject* a = turntable("A");
    TurntableSceneObject* b = turntable("B");
    SmartReference<AutoWindow> panel(new AutoWindow());
    a->placeGUIMultiSelect(panel.get(), {a, b});
    // The base class's panel has to be there too, since the turntable's drawer is added after it.
    EXPECT_NE(findControl<Control>(panel.get(), "Transform"), nullptr);
    auto* enable = findControl<CheckBox>(panel.get(), "Enable");
    auto* rate = findControl<Spinner>(panel.get(), "Spin Rate");
    ASSERT_TRUE(enable && rate);
    // The edits go through the controls' converters. The new values, off and 15, differ from the
    // defaults, so each turntable must really have been written.
    enable->getConverter().fromInt(0);
    rate->getConverter().fromFloat(15.0f);
    for (TurntableSceneObject* t : {a, b}) {
        EXPECT_FALSE(t->spinEnabled);
        EXPECT_EQ(t->spinRate, 15.0f);
    }
}

}  // namespace
