// The curves layer without a device: the composed curves, the stored blocks with their
// untrusted point counts, the hash and the editors placed over the histogram.
#include "effects/EffectCurves.h"
#include "effects/EffectFactory.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "spline/SplineEditor.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// The bytes are copied out before the stream goes out of scope, so the result stands alone and two
// effects can be compared by their stored form.
std::vector<uint8_t> curvesBytes(const Effect& effect)
{
    MemoryWriteStream out(16384, 16384);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// Both the stream and the reader are local, so the caller's bytes need to last only for this call.
void curvesRead(Effect& effect, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
}

// Replaces whatever points the curve had with a straight run from y0 at x = 0 to y1 at x = 1. The
// handles are written directly, so the derivatives must be recomputed before the curve is
// evaluated.
void curvesLine(Spline& s, float y0, float y1)
{
    s.handles = {{0.0f, y0, 0.0f}, {1.0f, y1, 0.0f}};
    s.computeDerivatives();
}

TEST(EffectCurves, MasterFollowsEachComponentCurveAndAlphaStandsApart)
{
    EffectCurves effect;
    // Untouched curves are the identity, checked at 256 evenly spaced inputs from 0 to 1
    // inclusive.
    for (uint32_t i = 0; i < 256; ++i) {
        const float x = float(i) / 255.0f;
        const vec4 v = effect.evaluate(2, x);
        ASSERT_NEAR(v.x, x, 1e-6f);
        ASSERT_NEAR(v.w, x, 1e-6f);
    }
    EXPECT_FALSE(effect.relevant(1));
    EXPECT_FALSE(effect.relevant(16));
    // The component curve runs first and the master takes its result. At 0.2 the inverted green
    // gives 0.8, which the master halves to 0.4; in the other order it would be 1 - 0.1 = 0.9.
    curvesLine(effect.curves[2][EffectColorLUT::EditorRGB], 0.0f, 0.5f);
    curvesLine(effect.curves[2][EffectColorLUT::EditorGreen], 1.0f, 0.0f);
    const vec4 v = effect.evaluate(2, 0.2f);
    EXPECT_NEAR(v.x, 0.1f, 1e-5f) << "the master halves red";
    EXPECT_NEAR(v.y, 0.4f, 1e-5f) << "green inverted, then halved";
    EXPECT_NEAR(v.z, 0.1f, 1e-5f);
    EXPECT_NEAR(v.w, 0.2f, 1e-5f) << "alpha ignores the master";
    // At 0.9 this line reaches 2.7, so the exact comparison with 1 holds only because the result
    // is clamped.
    curvesLine(effect.curves[2][EffectColorLUT::EditorAlpha], 0.0f, 3.0f);
    EXPECT_EQ(effect.evaluate(2, 0.9f).w, 1.0f) << "clamped to 0..1";

    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("CURV"), nullptr);
    ASSERT_TRUE(made);
    EXPECT_TRUE(dynamic_cast<EffectCurves*>(made.get()));
    EXPECT_EQ(made->getLayerBaseName(), "Curves");
}

