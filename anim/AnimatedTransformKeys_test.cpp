/*
 * Tests queries that merge the keys of several channels into one timeline, and the setters that
 * write rotation and scale keys. The query tests use channels with staggered frames, so an answer
 * taken from a single channel shows up as wrong. The setter tests key a transform and then read
 * the channels directly, because the stored values are meant to differ from the ones passed in.
 */
#include "anim/ImportedAnimationSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// Keys on two channels: translation X at 0, 4, 9 and rotation Z at 2, 6.
AnimatedTransform transformKeysTwoChannels()
{
    // Neither channel alone gives every answer: the ends come from one, while many neighbours in
    // between come from the other.
    AnimatedTransform t;
    for (uint32_t frame : {0u, 4u, 9u})
        t.channels[AnimatedTransform::TX].setValueAtFrameIndex(double(frame), frame, KeyFrameInterpolationStyle::Linear);
    for (uint32_t frame : {2u, 6u})
        t.channels[AnimatedTransform::RZ].setValueAtFrameIndex(double(frame), frame, KeyFrameInterpolationStyle::Linear);
    return t;
}

TEST(AnimatedTransformKeys, FirstLastAndCounts)
{
    AnimatedTransform empty;
    uint32_t frame = 77;
    EXPECT_FALSE(empty.firstKeyedFrame(&frame));
    EXPECT_FALSE(empty.lastKeyedFrame(&frame));
    EXPECT_EQ(frame, 77u) << "untouched without keys";
    EXPECT_FALSE(empty.isAnimated());
    // Without keys there is no period to loop by, so the position comes back as it went in.
    EXPECT_EQ(empty.getLoopedFramePercent(-3.5f), -3.5f);

    AnimatedTransform t = transformKeysTwoChannels();
    EXPECT_TRUE(t.firstKeyedFrame(&frame));
    EXPECT_EQ(frame, 0u);
    EXPECT_TRUE(t.lastKeyedFrame(&frame));
    EXPECT_EQ(frame, 9u);
    EXPECT_TRUE(t.isAnimated());
    EXPECT_EQ(t.totalKeyFramesUsed(), 5u);
    // The array ends before the key at frame 9, so the length has to keep that key from being
    // written.
    bool marked[8] = {};
    marked[4] = true;
    EXPECT_EQ(t.totalKeyedFrames(marked, 8), 3u) << "0, 2, 6 are new; 4 was marked; 9 lies beyond";
    EXPECT_TRUE(marked[0] && marked[2] && marked[6] && !marked[1]);

    AnimatedTransform still;
    still.channels[AnimatedTransform::SX].setValueAtFrameIndex(1.0, 3, KeyFrameInterpolationStyle::Linear);
    EXPECT_FALSE(still.isAnimated()) << "one keyed frame does not move";
}

TEST(AnimatedTransformKeys, NeighbouringKeysAndLooping)
{
    const AnimatedTransform t = transformKeysTwoChannels();
    struct Case {
        float position;
        bool hasNext;
        uint32_t next;
        bool hasPrevious;
        uint32_t previous;
    };
    // Each channel contributes only the pair of keys around the position. At 7.5 the second
    // channel's key at 6 starts no pair, so the previous frame is 4.
    const Case cases[] = {
        {1.0f, true, 4, true, 0},   // TX pair 0..4; RZ has no pair yet
        {3.0f, true, 4, true, 2},   // TX 0..4, RZ 2..6
        {4.0f, true, 4, true, 2},   // on a key: paired with the key before
        {5.0f, true, 6, true, 4},
        {7.5f, true, 9, true, 4},   // RZ ended
        {9.5f, false, 0, false, 0}, // after every key
    };
    for (const Case& c : cases) {
        uint32_t next = 0, previous = 0;
        EXPECT_EQ(t.nextKeyedFrame(c.position, &next), c.hasNext) << c.position;
        EXPECT_EQ(t.previousKeyedFrame(c.position, &previous), c.hasPrevious) << c.position;
        // The frame is compared only on success, since a failed query leaves it unset.
        if (c.hasNext) {
            EXPECT_EQ(next, c.next) << c.position;
        }
        if (c.hasPrevious) {
            EXPECT_EQ(previous, c.previous) << c.position;
        }
    }
    struct Loop {
        float in, out;
    };
    // The last key at 9 makes the period 10, so 12.5 - 10 = 2.5 and -1 + 10 = 9. Exactly 10 is not
    // beyond the period and stays.
    for (const Loop& l : {Loop{12.5f, 2.5f}, Loop{-1.0f, 9.0f}, Loop{10.0f, 10.0f}, Loop{3.0f, 3.0f}})
        EXPECT_EQ(t.getLoopedFramePercent(l.in), l.out) << l.in;
}

