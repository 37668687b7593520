// On the device: tile G-buffers rendered from linked meshes in texture space. A quad
// over part of the tile and a cube whose six faces lie in a 3 x 2 layout with gaps:
// coverage exactly at the texel centres the UVs reach, world positions and normals
// interpolated across each face, every level, and the move to CPU memory and back.
#include "texproject/compositor/TileGBuffer.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include "app/Profiler.h"
#include "core/Blob.h"
#include "geometry/Mesh.h"
#include "geometry/ProjectVRAMDetails.h"
#include "image/Image.h"
#include "image/ImageTestSupport.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/Averager.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/LayerPaddingSeams.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PaddingLookup.h"
#include "texproject/PaddingLookupDevice.h"
#include "texproject/SeamPadding.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/PaddingLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

template <class T>
std::vector<T> gbufferTestTexels(rux::Texture* texture)
{
    std::vector<T> out;
    if (!texture)
        return out;
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(*texture, false);
    if (!image)
        return out;
    out.resize(image->getDataSize() / sizeof(T));
    std::memcpy(out.data(), image->getData(), out.size() * sizeof(T));
    return out;
}

// The buffer's bytes; empty when it cannot be read back.
std::vector<uint8_t> gbufferTestBytes(rux::Buffer& buffer)
{
    SmartReference<Blob> blob = GBuffer::buffer2Blob(buffer);
    return blob ? std::vector<uint8_t>(blob->data, blob->data + blob->size) : std::vector<uint8_t>();
}

float gbufferTestHalf(uint16_t h)
{
    const uint32_t sign = uint32_t(h >> 15) << 31, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    uint32_t bits = sign;
    if (exponent == 0 && mantissa == 0)
        bits = sign;
    else if (exponent == 0x1F)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else if (exponent == 0) {
        float f = std::ldexp(float(mantissa), -24);
        return sign ? -f : f;
    } else
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Checks one level against the faces: every texel whose centre lies inside a face's UV
// rectangle is covered with that face's position and normal; every other texel has no
// position, the ring mark exactly when one of its eight neighbours is covered, and
// besides at most the padding's fringe mark.
void expectGBufferLevelMatches(GBuffer& gbuffer, uint32_t level, const std::vector<GBufferTestFace>& faces)
{
    const uint32_t w = gbuffer.levelWidth(level), h = gbuffer.levelHeight(level);
    const std::vector<uint8_t> flags = gbufferTestTexels<uint8_t>(gbuffer.getTexture(level));
    const std::vector<float> positions = gbufferTestTexels<float>(gbuffer.getPositionTexture(level));
    const std::vector<uint16_t> normals = gbufferTestTexels<uint16_t>(gbuffer.getNormalTexture(level));
    ASSERT_EQ(flags.size(), size_t(w) * h) << "level " << level;
    ASSERT_EQ(positions.size(), size_t(w) * h * 4) << "level " << level;
    ASSERT_EQ(normals.size(), size_t(w) * h * 4) << "level " << level;
    const auto faceAt = [&](int64_t x, int64_t y) -> const GBufferTestFace* {
        if (x < 0 || y < 0 || x >= int64_t(w) || y >= int64_t(h))
            return nullptr;
        const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
        const GBufferTestFace* inside = nullptr;
        // A face may run its UVs backwards (uvMin above uvMax).
        const auto between = [](float t, float a, float b) { return t > std::min(a, b) && t < std::max(a, b); };
        for (const GBufferTestFace& face : faces)
            if (between(u, face.uvMin[0], face.uvMax[0]) && between(v, face.uvMin[1], face.uvMax[1]))
                inside = &face;
        return inside;
    };
    uint32_t covered = 0, mismatches = 0, ring = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
            const GBufferTestFace* inside = faceAt(x, y);
            const size_t i = size_t(y) * w + x;
            const float* pos = &positions[4 * i];
            if (!inside) {
                bool touches = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        touches = touches || faceAt(int64_t(x) + dx, int64_t(y) + dy);
                ring += touches ? 1 : 0;
                const uint8_t marks = uint8_t(flags[i] & ~PaddingLimiter::kRingFlag);
                if ((marks != 0 && marks != PaddingLimiter::kFringeFlag) ||
                    ((flags[i] & PaddingLimiter::kRingFlag) != 0) != touches || pos[3] != 0.0f) {
                    if (mismatches < 4)
                        ADD_FAILURE() << "level " << level << " uncovered texel (" << x << ", " << y << "): flag "
                                      << int(flags[i]) << (touches ? ", next to an island" : "");
                    ++mismatches;
                }
                continue;
            }
            ++covered;
            const float a = (u - inside->uvMin[0]) / (inside->uvMax[0] - inside->uvMin[0]);
            const float b = (v - inside->uvMin[1]) / (inside->uvMax[1] - inside->uvMin[1]);
            bool ok = flags[i] == PaddingLimiter::kCoveredFlag && pos[3] == 1.0f &&
                      gbufferTestHalf(normals[4 * i + 3]) == 1.0f;
            for (int c = 0; c < 3; ++c) {
                const float expected = inside->origin[c] + a * inside->du[c] + b * inside->dv[c];
                // The rasteriser interpolates to about 1/256 of a texel step.
                ok = ok && std::fabs(pos[c] - expected) < 1e-3f;
                ok = ok && std::fabs(gbufferTestHalf(normals[4 * i + c]) - inside->normal[c]) < 1e-3f;
            }
            if (!ok && mismatches < 4)
                ADD_FAILURE() << "level " << level << " texel (" << x << ", " << y << "): flag " << int(flags[i])
                              << " position (" << pos[0] << ", " << pos[1] << ", " << pos[2] << ", " << pos[3] << ") normal ("
                              << gbufferTestHalf(normals[4 * i]) << ", " << gbufferTestHalf(normals[4 * i + 1]) << ", "
                              << gbufferTestHalf(normals[4 * i + 2]) << ")";
            mismatches += ok ? 0 : 1;
        }
    EXPECT_EQ(mismatches, 0u) << "level " << level;
    EXPECT_GT(covered, 0u) << "level " << level;
    // A layout that fills the level leaves no uncovered texel to mark.
    if (covered < size_t(w) * h)
        EXPECT_GT(ring, 0u) << "level " << level;
}

class TileGBufferGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        mGenerator = GBuffer::generator;
    }
    void TearDown() override
    {
        GBuffer::generator = mGenerator;
        LayerPaddingLUT::storageBufferRange = 128ull << 20;
        rux::test::GpuTest::TearDown();
    }
    std::function<SmartReference<GBuffer>(LinkedMeshes&, uint32_t, uint32_t, const UDIMTile&, int32_t)> mGenerator;
};

// The quad covers u 0.25..0.75 and v 0.25..0.5 (rows 4 to 7 of 16 counted from the
// tile's first row), tilted in space so all three position components vary.
const std::vector<GBufferTestFace> kGBufferQuad = {
    {{0.25f, 0.25f}, {0.75f, 0.5f}, {-1.0f, 0.5f, 2.0f}, {4.0f, 0.0f, 0.0f}, {0.0f, 3.0f, -3.0f},
     {0.0f, 0.70710678f, 0.70710678f}},
};

// A unit cube's faces in a 3 x 2 layout of cells 1/3 by 1/2, each inset by 1/16 of a
// cell so the islands do not touch.
const std::vector<GBufferTestFace> kGBufferWholeTile = {
    {{0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
};

// The whole tile again in two halves; the lower one runs its UVs backwards, so both its
// triangles start at the tile's far corner (u = v = 1), as the last cells of a grid do.
const std::vector<GBufferTestFace> kGBufferFarCorners = {
    {{0.0f, 0.0f}, {1.0f, 0.5f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {{1.0f, 1.0f}, {0.0f, 0.5f}, {1.0f, 2.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
};

// The quad and a second one a tile to the right (u 1.25..1.75, v 0.5..0.75): outside UDIM
// mode the second is off the tile for the G-buffer and the layer draws, so its texels are
// no island either.
std::vector<GBufferTestFace> gbufferQuadAndOneBeyond()
{
    std::vector<GBufferTestFace> faces = kGBufferQuad;
    faces.push_back({{1.25f, 0.5f}, {1.75f, 0.75f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
                     {0.0f, 0.0f, 1.0f}});
    return faces;
}

std::vector<GBufferTestFace> gbufferCubeFaces()
{
    struct Side {
        std::array<float, 3> origin, du, dv, normal;
    };
    const Side sides[6] = {
        {{1, -1, -1}, {0, 2, 0}, {0, 0, 2}, {1, 0, 0}},   {{-1, 1, -1}, {0, -2, 0}, {0, 0, 2}, {-1, 0, 0}},
        {{1, 1, -1}, {-2, 0, 0}, {0, 0, 2}, {0, 1, 0}},   {{-1, -1, -1}, {2, 0, 0}, {0, 0, 2}, {0, -1, 0}},
        {{-1, -1, 1}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}},   {{-1, 1, -1}, {2, 0, 0}, {0, -2, 0}, {0, 0, -1}},
    };
    std::vector<GBufferTestFace> faces;
    for (uint32_t i = 0; i < 6; ++i) {
        const float cw = 1.0f / 3.0f, ch = 0.5f;
        const float u0 = float(i % 3) * cw + cw / 16.0f, v0 = float(i / 3) * ch + ch / 16.0f;
        faces.push_back({{u0, v0}, {u0 + cw * 14.0f / 16.0f, v0 + ch * 14.0f / 16.0f}, sides[i].origin, sides[i].du,
                         sides[i].dv, sides[i].normal});
    }
    return faces;
}

TEST_F(TileGBufferGpu, QuadAndCubeLayoutsCoverTheirUVsWithInterpolatedSurfaces)
{
    struct Case {
        const char* name;
        std::vector<GBufferTestFace> faces;
        uint32_t width, height;
        // Whether each level has seam data: islands with empty texels around them.
        std::array<bool, GBuffer::kLevelCount> seamless;
    };
    const Case cases[] = {
        {"quad", kGBufferQuad, 16, 16, {true, true, true, true}},
        // At 12 x 8 the gaps between the faces fall between texel centres.
        {"cube", gbufferCubeFaces(), 96, 64, {true, true, true, false}},
        // Every texel centre covered: no skirt to pad into, no seam data.
        {"whole tile", kGBufferWholeTile, 16, 16, {false, false, false, false}},
        // Triangles that start on the tile's far edge are islands where they lie.
        {"whole tile from its far corner", kGBufferFarCorners, 16, 16, {false, false, false, false}},
        {"quad and one beyond the tile", gbufferQuadAndOneBeyond(), 16, 16, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GBufferTestScene fixture(c.faces, c.width, c.height);
        SmartReference<GBuffer> gbuffer =
            TileGBuffer::generate(fixture.project.linkedMeshes, c.width, c.height, UDIMTile{0, 0}, 0);
        ASSERT_TRUE(gbuffer);
        EXPECT_EQ(gbuffer->getState(), GBuffer::kInflated);
        for (uint32_t level = 0; level < GBuffer::kLevelCount; ++level) {
            SCOPED_TRACE(level);
            EXPECT_EQ(gbuffer->levelWidth(level), std::max(1u, c.width >> level));
            const bool seamless = c.seamless[level];
            EXPECT_EQ(gbuffer->seamlessAvailable(level), seamless);
            EXPECT_EQ(gbuffer->UVAreaFilled(level), !seamless);
            // The seam data is the level's padding lookup: its index map at the level's
            // size and its island, skirt and reorientation buffers.
            rux::Texture* indexMap = gbuffer->getSkirtTexture(level);
            EXPECT_EQ(indexMap != nullptr, seamless);
            if (indexMap) {
                EXPECT_EQ(indexMap->getDesc().width, gbuffer->levelWidth(level));
                EXPECT_EQ(indexMap->getDesc().height, gbuffer->levelHeight(level));
                EXPECT_GE(indexMap->getGlobalResourceIndex(), 0) << "reachable through the global table";
            }
            for (uint32_t i = 0; i < GBuffer::kSkirtBufferCount; ++i)
                EXPECT_EQ(gbuffer->getSkirtBuffer(level, i) != nullptr, seamless) << i;
        }
        EXPECT_FALSE(gbuffer->seamlessAvailable(GBuffer::kLevelCount));
        // The lookup's islands are the G-buffer's covered texels.
        for (uint32_t level = 0; level < 2; ++level) {
            LayerPaddingLUT* lut = gbuffer->getPaddingLUT(level);
            if (!lut || !c.seamless[level])
                continue;
            const std::vector<uint8_t> flags = gbufferTestTexels<uint8_t>(gbuffer->getTexture(level));
            const size_t covered = size_t(std::count_if(flags.begin(), flags.end(), [](uint8_t f) { return f == PaddingLimiter::kCoveredFlag; }));
            EXPECT_EQ(size_t(lut->islandPixelCount), covered) << "level " << level;
            EXPECT_FLOAT_EQ(gbuffer->getCoverage(level), float(double(covered) / double(flags.size())))
                << "level " << level;
        }
        // The coarsest levels of the quad are too small for its texel centres to be
        // told apart from the edges; the first two levels say it all.
        for (uint32_t level = 0; level < 2; ++level)
            expectGBufferLevelMatches(*gbuffer, level, c.faces);
    }
}

TEST_F(TileGBufferGpu, UDIMTilesTakeTheirOwnCoordinatesAndEmptyTilesGetNone)
{
    // The quad moved onto tile 1012 (u 1, v 1).
    std::vector<GBufferTestFace> moved = kGBufferQuad;
    moved[0].uvMin = {1.25f, 1.25f};
    moved[0].uvMax = {1.75f, 1.5f};
    GBufferTestScene fixture(moved, 16, 16);
    LinkedMeshes& meshes = fixture.project.linkedMeshes;
    // Placed on tile (1, 1) by hand: the project here paints one texture set.
    meshes.tileMeshes.clear();
    meshes.tileMeshes[UDIMTile{1, 1}] = {fixture.sub.get()};
    SmartReference<GBuffer> udim = TileGBuffer::generate(meshes, 16, 16, UDIMTile{1, 1}, LayerProject::kTileModeUDIM);
    ASSERT_TRUE(udim);
    expectGBufferLevelMatches(*udim, 0, kGBufferQuad);

    struct Refused {
        const char* name;
        uint32_t width, height;
        UDIMTile tile;
    };
    const Refused refused[] = {
        {"zero width", 0, 16, {1, 1}},
        {"zero height", 16, 0, {1, 1}},
        {"too wide", TileGBuffer::kMaxSide + 1, 16, {1, 1}},
        {"tile without meshes", 16, 16, {0, 0}},
    };
    for (const Refused& r : refused)
        EXPECT_FALSE(TileGBuffer::generate(meshes, r.width, r.height, r.tile, LayerProject::kTileModeUDIM)) << r.name;

    // Larger than the device's textures: refused at once, with the limit named.
    const uint32_t limit = rux::Render::getContext().maxTextureDimension;
    if (limit < TileGBuffer::kMaxSide) {
        qorv::testing::LogCapture errors;
        EXPECT_FALSE(TileGBuffer::generate(meshes, limit + 1, limit + 1, UDIMTile{1, 1}, LayerProject::kTileModeUDIM));
        EXPECT_TRUE(errors.contains(("at most " + std::to_string(limit) + " texels a side").c_str())) << errors.text();
    }
}

TEST_F(TileGBufferGpu, DeflateMovesTheLevelsToCPUMemoryOnceAndInflateRestoresThem)
{
    GBufferTestScene fixture(kGBufferQuad, 16, 16);
    SmartReference<GBuffer> gbuffer = TileGBuffer::generate(fixture.project.linkedMeshes, 16, 16, UDIMTile{0, 0}, 0);
    ASSERT_TRUE(gbuffer);
    auto* tile = static_cast<TileGBuffer*>(gbuffer.get());
    // The surface (24 bytes a texel) is made only when asked for.
    for (uint32_t level = 0; level < GBuffer::kLevelCount; ++level)
        EXPECT_FALSE(tile->hasSurface(level)) << level;
    // The memory report counts what is on the device and makes no surface for it.
    // Textures under "G-Buffers", the padding lookups' index maps and buffers under
    // "Seamless Data".
    const auto reportedBytes = [&] {
        ProjectVRAMDetails details;
        gbuffer->collectVRAMDetails(&details);
        EXPECT_EQ(details.totalBytes, details.categoryBytes[12] + details.categoryBytes[13]);
        return details.totalBytes;
    };
    uint64_t flagBytes = 0, seamBytes = 0, pixelDescBytes = 0;
    std::vector<std::vector<uint8_t>> pixelDescs;
    for (uint32_t level = 0; level < GBuffer::kLevelCount; ++level) {
        flagBytes += gbuffer->getTexture(level)->getDesc().getMemorySize();
        LayerPaddingLUT* lut = gbuffer->getPaddingLUT(level);
        ASSERT_NE(lut, nullptr);
        pixelDescBytes += lut->islandPixelsBuffer.getDesc().size;
        pixelDescs.push_back(gbufferTestBytes(lut->islandPixelsBuffer));
        ASSERT_FALSE(pixelDescs.back().empty());
        seamBytes += lut->indexMap->getTexture().getDesc().getMemorySize();
        for (const rux::Buffer* buffer : {&lut->islandPixelsBuffer, &lut->skirtPixelsBuffer,
                                          &lut->skirtReorientationBuffer, &lut->skirtSDFBuffer})
            seamBytes += buffer->getDesc().size;
    }
    flagBytes += seamBytes;
    EXPECT_EQ(reportedBytes(), flagBytes);
    EXPECT_FALSE(tile->hasSurface(0)) << "the report rendered no surface";
    const std::vector<float> before = gbufferTestTexels<float>(gbuffer->getPositionTexture(0));
    EXPECT_TRUE(tile->hasSurface(0));
    EXPECT_FALSE(tile->hasSurface(1));
    EXPECT_EQ(reportedBytes(), flagBytes + gbuffer->getPositionTexture(0)->getDesc().getMemorySize() +
                                   gbuffer->getNormalTexture(0)->getDesc().getMemorySize());
    // Flags and limiter masks of four levels and the one surface made.
    const uint32_t textures = 2 * GBuffer::kLevelCount + 2;

    EXPECT_FALSE(gbuffer->inflate()) << "already on the device";
    // Partly deflated: the levels' textures and pixel descriptors leave the device, the
    // skirt data stays and answers without bringing the rest back.
    gbuffer->deflate(GBuffer::kPartlyDeflated);
    EXPECT_EQ(gbuffer->getState(), GBuffer::kPartlyDeflated);
    EXPECT_EQ(gbuffer->getTexture(0), nullptr);
    EXPECT_EQ(tile->readBackCount, textures + GBuffer::kLevelCount) << "each pixel-descriptor buffer read back";
    EXPECT_EQ(reportedBytes(), seamBytes - pixelDescBytes) << "only the skirt data on the device";
    for (uint32_t level = 0; level < GBuffer::kLevelCount; ++level) {
        EXPECT_NE(gbuffer->getSkirtTexture(level), nullptr) << level;
        EXPECT_NE(gbuffer->getSkirtBuffer(level, 1), nullptr) << level;
        EXPECT_NE(gbuffer->getSkirtBuffer(level, 2), nullptr) << level;
    }
    EXPECT_EQ(reportedBytes(), seamBytes - pixelDescBytes) << "the skirt getters brought nothing back";
    EXPECT_EQ(tile->pixelDescUploads, 0u);
    // Whoever takes a whole lookup gets its pixel descriptors back, as they were.
    for (uint32_t level = 0; level < GBuffer::kLevelCount; ++level) {
        ASSERT_NE(gbuffer->getPaddingLUT(level), nullptr) << level;
        EXPECT_EQ(gbufferTestBytes(gbuffer->getPaddingLUT(level)->islandPixelsBuffer), pixelDescs[level]) << level;
        EXPECT_TRUE(gbuffer->getPaddingLUT(level)->skirtPixelsBuffer.valid(false)) << level;
        // The named getters hand out the level's own index map and buffers.
        LayerPaddingLUT& lut = *gbuffer->getPaddingLUT(level);
        EXPECT_EQ(gbuffer->getRasterSkirtIndexMap(level), &lut.indexMap->getTexture()) << level;
        EXPECT_EQ(gbuffer->getRasterSkirtPixelsBuffer(level), &lut.skirtPixelsBuffer) << level;
        EXPECT_EQ(gbuffer->getRasterSkirtReorientationBuffer(level), &lut.skirtReorientationBuffer) << level;
    }
    EXPECT_EQ(gbuffer->getState(), GBuffer::kPartlyDeflated) << "the seam data needs no inflating";
    EXPECT_EQ(tile->pixelDescUploads, GBuffer::kLevelCount);
    EXPECT_EQ(reportedBytes(), seamBytes);
    gbuffer->deflate(GBuffer::kPartlyDeflated);
    EXPECT_EQ(tile->readBackCount, textures + GBuffer::kLevelCount) << "nothing read back twice";
    gbuffer->deflate(GBuffer::kDeflated);
    EXPECT_EQ(gbuffer->getState(), GBuffer::kDeflated);
    gbuffer->deflate(GBuffer::kPartlyDeflated);
    EXPECT_EQ(gbuffer->getState(), GBuffer::kDeflated) << "already farther";
    EXPECT_EQ(gbuffer->getTexture(0), nullptr);
    EXPECT_TRUE(tile->hasSurface(0)) << "kept in CPU memory";
    EXPECT_EQ(tile->readBackCount, textures + GBuffer::kLevelCount);
    EXPECT_EQ(reportedBytes(), 0u) << "nothing left on the device";
    EXPECT_EQ(gbuffer->getState(), GBuffer::kDeflated) << "the report brought nothing back";

    // Binding brings the data back.
    gbuffer->bind(0);
    EXPECT_EQ(gbuffer->getState(), GBuffer::kInflated);
    EXPECT_EQ(gbufferTestTexels<float>(gbuffer->getPositionTexture(0)), before);
    expectGBufferLevelMatches(*gbuffer, 0, kGBufferQuad);

    gbuffer->deflate(GBuffer::kDeflated);
    EXPECT_EQ(tile->readBackCount, textures + GBuffer::kLevelCount) << "copies are made once";
    EXPECT_TRUE(gbuffer->inflate());
    EXPECT_EQ(gbufferTestTexels<float>(gbuffer->getPositionTexture(0)), before);
}

// A buffer's CPU copy holds its whole contents, whatever its kind; an invalid buffer gives
// none.
TEST_F(TileGBufferGpu, ABuffersBlobHoldsItsWholeContents)
{
    const uint32_t words[5] = {1u, 0xdeadbeefu, 7u, 0u, 0x80000000u};
    const struct {
        const char* what;
        uint8_t type;
        bool global;
        uint64_t size;  // 0: left invalid
    } cases[] = {
        {"records, in the global table", rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE, true, sizeof(words)},
        {"vertices, one word", rux::BUFFER_VERTEX, false, 4},
        {"never made", rux::BUFFER_SHADER, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rux::Buffer buffer;
        if (c.size) {
            rux::BufferDesc desc;
            desc.data = words;
            desc.size = c.size;
            desc.type = c.type;
            desc.global = c.global;
            ASSERT_TRUE(buffer.create(desc));
        }
        SmartReference<Blob> blob = GBuffer::buffer2Blob(buffer);
        if (!c.size) {
            EXPECT_FALSE(blob);
            continue;
        }
        ASSERT_TRUE(blob);
        ASSERT_EQ(blob->size, c.size);
        EXPECT_EQ(std::memcmp(blob->data, words, c.size), 0);
        EXPECT_NE(buffer.map(rux::BUFFER_MAP_READ), nullptr) << "left unmapped, so it maps again";
        buffer.unmap();
    }
}

// A refresh rewrites the fringe marks and limiter masks on the device; the CPU copies an
// earlier deflate made of them are stale and go, so the next deflate keeps the new ones
// and inflating does not bring the old padding back.
TEST_F(TileGBufferGpu, ARefreshAfterADeflateKeepsItsOwnMasksThroughTheNextDeflate)
{
    GBufferTestScene fixture(gbufferCubeFaces(), 96, 64);
    SmartReference<GBuffer> gbuffer = TileGBuffer::generate(fixture.project.linkedMeshes, 96, 64, UDIMTile{0, 0}, 0);
    ASSERT_TRUE(gbuffer);
    auto* tile = static_cast<TileGBuffer*>(gbuffer.get());
    const struct {
        const char* what;
        GBuffer::State deflated;
        uint32_t before, after;  // padding reach in texels
    } cases[] = {{"deflated, wider", GBuffer::kDeflated, 1, 7}, {"partly deflated, narrower", GBuffer::kPartlyDeflated, 7, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gbuffer->refreshGBufferSamples(1, c.before, true);
        const std::vector<uint8_t> old = gbufferTestTexels<uint8_t>(gbuffer->getLimiterMask(0));
        ASSERT_FALSE(old.empty());
        gbuffer->deflate(c.deflated);
        gbuffer->refreshGBufferSamples(1, c.after, true);
        EXPECT_EQ(gbuffer->getState(), GBuffer::kInflated) << "the refresh brings it back";
        const std::vector<uint8_t> refreshed = gbufferTestTexels<uint8_t>(gbuffer->getLimiterMask(0));
        ASSERT_NE(refreshed, old) << "another reach marks other texels";
        const uint32_t readBacks = tile->readBackCount;
        gbuffer->deflate(c.deflated);
        EXPECT_GT(tile->readBackCount, readBacks) << "the rewritten textures are copied again";
        EXPECT_TRUE(gbuffer->inflate());
        EXPECT_EQ(gbufferTestTexels<uint8_t>(gbuffer->getLimiterMask(0)), refreshed);
    }
}

// Each level's padding lookup is made on the device with the G-buffer: its islands are
// the texels the G-buffer covers, each skirt texel copies the island texel a CPU smear of
// the same islands names (same distance, triangle and island number), and a texture
// padded with it has no empty texel left: skirts copy their island, texels beyond the
// reach the islands' average.
TEST_F(TileGBufferGpu, LevelsGetPaddingLookupsThatPadTexturesBeyondTheirIslands)
{
    GBufferTestScene fixture(gbufferCubeFaces(), 96, 64);
    const uint32_t generations = LayerPaddingLUT::deviceGenerations;
    SmartReference<GBuffer> gbuffer = TileGBuffer::generate(fixture.project.linkedMeshes, 96, 64, UDIMTile{0, 0}, 0);
    ASSERT_TRUE(gbuffer);
    EXPECT_EQ(LayerPaddingLUT::deviceGenerations, generations + GBuffer::kLevelCount) << "made on the device";
    LayerPaddingLUT* lut = gbuffer->getPaddingLUT(0);
    ASSERT_NE(lut, nullptr);
    EXPECT_TRUE(lut->seamlessAvailable());
    EXPECT_EQ(lut->paddingLimit, 4u);
    EXPECT_EQ(gbuffer->getPaddingLUT(GBuffer::kLevelCount), nullptr);
    const std::vector<uint8_t> flags = gbufferTestTexels<uint8_t>(gbuffer->getTexture(0));
    ASSERT_EQ(flags.size(), 96u * 64u);

    // Moving to CPU memory reads the records back once; the index map follows them.
    gbuffer->deflate(GBuffer::kDeflated);
    EXPECT_EQ(gbuffer->getPaddingLUT(0), nullptr);
    EXPECT_FALSE(lut->skirtPixelsBuffer.valid(false));
    EXPECT_EQ(lut->readBackCount, 3u);
    const LayerPaddingRaster& kept = lut->raster;
    ASSERT_EQ(kept.indexMap.size(), flags.size());
    ASSERT_EQ(kept.islandPixels.size(), lut->islandPixelCount);
    ASSERT_EQ(kept.skirtPixels.size(), lut->skirtPixelCount);
    ASSERT_EQ(lut->skirtSDF.size(), lut->skirtPixelCount);
    uint32_t differ = 0;
    for (size_t i = 0; i < flags.size(); ++i)
        differ += (flags[i] == PaddingLimiter::kCoveredFlag) != (kept.indexMap[i] > 0.5f) ? 1 : 0;
    EXPECT_EQ(differ, 0u) << "islands are the covered texels";

    // The CPU smear of the same islands, numbered by the same triangles.
    const std::vector<PaddingUVTriangle> triangles =
        LayerPaddingLUT::gatherTriangles(fixture.project.linkedMeshes.getTileMeshes(UDIMTile{0, 0}));
    LayerPaddingRaster cpu;
    ASSERT_TRUE(cpu.rasterTriangles(96, 64, 0, 0, 0, triangles));
    LayerPaddingRaster reference;
    reference.width = 96;
    reference.height = 64;
    reference.triangleMap.assign(flags.size(), 0);
    uint32_t numbersDiffer = 0;
    for (const PaddingIslandPixel& p : kept.islandPixels) {
        const size_t i = size_t(p.y) * 96 + p.x;
        reference.triangleMap[i] = p.triangle;
        // Texel centres on a face's diagonal may go to either of its two triangles.
        numbersDiffer += cpu.triangleMap[i] != 0 && (cpu.triangleMap[i] - 1) / 2 != (p.triangle - 1) / 2 ? 1 : 0;
    }
    EXPECT_EQ(numbersDiffer, 0u) << "triangles numbered as on the CPU (two a face)";
    reference.source.assign(flags.size(), -1);
    for (size_t i = 0; i < flags.size(); ++i)
        if (reference.triangleMap[i])
            reference.source[i] = int32_t(i);
    reference.smear(lut->paddingLimit + 1);
    reference.buildRecords();
    // The cube's faces meet in space along edges their islands do not share: skirts
    // beyond those edges copy the neighbouring face's island, in both forms alike.
    const std::vector<PaddingSeamEdge> seams = LayerPaddingSeams::findSeamEdges(triangles);
    EXPECT_EQ(seams.size(), 12u * 2u) << "each of the cube's 12 edges, from both sides";
    EXPECT_GT(reference.continueAcrossSeams(triangles, seams, 0.0, 0.0), 0u);
    EXPECT_EQ(reference.skirtPixels.size(), kept.skirtPixels.size());
    std::vector<int32_t> referenceAt(flags.size(), -1);
    for (size_t j = 0; j < reference.skirtPixels.size(); ++j)
        referenceAt[size_t(reference.skirtPixels[j].y) * 96 + reference.skirtPixels[j].x] = int32_t(j);
    uint32_t skirtsDiffer = 0, crossed = 0;
    for (size_t j = 0; j < kept.skirtPixels.size(); ++j) {
        const PaddingSkirtPixel& p = kept.skirtPixels[j];
        const int32_t r = referenceAt[size_t(p.y) * 96 + p.x];
        if (r < 0) {
            ++skirtsDiffer;
            continue;
        }
        const PaddingSkirtPixel& e = reference.skirtPixels[size_t(r)];
        const PaddingIslandPixel& island = kept.islandPixels[p.sourceIsland < kept.islandPixels.size() ? p.sourceIsland : 0];
        bool same = e.sourceX == p.sourceX && e.sourceY == p.sourceY && e.flags == p.flags &&
                    island.x == p.sourceX && island.y == p.sourceY && island.triangle == p.triangle &&
                    std::fabs(p.distance - e.distance) < 1e-5f && lut->skirtSDF[j] == p.distance &&
                    p.sourceU == (p.sourceX + 0.5f) / 96.0f && p.sourceV == (p.sourceY + 0.5f) / 64.0f;
        for (int m = 0; m < 9; ++m)
            same = same && kept.skirtReorientation[j].m[m] == reference.skirtReorientation[size_t(r)].m[m];
        // A skirt that kept its own island is that island's nearest texel.
        if (!(p.flags & 1u)) {
            const float dx = float(p.sourceX) - float(p.x), dy = float(p.sourceY) - float(p.y);
            same = same && std::fabs(p.distance - std::sqrt(dx * dx + dy * dy)) < 1e-5f &&
                   kept.skirtReorientation[j].m[0] == 1.0f && kept.skirtReorientation[j].m[4] == 1.0f;
        }
        crossed += p.flags & 1u;
        skirtsDiffer += same ? 0 : 1;
    }
    EXPECT_EQ(skirtsDiffer, 0u);
    EXPECT_GT(crossed, 0u) << "skirts reach across the cube's seams";

    // Back on the device the same lookup uploads the records again, with no read-back.
    gbuffer->inflate();
    ASSERT_EQ(gbuffer->getPaddingLUT(0), lut);
    EXPECT_TRUE(lut->seamlessAvailable());
    EXPECT_EQ(lut->paddingLimit, 4u);
    gbuffer->deflate(GBuffer::kDeflated);
    EXPECT_EQ(lut->readBackCount, 3u) << "records are read back once";
    gbuffer->inflate();
    ASSERT_EQ(gbuffer->getPaddingLUT(0), lut);

    // A texture red on the islands, black around them, padded through the project.
    fixture.project.linkedMeshes.getGBuffers().push_back(gbuffer);
    std::vector<uint8_t> rgba(96 * 64 * 4, 0);
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i] == PaddingLimiter::kCoveredFlag)
            rgba[4 * i] = 200, rgba[4 * i + 3] = 255;
    rux::TextureDesc desc;
    desc.width = 96;
    desc.height = 64;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.renderTarget = true;
    rux::TextureData data;
    data.mips[0] = rgba.data();
    desc.determinePitches(data);
    SmartReference<TextureResource> texture =
        TextureResource::createFromData(desc, Slice<const rux::TextureData>(&data, 1), 0, 1001);
    ASSERT_TRUE(texture);
    const uint32_t passes = SeamPadding::passCount;
    ASSERT_TRUE(LayerUtil::padTextureBeyondUVIslands(texture.get(), &fixture.project, UDIMTile{0, 0}));
    EXPECT_EQ(SeamPadding::passCount, passes + 1);
    SmartReference<Image> padded = LayerPaintSupport::downloadTexture(texture.get(), false);
    ASSERT_TRUE(padded);
    ASSERT_EQ(padded->getDataSize(), rgba.size());
    uint32_t notRed = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
        const uint8_t* t = padded->getData() + 4 * i;
        const bool bgra = padded->getFormat() == ImageFormat::BGRA8;
        notRed += (bgra ? t[2] : t[0]) == 200 && t[3] == 255 ? 0 : 1;
    }
    EXPECT_EQ(notRed, 0u);
    // A texture of no level's size, a tile without a G-buffer: left alone.
    desc.width = 50;
    SmartReference<TextureResource> odd = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    EXPECT_FALSE(LayerUtil::padTextureBeyondUVIslands(odd.get(), &fixture.project, UDIMTile{0, 0}));
    EXPECT_FALSE(LayerUtil::padTextureBeyondUVIslands(texture.get(), &fixture.project, UDIMTile{1, 0}));
}

// Records a shader binding could not reach whole count as a failed creation: with the
// range lowered to 128 KiB the quad's full level (256 KiB of island records at 512 x 512)
// gets a warning and no seam data, never a binding past the range; the smaller levels
// keep theirs. So does a pad counter: the two largest levels (1 MiB and 256 KiB of
// counter) get a warning each and no ring marks, the smaller ones their rings.
TEST_F(TileGBufferGpu, RecordsPastTheStorageRangeLeaveALevelWithoutSeamData)
{
    rux::test::ReportCapture reports;
    LayerPaddingLUT::storageBufferRange = 128ull << 10;
    GBufferTestScene fixture(kGBufferQuad, 512, 512);
    testing::LogCapture log(false);
    SmartReference<GBuffer> gbuffer =
        TileGBuffer::generate(fixture.project.linkedMeshes, 512, 512, UDIMTile{0, 0}, 0);
    ASSERT_TRUE(gbuffer);
    EXPECT_TRUE(log.contains("!rasterIslandPixelsBuffer.valid()")) << log.text();
    EXPECT_FALSE(gbuffer->seamlessAvailable(0));
    EXPECT_EQ(gbuffer->getSkirtTexture(0), nullptr);
    EXPECT_EQ(gbuffer->getSkirtBuffer(0, 1), nullptr);
    for (uint32_t level = 1; level < GBuffer::kLevelCount; ++level)
        EXPECT_TRUE(gbuffer->seamlessAvailable(level)) << level;
    for (uint32_t level = 0; level < GBuffer::kLevelCount; ++level) {
        const std::string side = std::to_string(512 >> level);
        const std::string told =
            "level " + std::to_string(level) + " (" + side + "x" + side + ") of tile 1001 gets no pad counter";
        EXPECT_EQ(log.contains(told.c_str()), level < 2) << log.text();
        const std::vector<uint8_t> flags = gbufferTestTexels<uint8_t>(gbuffer->getTexture(level));
        const auto rings = std::count_if(flags.begin(), flags.end(), [](uint8_t f) {
            return f != PaddingLimiter::kCoveredFlag && (f & PaddingLimiter::kRingFlag);
        });
        EXPECT_EQ(rings > 0, level >= 2) << "level " << level;
    }
    // Bindings of the full level bind nothing; the compositor copies instead.
    Averager::AverageBuffer average;
    Averager::setAverageColor(average, 1, 2, 3, 1);
    rux::TextureDesc desc;
    desc.width = desc.height = 512;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.renderTarget = true;
    rux::Texture source, target;
    ASSERT_TRUE(source.create(desc) && target.create(desc));
    EXPECT_FALSE(gbuffer->applyPadding(0, source, target, UDIMTile{0, 0}, average.buffer));
    EXPECT_TRUE(reports.messages.empty()) << reports.all();
}

TEST_F(TileGBufferGpu, ProjectsGetTileGBuffersOnceTheGeneratorIsInstalled)
{
    TileGBuffer::install();
    GBufferTestScene fixture(kGBufferQuad, 16, 16);
    // Gathering the linked meshes made the tile's G-buffer.
    GBuffer* gbuffer = fixture.project.linkedMeshes.getGBuffer(UDIMTile{0, 0});
    ASSERT_NE(gbuffer, nullptr) << fixture.project.linkedMeshes.gbuffers.size() << " "
                                << fixture.project.paintingTiles.size();
    EXPECT_EQ(gbuffer->width, 16u);
    expectGBufferLevelMatches(*gbuffer, 0, kGBufferQuad);

    // The project's memory report holds the G-buffer's share, once even when the
    // full-size set holds it too.
    ProjectVRAMDetails own;
    gbuffer->collectVRAMDetails(&own);
    ASSERT_GT(own.totalBytes, 0u);
    fixture.project.linkedMeshes.fullSizeGBuffers = fixture.project.linkedMeshes.gbuffers;
    const ProjectVRAMDetails report = fixture.project.getMemoryDetails();
    EXPECT_EQ(report.categoryBytes[12], own.categoryBytes[12]);
}

// Making and refreshing a G-buffer shows in the texture project's profile: the making
// with a section per level (its render in it) and the padding, the refresh as the fringe
// fill and then the limiter masks.
TEST_F(TileGBufferGpu, MakingAndRefreshingAreProfiledInTheProjectsFrame)
{
    GBufferTestScene fixture(kGBufferQuad, 16, 16);
    const auto profiled = [](const std::function<void()>& work) {
        LayerProject::sProfiler.takeProfileData(false);
        LayerProject::sProfiler.beginFrame("Composite", true);
        work();
        LayerProject::sProfiler.endFrame(true);
        return LayerProject::sProfiler.takeProfileData(false);
    };
    const auto names = [](const Profiler::Group& group) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < group.children.size(); ++i)
            out.emplace_back(group.children[i].name);
        std::sort(out.begin(), out.end());  // the profile orders sections by their time
        return out;
    };
    SmartReference<GBuffer> gbuffer;
    const Profiler::Group made = profiled([&] {
        gbuffer = TileGBuffer::generate(fixture.project.linkedMeshes, 16, 16, UDIMTile{0, 0}, 0);
    });
    ASSERT_TRUE(gbuffer);
    ASSERT_EQ(names(made), std::vector<std::string>{"Generate GBuffer"});
    uint32_t levels = 0;
    for (const Profiler::Group& level : made.children[0].children)
        if (std::string(level.name).rfind("GBuffer Level ", 0) == 0) {
            EXPECT_EQ(names(level), std::vector<std::string>{"Render"}) << level.name;
            ++levels;
        }
    EXPECT_EQ(levels, GBuffer::kLevelCount);
    // The generation's own first refresh follows the padding.
    EXPECT_EQ(names(made.children[0]),
              (std::vector<std::string>{"Apply Padding", "Fill Fringes", "GBuffer Level 0", "GBuffer Level 1",
                                        "GBuffer Level 2", "GBuffer Level 3", "Gen. Limiter Mask"}));
    const Profiler::Group refreshed = profiled([&] { gbuffer->refreshGBufferSamples(1, 2, true); });
    EXPECT_EQ(names(refreshed), (std::vector<std::string>{"Fill Fringes", "Gen. Limiter Mask"}));
}

// The look-up drawn on the device names, texel for texel, what the CPU form names: the
// islands as the raster covers them, each smear round's nearest-source rule and its ties
// on the diagonals, the texels no round reached, at square and odd sizes and on a UDIM
// tile.
TEST_F(TileGBufferGpu, ThePaddingLookupOnTheDeviceEqualsTheCPUForm)
{
    const std::vector<GBufferTestFace> faces = {
        {{0.25f, 0.25f}, {0.45f, 0.75f}, {-1.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {{0.61f, 0.13f}, {0.83f, 0.41f}, {0.5f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    };
    GBufferTestScene fixture(faces, 32, 32);
    const std::vector<SubMeshSceneObject*>& meshes = fixture.project.linkedMeshes.getTileMeshes(UDIMTile{0, 0});
    ASSERT_FALSE(meshes.empty());
    const struct {
        uint32_t width, height, passes;
        UDIMTile tile;
        int32_t tileMode;
    } cases[] = {
        {32, 32, 1, {0, 0}, 0}, {32, 32, 3, {0, 0}, 0}, {45, 27, 6, {0, 0}, 0},
        {64, 64, 2, {0, 0}, 1}, {32, 32, 4, {1, 0}, 2},  // the UDIM tile 1002 holds nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " passes " << c.passes << " mode "
                                          << c.tileMode << " tile " << c.tile.u);
        SmartReference<TextureResource> device;
        ASSERT_TRUE(PaddingLookup::computePaddingLUTOnDevice(c.width, c.height, c.passes, meshes, c.tile, c.tileMode,
                                                             device));
        const std::vector<uint16_t> drawn = gbufferTestTexels<uint16_t>(&device->getTexture());
        SmartReference<TextureResource> cpu =
            PaddingLookup::computePaddingLUTOnCPU(c.width, c.height, c.passes, meshes, c.tile, c.tileMode);
        if (!cpu) {
            // Nothing covered: every texel copies itself.
            ASSERT_EQ(drawn.size(), size_t(c.width) * c.height * 2);
            uint32_t moved = 0;
            for (size_t i = 0; i < drawn.size() / 2; ++i)
                moved += drawn[2 * i] != i % c.width || drawn[2 * i + 1] != i / c.width;
            EXPECT_EQ(moved, 0u);
            continue;
        }
        const std::vector<uint16_t> made = gbufferTestTexels<uint16_t>(&cpu->getTexture());
        ASSERT_EQ(drawn.size(), made.size());
        uint32_t differ = 0;
        for (size_t i = 0; i + 1 < made.size(); i += 2)
            if ((drawn[i] != made[i] || drawn[i + 1] != made[i + 1]) && differ++ < 4)
                ADD_FAILURE() << "texel (" << (i / 2) % c.width << ", " << (i / 2) / c.width << "): device ("
                              << drawn[i] << ", " << drawn[i + 1] << "), CPU (" << made[i] << ", " << made[i + 1]
                              << ")";
        EXPECT_EQ(differ, 0u);
    }
}

// The padding look-up of two strips of a 32 x 32 tile (u 0.25..0.45 and 0.55..0.75, v
// 0.25..0.75: texels 8..13 and 18..23 across, 8..23 down) made without a G-buffer: after
// p smear steps each texel within p steps of a strip takes one of its texels at most p
// steps away, the four-texel gap splitting 2 | 2 at p = 2; farther texels keep their own
// colour. Bad arguments make nothing and say why.
TEST_F(TileGBufferGpu, APaddingLookupBleedsIslandsAStepAPassAndRefusesBadArguments)
{
    const std::vector<GBufferTestFace> strips = {
        {{0.25f, 0.25f}, {0.45f, 0.75f}, {-1.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {{0.55f, 0.25f}, {0.75f, 0.75f}, {0.5f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    };
    GBufferTestScene fixture(strips, 32, 32);
    const std::vector<SubMeshSceneObject*>& meshes = fixture.project.linkedMeshes.getTileMeshes(UDIMTile{0, 0});
    ASSERT_FALSE(meshes.empty());
    const auto island = [](int x, int y) { return y >= 8 && y <= 23 && ((x >= 8 && x <= 13) || (x >= 18 && x <= 23)); };
    SmartReference<Image> image(new Image(ImageDesc(32, 32, ImageFormat::BGRA8)));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = image->getData() + y * image->getRowSize() + x * 4;
            p[0] = island(x, y) ? 255 : 77, p[1] = uint8_t(8 * y), p[2] = uint8_t(8 * x), p[3] = 255;
        }
    rux::TextureDesc desc;
    desc.width = desc.height = 32;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.renderTarget = true;
    SmartReference<TextureResource> source = TextureResource::create(desc, image, 0, 1001);
    SmartReference<TextureResource> target = TextureResource::create(desc, nullptr, 0, 1001);
    ASSERT_TRUE(source && target);
    for (int passes : {1, 2}) {
        SCOPED_TRACE(passes);
        SmartReference<TextureResource> lookup =
            PaddingLookup::computePaddingLUT(32, 32, uint32_t(passes), meshes, UDIMTile{0, 0}, 0);
        ASSERT_TRUE(lookup);
        ASSERT_TRUE(PaddingLookup::padTexture(&source->getTexture(), &target->getTexture(), lookup.get()));
        const std::vector<uint8_t> out = gbufferTestTexels<uint8_t>(&target->getTexture());
        ASSERT_EQ(out.size(), size_t(32 * 32 * 4));
        uint32_t wrong = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const uint8_t* p = &out[size_t(y * 32 + x) * 4];
                const int fromX = p[2] / 8, fromY = p[1] / 8;
                bool reached = false;
                for (int dy = -passes; dy <= passes; ++dy)
                    for (int dx = -passes; dx <= passes; ++dx)
                        reached = reached || island(x + dx, y + dy);
                const bool ok = island(x, y) || !reached
                                    ? p[0] == (island(x, y) ? 255 : 77) && fromX == x && fromY == y
                                    : p[0] == 255 && island(fromX, fromY) && std::abs(fromX - x) <= passes &&
                                          std::abs(fromY - y) <= passes;
                if (!ok && wrong++ < 4)
                    ADD_FAILURE() << "texel (" << x << ", " << y << ") took (" << fromX << ", " << fromY << ")";
            }
        EXPECT_EQ(wrong, 0u);
        if (passes == 2)
            for (int y = 8; y <= 23; ++y) {
                EXPECT_LE(out[size_t(y * 32 + 15) * 4 + 2] / 8, 13) << y;
                EXPECT_GE(out[size_t(y * 32 + 16) * 4 + 2] / 8, 18) << y;
            }
    }

    EXPECT_FALSE(PaddingLookup::computePaddingLUT(32, 32, 0, meshes, UDIMTile{0, 0}, 0)) << "no pass";
    EXPECT_FALSE(PaddingLookup::computePaddingLUT(0, 32, 1, meshes, UDIMTile{0, 0}, 0)) << "no size";
    EXPECT_FALSE(PaddingLookup::computePaddingLUT(32, 32, 1, {}, UDIMTile{0, 0}, 0)) << "no meshes";
    SmartReference<TextureResource> lookup = PaddingLookup::computePaddingLUT(32, 32, 1, meshes, UDIMTile{0, 0}, 0);
    rux::TextureDesc sampledDesc = desc;
    sampledDesc.renderTarget = false;
    SmartReference<TextureResource> sampled = TextureResource::create(sampledDesc, image, 0, 1001);
    const struct {
        const char* what;
        const rux::Texture* source;
        rux::Texture* destination;
        const TextureResource* lookup;
        const char* error;
    } refused[] = {
        {"no source", nullptr, &target->getTexture(), lookup.get(), "padTexture has a null argument"},
        {"no look-up", &source->getTexture(), &target->getTexture(), nullptr, "padTexture has a null argument"},
        {"a sampled destination", &source->getTexture(), &sampled->getTexture(), lookup.get(),
         "padTexture dst texture needs to be a render target"},
    };
    for (const auto& r : refused) {
        qorv::testing::LogCapture errors;
        EXPECT_FALSE(PaddingLookup::padTexture(r.source, r.destination, r.lookup)) << r.what;
        EXPECT_TRUE(errors.contains(r.error)) << r.what << ": " << errors.text();
    }
}

} // namespace
} // namespace qorv
