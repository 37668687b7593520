/*
 * Pins how a brush keeps its values in range, stores them in scene files and JSON, and folds them
 * into a hash. The file tests write blocks to memory, some by hand and some from a brush with
 * edited fields, and read them back. Equal hashes stand in for equal fields, so fields the hash
 * leaves out, such as pixel mode and laziness, are checked by themselves. Damaged or incomplete
 * input must still leave usable values and must not take blocks that belong to the next brush.
 */
#include "paint/Brush.h"

#include "core/Hash.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace qorv {
namespace {

TEST(BrushStandInTest, DefaultsAndRangesFollowThePreset)
{
    const Brush brush;
    struct Case {
        BrushSlot slot;
        float value, below, clampedLow, above, clampedHigh;
    };
    const Case cases[] = {
        {BrushSlot::Hardness, 0.5f, -1.0f, 0.0f, 2.0f, 1.0f},
        {BrushSlot::Tightness, 0.5f, -1.0f, 0.0f, 2.0f, 1.0f},
        {BrushSlot::Spacing, 0.2f, 0.0f, 0.01f, 5.0f, 2.0f},
        {BrushSlot::Size, 25.0f, 0.0f, 0.125f, 5000.0f, 1000.0f},
        {BrushSlot::Scatter, 0.0f, -1.0f, 0.0f, 2.0f, 1.0f},
        {BrushSlot::Opacity, 1.0f, -1.0f, 0.0f, 2.0f, 1.0f},
        {BrushSlot::Flow, 1.0f, -1.0f, 0.0f, 2.0f, 1.0f},
        {BrushSlot::Angle, 0.0f, -10.0f, 0.0f, 400.0f, 360.0f},
        {BrushSlot::Squish, 1.0f, 0.0f, 0.02f, 2.0f, 1.0f},
        {BrushSlot::Warp, 0.0f, -1.0f, 0.0f, 2.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const int i = static_cast<int>(c.slot);
        EXPECT_FLOAT_EQ(brush.value(c.slot), c.value) << "slot " << i;
        Brush b;
        b.setValue(c.slot, c.below);
        EXPECT_FLOAT_EQ(b.value(c.slot), c.clampedLow) << "slot " << i;
        b.setValue(c.slot, c.above);
        EXPECT_FLOAT_EQ(b.value(c.slot), c.clampedHigh) << "slot " << i;
        // The NaN comes right after the high value, so a kept value shows as clampedHigh. A reset
        // to the default would show in slots whose default is lower, such as size with 25 against
        // 1000.
        b.setValue(c.slot, NAN);
        EXPECT_FLOAT_EQ(b.value(c.slot), c.clampedHigh) << "a NaN keeps the value, slot " << i;
    }
    EXPECT_TRUE(brush.adaptiveFlow);
    EXPECT_FALSE(brush.directional);
    EXPECT_EQ(brush.projection.mode(), BrushProjectionMode::Tangent);
}

TEST(BrushStandInTest, HashFoldsValuesLowestByteFirstAndIgnoresPixelMode)
{
    const Brush brush;
    Brush pixel;
    pixel.pixel = true;
    EXPECT_EQ(pixel.getHash(Hash::Basis), brush.getHash(Hash::Basis));
    Brush bigger;
    bigger.setValue(BrushSlot::Size, 26.0f);
    EXPECT_NE(bigger.getHash(Hash::Basis), brush.getHash(Hash::Basis));
    // The argument is the value the folding starts from, so one brush hashes differently from
    // another start.
    EXPECT_NE(brush.getHash(1), brush.getHash(Hash::Basis));
}


std::string brushTestBytes(const std::function<void(Serializer&)>& write)
{
    MemoryWriteStream out(0, 1 << 14);
    Serializer serializer(&out, Serializer::HintSceneFile);
    write(serializer);
    return std::string((const char*)out.data, size_t(out.length()));
}

void brushTestRead(Brush& brush, const std::string& bytes, Serializer::Hint hint = Serializer::HintSceneFile)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&in, hint);
    brush.read(serializer);
}