TEST(AnimatedTransformKeys, AdjacentKeysForASmoothCurve)
{
    // The gaps are uneven, so a neighbour picked from the wrong side gives a different list of
    // frames.
    AnimatedTransform t;
    for (uint32_t frame : {2u, 5u, 8u, 12u, 20u})
        t.channels[AnimatedTransform::TY].setValueAtFrameIndex(1.0, frame, KeyFrameInterpolationStyle::Spline);
    struct Case {
        float position;
        bool found;
        std::vector<float> frames;
    };
    // For 15 the inner keys are 12 and 20, and the search from 21 finds nothing, which leaves 20 +
    // 1. For -20 the period of 21 first gives 1, which then wraps like the row above it.
    const Case cases[] = {
        {9.0f, true, {5, 8, 12, 20}},
        {6.0f, true, {2, 5, 8, 12}},
        {3.0f, true, {1, 2, 5, 8}},      // no key before the first: one frame earlier
        {15.0f, true, {8, 12, 20, 21}},  // no key after the last: one frame later
        {1.0f, true, {12, 20, 2, 5}},    // before every key the curve wraps from the end
        {-20.0f, true, {12, 20, 2, 5}},  // looped into the animation first
    };
    for (const Case& c : cases) {
        float out[4] = {};
        EXPECT_EQ(t.adjacentKeyedFramePercents(c.position, out), c.found) << c.position;
        EXPECT_EQ(std::vector<float>(out, out + 4), c.frames) << c.position;
    }
    AnimatedTransform atZero;
    atZero.channels[AnimatedTransform::TX].setValueAtFrameIndex(1.0, 0, KeyFrameInterpolationStyle::Spline);
    float out[4] = {};
    // Position 0.5 lies after the only key, so no pair is found, and a last key at 0 rules out
    // wrapping.
    EXPECT_FALSE(atZero.adjacentKeyedFramePercents(0.5f, out)) << "a single key at frame 0 gives no curve";
    EXPECT_FALSE(AnimatedTransform().adjacentKeyedFramePercents(3.0f, out));
}

TEST(AnimatedTransformKeys, RotationsKeyedOnTheNearestRevolution)
{
    struct Case {
        double there;  // the channel's value at the frame
        double keyed;
        double stored;
    };
    // The stored angle is the requested one shifted by whole turns to within half a turn of the
    // value already there. From 355, the angle 10 becomes 370, a move of 15 instead of 345; from
    // -400, the angle 50 becomes -310. A move of exactly 180 keeps its sign, while 181 turns into
    // -179.
    const Case cases[] = {
        {355.0, 10.0, 370.0}, {10.0, 355.0, -5.0}, {0.0, 180.0, 180.0}, {0.0, 181.0, -179.0},
        {720.0, -5.0, 715.0}, {-400.0, 50.0, -310.0}, {90.0, 90.0, 90.0},
    };
    for (const Case& c : cases) {
        AnimatedTransform t;
        t.channels[AnimatedTransform::RY].setValueAtFrameIndex(c.there, 0, KeyFrameInterpolationStyle::Linear);
        // Only the Y channel has a key beforehand, so only its angle is shifted. The 400 on Z is
        // stored as given and not reduced to 40.
        t.setRotationAtFrameIndex(1, 7.0, c.keyed, 400.0, KeyFrameInterpolationStyle::Linear, true);
        // Index 1 is the key just written, since frame 0 already holds one; on the other two
        // channels the new key is the first.
        EXPECT_DOUBLE_EQ(t.channels[AnimatedTransform::RY].getKeyFrame(1).value, c.stored) << c.there << " " << c.keyed;
        EXPECT_EQ(t.channels[AnimatedTransform::RX].getKeyFrame(0).value, 7.0) << "an unkeyed channel keeps its angle";
        EXPECT_EQ(t.channels[AnimatedTransform::RZ].getKeyFrame(0).value, 400.0);
    }
}

