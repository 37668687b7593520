// On the device: the paint layer composited from its surfaces, stored, read back from
// files and undo snapshots, and hostile stored forms.
#include "effects/EffectPaint.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "effects/EffectGpuTestSupport.h"
#include "geometry/ProjectVRAMDetails.h"
#include "image/ImageTestSupport.h"
#include "image/texture/SparseTextureArray.h"
#include "scene/StasisLocker.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"
#include "texproject/compositor/GraphCompositor.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace qorv::testing {
namespace {

// The image as the paint layer's Albedo surface of tile (0, 0) at the image's size, in the
// description's format; the surface's CPU copy follows.
PaintSurfaceData* setAlbedoSurface(EffectPaint& paint, rux::TextureDesc desc, const SmartReference<Image>& image)
{
    desc.width = uint16_t(image->getDesc().width);
    desc.height = uint16_t(image->getDesc().height);
    PaintSurfaceData* surface = paint.getSurface(kEffectGpuAlbedo, UDIMTile{0, 0});
    surface->buffer = TextureResource::create(desc, image, 0, 1001);
    paint.dirtyChannel(kEffectGpuAlbedo, UDIMTile{0, 0});
    paint.updateLocalData();
    return surface;
}

// An 8-bit linear BGRA texture of the fixture's tile size: transparent, with the
// rectangle (x, y, w, h; rows from the first row) in the colour (b, g, r, a bytes).
SmartReference<TextureResource> paintLayerTexture(std::array<uint32_t, 4> rect, std::array<uint8_t, 4> bgra)
{
    const uint32_t side = kEffectGpuTileSide;
    SmartReference<Image> image = Image::create(ImageDesc(side, side, ImageFormat::BGRA8), "paint");
    std::memset(image->getData(), 0, size_t(image->getDataSize()));
    for (uint32_t y = rect[1]; y < rect[1] + rect[3]; ++y)
        for (uint32_t x = rect[0]; x < rect[0] + rect[2]; ++x)
            std::memcpy(image->getData() + uint64_t(y) * image->getRowSize() + x * 4, bgra.data(), 4);
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(side, side, false, true);
    desc.loadStore = false;
    return TextureResource::create(desc, image, 0, 1001);
}

std::string paintLayerPixels(TextureResource* texture)
{
    SmartReference<Image> image = texture ? LayerPaintSupport::downloadTexture(texture, false) : nullptr;
    return image ? std::string((const char*)image->getData(), size_t(image->getDataSize())) : std::string();
}

std::string paintLayerBytes(const EffectPaint& effect, Serializer::Hint hint)
{
    MemoryWriteStream out(0, 1 << 16);
    Serializer serializer(&out, hint);
    effect.write(serializer);
    return std::string((const char*)out.data, size_t(out.length()));
}

void paintLayerRead(EffectPaint& effect, const std::string& bytes, Serializer::Hint hint)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&in, hint);
    effect.read(serializer);
}

