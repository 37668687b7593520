/*
 * Checks the stroke style without textures: round trips through blocks and JSON, what partial or
 * mistyped input leaves alone, and the mask matrix. A helper builds a style far from the defaults,
 * another turns write calls into bytes, and a third compares two styles. Most tests start from the
 * styled object, so that a field wrongly kept or wrongly reset shows up as a difference.
 */
#include "paint/VectorSettings.h"

#include "core/JSONObject.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <string>

namespace qorv {
namespace {

// Runs the given writes against a memory stream and copies the result out, so the bytes outlive
// the stream. The length is passed explicitly because the data may contain zero bytes.
std::string vectorSettingsBytes(const Function<void(Serializer&)>& writeBlocks)
{
    MemoryWriteStream out(0, 1 << 12);
    Serializer serializer(&out, Serializer::HintUndoHistory);
    writeBlocks(serializer);
    return std::string(reinterpret_cast<const char*>(out.data), size_t(out.length()));
}

// Each plain field set here differs from its default, so one that a round trip drops is noticed.
// The float values also differ from one another, so two swapped labels, such as the start and end
// falloffs 0.3 and 0.4, fail as well. The mask stays unset, which keeps these tests free of
// texture loading.
VectorSettings vectorSettingsStyled()
{
    VectorSettings s;
    s.warp = 0.25f;
    s.warpFrequency = 4.0f;
    s.modulation = 0.5f;
    s.modulationFrequency = 1.5f;
    s.taperStartPosition = 0.1f;
    s.taperEndPosition = 0.2f;
    s.taperStartFalloff = 0.3f;
    s.taperEndFalloff = 0.4f;
    s.taperStartAmount = 0.6f;
    s.taperEndAmount = 0.7f;
    s.taperMirror = false;
    s.endRounding = 0.8f;
    s.stretch = 2.0f;
    s.width = 0.35f;
    s.renderMode = VectorSettings::Brush;
    s.contourAmplitude = 0.45f;
    s.contourChannels = 0x5u;
    s.overlap = true;
    s.pointSplots = true;
    s.maskEnabled = false;
    s.maskRotation = 30.0f;
    s.alignMask = false;
    s.contour.vertices.resize(3);
    s.contour.vertices[1].pos = vec2{0.5f, 0.9f};
    s.contour.mirrored = false;
    return s;
}

// Leaves out the width and the contour channels, because each is carried by just one of the stored
// forms; the callers check them separately. A new style field has to be added here and in the
// styled object to be covered.
void expectVectorSettingsStyle(const VectorSettings& a, const VectorSettings& b)
{
    EXPECT_EQ(a.warp, b.warp);
    EXPECT_EQ(a.warpFrequency, b.warpFrequency);
    EXPECT_EQ(a.modulation, b.modulation);
    EXPECT_EQ(a.modulationFrequency, b.modulationFrequency);
    EXPECT_EQ(a.taperStartPosition, b.taperStartPosition);
    EXPECT_EQ(a.taperEndPosition, b.taperEndPosition);
    EXPECT_EQ(a.taperStartFalloff, b.taperStartFalloff);
    EXPECT_EQ(a.taperEndFalloff, b.taperEndFalloff);
    EXPECT_EQ(a.taperStartAmount, b.taperStartAmount);
    EXPECT_EQ(a.taperEndAmount, b.taperEndAmount);
    EXPECT_EQ(a.taperMirror, b.taperMirror);
    EXPECT_EQ(a.endRounding, b.endRounding);
    EXPECT_EQ(a.stretch, b.stretch);
    EXPECT_EQ(a.renderMode, b.renderMode);
    EXPECT_EQ(a.contourAmplitude, b.contourAmplitude);
    EXPECT_EQ(a.overlap, b.overlap);
    EXPECT_EQ(a.pointSplots, b.pointSplots);
    EXPECT_EQ(a.maskEnabled, b.maskEnabled);
    EXPECT_EQ(a.maskRotation, b.maskRotation);
    EXPECT_EQ(a.alignMask, b.alignMask);
    // The curves are compared through their hashes, taken with the same argument on both sides.
    EXPECT_EQ(a.contour.getHash(1), b.contour.getHash(1));
}

TEST(VectorSettingsTest, BlocksRoundTripAndKeepTheNextBlock)
{
    const VectorSettings styled = vectorSettingsStyled();
    const std::string bytes = vectorSettingsBytes([&](Serializer& s) {
        styled.write(s);
        // A foreign block right behind the style stands for whatever a caller stores next; reading
        // the style must leave it in place.
        WriteBlock after("after", s);
        after.write("value", int32_t(7));
        after.commit();
    });
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&in, Serializer::HintUndoHistory);
    VectorSettings back;
    back.read(serializer);
    expectVectorSettingsStyle(back, styled);
    EXPECT_EQ(back.contourChannels, 0x5u);
    EXPECT_EQ(back.width, VectorSettings().width) << "the width is not part of the blocks";
    // Opened on the same serializer after the style was read, so finding the value 7 shows that
    // the curve's reader didn't run past its own block.
    ReadBlock after("after", serializer);
    int32_t value = 0;
    EXPECT_TRUE(after.read("value", &value));
    EXPECT_EQ(value, 7);
}

TEST(VectorSettingsTest, ReadingAPartialBlock)
{
    // A NaN payload survives bit for bit; "render" alone falls back when absent; a
    // missing curve block leaves the contour and the block after it readable.
    const uint32_t nanBits = 0x7FC01234u;
    // Built from bits so that the NaN has a known payload to look for afterwards.
    const float nanWarp = std::bit_cast<float>(nanBits);
    const std::string bytes = vectorSettingsBytes([&](Serializer& s) {
        WriteBlock block("VecSet", s);
        block.write("stretch", 3.0f);
        block.write("wiggle", nanWarp);
        block.write("stretch", 9.0f);  // only the first field of a label counts
        block.commit();
        WriteBlock other("other", s);
        other.commit();
    });
    VectorSettings s = vectorSettingsStyled();
    // Taken before the read, as the bytes hold no "cntData" and the curve must come out as it went
    // in.
    const uint64_t contourHash = s.contour.getHash(1);
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&in, Serializer::HintUndoHistory);
    s.read(serializer);
    EXPECT_EQ(s.stretch, 3.0f);
    // Compared as bits, since a NaN is unequal even to itself and a float comparison would fail.
    EXPECT_EQ(std::bit_cast<uint32_t>(s.warp), nanBits);
    EXPECT_EQ(s.renderMode, VectorSettings::Tube);
    EXPECT_EQ(s.taperEndAmount, 0.7f) << "absent fields keep their values";
    EXPECT_EQ(s.contour.getHash(1), contourHash);
    // The check for a curve must only peek: "other" has to be still the next block after read has
    // turned it down.
    EXPECT_TRUE(serializer.nextBlockIs("other"));