TEST(AnimatedTransformKeys, AVanishingScaleStepsToNothingAndBreaksTheCurveBack)
{
    AnimatedTransform t;
    // Only the Y axis of the second scale is zero, yet that is enough for the whole transform to
    // count as vanished.
    const double one[3] = {1, 1, 1}, zero[3] = {1, 0, 1}, two[3] = {2, 2, 2};
    const double at0[3] = {0, 0, 0}, at8[3] = {8, 0, 0}, at12[3] = {12, 0, 0};
    const double turned[3] = {0, 30, 0}, other[3] = {0, 90, 0};
    t.setDoubleTRSAtFrameIndex(0, at0, turned, one, KeyFrameInterpolationStyle::Spline);
    t.setDoubleTRSAtFrameIndex(8, at8, turned, one, KeyFrameInterpolationStyle::Spline);
    // This call passes a new position and rotation along with the zero scale, so the rows below
    // can show that neither is used while nothing is visible.
    t.setDoubleTRSAtFrameIndex(10, at12, other, zero, KeyFrameInterpolationStyle::Spline);
    t.setDoubleTRSAtFrameIndex(11, at12, other, two, KeyFrameInterpolationStyle::Spline);

    struct Row {
        AnimatedTransform::Channel channel;
        std::vector<uint32_t> frames;
        std::vector<double> values;
        std::vector<KeyFrameInterpolationStyle> styles;
    };
    using S = KeyFrameInterpolationStyle;
    // The X scale goes to 0 at frame 10 though 1 was passed. An extra Linear key at frame 9 holds
    // the old 1, so the curve does not shrink early. Translation and rotation keep their old 8 and
    // 30 at frame 10 and take 12 and 90 only at frame 11, where SplineBreak starts the curve anew
    // instead of easing in from the hidden pose.
    const Row rows[] = {
        {AnimatedTransform::SX, {0, 8, 9, 10, 11}, {1, 1, 1, 0, 2}, {S::Spline, S::Spline, S::Linear, S::Step, S::SplineBreak}},
        {AnimatedTransform::TX, {0, 8, 10, 11}, {0, 8, 8, 12}, {S::Spline, S::Spline, S::Step, S::SplineBreak}},
        {AnimatedTransform::RY, {0, 8, 10, 11}, {30, 30, 30, 90}, {S::Spline, S::Spline, S::Step, S::SplineBreak}},
    };
    for (const Row& row : rows) {
        std::vector<uint32_t> frames;
        std::vector<double> values;
        std::vector<KeyFrameInterpolationStyle> styles;
        for (const KeyFrame& key : t.channels[row.channel].keys()) {
            frames.push_back(key.frame);
            values.push_back(key.value);
            styles.push_back(key.lerptype);
        }
        // Comparing whole lists also catches an extra or missing key, which checks by index could
        // miss.
        EXPECT_EQ(frames, row.frames) << row.channel;
        EXPECT_EQ(values, row.values) << row.channel;
        EXPECT_EQ(styles, row.styles) << row.channel;
    }

    // Vanishing at frame 0 has no frame before to hold.
    AnimatedTransform first;
    // The passed translation of 8 is not stored; the channel had no keys, so its value before was
    // 0.
    first.setDoubleTRSAtFrameIndex(0, at8, turned, zero, KeyFrameInterpolationStyle::Spline);
    EXPECT_EQ(first.channels[AnimatedTransform::SX].numKeyFrames(), 1u);
    EXPECT_EQ(first.channels[AnimatedTransform::TX].getKeyFrame(0).value, 0.0) << "the channel's value before";
}

}  // namespace
}  // namespace qorv
