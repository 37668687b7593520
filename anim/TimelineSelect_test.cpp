// The playback-range selector: regions along the bar, handle drags that keep the smallest
// range, the range dragged as a whole within the sequence, and presses beside the range.

#include "anim/TimelineSelect.h"

#include "anim/Timeline.h"
#include "app/Input.h"
#include "gui/GUIDraw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// A 300-frame timeline with the range 100 .. 199 under a selector whose handles are 10
// points wide; the bar is 300 points between the handles' halves (local x = bar x + 5).
struct RangeSelectTest {
    RangeSelectTest()
    {
        GUIDraw::setTextureSize("animationtimelineselectorlefthandle.tga", 10, 20, false);
        GUIDraw::setTextureSize("animationtimelineselectorrighthandle.tga", 10, 20, false);
        timeline.setSelectedStartFrameIndex(100);
        timeline.setSelectedEndFrameIndex(199);
        select = new TimelineSelect(&timeline);
        select->setBounds(GUIRect(0.0f, 0.0f, 300.0f, 20.0f));
        select->setTotalRange(0.0f, 299.0f);
        select->setSelectionRange(100.0f, 199.0f);
        select->callback = ControlCallback([](Control*, void* user) { ++*static_cast<int*>(user); }, &calls);
    }
    // A parent-space x for a local one.
    float parentX(float local) const { return select->getBounds().getX0() + local; }
    // The local x of a value.
    float localOf(float value) const { return value / 299.0f * select->getBounds().getWidth(); }
    Timeline timeline;
    SmartReference<TimelineSelect> select;
    int calls = 0;
    Input input;
};

TEST(TimelineSelect, RegionsFollowTheTimelinesRange)
{
    RangeSelectTest t;
    EXPECT_EQ(t.select->getBounds().getWidth(), 310.0f);
    const struct {
        float local;
        TimelineSelect::Region region;
    } cases[] = {{50.0f, TimelineSelect::LeftOfRange},  {102.0f, TimelineSelect::OnStartHandle},
                 {150.0f, TimelineSelect::InsideRange}, {202.0f, TimelineSelect::OnEndHandle},
                 {260.0f, TimelineSelect::RightOfRange}};
    for (const auto& c : cases)
        EXPECT_EQ(t.select->findRegion(c.local), c.region) << c.local;
}

TEST(TimelineSelect, DragsKeepTheRangeWithinItsLimits)
{
    static std::vector<std::string> hints;
    TimelineSelect::SetUndoHintHook = [](const char* label) { hints.push_back(label); };

    // The start handle dragged onto the end stops two frames before it.
    RangeSelectTest start;
    start.select->mouseDown(Input::LMB, start.parentX(102.0f), 10.0f, start.input);
    EXPECT_TRUE(start.select->draggingStart);
    for (float value = 150.0f; value <= 260.0f; value += 10.0f)
        start.select->mouseDrag(Input::LMB, start.parentX(start.localOf(value)), 10.0f, 0.0f, 0.0f, start.input);
    EXPECT_LT(start.select->rangeStart, start.select->rangeEnd - 2.0f);
    EXPECT_GE(start.select->rangeStart, 190.0f);
    EXPECT_EQ(start.select->rangeEnd, 199.0f);
    EXPECT_EQ(hints.back(), "Set Playback Start");
    start.select->mouseUp(Input::LMB, 0.0f, 0.0f, start.input);
    EXPECT_FALSE(start.select->draggingStart);

    // The whole range dragged far right stops at the sequence's end, keeping its length.
    RangeSelectTest region;
    region.select->mouseDown(Input::LMB, region.parentX(150.0f), 10.0f, region.input);
    EXPECT_TRUE(region.select->draggingRegion);
    region.select->mouseDrag(Input::LMB, region.parentX(300.0f), 10.0f, 500.0f, 0.0f, region.input);
    EXPECT_EQ(region.select->rangeEnd, 299.0f);
    EXPECT_EQ(region.select->rangeStart, 200.0f);
    region.select->mouseDrag(Input::LMB, region.parentX(0.0f), 10.0f, -2000.0f, 0.0f, region.input);
    EXPECT_EQ(region.select->rangeStart, 0.0f);
    EXPECT_EQ(region.select->rangeEnd, 99.0f);
    EXPECT_EQ(hints.back(), "Adjust Playback Region");

    // A press left of the range moves its start there and goes on as a start drag.
    RangeSelectTest beside;
    const int before = beside.calls;
    beside.select->mouseDown(Input::LMB, beside.parentX(beside.localOf(40.0f)), 10.0f, beside.input);
    EXPECT_NEAR(beside.select->rangeStart, 40.0f, 1e-3f);
    EXPECT_TRUE(beside.select->draggingStart);
    EXPECT_EQ(beside.calls, before + 1);
    // The end handle dragged below the start stops two frames after it.
    RangeSelectTest end;
    end.select->mouseDown(Input::LMB, end.parentX(202.0f), 10.0f, end.input);
    EXPECT_TRUE(end.select->draggingEnd);
    end.select->mouseDrag(Input::LMB, end.parentX(end.localOf(101.0f)), 10.0f, 0.0f, 0.0f, end.input);
    EXPECT_GT(end.select->rangeEnd, 102.0f);
    TimelineSelect::SetUndoHintHook = nullptr;
}

}  // namespace
}  // namespace qorv