    // No "VecSet" at all changes nothing, not even the render mode.
    const std::string none = vectorSettingsBytes([](Serializer& out) {
        WriteBlock other("other", out);
        other.commit();
    });
    MemoryReadStream noneIn(none.data(), int64_t(none.size()));
    Serializer noneSerializer(&noneIn, Serializer::HintUndoHistory);
    VectorSettings kept = vectorSettingsStyled();
    kept.read(noneSerializer);
    // Brush is what tells the two cases apart: had the fallback to Tube run before the block was
    // found, this would be Tube.
    EXPECT_EQ(kept.renderMode, VectorSettings::Brush);
}

TEST(VectorSettingsTest, JsonRoundTripAndStyleLookup)
{
    const VectorSettings styled = vectorSettingsStyled();
    JSONObject json;
    styled.toJSON(json);
    EXPECT_TRUE(json.hasObject("Style"));
    EXPECT_TRUE(json.hasObject("Contour"));
    EXPECT_FALSE(json.hasObject("AlphaMask"));
    VectorSettings back;
    // JSON has no key for the channels, so a value other than the default is planted to show that
    // the style's reset reaches them.
    back.contourChannels = 0x1u;
    ASSERT_TRUE(back.fromJSON(json));
    expectVectorSettingsStyle(back, styled);
    EXPECT_EQ(back.width, styled.width);
    EXPECT_EQ(back.contourChannels, VectorSettings::kAllContourChannels) << "the style resets the channels";

    // A default JSONObject holds no node, which fromJSON reports as false before it touches any
    // field.
    EXPECT_FALSE(back.fromJSON(JSONObject()));
    EXPECT_EQ(back.width, styled.width) << "an invalid object changes nothing";
}

