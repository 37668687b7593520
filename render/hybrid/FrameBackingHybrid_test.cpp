#include "render/hybrid/FrameBackingHybrid.h"
#include "render/hybrid/FrameBackingHybridClosedForm.h"
#include "render/hybrid/RadianceCache.h"

#include "core/Log.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Restores the device context's flags a test changes.
struct HybridBackingContextFlags {
    rux::Context saved = rux::Render::getContext();
    ~HybridBackingContextFlags()
    {
        rux::Render::context().radianceTextures = saved.radianceTextures;
        rux::Render::context().maxStorageBufferRange = saved.maxStorageBufferRange;
    }
};

uint64_t hybridEntryBytes(const FrameBackingHybrid& b, const std::string& name)
{
    for (const FrameBackingHybrid::BytesUsedEntry& e : b.allBytesUsed)
        if (e.name == name)
            return e.bytes;
    ADD_FAILURE() << "no memory entry \"" << name << "\"";
    return 0;
}

size_t hybridEntryCount(const FrameBackingHybrid& b, const std::string& name)
{
    return size_t(std::count_if(b.allBytesUsed.begin(), b.allBytesUsed.end(),
                                [&](const FrameBackingHybrid::BytesUsedEntry& e) { return e.name == name; }));
}

using FrameBackingHybridTest = rux::test::GpuTest;

