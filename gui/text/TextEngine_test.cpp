/*
 * Checks text layout and font file loading against fonts that the build compiles, without needing
 * a device. The first fixture loads one font for its whole suite; its tests measure, break and
 * build text, and compare widths with a sum the fixture works out itself from glyph advances and
 * kerning. The second fixture takes a fresh copy of a good file's bytes before each test; the
 * tests damage further copies and pass them to loads(), which also lays out text whenever a load
 * succeeds. Glyph positions are checked against the font's own records, but the wrapped line count
 * and the fallback check depend on which font is loaded.
 */
#include "gui/text/TextEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace qorv {
namespace {

// The fonts the build compiles with tools/fontc.
const std::string kFontDir = LANTRIX_TEST_FONT_DIR;

// The engine is loaded once and shared by the tests of this fixture. They call just its const and
// static methods, so their order does not matter; a test that loaded another font into it would
// break that.
class TextEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sEngine = new TextEngine();
        std::string error;
        ASSERT_TRUE(sEngine->loadFile((kFontDir + "/segoeui.slug").c_str(), error)) << error;
    }
    static void TearDownTestSuite()
    {
        delete sEngine;
        sEngine = nullptr;
    }

    // Width of a single line in points, worked out apart from the engine's own line code so that
    // the two can be compared. For two characters at size 12 it is (a0 + k01 - 0.01) × 12 + (a1 -
    // 0.01) × 12. A line feed would be summed like any other character, so pass text without one.
    float advance(const char* text, float size) const
    {
        std::vector<uint32_t> cps;
        TextEngine::decodeUTF8(text, std::strlen(text), cps);
        float w = 0.0f;
        for (size_t i = 0; i < cps.size(); ++i) {
            const uint32_t g = sEngine->glyphOf(cps[i]);
            // The last character has no right neighbour and so gets no kerning, but it still takes
            // the letter spacing.
            const float kern = i + 1 < cps.size() ? sEngine->kerning(g, sEngine->glyphOf(cps[i + 1])) : 0.0f;
            w += (sEngine->glyph(g)->advance + kern - 0.01f) * size;
        }
        return w;
    }

    static TextEngine* sEngine;
};

TextEngine* TextEngineTest::sEngine = nullptr;

TEST_F(TextEngineTest, MeasuresLinesAndBreaks)
{
    // 300 line feeds would give 301 lines, well past the limit of 256.
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "x\n";
    struct Case {
        const char* name;
        std::string text;
        float size, wrap;
        int lines;
    };
    // A wrap of -1 turns wrapping off. A line feed at the end opens one more, empty line, so "a\n"
    // counts two, and empty text still counts one.
    const Case cases[] = {
        {"empty", "", 12, -1, 1},
        {"hard break", "a\nb", 12, -1, 2},
        {"trailing line feed", "a\n", 12, -1, 2},
        {"no wrap", "The quick brown fox jumps over the lazy dog", 12, -1, 1},
        {"wrapped at spaces", "The quick brown fox jumps over the lazy dog", 12, 100, 3},
        {"over-long word stays whole", "Supercalifragilisticexpialidocious", 12, 20, 1},
        {"256 lines at most", many, 12, -1, 256},
    };
    for (const Case& c : cases) {
        float w = -1, h = -1;
        int lines = 0;
        sEngine->measure(c.text.c_str(), 0xFFFFFFFFu, c.size, c.wrap, w, h, &lines);
        EXPECT_EQ(lines, c.lines) << c.name;
        // Three lines at size 12 give 3 × 12 × 1.2 = 43.2 points; unlike the width, the height is
        // not rounded.
        EXPECT_FLOAT_EQ(h, float(std::max(1, c.lines)) * c.size * 1.2f) << c.name;
        EXPECT_EQ(w, std::ceil(w)) << c.name << ": widths are whole points";
        // The over-long word is left out here through its line count of 1: it is meant to stick
        // out past its wrap width.
        if (c.wrap > 0 && c.lines > 1) {
            EXPECT_LE(w, c.wrap) << c.name;
        }
    }
    // "The quick brown" is the widest line that fits 100 points at 12.
    float w, h;
    sEngine->measure("The quick brown fox jumps over the lazy dog", 0xFFFFFFFFu, 12, 100, w, h);
    // The space at the break is dropped, so the expected width ends with the "n" of "brown".
    EXPECT_EQ(w, std::ceil(advance("The quick brown", 12)));
    sEngine->measure("", 0xFFFFFFFFu, 12, -1, w, h);
    EXPECT_EQ(w, 0.0f);
    EXPECT_FLOAT_EQ(h, 14.4f);
}