TEST(VectorSettingsTest, JsonStyleResetsAndSkipsWrongTypes)
{
    JSONObject json;
    json.initStorage();
    // Upper case on purpose: the writer uses "Style" and the reader asks for "style", so the
    // lookup has to ignore case.
    JSONObject style = json.createObject("STYLE");
    style.set("width", "wide");
    style.set("stretch", 4.0f);
    // If the boolean were converted to a number, the mode would become 1, Solid; skipped, it stays
    // at the reset value Tube.
    style.set("mode", true);
    // Starting from the styled object makes the reset visible: warp goes from 0.25 back to 0
    // although the JSON doesn't mention it.
    VectorSettings s = vectorSettingsStyled();
    ASSERT_TRUE(s.fromJSON(json));
    const VectorSettings defaults;
    EXPECT_EQ(s.stretch, 4.0f);
    EXPECT_EQ(s.width, defaults.width) << "a text width leaves the reset value";
    EXPECT_EQ(s.renderMode, defaults.renderMode);
    EXPECT_EQ(s.warp, defaults.warp);
    EXPECT_EQ(s.taperMirror, defaults.taperMirror);

    // Without a style object every field stays; only a "Contour" replaces the curve.
    JSONObject bare;
    // Gives the object a node, so it is valid but empty and fromJSON returns true.
    bare.initStorage();
    VectorSettings kept = vectorSettingsStyled();
    const uint64_t contourHash = kept.contour.getHash(1);
    ASSERT_TRUE(kept.fromJSON(bare));
    expectVectorSettingsStyle(kept, vectorSettingsStyled());
    EXPECT_EQ(kept.contour.getHash(1), contourHash);
    BezierSpline flat;
    flat.vertices.resize(2);
    // Adds the curve to the same object, still without a style, so the second load may change the
    // contour and must leave stretch at 2.
    flat.toJSON(bare.createObject("Contour"));
    ASSERT_TRUE(kept.fromJSON(bare));
    EXPECT_EQ(kept.contour.getHash(1), flat.getHash(1));
    EXPECT_EQ(kept.stretch, 2.0f);
}

TEST(VectorSettingsTest, MaskTransformTurnsAboutTheCentre)
{
    VectorSettings s;
    // With rotation 0 the two moves cancel out exactly, so the result can be compared without a
    // tolerance.
    EXPECT_TRUE(s.getMaskTransform() == matrix());
    struct Case {
        float degrees;
        vec4 in, out;
    };
    // Stroke coordinates go to the mask by the inverse turn.
    const Case cases[] = {
        {90.0f, {0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}},
        {90.0f, {1.0f, 0.5f, 0, 1}, {0.5f, 0.0f, 0, 1}},
        {180.0f, {0.0f, 0.0f, 0, 1}, {1.0f, 1.0f, 0, 1}},
        {-90.0f, {1.0f, 0.5f, 0, 1}, {0.5f, 1.0f, 0, 1}},
    };
    // The centre case shows that the pivot is (0.5, 0.5). A half turn looks the same in both
    // directions, so the cases at 90 and -90 degrees settle the sign: (1, 0.5) goes to (0.5, 0)
    // for one and to (0.5, 1) for the other.
    for (const Case& c : cases) {
        s.maskRotation = c.degrees;
        const matrix m = s.getMaskTransform();
        // Multiplies by hand with the matrix stored column by column: m[12] and m[13] hold the
        // translation, which applies in full because w is 1 in these points.
        const float x = m.m[0] * c.in.x + m.m[4] * c.in.y + m.m[8] * c.in.z + m.m[12];
        const float y = m.m[1] * c.in.x + m.m[5] * c.in.y + m.m[9] * c.in.z + m.m[13];
        // The tolerance absorbs rounding in the sine and cosine of the angle.
        EXPECT_NEAR(x, c.out.x, 1e-5f) << c.degrees;
        EXPECT_NEAR(y, c.out.y, 1e-5f) << c.degrees;
    }
}

}  // namespace
}  // namespace qorv
