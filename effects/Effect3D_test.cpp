// The projected effect base without a device: its block, hash and the material-surface
// texture block form with an untrusted parameter count.
#include "effects/Effect3D.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// Adds just a type and a layer name, so the tests run Effect3D's own storing, hashing and
// placement.
class Effect3DTestKind : public Effect3D {
public:
    uint32_t getType() const override { return 0x67545354; } // 'gTST', made by no factory
    std::string getLayerBaseName() const override { return "Projected"; }
};

// Writes with the same hint the tests read with, and returns a copy because the stream is a local.
std::vector<uint8_t> effect3DTestBytes(const Effect& effect)
{
    MemoryWriteStream out(1024, 1024);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(Effect3D, TheProjectorIsStoredHashedAndDecidesTheMeshDependency)
{
    Effect3DTestKind source;
    EXPECT_EQ(source.projector.mode, Projector::Positional);
    EXPECT_TRUE(source.dependsOnMesh());
    source.projector.mode = Projector::UV;
    EXPECT_FALSE(source.dependsOnMesh());
    source.projector.mode = Projector::TriPlanar;
    source.projector.translation = vec3(1, 2, 3);

    const UDIMTile tile{0, 0};
    // The qualified call skips the virtual override and gives just the base part, which then seeds
    // the projector's hash by hand.
    EXPECT_EQ(source.getHash(2, tile), source.projector.getHash(source.Effect::getHash(2, tile)))
        << "no project: no input map part";
    Effect3DTestKind copy;
    const std::vector<uint8_t> bytes = effect3DTestBytes(source);
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    copy.read(reader);
    EXPECT_EQ(copy.projector.mode, Projector::TriPlanar);
    // The copy started in Positional mode, so equal hashes show that the block carried the edited
    // projector.
    EXPECT_EQ(copy.getHash(2, tile), source.getHash(2, tile));

    // Half the scale takes the translation from (1, 2, 3) to (0.5, 1, 1.5). The copy is left
    // unscaled, so its hash must now differ.
    source.scaleSceneUnits(0.5f);
    EXPECT_EQ(source.projector.translation, vec3(0.5f, 1, 1.5f));
    EXPECT_NE(copy.getHash(2, tile), source.getHash(2, tile));
    EXPECT_EQ(source.getAxisBounds().max, vec3(0, 0, 0)) << "no project, no meshes";
}

// Projector boxes the placement tests lay: where they sit, how they turn and stretch.
struct Effect3DTestBox {
    const char* what;
    vec3 translation, rotation, scale;
};
const Effect3DTestBox kEffect3DTestBoxes[] = {
    {"identity", vec3(0, 0, 0), vec3(0, 0, 0), vec3(1, 1, 1)},
    {"moved (1, 2, 3) and turned 90 about Y", vec3(1, 2, 3), vec3(0, 90, 0), vec3(1, 1, 1)},
    {"turned on every axis and stretched", vec3(-2, 0.5f, 4), vec3(30, 40, 50), vec3(2, 0.5f, 3)},
};

TEST(Effect3D, ThePlacementUndoesTheProjectorBox)
{
    const vec3 points[] = {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0.25f, -3, 2)};
    for (const Effect3DTestBox& c : kEffect3DTestBoxes) {
        Effect3DTestKind effect;
        effect.projector.translation = c.translation;
        effect.projector.rotation = c.rotation;
        effect.projector.scale = c.scale;
        const Effect3D::Placement placed = effect.getPlacement();
        // With no project the bounds are zero and so is their centre, which is why the projector's
        // bare transform can stand for the placement box.
        const matrix box = effect.projector.getTransform();
        for (const vec3& q : points) {
            // A point of the pattern's frame placed by the box lands back on itself.
            const vec4 w = box.mulPoint(vec4(q, 1.0f));
            // Applies the placement by hand, as the origin plus weighted axes. For the second box
            // the zero point goes to w = (1, 2, 3), and the sum must bring it back to (0, 0, 0)
            // within 1e-4, a margin for rounding in the inverse.
            const vec4 back(placed.origin.x + w.x * placed.axisX.x + w.y * placed.axisY.x + w.z * placed.axisZ.x,
                            placed.origin.y + w.x * placed.axisX.y + w.y * placed.axisY.y + w.z * placed.axisZ.y,
                            placed.origin.z + w.x * placed.axisX.z + w.y * placed.axisY.z + w.z * placed.axisZ.z, 0);
            EXPECT_NEAR(back.x, q.x, 1e-4f) << c.what;
            EXPECT_NEAR(back.y, q.y, 1e-4f) << c.what;
            EXPECT_NEAR(back.z, q.z, 1e-4f) << c.what;
        }
    }

    // A Y scale of 0 leaves a box that cannot be inverted, so the placement keeps its default
    // identity axes, where axisY.y is 1.
    Effect3DTestKind flat;
    flat.projector.scale = vec3(1, 0, 1);
    EXPECT_EQ(flat.getPlacement().axisY.y, 1.0f) << "a flat box leaves the surface where it is";

    // By UV: no rotation (0 or a whole turn) is exactly none, so the shader keeps the
    // tile coordinate bit for bit.
    struct UVCase {
        float rotation;
        vec2 expected;
    };
    // The expected pair is cosine, then sine: 30 degrees gives (0.8660254, 0.5) and 90 gives (0,
    // 1).
    for (const UVCase& c : {UVCase{0, vec2(1, 0)}, UVCase{360, vec2(1, 0)}, UVCase{90, vec2(0, 1)},
                            UVCase{30, vec2(0.8660254f, 0.5f)}}) {
        Effect3DTestKind effect;
        // The mode stays Positional here, because placementOf fills the UV values whatever the
        // mode.
        effect.projector.setUVTransform(2, 3, 0.25f, 0.5f, c.rotation);
        const Effect3D::Placement placed = effect.getPlacement();
        EXPECT_EQ(placed.uv.x, 2.0f);
        EXPECT_EQ(placed.uv.w, 0.5f);
        EXPECT_NEAR(placed.uvRotation.x, c.expected.x, 1e-6f) << c.rotation;
        EXPECT_NEAR(placed.uvRotation.y, c.expected.y, 1e-6f) << c.rotation;
        // A sine of 0 marks the unrotated cases, which are compared again without tolerance: a
        // value merely close to (1, 0) would already shift the tile coordinate.
        if (c.expected.y == 0.0f) {
            EXPECT_EQ(placed.uvRotation.x, 1.0f);
            EXPECT_EQ(placed.uvRotation.y, 0.0f);
        }
    }
}

