// Clone sticker buffers on the device: their vertices count by their own size (none
// without triangles), a dab reads mesh UVs packed as the mesh packs them as it reads
// floats, and where two UV
// islands of the brush's sticker share texels (overlapping UV islands) the island the
// dab lies on keeps them whichever the sticker lists first; so does, with one texture
// set, the UV cell the dab lies in where another cell's UVs repeat its own.
#include "paint/transfer/CloneStickerBuffer.h"
#include "paint/transfer/SmudgeStickerBuffer.h"
#include "paint/transfer/TransferStickerComposite.h"

#include "image/texture/LayerPaintSupport.h"
#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "scene/MeshSceneObject.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestScene;
using transfer_test::planeSticker;
using CloneStickerBufferGpu = rux::test::GpuTest;

constexpr uint32_t kCloneTile = 64;

// Each triangle's paint data with island value `island[t]` and tile info `tile[t]` (0
// where not given).
std::vector<float> islandData(const std::vector<float>& island, const std::vector<float>& tile = {})
{
    std::vector<float> data;
    for (size_t t = 0; t < island.size(); ++t)
        for (int k = 0; k < 3; ++k)
            data.insert(data.end(), {0.0f, 0.0f, 0.0f, island[t], t < tile.size() ? tile[t] : 0.0f});
    return data;
}

// One clone dab from `source` onto `brush` over a black tile of the stack; the tile's
// texels back (RGBA16 as floats).
std::vector<float> cloneOnce(StickerBuffer& source, StickerBuffer& brush, const TextureResource& stack,
                             bool everyCell = false,
                             TransferStickerComposite::Tool tool = TransferStickerComposite::Tool::CloneStamp,
                             bool directions = false)
{
    std::vector<float> unused;
    const auto black = [](int, int, float* v) { v[0] = v[1] = v[2] = 0.0f, v[3] = 1.0f; };
    const SmartReference<TextureResource> before = transfer_test::makeTexture(kCloneTile, black, unused);
    const SmartReference<TextureResource> target = transfer_test::makeTexture(kCloneTile, black, unused, true);
    TransferStickerComposite clone;
    clone.setTool(tool);
    clone.setRotateDirections(directions);
    if (!before || !target ||
        !clone.cloneDab(source, brush, stack.getTexture(), before->getTexture(), target->getTexture(), 0, 0, 1.0f,
                        1.0f, everyCell))
        return {};
    rux::Render::finish();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(target->getTexture(), false);
    if (!back)
        return {};
    const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
    std::vector<float> texels(size_t(kCloneTile) * kCloneTile * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = float(got[i]) / 65535.0f;
    return texels;
}

// A tile whose red runs from 0 to 1 along u.
SmartReference<TextureResource> redRamp()
{
    std::vector<float> stack;
    const float side = float(kCloneTile - 1);
    return transfer_test::makeTexture(
        kCloneTile, [side](int x, int, float* v) { v[0] = float(x) / side, v[1] = v[2] = 0.0f, v[3] = 1.0f; }, stack);
}

// The shared-texel cases' plane: the red ramp, a source sticker at u 0.3 and the dab's
// own at u 0.7, both of half-size 0.2.
struct SharedTexelsPlane {
    GBufferTestScene scene{{transfer_test::kPlaneFace}, kCloneTile, kCloneTile};
    SmartReference<TextureResource> ramp = redRamp();
    std::vector<UVTri> from = planeSticker(scene, 0.3f, 0.5f, 0.2f);
    std::vector<UVTri> own = planeSticker(scene, 0.7f, 0.5f, 0.2f);
    bool ready() const { return ramp && !from.empty() && !own.empty(); }
};

TEST_F(CloneStickerBufferGpu, ADabReadsPackedMeshUVsAsItReadsFloats)
{
    GBufferTestScene scene({transfer_test::kPlaneFace}, kCloneTile, kCloneTile);
    std::vector<float> stack;
    const float side = float(kCloneTile - 1);
    const SmartReference<TextureResource> pattern = transfer_test::makeTexture(
        kCloneTile, [side](int x, int y, float* v) { v[0] = float(x) / side, v[1] = float(y) / side, v[2] = 0.5f, v[3] = 1.0f; },
        stack);
    ASSERT_TRUE(pattern);
    const std::vector<UVTri> from = planeSticker(scene, 0.3f, 0.4f, 0.2f);
    const std::vector<UVTri> to = planeSticker(scene, 0.65f, 0.55f, 0.2f);
    ASSERT_FALSE(from.empty());
    ASSERT_FALSE(to.empty());
    const matrix world = scene.object->getWorldTransform();
    // Offsets below every UV (the mesh's packing of a span 0..1 from -0.25).
    MeshBuffer::TexCoordOffsets packed;
    packed.u = -0.25f, packed.v = -0.125f;
    const struct {
        const char* what;
        MeshBuffer::TexCoordOffsets offsets;
        uint32_t size;
    } forms[] = {{"floats", MeshBuffer::TexCoordOffsets(), 76}, {"packed", packed, 72}};
    std::vector<float> floats;
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        CloneStickerBuffer source(from, world, islandData(std::vector<float>(from.size(), 0.0f)), form.offsets);
        CloneStickerBuffer brush(to, world, islandData(std::vector<float>(to.size(), 0.0f)), form.offsets);
        EXPECT_EQ(source.getVertexSize(), form.size);
        EXPECT_EQ(source.vertexCount(), uint32_t(3 * from.size()));
        const std::vector<float> got = cloneOnce(source, brush, *pattern);
        ASSERT_FALSE(got.empty());
        if (floats.empty()) {
            floats = got;
            // The dab copies the source 0.35 left and 0.15 down at its centre.
            const size_t centre = (size_t(0.55f * kCloneTile) * kCloneTile + size_t(0.65f * kCloneTile)) * 4;
            EXPECT_NEAR(got[centre], 0.3f, 0.03f);
            EXPECT_NEAR(got[centre + 1], 0.4f, 0.03f);
            continue;
        }
        float worst = 0.0f;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::fabs(got[i] - floats[i]));
        // 16-bit UVs lie within 1/65535 of the floats: far below a texel's step.
        EXPECT_LT(worst, 0.002f);
    }
    // A stroke without drawn triangles makes an empty buffer, which no dab draws.
    CloneStickerBuffer empty({}, world, {}, packed);
    EXPECT_TRUE(empty.mPackedModelUV);
    EXPECT_EQ(empty.vertexCount(), 0u);
    CloneStickerBuffer source(from, world, {}, packed);
    EXPECT_TRUE(cloneOnce(source, empty, *pattern).empty());
}