// A brush with every stored field away from its default.
Brush brushTestEdited()
{
    Brush b;
    b.name = "Chalk";
    b.shape = 2;
    b.directional = true;
    b.adaptiveFlow = false;
    b.pixel = true;
    b.texFrames = 4;
    b.setValue(BrushSlot::Size, 40.0f);
    b.warp.value = 0.3f;
    b.tightness.jitter = 0.2f;
    b.opacity.pressureMode = BrushLinkPressure;
    b.angle.jitterPressureMode = BrushLinkFade;
    b.hardness.customMin = 0.4f;
    b.projection.projectionMode = 3;
    b.projection.sizeMode = 1;
    b.projection.falloffAmount = 0.25f;
    b.projection.maxAngle = 60.0f;
    b.projection.occlusion = true;
    b.projection.refNormal = 1;
    b.projection.normalMode = 4;
    b.projection.singleMesh = true;
    b.smoothing.laziness = 7;
    b.symmetry.enabled = true;
    b.symmetry.type = BrushSymmetrySettings::Radial;
    b.symmetry.radialCount = 6;
    // Needs more than 32 bits, so a store that cuts it shows: JSON keeps only 0x34567890.
    b.symmetry.objectId = 0x1234567890ull;
    b.symmetry.flip = true;
    b.symmetry.axisPreset[0] = 2;
    b.symmetry.axisPreset[1] = 3;
    b.symmetry.attachment[1].components.translation = vec3{1, 2, 3};
    b.stencil.enabled = true;
    b.stencil.tileU = 2.0f;
    b.stencil.offsetX = 0.5f;
    b.stencil.rotation = 45.0f;
    b.stencil.repeat = false;
    b.stencil.invert = true;
    b.stencil.fade = 0.5f;
    b.stencil.blur = 0.25f;
    b.stencil.brightness = 2.0f;
    b.stencil.contrast = 3.0f;
    // Bounds are applied before the brush serves as a source, so a value that a reader would clamp
    // cannot spoil a round trip.
    b.checkBounds();
    return b;
}

TEST(BrushTest, BlocksRoundTripByteForByte)
{
    Brush source = brushTestEdited();
    source.symmetry.tracking = 2;
    source.smoothing.splineStrength = 5;
    const std::string bytes = brushTestBytes([&](Serializer& s) { source.write(s); });
    Brush back;
    brushTestRead(back, bytes);
    // Writing the read brush again covers the stored fields without naming them: one lost or
    // changed in reading alters the bytes.
    EXPECT_EQ(brushTestBytes([&](Serializer& s) { back.write(s); }), bytes);
    EXPECT_EQ(back.symmetry.tracking, 0) << "tracking is not stored";
    EXPECT_EQ(back.smoothing.splineStrength, InputSmoothingParams().splineStrength);
    EXPECT_EQ(back.smoothing.laziness, 7);
    // Tracking is made equal on both sides first, so its absence from the file cannot make the
    // hashes differ.
    back.symmetry.tracking = 2;
    EXPECT_EQ(back.getHash(), source.getHash());
    EXPECT_EQ(back.name, "Chalk");
    EXPECT_TRUE(back.pixel);
    EXPECT_EQ(back.shape, 2);
}

TEST(BrushTest, MissingFlagsAndBlocksNeverTakeALaterBrushsBlocks)
{
    // A block without "haswarp" leaves warp alone and does not spend a "BRPM" on it.
    const std::string noWarp = brushTestBytes([](Serializer& s) {
        WriteBlock block("BRSH", s);
        block.write("hastight", true);
        block.commit();
        // The third value, 30, is the size and the ninth, 0.6, the tightness. A reader that took a
        // block for warp despite the missing flag would fall out of step or overwrite the 0.25 set
        // below.
        for (float v : {0.9f, 0.3f, 30.0f, 0.1f, 0.8f, 0.7f, 10.0f, 0.5f, 0.6f}) {
            BrushParameter p;
            p.value = v;
            p.write(s);
        }
    });
    Brush brush;
    brush.warp.value = 0.25f;
    brushTestRead(brush, noWarp);
    EXPECT_FLOAT_EQ(brush.warp.value, 0.25f);
    EXPECT_FLOAT_EQ(brush.tightness.value, 0.6f) << "the ninth block is the tightness";
    EXPECT_FLOAT_EQ(brush.size.value, 30.0f);

    // A brush whose "moresym" and parameter blocks are missing, then a whole brush: the
    // first keeps its values and the second reads whole.
    const Brush second = brushTestEdited();
    const std::string palette = brushTestBytes([&](Serializer& s) {
        WriteBlock block("BRSH", s);
        // The flags announce blocks that do not follow: next in the stream is the second brush's
        // own block, which the first read must leave alone.
        block.write("twoSyms", true);
        block.write("haswarp", true);
        block.write("hastight", true);
        block.commit();
        second.write(s);
    });
    MemoryReadStream in(palette.data(), int64_t(palette.size()));
    Serializer serializer(&in);
    Brush first, next;
    first.read(serializer);
    next.read(serializer);
    // 1 and 25 are a new brush's values; taking the second brush's blocks would give 3 and 40.
    EXPECT_EQ(first.symmetry.axisPreset[1], 1);
    EXPECT_FLOAT_EQ(first.size.value, 25.0f);
    EXPECT_EQ(next.getHash(), second.getHash());
}