void paintLayerKeep(const std::string& name, const std::string& bytes)
{
    if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
        std::ofstream out(std::string(folder) + "/" + name, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
}

class EffectPaintGpu : public EffectProjectGpu {
protected:
    void TearDown() override
    {
        StasisLocker::disable();
        SparseTextureArray::releaseShared();
        // The copy programs live until asked to go, which must be before the device.
        LayerPaintSupport::releasePrograms();
        EffectProjectGpu::TearDown();
    }
    // Texels (5, 7) and (50, 50) of the composited Albedo as BGRA bytes.
    std::array<uint32_t, 2> compositeTwoTexels()
    {
        compositeAlbedoTexel();
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
        if (!back)
            return {0, 0};
        std::array<uint32_t, 2> texels{};
        std::memcpy(&texels[0], back->getData() + 7 * back->getRowSize() + 5 * 4, 4);
        std::memcpy(&texels[1], back->getData() + 50 * back->getRowSize() + 50 * 4, 4);
        return texels;
    }
};

TEST_F(EffectPaintGpu, CompositesFullAndSparseSurfacesOverTheLayersBelow)
{
    addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.0f, 0.0f, 1.0f, 1.0f))),
                   kEffectGpuBlendStandard, 1.0f);
    SmartReference<EffectPaint> paint(new EffectPaint());
    addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
    PaintSurfaceData* surface = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0});
    // Red over the top-left 16 x 16 texels only.
    surface->buffer = paintLayerTexture({0, 0, 16, 16}, {0, 0, 255, 255});
    paint->dirtyChannel(kEffectGpuAlbedo, UDIMTile{0, 0});
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;  // BGRA bytes read as little-endian words
    std::array<uint32_t, 2> texels = compositeTwoTexels();
    EXPECT_EQ(texels[0], red);
    EXPECT_EQ(texels[1], blue);

    // A 64-texel tile is one chunk, so painting covers it whole; mark the painted 4 x 4
    // blocks by hand (cell rows stored last row first) to reach the sparse form.
    paint->dirtyChannel(kEffectGpuAlbedo);  // a new hash: the compositor draws again
    PaintChunkedImage& cpu = surface->cpuImage;
    std::memset(cpu.map.mask, 0, sizeof(cpu.map.mask));
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t column = 0; column < 4; ++column) {
            cpu.map.mask[(15 - row) * 16 + column] = 1;
            cpu.cellHash[(15 - row) * 16 + column] = 100 + row * 16 + column;
        }
    cpu.map.partial = true;
    cpu.map.calcBounds();
    surface->sparsify(kEffectGpuAlbedo, UDIMTile{0, 0});
    ASSERT_TRUE(paint->isSparsified());
    EXPECT_TRUE(paint->isFullySparsified());
    texels = compositeTwoTexels();
    EXPECT_EQ(texels[0], red) << "sparse blocks";
    EXPECT_EQ(texels[1], blue) << "uncovered blocks show the layer below";

    // A channel of 24 or more has no surface.
    EXPECT_EQ(paint->getSurface(24, UDIMTile{0, 0}), nullptr);
    EXPECT_FALSE(paint->getChannelBufferSet(24));

    // An emptied surface adds nothing: the layer below shows through.
    surface->clearData();
    paint->dirtyChannel(kEffectGpuAlbedo);
    texels = compositeTwoTexels();
    EXPECT_EQ(texels[0], blue);

    // Surfaces of tiles the project does not paint are dropped.
    paint->getSurface(3, UDIMTile{1, 0});
    paint->checkTileData();
    EXPECT_FALSE(paint->hasSurface(3, UDIMTile{1, 0}));
    EXPECT_TRUE(paint->hasSurface(kEffectGpuAlbedo, UDIMTile{0, 0}));
}

// A paint layer that holds no surface for the tile at all (nothing painted there yet)
// adds nothing either: the layer below shows through, not the pass's leftover memory.
TEST_F(EffectPaintGpu, ALayerWithoutASurfaceForTheTileShowsTheLayerBelow)
{
    addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.0f, 0.0f, 1.0f, 1.0f))),
                   kEffectGpuBlendStandard, 1.0f);
    SmartReference<EffectPaint> paint(new EffectPaint());
    addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
    ASSERT_FALSE(paint->hasSurface(kEffectGpuAlbedo, UDIMTile{0, 0}));
    const uint32_t blue = 0xFF0000FFu;
    const std::array<uint32_t, 2> texels = compositeTwoTexels();
    EXPECT_EQ(texels[0], blue);
    EXPECT_EQ(texels[1], blue);
}

// A rebuild of the project's buffers lets go of the painted tiles that left its layout,
// but not while a tiled project lists no tiles (its meshes not gathered yet): it then
// falls back to one tile, and the other painted tiles would be lost.
TEST_F(EffectPaintGpu, ARebuildDropsOnlyTilesThatLeftTheLayout)
{
    SmartReference<EffectPaint> paint(new EffectPaint());
    addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
    const UDIMTile first{0, 0}, second{1, 0};
    paint->getSurface(kEffectGpuAlbedo, first);
    paint->getSurface(kEffectGpuAlbedo, second);
    project->options.width = project->options.height = kEffectGpuTileSide;
    project->options.tmode = LayerProject::kTileModeUDIM;
    project->options.tiles.clear();
    project->rebuildProjectBuffers(LayerProject::kUseFinal, 0);
    EXPECT_EQ(project->getPaintingTiles().size(), 1u) << "the fallback tile";
    EXPECT_TRUE(paint->hasSurface(kEffectGpuAlbedo, first));
    EXPECT_TRUE(paint->hasSurface(kEffectGpuAlbedo, second));

    PaintingTileDesc only;
    only.tile = first;
    only.width = only.height = kEffectGpuTileSide;
    project->options.tiles.assign(1, only);
    project->rebuildProjectBuffers(LayerProject::kUseFinal, 0);
    EXPECT_TRUE(paint->hasSurface(kEffectGpuAlbedo, first));
    EXPECT_FALSE(paint->hasSurface(kEffectGpuAlbedo, second));
    LayerProject::clearRecompositePile();
}

