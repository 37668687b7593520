/*
 * Checks Timeline without a window: rounding of times to frames, playback, range setters, shifts
 * and zooms, rate and length changes, and the stored form. Most tests walk a table of cases and
 * build a fresh Timeline for each row, but some run their steps in order on one object, where a
 * step depends on those before it. Playback tests drive the application clock by hand through a
 * fixture. The clock and the timeline's hooks are shared by the whole process, so tests that touch
 * them put them back.
 */
#include "anim/Timeline.h"

#include "anim/AnimTestSupport.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qorv {
namespace {

// The bytes are copied out before the local stream goes away, so two stored forms can be compared
// with a plain ==.
std::vector<char> writeTimelineBytes(const Timeline& timeline)
{
    MemoryWriteStream stream(256, 4096);
    Serializer serializer(&stream);
    timeline.write(serializer);
    return std::vector<char>(stream.data, stream.data + stream.length());
}

void readTimelineBytes(Timeline& timeline, const std::vector<char>& bytes)
{
    MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&stream);
    // Defaults come first, so an entry missing from the bytes leaves a known value and not one
    // from earlier use of the object.
    timeline.setDefaults();
    timeline.read(serializer);
}

// Plays the timeline with ticks of `step` seconds of the application clock.
class TimelinePlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppClockTest::reset();
        // Must match the start value of mNow; otherwise the first tick would advance the clock by
        // more or less than its step.
        AppClockTest::tickAt(1000.0, 0.0f);
    }
    // The clock is global, so a time left behind would reach the tests that follow.
    void TearDown() override { AppClockTest::reset(); }
    void tick(Timeline& timeline, double step)
    {
        mNow += step;
        // The clock moves before update, which takes its step from the clock and not from an
        // argument.
        AppClockTest::tickAt(mNow, -1.0f);
        timeline.update();
    }
    double mNow = 1000.0;
};

TEST(Timeline, DefaultsAndScopeGuards)
{
    Timeline t;
    t.fps = 24.0f;
    t.playing = true;
    t.setDefaults();
    EXPECT_EQ(t.fps, 30.0f);
    EXPECT_EQ(t.length, 10.0f);
    // 30 fps times 10 s. The range's end is inclusive, so its default is 299 and not 300.
    EXPECT_EQ(t.totalFrames, 300u);
    EXPECT_EQ(t.selectedStart, 0u);
    EXPECT_EQ(t.selectedEnd, 299u);
    EXPECT_TRUE(t.loop);
    EXPECT_TRUE(t.lockToFrameRate);
    EXPECT_FALSE(t.frameAlignment);
    EXPECT_FALSE(t.home);
    EXPECT_FALSE(t.playing);

    t.setCurrentFrame(15);
    // 0.51 s is stored as given while the current frame stays 15. Locked, currentTime reports 15 /
    // 30 = 0.5; the scope below turns the lock off and the stored 0.51 shows again.
    t.updateCurrentTime(0.51f, false);
    EXPECT_FLOAT_EQ(t.currentTime(), 0.5f);  // locked: the frame's time
    {
        ScopedTimelineLockToFrameRate lock(&t, false);
        EXPECT_FLOAT_EQ(t.currentTime(), 0.51f);
        {
            // Either flag alone is enough to report the frame's time, and the guard puts the old
            // value back when its scope ends.
            ScopedTimelineFrameAlignment align(&t, true);
            EXPECT_FLOAT_EQ(t.currentTime(), 0.5f);
        }
        EXPECT_FALSE(t.frameAlignment);
    }
    EXPECT_TRUE(t.lockToFrameRate);
    ScopedTimelineLockToFrameRate none(nullptr, false);  // a missing timeline is no fault
}