TEST(BrushTest, DamagedBlocksReadInRange)
{
    const std::string bytes = brushTestBytes([](Serializer& s) {
        WriteBlock block("BRSH", s);
        // The fields are broken in different ways: not a number, too small, too large or an
        // unknown kind. A NaN compares false with both bounds, so comparisons alone would let it
        // through.
        block.write("falloff", NAN);
        block.write("maxAngle", INFINITY);
        block.write("projMode", uint8_t(9));
        block.write("texFrms", int32_t(0));
        block.write("symCount", int32_t(1000000));
        block.write("symType", int32_t(5));
        block.write("stenTU", 0.0f);
        block.write("stenBrit", NAN);
        block.commit();
        // The first parameter block is the hardness, so this NaN must leave it at 0.5. The blocks
        // after it are missing as well.
        BrushParameter p;
        p.value = NAN;
        p.write(s);
    });
    Brush brush;
    brushTestRead(brush, bytes);
    EXPECT_FLOAT_EQ(brush.projection.falloffAmount, 0.7f);
    EXPECT_FLOAT_EQ(brush.projection.maxAngle, 90.0f);
    EXPECT_EQ(brush.projection.projectionMode, 1);
    EXPECT_EQ(brush.texFrames, 1);
    // Counts and tile sizes go to the nearest bound, 1000000 to 16 and 0 to 0.001, while an
    // unknown symmetry type falls back to 0.
    EXPECT_EQ(brush.symmetry.radialCount, 16);
    EXPECT_EQ(brush.symmetry.type, 0);
    EXPECT_FLOAT_EQ(brush.stencil.tileU, 0.001f);
    EXPECT_FLOAT_EQ(brush.stencil.brightness, 1.0f);
    EXPECT_FLOAT_EQ(brush.hardness.value, 0.5f);

    // Cut at every byte: no crash, every value in range.
    const std::string whole = brushTestBytes([](Serializer& s) { brushTestEdited().write(s); });
    // The lengths run from 0 to one less than the whole, so the cut falls inside tags and values
    // alike. Each read starts from a new brush, so nothing is left over from the cut before.
    for (size_t n = 0; n < whole.size(); ++n) {
        Brush cut;
        brushTestRead(cut, whole.substr(0, n));
        EXPECT_LE(cut.symmetry.radialCount, 16) << n;
        EXPECT_TRUE(std::isfinite(cut.size.value)) << n;
    }
    // Each byte flipped in turn: the same.
    for (size_t n = 0; n < whole.size(); ++n) {
        std::string flipped = whole;
        // Inverts all eight bits, in tags as well as in values. The operand is promoted to int,
        // hence the cast back.
        flipped[n] = char(~flipped[n]);
        Brush brush;
        brushTestRead(brush, flipped);
        EXPECT_LE(brush.symmetry.radialCount, 16) << n;
        EXPECT_GE(brush.texFrames, 1) << n;
        EXPECT_TRUE(std::isfinite(brush.projection.maxAngle)) << n;
    }
}

TEST(BrushTest, TipDescriptorIsCorrectedOnlyForFiles)
{
    // For a file texture mip 0 becomes 1 and wrap 1 becomes 0, and the other options stay. A mip
    // of 2 is kept, and a missing wrap is not added.
    EXPECT_EQ(Brush::correctTipDescriptor("@Tex file \"a.png\" srgb 1 filter 1 mip 0 aniso 4 wrap 1 visible 1 @EndTex"),
              "@Tex file \"a.png\" srgb 1 filter 1 mip 1 aniso 4 wrap 0 visible 1 @EndTex");
    EXPECT_EQ(Brush::correctTipDescriptor("@Tex file \"a.png\" mip 2 @EndTex"), "@Tex file \"a.png\" mip 2 @EndTex");
    // The option ends the string, so there is no digit to look at and the text must come back as
    // it was.
    EXPECT_EQ(Brush::correctTipDescriptor("wrap "), "wrap ") << "nothing after the option";
}