TEST_F(EffectPaintGpu, SurfacesBuffersAndHashes)
{
    EffectPaint paint;
    const UDIMTile tile{0, 0};
    // A new layer stores no ramps for Normal.
    EXPECT_EQ(paint.selectedChannels & 2u, 0u);
    paint.dirtyChannel(24);
    paint.dirtyChannel(3, tile);
    ASSERT_TRUE(paint.hasSurface(3, tile));
    EXPECT_EQ(paint.getSurfaceOrNull(3, tile)->bufHash, 1u);
    const uint64_t before = paint.getHash(3, tile);
    paint.dirtyChannel(3);
    EXPECT_NE(paint.getHash(3, tile), before);
    const uint64_t painted = paint.getHash(3, tile);
    paint.colorGradients.gradients[3].addColor(0.5f, vec4(0.2f, 0.3f, 0.4f, 1.0f));
    EXPECT_NE(paint.getHash(3, tile), painted) << "the ramps are hashed";

    // getChannelBuffer on a missing tile leaves an empty surface and no buffer.
    EXPECT_FALSE(paint.getChannelBuffer(5, UDIMTile{1, 0}));
    EXPECT_TRUE(paint.hasSurface(5, UDIMTile{1, 0}));
    EXPECT_FALSE(paint.getChannelBufferSet(5)) << "only empty surfaces";

    // A new channel buffer starts cleared and is not counted as a change; a clear
    // asked to mark the channel is.
    rux::TextureDesc bitmap = ChannelFormat(4, 8, false).getTextureDesc(64, 64, false, true);
    bitmap.loadStore = false;
    paint.initChannelAsBitmap(7, tile, bitmap);
    SmartReference<TextureResource> buffer = paint.getChannelBuffer(7, tile);
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(paintLayerPixels(buffer.get()) == std::string(64 * 64 * 4, '\0'));
    EXPECT_EQ(paint.getSurfaceOrNull(7, tile)->bufHash, 0u);
    paint.clearChannelBuffer(7, tile, true);
    EXPECT_EQ(paint.getSurfaceOrNull(7, tile)->bufHash, 1u);

    // Buffer sets: UDIM 0 lands on (0, 0), 1012 on (1, 1); 1300 is past the tiles.
    SmartReference<TextureResource> a = paintLayerTexture({0, 0, 4, 4}, {1, 2, 3, 4});
    SmartReference<TextureResource> b = paintLayerTexture({0, 0, 4, 4}, {5, 6, 7, 8});
    SmartReference<TextureResource> c = paintLayerTexture({0, 0, 4, 4}, {9, 9, 9, 9});
    a->setTile(0);
    b->setTile(1012);
    c->setTile(1300);
    paint.setChannelBufferSet(6, TextureResourceSet::create(TextureResourceSet::TextureList{a, b, c}));
    EXPECT_EQ(paint.getSurfaceOrNull(6, UDIMTile{0, 0})->buffer.get(), a.get());
    EXPECT_EQ(paint.getSurfaceOrNull(6, UDIMTile{1, 1})->buffer.get(), b.get());
    EXPECT_EQ(paint.getSurfaces(6).size(), 2u);
    SmartReference<TextureResourceSet> set = paint.getChannelBufferSet(6);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->getEntries().size(), 2u);
    EXPECT_EQ(a->getTile(), 1001u);
    // Shown by itself the layer is these buffers, but not once a surface of the channel
    // holds no whole texture (its pixels would be missing from the display).
    SmartReference<TextureResourceSet> shown = paint.getDisplayBufferSet(6);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->getEntries().size(), 2u);
    ASSERT_TRUE(paint.getSurface(6, UDIMTile{1, 0}));
    EXPECT_TRUE(paint.getChannelBufferSet(6));
    EXPECT_FALSE(paint.getDisplayBufferSet(6));
    paint.clearChannelBufferSet(6);
    EXPECT_TRUE(paint.getSurfaces(6).empty());

    // A rebuilt copy shares the surfaces of a paint layer; of another kind only the id.
    EffectPaint rebuilt;
    rebuilt.copyPreservedData(&paint);
    EXPECT_EQ(rebuilt.getUID(), paint.getUID());
    EXPECT_EQ(rebuilt.getSurfaceOrNull(3, tile), paint.getSurfaceOrNull(3, tile));
    struct OtherRasterized : EffectRasterized {
        uint32_t getType() const override { return effectTypeCode("SPLN"); }
        void updateLocalData() const override {}
        bool reloadChannelFromCPU(uint32_t) override { return true; }
        uint32_t validMaterialProjectionModes() const override { return 0; }
    } other;
    other.copyPreservedData(&paint);
    EXPECT_EQ(other.getUID(), paint.getUID());
    EXPECT_FALSE(other.hasSurface(3, tile));
    SmartReference<Effect> fill = allocateEffectByType(kEffectTypeFill, nullptr);
    ASSERT_TRUE(fill);
    rebuilt.copyPreservedData(fill.get());
    EXPECT_EQ(rebuilt.getUID(), fill->getUID());
    EXPECT_TRUE(rebuilt.hasSurface(3, tile)) << "its own surfaces stay";
}

