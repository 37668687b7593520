// The timeline's ruler: tick and label steps, frames under the mouse, scrubbing, the Ctrl
// double click on a keyed frame, the read-out, and the time scaler under Shift.

#include "anim/TimelineView.h"

#include "anim/AnimTestSupport.h"
#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/TimeScaler.h"
#include "anim/Timeline.h"
#include "app/Input.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// 600 pixels: a 300-frame sequence at 30 fps shows a tick on every second frame and a
// label every second; 3000 frames a tick every 32 frames and a label every 10 s.
TEST(TimelineView, TickAndLabelSteps)
{
    const struct {
        float frames, seconds;
        uint32_t tick, label;
    } cases[] = {{300.0f, 10.0f, 2, 1}, {3000.0f, 100.0f, 32, 10}, {30.0f, 1.0f, 1, 1}, {30000.0f, 1000.0f, 256, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(TimelineView::frameTickStep(600.0f, c.frames), c.tick) << c.frames;
        EXPECT_EQ(TimelineView::secondsLabelStep(600.0f, c.seconds), c.label) << c.seconds;
    }
}

TEST(TimelineView, ScrubbingAndDoubleClicks)
{
    Timeline timeline;
    timeline.setSelectedEndFrameIndex(99);
    SmartReference<TimelineView> view(new TimelineView(&timeline));
    view->setBounds(GUIRect(0.0f, 0.0f, 600.0f, 20.0f));
    int changes = 0;
    std::vector<uint32_t> selectedAt;
    view->hooks.sceneChanged = [&] { ++changes; };
    view->hooks.selectAllKeyFramesAtFrame = [&](uint32_t frame) { selectedAt.push_back(frame); };
    view->setKeyFrameTicks({60, 30, 30, 90});
    EXPECT_EQ(view->keyFrameTicks, (std::vector<uint32_t>{30, 60, 90}));
    Input input;

    // Frames 0 .. 99 over 600 points; past the right edge is one past the last shown.
    view->mouseDown(Input::LMB, 183.0f, 10.0f, input);
    EXPECT_TRUE(view->scrubbing);
    EXPECT_EQ(timeline.currentFrame, 30u);
    view->mouseDrag(Input::LMB, 900.0f, 10.0f, 0.0f, 0.0f, input);
    EXPECT_EQ(timeline.currentFrame, 100u);
    EXPECT_EQ(changes, 2);
    view->mouseUp(Input::LMB, 900.0f, 10.0f, input);
    EXPECT_FALSE(view->scrubbing);
    EXPECT_EQ(view->doubleClickTimer, 0.33f);

    // A Ctrl click on a keyed frame within 0.33 s selects its keys; a slower one does not.
    view->ctrlDown = true;
    AppClockTest::tickAt(1000.0, -1.0f);
    AppClockTest::tickAt(1000.25, -1.0f);
    view->animateSelf();
    view->mouseDown(Input::LMB, 183.0f, 10.0f, input);
    view->mouseUp(Input::LMB, 183.0f, 10.0f, input);
    EXPECT_EQ(selectedAt, (std::vector<uint32_t>{30}));
    AppClockTest::tickAt(1000.625, -1.0f);
    view->animateSelf();
    view->mouseDown(Input::LMB, 183.0f, 10.0f, input);
    EXPECT_EQ(selectedAt.size(), 1u);
    AppClockTest::reset();

    EXPECT_EQ(view->nextKeyedFrame(90), 90u);
    EXPECT_EQ(view->previousKeyedFrame(60), 30u);
    view->setKeyFrameTicks({});
    EXPECT_EQ(view->nextKeyedFrame(12), 12u);

    // The read-out: frame 95 at 30 fps is 0:03 and the sixth frame of that second.
    timeline.setCurrentFrame(95);
    EXPECT_EQ(TimelineView::readout(timeline), "0:03.06");
    timeline.setSelectedEndFrameIndex(299);
    timeline.setCurrentFrame(0);
    EXPECT_EQ(TimelineView::readout(timeline), "0:00.01");
}

// With Shift held a press marks the time scaler's span, a drag pulls its end, and the
// release moves the keys the window hands over.
TEST(TimelineView, ShiftDragsStretchTheKeys)
{
    Timeline timeline;
    timeline.setSelectedEndFrameIndex(99);
    SmartReference<TimelineView> view(new TimelineView(&timeline));
    view->setBounds(GUIRect(0.0f, 0.0f, 600.0f, 20.0f));
    float value = 0.0f;
    AnimatedPropertySet set;
    set.registerAnimatedProperty("Value", value, nullptr, nullptr);
    set.getAnimatedProperty(0)->sequence.setValueAtFrameIndex(1.0, 15, KeyFrameInterpolationStyle::Linear);
    int moved = 0;
    view->hooks.scaledSets = [&] { return TimeScaler::PropertySets{{&set}, {}}; };
    view->hooks.keysMoved = [&] { ++moved; };
    Input input;
    input.prepare();
    input.keyEvent(Input::Shift, true);
    input.finalize(0.0);
    view->globalInputKey(input);
    ASSERT_TRUE(view->shiftDown);
    view->mouseDown(Input::LMB, 60.0f, 10.0f, input);  // frame 10
    EXPECT_EQ(view->timeScaler.spanStart, 10);
    view->mouseDrag(Input::LMB, 120.0f, 10.0f, 0.0f, 0.0f, input);  // frame 20
    EXPECT_EQ(view->timeScaler.spanEnd, 20);
    EXPECT_EQ(timeline.currentFrame, 0u);  // no scrubbing under Shift
    view->mouseUp(Input::LMB, 120.0f, 10.0f, input);
    EXPECT_EQ(set.getAnimatedProperty(0)->sequence.keys()[0].frame, 25u);
    EXPECT_EQ(moved, 1);
    // Releasing Shift clears the span.
    input.prepare();
    input.keyEvent(Input::Shift, false);
    input.finalize(0.0);
    view->globalInputKey(input);
    EXPECT_EQ(view->timeScaler.spanStart, -1);
}

// Drawn on a 600-point inner width over the whole 300-frame sequence: a frame tick on
// every second frame, a label marker every second, the keyed frame's tick at least its
// marker wide, the current frame's marker centred on its frame.
TEST(TimelineView, DrawsTheTicksOfTheVisibleFrames)
{
    auto recorder = std::make_unique<GUIDrawRecorder>();
    GUIDrawRecorder* rec = recorder.get();
    GUIDraw::setBackend(std::move(recorder));
    GUIDraw::setTextureSize("animationtimelineviewframesmarker.tga", 1, 6, false);
    GUIDraw::setTextureSize("animationtimelineviewkeyedframesmarker.tga", 3, 8, false);
    GUIDraw::setTextureSize("animationtimelineviewsecondsmarker.tga", 1, 10, false);
    GUIDraw::setTextureSize("animationtimelineviewframemarker.tga", 5, 20, false);
    Timeline timeline;
    timeline.setCurrentFrame(150);
    SmartReference<TimelineView> view(new TimelineView(&timeline));
    view->showWholeSequence = true;
    view->setBounds(GUIRect(0.0f, 0.0f, 602.0f, 21.0f));
    view->setKeyFrameTicks({30});
    GUIDraw::beginScene(false);
    view->drawSelf();
    GUIDraw::endScene();
    const auto rectsOf = [&](const char* name) {
        std::vector<GUIRect> rects;
        for (const GUIDrawRecorder::Draw& d : rec->draws)
            if (d.texture && d.texture->name.find(name) != std::string::npos)
                rects.insert(rects.end(), d.rects.begin(), d.rects.end());
        return rects;
    };
    const std::vector<GUIRect> frames = rectsOf("viewframesmarker.tga");
    ASSERT_EQ(frames.size(), 150u);
    EXPECT_EQ(frames[0].getX0(), 1.5f);
    EXPECT_EQ(frames[1].getX0(), 5.5f);
    EXPECT_EQ(frames[1].getHeight(), 6.0f);
    EXPECT_EQ(rectsOf("viewsecondsmarker.tga").size(), 11u);
    const std::vector<GUIRect> keyed = rectsOf("viewkeyedframesmarker.tga");
    ASSERT_EQ(keyed.size(), 1u);
    EXPECT_EQ(keyed[0].getX0(), 62.5f);
    EXPECT_EQ(keyed[0].getWidth(), 3.0f);
    const std::vector<GUIRect> current = rectsOf("viewframemarker.tga");
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0].getCenterX(), 302.5f);
    GUIDraw::setBackend(nullptr);
}

