/*
 * Tests KeyFrameSequence through its public calls: evaluation in each style, the search hint,
 * editing, resampling, and the block and packed forms. The helpers at the top build keys and
 * sequences, compare sequences byte by byte and recompute a spline segment independently. Most
 * tests run a table of cases through one loop and print the failing case's name or number.
 * EditingOperations instead carries one sequence from step to step, so its expected counts and
 * frames depend on the order of its statements.
 */
#include "anim/KeyFrameSequence.h"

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

using KfsStyle = KeyFrameInterpolationStyle;


// The default weights of 1 match those of a key inserted by setValueAtFrameIndex, and
// splineReference assumes them too.
KeyFrame makeKeyFrame(uint32_t frame, double value, KfsStyle style, double weighIn = 1.0, double weighOut = 1.0)
{
    KeyFrame key;
    key.value = value;
    key.lerptype = style;
    key.frame = frame;
    key.weighIn = weighIn;
    key.weighOut = weighOut;
    return key;
}

// Goes through addKeyframe, which tests neither order nor style, so the cases can build shuffled
// keys and unknown styles. A NaN key would fail the expectation here.
KeyFrameSequence keyFrameSequenceOf(std::initializer_list<KeyFrame> keys)
{
    KeyFrameSequence sequence;
    for (const KeyFrame& key : keys)
        EXPECT_TRUE(sequence.addKeyframe(key));
    return sequence;
}

// Compares bits, so style, frame and weights count as well as the value, and 0.0 differs from
// -0.0. This works because the fields fill the 32 bytes without padding. Empty sequences skip
// memcmp, as their data pointer may be null.
bool sameKeyFrames(const KeyFrameSequence& a, const KeyFrameSequence& b)
{
    return a.numKeyFrames() == b.numKeyFrames() &&
           (a.numKeyFrames() == 0 || std::memcmp(a.keys().data(), b.keys().data(), 32ull * a.numKeyFrames()) == 0);
}

// The curve by the textbook de Casteljau construction of the segment, for comparison.
double splineReference(double x, double pf, double pv, double lf, double lv, double rf, double rv, double nf,
                       double nv)
{
    // Weights are left out of the formulas, so this stands for Spline segments with both weights
    // 1. For the first segment at x = 4 the controls are 0 and 10, which gives a1, a2, a3 = 0, 4,
    // 10, then 1.6 and 6.4, and 3.52 in the end.
    const double d = rf - lf;
    const double cl = lv - (rv - pv), kl = pf - d;
    const double cr = rv - (lv - nv), kr = nf + d;
    const double a = (x - kl) / (lf - kl), b = (x - lf) / d, c = (x - rf) / (kr - rf);
    const double a1 = (1 - a) * cl + a * lv, a2 = (1 - b) * lv + b * rv, a3 = (1 - c) * rv + c * cr;
    return (1 - b) * ((1 - b) * a1 + b * a2) + b * ((1 - b) * a2 + b * a3);
}

TEST(KeyFrameSequence, RecordLayoutAndStyleNames)
{
    // Size and offsets are fixed here because the block writer and the packed form both copy the
    // record as raw bytes; a reordered field would change the stored data.
    EXPECT_EQ(sizeof(KeyFrame), 32u);
    const KeyFrame key = makeKeyFrame(12, 2.5, KfsStyle::SplineBreak, 0.25, 4.0);
    uint8_t bytes[32];
    std::memcpy(bytes, &key, 32);
    double value, in, out;
    uint32_t style, frame;
    std::memcpy(&value, bytes + 0, 8);
    std::memcpy(&style, bytes + 8, 4);
    std::memcpy(&frame, bytes + 12, 4);
    std::memcpy(&in, bytes + 16, 8);
    std::memcpy(&out, bytes + 24, 8);
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(style, 3u);
    EXPECT_EQ(frame, 12u);
    EXPECT_EQ(in, 0.25);
    EXPECT_EQ(out, 4.0);
    EXPECT_STREQ(keyFrameInterpolationStyleName(KfsStyle::Linear), "linear");
    EXPECT_STREQ(keyFrameInterpolationStyleName(KfsStyle::Spline), "spline");
    EXPECT_STREQ(keyFrameInterpolationStyleName(KfsStyle::Step), "step");
    EXPECT_STREQ(keyFrameInterpolationStyleName(KfsStyle::SplineBreak), "splineBreak");
    // A number outside the known styles has no name, so callers must be ready for a null pointer.
    EXPECT_EQ(keyFrameInterpolationStyleName(KfsStyle(7)), nullptr);
}

