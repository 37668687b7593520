/*
 * Checks how an AnimationSet turns a list index and a scene time into an imported take and a time
 * inside it. The list runs takes first, then one base pose entry, then the custom clips: with n
 * takes the base pose is n and clip k is n + 1 + k. Sets with takes come from
 * animationSetWithTakes, whose 30 fps lets clip frames be read as seconds by dividing by 30. The
 * tests share no state, but inside a test each step builds on the clips, speed and keys left by
 * the steps before it.
 */
#include "anim/AnimationSet.h"

#include "anim/AnimatedPropertySet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// A set with takes of the given lengths at 30 fps, each with one record of that many frames.
AnimationSet animationSetWithTakes(std::initializer_list<double> lengths)
{
    AnimationSet set;
    for (double length : lengths) {
        ImportedAnimation take;
        take.name = "Take " + std::to_string(set.importedAnimation.animations.size());
        // Must come before frameCount is copied to the Root record below, which would otherwise
        // get the count of a take without timing.
        take.setPlaybackTiming(0, length, 30.0f);
        take.allocObjects(2);
        take.objects[0].realName = "Root";
        take.objects[1].realName = "Arm";
        take.objects[0].frameCount = take.frameCount;
        set.importedAnimation.animations.push_back(std::move(take));
    }
    return set;
}

TEST(AnimationSet, ANewSetHasOneClipAndNoAnimation)
{
    AnimationSet set;
    ASSERT_EQ(set.customClips.size(), 1u);
    EXPECT_EQ(set.customClips[0].name, "Custom #1");
    EXPECT_EQ(set.customClips[0].firstFrame, 0u);
    EXPECT_EQ(set.customClips[0].lastFrame, 5u);
    EXPECT_EQ(set.speed, 1.0f);
    EXPECT_TRUE(set.loop);
    EXPECT_FALSE(set.hasAnimationData());
    EXPECT_FALSE(set.hasAnimation(-1));
    EXPECT_EQ(set.getImportedAnimationIndex(-1), -1);
    // Start values unlike the expected results show that a failed query writes -1 into take
    // instead of leaving it alone.
    int take = 7;
    float time = 3;
    EXPECT_FALSE(set.queryAnimationState(nullptr, 30, 1.0f, take, time, -1));
    EXPECT_EQ(take, -1);
    EXPECT_EQ(set.getLoopedAnimationTime(0, 1.0f), 0.0f);
}