// The painted pixels count in the memory report under "Paint Textures", once however
// often the report is filled.
TEST_F(EffectPaintGpu, TheMemoryReportCountsPaintedPixelsOnce)
{
    EffectPaint paint;
    rux::TextureDesc bitmap = ChannelFormat(4, 8, false).getTextureDesc(64, 64, false, true);
    bitmap.loadStore = false;
    paint.initChannelAsBitmap(7, UDIMTile{0, 0}, bitmap);
    ASSERT_TRUE(paint.getChannelBuffer(7, UDIMTile{0, 0}));
    ProjectVRAMDetails details;
    paint.collectVRAMDetails(&details);
    paint.collectVRAMDetails(&details);
    EXPECT_EQ(details.categoryBytes[5], 64u * 64u * 4u);
    EXPECT_EQ(details.totalBytes, 64u * 64u * 4u);
    paint.collectVRAMDetails(nullptr);  // nothing to fill: nothing happens
}

TEST_F(EffectPaintGpu, StoredFormRoundTripsByteForByte)
{
    // One chunk in channel 2 of tile 1002 only.
    EffectPaint source;
    const UDIMTile tile{1, 0};
    source.getSurface(kEffectGpuAlbedo, tile)->buffer = paintLayerTexture({8, 8, 20, 30}, {10, 20, 30, 255});
    source.dirtyChannel(kEffectGpuAlbedo, tile);
    const std::string pixels = paintLayerPixels(source.getSurfaceOrNull(kEffectGpuAlbedo, tile)->buffer);
    const std::string a = paintLayerBytes(source, Serializer::HintSceneFile);

    {
        MemoryReadStream in(a.data(), int64_t(a.size()));
        Serializer serializer(&in);
        ASSERT_TRUE(serializer.nextBlockIs("EfBase"));
        ReadBlock base("EfBase", serializer);
        ReadBlock block("EfPaint", serializer);
        uint32_t first = 0, count = 9;
        EXPECT_TRUE(block.read("frstTile", &first));
        EXPECT_TRUE(block.read("UDIMCnt", &count));
        EXPECT_EQ(first, 1002u);
        EXPECT_EQ(count, 1u);
    }

    EffectPaint back;
    paintLayerRead(back, a, Serializer::HintSceneFile);
    const PaintSurfaceData* surface = back.getSurfaceOrNull(kEffectGpuAlbedo, tile);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->bufHash, 1u);
    EXPECT_EQ(surface->cpuImage.syncedHash, 1u);
    // One 64-texel chunk covers the whole tile: it stays a full texture.
    EXPECT_FALSE(back.isSparsified());
    EXPECT_TRUE(paintLayerPixels(back.getSurfaceOrNull(kEffectGpuAlbedo, tile)->buffer) == pixels);
    const std::string b = paintLayerBytes(back, Serializer::HintSceneFile);
    EXPECT_TRUE(a == b) << a.size() << " against " << b.size() << " bytes";
    paintLayerKeep("fx_PINT_a.blk", a);
    paintLayerKeep("fx_PINT_b.blk", b);

    // No painted surface: "UDIMCnt" 0, "frstTile" 1001 and no "tiles".
    EffectPaint blank;
    const std::string empty = paintLayerBytes(blank, Serializer::HintSceneFile);
    MemoryReadStream in(empty.data(), int64_t(empty.size()));
    Serializer serializer(&in);
    ReadBlock base("EfBase", serializer);
    ReadBlock block("EfPaint", serializer);
    uint32_t first = 0, count = 9;
    EXPECT_TRUE(block.read("frstTile", &first));
    EXPECT_TRUE(block.read("UDIMCnt", &count));
    EXPECT_EQ(first, 1001u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(block.findField("tiles"), nullptr);
}

