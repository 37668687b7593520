/*
 * Checks the value graph without a device, then the performance window that feeds one, then the
 * counter that does the averaging. A recorder stands behind GUIDraw, so the graph takes its line
 * path and a curve can be counted as rectangles. The window test replaces clock, GPU time and
 * vertical sync by hooks, which makes the averages exact and independent of the machine. Hooks and
 * preferences are global, so that test puts both back at its end.
 */
#include "gui/GraphView.h"

#include "gui/GUIDrawRecorder.h"
#include "gui/PerfCounter.h"
#include "gui/PerfWindow.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "app/Preferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qorv {
namespace {

class GraphViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto recorder = std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 400, 200});
        rec = recorder.get();
        GUIDraw::setBackend(std::move(recorder));
        GUIDraw::init(1.0f);
        // The scene stays open for the whole test, because the tests call drawSelf directly.
        GUIDraw::beginScene(false);
    }
    void TearDown() override
    {
        GUIDraw::endScene();
        GUIDraw::destroy();
    }
    // Adds up the rectangles over all draws, so the count does not depend on how they are grouped
    // into batches.
    size_t rectsDrawn() const
    {
        size_t n = 0;
        for (const auto& draw : rec->draws)
            n += draw.rects.size();
        return n;
    }
    GUIDrawRecorder* rec = nullptr;
};

TEST_F(GraphViewTest, HistoryFollowsTheWidthAndTheRangeTheValues)
{
    SmartReference<GraphView> graph(new GraphView());
    graph->setGraphRange(0.0f, 50.0f);
    graph->setBounds(GUIRect(0, 0, 12, 40));  // ten values inside the border
    for (int i = 0; i < 5; ++i)
        graph->addValue(float(i));
    // -1 means not known yet: the length comes from the width in animateSelf, which has not run.
    EXPECT_EQ(-1, graph->getHistoryLength());
    EXPECT_EQ(5u, graph->getValues().size()) << "nothing is trimmed before the first frame";
    graph->addValue(80.0f);  // slower than the range: widens it
    graph->addValue(-3.0f);
    graph->addValue(std::numeric_limits<float>::quiet_NaN());
    graph->addValue(std::numeric_limits<float>::infinity());
    EXPECT_EQ(7u, graph->getValues().size()) << "non-finite values are not added";
    float lo, hi;
    graph->getDrawnRange(lo, hi);
    EXPECT_FLOAT_EQ(-3.0f, lo);
    EXPECT_FLOAT_EQ(80.0f, hi);

    graph->animateSelf();
    EXPECT_EQ(10, graph->getHistoryLength());
    // Ten new values push out the seven kept so far, 80 and -3 among them, so the range falls back
    // to 0..50.
    for (int i = 0; i < 10; ++i)
        graph->addValue(10.0f);
    EXPECT_EQ(10u, graph->getValues().size());
    graph->getDrawnRange(lo, hi);
    EXPECT_FLOAT_EQ(0.0f, lo) << "the extremes scrolled out";
    EXPECT_FLOAT_EQ(50.0f, hi);

    // Narrower than 3 points: no values kept.
    graph->setBounds(GUIRect(0, 0, 2, 40));
    graph->animateSelf();
    EXPECT_EQ(0, graph->getHistoryLength());
    EXPECT_TRUE(graph->getValues().empty());
    EXPECT_TRUE(std::isinf(graph->getObservedMin()));
}

TEST_F(GraphViewTest, GuidesInsideTheRangeAreDrawn)
{
    SmartReference<GraphView> graph(new GraphView());
    graph->setGraphRange(0.0f, 50.0f);
    graph->setBounds(GUIRect(0, 0, 52, 52));
    // Sets the history length to 50; without it the curve would be skipped later on.
    graph->animateSelf();
    rec->draws.clear();
    graph->drawSelf();
    // The frame's own count is measured and not assumed, and the checks below add to it.
    const size_t frameOnly = rectsDrawn();
    graph->addGuide(33.333332f, vec4(1, 0.2f, 0.2f, 1));
    graph->addGuide(16.666666f, vec4(1, 1, 0.2f, 1));
    graph->addGuide(70.0f, vec4(1, 1, 1, 1));  // outside the range
    rec->draws.clear();
    graph->drawSelf();
    // 33.3 and 16.7 lie at about 0.67 and 0.33 of the range; 70 / 50 = 1.4 is above 1 and is
    // skipped.
    EXPECT_EQ(frameOnly + 2, rectsDrawn()) << "a graph without values still draws its guides";
    graph->addValue(10.0f);
    graph->addValue(20.0f);
    graph->addValue(30.0f);
    rec->draws.clear();
    graph->drawSelf();
    // Two guides plus the 3 - 1 = 2 segments that join three values.
    EXPECT_EQ(frameOnly + 4, rectsDrawn()) << "two curve segments";
    graph->clearGuides();
    graph->clearValues();
    rec->draws.clear();
    graph->drawSelf();
    EXPECT_EQ(frameOnly, rectsDrawn());
}