TEST_F(FrameBackingHybridTest, MemoryReportListsEveryLiveResource)
{
    const uint32_t w = 257, h = 129;
    const uint64_t n = uint64_t(w) * h;
    FrameBackingHybrid::Options o;
    o.checkerboard = 1;
    o.objectIndexBits = 8;
    o.radianceLayers = 3;
    // The history textures take the larger extent per axis.
    o.historyExtentA[0] = 128;
    o.historyExtentA[1] = 64;
    o.historyExtentB[0] = 100;
    o.historyExtentB[1] = 70;
    FrameBackingHybrid b;
    ASSERT_TRUE(b.resize(w, h, o));
    EXPECT_TRUE(b.ready());

    // Odd pixel count: rays for (N + 1) / 2 pixels.
    EXPECT_EQ(hybridEntryBytes(b, "FBH raytrace object indices 0"), 2 * ((n + 1) / 2));
    EXPECT_EQ(b.objectIndices[1].getDesc().format, rux::BUFFER_FORMAT_R8_UINT);
    EXPECT_EQ(hybridEntryBytes(b, "FBH raytrace hit indices 1"), 12 * ((n + 1) / 2));
    EXPECT_EQ(hybridEntryBytes(b, "FBH shadow ray index"), 32 * ((n + 1) / 2));
    EXPECT_EQ(hybridEntryBytes(b, "FBH miss ray"), 64 * n);
    EXPECT_EQ(hybridEntryBytes(b, "FBH ReSTIR DL History"), 32 * n);
    EXPECT_EQ(hybridEntryBytes(b, "FBH spatial hash radiance cache"), 6400000u);
    EXPECT_EQ(hybridEntryBytes(b, "FBH spatial hash checksum"), 1600000u);
    EXPECT_EQ(hybridEntryBytes(b, "FBH GI reservoirs 1"), 48 * n);
    EXPECT_EQ(hybridEntryBytes(b, "FBH ReSTIR SSS"), 48 * n);
    EXPECT_EQ(hybridEntryBytes(b, "FBH ReSTIR SSS History"), 48 * n);
    EXPECT_EQ(hybridEntryBytes(b, "FBH specular samples"), 32 * n);
    EXPECT_EQ(hybridEntryBytes(b, "FBH SVGF texture 2"), 8 * n * 3);
    EXPECT_EQ(hybridEntryBytes(b, "FBH moments texture1"), 8 * n * 3);
    EXPECT_EQ(hybridEntryBytes(b, "FBH radiance 0 (texture)"), 8 * n * 3);
    EXPECT_EQ(hybridEntryBytes(b, "FBH SVGF GBuffer"), 16u * 128 * 64);
    EXPECT_EQ(hybridEntryCount(b, "FBH path state 0"), 2u);
    EXPECT_EQ(hybridEntryCount(b, "FBH prepass hair strand id"), 0u);
    EXPECT_EQ(hybridEntryCount(b, "FBH prepass shadow catcher"), 0u);
    EXPECT_EQ(b.prepassObjectID[0].getDesc().format, rux::PIXEL_FORMAT_R8_UINT);
    EXPECT_EQ(b.albedo.getDesc().depth, 2u);
    EXPECT_EQ(hybridEntryBytes(b, "FBH ReSTIR Downsample0"), 16u * 128 * 70 * 2);
    EXPECT_EQ(hybridEntryBytes(b, "FBH ReSTIR Downsample1"), 16u * 128 * 70 * 2);
    EXPECT_EQ(b.downsample0.getDesc().format, rux::PIXEL_FORMAT_RGBA32_UINT);
    EXPECT_EQ(b.downsample1.getDesc().format, rux::PIXEL_FORMAT_RGBA_FLOAT32);
    // The half-resolution reservoirs: the history pair, Temp 1 and the spatial result
    // pair at the history size, Temp 0 at full size.
    EXPECT_EQ(hybridEntryBytes(b, "FBH ReSTIR GI (history)"), 16u * 128 * 70 * 2);
    EXPECT_EQ(hybridEntryBytes(b, "FBH ReSTIR Spatial 0 Result"), 16u * 128 * 70 * 2);
    EXPECT_EQ(hybridEntryBytes(b, "FBH ReSTIR Spatial 1 Result"), 16u * 128 * 70 * 2);
    EXPECT_EQ(b.spatial0Result.getDesc().format, rux::PIXEL_FORMAT_RGBA32_UINT);
    EXPECT_EQ(b.spatial1Result.getDesc().format, rux::PIXEL_FORMAT_RGBA_FLOAT32);
    EXPECT_EQ(b.giSpatialOutput[1].getDesc().loadStoreAttachments[5].texture, &b.spatial0Result);
    EXPECT_EQ(hybridEntryBytes(b, "FBH ReSTIR GI Sample (history)"), 16u * 128 * 70 * 2);
    EXPECT_EQ(hybridEntryBytes(b, "FBH ReSTIR Temp 1 Result"), 16u * 128 * 70 * 2);
    EXPECT_EQ(hybridEntryBytes(b, "FBH ReSTIR Temp 0 Result"), 16 * n * 2);
    EXPECT_EQ(b.giHistory0.getDesc().format, rux::PIXEL_FORMAT_RGBA32_UINT);
    EXPECT_EQ(b.temp1Result.getDesc().format, rux::PIXEL_FORMAT_RGBA_FLOAT32);
    EXPECT_EQ(b.giTemporalOutput[0].getDesc().loadStoreAttachments[5].texture, &b.temp0Result);
    EXPECT_EQ(b.giHistoryOutput[1].getDesc().loadStoreAttachments[6].texture, &b.giHistory1);
    // The reflections' half-resolution history pair, in the same form and size.
    EXPECT_EQ(hybridEntryBytes(b, "FBH ReSTIR Specular (history)"), 16u * 128 * 70 * 2);
    EXPECT_EQ(hybridEntryBytes(b, "FBH ReSTIR Specular Sample (history)"), 16u * 128 * 70 * 2);
    EXPECT_EQ(b.specularHistory0.getDesc().format, rux::PIXEL_FORMAT_RGBA32_UINT);
    EXPECT_EQ(b.specularHistory1.getDesc().format, rux::PIXEL_FORMAT_RGBA_FLOAT32);
    EXPECT_EQ(b.specularHistoryOutput[0].getDesc().loadStoreAttachments[5].texture, &b.specularHistory0);
    EXPECT_EQ(b.specularHistoryOutput[1].getDesc().loadStoreAttachments[6].texture, &b.specularHistory1);
    EXPECT_EQ(hybridEntryBytes(b, "FBH diffuse GI upsample"), 8 * n);
    EXPECT_EQ(b.getHistoryWidth(), 128u);
    EXPECT_EQ(b.getHistoryHeight(), 70u);

    // One entry per live resource: 12 G-buffer and 6 ray textures, 4 gradient textures,
    // 2 radiance, 5 filter targets, 2 downsample targets, 8 half-resolution reservoir
    // targets and the upsampled bounce light; 16 ray buffers, 10 reservoir buffers (the
    // direct history among them), the gradient positions and 4 hash buffers.
    EXPECT_EQ(b.textureBytesUsed.size(), 12u + 6u + 4u + 2u + 5u + 3u + 8u);
    EXPECT_EQ(b.bufferBytesUsed.size(), 16u + 10u + 1u + 4u);
    EXPECT_EQ(b.allBytesUsed.size(), b.textureBytesUsed.size() + b.bufferBytesUsed.size());
    uint64_t textures = 0, buffers = 0;
    for (const auto& e : b.textureBytesUsed)
        textures += e.bytes;
    for (const auto& e : b.bufferBytesUsed)
        buffers += e.bytes;
    EXPECT_EQ(b.textureBytes, textures);
    EXPECT_EQ(b.bufferBytes, buffers);
    for (const auto* list : {&b.bufferBytesUsed, &b.textureBytesUsed, &b.allBytesUsed})
        EXPECT_TRUE(std::is_sorted(list->begin(), list->end(),
                                   [](const auto& x, const auto& y) { return x.bytes > y.bytes; }));
    for (const auto& e : b.allBytesUsed)
        EXPECT_EQ(e.name.rfind("FBH ", 0), 0u) << e.name;

    // Each filter level's set holds what the iteration writes: direct light ends in S2,
    // diffuse GI and specular in S1 (a shared table would write GI's second level over
    // the texture its third level reads). Gradient sets take one texture each.
    struct LevelCase {
        uint32_t channel;
        uint32_t svgf[5];
        uint32_t moments[5];
    };
    const LevelCase levels[] = {
        {0, {0, 1, 2, 1, 2}, {0, 1, 0, 1, 0}},
        {1, {0, 2, 1, 2, 1}, {0, 1, 0, 1, 0}},
        {2, {0, 2, 1, 2, 1}, {0, 1, 0, 1, 0}},
    };
    for (const LevelCase& c : levels)
        for (uint32_t level = 0; level < 5; ++level) {
            const rux::OutputDesc& d = b.filterLevelOutput[c.channel][level].getDesc();
            EXPECT_EQ(d.loadStoreAttachments[0].texture, &b.svgf[c.svgf[level]]) << c.channel << " " << level;
            EXPECT_EQ(d.loadStoreAttachments[1].texture, &b.moments[c.moments[level]]) << c.channel << " " << level;
        }
    EXPECT_EQ(b.gradientPingPongOutput[1][3].getDesc().loadStoreAttachments[0].texture, &b.gradientSpecularPong);
    EXPECT_EQ(b.gradientOutput[1].getDesc().loadStoreAttachments[1].texture, &b.prepassObjectID[1]);
    EXPECT_EQ(b.cacheDecayOutput.getDesc().loadStoreAttachments[1].buffer, &b.hashAge);
    EXPECT_EQ(b.specularDifferentialOutput.getDesc().attachments[0].texture, &b.specularDifferential);

    // Nothing changed: nothing is made again, and the report stays.
    const void* miss = b.missRay.getHandle();
    const size_t entries = b.allBytesUsed.size();
    EXPECT_FALSE(b.resize(w, h, o));
    EXPECT_TRUE(b.ready());
    EXPECT_EQ(b.missRay.getHandle(), miss);
    EXPECT_EQ(b.allBytesUsed.size(), entries);
}