// The time scaler's span on the ruler: a 2-pixel line with one end marked; with both
// its background, its edge strips and the handle under the mouse (pressed while
// dragged). Dragging the end draws the keyed tick past it again where the stretch puts
// it: 30 frames later, 60 pixels on.
TEST(TimelineView, DrawsTheTimeScalerSpanHandlesAndStretchPreview)
{
    auto recorder = std::make_unique<GUIDrawRecorder>();
    GUIDrawRecorder* rec = recorder.get();
    GUIDraw::setBackend(std::move(recorder));
    GUIDraw::setTextureSize("timestretchbackground.tga", 4, 4, false);
    GUIDraw::setTextureSize("timestretchlefthandle.tga", 8, 16, false);
    GUIDraw::setTextureSize("timestretchrighthandle.tga", 8, 16, false);
    GUIDraw::setTextureSize("timestretchrighthandleclicked.tga", 8, 16, false);
    GUIDraw::setTextureSize("animationtimelineviewkeyedframesmarker.tga", 3, 8, false);
    Timeline timeline;
    SmartReference<TimelineView> view(new TimelineView(&timeline));
    view->showWholeSequence = true;
    view->setBounds(GUIRect(0.0f, 0.0f, 602.0f, 21.0f));
    view->setKeyFrameTicks({100});
    const auto rectsOf = [&](const char* name) {
        rec->draws.clear();
        GUIDraw::beginScene(false);
        view->drawSelf();
        GUIDraw::endScene();
        std::vector<GUIRect> rects;
        for (const GUIDrawRecorder::Draw& d : rec->draws)
            if (d.texture && d.texture->name == std::string("data/gui/control/") + name)
                rects.insert(rects.end(), d.rects.begin(), d.rects.end());
        return rects;
    };
    TimeScaler& scaler = view->timeScaler;
    scaler.spanStart = scaler.anchorStart = 30;
    std::vector<GUIRect> span = rectsOf("timestretchbackground.tga");
    ASSERT_EQ(span.size(), 1u);
    EXPECT_FLOAT_EQ(span[0].getX0(), 60.0f);
    EXPECT_FLOAT_EQ(span[0].getX1(), 62.0f);

    scaler.spanEnd = scaler.anchorEnd = 60;
    scaler.overStartHandle = true;
    span = rectsOf("timestretchbackground.tga");
    ASSERT_EQ(span.size(), 3u);
    EXPECT_FLOAT_EQ(span[0].getX0(), 61.0f);
    EXPECT_FLOAT_EQ(span[0].getX1(), 121.0f);
    const std::vector<GUIRect> start = rectsOf("timestretchlefthandle.tga");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_FLOAT_EQ(start[0].getX1(), 61.0f);
    EXPECT_FLOAT_EQ(start[0].getHeight(), 16.0f);
    EXPECT_TRUE(rectsOf("timestretchrighthandle.tga").empty());

    scaler.overStartHandle = false;
    scaler.overEndHandle = scaler.draggingEnd = true;
    EXPECT_EQ(rectsOf("animationtimelineviewkeyedframesmarker.tga").size(), 1u);
    scaler.spanEnd = 90;
    EXPECT_EQ(rectsOf("timestretchrighthandleclicked.tga").size(), 1u);
    const std::vector<GUIRect> keyed = rectsOf("animationtimelineviewkeyedframesmarker.tga");
    ASSERT_EQ(keyed.size(), 2u);
    EXPECT_FLOAT_EQ(keyed[1].getX0() - keyed[0].getX0(), 60.0f);
    GUIDraw::setBackend(nullptr);
}

// A view given a source follows whatever timeline the source answers (the window's scene
// is replaced on new and open), never the one it was made with.
TEST(TimelineView, ASourceDecidesTheTimeline)
{
    Timeline first, second;
    second.setSelectedEndFrameIndex(59);
    Timeline* current = &first;
    SmartReference<TimelineView> view(new TimelineView(nullptr));
    view->setBounds(GUIRect(0.0f, 0.0f, 600.0f, 20.0f));
    EXPECT_EQ(view->visibleEnd(), 1u);  // no timeline: nothing to show
    view->timelineSource = [&current] { return current; };
    EXPECT_EQ(view->visibleEnd(), 300u);
    current = &second;
    EXPECT_EQ(view->visibleEnd(), 60u);
    view->selectFrameAtMousePosition(300.0f);
    EXPECT_EQ(second.currentFrame, 30u);
    EXPECT_EQ(first.currentFrame, 0u);
}

}  // namespace
}  // namespace qorv