// Layer shaders placing by position read the surface point's place in the box from the
// configuration's transform stage: its projection matrix holds the placement's axes and
// origin as its columns, to the bit, so the pictures stay the same whichever the shader
// reads.
TEST(Effect3D, TheTransformStageCarriesThePlacementExactly)
{
    // Copied so the flat box can join for this test alone. The round trip above cannot take it,
    // since points squashed onto a plane have no way back.
    std::vector<Effect3DTestBox> cases(std::begin(kEffect3DTestBoxes), std::end(kEffect3DTestBoxes));
    cases.push_back({"squashed flat", vec3(1, 1, 1), vec3(10, 0, 0), vec3(1, 0, 1)});
    AxisBounds bounds;
    // The centre is (0.75, 1, 2.25), away from the origin, so a path that dropped it would show up
    // in the origin column.
    bounds.min = vec3(-1.5f, 0.25f, 2.0f);
    bounds.max = vec3(3.0f, 1.75f, 2.5f);
    PaintingTileDesc desc;
    desc.width = desc.height = 16;
    const PaintingTile tile(desc, true, nullptr);
    // UV is left out because a pattern laid by UV has no box to compare.
    for (const Projector::Mode mode : {Projector::Positional, Projector::TriPlanar, Projector::Planar}) {
        for (const Effect3DTestBox& c : cases) {
            SCOPED_TRACE(c.what);
            Projector projector(mode);
            projector.translation = c.translation;
            projector.rotation = c.rotation;
            projector.scale = c.scale;
            const Effect3D::Placement placed = Effect3D::placementOf(projector, bounds);
            LayerRenderConfig config(5, ChannelFormat(4, 8, false), tile, 1);
            Effect3D::placeTransform(config, projector, bounds);
            const TransformStageParams p = config.transformStage.params(projector);
            ASSERT_TRUE(p.matrices) << mode;
            // The matrix is stored column by column, so column 3, the origin, sits at m[12] to
            // m[14]. The fourth row is not compared.
            const vec4* columns[4] = {&placed.axisX, &placed.axisY, &placed.axisZ, &placed.origin};
            for (int column = 0; column < 4; ++column) {
                EXPECT_EQ(p.projection.m[column * 4 + 0], columns[column]->x) << mode << " column " << column;
                EXPECT_EQ(p.projection.m[column * 4 + 1], columns[column]->y) << mode << " column " << column;
                EXPECT_EQ(p.projection.m[column * 4 + 2], columns[column]->z) << mode << " column " << column;
            }
        }
    }
}

// A marker block follows the parameters, so a reader that ran past them would lose it and fail the
// last two checks.
TEST(Effect3D, SurfaceTextureBlocksSkipOnlyTheParametersThatFollow)
{
    Effect3DTestKind effect;
    struct ParamCase {
        const char* what;
        bool writeBase; // the form emulateMatSurfTextureWrite gives
        // Used just when the blocks are written by hand; the first case ignores it.
        uint32_t pCount;
        uint32_t stored;
    };
    const ParamCase cases[] = {
        {"as written", true, 0, 0},
        {"two counted, two stored", false, 2, 2},
        {"4294967295 counted, two stored", false, 0xFFFFFFFFu, 2},
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryWriteStream out(1024, 1024);
        Serializer writer(&out, Serializer::HintSceneFile);
        if (c.writeBase) {
            effect.emulateMatSurfTextureWrite(nullptr, "EfTex", writer);
        } else {
            WriteBlock texture("EfTex", writer);
            texture.commit();
            WriteBlock parameters("ChParams", writer);
            parameters.write("pCount", c.pCount);
            parameters.commit();
            // The parameter blocks are siblings after "ChParams", not children of it. With
            // 4294967295 counted, the reader's loop takes these two and ends at "After".
            for (uint32_t i = 0; i < c.stored; ++i) {
                WriteBlock one("ChParam", writer);
                one.write("v", i);
                one.commit();
            }
        }
        WriteBlock after("After", writer);
        after.write("value", uint32_t(42));
        after.commit();

        MemoryReadStream in(out.data, out.length());
        Serializer reader(&in, Serializer::HintSceneFile);
        EXPECT_FALSE(effect.emulateMatSurfTextureRead("EfTex", reader)) << "no texture stored";
        ReadBlock next("After", reader);
        uint32_t value = 0;
        EXPECT_TRUE(next.read("value", &value));
        EXPECT_EQ(value, 42u);
    }
}

} // namespace
} // namespace qorv