TEST_F(GraphViewTest, PerfWindowOnAControlledClock)
{
    double frameSeconds = 0.010, gpuSeconds = 0.0;
    int vsyncOff = 0, vsyncOn = 0;
    PerfWindowHooks hooks;
    // Captured by reference, so the test can change the times between frames; the hooks must
    // therefore be replaced before these locals go.
    hooks.frameSeconds = [&] { return frameSeconds; };
    hooks.drawSeconds = [] { return 0.004; };
    hooks.gpuSeconds = [&] { return gpuSeconds; };
    hooks.reportsGPUTime = [] { return true; };
    hooks.renderQuality = [] { return 0.5; };
    hooks.sceneStatistics = [] { return std::string("Total triangles: 12"); };
    hooks.verticalSync = [&](bool on) { ++(on ? vsyncOn : vsyncOff); };
    PerfWindow::setHooks(std::move(hooks));
    // Read when the window is made, so it has to be set first.
    Preferences::Global.perWindowFrameCount = 4;
    {
        SmartReference<PerfWindow> window(new PerfWindow());
        EXPECT_EQ(4, window->interval);
        ASSERT_TRUE(window->gpuText);
        window->animateSelf();  // the first frame after a reset is not measured
        EXPECT_EQ(0, window->frame.count);
        // Four measured frames fill the interval of 4, and only then do the texts show averages.
        for (int i = 0; i < 4; ++i)
            window->animateSelf();
        EXPECT_STREQ("Frame: 10.00 ms", window->frameText->getText());
        EXPECT_STREQ("Draw: 4.00 ms", window->drawText->getText());
        EXPECT_STREQ("GPU: ", window->gpuText->getText()) << "frames without GPU time are not counted";
        EXPECT_STREQ("VP Quality: 0.50", window->qualityText->getText());
        EXPECT_STREQ("Total triangles: 12", window->statisticsText->getText());
        EXPECT_EQ(4u, window->graph->getValues().size());
        // Five animations have run so far; more requests than that are allowed.
        EXPECT_GE(vsyncOff, 5);

        // Takes the current average of 10 ms as the reference, so the next window at 12.5 ms shows
        // +2.50. The GPU text has no such difference.
        window->onTare();
        EXPECT_FLOAT_EQ(10.0f, window->tare);
        frameSeconds = 0.0125;
        gpuSeconds = 0.002;
        for (int i = 0; i < 4; ++i)
            window->animateSelf();
        EXPECT_STREQ("Frame: 12.50 ms (+2.50 ms)", window->frameText->getText());
        EXPECT_STREQ("GPU: 2.00 ms", window->gpuText->getText());

        // "Interval:" reaches the preferences; 0 counts as 1.
        window->interval = 0;  // typed into the box
        // Setting the field alone does not reach the preferences; the box's callback passes it on,
        // as the raw 0.
        window->intervalBox->changeCallback(window->intervalBox.get());
        EXPECT_EQ(0, Preferences::Global.perWindowFrameCount);
        window->onReset();
        frameSeconds = 0.020;
        // With an interval of 0 one frame is enough to publish. A tare still in force would add
        // "(+10.00 ms)".
        window->animateSelf();
        EXPECT_STREQ("Frame: 20.00 ms", window->frameText->getText()) << "the tare is gone after Reset";

        window->onHide();
        EXPECT_EQ(1, vsyncOn);
        EXPECT_TRUE(window->graph->getValues().empty());
    }
    PerfWindow::setHooks(PerfWindowHooks());
    Preferences::Global.reset();
}

TEST(PerfCounterTest, WindowsAverageTareAndIntervals)
{
    PerfCounter frame;
    // The samples alternate between 10 and 20 ms, so each window of 60 averages 15 once the factor
    // 1000 has turned seconds into milliseconds.
    int published = 0;
    for (int i = 0; i < 120; ++i)
        published += frame.add(i % 2 ? 0.020 : 0.010, 60, 1000.0) ? 1 : 0;
    EXPECT_EQ(2, published) << "once every 60 measured frames";
    EXPECT_NEAR(15.0, frame.average, 1e-9);
    EXPECT_FALSE(frame.add(0.0, 60, 1000.0));
    EXPECT_FALSE(frame.add(-1.0, 60, 1000.0));
    // Sample 120 closed the second window and set the count to 0; the two rejected samples leave
    // it there.
    EXPECT_EQ(0, frame.count) << "samples of 0 or less are not counted";
    EXPECT_EQ("Frame: 15.00 ms", PerfCounter::timeText("Frame", frame.average, 0.0f));
    // The bracket holds average minus tare, 15 - 14.5 = +0.50, and is left out for a tare of 0.
    EXPECT_EQ("Frame: 15.00 ms (+0.50 ms)", PerfCounter::timeText("Frame", frame.average, 14.5f));
    EXPECT_EQ("Frame: 15.00 ms (-1.00 ms)", PerfCounter::timeText("Frame", frame.average, 16.0f));
    EXPECT_EQ("VP Quality: 0.75", PerfCounter::valueText("VP Quality", 0.75));

    // An interval of 0 or less closes a window at every sample.
    for (int32_t interval : {0, -5, 1}) {
        PerfCounter c;
        // The factor 1.0 leaves the sample unscaled, so the average is exactly 0.5.
        EXPECT_TRUE(c.add(0.5, interval, 1.0)) << interval;
        EXPECT_DOUBLE_EQ(0.5, c.average);
    }
}

}  // namespace
}  // namespace qorv