// "EfBase", empty look-up blocks, "EfCurve" with the channel set, then one
// "EfCurvEd" per entry of `blocks` ({hcount, stored floats}).
std::vector<uint8_t> curvesStoredBlocks(uint32_t channels,
                                        const std::vector<std::pair<uint32_t, std::vector<float>>>& blocks)
{
    MemoryWriteStream out(16384, 16384);
    Serializer writer(&out, Serializer::HintSceneFile);
    // The qualified call writes the base class's part alone, so the blocks that follow can be
    // composed by hand.
    EffectCurves().Effect::write(writer);
    {
        WriteBlock block("EfCLUT", writer);
        block.write("maxchan", 24u);
        block.commit();
    }
    {
        WriteBlock block("EfCurve", writer);
        block.write("channels", channels);
        block.commit();
    }
    for (const auto& b : blocks) {
        WriteBlock block("EfCurvEd", writer);
        // The count is written as given, independent of how many floats follow, which lets a case
        // store a count that its points do not match.
        block.write("hcount", b.first);
        if (!b.second.empty())
            block.write("hbuff", b.second.data(), uint32_t(b.second.size()));
        block.commit();
    }
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(EffectCurves, StoredCurvesRoundTripAndCountsAreCheckedAgainstTheirPoints)
{
    EffectCurves source;
    source.curves[2][0].handles = {{0.0f, 0.1f, 0.0f}, {0.4f, 0.7f, 0.0f}, {1.0f, 0.9f, 0.0f}};
    source.curves[2][0].computeDerivatives();
    // A single point is the smallest curve stored here; it must not come back as the two-point
    // identity.
    source.curves[23][4].handles = {{0.5f, 0.5f, 0.0f}};
    const std::vector<uint8_t> bytes = curvesBytes(source);
    EffectCurves copy;
    curvesRead(copy, bytes);
    EXPECT_EQ(copy.curves[2][0], source.curves[2][0]);
    EXPECT_EQ(copy.curves[23][4].handles.size(), 1u) << "a one-point curve reads back as one point";
    EXPECT_EQ(curvesBytes(copy), bytes) << "written again byte for byte";
    // 120 curve blocks are always written.
    size_t found = 0;
    // Counts the block tag at each byte offset. 24 channels with five curves each make the 120
    // expected below.
    for (size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (std::equal(bytes.begin() + long(i), bytes.begin() + long(i) + 8, "EfCurvEd"))
            ++found;
    EXPECT_EQ(found, 120u);

    // Two points stored as x, y pairs: (0, 0.2) and (1, 0.8). A count of 3 would need six floats,
    // so these four do not fill it.
    const std::vector<float> two = {0.0f, 0.2f, 1.0f, 0.8f};
    struct CountCase {
        const char* what;
        uint32_t channels;
        std::vector<std::pair<uint32_t, std::vector<float>>> blocks;
        size_t albedoMasterPoints;
        float albedoMasterAtZero;
    };
    const CountCase cases[] = {
        {"Albedo alone: the first five blocks", 1u << 2, {{2, two}, {0, {}}, {0, {}}, {0, {}}, {0, {}}}, 2, 0.2f},
        {"hcount 0 is the identity", 1u << 2, {{0, {}}}, 2, 0.0f},
        {"a count the points do not fill keeps the curve", 1u << 2, {{3, two}}, 3, 0.3f},
        {"a count above the limit keeps the curve", 1u << 2, {{5000, two}}, 3, 0.3f},
        {"no channels: nothing read", 0u, {{2, two}}, 3, 0.3f},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        EffectCurves effect;
        // The starting curve differs from both other outcomes, so each result can be told apart:
        // three points and 0.3 at zero mean it was kept, two points and 0.2 mean the stored one
        // was taken, two points and 0.0 mean the identity.
        effect.curves[2][0].handles = {{0.0f, 0.3f, 0.0f}, {0.5f, 0.5f, 0.0f}, {1.0f, 1.0f, 0.0f}};
        effect.curves[2][0].computeDerivatives();
        curvesRead(effect, curvesStoredBlocks(c.channels, c.blocks));
        EXPECT_EQ(effect.curves[2][0].handles.size(), c.albedoMasterPoints);
        EXPECT_NEAR(effect.curves[2][0].eval(0.0f), c.albedoMasterAtZero, 1e-6f);
        EXPECT_EQ(effect.curves[5][0].handles.size(), 2u) << "other channels keep their curves";
    }
}

TEST(EffectCurves, HashFollowsTheChannelsCurves)
{
    const EffectCurves a;
    const UDIMTile tile{};
    EffectCurves b;
    EXPECT_EQ(a.getHash(2, tile), b.getHash(2, tile));
    // A change to one point of channel 2 must alter that channel's hash and leave channel 3's as
    // it was, so an edit is seen only where it applies.
    b.curves[2][4].handles[1].y = 0.5f;
    EXPECT_NE(a.getHash(2, tile), b.getHash(2, tile)) << "the alpha curve counts";
    EXPECT_EQ(a.getHash(3, tile), b.getHash(3, tile));
    b.curves[3][0].handles.push_back({0.5f, 0.5f, 0.0f});
    EXPECT_NE(a.getHash(3, tile), b.getHash(3, tile)) << "the point count counts";
}

TEST(EffectCurves, EditorsEditTheirCurvesAndOnlyTheCurrentOneShows)
{
    EffectCurves effect;
    SmartReference<AutoWindow> window(new AutoWindow());
    // The second argument is a channel mask, so bit 2 places the editors of channel 2 alone.
    effect.placeGUI(window.get(), 1u << 2);
    for (int32_t k = 0; k < EffectColorLUT::kEditorCount; ++k) {
        SplineEditor* editor = effect.editors[2][size_t(k)];
        ASSERT_TRUE(editor) << "editor " << k;
        // The editor works on the effect's own curve, not on a copy; the tag carries the channel
        // index.
        EXPECT_EQ(editor->getSpline(), &effect.curves[2][size_t(k)]);
        EXPECT_EQ(editor->getTag(), 2u);
        EXPECT_EQ(editor->getHidden(), k != 0) << "editor " << k;
        EXPECT_FALSE(editor->getGridBackdrop());
    }
    EXPECT_EQ(effect.editors[2][0]->getBackdropCurves().size(), 3u);
    // An edit rebuilds the table.
    curvesLine(effect.curves[2][EffectColorLUT::EditorRed], 1.0f, 0.0f);
    // The test changes the handles behind the editor's back, so it has to raise the change itself.
    // With red inverted and the master still the identity, the first texel's red goes from 0 to 1.
    effect.editors[2][EffectColorLUT::EditorRed]->splineChanged();
    EXPECT_NEAR(effect.getColorLUTTexels(2)[0], 1.0f, 1e-6f);

    // Selecting another curve hides the one shown before; the master was visible until here.
    effect.selectEditor(EffectColorLUT::EditorBlue, 2);
    EXPECT_TRUE(effect.editors[2][0]->getHidden());
    EXPECT_FALSE(effect.editors[2][EffectColorLUT::EditorBlue]->getHidden());

    // "Reset All" returns all five curves, alpha too, to the identity.
    curvesLine(effect.curves[2][EffectColorLUT::EditorAlpha], 1.0f, 0.0f);
    // The handler finds the channel from the button it is given and returns its index.
    EXPECT_EQ(effect.onResetAll(effect.panels[2].resetAllButton), 2);
    for (int32_t k = 0; k < EffectColorLUT::kEditorCount; ++k)
        EXPECT_NEAR(effect.curves[2][size_t(k)].eval(0.25f), 0.25f, 1e-6f) << "curve " << k;
    // The table must have been rebuilt by the reset as well: red at input 0 is back to 0 without a
    // further call.
    EXPECT_NEAR(effect.getColorLUTTexels(2)[0], 0.0f, 1e-6f);
}

} // namespace
} // namespace qorv
