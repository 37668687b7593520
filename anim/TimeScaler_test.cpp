// The time scaler: spans marked, grabbed and dragged on the ruler, and the release moving
// every key of the scene's objects and materials (or the sequence length without keys).

#include "anim/TimeScaler.h"

#include "anim/AnimTestSupport.h"
#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/Timeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// A property set with one float property keyed at the frames given.
struct TimeScalerKeyedSet {
    explicit TimeScalerKeyedSet(const std::vector<uint32_t>& frames)
    {
        set.registerAnimatedProperty("Value", value, nullptr, nullptr);
        for (const uint32_t f : frames)
            set.getAnimatedProperty(0)->sequence.setValueAtFrameIndex(double(f), f, KeyFrameSequence::Linear);
    }
    std::vector<uint32_t> frames() const
    {
        std::vector<uint32_t> out;
        for (const KeyFrame& key : set.getAnimatedProperty(0)->sequence.keys())
            out.push_back(key.frame);
        return out;
    }
    float value = 0.0f;
    AnimatedPropertySet set;
};

float timeScalerPixelOf(int32_t frame) { return 4.0f * float(frame); }

// Marks the span first .. last as two Shift clicks do (the first release moves nothing).
void timeScalerMarkSpan(TimeScaler& scaler, Timeline& timeline, int32_t first, int32_t last)
{
    ASSERT_TRUE(scaler.clickAtFrame(first));
    EXPECT_TRUE(scaler.draggingEnd);
    EXPECT_FALSE(scaler.applyTimeScale(timeline, {}));
    ASSERT_TRUE(scaler.clickAtFrame(last));
    EXPECT_EQ(scaler.spanStart, first);
    EXPECT_EQ(scaler.spanEnd, last);
    EXPECT_EQ(scaler.anchorStart, first);
    EXPECT_EQ(scaler.anchorEnd, last);
}

// Hovers an end of the span, grabs it and drags it to a frame.
void timeScalerDragEnd(TimeScaler& scaler, int32_t from, int32_t to)
{
    ASSERT_TRUE(scaler.checkMouseOver(&timeScalerPixelOf, from));
    ASSERT_TRUE(scaler.clickAtFrame(from));
    ASSERT_TRUE(scaler.isSelected());
    scaler.dragAtFrame(to);
    EXPECT_TRUE(scaler.isScaling());
}