// The totals against the sum over the resource tables, for option sets that change
// different terms (ray counts, index widths, layers, conditional targets, cache sizes,
// the radiance form): a resource sized from the wrong count, a missing or extra
// resource, or one counted in the wrong list shows as a difference.
TEST_F(FrameBackingHybridTest, TotalsMatchTheTablesClosedForm)
{
    HybridBackingContextFlags restore;
    struct Case {
        uint32_t w, h;
        uint8_t checkerboard, refraction, hair, shadowCatcher, lowResGI;
        uint32_t layers, bits, entries;
        bool radianceTextures;
    };
    const Case cases[] = {
        {257, 129, 1, 0, 0, 0, 0, 3, 8, 100000, true},
        {1, 1, 0, 0, 0, 0, 0, 1, 32, 100000, true},
        {64, 48, 0, 1, 1, 1, 1, 2, 16, 5000, true},
        {33, 17, 1, 0, 0, 1, 0, 1, 32, 1000, false},
        {40, 30, 0, 1, 0, 0, 0, 4, 8, 2048, false},
        // Checkerboarded traced refraction: the transmission texture too.
        {65, 33, 1, 1, 0, 0, 0, 2, 16, 3000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " layers " + std::to_string(c.layers) +
                     " bits " + std::to_string(c.bits));
        rux::Render::context().radianceTextures = c.radianceTextures;
        FrameBackingHybrid::Options o;
        o.checkerboard = c.checkerboard;
        o.rayTracedRefraction = c.refraction;
        o.hairStrands = c.hair;
        o.shadowCatcher = c.shadowCatcher;
        o.lowResGI = c.lowResGI;
        o.radianceLayers = c.layers;
        o.objectIndexBits = c.bits;
        o.radianceCacheEntries = c.entries;
        // The renderer's half view, against an extent taller than it.
        o.historyExtentA[0] = std::max(c.w / 2, 1u);
        o.historyExtentA[1] = std::max(c.h / 2, 1u);
        o.historyExtentB[0] = 1;
        o.historyExtentB[1] = c.h / 2 + 3;
        FrameBackingHybrid b;
        ASSERT_TRUE(b.resize(c.w, c.h, o));
        const testing::HybridBackingBytes expected = testing::hybridBackingClosedForm(c.w, c.h, o, c.radianceTextures);
        EXPECT_EQ(b.textureBytes, expected.textures);
        EXPECT_EQ(b.bufferBytes, expected.buffers);
    }
}