TEST(BrushTest, FrameCountFromTheFileName)
{
    // The count is the digits between an underscore and an x of either case, right before the
    // extension or the end. Without digits, without the underscore or with more text after the x
    // the answer is -1. The dot in "dir.d/tip" belongs to the folder and starts no extension.
    const struct {
        const char* path;
        int frames;
    } cases[] = {
        {"tips/smoke_8x.png", 8}, {"/a/b/tip_12X.png", 12}, {"tip_X.png", -1}, {"tip8x.png", -1},
        {"tip_8x_b.png", -1},     {"", -1},                 {"dir.d/tip", -1},  {"tip_1000x", 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Brush::pullFrameCountFromFilename(c.path), c.frames) << c.path;
}

TEST(BrushTest, AlignmentQueries)
{
    // Mode 0 answers false to both even with both flags on, and mode 3 paints a single sub-mesh
    // with the flag off. Mode 1 follows the flags: occlusion asks for the prepass, singleMesh for
    // the single sub-mesh.
    const struct {
        uint8_t mode;
        bool occlusion, singleMesh, prepass, singleSubMesh;
    } cases[] = {
        {0, true, true, false, false}, {3, true, false, false, true}, {1, true, false, true, false},
        {1, false, true, false, true}, {5, false, false, false, false},
    };
    for (const auto& c : cases) {
        Brush b;
        b.projection.projectionMode = c.mode;
        b.projection.occlusion = c.occlusion;
        b.projection.singleMesh = c.singleMesh;
        EXPECT_EQ(b.requiresPrepass(), c.prepass) << int(c.mode);
        EXPECT_EQ(b.paintSingleSubMesh(), c.singleSubMesh) << int(c.mode);
    }
}

TEST(BrushTest, HashComposesItsParts)
{
    // The fixed number below catches a change in the order or defaults of the hashed stencil
    // fields, which comparing two brushes of one build cannot.
    const Brush brush;
    // The default stencil's FNV-1 (Python).
    EXPECT_EQ(brush.stencil.getHash(), 0x07122ad9f6132efeull);
    Brush lazy;
    lazy.smoothing.laziness = 9;
    EXPECT_EQ(lazy.getHash(), brush.getHash()) << "laziness is not hashed";
    Brush symmetric;
    symmetric.symmetry.enabled = true;
    EXPECT_NE(symmetric.getHash(), brush.getHash());
    Brush stenciled;
    stenciled.stencil.fade = 0.5f;
    EXPECT_NE(stenciled.getHash(), brush.getHash());
    Brush projected;
    projected.projection.maxAngle = 45.0f;
    EXPECT_NE(projected.getHash(), brush.getHash());
}

TEST(BrushTest, JsonBrushObject)
{
    const Brush source = brushTestEdited();
    const JSONObject json = source.toJSON(JSONObject());
    ASSERT_TRUE(json.isValid());
    const std::string text = json.toString();
    size_t at = 0;
    for (const char* key : {"\"name\"", "\"directional\"", "\"adaptiveFlow\"", "\"texFrames\"", "\"size\"",
                            "\"opacity\"", "\"hardness\"", "\"tightness\"", "\"flow\"", "\"positionJitter\"",
                            "\"spacing\"", "\"angle\"", "\"squish\"", "\"warp\"", "\"projection\"", "\"symmetry\"",
                            "\"stencil\"", "\"laziness\""}) {
        // Each search starts at the previous hit, so a key written too early is not found. The
        // quotes keep a key from matching inside a longer name.
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in order in " << text;
        at = found;
    }
    Brush back;
    back.fromJSON(json);
    EXPECT_EQ(back.name, "Chalk");
    EXPECT_EQ(back.texFrames, 4);
    EXPECT_EQ(back.smoothing.laziness, 7);
    EXPECT_EQ(back.shape, 0) << "shape has no key";
    EXPECT_EQ(back.projection.refNormal, 3) << "the reference normal has no key";
    // Fields that JSON drops or shortens are copied over, so equal hashes vouch for the other
    // hashed fields.
    back.shape = source.shape;
    back.pixel = source.pixel;
    back.projection.refNormal = source.projection.refNormal;
    back.symmetry.objectId = source.symmetry.objectId;  // JSON keeps the low 32 bits
    EXPECT_EQ(back.getHash(), source.getHash());

    // With tip and projection both off the result is invalid, even though symmetry is selected.
    JSONObject none;
    none.initStorage();
    none.set("Brush Tip", false);
    none.set("Brush Projection", false);
    none.set("Brush Symmetry", true);
    EXPECT_FALSE(source.toJSON(none).isValid());
    const JSONObject tipOnly = source.toJSON(Brush::presetManifest());
    EXPECT_TRUE(tipOnly.hasObject("projection"));
    EXPECT_TRUE(tipOnly.hasObject("symmetry")) << "absent parts count as selected";

    // Without "texture" and "texFrames": no tip texture, one frame.
    JSONObject bare;
    bare.initStorage();
    bare.set("name", "Bare");
    Brush framed;
    // Frame count, texture and warp start away from what the read must leave, so a value merely
    // not touched fails.
    framed.texFrames = 8;
    framed.texture = SmartReference<TextureResource>(new TextureResource());
    framed.warp.value = 0.5f;
    framed.fromJSON(bare);
    EXPECT_EQ(framed.texture.get(), nullptr);
    EXPECT_EQ(framed.texFrames, 1);
    EXPECT_FLOAT_EQ(framed.warp.value, 0.0f) << "warp starts from its default";
    // An invalid object is ignored, and the values from the read before stay.
    framed.fromJSON(JSONObject());
    EXPECT_EQ(framed.name, "Bare");
}

}  // namespace
}  // namespace qorv