TEST(TimeScaler, ReleasingADraggedEndMovesTheKeys)
{
    const struct {
        const char* what;
        int32_t first, last, from, to;
        std::vector<uint32_t> keys, moved;
    } cases[] = {
        {"end stretched 10..20 to 10..30", 10, 20, 20, 30, {5, 10, 15, 20, 25}, {5, 10, 20, 30, 35}},
        {"start dragged 10..20 to 15..20", 10, 20, 10, 15, {5, 12, 25}, {10, 16, 25}},
        {"keys landing on one frame", 10, 20, 20, 11, {12, 14}, {10, 11}},
        {"end pulled past the sequence", 10, 20, 20, 40, {15, 290}, {25, 310}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Timeline timeline;
        TimeScaler scaler;
        TimeScalerKeyedSet object(c.keys), material(c.keys);
        timeScalerMarkSpan(scaler, timeline, c.first, c.last);
        timeScalerDragEnd(scaler, c.from, c.to);
        EXPECT_TRUE(scaler.applyTimeScale(timeline, {{&object.set}, {&material.set}}));
        EXPECT_EQ(object.frames(), c.moved);
        EXPECT_EQ(material.frames(), c.moved);
        EXPECT_FALSE(scaler.isSelected());
        EXPECT_EQ(scaler.anchorStart, scaler.spanStart);
        EXPECT_EQ(scaler.anchorEnd, scaler.spanEnd);
        EXPECT_GT(timeline.totalFrames, c.moved.back());
    }
}

// A first Shift click at 50 dragged to 80: keys after 50 shift by 30, the key at 50 stays.
TEST(TimeScaler, AFirstClickDraggedOutShiftsTheKeysAfterIt)
{
    Timeline timeline;
    TimeScaler scaler;
    TimeScalerKeyedSet object({20, 50, 60});
    ASSERT_TRUE(scaler.clickAtFrame(50));
    scaler.dragAtFrame(80);
    EXPECT_TRUE(scaler.applyTimeScale(timeline, {{&object.set}, {}}));
    EXPECT_EQ(object.frames(), (std::vector<uint32_t>{20, 50, 90}));
    EXPECT_EQ(scaler.firstKeyFrame, 20u);
    EXPECT_EQ(scaler.lastKeyFrame, 90u);
    scaler.reset();  // Shift released
    EXPECT_EQ(scaler.spanStart, -1);
    EXPECT_EQ(scaler.spanEnd, -1);
    EXPECT_EQ(scaler.anchorStart, -1);
    EXPECT_FALSE(scaler.checkMouseOver(&timeScalerPixelOf, 50));
}

// Without keys only the sequence length changes; a length that would not stay above 0
// is refused with a warning.
TEST(TimeScaler, WithoutKeysTheSequenceLengthChanges)
{
    Timeline timeline;
    TimeScaler scaler;
    timeScalerMarkSpan(scaler, timeline, 10, 20);
    timeScalerDragEnd(scaler, 20, 40);
    EXPECT_TRUE(scaler.applyTimeScale(timeline, {}));
    EXPECT_EQ(timeline.totalFrames, 320u);

    TimeScaler far;
    timeScalerMarkSpan(far, timeline, 0, 1000);
    ASSERT_TRUE(far.checkMouseOver(&timeScalerPixelOf, 0));
    ASSERT_TRUE(far.clickAtFrame(0));
    far.dragAtFrame(1000);
    AnimLogWatch log;
    EXPECT_TRUE(far.applyTimeScale(timeline, {}));
    EXPECT_EQ(timeline.totalFrames, 320u);
    EXPECT_NE(log.text().find("TimeScaler::applyTimeScale pre/post shift 1000/0 results in -680 frames"),
              std::string::npos)
        << log.text();
}

// Presses that redefine the span replace its nearer end; a press while a handle is in
// hand, or at no frame, changes nothing; an unmoved release applies nothing.
TEST(TimeScaler, PressesReplaceTheNearerEnd)
{
    Timeline timeline;
    const struct {
        int32_t press, start, end;
    } cases[] = {{5, 5, 20}, {12, 12, 20}, {16, 10, 16}, {30, 10, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        TimeScaler scaler;
        timeScalerMarkSpan(scaler, timeline, 10, 20);
        EXPECT_FALSE(scaler.clickAtFrame(-1));
        ASSERT_TRUE(scaler.clickAtFrame(c.press));
        EXPECT_EQ(scaler.spanStart, c.start);
        EXPECT_EQ(scaler.spanEnd, c.end);
        EXPECT_FALSE(scaler.isSelected());
    }
    TimeScaler held;
    ASSERT_TRUE(held.clickAtFrame(7));
    EXPECT_FALSE(held.clickAtFrame(9));
    EXPECT_EQ(held.spanEnd, 7);

    // Mapping refused below frame 0, the frame untouched.
    TimeScaler scaler;
    scaler.anchorStart = 10;
    scaler.anchorEnd = 20;
    scaler.spanStart = 5;
    scaler.spanEnd = 20;
    uint32_t frame = 2;
    float position = 2.0f;
    AnimLogWatch log;
    EXPECT_FALSE(scaler.scaleFrame(frame, position));
    EXPECT_EQ(frame, 2u);
    EXPECT_NE(log.text().find("TimeScaler::scaleFrame bad negative shift"), std::string::npos);
}

// Dragging the start left past frame 0's room shifts every key up, so the first key stays
// at frame 0 or later.
TEST(TimeScaler, KeysNeverMoveBelowFrameZero)
{
    Timeline timeline;
    TimeScaler scaler;
    TimeScalerKeyedSet object({2, 15, 30});
    timeScalerMarkSpan(scaler, timeline, 10, 20);
    timeScalerDragEnd(scaler, 10, 0);
    EXPECT_TRUE(scaler.applyTimeScale(timeline, {{&object.set}, {}}));
    const std::vector<uint32_t> frames = object.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_LT(frames[0], frames[1]);
    EXPECT_LT(frames[1], frames[2]);
}

}  // namespace
}  // namespace qorv