// An Albedo switched between 8-bit perceptual and 8-bit linear changes only the paint
// surfaces' sRGB encoding: each surface takes the new encoding and keeps its look (128
// encoded is 55 linear, and back). Before, the bytes were copied as they were, reported
// as not converted, and the surface kept the old encoding.
TEST_F(EffectPaintGpu, AnEncodingChangeKeepsThePaintsLook)
{
    SmartReference<EffectPaint> paint(new EffectPaint());
    addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
    const UDIMTile tile{0, 0};
    const struct {
        uint32_t from, to;
        bool sRGBAfter;
        uint8_t stored, expected;
    } cases[] = {
        {LayerProject::kColor8Perceptual, LayerProject::kColor8Linear, false, 128, 55},
        {LayerProject::kColor8Linear, LayerProject::kColor8Perceptual, true, 55, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sRGBAfter ? "linear to perceptual" : "perceptual to linear");
        project->options.finalFormats[kEffectGpuAlbedo] = c.from;
        const rux::TextureDesc before = project->getChannelTextureDesc(kEffectGpuAlbedo, tile, LayerProject::kUsePaint);
        ASSERT_NE(before.sRGB, c.sRGBAfter);
        SmartReference<Image> image = Image::create(ImageDesc(before.width, before.height, ImageFormat::BGRA8), "paint");
        for (uint64_t i = 0; i < image->getDataSize(); i += 4) {
            const uint8_t bgra[4] = {c.stored, c.stored, c.stored, 255};
            std::memcpy(image->getData() + i, bgra, 4);
        }
        PaintSurfaceData* surface = setAlbedoSurface(*paint, before, image);
        project->options.finalFormats[kEffectGpuAlbedo] = c.to;
        qorv::testing::LogCapture errors;
        paint->checkFormatChange();
        EXPECT_EQ(errors.text(), "");
        ASSERT_TRUE(surface->buffer);
        EXPECT_EQ(surface->buffer->getDesc().sRGB, c.sRGBAfter);
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(surface->buffer.get(), false);
        ASSERT_TRUE(back);
        for (uint32_t at : {0u, 31u, 63u}) {
            const uint8_t* p = back->getData() + uint64_t(at) * back->getRowSize() + at * 4;
            EXPECT_NEAR(p[0], c.expected, 1) << at;
            EXPECT_EQ(p[3], 255) << at;
        }
    }
}

TEST_F(EffectPaintGpu, FormatChangeRedrawsSurfacesAtTheProjectsSize)
{
    SmartReference<EffectPaint> paint(new EffectPaint());
    addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
    const UDIMTile tile{0, 0};
    const rux::TextureDesc want = project->getChannelTextureDesc(kEffectGpuAlbedo, tile, LayerProject::kUsePaint);
    ASSERT_EQ(want.width, kEffectGpuTileSide);

    // Painted at 32 x 32 (one chunk): scaled up to the tile's 64 x 64, solid stays solid.
    SmartReference<Image> small = Image::create(ImageDesc(32, 32, ImageFormat::BGRA8), "small");
    for (uint64_t i = 0; i < small->getDataSize(); i += 4) {
        const uint8_t bgra[4] = {40, 80, 120, 255};
        std::memcpy(small->getData() + i, bgra, 4);
    }
    PaintSurfaceData* surface = setAlbedoSurface(*paint, want, small);
    // A surface without chunks keeps its texture whatever its size: its texels all
    // clear (a texture made without pixels holds whatever its memory held).
    PaintSurfaceData* blank = paint->getSurface(3, tile);
    SmartReference<Image> clear = Image::create(ImageDesc(32, 32, ImageFormat::BGRA8), "clear");
    std::memset(clear->getData(), 0, clear->getDataSize());
    blank->buffer = TextureResource::create(surface->buffer->getDesc(), clear, 0, 1001);
    TextureResource* blankTexture = blank->buffer.get();
    const uint64_t before = surface->bufHash;

    paint->checkFormatChange();
    ASSERT_TRUE(surface->buffer);
    EXPECT_EQ(surface->buffer->getDesc().width, kEffectGpuTileSide);
    EXPECT_EQ(surface->bufHash, before + 1);
    EXPECT_EQ(surface->cpuImage.syncedHash, surface->bufHash) << "the CPU copy follows";
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(surface->buffer.get(), false);
    ASSERT_TRUE(back);
    for (uint32_t at : {0u, 31u, 63u}) {
        const uint8_t* p = back->getData() + uint64_t(at) * back->getRowSize() + at * 4;
        EXPECT_EQ(p[0], 40) << at;
        EXPECT_EQ(p[2], 120) << at;
        EXPECT_EQ(p[3], 255) << at;
    }
    EXPECT_EQ(blank->buffer.get(), blankTexture);
    // Once converted, a second call leaves the surface as it is.
    TextureResource* converted = surface->buffer.get();
    paint->checkFormatChange();
    EXPECT_EQ(surface->buffer.get(), converted);
    EXPECT_EQ(surface->bufHash, before + 1);
}

