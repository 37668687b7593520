// The decal layer without the device: frame counts from file names, the decal frame at
// a surface point, the aspect ratio, symmetry passes, and its stored form, damaged
// values included.
#include "effects/EffectDecal.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace qorv {
namespace {

// Runs the decal's full write, base block included, and copies the stream's bytes into a string,
// so the result outlives the stream that held them.
std::string decalTestBytes(const EffectDecal& effect)
{
    MemoryWriteStream out(0, 1 << 14);
    Serializer serializer(&out, Serializer::HintSceneFile);
    effect.write(serializer);
    return std::string((const char*)out.data, size_t(out.length()));
}

// Reads into a decal that already exists. Only read runs here, not readFinalize, so a test that
// needs the state after loading has to call that itself, as the round trip below does for placed.
void decalTestRead(EffectDecal& effect, const std::string& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&in, Serializer::HintSceneFile);
    effect.read(serializer);
}

// "EfBase" of a default effect, then an "EfDecal" block with the given fields only.
std::string decalTestHostile(const std::function<void(WriteBlock&)>& fields)
{
    EffectDecal base;
    MemoryWriteStream out(0, 1 << 14);
    Serializer serializer(&out, Serializer::HintSceneFile);
    // The qualified call skips the decal's own override. Calling write on the decal would add a
    // complete, valid "EfDecal" block ahead of the damaged one.
    base.Effect::write(serializer);
    WriteBlock block("EfDecal", serializer);
    fields(block);
    // The block is committed before the bytes are copied, so that the copy holds a finished block.
    block.commit();
    return std::string((const char*)out.data, size_t(out.length()));
}