TEST_F(TextEngineTest, AdvanceIsEmsPlusKerningMinusLetterSpacingTimesSize)
{
    for (const char* text : {"AV", "Hello, World", "To", "\xC3\xA9t\xC3\xA9"}) {
        for (float size : {12.0f, 24.0f}) {
            std::vector<TextEngine::Line> lines;
            sEngine->breakLines(text, 0xFFFFFFFFu, size, -1, lines);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NEAR(lines[0].width, advance(text, size), 1e-3) << text << " at " << size;
        }
    }
    // maxChars counts characters, not bytes.
    std::vector<TextEngine::Line> lines;
    // The first two characters are é (two bytes) and t (one byte), so the line ends at byte 3;
    // counting bytes would have ended it at 2.
    sEngine->breakLines("\xC3\xA9t\xC3\xA9", 2, 12, -1, lines);
    EXPECT_EQ(lines.at(0).end, 3u);
}

TEST_F(TextEngineTest, SoftBreaksDropSpacesAndKeepHyphensAndSlashes)
{
    // Room for four letters and one more point, so the second word cannot join the first. Ten
    // letters exceed it too, yet that word stays whole and the break falls at the space after it.
    const float wide = std::ceil(advance("aaaa", 12));
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"aaaa bbbb", {"aaaa", "bbbb"}},
        {"aaaa-bbbb", {"aaaa-", "bbbb"}},
        {"aaaa/bbbb", {"aaaa/", "bbbb"}},
        {"aaaa\nbb", {"aaaa", "bb"}},
        {"aaaaaaaaaa bb", {"aaaaaaaaaa", "bb"}},
    };
    for (const Case& c : cases) {
        std::vector<TextEngine::Line> lines;
        sEngine->breakLines(c.text, 0xFFFFFFFFu, 12, wide + 1.0f, lines);
        std::vector<std::string> got;
        // begin and end are byte offsets with the breaking space or line feed already left out, so
        // the slices compare directly; a kept hyphen or slash shows up inside the slice.
        for (const auto& l : lines)
            got.emplace_back(c.text + l.begin, c.text + l.end);
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

TEST_F(TextEngineTest, Utf8DecodesDefensively)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<uint32_t> codePoints;
    };
    // The overlong, surrogate and out-of-range cases expect one U+FFFD for the whole sequence, not
    // one per byte. F4 90 80 80 would decode to 0x110000, one past the last code point. A lead
    // byte must not swallow the plain "a" after it. Literals such as "\x80" "a" are split because
    // "a" is a hex digit and would otherwise join the escape.
    const Case cases[] = {
        {"ascii", "Ab", {'A', 'b'}},
        {"two, three and four bytes", "\xC3\xA9\xE2\x80\xA6\xF0\x9F\x98\x80", {0xE9, 0x2026, 0x1F600}},
        {"overlong", "\xE0\x80\xAF", {0xFFFD}},
        {"surrogate", "\xED\xA0\x80", {0xFFFD}},
        {"truncated at the end", "a\xE2\x80", {'a', 0xFFFD}},
        {"stray continuation", "\x80" "a", {0xFFFD, 'a'}},
        {"lead without continuation", "\xC3" "a", {0xFFFD, 'a'}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> cps, offsets;
        TextEngine::decodeUTF8(c.bytes.data(), c.bytes.size(), cps, &offsets);
        EXPECT_EQ(cps, c.codePoints) << c.name;
        // The extra last entry holds the byte length, so offsets[i + 1] is valid for the last
        // character too.
        EXPECT_EQ(offsets.size(), cps.size() + 1) << c.name;
        EXPECT_EQ(offsets.back(), c.bytes.size()) << c.name;
    }
    // Unmapped characters show the fallback glyph.
    EXPECT_EQ(sEngine->glyphOf(0x4E00), sEngine->header().fallbackGlyph);
    // Guards the check above: a font or lookup that mapped everything to the fallback glyph would
    // pass that one alone.
    EXPECT_NE(sEngine->glyphOf('A'), sEngine->header().fallbackGlyph);
}