// Scaling a surface up, its islands bleed outward first. The island (u, v 0.27..0.73)
// covers texels 9..22 at 32 x 32 and 17..46 at the tile's 64 x 64; painted opaque red on
// its texels at 32 x 32 over transparent black, every island texel at 64 x 64 is opaque
// red. Scaled as it was, texels 17 and 46 read the old texels 8 and 23 beyond the island:
// an unpainted line along the island's border. Far outside, the paint is as it was.
class EffectPaintUpscale : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Compositor::setFactory(&GraphCompositor::create);
        const std::vector<GBufferTestFace> island = {
            {{0.27f, 0.27f}, {0.73f, 0.73f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f},
             {0.0f, 0.0f, 1.0f}},
        };
        mScene = std::make_unique<GBufferTestScene>(island, kEffectGpuTileSide, kEffectGpuTileSide);
        Compositor::setFactory(nullptr);
        LayerProject& project = mScene->project;
        project.channels = ChannelBitmask(1u << kEffectGpuAlbedo);
        project.getRootLayer()->channels = project.channels;
        PaintingTileDesc desc;
        desc.width = desc.height = kEffectGpuTileSide;
        project.paintingTiles.assign(1, PaintingTile(desc, true, &project));
    }
    void TearDown() override
    {
        mScene.reset();
        rux::test::GpuTest::TearDown();
    }

    std::unique_ptr<GBufferTestScene> mScene;
};

TEST_F(EffectPaintUpscale, IslandsBleedOutwardBeforeASurfaceIsScaledUp)
{
    LayerProject& project = mScene->project;
    SmartReference<EffectPaint> paint(new EffectPaint());
    SmartReference<Layer> layer(new Layer);
    paint->setOwner(layer.get());
    layer->effect = paint;
    layer->parent = project.getRootLayer();
    project.getRootLayer()->colorChildren.push_back(layer);
    const UDIMTile tile{0, 0};
    const rux::TextureDesc want = project.getChannelTextureDesc(kEffectGpuAlbedo, tile, LayerProject::kUsePaint);
    ASSERT_EQ(want.width, kEffectGpuTileSide);
    SmartReference<Image> small = Image::create(ImageDesc(32, 32, ImageFormat::BGRA8), "small");
    std::memset(small->getData(), 0, small->getDataSize());
    for (uint32_t y = 9; y <= 22; ++y)
        for (uint32_t x = 9; x <= 22; ++x) {
            const uint8_t bgra[4] = {0, 0, 255, 255};
            std::memcpy(small->getData() + y * small->getRowSize() + x * 4, bgra, 4);
        }
    PaintSurfaceData* surface = setAlbedoSurface(*paint, want, small);

    paint->checkFormatChange();
    ASSERT_TRUE(surface->buffer);
    ASSERT_EQ(surface->buffer->getDesc().width, kEffectGpuTileSide);
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(surface->buffer.get(), false);
    ASSERT_TRUE(back);
    uint32_t wrong = 0;
    for (uint32_t y = 17; y <= 46; ++y)
        for (uint32_t x = 17; x <= 46; ++x) {
            const uint8_t* p = back->getData() + y * back->getRowSize() + x * 4;
            if ((p[0] != 0 || p[1] != 0 || p[2] != 255 || p[3] != 255) && wrong++ < 4)
                ADD_FAILURE() << "island texel (" << x << ", " << y << ") is " << int(p[0]) << " " << int(p[1])
                              << " " << int(p[2]) << " " << int(p[3]);
        }
    EXPECT_EQ(wrong, 0u);
    for (uint32_t at : {0u, 4u, 60u}) {
        const uint8_t* p = back->getData() + at * back->getRowSize() + at * 4;
        EXPECT_EQ(p[3], 0) << at;
    }
}