// A count is accepted as one to three digits between an underscore and an "x" that ends the name
// before its extension. Four digits give 1 and are not clamped to 999, and a count in a directory
// name or followed by more text is ignored. Anything unusable, the empty name included, means a
// single frame.
TEST(EffectDecal, FrameCountsFromFileNames)
{
    const struct {
        const char* name;
        int32_t frames;
    } cases[] = {
        {"leaf_1x.png", 1},      {"leaf_2x.png", 2},       {"leaf_999x.png", 999}, {"leaf_1000x.png", 1},
        {"leaf.png", 1},         {"leaf_8x_old.png", 1},   {"dir_4x/leaf.png", 1}, {"/a/b/smoke_16x.exr", 16},
        {"leaf_x.png", 1},       {"leaf_-4x.png", 1},      {"", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EffectDecal::getFrameCount(c.name), c.frames) << c.name;
}

TEST(EffectDecal, FrameAtASurfacePoint)
{
    // Each axis takes four consecutive floats, so column 0 is m[0] to m[2], and column 3, the
    // position, is m[12] to m[14], with m[15] as its fourth part.
    const auto axes = [](const matrix& m, int column) { return vec3{m[column * 4], m[column * 4 + 1], m[column * 4 + 2]}; };
    const auto near = [](const vec3& a, const vec3& b) {
        return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
    };
    // The normal has length 2, yet the third axis must come out with length 1, so the function has
    // to normalize its input. The first axis is reference × normal, here Y × Z = X, and the second
    // is normal × first, Z × X = Y.
    matrix m = EffectDecal::computeTransformAtPoint(vec4(1, 2, 3, 1), vec4(0, 0, 2, 0), false);
    EXPECT_TRUE(near(axes(m, 0), vec3{1, 0, 0}));
    EXPECT_TRUE(near(axes(m, 1), vec3{0, 1, 0}));
    EXPECT_TRUE(near(axes(m, 2), vec3{0, 0, 1}));
    EXPECT_TRUE(near(axes(m, 3), vec3{1, 2, 3}));
    // With the flag set, the position is left out and the translation stays zero. The normal is Y
    // itself, so the reference changes to Z: the first axis is Z × Y = -X and the second is Y × -X
    // = Z.
    m = EffectDecal::computeTransformAtPoint(vec4(1, 2, 3, 1), vec4(0, 1, 0, 0), true);
    EXPECT_TRUE(near(axes(m, 0), vec3{-1, 0, 0}));
    EXPECT_TRUE(near(axes(m, 1), vec3{0, 0, 1}));
    EXPECT_TRUE(near(axes(m, 3), vec3{0, 0, 0}));
    EXPECT_EQ(m[15], 1.0f);

    // Just below |y| 0.99 the reference is Y (the first axis has no Y part); just
    // above it is Z (the first axis has no Z part).
    for (float y : {0.9899f, 0.9911f}) {
        // The x part makes the normal unit length. For y = 0.9899 it is about 0.142, so Y × n is
        // (0, 0, -0.142); above the limit Z × n is (-y, x, 0). The part checked below is therefore
        // zero for one reference and clearly nonzero for the other.
        const vec4 n(std::sqrt(1.0f - y * y), y, 0.0f, 0.0f);
        m = EffectDecal::computeTransformAtPoint(vec4(0, 0, 0, 1), n, false);
        const vec3 a = axes(m, 0);
        if (y < 0.99f)
            EXPECT_NEAR(a.y, 0.0f, 1e-6f) << y;
        else
            EXPECT_NEAR(a.z, 0.0f, 1e-6f) << y;
        // Near the limit the raw cross product with Y is only about 0.14 long, so this fails if
        // the first axis is not normalized.
        EXPECT_NEAR(a.x * a.x + a.y * a.y + a.z * a.z, 1.0f, 1e-5f);
    }
    // A zero normal stays zero and does not divide by zero.
    m = EffectDecal::computeTransformAtPoint(vec4(0, 0, 0, 1), vec4(0, 0, 0, 0), false);
    for (float v : m.m)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(EffectDecal, AspectRatioAndSymmetryPasses)
{
    EffectDecal decal;
    EXPECT_EQ(decal.surface.projector.mode, Projector::DecalPlanar);
    decal.applyAspectRatio(1.005f);  // within 0.01 of the stored 1: nothing
    EXPECT_FLOAT_EQ(decal.surface.projector.uvScale.y, 10.0f);
    // Only the y scale follows the ratio: 10 becomes 20 while x stays at 10.
    decal.applyAspectRatio(2.0f);
    EXPECT_FLOAT_EQ(decal.aspectRatio, 2.0f);
    EXPECT_FLOAT_EQ(decal.surface.projector.uvScale.x, 10.0f);
    EXPECT_FLOAT_EQ(decal.surface.projector.uvScale.y, 20.0f);
    decal.applyAspectRatio(std::numeric_limits<float>::quiet_NaN());  // read as 1
    EXPECT_FLOAT_EQ(decal.aspectRatio, 1.0f);
    EXPECT_TRUE(std::isfinite(decal.surface.projector.uvScale.x) && std::isfinite(decal.surface.projector.uvScale.y));

    using Passes = std::vector<std::pair<int32_t, int32_t>>;
    // Each pair is the first instance and the number of instances in that pass. Without symmetry
    // there is one pass of one instance.
    EXPECT_EQ(decal.getSymmetryPasses(), (Passes{{0, 1}}));
    decal.symmetry.enabled = true;
    EXPECT_EQ(decal.getSymmetryPasses(), (Passes{{0, 2}}));
    decal.symmetry.type = BrushSymmetrySettings::Radial;
    decal.symmetry.radialCount = 40;
    // At most 16 instances go into a pass, so 40 become 0 to 15, 16 to 31 and a last pass with the
    // remaining 8.
    EXPECT_EQ(decal.getSymmetryPasses(), (Passes{{0, 16}, {16, 16}, {32, 8}}));
    // A count set past the bound is used bounded.
    decal.symmetry.radialCount = 1 << 30;
    // The field is set directly here, so the bound has to be applied in the getter as well as on
    // reading. 8192 instances at 16 a pass give 512 passes, where the unbounded count would ask
    // for over 67 million.
    EXPECT_EQ(decal.getSymmetryCount(), 8192);
    EXPECT_EQ(decal.getSymmetryPasses().size(), 512u);
}

TEST(EffectDecal, StoredFormRoundTripsAndDamagedValuesReadInRange)
{
    EffectDecal source;
    source.alphaComponent = 3;
    source.aspectRatio = 0.5f;
    source.frameCount = 8;
    source.frameIndex = 5;
    source.framesOnAllChannels = true;
    source.symmetry.enabled = true;
    source.symmetry.type = BrushSymmetrySettings::Radial;
    source.symmetry.radialCount = 40;
    source.symmetry.objectId = 77;
    source.symmetry.flip = true;
    source.symmetry.axisPreset[1] = 2;
    source.symmetry.attachment[1].components.translation = vec3{1, 2, 3};
    source.alpha.params().invert = true;
    source.alpha.params().cont = 2.5f;
    const std::string bytes = decalTestBytes(source);
    EffectDecal back;
    decalTestRead(back, bytes);
    EXPECT_EQ(back.getUID(), source.getUID());
    EXPECT_EQ(back.alphaComponent, 3);
    EXPECT_EQ(back.frameCount, 8);
    EXPECT_EQ(back.frameIndex, 5);
    EXPECT_TRUE(back.framesOnAllChannels);
    EXPECT_FLOAT_EQ(back.aspectRatio, 0.5f);
    EXPECT_EQ(back.symmetry.getHash(), source.symmetry.getHash());
    EXPECT_TRUE(back.alpha.params().invert);
    EXPECT_FLOAT_EQ(back.alpha.params().cont, 2.5f);
    // Equal hashes mean that the loaded decal cannot be told from the saved one by anything the
    // hash covers, for this channel and tile.
    EXPECT_EQ(back.getHash(2, UDIMTile{}), source.getHash(2, UDIMTile{}));
    // Comparing bytes also covers stored fields that have no check of their own above.
    EXPECT_EQ(decalTestBytes(back), bytes) << "write, read, write gives the same bytes";
    // Reading alone leaves the decal unplaced; readFinalize is the step that marks it placed, so
    // the order of these checks matters.
    EXPECT_FALSE(back.placed);
    back.readFinalize();
    EXPECT_TRUE(back.placed) << "a decal read from a file does not move";

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each row writes just the named fields into an otherwise empty block, then checks what the
    // read made of them. Counts are clamped to the nearest bound, while an unknown type, a bad
    // ratio or a bad component falls back to its default.
    const struct {
        const char* what;
        std::function<void(WriteBlock&)> fields;
        std::function<void(const EffectDecal&)> check;
    } cases[] = {
        {"symCount far too large",
         [](WriteBlock& b) {
             b.write("symEnabl", true), b.write("symType", int32_t(1)), b.write("symCount", int32_t(2000000000));
         },
         [](const EffectDecal& d) { EXPECT_EQ(d.symmetry.radialCount, 8192); }},
        {"symCount negative", [](WriteBlock& b) { b.write("symCount", int32_t(-7)); },
         [](const EffectDecal& d) { EXPECT_EQ(d.symmetry.radialCount, 1); }},
        {"symType unknown", [](WriteBlock& b) { b.write("symType", int32_t(7)); },
         [](const EffectDecal& d) { EXPECT_EQ(d.symmetry.type, 0); }},
        {"frame count 0", [](WriteBlock& b) { b.write("decAFC", int32_t(0)); },
         [](const EffectDecal& d) { EXPECT_EQ(d.frameCount, 1); }},
        {"frame count negative", [](WriteBlock& b) { b.write("decAFC", int32_t(-3)); },
         [](const EffectDecal& d) { EXPECT_EQ(d.frameCount, 1); }},
        {"aspect 0", [](WriteBlock& b) { b.write("decAsRt", 0.0f); },
         [](const EffectDecal& d) { EXPECT_EQ(d.aspectRatio, 1.0f); }},
        {"aspect negative", [](WriteBlock& b) { b.write("decAsRt", -2.0f); },
         [](const EffectDecal& d) { EXPECT_EQ(d.aspectRatio, 1.0f); }},
        {"aspect NaN", [nan](WriteBlock& b) { b.write("decAsRt", nan); },
         [](const EffectDecal& d) { EXPECT_EQ(d.aspectRatio, 1.0f); }},
        {"aspect infinite", [inf](WriteBlock& b) { b.write("decAsRt", inf); },
         [](const EffectDecal& d) { EXPECT_EQ(d.aspectRatio, 1.0f); }},
        {"alpha component out of range", [](WriteBlock& b) { b.write("decACol", int32_t(9)); },
         [](const EffectDecal& d) { EXPECT_EQ(d.alphaComponent, -1); }},
        {"no twoSyms: the second attachment keeps its default",
         [](WriteBlock& b) { b.write("symEnabl", true); },
         [](const EffectDecal& d) {
             EXPECT_TRUE(d.symmetry.enabled);
             EXPECT_TRUE(d.symmetry.attachment[1] == BrushSymmetrySettings().attachment[1]);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new decal for each row keeps one row's values from reaching the next.
        EffectDecal decal;
        decalTestRead(decal, decalTestHostile(c.fields));
        c.check(decal);
        // These two bounds must hold in every row, whichever field was damaged.
        EXPECT_GE(decal.getFrameCount(), 1);
        EXPECT_LE(decal.getSymmetryCount(), 8192);
    }

    // A stream without "EfDecal" reads with every default.
    EffectDecal plain;
    MemoryWriteStream out(0, 1 << 12);
    Serializer serializer(&out, Serializer::HintSceneFile);
    // Just the base block is written, so the read finds nothing of the decal's own and has to
    // leave the constructed values alone.
    plain.Effect::write(serializer);
    EffectDecal defaults;
    decalTestRead(defaults, std::string((const char*)out.data, size_t(out.length())));
    EXPECT_EQ(defaults.frameCount, 1);
    EXPECT_EQ(defaults.alphaComponent, -1);
    EXPECT_FALSE(defaults.symmetry.enabled);
    EXPECT_EQ(defaults.surface.projector.mode, Projector::DecalPlanar);
}

// Without a mask texture the alpha's goal is the decal's alpha; one the user has not set
// leaves it at 1, and a value a file or script made unusable does too (a negative one
// hides the decal).
TEST(EffectDecal, TheAlphaGoalWithoutAMaskIsTheAlpha)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        bool custom;
        float goal;
        float scale;
    } rows[] = {
        {"a new decal", false, 0.5f, 1.0f}, {"goal 0.25", true, 0.25f, 0.25f}, {"goal 0", true, 0.0f, 0.0f},
        {"negative", true, -2.0f, 0.0f},    {"NaN", true, nan, 1.0f},
    };
    for (const auto& row : rows) {
        EffectDecal decal;
        // The goal travels in the red part of the color and counts only with custGoal set: the
        // first row's 0.5 is ignored and gives 1. Of the unusable goals, -2 is raised to 0 and NaN
        // gives 1.
        decal.alpha.params().color.x = row.goal;
        decal.alpha.params().custGoal = row.custom;
        EXPECT_EQ(decal.getAlphaScale(), row.scale) << row.name;
    }
}

TEST(EffectDecal, MadeByTheFactory)
{
    // The ASSERT on the result ends the test on a null effect, before the lines that dereference
    // it.
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("DECL"), nullptr);
    ASSERT_TRUE(made);
    // The factory returns the base type, so the cast is what proves that the code "DECL" makes a
    // decal.
    EXPECT_NE(dynamic_cast<EffectDecal*>(made.get()), nullptr);
    EXPECT_EQ(made->getLayerBaseName(), "Decal");
    EXPECT_TRUE(made->dependsOnMesh());
}

}  // namespace
}  // namespace qorv