TEST_F(TextEngineTest, CharacterStepsKeepUtf8Whole)
{
    const std::string s = "a\xC3\xA9\xE2\x80\xA6" "b";  // a é … b
    // The characters take 1, 2, 3 and 1 bytes, which puts the boundaries at 0, 1, 3, 6 and 7, the
    // last being the length.
    const size_t stops[] = {0, 1, 3, 6, 7};
    for (size_t i = 0; i + 1 < std::size(stops); ++i) {
        EXPECT_EQ(TextEngine::nextCharacter(s.c_str(), s.size(), stops[i]), stops[i + 1]);
        EXPECT_EQ(TextEngine::previousCharacter(s.c_str(), stops[i + 1]), stops[i]);
    }
    EXPECT_EQ(TextEngine::nextCharacter(s.c_str(), s.size(), s.size()), s.size());
    EXPECT_EQ(TextEngine::previousCharacter(s.c_str(), 0), 0u);
}

// A prefix width is not simply the running sum of advances, because a prefix's last character must
// not carry kerning with the character that follows it in the full text. Pairs such as "AV" and
// "To" are there to bring this out.
TEST_F(TextEngineTest, PrefixWidthsMatchMeasuringEachPrefix)
{
    const std::string text = "AVa To\xC3\xA9/x";
    std::vector<uint32_t> offsets;
    std::vector<float> widths;
    sEngine->prefixWidths(text.c_str(), 12, offsets, widths);
    ASSERT_EQ(offsets.size(), widths.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        const std::string prefix = text.substr(0, offsets[i]);
        std::vector<TextEngine::Line> lines;
        sEngine->breakLines(prefix.c_str(), 0xFFFFFFFFu, 12, -1, lines);
        EXPECT_NEAR(widths[i], lines.at(0).width, 1e-3) << prefix;
    }
}

TEST_F(TextEngineTest, BuildsOneQuadPerVisibleGlyph)
{
    TextEngine::Geometry g;
    sEngine->build("ab c\nd", 12, -1, g);
    EXPECT_EQ(g.vertices.size(), 16u) << "four glyphs with outlines; the space has none";
    EXPECT_EQ(g.triangleCount(), 8u);
    EXPECT_FALSE(g.needs32BitIndices());
    // "d" sits on the second baseline, 1.2 x size below the first.
    const slug::GlyphRecord* d = sEngine->glyph(sEngine->glyphOf('d'));
    // Vertex 12 is the first corner of the fourth quad, the "d". The pen returns to x = 0 on the
    // new line, so its x is the glyph's own left edge alone.
    EXPECT_NEAR(g.vertices[12].position[1], -14.4f + d->y0 * 12.0f, 1e-4);
    EXPECT_NEAR(g.vertices[12].position[0], d->x0 * 12.0f, 1e-4);
    for (uint32_t index : g.indices)
        EXPECT_LT(index, g.vertices.size());

    // The matrix is column-major: 0 and 5 are the diagonal of the 2x2 part, 12 and 13 the
    // translation. At size 10 the scale of 2 becomes 20 in the vertex transform.
    TextEngine::GlyphTransform place = [](float x, float, float width, float spacing, float out[16]) {
        out[0] = out[5] = 2.0f;  // twice the size
        out[12] = x + width;
        out[13] = spacing;
    };
    // g still holds the quads of the earlier build; the 8 vertices expected below show that
    // building replaces the contents and does not append.
    sEngine->buildTransformed("ab", 10, &place, g);
    ASSERT_EQ(g.vertices.size(), 8u);
    EXPECT_FLOAT_EQ(g.vertices[0].transform[0], 20.0f);
    EXPECT_FLOAT_EQ(g.vertices[0].transform[3], 20.0f);
    const slug::GlyphRecord* a = sEngine->glyph(sEngine->glyphOf('a'));
    EXPECT_NEAR(g.vertices[0].position[1], 12.0f + a->y0 * 20.0f, 1e-4) << "spacing is round(1.2 x size)";
}

class SlugFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TextEngine engine;
        std::string error;
        ASSERT_TRUE(engine.loadFile((kFontDir + "/consola.slug").c_str(), error)) << error;
        // Copied, since the engine that owns the data is gone when SetUp returns.
        bytes = engine.fileData();
    }
    bool loads(const std::vector<uint8_t>& data, std::string& error)
    {
        TextEngine engine;
        const bool ok = engine.load(data.data(), data.size(), error);
        if (ok) {  // whatever loads must lay out without trouble
            float w, h;
            engine.measure("Wq\xC3\xA9-/ x", 0xFFFFFFFFu, 12, 30, w, h);
            TextEngine::Geometry g;
            engine.build("Wq\xC3\xA9", 12, -1, g);
        }
        return ok;
    }
    // Writes v with its lowest byte first, so 4096 becomes 00 10 00 00. The four bytes from at
    // must lie inside d.
    void put32(std::vector<uint8_t>& d, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            d[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    uint32_t get32(size_t at) const
    {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    }
    std::vector<uint8_t> bytes;
};

TEST_F(SlugFileTest, TruncatedFilesAreRefused)
{
    std::string error;
    // The last length lacks just one byte of the whole file. The font file must hold at least 4096
    // bytes for these slices to be valid.
    for (size_t length : {size_t(0), size_t(10), size_t(80), size_t(127), size_t(4096), bytes.size() - 1}) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(length));
        EXPECT_FALSE(loads(cut, error)) << length;
    }
    // Even with the size field rewritten to match, the tables no longer fit.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 4096);
    put32(cut, slug::kFieldFileSize, 4096);
    EXPECT_FALSE(loads(cut, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(SlugFileTest, CorruptedFieldsAreRefused)
{
    // Refers into the intact bytes, so the offsets and counts below stay right while the copies
    // are damaged.
    const slug::FontHeader& h = *reinterpret_cast<const slug::FontHeader*>(bytes.data() + slug::kFontHeaderOffset);
    const size_t header = slug::kFontHeaderOffset;
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    };
    // Values sit at or beyond a limit: 0xFFFFFFFF is -1 in a signed field, 0xFFFFFFF0 wraps past
    // 32 bits once a size above 15 is added, glyphCount is one past the last glyph index, and
    // 0x7FC00000 is a NaN as a float.
    const Case cases[] = {
        {"magic", slug::kFieldMagic, 0},
        {"version", slug::kFieldVersion, 9},
        {"curve width", slug::kFieldCurveWidth, 0x7FFFFFFF},
        {"negative band height", slug::kFieldBandHeight, 0xFFFFFFFF},
        {"curve offset", slug::kFieldCurveOffset, 0xFFFFFFF0},
        {"curve bytes", slug::kFieldCurveBytes, 16},
        {"float format changes the byte count", slug::kFieldCurveFormat, slug::kFormatFloat4},
        {"glyph count", header + offsetof(slug::FontHeader, glyphCount), 0x7FFFFFFF},
        {"zero glyphs", header + offsetof(slug::FontHeader, glyphCount), 0},
        {"map offset", header + offsetof(slug::FontHeader, mapOffset), 0xFFFFFF00},
        {"map count", header + offsetof(slug::FontHeader, mapCount), h.mapCount + 1000000},
        {"misaligned kerning", header + offsetof(slug::FontHeader, kernOffset), h.kernOffset + 1},
        {"fallback", header + offsetof(slug::FontHeader, fallbackGlyph), h.glyphCount},
        {"NaN ascent", header + offsetof(slug::FontHeader, ascent), 0x7FC00000},
        {"atlas x of glyph 1", h.glyphOffset + 28 + offsetof(slug::GlyphRecord, atlasX), 0xFFFF},
        {"map entry glyph", h.mapOffset + 4, 0x10000},
        {"map order", h.mapOffset, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = bytes;
        // Just two bytes are written here; put32 would also overwrite the two after them, and the
        // refusal might then come from a different field.
        if (c.at == h.glyphOffset + 28 + offsetof(slug::GlyphRecord, atlasX)) {
            bad[c.at] = 0xFF, bad[c.at + 1] = 0xFF;
        } else {
            put32(bad, c.at, c.value);
        }
        std::string error;
        EXPECT_FALSE(loads(bad, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    std::string error;
    // The undamaged bytes must load, otherwise the refusals above would prove nothing.
    EXPECT_TRUE(loads(bytes, error)) << error;
    EXPECT_EQ(get32(slug::kFieldFileSize), bytes.size());
}

TEST_F(SlugFileTest, ByteFlipsNeverCrash)
{
    // Every byte of the header and tables, flipped: a clean refusal or a font that works.
    const slug::FontHeader& h = *reinterpret_cast<const slug::FontHeader*>(bytes.data() + slug::kFontHeaderOffset);
    const size_t end = h.kernOffset;
    // Takes each offset below 256, then each seventh: 256, 263, 270. As 7 is odd, the steps fall
    // on all four byte positions of 32-bit fields in turn.
    for (size_t at = 0; at < end; at += (at < 256 ? 1 : 7)) {
        std::vector<uint8_t> bad = bytes;
        bad[at] ^= 0xA5;
        std::string error;
        // Both results are accepted, so the return value is dropped; the test is that loading, and
        // layout after a successful load, come back at all.
        loads(bad, error);
    }
}

}  // namespace
}  // namespace qorv