// A rendered texture copied in becomes the surface's content at the project's paint size:
// a smaller one is scaled up into a new texture of that size, one of that size is copied
// into the texture the surface already has; either way the layer shows it. A null
// texture, or a channel past 23, changes nothing.
TEST_F(EffectPaintGpu, ARenderedTextureCopiedInIsTheSurfacesContent)
{
    addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.0f, 0.0f, 1.0f, 1.0f))),
                   kEffectGpuBlendStandard, 1.0f);
    SmartReference<EffectPaint> paint(new EffectPaint());
    addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
    const UDIMTile tile{0, 0};
    const rux::TextureDesc want = project->getChannelTextureDesc(kEffectGpuAlbedo, tile, LayerProject::kUsePaint);
    auto solid = [&](uint32_t side, std::array<uint8_t, 4> bgra) {
        SmartReference<Image> image = Image::create(ImageDesc(side, side, ImageFormat::BGRA8), "rendered");
        for (uint64_t i = 0; i < image->getDataSize(); i += 4)
            std::memcpy(image->getData() + i, bgra.data(), 4);
        rux::TextureDesc desc = want;
        desc.width = desc.height = side;
        return TextureResource::create(desc, image, 0, 1001);
    };
    const struct {
        const char* name;
        uint32_t side;
        std::array<uint8_t, 4> bgra;
        bool sameBuffer;  // the surface keeps the texture it had
    } cases[] = {
        {"half the size, scaled up", kEffectGpuTileSide / 2, {0, 0, 255, 255}, false},
        {"the project's size, copied into the same texture", kEffectGpuTileSide, {0, 255, 0, 255}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaintSurfaceData* surface = paint->getSurface(kEffectGpuAlbedo, tile);
        TextureResource* before = surface->buffer.get();
        const uint64_t hash = surface->bufHash;
        paint->copyBufferToChannel(kEffectGpuAlbedo, tile, solid(c.side, c.bgra));
        ASSERT_TRUE(surface->buffer);
        EXPECT_TRUE(LayerPaintSupport::checkTDMatch(surface->buffer.get(), want));
        EXPECT_EQ(surface->buffer.get() == before, c.sameBuffer);
        EXPECT_NE(surface->bufHash, hash) << "the channel counts as changed";
        uint32_t expected = 0;
        std::memcpy(&expected, c.bgra.data(), 4);
        const std::array<uint32_t, 2> texels = compositeTwoTexels();
        EXPECT_EQ(texels[0], expected);
        EXPECT_EQ(texels[1], expected);
    }
    PaintSurfaceData* surface = paint->getSurface(kEffectGpuAlbedo, tile);
    TextureResource* kept = surface->buffer.get();
    const uint64_t hash = surface->bufHash;
    paint->copyBufferToChannel(kEffectGpuAlbedo, tile, SmartReference<TextureResource>());
    paint->copyBufferToChannel(24, tile, solid(kEffectGpuTileSide, {0, 0, 255, 255}));
    EXPECT_EQ(surface->buffer.get(), kept);
    EXPECT_EQ(surface->bufHash, hash);
    EXPECT_FALSE(paint->hasSurface(24, tile));
}

// Hand-made "EfPaint" blocks followed by an "EfBase" that must still be found.
std::string paintLayerHostile(uint32_t surfs, uint32_t udimCount, uint32_t first, const std::vector<uint64_t>& tiles)
{
    MemoryWriteStream out(0, 4096);
    Serializer serializer(&out);
    {
        WriteBlock block("EfPaint", serializer);
        block.write("surfs", surfs);
        block.write("UDIMCnt", udimCount);
        block.write("frstTile", first);
        if (!tiles.empty())
            block.write("tiles", tiles.data(), uint32_t(tiles.size()));
        block.commit();
    }
    {
        WriteBlock block("PaintSrf", serializer);
        block.write("chan", 2u);
        block.write("hasSPImg", false);
        block.write("bufHash", uint64_t(77));
        block.commit();
    }
    WriteBlock marker("EfBase", serializer);
    marker.write("UID", int64_t(4242));
    marker.commit();
    return std::string((const char*)out.data, size_t(out.length()));
}