// Two islands of the brush's sticker over the same texels: the dab's own island (its
// triangles as solved) and another whose sticker places run mirrored in u (as on a
// mirrored half of a mesh that shares its UVs). The dab's own island keeps the texels
// in either order of the sticker's list, as if the other were not there.
TEST_F(CloneStickerBufferGpu, WhereTwoIslandsShareTexelsTheDabsOwnIslandKeepsThem)
{
    const SharedTexelsPlane plane;
    ASSERT_TRUE(plane.ready());
    const GBufferTestScene& scene = plane.scene;
    const SmartReference<TextureResource>& ramp = plane.ramp;
    const std::vector<UVTri>& from = plane.from;
    const std::vector<UVTri>& own = plane.own;
    std::vector<UVTri> mirrored = own;
    for (UVTri& t : mirrored)
        for (vec4& uv : t.stickerUV)
            uv.x = 1.0f - uv.x;
    const matrix world = scene.object->getWorldTransform();
    CloneStickerBuffer source(from, world, islandData(std::vector<float>(from.size(), 0.0f)),
                              MeshBuffer::TexCoordOffsets());
    const auto brushOf = [&](const std::vector<UVTri>& first, float firstIsland, const std::vector<UVTri>& second,
                             float secondIsland) {
        std::vector<UVTri> tris = first;
        tris.insert(tris.end(), second.begin(), second.end());
        std::vector<float> islands(first.size(), firstIsland);
        islands.insert(islands.end(), second.size(), secondIsland);
        auto brush = std::make_unique<CloneStickerBuffer>(tris, world, islandData(islands),
                                                          MeshBuffer::TexCoordOffsets());
        brush->mOwnIsland = 1.1f;
        brush->mSpansIslands = !second.empty();
        return brush;
    };
    const std::vector<float> alone = cloneOnce(source, *brushOf(own, 1.1f, {}, 0.0f), *ramp);
    ASSERT_FALSE(alone.empty());
    const struct {
        const char* what;
        bool ownFirst;
    } orders[] = {{"the dab's island listed first", true}, {"the other listed first", false}};
    for (const auto& o : orders) {
        SCOPED_TRACE(o.what);
        const auto brush = o.ownFirst ? brushOf(own, 1.1f, mirrored, 2.1f) : brushOf(mirrored, 2.1f, own, 1.1f);
        const std::vector<float> got = cloneOnce(source, *brush, *ramp);
        ASSERT_EQ(got.size(), alone.size());
        float worst = 0.0f;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::fabs(got[i] - alone[i]));
        EXPECT_LT(worst, 1e-6f);
    }
}

