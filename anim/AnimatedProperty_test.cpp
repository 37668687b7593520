/*
 * Tests a property that ties a live variable to a sequence of keys. Each test binds local
 * variables by address, so the checks can read both what reached the variable and what the
 * property kept in lastValue and sequence. Values go from the variable into keys when recording
 * and from keys into the variable when evaluating, and lastValue is the baseline a change is
 * measured against. The last two tests send properties through a byte buffer and a serializer and
 * compare what comes back.
 */
#include "anim/AnimatedProperty.h"

#include "anim/AnimTestSupport.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {
namespace {


TEST(AnimatedProperty, TypeConversions)
{
    struct Case {
        const char* name;
        double in;
        float asFloat;
        unsigned int asUnsigned;
        int asInt;
        bool asBool;
    };
    // The integer columns part ways out of range. The int saturates, so 4294967298 gives
    // 2147483647, while the unsigned keeps the low 32 bits, so the same 2^32 + 2 gives 2 and -3
    // gives 0xfffffffd. The huge rows fit a clamp to signed 64 bits before that cut: the largest
    // such integer ends in 0xffffffff, the smallest in 0.
    const Case cases[] = {
        {"positive fraction", 2.9, 2.9f, 2u, 2, true},
        {"negative fraction", -0.5, -0.5f, 0u, 0, true},
        {"negative wraps unsigned", -3.0, -3.0f, 0xfffffffdu, -3, true},
        {"zero", 0.0, 0.0f, 0u, 0, false},
        {"a fifth", 0.2, 0.2f, 0u, 0, true},
        {"beyond 32 bits keeps the low bits", 4294967298.0, 4294967298.0f, 2u, 2147483647, true},
        {"NaN", NAN, NAN, 0u, 0, true},
        {"huge", 1e30, 1e30f, 0xffffffffu, 2147483647, true},
        {"huge negative", -1e30, -1e30f, 0u, -2147483647 - 1, true},
    };
    for (const Case& c : cases) {
        // No row expects 7 in a number, so a setProperty that wrote nothing would fail here.
        float f = 7;
        unsigned int u = 7;
        int i = 7;
        bool b = false;
        AnimatedPropertyScalar<float> pf(&f);
        AnimatedPropertyScalar<unsigned int> pu(&u);
        AnimatedPropertyScalar<int> pi(&i);
        AnimatedPropertyScalar<bool> pb(&b);
        pf.setProperty(c.in);
        pu.setProperty(c.in);
        pi.setProperty(c.in);
        pb.setProperty(c.in);
        // NaN compares unequal even to itself, so EXPECT_EQ could not pass for that row.
        if (std::isnan(c.asFloat)) {
            EXPECT_TRUE(std::isnan(f)) << c.name;
        } else {
            EXPECT_EQ(f, c.asFloat) << c.name;
        }
        EXPECT_EQ(u, c.asUnsigned) << c.name;
        EXPECT_EQ(i, c.asInt) << c.name;
        EXPECT_EQ(b, c.asBool) << c.name;
        // Reading back gives the converted value, not the one passed in: 0.2 set on a bool returns
        // 1.0, and 2.9 set on an int returns 2.0.
        EXPECT_EQ(pb.getProperty(), c.asBool ? 1.0 : 0.0) << c.name;
        EXPECT_EQ(pi.getProperty(), double(c.asInt)) << c.name;
        EXPECT_EQ(pf.data(), &f);
    }
    float f = 0;
    bool b = false;
    AnimatedPropertyScalar<float> pf(&f);
    AnimatedPropertyScalar<bool> pb(&b);
    // The defaults depend on the bound type: a float is interpolated smoothly, while a bool holds
    // its value from key to key and moves in steps of 1.
    EXPECT_EQ(pf.defaultStyle, KeyFrameInterpolationStyle::Spline);
    EXPECT_EQ(pf.valueStep, 0.0f);
    EXPECT_EQ(pb.defaultStyle, KeyFrameInterpolationStyle::Step);
    EXPECT_EQ(pb.valueStep, 1.0f);
    EXPECT_EQ(pf.name, "NONE");
    // The threshold is a float widened to double, so the literal 0.0001 as a double would not
    // compare equal.
    EXPECT_EQ(pf.changeThreshold, double(0.0001f));
}

TEST(AnimatedProperty, RecordingAndRewritingKeys)
{
    struct Case {
        const char* name;
        float change;
        bool force, locked;
        bool recorded;
    };
    // The changes lie on either side of the 0.0001 threshold. Forcing records even with no change
    // at all, but a lock wins over both force and a large change.
    const Case cases[] = {
        {"below the threshold", 0.00005f, false, false, false},
        {"above the threshold", 0.001f, false, false, true},
        {"forced", 0.0f, true, false, true},
        {"locked", 1.0f, true, true, false},
    };
    for (const Case& c : cases) {
        float value = 1.0f;
        AnimatedPropertyScalar<float> p(&value);
        p.locked = c.locked;
        // The change is measured against lastValue, so it is set to the starting value before the
        // variable moves.
        p.lastValue = 1.0;
        value += c.change;
        EXPECT_EQ(p.recordKeyFrameValueIfChanged(4, c.force), c.recorded) << c.name;
        // This has to stop the test on failure, because getKeyFrame(0) below needs the key to
        // exist.
        ASSERT_EQ(p.sequence.numKeyFrames(), c.recorded ? 1u : 0u) << c.name;
        if (c.recorded) {
            EXPECT_EQ(p.sequence.getKeyFrame(0).lerptype, KeyFrameInterpolationStyle::Spline) << c.name;
            EXPECT_EQ(p.sequence.getKeyFrame(0).frame, 4u) << c.name;
        }
        EXPECT_EQ(p.lastValue, 1.0) << c.name << ": untouched by recording";
    }

    int steps = 3;
    AnimatedPropertyScalar<int> counter(&steps);
    // The result tells whether the sequence changed, not whether recording was asked for: the
    // second forced call finds 3 already stored at frame 0 and returns false.
    EXPECT_TRUE(counter.recordKeyFrameValueIfChanged(0, true));
    EXPECT_FALSE(counter.recordKeyFrameValueIfChanged(0, true));  // the key holds the value
    EXPECT_EQ(counter.sequence.getKeyFrame(0).lerptype, KeyFrameInterpolationStyle::Step);

    float value = 2.0f;
    AnimatedPropertyScalar<float> p(&value);
    // Linear differs from the float default of Spline, so the later check can show that rewriting
    // a key keeps its own style.
    p.sequence.setValueAtFrameIndex(1.0, 10, KeyFrameInterpolationStyle::Linear);
    p.lastValue = 2.0;
    value = 5.0f;
    // Even with no key to rewrite, lastValue moves on to 5, so the next call compares against 5
    // and not against 2.
    EXPECT_FALSE(p.updateExistingKeyFramesFromCurrentSceneState(3));  // no key there: none made
    EXPECT_EQ(p.sequence.numKeyFrames(), 1u);
    EXPECT_EQ(p.lastValue, 5.0);
    value = 6.0f;
    EXPECT_TRUE(p.updateExistingKeyFramesFromCurrentSceneState(10));
    EXPECT_EQ(p.sequence.getKeyFrame(0).value, 6.0);
    EXPECT_EQ(p.sequence.getKeyFrame(0).lerptype, KeyFrameInterpolationStyle::Linear);
    EXPECT_FALSE(p.updateExistingKeyFramesFromCurrentSceneState(10));  // unchanged since
    // The lock protects the key from the live value, which is now 9, so the key stays at 6.
    p.locked = true;
    value = 9.0f;
    EXPECT_FALSE(p.updateExistingKeyFramesFromCurrentSceneState(10));
    EXPECT_EQ(p.sequence.getKeyFrame(0).value, 6.0);

    // Scaling still reaches the keys of a locked property, 6 * 0.5 = 3, while lastValue stands at
    // the live 9 rather than at the scaled key.
    p.scaleKeyFrameValues(0.5f);
    EXPECT_EQ(p.sequence.getKeyFrame(0).value, 3.0);
    EXPECT_EQ(p.lastValue, 9.0);
}

TEST(AnimatedProperty, EvaluationAppliesTheConvertedValue)
{
    int count = 0;
    AnimatedPropertyScalar<int> ints(&count);
    ints.sequence.setValueAtFrameIndex(0.0, 0, KeyFrameInterpolationStyle::Linear);
    ints.sequence.setValueAtFrameIndex(10.0, 10, KeyFrameInterpolationStyle::Linear);
    ints.sequence.setValueAtFrameIndex(-10.0, 20, KeyFrameInterpolationStyle::Linear);
    struct Case {
        float position;
        int stored;
    };
    // Conversion cuts toward zero after interpolation. At 15.25 the fall from 10 to -10 over ten
    // frames has reached 10 - 2 * 5.25 = -0.5, which is stored as 0; at 18 it is 10 - 16 = -6.
    for (const Case& c : {Case{2.9f, 2}, Case{15.25f, 0}, Case{18.0f, -6}}) {
        EXPECT_TRUE(ints.evaluateAndApplyCurrentValuesAtFrame(c.position));
        EXPECT_EQ(count, c.stored) << c.position;
        // lastValue takes the stored integer, so the fraction lost in conversion does not later
        // pass for a change worth recording.
        EXPECT_EQ(ints.lastValue, double(c.stored)) << c.position;
    }

    bool flag = false;
    AnimatedPropertyScalar<bool> flags(&flag);
    flags.sequence.setValueAtFrameIndex(0.0, 0, KeyFrameInterpolationStyle::Linear);
    flags.sequence.setValueAtFrameIndex(1.0, 10, KeyFrameInterpolationStyle::Linear);
    // A bool does not round: a tenth of the way would do as well, since any nonzero value turns it
    // on, and lastValue becomes 1.0 rather than 0.2.
    EXPECT_TRUE(flags.evaluateAndApplyCurrentValuesAtFrame(2.0f));  // 0.2
    EXPECT_TRUE(flag);
    EXPECT_EQ(flags.lastValue, 1.0);

    float value = 4.5f;
    // Without keys nothing is applied, but lastValue still picks up the live value, and a query by
    // frame falls back to it.
    AnimatedPropertyScalar<float> unkeyed(&value);
    EXPECT_FALSE(unkeyed.evaluateAndApplyCurrentValuesAtFrame(3.0f));
    EXPECT_EQ(value, 4.5f);
    EXPECT_EQ(unkeyed.lastValue, 4.5);
    EXPECT_EQ(unkeyed.getValueAtFramePercent(3.0f), 4.5);

    // A lock stops recording, not playback: the key's 8 is written over the live 4.5.
    AnimatedPropertyScalar<float> locked(&value);
    locked.locked = true;
    locked.sequence.setValueAtFrameIndex(8.0, 0, KeyFrameInterpolationStyle::Linear);
    EXPECT_TRUE(locked.evaluateAndApplyCurrentValuesAtFrame(1.0f));
    EXPECT_EQ(value, 8.0f);
    EXPECT_EQ(locked.getValueAtFramePercent(1.0f), 8.0);
}

TEST(AnimatedProperty, PackedForm)
{
    float value = 0;
    AnimatedPropertyScalar<float> p(&value);
    p.uiSelected = true;
    p.sequence.setValueAtFrameIndex(1.0, 0, KeyFrameInterpolationStyle::Spline);
    p.sequence.setValueAtFrameIndex(2.0, 5, KeyFrameInterpolationStyle::Step);
    // The size is exact, 69 bytes for two keys, and the first byte carries uiSelected.
    ASSERT_EQ(p.totalDataSize(), 1u + 4u + 64u);
    std::vector<uint8_t> buffer(p.totalDataSize());
    EXPECT_TRUE(p.packData(buffer.data(), buffer.size()));
    EXPECT_EQ(buffer[0], 1);

    struct Case {
        uint64_t size;
    };
    // packData wants exactly totalDataSize() bytes, so one too few and one too many are both
    // refused. The buffer of 80 is larger than each size claimed.
    for (const Case& c : {Case{68}, Case{70}, Case{0}}) {
        AnimLogWatch log;
        std::vector<uint8_t> other(80);
        EXPECT_FALSE(p.packData(other.data(), c.size)) << c.size;
        EXPECT_NE(log.text().find("AnimatedProperty::packData - offset"), std::string::npos) << c.size;
    }

    float other = 0;
    AnimatedPropertyScalar<float> back(&other);
    EXPECT_TRUE(back.unPackData(buffer.data(), buffer.size()));
    EXPECT_TRUE(back.uiSelected);
    ASSERT_EQ(back.sequence.numKeyFrames(), 2u);
    EXPECT_EQ(back.sequence.getKeyFrame(1).value, 2.0);

    // The sizes cut the 69 bytes at different places: before the flag, just after it, and inside
    // the keys, which start at byte 5.
    for (uint64_t size : {uint64_t(0), uint64_t(3), uint64_t(60)}) {
        // The watch is new for each size, so a message from an earlier pass cannot satisfy this
        // one.
        AnimLogWatch log;
        EXPECT_FALSE(back.unPackData(buffer.data(), size)) << size;
        EXPECT_NE(log.text().find("AnimatedProperty::unPackData - offset"), std::string::npos) << size;
    }
}

TEST(AnimatedProperty, StoredForm)
{
    float value = 0;
    AnimatedPropertyScalar<float> p(&value);
    p.uiSelected = true;
    p.sequence.setValueAtFrameIndex(3.0, 2, KeyFrameInterpolationStyle::Spline);
    MemoryWriteStream stream(256, 4096);
    Serializer serializer(&stream);
    p.write(serializer);
    {
        // Keys stored without their "APData" block still read.
        KeyFrameSequence loose;
        loose.setValueAtFrameIndex(7.0, 1, KeyFrameInterpolationStyle::Linear);
        loose.write(serializer);
    }
    MemoryReadStream in(stream.data, int64_t(stream.length()));
    Serializer reader(&in);
    float a = 0, b = 0;
    AnimatedPropertyScalar<float> first(&a), second(&b);
    // Both properties read from one stream in the order of writing, so the first must consume
    // exactly its own block for the second to start at the loose keys.
    first.read(reader);
    second.read(reader);
    EXPECT_TRUE(first.uiSelected);
    ASSERT_EQ(first.sequence.numKeyFrames(), 1u);
    EXPECT_EQ(first.sequence.getKeyFrame(0).value, 3.0);
    // A bare sequence carries no selection flag, so the property comes back unselected.
    EXPECT_FALSE(second.uiSelected);
    ASSERT_EQ(second.sequence.numKeyFrames(), 1u);
    EXPECT_EQ(second.sequence.getKeyFrame(0).value, 7.0);
}

}  // namespace
}  // namespace qorv