TEST(Timeline, ClosestFrameRoundsHalfDownAndSaturates)
{
    Timeline t;
    struct Case {
        float seconds;
        bool clamp;
        uint32_t frame;
    };
    // At 30 fps, 0.2502 s is frame 7.506 and rounds up to 8. Without the clamp 20 s gives 600,
    // past the sequence; with it, the last index 299. A time too large for the index type takes
    // its greatest value, and NaN takes 0.
    const Case cases[] = {
        {0.25f, false, 7},  // frame 7.5: an exact half rounds down
        {0.2502f, false, 8},
        {-1.0f, false, 0},
        {20.0f, false, 600},
        {20.0f, true, 299},
        {1e30f, false, 0xffffffffu},
        {INFINITY, true, 299},
        {NAN, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.getClosestFrameIndexAtTime(c.seconds, c.clamp), c.frame) << c.seconds << " clamp " << c.clamp;
}

TEST_F(TimelinePlayback, SubFrameStepsAreExactAndFastRatesLockToFrames)
{
    Timeline t;
    t.playSequence(true);
    // Half a frame at 30 fps. Playback has to let go of the frame lock here, or the time between
    // two frames could not be reported.
    tick(t, 1.0 / 60.0);
    EXPECT_NEAR(t.time, 1.0f / 60.0f, 1e-6f);
    EXPECT_FALSE(t.lockToFrameRate);
    EXPECT_NEAR(t.currentTime(), 1.0f / 60.0f, 1e-6f);
    EXPECT_TRUE(t.changed);

    Timeline fast;
    fast.setFPS(120.0f);
    fast.setCurrentFrame(0);
    fast.playSequence(true);
    // The same tick covers two whole frames at 120 fps, and the lock stays on.
    tick(fast, 1.0 / 60.0);
    EXPECT_EQ(fast.currentFrame, 2u);
    EXPECT_TRUE(fast.lockToFrameRate);
}

TEST_F(TimelinePlayback, RangeEnds)
{
    struct Case {
        const char* name;
        float speed;
        bool loop, home;
        uint32_t startFrame;
        bool playingAfter;
        float timeAfter;
        uint32_t frameAfter;
    };
    // Range 10..20 at 30 fps; one tick of 0.2 s from the frame next to the end.
    const Case cases[] = {
        {"loop forward lands on the start", 1.0f, true, false, 19, true, 10.0f / 30.0f, 10},
        {"loop backward lands on the end time", -1.0f, true, false, 11, true, 21.0f / 30.0f, 21},
        {"stop at the end", 1.0f, false, false, 19, false, 21.0f / 30.0f, 21},
        {"stop at the end, home", 1.0f, false, true, 19, false, 19.0f / 30.0f, 19},
        {"stop at the start", -1.0f, false, false, 11, false, 10.0f / 30.0f, 10},
    };
    // Static, so the hook's lambda can count without capturing anything.
    static int sHistoryRequests = 0;
    Timeline::RequestHistoryHook = [] { ++sHistoryRequests; };
    for (const Case& c : cases) {
        Timeline t;
        t.loop = c.loop;
        t.home = c.home;
        t.speed = c.speed;
        ASSERT_TRUE(t.setSelectedStartFrameIndex(10));
        ASSERT_TRUE(t.setSelectedEndFrameIndex(20));
        t.setCurrentFrame(c.startFrame);
        t.playSequence(true);
        // Cleared after the setup calls, so only requests made by the tick are counted.
        sHistoryRequests = 0;
        // 0.2 s is 6 frames: 19 runs to 25 and 11 runs back to 5, both outside the range. The
        // range ends in time at 21/30 s, the end of frame 20, which is why a stop or a backward
        // wrap lands on frame 21. With home set, the stop returns to frame 19, where playback
        // began.
        tick(t, 0.2);
        EXPECT_EQ(t.playing, c.playingAfter) << c.name;
        EXPECT_NEAR(t.time, c.timeAfter, 1e-6f) << c.name;
        EXPECT_EQ(t.currentFrame, c.frameAfter) << c.name;
        // A stop at a range end asks for exactly one history entry; a wrap asks for none.
        EXPECT_EQ(sHistoryRequests, c.playingAfter ? 0 : 1) << c.name;
    }
    // The hook is static and would otherwise still be called by later tests.
    Timeline::RequestHistoryHook = nullptr;
}

TEST(Timeline, PlaySequenceStartsAndStops)
{
    static std::vector<std::string> sHints;
    Timeline::SuggestUndoHintHook = [](const char* label) { sHints.emplace_back(label); };
    Timeline t;
    ASSERT_TRUE(t.setSelectedStartFrameIndex(10));
    ASSERT_TRUE(t.setSelectedEndFrameIndex(20));
    t.setCurrentFrame(20);
    t.playSequence(true);  // on the range's last frame: from the start
    EXPECT_EQ(t.currentFrame, 10u);
    t.setCurrentFrame(15);
    t.playSequence(true);  // inside: stays
    EXPECT_EQ(t.currentFrame, 15u);
    // Drops the hints of the setup calls, so the first one left comes from stopPlayback.
    sHints.clear();
    // Frame 16.6, written straight to the time while the current frame is still 15; the expected
    // 17 can only come from the time.
    t.time = 16.6f / 30.0f;
    t.stopPlayback();  // snaps to the frame nearest the time reached
    EXPECT_EQ(t.currentFrame, 17u);
    EXPECT_EQ(t.homeFrame, 17u);
    EXPECT_FALSE(t.playing);
    ASSERT_FALSE(sHints.empty());
    EXPECT_EQ(sHints.front(), "Change Frame");
    Timeline::SuggestUndoHintHook = nullptr;
}

TEST(Timeline, RangeSettersRefuseAndLog)
{
    Timeline t;
    ASSERT_TRUE(t.setSelectedStartFrameIndex(10));
    ASSERT_TRUE(t.setSelectedEndFrameIndex(20));
    struct Case {
        bool end;
        uint32_t frame;
        bool accepted;
    };
    // The rows run in order on one timeline. From 10..20 the end refuses 300 (past the last
    // index), 10 (equal to the start) and 9, then takes 299. The start then refuses 299, equal to
    // the new end, and takes 0.
    const Case cases[] = {{true, 300, false}, {true, 10, false}, {true, 9, false}, {true, 299, true},
                          {false, 299, false}, {false, 0, true}};
    for (const Case& c : cases) {
        // A new watch per row, so a message from an earlier refusal cannot count for this one.
        AnimLogWatch log;
        const bool accepted = c.end ? t.setSelectedEndFrameIndex(c.frame) : t.setSelectedStartFrameIndex(c.frame);
        EXPECT_EQ(accepted, c.accepted) << c.end << " " << c.frame;
        EXPECT_EQ(log.text().find("Timeline::setSelected") != std::string::npos, !c.accepted) << c.frame;
    }
    EXPECT_EQ(t.selectedStart, 0u);
    EXPECT_EQ(t.selectedEnd, 299u);
    AnimLogWatch log;
    t.setSelectedEndFrameIndex(300);
    // The message gives the current start as the minimum and the frame count, not the last index,
    // as the maximum.
    EXPECT_NE(log.text().find("index 300 exceeds min 0 max 300"), std::string::npos) << log.text();
}

TEST(Timeline, ShiftAndZoom)
{
    struct Case {
        const char* name;
        bool loop;
        int op;  // 0 shift frame, 1 shift range, 2 zoom range
        int32_t delta;
        uint32_t frame, start, end;
    };
    // From frame 20 in the range 10..20 of 300 frames.
    const Case cases[] = {
        {"next frame wraps", true, 0, 1, 10, 10, 20},
        {"next frame holds", false, 0, 1, 20, 10, 20},
        {"back before the range wraps", true, 0, -15, 20, 10, 20},
        {"far back clamps into the range", false, 0, -1000, 10, 10, 20},
        {"range right by its size", true, 1, 15, 20, 25, 35},
        {"range left past 0 keeps its size", true, 1, -15, 20, 0, 10},
        {"range right past the end keeps its size", true, 1, 1000, 20, 289, 299},
        {"zoom out", true, 2, 5, 20, 5, 25},
        {"zoom in to nothing collapses", true, 2, -50, 20, 15, 16},
        {"zoom out past both ends", true, 2, 1000, 20, 0, 299},
    };
    for (const Case& c : cases) {
        Timeline t;
        t.loop = c.loop;
        ASSERT_TRUE(t.setSelectedStartFrameIndex(10));
        ASSERT_TRUE(t.setSelectedEndFrameIndex(20));
        // The current frame sits on the range's end, so one step forward either wraps to 10 or
        // holds at 20. Range shifts and zooms leave it at 20 even when the range moves to 25..35.
        // Zooming in by 50 stops at 15..16, since start and end may not be equal.
        t.setCurrentFrame(20);
        if (c.op == 0)
            t.shiftCurrentFrame(c.delta);
        else if (c.op == 1)
            t.shiftSelectionRange(c.delta);
        else
            t.zoomSelectionRange(c.delta);
        EXPECT_EQ(t.currentFrame, c.frame) << c.name;
        EXPECT_EQ(t.selectedStart, c.start) << c.name;
        EXPECT_EQ(t.selectedEnd, c.end) << c.name;
    }
}

TEST(Timeline, RateLengthAndFrameCount)
{
    Timeline t;
    ASSERT_TRUE(t.setSelectedStartFrameIndex(10));
    ASSERT_TRUE(t.setSelectedEndFrameIndex(250));
    // The end drops from 250 to the new last index 99, while the length stays at 10 s because the
    // flag is false. Passing true, as below, recomputes it from the frame count.
    t.setTotalFrames(100, false);
    EXPECT_EQ(t.selectedStart, 10u);
    EXPECT_EQ(t.selectedEnd, 99u);
    EXPECT_EQ(t.length, 10.0f);
    t.setTotalFrames(50, true);  // the end sat on the last frame: it follows
    EXPECT_EQ(t.selectedEnd, 49u);
    EXPECT_FLOAT_EQ(t.length, 50.0f / 30.0f);
    t.setTotalFrames(5, false);  // the start is outside: the whole sequence
    EXPECT_EQ(t.selectedStart, 0u);
    EXPECT_EQ(t.selectedEnd, 4u);

    Timeline rate;
    rate.setCurrentFrame(29);
    // Doubling the rate keeps the end of a frame in place: (29 + 1) * 2 - 1 = 59, and the range's
    // end goes from 299 to 599 the same way.
    rate.setFPS(60.0f);
    EXPECT_EQ(rate.fps, 60.0f);
    EXPECT_EQ(rate.totalFrames, 600u);
    EXPECT_EQ(rate.selectedEnd, 599u);
    EXPECT_EQ(rate.currentFrame, 59u);
    EXPECT_EQ(rate.length, 10.0f);
    rate.setFPS(1.0f);  // indices that would fall below 0 stay at 0
    EXPECT_EQ(rate.selectedStart, 0u);
    EXPECT_EQ(rate.totalFrames, 10u);
    // Rates that are not positive and finite are refused, and the 1 fps set above remains.
    for (float bad : {0.0f, -30.0f, NAN, INFINITY}) {
        rate.setFPS(bad);
        EXPECT_EQ(rate.fps, 1.0f) << bad;
    }
    rate.setSequenceLength(3.0f, true);
    EXPECT_EQ(rate.totalFrames, 3u);
    rate.setSequenceLength(1e30f, true);
    EXPECT_EQ(rate.totalFrames, 0xffffffffu);
}

TEST(Timeline, UpdateCurrentTimeWrapsAndClamps)
{
    struct Case {
        float seconds;
        bool wrap;
        float time;
    };
    // Wrapping adds or removes whole lengths of 10 s: -2.5 gives 7.5 and 12.5 gives 2.5. An exact
    // 20 lands on 10, not on 0. NaN and infinity give 0.
    const Case cases[] = {{-2.5f, true, 7.5f}, {12.5f, true, 2.5f}, {20.0f, true, 10.0f}, {-2.5f, false, 0.0f},
                          {12.5f, false, 10.0f}, {1e30f, true, 0.0f}, {NAN, true, 0.0f}, {-INFINITY, true, 0.0f}};
    for (const Case& c : cases) {
        Timeline t;
        t.setCurrentFrame(3);
        t.changed = false;
        t.updateCurrentTime(c.seconds, c.wrap);
        // A huge time wraps without looping forever; where it lands is within the length.
        if (c.seconds == 1e30f) {
            EXPECT_GE(t.time, 0.0f);
            EXPECT_LE(t.time, 10.0f);
        } else {
            EXPECT_NEAR(t.time, c.time, 1e-5f) << c.seconds << " wrap " << c.wrap;
        }
        // Setting the time alone neither moves the current frame nor marks the timeline changed.
        EXPECT_EQ(t.currentFrame, 3u);
        EXPECT_FALSE(t.changed);
    }
}

TEST(Timeline, StoredFormRoundTripsAndMends)
{
    Timeline t;
    t.loop = false;
    t.home = true;
    t.setFPS(24.0f);
    t.setSequenceLength(5.0f, true);
    ASSERT_TRUE(t.setSelectedStartFrameIndex(12));
    ASSERT_TRUE(t.setSelectedEndFrameIndex(100));
    t.speed = -0.5f;
    t.setCurrentFrame(40);
    const std::vector<char> bytes = writeTimelineBytes(t);
    Timeline back;
    readTimelineBytes(back, bytes);
    EXPECT_FALSE(back.loop);
    EXPECT_TRUE(back.home);
    EXPECT_EQ(back.fps, 24.0f);
    EXPECT_EQ(back.length, 5.0f);
    EXPECT_EQ(back.totalFrames, 120u);
    EXPECT_EQ(back.selectedStart, 12u);
    EXPECT_EQ(back.selectedEnd, 100u);
    EXPECT_EQ(back.speed, -0.5f);
    EXPECT_EQ(back.currentFrame, 40u);
    EXPECT_EQ(back.time, t.time);
    // Writing what was read gives the same bytes, so loading and saving again does not alter the
    // data.
    EXPECT_EQ(writeTimelineBytes(back), bytes);

    struct Case {
        const char* name;
        float fps;
        uint32_t frames;
        bool withEnd;
        uint32_t start, end;
        float fpsAfter;
        uint32_t startAfter, endAfter;
    };
    const Case cases[] = {
        {"no end, fewer frames", 30.0f, 100, false, 5, 0, 30.0f, 5, 99},
        {"no end, many frames", 30.0f, 1000, false, 5, 0, 30.0f, 5, 299},
        {"end equal to the count stays", 30.0f, 100, true, 5, 100, 30.0f, 5, 100},
        {"start after the end", 30.0f, 300, true, 50, 40, 30.0f, 0, 40},
        {"rate 0", 0.0f, 300, true, 0, 10, 30.0f, 0, 10},
        {"rate NaN", NAN, 300, true, 0, 10, 30.0f, 0, 10},
        {"rate negative", -24.0f, 300, true, 0, 10, 30.0f, 0, 10},
    };
    // Blocks are written by hand to leave entries out or give them bad values. A missing end takes
    // the default 299, cut to 99 when there are only 100 frames. A start beyond the end becomes 0,
    // and a rate that is zero, negative or NaN becomes 30.
    for (const Case& c : cases) {
        MemoryWriteStream stream(256, 4096);
        Serializer serializer(&stream);
        {
            WriteBlock block("TimeData", serializer);
            block.write("fps", c.fps);
            block.write("frames", c.frames);
            block.write("sldrdmin", c.start);
            if (c.withEnd)
                block.write("sldrmax", c.end);
            block.commit();
        }
        Timeline r;
        readTimelineBytes(r, std::vector<char>(stream.data, stream.data + stream.length()));
        EXPECT_EQ(r.fps, c.fpsAfter) << c.name;
        EXPECT_EQ(r.selectedStart, c.startAfter) << c.name;
        EXPECT_EQ(r.selectedEnd, c.endAfter) << c.name;
        EXPECT_TRUE(r.changed) << c.name;
    }
}

}  // namespace
}  // namespace qorv