// With one texture set every UV cell lands in the one texture: the brush's sticker holds
// the dab's own triangles (the hit's cell) and a copy of them one cell to the right in u
// whose sticker places run mirrored (a mesh whose UVs repeat the texture there). The
// hit cell keeps the texels they share in either order of the sticker's list, as if the
// other cell were not there: for the clone's sticker buffers and the smudge's.
TEST_F(CloneStickerBufferGpu, WithOneTextureSetTheHitCellKeepsTheTexelsAnotherCellRepeats)
{
    const SharedTexelsPlane plane;
    ASSERT_TRUE(plane.ready());
    const GBufferTestScene& scene = plane.scene;
    const SmartReference<TextureResource>& ramp = plane.ramp;
    const std::vector<UVTri>& from = plane.from;
    const std::vector<UVTri>& own = plane.own;
    std::vector<UVTri> repeated = own;
    for (UVTri& t : repeated) {
        for (vec4& uv : t.stickerUV)
            uv.x = 1.0f - uv.x;
        for (vec4& uv : t.meshUV)
            uv.x += 1.0f;
    }
    const matrix world = scene.object->getWorldTransform();
    using Tool = TransferStickerComposite::Tool;
    // A tool's sticker buffer of the triangles, each with its tile value.
    const auto bufferOf = [&](Tool tool, const std::vector<UVTri>& tris,
                              const std::vector<float>& tiles) -> std::unique_ptr<TransferStickerBuffer> {
        if (tool == Tool::CloneStamp)
            return std::make_unique<CloneStickerBuffer>(
                tris, world, islandData(std::vector<float>(tris.size(), 0.0f), tiles), MeshBuffer::TexCoordOffsets());
        TransferStickerBuffer::StickerBufferPaintData data;
        for (float tile : tiles)
            for (int k = 0; k < 3; ++k)
                data.values.insert(data.values.end(), {0.0f, tile});
        return std::make_unique<SmudgeStickerBuffer>(tris, world, &data);
    };
    const auto brushOf = [&](Tool tool, const std::vector<UVTri>& first, float firstTile,
                             const std::vector<UVTri>& second, float secondTile) {
        std::vector<UVTri> tris = first;
        tris.insert(tris.end(), second.begin(), second.end());
        std::vector<float> tiles(first.size(), firstTile);
        tiles.insert(tiles.end(), second.size(), secondTile);
        std::unique_ptr<TransferStickerBuffer> brush = bufferOf(tool, tris, tiles);
        brush->mSpansCells = !second.empty();
        return brush;
    };
    const struct {
        const char* what;
        Tool tool;
    } tools[] = {{"clone", Tool::CloneStamp}, {"smudge", Tool::Smudge}};
    const struct {
        const char* what;
        bool ownFirst;
    } orders[] = {{"the hit cell listed first", true}, {"the other cell listed first", false}};
    for (const auto& t : tools) {
        SCOPED_TRACE(t.what);
        const std::unique_ptr<TransferStickerBuffer> source =
            bufferOf(t.tool, from, std::vector<float>(from.size(), 0.0f));
        const std::vector<float> alone = cloneOnce(*source, *brushOf(t.tool, own, 0.0f, {}, 0.0f), *ramp, true, t.tool);
        ASSERT_FALSE(alone.empty());
        for (const auto& o : orders) {
            SCOPED_TRACE(o.what);
            const auto brush = o.ownFirst ? brushOf(t.tool, own, 0.0f, repeated, 1.0f)
                                          : brushOf(t.tool, repeated, 1.0f, own, 0.0f);
            const std::vector<float> got = cloneOnce(*source, *brush, *ramp, true, t.tool);
            ASSERT_EQ(got.size(), alone.size());
            float worst = 0.0f;
            for (size_t i = 0; i < got.size(); ++i)
                worst = std::max(worst, std::fabs(got[i] - alone[i]));
            EXPECT_LT(worst, 1e-6f);
        }
    }
}

// Paint data for `count` triangles whose corners all carry the up `up`.
std::vector<float> upData(size_t count, const vec4& up)
{
    std::vector<float> data;
    for (size_t k = 0; k < 3 * count; ++k)
        data.insert(data.end(), {up.x, up.y, up.z, 0.0f, 0.0f});
    return data;
}