// Three takes and two clips share one index space; the base pose names no take.
TEST(AnimationSet, ListIndicesOfTakesBasePoseAndClips)
{
    AnimationSet set = animationSetWithTakes({2.0, 3.0, 4.0});
    // Clip 0 now covers frames 0 to 30, 1 s, at list index 4. The clip added next lands at index 5
    // with frames 0 to 0, not the 0 to 5 of a new set's first clip.
    set.customClips[0].lastFrame = 30;
    set.addCustomAnimation();
    const std::vector<std::string> expected = {"Take 0", "Take 1", "Take 2", "Base Pose(None)", "Custom #1",
                                               "Custom #2"};
    EXPECT_EQ(set.listNames(), expected);
    const struct {
        int index;
        bool has;
        int take;
        uint32_t first, last;
        float length;
    } cases[] = {
        {0, true, 0, 0, 60, 2.0f}, {2, true, 2, 0, 120, 4.0f}, {3, false, 3, 0, 0, 0.0f},
        {4, true, 0, 0, 30, 1.0f}, {5, true, 0, 0, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(set.hasAnimation(c.index), c.has);
        // The base pose yields 3, one past the last take, so the result must be checked before it
        // indexes the takes. Both clips yield take 0.
        EXPECT_EQ(set.getImportedAnimationIndex(c.index), c.take);
        // Starting at 99 proves that the base pose and the empty clip write their zeros.
        uint32_t first = 99, last = 99;
        set.getSelectedAnimationFrames(c.index, first, last);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        EXPECT_FLOAT_EQ(set.getAnimationLength(c.index), c.length);
    }
    set.selectedAnimation = 3;
    int take = -1;
    float time = 5;
    // The -1 at the end makes the query use selectedAnimation. The base pose counts as a success
    // here although hasAnimation(3) is false.
    EXPECT_TRUE(set.queryAnimationState(nullptr, 30, 1.0f, take, time, -1));
    EXPECT_EQ(take, 3);
    EXPECT_EQ(time, 0.0f) << "the base pose is time 0";

    EXPECT_TRUE(set.deleteCustomAnimation(0));
    // Deletion counts positions in customClips, not list indices. One clip is left by now, so
    // position 1 is past the end.
    EXPECT_FALSE(set.deleteCustomAnimation(1));
    ASSERT_EQ(set.customClips.size(), 1u);
    EXPECT_EQ(set.customClips[0].name, "Custom #2");
}

// Looping by speed: wraps, plays backwards, and refuses what would poison a pose.
TEST(AnimationSet, LoopedTimesOfTakesAndClips)
{
    // Two takes put the base pose at index 2 and the clips at 3 and 4.
    AnimationSet set = animationSetWithTakes({2.0, 0.0});
    set.customClips[0] = {"Walk", 15, 45, 0.0f};  // 0.5 s .. 1.5 s of take 0
    set.addCustomAnimation();                      // frames 0..0: empty
    const struct {
        int index;
        float speed, time, expected;
    } cases[] = {
        {0, 1.0f, 0.5f, 0.5f},         {0, 1.0f, 2.5f, 0.5f},  {0, -1.0f, 0.25f, 1.75f}, {0, 2.0f, 1.5f, 1.0f},
        {1, 1.0f, 0.7f, 0.0f},  // a take of length 0
        {3, 1.0f, 0.25f, 0.75f},       {3, 1.0f, 1.25f, 0.75f}, {3, -1.0f, 0.25f, 1.25f},
        {4, 1.0f, 0.5f, 0.0f},  // an empty clip
        {0, NAN, 0.5f, 0.0f},          {0, 1.0f, INFINITY, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " speed " << c.speed << " time " << c.time);
        set.speed = c.speed;
        // Speed scales the time before it wraps: take 0 at speed 2 and 1.5 s gives 3 s, which
        // wraps over 2 s to 1 s. A clip wraps over its own length and then adds its start: index 3
        // at speed -1 and 0.25 s gives -0.25, wrapped to 0.75, plus 0.5 is 1.25.
        EXPECT_NEAR(set.getLoopedAnimationTime(c.index, c.time), c.expected, 1e-6);
    }
    set.speed = 1.0f;
    EXPECT_NEAR(set.getAnimationTimeAtPercent(3, 0.5f), 1.0f, 1e-6);
    EXPECT_EQ(set.getAnimationTimeAtPercent(4, 0.5f), 0.0f);
    set.customClips[0].lastFrame = 90;  // 3 s: past take 0's end
    // The clip now lasts 2.5 s from 0.5 s, so the two calls reach 0.5 + 2.2 = 2.7 s and 0.5 + 0.9
    // * 2.5 = 2.75 s. Both lie beyond the take's 2 s and must give 0, not the take's end.
    EXPECT_EQ(set.getLoopedAnimationTime(3, 2.2f), 0.0f);
    EXPECT_EQ(set.getAnimationTimeAtPercent(3, 0.9f), 0.0f);
    EXPECT_EQ(set.getLoopedAnimationTime(9, 0.5f), 0.0f) << "a clip index past the list";

    set.customClips[0] = {"Walk", 30, 60, 0.0f};
    set.speed = 2.0f;
    // A stored length is playing time: 30 frames at 30 fps last 1 s, and speed 2 halves that to
    // 0.5. Speed 0 further down must give 0 rather than a division by zero.
    set.refreshAnimationLengths(30.0f);
    EXPECT_FLOAT_EQ(set.customClips[0].length, 0.5f);
    EXPECT_EQ(set.customClips[1].length, 0.0f);
    set.speed = 0.0f;
    set.refreshAnimationLengths(30.0f);
    EXPECT_EQ(set.customClips[0].length, 0.0f);
}

// The end of each play-through shows the last frame (the timeline's last frame lands on
// the take's end); just past it the entry starts again, and backwards it ends at the start.
TEST(AnimationSet, EndOfAPlayThroughShowsTheLastFrame)
{
    AnimationSet set = animationSetWithTakes({2.0});
    set.customClips[0] = {"Walk", 15, 45, 0.0f};  // 0.5 s .. 1.5 s of take 0
    const struct {
        int index;
        float speed, time, expected;
    } cases[] = {
        {0, 1.0f, 2.0f, 2.0f}, {0, 1.0f, 4.0f, 2.0f}, {0, 1.0f, 2.25f, 0.25f}, {0, 1.0f, 0.0f, 0.0f},
        {0, -1.0f, 2.0f, 0.0f}, {2, 1.0f, 1.0f, 1.5f},  {2, 1.0f, 1.25f, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " speed " << c.speed << " time " << c.time);
        set.speed = c.speed;
        // A plain remainder would fail here: 4 s over a 2 s take leaves 0, yet the end, 2 s, is
        // expected, while time 0 itself stays 0. For the clip, 1 s shows its end at 1.5 s and 1.25
        // s is 0.25 s into the next round, at 0.75 s.
        EXPECT_NEAR(set.getLoopedAnimationTime(c.index, c.time), c.expected, 1e-6);
    }
}

// Keys on the model's controls: "AnimationProgress" places the time by its fraction,
// "CurrentAnimation" restarts the clock at its last key before the time.
TEST(AnimationSet, ControlKeysSteerTheTakeTime)
{
    AnimationSet set = animationSetWithTakes({10.0});
    AnimatedPropertySet controls;
    unsigned int current = 0;
    float progress = 0;
    ASSERT_TRUE(controls.registerAnimatedProperty("CurrentAnimation", current, nullptr, "Current Animation"));
    ASSERT_TRUE(controls.registerAnimatedProperty("AnimationProgress", progress, nullptr, "Animation Progress"));
    int take = -1;
    float time = 0;
    // Neither control has a key yet, so the scene time passes through unchanged.
    ASSERT_TRUE(set.queryAnimationState(&controls, 30, 1.5f, take, time, -1));
    EXPECT_FLOAT_EQ(time, 1.5f);
    ASSERT_TRUE(set.queryAnimationState(&controls, 30, -4.0f, take, time, -1));
    EXPECT_EQ(time, 0.0f) << "scene times before 0 clamp";

    // Frame 30 is 1 s at 30 fps, so scene time 1.5 s leaves 0.5 s on the clock. The query at 0.5 s
    // expects the same number for another reason: no key lies before it.
    controls.findAnimatedProperty("CurrentAnimation")->sequence.setValueAtFrameIndex(0, 30, KeyFrameSequence::Step);
    ASSERT_TRUE(set.queryAnimationState(&controls, 30, 1.5f, take, time, -1));
    EXPECT_FLOAT_EQ(time, 0.5f);
    ASSERT_TRUE(set.queryAnimationState(&controls, 30, 0.5f, take, time, -1));
    EXPECT_FLOAT_EQ(time, 0.5f) << "before the key the clock runs from 0";
    ASSERT_TRUE(set.queryAnimationState(&controls, 0, 1.5f, take, time, -1));
    EXPECT_FLOAT_EQ(time, 1.5f) << "no frame rate: the keys cannot be placed";

    controls.findAnimatedProperty("AnimationProgress")->sequence.setValueAtFrameIndex(0, 0, KeyFrameSequence::Linear);
    // The bound variable decides, not the key's value 0: the fraction of 2.25 is 0.25, and 0.25 of
    // the 10 s take is 2.5 s. The CurrentAnimation key at frame 30 is still there and would give
    // 0.5 s, so progress takes precedence.
    progress = 2.25f;
    ASSERT_TRUE(set.queryAnimationState(&controls, 30, 1.5f, take, time, -1));
    EXPECT_EQ(take, 0);
    EXPECT_FLOAT_EQ(time, 2.5f);
}

// With lookupPartsByName off, findPartIndex succeeds and leaves the caller's index alone, so 7
// survives. With it on, the index is the position of the name among the take's objects.
TEST(AnimationSet, PartsByNameOnlyWhenAsked)
{
    AnimationSet set = animationSetWithTakes({1.0});
    uint32_t part = 7;
    EXPECT_TRUE(set.findPartIndex("Arm", part));
    EXPECT_EQ(part, 7u);
    set.lookupPartsByName = true;
    EXPECT_TRUE(set.findPartIndex("Arm", part));
    EXPECT_EQ(part, 1u);
    // Names match whole, and a failed lookup keeps the index from the last success.
    EXPECT_FALSE(set.findPartIndex("Ar", part));
    EXPECT_FALSE(set.findPartIndex(nullptr, part));
    EXPECT_EQ(part, 1u);
}

// The owner's "CurrentAnimation" ranges over the list: 0 to takes + clips.
TEST(AnimationSet, CurrentAnimationRangesOverTheList)
{
    AnimatedPropertySet controls;
    uint32_t selected = 0;
    controls.registerAnimatedProperty("CurrentAnimation", selected, static_cast<PropertyGroup*>(nullptr), "Current");
    AnimatedProperty* current = controls.findAnimatedProperty("CurrentAnimation", nullptr, true);
    ASSERT_NE(current, nullptr);
    AnimationSet set;
    set.setUILimits(&controls);
    EXPECT_EQ(current->maxValue, 0.0f) << "without takes nothing changes";
    // Assignment replaces the clips too, so the set is back to one clip before the next is added.
    set = animationSetWithTakes({2.0, 3.0});
    set.addCustomAnimation();
    set.setUILimits(&controls);
    EXPECT_EQ(current->minValue, 0.0f);
    EXPECT_EQ(current->maxValue, 4.0f);  // take 0, take 1, base pose, clip 0, clip 1
    // No expectation follows: a null property set just has to be accepted.
    set.setUILimits(nullptr);
}

}  // namespace
}  // namespace qorv