TEST_F(FrameBackingHybridTest, SizesDeriveFromTheViewport)
{
    struct Case {
        uint32_t w, h;
        uint32_t gradientW, gradientH, svgfW, svgfH;
    };
    const Case cases[] = {
        {4, 7, 2, 3, 2, 3},
        {1, 1, 1, 1, 1, 1},
        {17, 9, 6, 3, 8, 4},
    };
    FrameBackingHybrid b;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ASSERT_TRUE(b.resize(c.w, c.h, FrameBackingHybrid::Options()));
        EXPECT_EQ(b.getGradientWidth(), c.gradientW);
        EXPECT_EQ(b.getGradientHeight(), c.gradientH);
        EXPECT_EQ(b.gradientPing.getDesc().width, c.gradientW);
        EXPECT_EQ(b.gradientSpecularPong.getDesc().depth, 2u);
        EXPECT_EQ(b.gradientPosition.getDesc().size, uint64_t(c.gradientW) * c.gradientH * 4);
        EXPECT_EQ(b.svgfGBuffer.getDesc().width, c.svgfW);
        EXPECT_EQ(b.svgfSpecularGBuffer.getDesc().height, c.svgfH);
        // The reduced-resolution bounce's second mip, where the size has one.
        FrameBackingHybrid::Options lowRes;
        lowRes.lowResGI = 1;
        ASSERT_TRUE(b.resize(c.w, c.h, lowRes));
        EXPECT_EQ(b.prepassDepth[1].getDesc().mipLevels, c.w > 1 || c.h > 1 ? 2u : 1u);
    }
}

