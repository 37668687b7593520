/*
 * Builds small ramps and checks GradientData through its public interface: editing and selecting
 * stops, evaluating the ramp, storing it as blocks and as text, and the look-up tables. A stop is
 * found by its place in the list, while the selection is a uid, so the tests turn it back into a
 * place with getSelectedColor before comparing. Raw edits through getColor take effect on weights
 * only after validateColorChange, and on tables only after a validation, and the tests follow that
 * order. Expected numbers come from the weight model: a segment belongs to its right-hand stop,
 * whose weight marks where the mean of the two colours lies.
 */
#include "gui/GradientData.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/StringParse.h"
#include "image/ColorSpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qorv {
namespace {

// Walks one gradient through a single history, so each step depends on the stops and the selection
// left by the step before.
TEST(GradientDataTest, SelectionFollowsInsertsAndDeletes)
{
    GradientData g;
    // The start value 7 is a marker: with no stops the lookup must return null and leave the
    // caller's index as it was.
    unsigned index = 7;
    EXPECT_EQ(g.getSelectedColor(index, false), nullptr) << "no stops";
    EXPECT_EQ(index, 7u);
    EXPECT_EQ(g.selectColor(3), nullptr);
    EXPECT_EQ(g.getSelectedUid(), 0);

    g.resetDefaultColors();
    ASSERT_EQ(g.numColors(), 2u);
    EXPECT_EQ(g.getSelectedColor(index, true), g.getColor(0));
    // The new stop is sorted in between black and white and becomes selected, hence place 1. The
    // pointers are fetched again after the insert because the stops live in a vector, which may
    // move them when it grows.
    g.insertColor(0.5f, false);
    ASSERT_EQ(g.numColors(), 3u);
    EXPECT_EQ(g.getSelectedColor(index, true), g.getColor(1));
    EXPECT_FLOAT_EQ(g.getColor(1)->color[0], 0.5f) << "linear blend half way";
    // 0.25 is the weight between black and the 0.5 grey, so the result is their mean. Over linear
    // values that would be 0.25; 0.5 encodes to about 0.735 in sRGB, half of that is about 0.368,
    // and this decodes to about 0.11.
    g.insertColor(0.25f, true);
    EXPECT_LT(g.getColor(1)->color[0], 0.25f) << "an sRGB blend is darker in linear terms";

    // Run in order on the four stops at 0, 0.25, 0.5 and 1. Deleting place 2 selects place 1;
    // deleting place 0 selects the new place 0; 9 means the last of the two that remain, place 1,
    // and its deletion selects place 0.
    const struct {
        unsigned select;
        unsigned expectedAfter;
    } deletes[] = {{2, 1}, {0, 0}, {9, 0}};
    for (auto d : deletes) {
        g.selectColor(d.select);  // past the end: the last
        const unsigned before = g.numColors();
        g.deleteSelectedColor();
        EXPECT_EQ(g.numColors(), before - 1);
        g.getSelectedColor(index, true);
        EXPECT_EQ(index, d.expectedAfter) << d.select;
    }
    // Unlike selectColor, getColor does not fall back to the last stop: a place past the end gives
    // null, so callers must check it.
    EXPECT_EQ(g.getColor(9), nullptr);
}

// Follows one ramp from unsorted stops to even spacing, then through clamped moves of a stop and a
// weight, and finally into a copy.
TEST(GradientDataTest, SpacingSortingAndCopies)
{
    GradientData g;
    g.addColor(0.0f, vec4(0, 0, 0, 1));
    g.addColor(0.9f, vec4(1, 0, 0, 1));
    // Added after the stop at 0.9 on purpose, since addColor only appends. The green colour later
    // shows that sorting moves whole stops and not just their positions.
    g.addColor(0.6f, vec4(0, 1, 0, 1));
    EXPECT_FALSE(g.isSequential());
    g.sortColors();
    EXPECT_TRUE(g.isSequential());
    EXPECT_EQ(g.getColor(1)->color[1], 1.0f);
    // Three stops are spread to 0, 0.5 and 1. The last weight returns to the middle of its
    // segment: (0.5 + 1) / 2 = 0.75.
    g.normalizeColorSpacing();
    EXPECT_FLOAT_EQ(g.getColor(1)->position, 0.5f);
    EXPECT_FLOAT_EQ(g.getColor(2)->weightPosition, 0.75f);

    g.enforceSpacing = true;
    // 2.0 lies beyond both the next stop and the 0..1 range. The second argument of
    // validateColorChange tells which value was edited: false for the stop's position, true for
    // its weight.
    g.getColor(1)->position = 2.0f;
    g.validateColorChange(1, false);
    EXPECT_LT(g.getColor(1)->position, g.getColor(2)->position) << "kept between its neighbours";
    // The stop goes back to 0.5 first so that the last segment is 0.5..1 and the fractions below
    // are easy to check: a weight at 0.9 gives (0.9 - 0.5) / 0.5 = 0.8.
    g.getColor(1)->position = 0.5f;
    g.validateColorChange(1, false);
    g.getColor(2)->weightPosition = 0.9f;
    g.validateColorChange(2, true);
    EXPECT_FLOAT_EQ(g.getColor(2)->weightFraction, 0.8f);
    g.getColor(2)->weightPosition = 7.0f;
    g.validateColorChange(2, true);
    EXPECT_FLOAT_EQ(g.getColor(2)->weightFraction, 1.0f) << "the weight stays inside the gap";

    GradientData copy;
    copy.cloneFrom(g);
    EXPECT_EQ(copy.numColors(), 3u);
    unsigned sourceIndex = 0, copyIndex = 0;
    g.getSelectedColor(sourceIndex, true);
    ASSERT_NE(copy.getSelectedColor(copyIndex, true), nullptr) << "the copy selects one of its own handles";
    EXPECT_EQ(copyIndex, sourceIndex) << "the same handle is selected";
    // cloneFrom does not build the tables, so they have to be validated before they are read. The
    // first and last texels fall exactly on the stops at 0 and 1, hence the exact comparison of
    // red.
    copy.validateCurrentTexture();
    ASSERT_EQ(copy.getLinearTable().size(), size_t(GradientData::kTableSize));
    EXPECT_EQ(copy.getLinearTable().front().x, 0.0f);
    EXPECT_EQ(copy.getLinearTable().back().x, 1.0f);
    unsigned index = 0;
    // Deleting the only stop must leave a gradient with nothing selected, and the strict lookup
    // then returns null.
    GradientData other;
    other.addColor(0, vec4());
    other.selectColor(0);
    other.deleteSelectedColor();
    EXPECT_EQ(other.getSelectedColor(index, true), nullptr);
}

// The ramp model: evaluation in its modes, stops added as stored ramps add them, the
// stored blocks with an untrusted count, the hash.
TEST(GradientDataTest, EvaluateColorFollowsTheRampModel)
{
    GradientData empty;
    EXPECT_EQ(empty.evaluateColor(0.5f), vec4(0, 0, 0, 1));
    GradientData one;
    // The alpha of 0.5 has to come back unchanged here; only ramps of three or more stops force
    // alpha to 1.
    one.addColor(0.3f, -1.0f, vec4(0.2f, 0.4f, 0.6f, 0.5f), true);
    EXPECT_EQ(one.evaluateColor(0.9f), vec4(0.2f, 0.4f, 0.6f, 0.5f));

    // Two stops, weight 0.25: the modes do not apply.
    for (bool smooth : {false, true})
        for (bool hsv : {false, true}) {
            // The weight at 0.25 holds the mean, 0.5. The position 0.625 is half way from the
            // weight to the white stop, (0.25 + 1) / 2, so the value is half way from 0.5 to 1,
            // which is 0.75. All four flag combinations must agree.
            GradientData g;
            g.smooth = smooth;
            g.hsv = hsv;
            g.addColor(0.0f, -1.0f, vec4(0, 0, 0, 1), true);
            g.addColor(1.0f, 0.25f, vec4(1, 1, 1, 1), false);
            EXPECT_FLOAT_EQ(g.getColor(1)->weightFraction, 0.25f);
            EXPECT_NEAR(g.evaluateColor(0.25f).x, 0.5f, 1e-6f);
            EXPECT_NEAR(g.evaluateColor(0.625f).y, 0.75f, 1e-6f);
        }

    // Three stops: alpha 1 inside, the stops' colours at the stops, the mean at a weight.
    GradientData three;
    // The stops carry alpha 0.2 so that an alpha of 1 in the result can only come from the
    // evaluation. The weight -1 of the second stop becomes 0.2, the midpoint of 0 and 0.4, where
    // red is the mean of 1 and 0.
    three.addColor(0.0f, -1.0f, vec4(1, 0, 0, 0.2f), true);
    three.addColor(0.4f, -1.0f, vec4(0, 1, 0, 0.2f), false);
    three.addColor(1.0f, -1.0f, vec4(0, 0, 1, 0.2f), false);
    for (bool smooth : {false, true}) {
        three.smooth = smooth;
        EXPECT_EQ(three.evaluateColor(0.5f).w, 1.0f);
        EXPECT_NEAR(three.evaluateColor(0.4f).y, 1.0f, 1e-4f);
        EXPECT_NEAR(three.evaluateColor(0.2f).x, 0.5f, 1e-4f) << "the weight holds the mean";
    }

    GradientData added;
    added.addColor(0.2f, -1.0f, vec4(0, 0, 0, 1), false);
    // The midpoint of 0.2 and 0.6 is 0.4, which is half of the segment. The returned reference
    // points into the list of stops, so use it before adding another one.
    const GradientData::GradientColor& c = added.addColor(0.6f, -1.0f, vec4(1, 1, 1, 1), false);
    EXPECT_FLOAT_EQ(c.weightPosition, 0.4f);
    EXPECT_FLOAT_EQ(c.weightFraction, 0.5f);
}

// Writes a "Gradient" head block claiming `num` stops, then the first `stored` stops of
// the ramp as "clrinfo" blocks, then a block of the owner's.
std::vector<uint8_t> gradientTestStream(const GradientData& ramp, uint32_t num, unsigned stored)
{
    MemoryWriteStream out(1024, 1024);
    Serializer writer(&out, Serializer::HintSceneFile);
    WriteBlock head("Gradient", writer);
    // The count is written as given and need not match the number of blocks that follow, which
    // lets a test claim more stops than it stores.
    head.write("num", num);
    head.write("selindex", uint32_t(1));
    head.commit();
    for (unsigned i = 0; i < stored; ++i) {
        const GradientData::GradientColor* c = ramp.getColor(i);
        WriteBlock block("clrinfo", writer);
        block.write("wvalue", c->weightPosition);
        // The position travels as the fourth component, in the place where a colour would have its
        // alpha; this is why alpha does not survive storage.
        const float handle[4] = {c->color[0], c->color[1], c->color[2], c->position};
        block.write("handle", handle, 4);
        block.commit();
    }
    // Stands for data that an owner stores behind its gradient. Reading it back shows that the
    // search for further stops did not use up or skip what follows.
    WriteBlock after("After", writer);
    after.write("value", uint32_t(42));
    after.commit();
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// First reads hand-made streams whose count and stored stops may differ, then sends a ramp through
// write and read and compares hashes.
TEST(GradientDataTest, StoredStopsAreReadUpToTheStopsStored)
{
    GradientData source;
    // Alpha 0.5 differs from the 1 that reading gives, so both the alpha check and the equal
    // hashes further down mean something.
    source.addColor(0.0f, -1.0f, vec4(0.1f, 0.2f, 0.3f, 0.5f), false);
    source.addColor(0.5f, 0.3f, vec4(0.4f, 0.5f, 0.6f, 1.0f), true);
    source.addColor(1.0f, -1.0f, vec4(1, 1, 1, 1), false);

    struct CountCase {
        const char* what;
        uint32_t num;
        unsigned stored;
        unsigned expected;
    };
    const CountCase cases[] = {
        {"as written", 3, 3, 3},
        {"3 claimed, 2 stored", 3, 2, 2},
        {"4294967295 claimed, 3 stored", 0xFFFFFFFFu, 3, 3},
        {"none", 0, 0, 0},
    };
    for (const CountCase& cc : cases) {
        SCOPED_TRACE(cc.what);
        const std::vector<uint8_t> bytes = gradientTestStream(source, cc.num, cc.stored);
        GradientData g;
        // The gradient starts with two stops so that the counts also show replacement: stops that
        // were merely appended would give 5 instead of 3, and the stored count of 0 must empty the
        // ramp.
        g.resetDefaultColors();
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer reader(&in, Serializer::HintSceneFile);
        g.read(reader);
        ASSERT_EQ(g.numColors(), cc.expected);
        // An empty ramp returns null from getColor, so the colour is looked at only when stops are
        // expected.
        if (cc.expected) {
            EXPECT_EQ(g.getColor(0)->color[3], 1.0f) << "alpha is not stored";
        }
        // What the owner wrote after the ramp is still there.
        ReadBlock next("After", reader);
        uint32_t value = 0;
        EXPECT_TRUE(next.read("value", &value));
        EXPECT_EQ(value, 42u);
    }

    MemoryWriteStream out(1024, 1024);
    Serializer writer(&out, Serializer::HintSceneFile);
    source.write(writer);
    GradientData back;
    MemoryReadStream in(out.data, out.length());
    Serializer reader(&in, Serializer::HintSceneFile);
    back.read(reader);
    ASSERT_EQ(back.numColors(), 3u);
    EXPECT_EQ(back.getHash(1), source.getHash(1)) << "alpha and uids are not hashed";
    // 9 is not a valid place, so the 1 must have been set by the lookup and stems from the stored
    // selection.
    unsigned selected = 9;
    back.getSelectedColor(selected, true);
    EXPECT_EQ(selected, 1u);
    back.getColor(1)->position = 0.55f;
    EXPECT_NE(back.getHash(1), source.getHash(1));
}

// Even spacing over n stops has n - 1 gaps. A single stop has none, so its position must stay at
// 0.3 instead of being computed from a zero gap count.
TEST(GradientDataTest, OneStopKeepsItsPlaceWhenSpacingIsNormalised)
{
    GradientData g;
    g.addColor(0.3f, vec4(1, 0, 0, 1));
    g.normalizeColorSpacing();
    EXPECT_FLOAT_EQ(g.getColor(0)->position, 0.3f);
}

TEST(GradientDataTest, TextFormWritesTheDefaultRampAndReadsBackExactly)
{
    GradientData def;
    def.resetDefaultColors();
    StringParse out;
    def.writeValue(out);
    EXPECT_EQ(out.str(), "2 0 -1 0 0 0 0 0.5 1 1 1 1");

    GradientData three;
    three.addColor(0.0f, -1.0f, vec4(0.1f, 0.2f, 0.3f, 1), false);
    // One third has no short decimal form: a float can need nine significant digits to read back
    // to the same bits, which the hash comparison below demands.
    three.addColor(0.35f, 0.3f, vec4(1.0f / 3.0f, 0.7f, 0.9f, 1), true);
    three.addColor(1.0f, -1.0f, vec4(0.05f, 0.5f, 0.95f, 1), false);
    StringParse text;
    three.writeValue(text);
    // The leading space separates the word from the last number. Finding the word afterwards shows
    // that readValue consumes exactly the count, the selection and five values per stop.
    text << " next";  // the field after the gradient in a material line
    GradientData back;
    ASSERT_TRUE(back.readValue(text)) << text.str();
    ASSERT_EQ(back.numColors(), 3u);
    EXPECT_EQ(back.getHash(1), three.getHash(1)) << "every value read back bit for bit: " << text.str();
    unsigned selected = 9;
    back.getSelectedColor(selected, true);
    EXPECT_EQ(selected, 1u);
    std::string word;
    text.readWord(word);
    EXPECT_EQ(word, "next");
}

// A failed read still changes the ramp once the count has been read: the complete stops before the
// break are kept, so a caller cannot rely on the old ramp after false.
TEST(GradientDataTest, TextFormStopsAtTheFirstIncompleteColour)
{
    const struct {
        const char* text;
        unsigned colours;
    } cases[] = {
        {"3 0 -1 0 0 0 0 0.5 1 1 1 1", 2},      // a count past the colours given
        {"4294967295 0 -1 1 1 1 0", 1},        // a damaged count adds nothing more
        {"2 0 -1 0 0 0 0 0.5 1 1 1", 1},       // the last colour is cut short
        {"x", 0},
    };
    for (const auto& c : cases) {
        GradientData g;
        g.resetDefaultColors();
        StringParse text(c.text);
        EXPECT_FALSE(g.readValue(text)) << c.text;
        EXPECT_TRUE(text.fail()) << "the caller sees the field failed: " << c.text;
        // For the text x not even the count can be read, so the two default stops stay in place
        // and the table's 0 is not used.
        EXPECT_EQ(g.numColors(), c.text[0] == 'x' ? 2u : c.colours) << c.text;
    }
}

// Mirrors a two-stop ramp with an off-centre weight, which shows that the weight changes owner as
// well as place.
TEST(GradientDataTest, ReversingMirrorsPositionsAndWeights)
{
    GradientData g;
    g.addColor(0.0f, -1.0f, vec4(0, 0, 0, 1), true);
    // White owns the segment with fraction 0.25. After mirroring, black is the right-hand stop and
    // takes it over with 1 - 0.25 = 0.75, so the mean colour moves from 0.25 to 0.75.
    g.addColor(1.0f, 0.25f, vec4(1, 1, 1, 1), false);
    g.reverseColors();
    ASSERT_EQ(g.numColors(), 2u);
    EXPECT_EQ(g.getColor(0)->color[0], 1.0f);
    EXPECT_EQ(g.getColor(0)->position, 0.0f);
    EXPECT_EQ(g.getColor(1)->color[0], 0.0f);
    EXPECT_EQ(g.getColor(1)->position, 1.0f);
    EXPECT_FLOAT_EQ(g.getColor(1)->weightFraction, 0.75f);
    EXPECT_FLOAT_EQ(g.getColor(1)->weightPosition, 0.75f);

    GradientData empty;
    empty.reverseColors();
    EXPECT_EQ(empty.numColors(), 0u);
}

TEST(GradientDataTest, WeightsFollowTheirFlagsWhenAStopMoves)
{
    // Builds the same ramp under different flags and moves the middle stop from 0.5 to 0.25. That
    // move changes two segments, its own and the next stop's, so one validateColorChange call must
    // update the weights of both.
    auto ramp = [](bool relative, float margin) {
        GradientData g;
        g.keepWeightRelative = relative;
        g.weightMargin = margin;
        g.addColor(0.0f, -1.0f, vec4(0, 0, 0, 1), false);
        g.addColor(0.5f, 0.1f, vec4(0.5f, 0.5f, 0.5f, 1), true);  // fraction 0.2
        g.addColor(1.0f, 0.75f, vec4(1, 1, 1, 1), false);         // fraction 0.5
        g.getColor(1)->position = 0.25f;
        g.validateColorChange(1, false);
        return g;
    };
    // The gaps are now 0.25 and 0.75 long. Kept fractions give 0.2 * 0.25 = 0.05 and 0.25 + 0.5 *
    // 0.75 = 0.625.
    GradientData relative = ramp(true, 0.0f);
    EXPECT_FLOAT_EQ(relative.getColor(1)->weightPosition, 0.05f) << "keeps its fraction of the shorter gap";
    EXPECT_FLOAT_EQ(relative.getColor(2)->weightPosition, 0.625f);
    // With weights left in place the fractions are worked out again: 0.1 / 0.25 = 0.4 for the
    // moved stop and (0.75 - 0.25) / 0.75 = 2/3 for the next.
    GradientData absolute = ramp(false, 0.0f);
    EXPECT_FLOAT_EQ(absolute.getColor(1)->weightPosition, 0.1f) << "the weight stays put";
    EXPECT_FLOAT_EQ(absolute.getColor(1)->weightFraction, 0.4f);
    EXPECT_FLOAT_EQ(absolute.getColor(2)->weightFraction, 2.0f / 3.0f);
    // The kept fraction alone would put the weight at 0.05, which is nearer to the stop at 0 than
    // the margin of 0.1, so it ends at 0.1.
    GradientData margin = ramp(true, 0.1f);
    EXPECT_FLOAT_EQ(margin.getColor(1)->weightPosition, 0.1f) << "no closer than the margin to its stops";

    // A dragged weight is kept the margin away from the segment's ends.
    margin.getColor(2)->weightPosition = 0.99f;
    margin.validateColorChange(2, true);
    EXPECT_FLOAT_EQ(margin.getColor(2)->weightPosition, 0.9f);
}

// Compares the texels of one ramp with and without its selected stop, at a place where the two
// ramps differ clearly.
TEST(GradientDataTest, ATornOffStopIsLeftOutOfTheLookUpTexels)
{
    GradientData g;
    g.resetDefaultColors();
    g.insertColor(0.5f, 0.5f, false);
    // insertColor selected this stop, so it is the one hideSelected leaves out. No validation is
    // needed after the edit, since lookUpTexels works from the stops and not from the stored
    // tables.
    g.getColor(1)->color[0] = g.getColor(1)->color[1] = g.getColor(1)->color[2] = 1.0f;  // selected, white
    const std::vector<uint16_t> with = g.lookUpTexels(false);
    g.hideSelected = true;
    const std::vector<uint16_t> without = g.lookUpTexels(false);
    // Index of the red component of texel 128, as each texel has four components. It samples 128 /
    // 511, about 0.2505, a little past a quarter; the tolerance of 400 out of 65535 covers that
    // offset.
    const size_t quarter = size_t(GradientData::kTableSize / 4) * 4;
    EXPECT_NEAR(with[quarter], 0.5 * 65535, 400) << "half way to the white stop at 0.5";
    // With the stop left out, white's segment is 0..1 again and its fraction of 0.5 puts the
    // weight at 0.5, so the ramp is a straight line from black to white.
    EXPECT_NEAR(without[quarter], 0.25 * 65535, 400) << "black to white without it";
}

// The table key follows every input of the look-up texels and their layout, so owners
// that upload the texels on a key change follow mode toggles too; a reset drops the
// tables and the next validation builds them again under the same key.
TEST(GradientDataTest, TheTableKeyFollowsStopsAndModes)
{
    // Each case changes one input on a fresh gradient, so a changed key can be put down to that
    // input alone. A new flag that affects the texels needs a row here.
    struct Case {
        const char* name;
        void (*change)(GradientData&);
    };
    const Case cases[] = {
        {"stop moved", [](GradientData& g) { g.getColor(1)->position = 0.4f; }},
        {"hsv", [](GradientData& g) { g.hsv = true; }},
        {"smooth", [](GradientData& g) { g.smooth = false; }},
        {"grayscale", [](GradientData& g) { g.grayscale = true; }},
        {"hideSelected", [](GradientData& g) { g.hideSelected = true; }},
        {"vertical", [](GradientData& g) { g.vertical = true; }},
    };
    for (const Case& c : cases) {
        GradientData g;
        g.resetDefaultColors();
        g.insertColor(0.5f, 0.5f, false);
        const uint64_t before = g.textureHash;
        EXPECT_NE(before, 0u) << c.name << ": inserting validated the tables";
        c.change(g);
        // The changes write plain fields, which do not touch the key by themselves; the key moves
        // only when the tables are next validated.
        g.validateCurrentTexture();
        EXPECT_NE(g.textureHash, before) << c.name;
    }

    GradientData g;
    g.resetDefaultColors();
    g.validateCurrentTexture();
    const uint64_t key = g.textureHash;
    g.resetGradientTextures();
    EXPECT_EQ(g.textureHash, 0u);
    EXPECT_TRUE(g.getLinearTable().empty());
    EXPECT_TRUE(g.getSRGBTable().empty());
    g.validateCurrentTexture();
    // The ramp is unchanged since the reset, so the rebuilt tables must get the same key; owners
    // comparing keys then see no difference.
    EXPECT_EQ(g.textureHash, key);
    ASSERT_EQ(g.getLinearTable().size(), size_t(GradientData::kTableSize));
    EXPECT_EQ(g.getLinearTable().back().x, 1.0f);
}

// Owners share the look-up textures of the two default ramps, so the tests must match
// them exactly and nothing else.
TEST(GradientDataTest, TheDefaultRampsAreKnownExactly)
{
    // States for each ramp what both tests must answer. Asking both about the same ramp also
    // catches one that is taken for the wrong default.
    struct Case {
        const char* name;
        void (*make)(GradientData&);
        bool color, alpha;
    };
    const Case cases[] = {
        {"reset", [](GradientData& g) { g.resetDefaultColors(); }, true, false},
        {"grey", [](GradientData& g) { g.resetDefaultColors(), g.grayscale = true; }, false, false},
        {"vertical", [](GradientData& g) { g.resetDefaultColors(), g.vertical = true; }, false, false},
        {"weight moved", [](GradientData& g) { g.resetDefaultColors(), g.getColor(1)->weightPosition = 0.4f; },
         false, false},
        {"white moved", [](GradientData& g) { g.resetDefaultColors(), g.getColor(1)->position = 0.9f; }, false, false},
        {"three", [](GradientData& g) { g.resetDefaultColors(), g.insertColor(0.5f, false); }, false, false},
        {"alpha",
         [](GradientData& g) {
             g.grayscale = true;
             // The stops at 0.2 and 0.7 show that positions do not matter for the alpha default: a
             // ramp that is white throughout looks the same wherever its handles are.
             g.addColor(0.2f, -1.0f, vec4(1, 1, 1, 1), true);
             g.addColor(0.7f, -1.0f, vec4(1, 1, 1, 1), false);
         },
         false, true},
        {"alpha, colour channel",
         [](GradientData& g) {
             // The same white stops without the grey flag must not count as the alpha default.
             g.addColor(0.0f, -1.0f, vec4(1, 1, 1, 1), true);
             g.addColor(1.0f, -1.0f, vec4(1, 1, 1, 1), false);
         },
         false, false},
        {"alpha, one grey",
         [](GradientData& g) {
             g.grayscale = true;
             g.addColor(0.0f, -1.0f, vec4(1, 1, 1, 1), true);
             g.addColor(1.0f, -1.0f, vec4(0.5f, 0.5f, 0.5f, 1), false);
         },
         false, false},
        {"empty", [](GradientData&) {}, false, false},
    };
    for (const Case& c : cases) {
        GradientData g;
        c.make(g);
        EXPECT_EQ(g.isDefaultColorGradient(), c.color) << c.name;
        EXPECT_EQ(g.isDefaultAlphaGradient(), c.alpha) << c.name;
    }
}

// A new handle takes the colour the ramp shows at its place (the ramp model, over sRGB
// values when asked), goes through addColor (so a grey ramp stays grey), and the tables
// the slider draws follow at once and hold that same ramp.
TEST(GradientDataTest, AnInsertedHandleTakesTheRampsColourThere)
{
    // One insertion: the interpolation flags of the ramp, whether to blend over sRGB values,
    // whether the ramp is grey, and the position asked for.
    struct Case {
        const char* name;
        bool smooth, hsv, srgb, grey;
        float at;
    };
    const Case cases[] = {
        {"smooth", true, false, false, false, 0.3f},
        {"local spline", false, false, false, false, 0.7f},
        {"hsv", false, true, false, false, 0.4f},
        {"smooth over sRGB", true, false, true, false, 0.3f},
        {"grey ramp", true, false, false, true, 0.6f},
        {"before the first handle", true, false, false, false, -3.0f},
    };
    for (const Case& c : cases) {
        GradientData g;
        g.smooth = c.smooth;
        g.hsv = c.hsv;
        g.grayscale = c.grey;
        g.addColor(0.0f, -1.0f, vec4(1, 0, 0, 1), true);
        // A weight at 0.35 in the segment 0..0.5 is a fraction of 0.7, so insertions into this
        // segment are checked against an off-centre blend.
        g.addColor(0.5f, 0.35f, vec4(0, 1, 0, 1), false);
        g.addColor(1.0f, -1.0f, vec4(0.1f, 0.2f, 1, 1), false);
        g.validateCurrentTexture();
        // Taken as a copy, because getLinearTable returns a reference to the vector that the
        // insert rebuilds.
        const std::vector<vec4> tableBefore = g.getLinearTable();

        // What the ramp shows there, by the model (over encoded colours for sRGB).
        GradientData encoded;
        // The interpolation flags must match those of the ramp under test, or the reference would
        // blend differently. The grey flag is not needed: a grey ramp has already stored equal
        // red, green and blue.
        encoded.smooth = c.smooth;
        encoded.hsv = c.hsv;
        for (unsigned i = 0; i < g.numColors(); ++i) {
            const GradientData::GradientColor* h = g.getColor(i);
            // Starts with the linear colour, which is kept when no sRGB blend is asked for;
            // otherwise linearTosRGB overwrites it with the encoded one.
            float e[3] = {h->color[0], h->color[1], h->color[2]};
            if (c.srgb)
                ColorSpace::linearTosRGB(e, h->color);
            encoded.addColor(h->position, h->weightPosition, vec4(e[0], e[1], e[2], 1), false);
        }
        // Insertion clamps its position, so the reference is evaluated at the clamped place: -3
        // becomes 0.
        const float at = std::clamp(c.at, 0.0f, 1.0f);
        vec4 want = encoded.evaluateColor(at);
        if (c.srgb) {
            // The blend was done over encoded values, while stops hold linear ones, so the result
            // is decoded before the comparison.
            const float in[3] = {want.x, want.y, want.z};
            float out[3];
            ColorSpace::sRGBToLinear(out, in);
            want = vec4(out[0], out[1], out[2], 1);
        }
        if (c.grey)
            want.x = want.y = want.z = (want.x + want.y + want.z) / 3.0f;

        g.insertColor(c.at, c.srgb);
        ASSERT_EQ(g.numColors(), 4u) << c.name;
        unsigned index = 0;
        // The new handle is found through the selection because its place differs between cases.
        // For the clamped case it shares position 0 with the first stop, so isSequential has to
        // accept equal positions.
        const GradientData::GradientColor* added = g.getSelectedColor(index, true);
        ASSERT_NE(added, nullptr) << c.name;
        EXPECT_FLOAT_EQ(added->position, at) << c.name;
        EXPECT_NEAR(added->color[0], want.x, 1e-5) << c.name;
        EXPECT_NEAR(added->color[1], want.y, 1e-5) << c.name;
        EXPECT_NEAR(added->color[2], want.z, 1e-5) << c.name;
        EXPECT_FLOAT_EQ(added->weightFraction, 0.5f) << c.name;
        EXPECT_TRUE(g.isSequential()) << c.name;
        // The tables were rebuilt by the insert, without a call of the owner's.
        EXPECT_NE(g.getLinearTable(), tableBefore) << c.name;
        const std::vector<uint16_t> texels = g.lookUpTexels(false);
        // A step of 37 samples 14 texels spread over the table. The tolerance of 1 is there
        // because texels are rounded down to whole numbers while the table keeps floats.
        for (int i = 0; i < GradientData::kTableSize; i += 37)
            for (int k = 0; k < 3; ++k) {
                const float v = k == 0 ? g.getLinearTable()[size_t(i)].x
                                       : k == 1 ? g.getLinearTable()[size_t(i)].y : g.getLinearTable()[size_t(i)].z;
                EXPECT_NEAR(v * 65535.0f, float(texels[size_t(i) * 4 + size_t(k)]), 1.0f)
                    << c.name << ": the slider's table is the shaders' ramp at texel " << i;
            }
    }
}

// A copy gets uids of its own, selects the handle the source selects, keeps only red,
// green, blue, position and weight, and applies its own grey flag.
TEST(GradientDataTest, CopiesGetHandlesOfTheirOwn)
{
    GradientData source;
    source.addColor(0.0f, -1.0f, vec4(1, 0, 0, 0.5f), false);
    // Selected at place 1, so a copy that simply picked its first handle would be noticed. Its
    // fraction is 0.1 / 0.4 = 0.25.
    source.addColor(0.4f, 0.1f, vec4(0, 1, 0, 1), true);
    source.addColor(1.0f, 0.9f, vec4(0, 0, 1, 1), false);
    source.hsv = true;

    GradientData copy;
    copy.addColor(0.5f, -1.0f, vec4(1, 1, 1, 1), true);  // replaced
    copy.cloneFrom(source);
    ASSERT_EQ(copy.numColors(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_NE(copy.getColor(i)->uid, source.getColor(i)->uid) << "handle " << i;
        EXPECT_FLOAT_EQ(copy.getColor(i)->position, source.getColor(i)->position);
        EXPECT_FLOAT_EQ(copy.getColor(i)->weightPosition, source.getColor(i)->weightPosition);
        EXPECT_FLOAT_EQ(copy.getColor(i)->weightFraction, source.getColor(i)->weightFraction);
        EXPECT_EQ(copy.getColor(i)->color[3], 1.0f) << "alpha is not part of a ramp's handles";
    }
    // The uids differ between the two gradients, so the selection has to be carried over by place
    // and then expressed as the copy's own uid.
    EXPECT_EQ(copy.getSelectedUid(), copy.getColor(1)->uid);
    EXPECT_FALSE(copy.hsv) << "flags are not copied";
    // The hashes agree although hsv differs, because getHash covers the stops and the grey flag
    // only. textureHash also follows the other modes, so the two are not interchangeable.
    EXPECT_EQ(copy.getHash(1), source.getHash(1)) << "the same ramp";

    GradientData grey;
    // Set before cloning, because the mean is taken as the stops are added: pure green becomes (0
    // + 1 + 0) / 3 in each channel.
    grey.grayscale = true;
    grey.cloneFrom(source);
    EXPECT_FLOAT_EQ(grey.getColor(1)->color[0], 1.0f / 3.0f) << "the copy's own grey flag";

    // Source and target are the same list here; clearing it before reading from it would lose the
    // ramp. Both the stops and the selected place must survive.
    copy.cloneFrom(copy);
    EXPECT_EQ(copy.numColors(), 3u) << "a copy of itself keeps its handles";
    unsigned index = 0;
    copy.getSelectedColor(index, true);
    EXPECT_EQ(index, 1u);
}

}  // namespace
}  // namespace qorv