TEST_F(EffectPaintGpu, HostileStoredFormsAreRefusedOrSkipped)
{
    struct Case {
        const char* name;
        uint32_t surfs, udimCount, first;
        std::vector<uint64_t> tiles;
        const char* message;
        UDIMTile firstTile;
        size_t surfacesAfter;  // surfaces of channel 2 and 3 together
    };
    const Case cases[] = {
        {"300 surfaces: logged, nothing read", 300, 0, 1001, {}, "Invalid surface count for PaintEffect : 300",
         UDIMTile{0, 0}, 0},
        {"a huge record count with a small field", 1, 0x10000000u, 1001, {1002, 3, 5},
         "tile records claimed", UDIMTile{0, 0}, 1},
        {"records naming no tile or channel", 1, 4, 1001, {500, 3, 1, 1300, 3, 1, 1001, 30, 1, 1001, 3, 9},
         "skipped", UDIMTile{0, 0}, 2},
        {"first tile 0 is (0, 0)", 1, 0, 0, {}, nullptr, UDIMTile{0, 0}, 1},
        {"first tile 500 names no tile", 1, 0, 500, {}, "names no tile", UDIMTile{0, 0}, 1},
        {"more surfaces than stored blocks", 30, 0, 1002, {}, nullptr, UDIMTile{1, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = paintLayerHostile(c.surfs, c.udimCount, c.first, c.tiles);
        ::qorv::testing::LogCapture errors(true), infos(false);
        EffectPaint effect;
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer serializer(&in);
        effect.read(serializer);
        if (c.message) {
            EXPECT_TRUE(errors.contains(c.message) || infos.contains(c.message)) << errors.text() << infos.text();
        }
        EXPECT_EQ(effect.getSurfaces(2).size() + effect.getSurfaces(3).size(), c.surfacesAfter);
        if (c.surfacesAfter) {
            EXPECT_TRUE(effect.hasSurface(2, c.firstTile));
        }
        // What follows the layer is still there to read.
        EXPECT_TRUE(serializer.nextBlockIs("EfBase") || serializer.nextBlockIs("PaintSrf"));
    }
}

TEST_F(EffectPaintGpu, UndoSnapshotTakesOverUnchangedSurfaces)
{
    StasisLocker::enable();
    EffectPaint painted;
    const UDIMTile tile{0, 0};
    painted.getSurface(2, tile)->buffer = paintLayerTexture({0, 0, 20, 20}, {1, 2, 3, 255});
    painted.dirtyChannel(2, tile);
    painted.getSurface(3, tile)->buffer = paintLayerTexture({30, 30, 20, 20}, {4, 5, 6, 255});
    painted.dirtyChannel(3, tile);
    const std::string snapshot = paintLayerBytes(painted, Serializer::HintUndoHistory);
    TextureResource* kept = painted.getSurfaceOrNull(2, tile)->buffer.get();
    const std::string pixels3 = paintLayerPixels(painted.getSurfaceOrNull(3, tile)->buffer);

    // Channel 3 is painted again after the snapshot; the undo step rebuilds the layer.
    painted.getSurface(3, tile)->buffer = paintLayerTexture({0, 0, 64, 64}, {7, 7, 7, 255});
    painted.dirtyChannel(3, tile);
    painted.updateLocalData();
    painted.stasisGather();

    EffectPaint restored;
    paintLayerRead(restored, snapshot, Serializer::HintUndoHistory);
    EXPECT_EQ(restored.getUID(), painted.getUID());
    const PaintSurfaceData* same = restored.getSurfaceOrNull(2, tile);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->buffer.get(), kept) << "unchanged: the snapshot's texture is shared";
    EXPECT_FALSE(restored.isFullySparsified()) << "a layer being painted keeps its full textures";
    const PaintSurfaceData* changed = restored.getSurfaceOrNull(3, tile);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->bufHash, 1u);
    EXPECT_TRUE(paintLayerPixels(changed->buffer) == pixels3);
}

TEST_F(EffectPaintGpu, ProjectGatherHandsUnchangedSurfacesToTheUndoStep)
{
    StasisLocker::enable();
    SmartReference<EffectPaint> painted(new EffectPaint());
    addEffectLayer(painted, 0, 1.0f);
    const UDIMTile tile{0, 0};
    painted->getSurface(kEffectGpuAlbedo, tile)->buffer = paintLayerTexture({0, 0, 20, 20}, {1, 2, 3, 255});
    painted->dirtyChannel(kEffectGpuAlbedo, tile);
    const std::string snapshot = paintLayerBytes(*painted, Serializer::HintUndoHistory);
    TextureResource* kept = painted->getSurfaceOrNull(kEffectGpuAlbedo, tile)->buffer.get();
    painted->updateLocalData();

    // The project, not the layer, is asked before the undo step.
    project->stasisGather();

    EffectPaint restored;
    paintLayerRead(restored, snapshot, Serializer::HintUndoHistory);
    const PaintSurfaceData* same = restored.getSurfaceOrNull(kEffectGpuAlbedo, tile);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->buffer.get(), kept) << "the unchanged surface is taken over, no chunk decoded";
}

} // namespace
} // namespace qorv::testing
