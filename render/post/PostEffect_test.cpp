/*
 * Tests the text form of PostEffect, its defaults and derived values, the spline reader, and the
 * lookup images made from colour curves. The text tests pass an object through toString or
 * fromString and compare it with a second one by their written text. That text leaves out
 * grainPlaybackRate and the film grain curve, so these are checked directly. A new object takes
 * its seed from the clock, so whole objects are compared only once the text or a copy has made
 * their seeds equal. The curve tests feed in ordinary and broken handles and hold the byte image
 * against the float values.
 */
#include "render/post/PostEffect.h"

#include "core/StringParse.h"
#include "gui/SplineRead.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>

namespace qorv {
namespace {

// Two lines of one letter each, with their endings, give two strings and leave start at 6, the
// size of the text. A last line without its CR LF is not returned, and the expectation then fails
// the calling test.
std::vector<std::string> splitCRLF(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

// Equal text is the measure, so floats count as equal when they print the same six significant
// digits, and members with no key in the text are not compared at all.
void expectSameSettings(const PostEffect& a, const PostEffect& b)
{
    std::string ta, tb;
    a.toString(ta);
    b.toString(tb);
    EXPECT_EQ(ta, tb);
}

TEST(PostEffectText, DefaultsWriteTwentyNineCRLFLinesAndReadBack)
{
    PostEffect fx;
    fx.filmGrainSeed = 4000000000u;  // above the signed range: must stay unsigned
    std::string text;
    ASSERT_TRUE(fx.toString(text));
    const std::vector<std::string> lines = splitCRLF(text);
    ASSERT_EQ(lines.size(), 29u);
    // The indices follow the order of the kKeys table, so a key inserted there shifts the lines
    // after it.
    EXPECT_EQ(lines[0], "toneMap 0");
    EXPECT_EQ(lines[3], "bias 1 1 1 0.5");
    EXPECT_EQ(lines[6], "sharpenLimit 0.23");
    EXPECT_EQ(lines[8], "bloomSize 0.0625");
    EXPECT_EQ(lines[12], "filmGrainPreview 0");
    EXPECT_EQ(lines[16], "filmGrainDirtDensity 15");
    EXPECT_EQ(lines[18], "filmGrainSeed 4000000000");
    EXPECT_EQ(lines[20], "chromaticAberration -1 0 1 0");
    EXPECT_EQ(lines[25], "*colorCurve @Spline h 0 0 0 h 1 1 0 @EndSpline");
    EXPECT_EQ(lines[28], "*colorCurveBlue @Spline h 0 0 0 h 1 1 0 @EndSpline");

    PostEffect back;
    ASSERT_TRUE(back.fromString(text));
    EXPECT_EQ(back.filmGrainSeed, 4000000000u);
    expectSameSettings(fx, back);
}

TEST(PostEffectText, EditedSettingsAndCurvesRoundTrip)
{
    PostEffect fx;
    fx.toneMap = 4;
    fx.brightness = {0.5f, 2, 3.25f, 1.5f};
    fx.filmGrainPreview = true;
    fx.clarity = -0.75f;
    // The derivatives are given by hand and not recomputed, so -1.25 need not fit the curve's
    // shape. Finding it unchanged after the round trip shows that reading keeps stored derivatives
    // as they are.
    fx.colorCurve.red.handles = {{0, 0.1f, 0}, {0.5f, 0.7f, -1.25f}, {1, 0.9f, 0}};
    std::string text;
    fx.toString(text);
    PostEffect back;
    back.fromString(text);
    EXPECT_EQ(back.toneMap, 4);
    EXPECT_EQ(back.brightness.z, 3.25f);
    EXPECT_TRUE(back.filmGrainPreview);
    EXPECT_EQ(back.clarity, -0.75f);
    EXPECT_EQ(back.colorCurve.red, fx.colorCurve.red);  // stored derivatives read as written
    EXPECT_FALSE(back.colorCurve.isIdentity());
    expectSameSettings(fx, back);
}

// Each case: a text, then what must differ from the defaults (everything else must not).
struct ParseCase {
    const char* name;
    const char* text;
    std::function<void(PostEffect&)> expected;  // applied to a default object
};

// Each text is read into a new object and all written settings are compared, so one changed by
// mistake fails the case too. Where a bad value must end reading, a further setting follows it in
// the text to show that it is not applied.
TEST(PostEffectText, ReadingTable)
{
    const ParseCase cases[] = {
        {"tone map alone", "toneMap 3", [](PostEffect& e) { e.toneMap = 3; }},
        {"vec4 cut short keeps the rest", "brightness 2 2", [](PostEffect& e) { e.brightness = {2, 2, 1, 1}; }},
        {"unknown word and numbers are skipped keys", "foo 1 2 3 sharpen 0.5", [](PostEffect& e) { e.sharpen = 0.5f; }},
        {"letters store 0 and end reading", "sharpen 0.5\nsharpenLimit abc\nclarity 1",
         [](PostEffect& e) {
             e.sharpen = 0.5f;
             // The failed read stores 0 over the default 0.23, and clarity stays at its default
             // because the stream is by then in its failed state.
             e.sharpenLimit = 0;
         }},
        {"keys are case-sensitive", "ToneMap 3", [](PostEffect&) {}},
        {"empty text", "", [](PostEffect&) {}},
        {"blank text", " \t\r\n ", [](PostEffect&) {}},
        {"line structure does not matter", "toneMap\r\n\t2 vignette 0.1\n0.2 0.3 0.4",
         [](PostEffect& e) {
             e.toneMap = 2;
             e.vignette = {0.1f, 0.2f, 0.3f, 0.4f};
         }},
        {"key at the very end keeps its default", "bloomSize 0.5 clarity", [](PostEffect& e) { e.bloomSize = 0.5f; }},
        {"bool as a digit", "filmGrainPreview 1", [](PostEffect& e) { e.filmGrainPreview = true; }},
        {"bool other than 0 or 1 ends reading", "filmGrainPreview 7 toneMap 1",
         [](PostEffect& e) { e.filmGrainPreview = true; }},
        {"float overflow ends reading", "clarity 1e999 toneMap 1",
         [](PostEffect& e) { e.clarity = std::numeric_limits<float>::max(); }},
        {"curve then more settings", "*colorCurveGreen @Spline h 0 1 0 h 1 0 0 @EndSpline midtones 0.25",
         [](PostEffect& e) {
             e.colorCurve.green.handles = {{0, 1, 0}, {1, 0, 0}};
             e.midtones = 0.25f;
         }},
        {"curve value that is not a number ends reading", "*colorCurve @Spline h 0 x 0 @EndSpline toneMap 1",
         [](PostEffect& e) { e.colorCurve.master.handles.clear(); }},
        {"truncated curve keeps whole handles", "*colorCurveRed @Spline h 0 0 0 h 0.5",
         [](PostEffect& e) { e.colorCurve.red.handles = {{0, 0, 0}}; }},
        {"table indices are clamped", "toneMap 9 filmGrainMode -3 filmGrainTilingMode 7",
         [](PostEffect& e) {
             e.toneMap = 4;
             e.filmGrainMode = 0;
             e.filmGrainTilingMode = 2;
         }},
        {"negative tone map and large grain mode", "toneMap -2147483648 filmGrainMode 2147483647",
         [](PostEffect& e) { e.filmGrainMode = 2; }},
        {"film grain curve is not part of the text", "*filmGrainCurve @Spline h 0 0 0 @EndSpline", [](PostEffect&) {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        PostEffect read;
        read.fromString(c.text);
        PostEffect expected;
        // The texts hold no seed, so read and expected carry two separate clock values, and the
        // comparison could fail on those alone.
        expected.filmGrainSeed = read.filmGrainSeed;
        c.expected(expected);
        if (std::string(c.name) == "float overflow ends reading") {
            // The stream stores the largest value on overflow; what matters is the stop.
            EXPECT_TRUE(read.clarity > 1e30f || std::isinf(read.clarity));
            // Levels the two values so that the comparison below still covers the other settings,
            // above all toneMap, which must stay 0.
            read.clarity = expected.clarity;
        }
        expectSameSettings(read, expected);
    }
}

TEST(PostEffectText, ReadingResetsFirstButKeepsTheSeed)
{
    PostEffect fx;
    fx.toneMap = 2;
    // The text form has no key for the playback rate or the film grain curve, yet reading must
    // still set both back: fromString gets this from its call of reset.
    fx.grainPlaybackRate = 24;
    fx.filmGrainCurve.red.handles.push_back({2, 2, 0});
    const uint32_t seed = fx.filmGrainSeed;
    fx.fromString("clarity 0.5");
    EXPECT_EQ(fx.toneMap, 0);
    EXPECT_EQ(fx.grainPlaybackRate, -1.0f);
    EXPECT_EQ(fx.filmGrainCurve.red.handles.size(), 2u);
    EXPECT_EQ(fx.filmGrainSeed, seed);
    EXPECT_EQ(fx.clarity, 0.5f);
}

TEST(PostEffectText, CurveHandlesAreCappedAndTheRestStillReads)
{
    std::string text = "*colorCurve @Spline ";
    // 5000 handles go in and just kSplineReadMaxHandles are kept; the toneMap after the closing
    // word must still be found.
    for (int i = 0; i < 5000; ++i)
        text += "h " + std::to_string(i / 5000.0f) + " 0.5 0 ";
    text += "@EndSpline toneMap 2";
    PostEffect fx;
    fx.fromString(text);
    EXPECT_EQ(fx.colorCurve.master.handles.size(), kSplineReadMaxHandles);
    EXPECT_EQ(fx.toneMap, 2);
}

TEST(SplineReader, SkipsOtherWordsAndStopsAtEnd)
{
    StringParse parse("@Spline junk h 0.25 0.5 1 h q h 1 1 0 @EndSpline h 9 9 9");
    Spline s;
    // An old handle that must be gone afterwards: a read replaces the handles instead of adding to
    // them.
    s.handles.push_back({7, 7, 7});
    parse >> s;
    // "q" is not a number: the read fails there, after the first handle.
    ASSERT_EQ(s.handles.size(), 1u);
    EXPECT_EQ(s.handles[0], (Spline::Handle{0.25f, 0.5f, 1.0f}));

    // The word hh with its number and the capital H with its numbers are passed over, since only a
    // lone lowercase h starts a handle. s still holds the handle of the first read, which must be
    // dropped.
    StringParse ok("@Spline hh 3 h 0 0 0 H 1 1 1 h 1 1 0 @EndSpline h 9 9 9");
    ok >> s;
    ASSERT_EQ(s.handles.size(), 2u);
    EXPECT_EQ(s.handles[1], (Spline::Handle{1, 1, 0}));
    std::string next;
    ok.readWord(next);
    EXPECT_EQ(next, "h");  // nothing past the closing word was consumed
}

TEST(PostEffect, DefaultsAndSeed)
{
    PostEffect a;
    EXPECT_TRUE(a.colorCurve.isIdentity());
    EXPECT_FALSE(a.filmGrainCurve.isIdentity());
    EXPECT_EQ(a.filmGrainCurve.master.handles[0].y, 0.5f);
    EXPECT_TRUE(a.filmGrainCurve.red.handles.size() == 2 && a.filmGrainCurve.blue.handles[1].y == 1.0f);
    const uint32_t seed = a.filmGrainSeed;
    a.reset();
    EXPECT_EQ(a.filmGrainSeed, seed);
    // Two objects made at least a microsecond apart grain differently.
    PostEffect b;
    // Two objects can be made within one microsecond and share a seed, so new ones are made until
    // the clock has moved on.
    while (b.filmGrainSeed == a.filmGrainSeed)
        b = PostEffect();
    EXPECT_NE(b.filmGrainSeed, a.filmGrainSeed);
}

TEST(PostEffect, CopiesReferToTheirOwnCurves)
{
    PostEffect a;
    for (int i = 0; i < PostEffect::kCurveCount; ++i)
        ASSERT_NE(a.getCurve(i), nullptr);
    EXPECT_EQ(a.getCurve(0), &a.colorCurve.master);
    EXPECT_EQ(a.getCurve(3), &a.colorCurve.blue);
    EXPECT_EQ(a.getCurve(4), &a.filmGrainCurve.master);
    EXPECT_EQ(a.getCurve(7), &a.filmGrainCurve.blue);
    // Just outside the range at both ends. -1 passes the index < 4 test in getCurve and is refused
    // by the switch after it.
    EXPECT_EQ(a.getCurve(8), nullptr);
    EXPECT_EQ(a.getCurve(-1), nullptr);
    PostEffect b = a;
    b.getCurve(1)->handles.clear();
    EXPECT_EQ(a.colorCurve.red.handles.size(), 2u);
    EXPECT_TRUE(b.colorCurve.red.handles.empty());
}

TEST(PostEffect, ToneControls)
{
    PostEffect fx;
    // One value feeds all three settings. The row at 1e-6 lies just on the positive side, where
    // getHighlights changes its formula, and shows that the result does not jump: 1 - 1e-6 / 8 is
    // within the tolerance of 1.
    const struct {
        float v, highlights, midtones, shadows;
    } rows[] = {
        {0, 1, 1, 1},
        {1, 0.875f, std::pow(2.0f, -0.25f), 0.5f},
        {-1, 2, std::pow(2.0f, 0.25f), 2},
        {1e-6f, 1, 1, 1},
    };
    for (const auto& r : rows) {
        fx.highlights = fx.midtones = fx.shadows = r.v;
        EXPECT_NEAR(fx.getHighlights(), r.highlights, 1e-5f) << r.v;
        EXPECT_NEAR(fx.getMidtones(), r.midtones, 1e-5f) << r.v;
        EXPECT_NEAR(fx.getShadows(), r.shadows, 1e-5f) << r.v;
    }
}

TEST(PostEffect, GrainEnumsAndTextures)
{
    const struct {
        int v;
        const char *mode, *tiling;
    } names[] = {{0, "Off", "Fine"}, {1, "Film", "Medium"}, {2, "Digital", "Coarse"}, {3, "<unknown>", "<unknown>"},
                 {-1, "<unknown>", "<unknown>"}};
    for (const auto& n : names) {
        EXPECT_STREQ(FilmGrainMode::toString(n.v), n.mode);
        EXPECT_STREQ(FilmGrainTiling::toString(n.v), n.tiling);
        // Outside the range there is no way back: the unknown name would be read as 0, not as 3 or
        // -1.
        if (n.v >= 0 && n.v < 3) {
            EXPECT_EQ(FilmGrainMode::fromString(n.mode), n.v);
            EXPECT_EQ(FilmGrainTiling::fromString(n.tiling), n.v);
        }
    }
    EXPECT_EQ(FilmGrainMode::fromString("film"), 0);
    EXPECT_EQ(FilmGrainMode::fromString("Film "), 0);
    EXPECT_EQ(FilmGrainMode::fromString(nullptr), 0);

    PostEffect fx;
    const struct {
        int mode, tiling;
        const char* path;
    } files[] = {
        {0, 0, nullptr},
        {1, 3, nullptr},
        {3, 0, nullptr},
        {1, -1, nullptr},
        {1, 0, "data/texture/grain/film_grain_fine.qimg"},
        {1, 2, "data/texture/grain/film_grain_coarse.qimg"},
        {2, 1, "data/texture/grain/digital_grain_medium.qimg"},
    };
    for (const auto& f : files) {
        fx.filmGrainMode = f.mode;
        fx.filmGrainTilingMode = f.tiling;
        const char* path = fx.filmGrainTexturePath();
        EXPECT_STREQ(path ? path : "(null)", f.path ? f.path : "(null)") << f.mode << " " << f.tiling;
        // Loading is tried just for the rows with no path, so this test needs no grain file.
        if (!f.path) {
            EXPECT_EQ(fx.loadFilmGrainTexture().get(), nullptr);
        }
    }
}

TEST(ColorAdjustmentCurve, IdentityTest)
{
    ColorAdjustmentCurve c;
    EXPECT_TRUE(c.isIdentity());
    c.master.handles[1].secondDerivative = 3;  // derivatives are not compared
    EXPECT_TRUE(c.isIdentity());
    c.green.handles = {{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 1, 0}};  // straight, but three handles
    EXPECT_FALSE(c.isIdentity());
    // Set back between edits, so each check sees a single departure from the identity.
    c.reset();
    c.blue.handles.pop_back();
    EXPECT_FALSE(c.isIdentity());
    c.reset();
    c.red.handles[1].y = 0.999f;
    EXPECT_FALSE(c.isIdentity());
}

// The standard sRGB encoding of a linear value: a straight segment near black and a power curve
// above it. The lookup test expects entry i to hold the curve's value at srgb(i / 255).
float srgb(float a)
{
    return a <= 0.0031308f ? 12.92f * a : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
}

TEST(ColorAdjustmentCurve, LookupImageOfIdentityAndInvert)
{
    ColorAdjustmentCurve c;
    c.green.handles = {{0, 1, 0}, {1, 0, 0}};  // green inverted
    SmartReference<Image> bytes = c.computeColorCurve(false);
    SmartReference<Image> floats = c.computeColorCurve(true);
    ASSERT_TRUE(bytes && floats);
    EXPECT_EQ(bytes->getFormat(), ImageFormat::BGRA8);
    EXPECT_EQ(floats->getFormat(), ImageFormat::RGBA_FLOAT32);
    ASSERT_EQ(bytes->getWidth(), 256u);
    ASSERT_EQ(bytes->getHeight(), 1u);
    for (int i = 0; i < 256; ++i) {
        const float a = srgb(i / 255.0f);
        const uint8_t* px = bytes->getData() + i * 4;
        // Bytes are in the order blue, green, red, alpha, so red is at offset 2. Scaling by 255.9
        // and truncating maps 1.0 to 255; a factor of 256 would give 256, one more than a byte
        // holds.
        EXPECT_EQ(px[2], (int)(a * 255.9f)) << i;  // red: identity
        EXPECT_EQ(px[0], (int)(a * 255.9f)) << i;  // blue: identity
        // 1 - a can land a rounding error to either side of a whole step before truncation, so one
        // step of difference is allowed.
        EXPECT_NEAR(px[1], (int)((1 - a) * 255.9f), 1) << i;
        EXPECT_EQ(px[3], 0);
        float f[4];
        // The image data is a byte pointer, so the floats are copied out instead of being read
        // through a cast, which could break alignment or aliasing rules. One entry takes 16 bytes,
        // in the order red, green, blue, alpha.
        std::memcpy(f, floats->getData() + i * 16, 16);
        EXPECT_NEAR(f[0], a, 1e-6f);
        EXPECT_NEAR(f[1], 1 - a, 1e-6f);
        EXPECT_EQ(f[3], 0.0f);
    }
    EXPECT_EQ(bytes->getData()[255 * 4 + 2], 255);
}

TEST(ColorAdjustmentCurve, HostileCurvesStayInRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Spline::Handle> curves[] = {
        {},                                    // no handles
        {{0.3f, 0.7f, 0}},                     // one handle
        {{1, 0, 0}, {0, 1, 0}},                // x decreasing
        {{0, 0, 0}, {0.5f, 5, 0}, {0.5f, -5, 0}, {1, 1, 0}},  // repeated x
        {{0, 0, 1e30f}, {1, 1, -1e30f}},       // huge derivatives
        {{0, 0, inf}, {1, 1, 0}},              // infinite derivative
        {{0, nan, 0}, {1, nan, nan}},          // NaN values
        {{nan, 0, 0}, {1, 1, 0}},              // NaN position
    };
    for (size_t k = 0; k < std::size(curves); ++k) {
        SCOPED_TRACE(k);
        ColorAdjustmentCurve c;
        // The same handles go into master and red, while green and blue keep their defaults. Both
        // images must still be made, not come back null.
        c.master.handles = curves[k];
        c.red.handles = curves[k];
        SmartReference<Image> floats = c.computeColorCurve(true);
        SmartReference<Image> bytes = c.computeColorCurve(false);
        ASSERT_TRUE(floats && bytes);
        for (int i = 0; i < 256; ++i) {
            float f[4];
            std::memcpy(f, floats->getData() + i * 16, 16);
            // NaN fails these comparisons, so one that came through is caught as well. The
            // assertion ends the test at once, because the cast to int further down is undefined
            // for NaN and infinities.
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_TRUE(f[ch] >= 0.0f && f[ch] <= 1.0f) << i << " " << f[ch];
            // The byte is the truncated float: NaN and infinities went through the same settling.
            EXPECT_EQ(bytes->getData()[i * 4 + 2], (int)(f[0] * 255.9f)) << i;
        }
    }
}

}  // namespace
}  // namespace qorv