TEST(KeyFrameSequence, Evaluation)
{
    const KeyFrameSequence linear =
        keyFrameSequenceOf({makeKeyFrame(0, 0, KfsStyle::Linear), makeKeyFrame(10, 10, KfsStyle::Linear)});
    const KeyFrameSequence step =
        keyFrameSequenceOf({makeKeyFrame(0, 0, KfsStyle::Step), makeKeyFrame(10, 10, KfsStyle::Linear)});
    // The outer keys hold 0 and the middle one 10, so the slope at frame 10 is (0 - 0) / 20, flat.
    // With flat virtual tangents at both ends, each half is a smooth step.
    const KeyFrameSequence spline = keyFrameSequenceOf(
        {makeKeyFrame(0, 0, KfsStyle::Spline), makeKeyFrame(10, 10, KfsStyle::Spline),
         makeKeyFrame(20, 0, KfsStyle::Spline)});
    // A broken left tangent of weight 0: the left control is the key's own value.
    const KeyFrameSequence broken = keyFrameSequenceOf(
        {makeKeyFrame(0, 0, KfsStyle::SplineBreak, 1.0, 0.0), makeKeyFrame(10, 10, KfsStyle::SplineBreak, 0.0, 1.0)});
    const KeyFrameSequence single = keyFrameSequenceOf({makeKeyFrame(5, 3, KfsStyle::Spline)});
    // Position 5 lies inside the only segment, but style 9 is refused and there is no later
    // segment to take over.
    const KeyFrameSequence unknownStyle =
        keyFrameSequenceOf({makeKeyFrame(0, 1, KfsStyle(9)), makeKeyFrame(10, 2, KfsStyle::Linear)});
    // The frames run 0, 20, 10. Position 5 is below the last key's 10, so the end test does not
    // catch it; the segment 0 .. 20 gives 1 + 5 / 20 = 1.25.
    const KeyFrameSequence outOfOrder = keyFrameSequenceOf(
        {makeKeyFrame(0, 1, KfsStyle::Linear), makeKeyFrame(20, 2, KfsStyle::Linear),
         makeKeyFrame(10, 3, KfsStyle::Linear)});

    struct Case {
        const char* name;
        const KeyFrameSequence* sequence;
        float position;
        bool found;
        double value;
        double tolerance;
    };
    // A tolerance of 0 asks for the exact value. That holds on the keys themselves, where the
    // blend factors are exactly 0 or 1, and for 2.5 of 10, where the factor 0.25 is exact in a
    // float.
    const Case cases[] = {
        {"linear inside", &linear, 2.5f, true, 2.5, 0},
        {"linear before", &linear, -1.0f, true, 0, 0},
        {"linear after", &linear, 12.0f, true, 10, 0},
        {"step holds", &step, 9.99f, true, 0, 0},
        {"step at the right key", &step, 10.0f, true, 10, 0},
        {"spline through the middle key exactly", &spline, 10.0f, true, 10, 0},
        {"spline meets the first end", &spline, 0.0f, true, 0, 0},
        {"spline meets the last end", &spline, 20.0f, true, 0, 0},
        // Virtual key before the first: frame -1, value of the right key.
        {"spline first segment", &spline, 4.0f, true, splineReference(4, -1, 10, 0, 0, 10, 10, 20, 0), 1e-12},
        // Virtual key after the last: frame 21, value of the left key.
        {"spline last segment", &spline, 13.0f, true, splineReference(13, 0, 0, 10, 10, 20, 0, 21, 10), 1e-12},
        // Controls at the keys' own values: a smooth step, symmetric about the middle.
        {"broken tangents of weight 0", &broken, 5.0f, true, 5.0, 1e-12},
        {"one key", &single, -100.0f, true, 3, 0},
        {"unknown style finds no segment", &unknownStyle, 5.0f, false, 0, 0},
        {"keys out of order: the first enclosing segment", &outOfOrder, 5.0f, true, 1.25, 1e-12},
        {"NaN position", &linear, NAN, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Evaluating moves the hint and is not const, so each case works on a copy. The originals
        // are never evaluated, so every copy starts from the initial hint.
        KeyFrameSequence sequence = *c.sequence;
        // A marker no case produces, which shows whether the call wrote anything when it returned
        // false.
        double value = -12345.0;
        EXPECT_EQ(sequence.evaluateKeyFramesAtFramePercent(c.position, &value), c.found) << c.name;
        if (c.found) {
            EXPECT_NEAR(value, c.value, c.tolerance) << c.name;
        } else {
            EXPECT_EQ(value, -12345.0) << c.name << ": nothing written";
        }
    }
    KeyFrameSequence none;
    double untouched = 7.0;
    EXPECT_FALSE(none.evaluateKeyFramesAtFramePercent(1.0f, &untouched));
    EXPECT_EQ(untouched, 7.0);
    EXPECT_EQ(none.valueAtFrame(1.0, -2.0), -2.0);
}

// The search hint follows forward playback and restarts after a jump back; both give the
// same values as a fresh search.
TEST(KeyFrameSequence, SearchHintGivesTheSameValuesAfterJumps)
{
    KeyFrameSequence sequence;
    for (uint32_t f = 0; f <= 100; f += 5)
        sequence.setValueAtFrameIndex(std::sin(f * 0.1), f, KfsStyle::Spline);
    // 1.5 to 7 enters the next segment, 7 to 33.3 skips several, and 99 to 2 or 49 to 0.5 jumps
    // back, so both the kept hint and the halving are used.
    const float positions[] = {1.5f, 7.0f, 33.3f, 99.0f, 2.0f, 50.0f, 49.0f, 0.5f};
    for (float x : positions) {
        double hinted = 0.0;
        ASSERT_TRUE(sequence.evaluateKeyFramesAtFramePercent(x, &hinted));
        // valueAtFrame starts from a fresh hint on each call. The NaN fallback equals nothing, so
        // a search that found no segment would fail here and not pass by chance.
        EXPECT_EQ(hinted, sequence.valueAtFrame(x, NAN)) << x;
    }
}

// Playing, stepping into the next segment, jumping either way and landing on keys: the
// hinted search finds the segment a scan of every segment from the start finds.
TEST(KeyFrameSequence, HintedSearchFindsTheScannedSegment)
{
    KeyFrameSequence sequence;
    for (uint32_t f = 0; f <= 200; f += 5)
        sequence.setValueAtFrameIndex(std::cos(f * 0.07) * 10.0, f, KfsStyle::Spline);
    const std::vector<KeyFrame>& keys = sequence.keys();
    // evaluateCurve needs a real key on each side, so the scan leaves out the first and last
    // segments. The positions stay between 10 and 190 for that reason; one outside would return
    // NaN and fail the comparison.
    auto scanned = [&](float x) {
        for (size_t i = 2; i + 1 < keys.size(); ++i)
            if (float(keys[i - 1].frame) <= x && x <= float(keys[i].frame))
                return KeyFrameSequence::evaluateCurve(x, keys[i - 2], keys[i - 1], keys[i], keys[i + 1]);
        return double(NAN);
    };
    std::vector<float> positions;
    // Steps of 0.37 over segments of 5 frames stay in a segment for about 13 positions and then
    // cross into the next, as playback does.
    for (float x = 10.0f; x < 190.0f; x += 0.37f)
        positions.push_back(x);
    // From 24.9 to 30.5 the position passes over a whole segment, so the hint fails even though
    // the move is small and forward. 35.0 lands on a key and 36.0 follows in the next segment.
    for (float x : {150.2f, 20.1f, 20.2f, 24.9f, 30.5f, 180.0f, 35.0f, 36.0f, 188.0f, 11.0f, 12.0f, 60.0f})
        positions.push_back(x);
    for (float x : positions) {
        double hinted = 0.0;
        ASSERT_TRUE(sequence.evaluateKeyFramesAtFramePercent(x, &hinted));
        EXPECT_DOUBLE_EQ(hinted, scanned(x)) << x;
    }

    // Keys put out of order by hand: a position the halving cannot place is scanned for.
    KeyFrameSequence shuffled;
    for (uint32_t f = 0; f <= 30; f += 10)
        shuffled.setValueAtFrameIndex(double(f), f, KfsStyle::Linear);
    // The key keeps its value 10 while its frame becomes 25, leaving frames 0, 25, 20, 30.
    // Position 22 lies in 0 .. 25 and also in 20 .. 30. The first gives 22 / 25 of the way to 10,
    // that is 8.8; the second would give 22.
    KeyFrame moved = shuffled.keys()[1];
    moved.frame = 25;
    ASSERT_TRUE(shuffled.overwriteKeyFrame(1, moved));
    double value = 0.0;
    ASSERT_TRUE(shuffled.evaluateKeyFramesAtFramePercent(22.0f, &value));
    EXPECT_NEAR(value, 22.0 * 10.0 / 25.0, 1e-6) << "the first segment holding it: 0 .. 25";
}

TEST(KeyFrameSequence, EditingOperations)
{
    // The first four calls insert at the end twice, then at the front and in the middle, leaving
    // frames 5, 10, 15, 20. The return value tells whether anything changed, so the repeated 1.5
    // at frame 15 gives false.
    KeyFrameSequence s;
    EXPECT_TRUE(s.setValueAtFrameIndex(1.0, 10, KfsStyle::Linear));
    EXPECT_TRUE(s.setValueAtFrameIndex(2.0, 20, KfsStyle::Step));
    EXPECT_TRUE(s.setValueAtFrameIndex(0.5, 5, KfsStyle::Spline));     // first
    EXPECT_TRUE(s.setValueAtFrameIndex(1.5, 15, KfsStyle::Spline));    // between
    EXPECT_FALSE(s.setValueAtFrameIndex(1.5, 15, KfsStyle::Linear));   // same value: nothing
    EXPECT_TRUE(s.setValueAtFrameIndex(9.0, 20, KfsStyle::Linear));    // new value, style kept
    EXPECT_FALSE(s.setValueAtFrameIndex(NAN, 30, KfsStyle::Linear));
    ASSERT_EQ(s.numKeyFrames(), 4u);
    const uint32_t frames[] = {5, 10, 15, 20};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(s.getKeyFrame(i).frame, frames[i]);
    EXPECT_EQ(s.getKeyFrame(3).value, 9.0);
    EXPECT_EQ(s.getKeyFrame(3).lerptype, KfsStyle::Step);
    EXPECT_EQ(s.getKeyFrame(3).weighIn, 1.0);

    {
        AnimLogWatch log;
        const KeyFrame missing = s.getKeyFrame(4);
        EXPECT_EQ(missing.value, 0.0);
        EXPECT_EQ(missing.frame, 0u);
        EXPECT_EQ(missing.lerptype, KfsStyle::Linear);
        EXPECT_NE(log.text().find("Request for keyframe at index 4 exceeds max 4"), std::string::npos);
    }
    {
        AnimLogWatch log;
        // The last key is at 20, so an equal frame is already out of order. Frame 21 is taken and
        // makes five keys.
        EXPECT_FALSE(s.appendKeyFrame(makeKeyFrame(20, 1, KfsStyle::Linear)));
        EXPECT_NE(log.text().find("dropping keyframe - 20 out of order, expected > 20"), std::string::npos);
        EXPECT_TRUE(s.appendKeyFrame(makeKeyFrame(21, 1, KfsStyle::Linear)));
    }
    struct NaNCase {
        double value, in, out;
    };
    // Each case puts the NaN in a different field. Frame 40 lies above the last key's 21, so
    // appendKeyFrame gets past its order test and the refusal comes from the NaN.
    for (const NaNCase& c : {NaNCase{NAN, 1, 1}, NaNCase{1, NAN, 1}, NaNCase{1, 1, NAN}}) {
        const KeyFrame bad = makeKeyFrame(40, c.value, KfsStyle::Linear, c.in, c.out);
        EXPECT_FALSE(s.addKeyframe(bad));
        EXPECT_FALSE(s.appendKeyFrame(bad));
        EXPECT_FALSE(s.overwriteKeyFrame(0, bad));
    }
    EXPECT_EQ(s.numKeyFrames(), 5u);
    {
        AnimLogWatch log;
        // Index 5 is the first one past five keys, the boundary of the range test.
        EXPECT_FALSE(s.overwriteKeyFrame(5, makeKeyFrame(40, 1, KfsStyle::Linear)));
        EXPECT_NE(log.text().find("overwriteKeyFrame keyframe index 5 exceeds max 5"), std::string::npos);
    }
    // Moving the last key from 21 to 40 keeps the frames rising, so the searches below still work
    // on ordered keys.
    EXPECT_TRUE(s.overwriteKeyFrame(4, makeKeyFrame(40, 4, KfsStyle::Step, 0.5, 0.5)));
    EXPECT_EQ(s.getKeyFrame(4).weighOut, 0.5);

    uint32_t index = 99;
    EXPECT_TRUE(s.nearestKeyFrameIndexBeforeFramePercent(12.5f, &index));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(s.nearestKeyFrameIndexBeforeFramePercent(1.0f, &index));

    struct DeleteCase {
        uint32_t first, count;
        bool ok;
        uint32_t left;
    };
    // Run in order on frames 5, 10, 15, 20, 40. First 6 is past the end and fails; first 5 is the
    // end itself and removes nothing. {1, 2} takes out 10 and 15, and {2, 100} is cut to the one
    // key at 40.
    const DeleteCase deletes[] = {{6, 1, false, 5}, {5, 3, true, 5}, {1, 2, true, 3}, {2, 100, true, 2}};
    for (const DeleteCase& d : deletes) {
        EXPECT_EQ(s.deleteKeyFrames(d.first, d.count), d.ok) << d.first;
        EXPECT_EQ(s.numKeyFrames(), d.left) << d.first;
    }
    EXPECT_EQ(s.getKeyFrame(1).frame, 20u);  // the order of the rest stays

    // The sequence grows from two keys to four, so index 3 is a new key; its weight of 0 tells it
    // from a default key, which has 1.
    EXPECT_TRUE(s.allocKeyFrames(4));
    EXPECT_EQ(s.getKeyFrame(3).weighIn, 0.0);  // added keys are all zero
    s.clearKeyFrames();
    EXPECT_EQ(s.numKeyFrames(), 0u);
}

TEST(KeyFrameSequence, ReduceTrack)
{
    struct Case {
        std::vector<double> values;
        bool reduced;
    };
    // The limit is 1e-9 from the first value: 5e-10 is within it, 2e-9 is not. One key or none has
    // nothing to reduce and gives false.
    const Case cases[] = {
        {{1.0, 1.0 + 5e-10, 1.0}, true},
        {{1.0, 1.000000002}, false},
        {{1.0}, false},
        {{}, false},
        {{1.0, NAN}, false},
    };
    for (const Case& c : cases) {
        KeyFrameSequence s;
        for (uint32_t i = 0; i < c.values.size(); ++i)
            s.addKeyframe(makeKeyFrame(i * 10, c.values[i], KfsStyle::Spline, 0.5, 2.0));
        // Taken from the sequence and not from the case's list, because addKeyframe drops the NaN
        // and leaves one key of the two.
        const uint32_t before = s.numKeyFrames();
        EXPECT_EQ(s.reduceTrack(), c.reduced) << c.values.size();
        EXPECT_EQ(s.numKeyFrames(), c.reduced ? 1u : before);
        if (c.reduced) {  // the first key whole
            EXPECT_EQ(s.getKeyFrame(0).weighOut, 2.0);
            EXPECT_EQ(s.getKeyFrame(0).lerptype, KfsStyle::Spline);
        }
    }
}

TEST(KeyFrameSequence, CopiesAndResampling)
{
    KeyFrameSequence source =
        keyFrameSequenceOf({makeKeyFrame(10, 0, KfsStyle::Linear), makeKeyFrame(20, 10, KfsStyle::Linear)});
    // Starts with a key of its own, so the comparison also shows that copying replaces the old
    // content.
    KeyFrameSequence copy = keyFrameSequenceOf({makeKeyFrame(3, 3, KfsStyle::Step)});
    EXPECT_TRUE(source.copyKeyFrames(copy));
    EXPECT_TRUE(sameKeyFrames(source, copy));
    EXPECT_TRUE(source.copyKeyFrames(source));
    EXPECT_EQ(source.numKeyFrames(), 2u);

    KeyFrameSequence range;
    EXPECT_TRUE(source.copyKeyFramesRange(range, 15, 3));
    // Frames 15, 16 and 17 of the ramp hold 5, 6 and 7, and they land on frames 0, 1 and 2. The
    // values are compared loosely because the linear factor is computed as a float.
    ASSERT_EQ(range.numKeyFrames(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(range.getKeyFrame(i).frame, i);
        EXPECT_NEAR(range.getKeyFrame(i).value, 5.0 + i, 1e-6);
        EXPECT_EQ(range.getKeyFrame(i).lerptype, KfsStyle::Spline);
    }
    EXPECT_TRUE(source.copyKeyFramesRange(range, 30, 4));  // flat past the end: one key
    EXPECT_EQ(range.numKeyFrames(), 1u);
    EXPECT_TRUE(source.copyKeyFramesRange(range, 0, 0));
    EXPECT_EQ(range.numKeyFrames(), 0u);
    // Without the inner copy, clearing the destination would empty the source before it is read.
    // Values 5 and 6 differ, so the result is not reduced to one key.
    EXPECT_TRUE(source.copyKeyFramesRange(source, 15, 2));  // onto itself: resampled, not lost
    ASSERT_EQ(source.numKeyFrames(), 2u);
    EXPECT_NEAR(source.getKeyFrame(1).value, 6.0, 1e-6);
}

// The trailer puts a foreign block behind the keys, so a test can tell whether reading stopped at
// the right place. The bytes are copied out because the stream ends with the function.
std::vector<char> keyFrameBlockBytes(const KeyFrameSequence& sequence, bool trailer)
{
    MemoryWriteStream stream(256, 4096);
    Serializer serializer(&stream);
    sequence.write(serializer);
    if (trailer) {
        WriteBlock after("After", serializer);
        after.write("value", uint32_t(77));
        after.commit();
    }
    return std::vector<char>(stream.data, stream.data + stream.length());
}

TEST(KeyFrameSequence, StoredFormRoundTripsAndPeeks)
{
    const KeyFrameSequence sequence = keyFrameSequenceOf({makeKeyFrame(0, 1.25, KfsStyle::Spline, 0.5, 0.75),
                                                         makeKeyFrame(7, -3, KfsStyle::SplineBreak, 2, 3),
                                                         makeKeyFrame(12, 8, KfsStyle::Step)});
    const std::vector<char> bytes = keyFrameBlockBytes(sequence, true);
    MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&stream);
    // Begins with one key, which read has to discard before it adds the stored ones.
    KeyFrameSequence back = keyFrameSequenceOf({makeKeyFrame(1, 1, KfsStyle::Linear)});
    back.read(serializer);
    EXPECT_TRUE(sameKeyFrames(sequence, back));
    // Writing the result again must give the same bytes, which covers the field tables as well as
    // the records.
    EXPECT_EQ(keyFrameBlockBytes(back, true), bytes);
    ReadBlock after("After", serializer);
    EXPECT_TRUE(after.found());

    // A sequence never stored: the next block is left for its reader.
    MemoryReadStream other(bytes.data(), int64_t(bytes.size()));
    Serializer otherSerializer(&other);
    // The header and the three key blocks are consumed by hand, so the next block is After. read
    // has to peek at it, find no KFData and leave it in place.
    ReadBlock skipHeader("KFData", otherSerializer);
    for (int i = 0; i < 3; ++i)
        ReadBlock skipKey("kfval", otherSerializer);
    KeyFrameSequence empty;
    empty.read(otherSerializer);
    EXPECT_EQ(empty.numKeyFrames(), 0u);
    ReadBlock stillThere("After", otherSerializer);
    EXPECT_TRUE(stillThere.found());
}

// Hand-made blocks: field order, missing fields and keys, NaN keys, hostile counts.
TEST(KeyFrameSequence, ReadsDamagedBlocks)
{
    struct KeyField {
        const char* label;
        uint32_t offset, size;
    };
    // announced goes into the header while stored is the number of key blocks really written, so
    // the two can disagree. keysAfter is what read should keep.
    struct Case {
        const char* name;
        uint32_t announced;
        uint32_t stored;
        bool nanSecond;
        bool withWeights;
        uint32_t keysAfter;
        bool missingLogged;
    };
    const Case cases[] = {
        {"fields in the stored order", 2, 2, false, true, 2, false},
        {"fewer keys than announced", 3, 2, false, true, 2, true},
        {"a hostile count", 0xffffffffu, 1, false, true, 1, true},
        {"a NaN key is dropped", 3, 3, true, true, 2, false},
        {"weights missing default to 1", 1, 1, false, false, 1, false},
    };
    for (const Case& c : cases) {
        MemoryWriteStream stream(256, 4096);
        Serializer serializer(&stream);
        {
            // The blocks are put together by hand because the sequence refuses a NaN key and
            // writes a count that matches its keys.
            WriteBlock header("KFData", serializer);
            header.write("numKFs", c.announced);
            header.commit();
        }
        for (uint32_t i = 0; i < c.stored; ++i) {
            KeyFrame key = makeKeyFrame(i * 4, (c.nanSecond && i == 1) ? NAN : double(i), KfsStyle::Linear, 0.5, 0.5);
            // Offsets not increasing: value, lerptype at 8, frame at 12, as another writer may lay them out.
            std::vector<KeyField> fields = {{"weighOut", 24, 8}, {"value", 0, 8}, {"lerptype", 8, 4}, {"frame", 12, 4}};
            // Without weights both fields leave the table, but the record's bytes still hold 0.5.
            // Reading 1.0 therefore shows that values are taken through the table, with defaults
            // for what it does not list.
            if (c.withWeights)
                fields.push_back({"weighIn", 16, 8});
            else
                fields.erase(fields.begin());
            WriteBlock block("kfval", serializer);
            for (const KeyField& f : fields)
                block.addField(Serializer::FieldHeader{Serializer::FieldLabel(f.label), f.offset, f.size});
            std::memcpy(block.reserveData(32), &key, 32);
            block.commit();
        }
        MemoryReadStream in(stream.data, int64_t(stream.length()));
        Serializer reader(&in);
        AnimLogWatch log;
        KeyFrameSequence s;
        s.read(reader);
        EXPECT_EQ(s.numKeyFrames(), c.keysAfter) << c.name;
        // A dropped NaN key is not a missing block: three are announced and three are found, so
        // nothing of the kind is logged though two keys remain.
        EXPECT_EQ(log.text().find("Missing expected keyframe") != std::string::npos, c.missingLogged) << c.name;
        if (s.numKeyFrames()) {
            EXPECT_EQ(s.getKeyFrame(0).weighIn, c.withWeights ? 0.5 : 1.0) << c.name;
            EXPECT_EQ(s.getKeyFrame(0).weighOut, c.withWeights ? 0.5 : 1.0) << c.name;
        }
        if (c.stored >= 2 && s.numKeyFrames() >= 2) {
            // The keys sit at frames 0, 4 and 8. When the NaN key at 4 is dropped, the one at 8
            // moves up to index 1.
            EXPECT_EQ(s.getKeyFrame(1).frame, c.nanSecond ? 8u : 4u) << c.name;
        }
    }
}

TEST(KeyFrameSequence, PackedForm)
{
    const KeyFrameSequence sequence =
        keyFrameSequenceOf({makeKeyFrame(2, 1.5, KfsStyle::Spline, 0.5, 0.25), makeKeyFrame(9, -1, KfsStyle::Step)});
    ASSERT_EQ(sequence.totalDataSize(), 4u + 64u);
    // Larger than the 68 bytes needed and filled with a marker, so a write past the end shows at
    // byte 68.
    std::vector<uint8_t> buffer(80, 0xee);
    EXPECT_TRUE(sequence.packData(buffer.data(), 68));
    EXPECT_EQ(buffer[68], 0xee);  // exactly the size, not a byte more
    uint32_t count = 0;
    std::memcpy(&count, buffer.data(), 4);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(0, std::memcmp(buffer.data() + 4, sequence.keys().data(), 64));

    // 67 leaves room for the count but not the records, and 69 leaves a byte over. At 2 not even
    // the count fits. At 0 the offset equals the expected size, and the comparison with
    // totalDataSize is what refuses it.
    for (uint64_t wrongSize : {uint64_t(67), uint64_t(69), uint64_t(2), uint64_t(0)}) {
        AnimLogWatch log;
        std::vector<uint8_t> other(80);
        EXPECT_FALSE(sequence.packData(other.data(), wrongSize)) << wrongSize;
        EXPECT_NE(log.text().find("KeyFrameSequence::packData - offset"), std::string::npos) << wrongSize;
    }

    KeyFrameSequence back;
    EXPECT_TRUE(back.unPackData(buffer.data(), 68));
    EXPECT_TRUE(sameKeyFrames(sequence, back));

    struct Case {
        const char* name;
        uint32_t claimed;
        uint64_t size;
    };
    // Three keys would need 100 bytes, and two need 68. The largest count needs 137438953444
    // bytes, a sum that would wrap in 32 bits and could then pass the size test.
    const Case shortCases[] = {{"one key short", 3, 68}, {"a hostile count", 0xffffffffu, 68}, {"a byte short", 2, 67}};
    for (const Case& c : shortCases) {
        std::vector<uint8_t> damaged(buffer.begin(), buffer.begin() + 68);
        std::memcpy(damaged.data(), &c.claimed, 4);
        // back still holds the two good keys from the round trip above, so the comparison shows
        // that a refused buffer leaves them alone.
        EXPECT_TRUE(back.unPackData(damaged.data(), c.size)) << c.name;
        EXPECT_TRUE(sameKeyFrames(sequence, back)) << c.name << ": unchanged";
    }
}

}  // namespace
}  // namespace qorv