TEST_F(FrameBackingHybridTest, OptionsReallocateWhatTheyAsk)
{
    FrameBackingHybrid b;
    FrameBackingHybrid::Options o;
    ASSERT_TRUE(b.resize(16, 8, o));
    EXPECT_FALSE(b.hairStrandID.valid(false));
    EXPECT_TRUE(b.scratchOutput.valid(false));
    EXPECT_EQ(b.directLightingOutput[0].getDesc().loadStoreAttachments[8].texture, &b.radianceTexture[0]);
    EXPECT_EQ(b.directLightingOutput[1].getDesc().loadStoreAttachments[4].texture, &b.secondaryHit[1]);
    // Only a checkerboarded frame upsamples its bounce light.
    EXPECT_FALSE(b.giUpsample.valid(false));
    EXPECT_EQ(b.downsample0.getDesc().width, 1u);

    // The history extents alone reallocate the history-sized targets.
    o.historyExtentA[0] = 8;
    o.historyExtentB[1] = 4;
    ASSERT_TRUE(b.resize(16, 8, o));
    EXPECT_EQ(b.downsample1.getDesc().width, 8u);
    EXPECT_EQ(b.downsample1.getDesc().height, 4u);
    EXPECT_EQ(b.giDownsampleOutput[1].getDesc().loadStoreAttachments[6].texture, &b.downsample1);
    EXPECT_EQ(b.giDownsampleOutput[1].getDesc().loadStoreAttachments[0].buffer, &b.pathState0[1]);

    // Hair: the strand ids exist and sit before radiance in the direct-lighting sets.
    o.hairStrands = 1;
    ASSERT_TRUE(b.resize(16, 8, o));
    EXPECT_TRUE(b.hairStrandID.valid(false));
    EXPECT_EQ(b.directLightingOutput[0].getDesc().loadStoreAttachments[8].texture, &b.hairStrandID);
    EXPECT_EQ(b.directLightingOutput[0].getDesc().loadStoreAttachments[9].texture, &b.radianceTexture[0]);
    o.hairStrands = 0;
    ASSERT_TRUE(b.resize(16, 8, o));
    EXPECT_FALSE(b.hairStrandID.valid(false));
    EXPECT_EQ(hybridEntryCount(b, "FBH prepass hair strand id"), 0u);

    // The decay pass visits every entry once: 100000 entries in 1563 groups of 64.
    EXPECT_EQ(RadianceCache::entryCount(b), 100000u);
    EXPECT_EQ(RadianceCache::dispatchGroups(RadianceCache::entryCount(b)), 1563u);

    // The cache capacity alone reallocates the hash buffers.
    o.radianceCacheEntries = 5000;
    ASSERT_TRUE(b.resize(16, 8, o));
    EXPECT_EQ(b.hashChecksum.getDesc().size, 16u * 5000);
    EXPECT_EQ(b.hashAge.getDesc().size, 16u * 5000);
    EXPECT_EQ(b.hashRadianceCache.getDesc().size, 64u * 5000);
    EXPECT_EQ(RadianceCache::entryCount(b), 5000u);

    // Shadow catchers: shadow rays for every pixel even with the checkerboard, and the
    // catcher target closes the prepass colour run.
    o.checkerboard = 1;
    o.shadowCatcher = 1;
    ASSERT_TRUE(b.resize(16, 8, o));
    EXPECT_TRUE(b.giUpsample.valid(false));
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(b.giWriteOutput[i].getDesc().loadStoreAttachments[5].texture, &b.radianceTexture[i]);
    EXPECT_EQ(b.shadowRayIndex.getDesc().size, 32u * 16 * 8);
    EXPECT_EQ(b.diffuseIntersection.getDesc().size, 48u * 16 * 8 / 2);
    for (uint32_t i = 0; i < 2; ++i) {
        const rux::OutputDesc& d = b.prepassOutput[i].getDesc();
        EXPECT_EQ(d.attachments[0].texture, &b.prepassDepth[i]);
        EXPECT_EQ(d.attachments[1].texture, &b.prepassObjectID[i]);
        EXPECT_EQ(d.attachments[3].texture, &b.prepassMotionVector);
        EXPECT_EQ(d.attachments[4].texture, &b.prepassShadowCatcher);
        EXPECT_EQ(d.attachments[rux::RENDER_OUTPUT_DEPTH].renderBuffer, &b.mainDepth);
    }

    // Traced refraction: wider ids, more layers, no scratch unless kept.
    o.rayTracedRefraction = 1;
    o.objectIndexBits = 16;
    ASSERT_TRUE(b.resize(16, 8, o));
    EXPECT_EQ(b.prepassObjectID[1].getDesc().format, rux::PIXEL_FORMAT_RG16_UINT);
    EXPECT_EQ(b.objectIndices[0].getDesc().size, 4u * 16 * 8 / 2);
    EXPECT_EQ(b.albedo.getDesc().depth, 3u);
    EXPECT_EQ(b.secondaryHit[0].getDesc().depth, 2u);
    EXPECT_FALSE(b.scratchColor.valid(false));
    o.keepScratch = 1;
    ASSERT_TRUE(b.resize(16, 8, o));
    EXPECT_TRUE(b.scratchColor.valid(false));
    EXPECT_GT(b.scratchColor.getDesc().mipLevels, 1u);

    // Low-resolution bounce: two mips on the targets it reads reduced.
    o.lowResGI = 1;
    ASSERT_TRUE(b.resize(16, 8, o));
    for (const rux::Texture* t : {&b.prepassDepth[0], &b.prepassNormal[1], &b.albedo, &b.specularRayDistance})
        EXPECT_EQ(t->getDesc().mipLevels, 2u);
    EXPECT_EQ(b.prepassObjectID[0].getDesc().mipLevels, 1u);
}