// A clone of a Normal channel (one direction, along u) on a plane from one place to
// another of the same layout: where both stickers' ups run along their own u axis on
// the surface, the copy keeps the direction as the UV layouts alone turn it. A
// destination whose corners carry the stroke's up turned on the surface turns the copy
// by as much, the way round it turns (the copy keeps its angle to the up); where either
// side carries no up, the layouts alone turn it.
TEST_F(CloneStickerBufferGpu, ACopiedDirectionKeepsItsAngleToTheStrokesUp)
{
    GBufferTestScene scene({transfer_test::kPlaneFace}, kCloneTile, kCloneTile);
    std::vector<float> stack;
    const SmartReference<TextureResource> along = transfer_test::makeTexture(
        kCloneTile, [](int, int, float* v) { v[0] = 1.0f, v[1] = 0.5f, v[2] = 1.0f, v[3] = 1.0f; }, stack);
    ASSERT_TRUE(along);
    const std::vector<UVTri> from = planeSticker(scene, 0.3f, 0.5f, 0.2f);
    const std::vector<UVTri> to = planeSticker(scene, 0.65f, 0.5f, 0.2f);
    ASSERT_FALSE(from.empty());
    ASSERT_FALSE(to.empty());
    // The sticker's u axis on the surface (d position / d place u) and the surface normal,
    // from one triangle (the plane's are all alike).
    const UVTri& t = to.front();
    const vec4 p1 = t.worldPos[1] - t.worldPos[0], p2 = t.worldPos[2] - t.worldPos[0];
    const vec4 s1 = t.stickerUV[1] - t.stickerUV[0], s2 = t.stickerUV[2] - t.stickerUV[0];
    const float det = s1.x * s2.y - s2.x * s1.y;
    ASSERT_GT(std::fabs(det), 1e-8f);
    vec4 axis = (p1 * s2.y - p2 * s1.y) * (1.0f / det);
    axis = axis * (1.0f / std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z));
    vec4 normal(p1.y * p2.z - p1.z * p2.y, p1.z * p2.x - p1.x * p2.z, p1.x * p2.y - p1.y * p2.x, 0.0f);
    normal = normal * (1.0f / std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z));
    const vec4 side(normal.y * axis.z - normal.z * axis.y, normal.z * axis.x - normal.x * axis.z,
                    normal.x * axis.y - normal.y * axis.x, 0.0f);
    const auto turned = [&](float degrees) {
        const float a = degrees * 3.14159265f / 180.0f;
        return axis * std::cos(a) + side * std::sin(a);
    };
    const matrix world = scene.object->getWorldTransform();
    // The copy's direction at the dab's centre, in degrees from u.
    const auto copiedAngle = [&](const vec4& sourceUp, const vec4& destinationUp) {
        CloneStickerBuffer source(from, world, upData(from.size(), sourceUp), MeshBuffer::TexCoordOffsets());
        CloneStickerBuffer brush(to, world, upData(to.size(), destinationUp), MeshBuffer::TexCoordOffsets());
        const std::vector<float> got =
            cloneOnce(source, brush, *along, false, TransferStickerComposite::Tool::CloneStamp, true);
        if (got.empty())
            return 1000.0f;
        const size_t centre = (size_t(0.5f * kCloneTile) * kCloneTile + size_t(0.65f * kCloneTile)) * 4;
        return std::atan2(got[centre + 1] * 2.0f - 1.0f, got[centre] * 2.0f - 1.0f) * 180.0f / 3.14159265f;
    };
    const float layouts = copiedAngle(vec4(), vec4());
    ASSERT_LT(std::fabs(layouts), 2.0f) << "one layout: the UVs alone do not turn the copy";
    const struct {
        const char* what;
        float sourceTurn, destinationTurn;
        bool sourceUp, destinationUp;
        float expected;  // degrees from the layouts' turn
    } cases[] = {
        {"both ups along u", 0.0f, 0.0f, true, true, 0.0f},
        {"the destination's up 30 degrees round", 0.0f, 30.0f, true, true, 30.0f},
        {"the destination's up 60 degrees back", 0.0f, -60.0f, true, true, -60.0f},
        {"both ups 45 degrees round", 45.0f, 45.0f, true, true, 0.0f},
        {"the source's up 20 degrees round", 20.0f, 0.0f, true, true, -20.0f},
        {"no up at the source", 0.0f, 30.0f, false, true, 0.0f},
        {"no up at the destination", 0.0f, 30.0f, true, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const float got = copiedAngle(c.sourceUp ? turned(c.sourceTurn) : vec4(),
                                      c.destinationUp ? turned(c.destinationTurn) : vec4());
        EXPECT_NEAR(got - layouts, c.expected, 1.5f);
    }
}

}  // namespace
}  // namespace qorv