TEST_F(FrameBackingHybridTest, PrepassSetsAlternate)
{
    FrameBackingHybrid b;
    ASSERT_TRUE(b.resize(8, 8, FrameBackingHybrid::Options()));
    EXPECT_EQ(b.currentPrepassIdx(), 0u);
    EXPECT_EQ(b.prevPrepassIdx(), 1u);
    EXPECT_EQ(b.getPrepassDepth(), &b.prepassDepth[0]);
    EXPECT_EQ(b.getPreviousPrepassNormal(), &b.prepassNormal[1]);
    b.incrementPrepassIdx();
    EXPECT_EQ(b.currentPrepassIdx(), 1u);
    EXPECT_EQ(b.prevPrepassIdx(), 0u);
    EXPECT_EQ(b.getPrepassObjectID(), &b.prepassObjectID[1]);
    EXPECT_EQ(b.getPreviousPrepassDepth(), &b.prepassDepth[0]);
    b.bindGBuffer();
    b.bindPrevGBuffer();
    // A reallocation starts over at set 0.
    ASSERT_TRUE(b.resize(8, 4, FrameBackingHybrid::Options()));
    EXPECT_EQ(b.currentPrepassIdx(), 0u);
}

TEST_F(FrameBackingHybridTest, RadianceIsATextureOrABufferAsTheDeviceWrites)
{
    HybridBackingContextFlags restore;
    for (const bool textures : {true, false}) {
        SCOPED_TRACE(textures ? "radiance textures" : "radiance buffers");
        rux::Render::context().radianceTextures = textures;
        ShaderResourceDesc desc;
        FrameBackingHybrid::prepareShader(desc);
        ASSERT_EQ(desc.defines.size(), textures ? 1u : 0u);
        if (textures) {
            EXPECT_EQ(std::string(desc.defines[0].name), "RT_RADIANCE_TEXTURE");
        }

        FrameBackingHybrid b;
        FrameBackingHybrid::Options o;
        o.radianceLayers = 2;
        ASSERT_TRUE(b.resize(16, 8, o));
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(b.radianceTexture[i].valid(false), textures);
            EXPECT_EQ(b.radianceBuffer[i].valid(false), !textures);
            rux::OutputDesc od;
            b.attachRadianceBuffer(od, 4, i);
            const rux::LoadStoreOutputAttachment& a = od.loadStoreAttachments[4];
            EXPECT_EQ(a.texture, textures ? &b.radianceTexture[i] : nullptr);
            EXPECT_EQ(a.buffer, textures ? nullptr : &b.radianceBuffer[i]);
            // Every set-i output that writes radiance holds radiance i.
            const rux::LoadStoreOutputAttachment& r = b.radianceOutput[2][i].getDesc().loadStoreAttachments[0];
            EXPECT_EQ(r.texture, a.texture);
            EXPECT_EQ(r.buffer, a.buffer);
            const rux::LoadStoreOutputAttachment& c = b.compositeOutput[i].getDesc().loadStoreAttachments[2];
            EXPECT_EQ(c.texture, a.texture);
            EXPECT_EQ(c.buffer, a.buffer);
            b.bindRadianceBuffer(i);
            b.bindPrevRadianceBuffer(i);
        }
        if (!textures) {
            EXPECT_EQ(hybridEntryBytes(b, "FBH radiance 1 (buffer)"), 2u * 16 * 8 * 8);
        }
    }
}

// A buffer larger than one binding reaches would be clipped by the device, and options
// no shader is built for cannot be drawn: such a frame is refused whole (the viewport
// skips it), and the backing recovers with the next good resize.
TEST_F(FrameBackingHybridTest, RefusesWhatCannotBeBoundWhole)
{
    HybridBackingContextFlags restore;
    rux::Render::context().maxStorageBufferRange = 64u * 32 * 32;  // a 32 x 32 miss-ray buffer exactly
    struct Case {
        uint32_t w, h, layers, bits, entries;
        bool made;
    };
    const Case cases[] = {
        {32, 32, 1, 8, 1000, true},
        {33, 32, 1, 8, 1000, false},  // the 64-byte-per-pixel buffers pass the reach
        {32, 32, 1, 8, 2000, false},  // so does the radiance cache
        {0, 16, 1, 8, 1000, false},
        {16, 16, 0, 8, 1000, false},
        {16, 16, 1, 12, 1000, false},
        {16, 16, 1, 8, 0, false},
        {100000, 1, 1, 8, 1000, false},  // past the device's textures
        {16, 16, 1, 8, 1000, true},
    };
    FrameBackingHybrid b;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " entries " + std::to_string(c.entries));
        FrameBackingHybrid::Options o;
        o.radianceLayers = c.layers;
        o.objectIndexBits = c.bits;
        o.radianceCacheEntries = c.entries;
        const uint32_t errors = Log::getBufferLength(true);
        EXPECT_EQ(b.resize(c.w, c.h, o), c.made);
        EXPECT_EQ(b.ready(), c.made);
        if (!c.made) {
            EXPECT_GT(Log::getBufferLength(true), errors);
            EXPECT_FALSE(b.mainOutput.valid(false));
            EXPECT_FALSE(b.missRay.valid(false));
            EXPECT_FALSE(b.argumentsOutput.valid(false));
            EXPECT_TRUE(b.allBytesUsed.empty());
        } else {
            EXPECT_TRUE(b.argumentsOutput.valid(false));
        }
    }
}

}  // namespace
}  // namespace qorv
