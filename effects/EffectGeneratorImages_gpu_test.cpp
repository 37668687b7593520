// Reference images of the procedural generators for a reader comparing them by eye or
// with other tools: only with $LANTRIX_TEST_IMAGES set (skipped otherwise, so CI pays
// nothing). Each is a 128 x 128 UV tile of Roughness (16-bit), unit or cell count 8,
// every other setting at its default, written as EXR: the tile's stored values as
// floats, image row 0 at v = 1, as textures export. On the same 16-bit tile, always
// run: an input-map generator reproduces its map through the identity ramp.
#include "effects/EffectCellular.h"
#include "effects/EffectCheckered.h"
#include "effects/EffectClouds.h"
#include "effects/EffectFactory.h"
#include "effects/EffectGenerator.h"
#include "effects/EffectMapped.h"
#include "effects/EffectNoise.h"
#include "effects/EffectTiles.h"
#include "effects/EffectTurbulence.h"
#include "effects/EffectVoronoi.h"

#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/InputMap.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphCompositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Side of the composited tile, the ramp map and the written image alike. bakeRampAO relies on it
// being at most 128, so that 2x still fits in a byte (2 * 127 = 254).
constexpr uint32_t kImageSide = 128;
// Channel index: it selects bit 5 in the channel masks (1 << 5 = 32) and the entry in the
// per-channel arrays of formats and colours.
constexpr int32_t kImageRoughness = 5;

// Holds a project with one 16-bit channel and one tile. A test calls place, changes the returned
// effect's fields, then calls keep to composite; tileValues reads what the last keep left in the
// channel's texture. The texture is shared by all images of a test, so each keep must come before
// the next place.
class GeneratorImagesGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        // The base may skip or fail the test, and then nothing further is built. TearDown still
        // runs in that case, with project null.
        rux::test::GpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Null when the variable is unset; the pointer doubles as the switch for writing files.
        folder = std::getenv("LANTRIX_TEST_IMAGES");
        // The factory is set just for the project's construction and cleared right after, so it
        // does not carry over into later tests. keep relies on this choice when it casts the final
        // compositor to GraphCompositor.
        Compositor::setFactory(&GraphCompositor::create);
        project = std::make_unique<LayerProject>();
        Compositor::setFactory(nullptr);
        project->channels = ChannelBitmask(1u << kImageRoughness);
        project->options.finalFormats[kImageRoughness] = LayerProject::kGray16Linear;
        project->getRootLayer()->channels = project->channels;
        PaintingTileDesc desc;
        desc.width = desc.height = kImageSide;
        project->paintingTiles.assign(1, PaintingTile(desc, true, project.get()));
        rux::TextureDesc textureDesc =
            project->getFinalChannelFormat(kImageRoughness).getTextureDesc(kImageSide, kImageSide, false, true);
        textureDesc.loadStore = false;
        SmartReference<TextureResource> texture = TextureResource::create(textureDesc, nullptr, 0, 1001);
        // A fatal failure here leaves SetUp, and the test body is then not run, so the tests need
        // not check the channel's texture set.
        ASSERT_TRUE(texture);
        project->setChannelSet(kImageRoughness, TextureResourceSet::create(texture));
    }
    void TearDown() override
    {
        // The project goes first, while the GPU programs and the base fixture's state still exist.
        project.reset();
        releaseSparseImageGpuPrograms();
        rux::test::GpuTest::TearDown();
    }

    // A new effect of the code as the only layer, placed in UV.
    template <class T>
    T* place(uint32_t code)
    {
        // The earlier layer is dropped before the new one is made, so a pointer from a previous
        // place must not be used any more. If the code does not give a T, the result is null and
        // the root is left without colour children.
        project->getRootLayer()->colorChildren.clear();
        SmartReference<Effect> made = allocateEffectByType(code, nullptr);
        T* effect = dynamic_cast<T*>(made.get());
        if (!effect)
            return nullptr;
        SmartReference<Layer> layer(new Layer);
        made->setOwner(layer.get());
        // This reference keeps the effect alive once made goes out of scope, which is what lets
        // place return a plain pointer.
        layer->effect = SmartReference<LayerEffect>(made.get());
        layer->parent = project->getRootLayer();
        project->getRootLayer()->colorChildren.push_back(layer);
        // Effects that are not an Effect3D have no projector to set and stay as allocated.
        if (auto* placed = dynamic_cast<Effect3D*>(made.get()))
            placed->projector.mode = Projector::UV;
        return effect;
    }

    // Composites the tile and, with a folder, writes it as <name>.exr (grey: the stored
    // value in red, green and blue).
    void keep(const char* name)
    {
        // Tests assign the effect's fields directly, with no notice to the project, so the channel
        // is marked changed here before it is gathered and rendered.
        project->contentChanged(ChannelBitmask(1u << kImageRoughness));
        GraphCompositor& compositor = *dynamic_cast<GraphCompositor*>(project->getFinalCompositor());
        compositor.gather(ChannelBitmask(1u << kImageRoughness), true, 0);
        compositor.render(nullptr, Compositor::Config());
        // The render above happens with or without a folder, since tileValues needs the result
        // even when no file is written.
        if (folder)
            writeTile(project->getChannelSet(kImageRoughness)->at(UDIMTile{}), name);
    }

    // The composited tile's stored 16-bit values, row by row (empty when it is not 16-bit).
    std::vector<uint16_t> tileValues()
    {
        // An empty result stands for a failed download or another format. Callers compare the size
        // with 128 * 128 before indexing.
        std::vector<uint16_t> values;
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kImageRoughness)->at(UDIMTile{}), false);
        if (!back || (back->getFormat() != ImageFormat::R16 && back->getFormat() != ImageFormat::RG16 &&
                      back->getFormat() != ImageFormat::RGBA16))
            return values;
        // Bytes per texel for one, two or four 16-bit components. Red comes first in each of them,
        // so copying two bytes at the texel's start gives the stored value. Rows are stepped by
        // getRowSize, which need not equal width times stride.
        const size_t stride = back->getFormat() == ImageFormat::R16 ? 2 : back->getFormat() == ImageFormat::RG16 ? 4 : 8;
        values.resize(size_t(kImageSide) * kImageSide);
        for (uint32_t y = 0; y < kImageSide; ++y)
            for (uint32_t x = 0; x < kImageSide; ++x)
                std::memcpy(&values[size_t(y) * kImageSide + x],
                            back->getData() + size_t(y) * back->getRowSize() + x * stride, 2);
        return values;
    }

    // An 8-bit map whose column x holds 2x / 255, as the project's AO map.
    SmartReference<TextureResource> bakeRampAO()
    {
        std::vector<uint8_t> texels(size_t(kImageSide) * kImageSide * 4);
        for (uint32_t y = 0; y < kImageSide; ++y)
            for (uint32_t x = 0; x < kImageSide; ++x) {
                uint8_t* p = &texels[(size_t(y) * kImageSide + x) * 4];
                // The last column, x = 127, gives 254, so the ramp stays below full white. All
                // rows are alike, which makes the map independent of which way v runs.
                p[0] = p[1] = p[2] = uint8_t(2 * x);
                p[3] = 255;
            }
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kImageSide, kImageSide, false, false);
        desc.renderTarget = desc.loadStore = false;
        rux::TextureData data;
        // Points into texels, which lives until the function returns and so outlasts the
        // createFromData call. A row is 128 * 4 = 512 bytes and the slice 65536.
        data.mips[0] = texels.data();
        data.rowPitch[0] = kImageSide * 4;
        data.slicePitch[0] = kImageSide * kImageSide * 4;
        const rux::TextureData levels[1] = {data};
        SmartReference<TextureResource> ramp =
            TextureResource::createFromData(desc, Slice<const rux::TextureData>(levels, 1), 0, 1001);
        // Without the texture or the map slot the result is an empty reference, which the tests
        // assert on.
        InputMap* ao = project->getInputMap(0, false);
        if (!ramp || !ao)
            return SmartReference<TextureResource>();
        ao->enabled = ao->shown = true;
        // The map stays set in the project from here on: each later keep in the same test
        // composites with it.
        ao->setMap(TextureResourceSet::create(ramp));
        return ramp;
    }

    // Needs a non-null folder, since the path is built from it: keep checks for one, and the
    // reference test skips without one. The assertions end just this function; the failure is
    // recorded and the caller goes on.
    void writeTile(TextureResource* texture, const char* name)
    {
        ASSERT_NE(texture, nullptr);
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(texture, false);
        ASSERT_TRUE(back);
        SmartReference<Image> out = Image::create(ImageDesc(kImageSide, kImageSide, ImageFormat::RGBA_FLOAT32), name);
        ASSERT_TRUE(out);
        for (uint32_t y = 0; y < kImageSide; ++y)
            for (uint32_t x = 0; x < kImageSide; ++x) {
                const uint8_t* texel = back->getData() + size_t(y) * back->getRowSize();
                float v = 0.0f;
                switch (back->getFormat()) {
                // 16-bit values map 0 to 0.0 and 65535 to 1.0. The copy through memcpy avoids
                // reading a uint16_t through a byte pointer.
                case ImageFormat::R16: case ImageFormat::RG16: case ImageFormat::RGBA16: {
                    const size_t stride = back->getFormat() == ImageFormat::R16 ? 2 : back->getFormat() == ImageFormat::RG16 ? 4 : 8;
                    uint16_t s = 0;
                    std::memcpy(&s, texel + x * stride, 2);
                    v = float(s) / 65535.0f;
                    break;
                }
                case ImageFormat::R8:
                    v = float(texel[x]) / 255.0f;
                    break;
                // Red is the third byte in this order, hence the offset of 2.
                case ImageFormat::BGRA8:
                    v = float(texel[x * 4 + 2]) / 255.0f;
                    break;
                // Any other format is read as four bytes a texel with the value in the first.
                default:
                    v = float(texel[x * 4]) / 255.0f;
                    break;
                }
                // Row 0 of the file is v = 1: the tile's last row.
                float* pixel = reinterpret_cast<float*>(out->getData() + size_t(kImageSide - 1 - y) * out->getRowSize() +
                                                        size_t(x) * 16);
                // Each float pixel is 16 bytes, four floats, which is the x * 16 in the address.
                // Row y = 0 of the tile lands in image row 127, and y = 127 in row 0.
                pixel[0] = pixel[1] = pixel[2] = v;
                pixel[3] = 1.0f;
            }
        EXPECT_TRUE(ImageLoader::writeFile(out.get(), (std::string(folder) + "/" + name + ".exr").c_str()));
    }

    const char* folder = nullptr;
    std::unique_ptr<LayerProject> project;
};

// The occlusion generator over a ramp AO map, default settings and ramp (identity), on a
// 16-bit channel: every texel is its map's value within 2 / 65535.
TEST_F(GeneratorImagesGpu, AGeneratorOnARampMapReproducesItIn16Bits)
{
    // The map has to be in place before keep composites; the generator is then left at its
    // defaults.
    ASSERT_TRUE(bakeRampAO());
    ASSERT_NE(place<EffectOcclusion>(effectTypeCode("gOCC")), nullptr);
    keep("fx_gOCC_ramp16");
    const std::vector<uint16_t> values = tileValues();
    // Guards the loop below, which would index an empty vector if the tile were not 16-bit.
    ASSERT_EQ(values.size(), size_t(kImageSide) * kImageSide) << "a 16-bit tile";
    // Gathers the largest error so that a mismatch gives one message, not one for each of 16384
    // texels.
    int worst = 0;
    for (uint32_t y = 0; y < kImageSide; ++y)
        for (uint32_t x = 0; x < kImageSide; ++x) {
            // 65535 / 255 is 257, so each target is a whole number: column 100 holds 200 in the
            // map and must come out as 200 * 257 = 51400.
            const int want = int(std::lround(double(2 * x) / 255.0 * 65535.0));
            worst = std::max(worst, std::abs(int(values[size_t(y) * kImageSide + x]) - want));
        }
    EXPECT_LE(worst, 2);
}

TEST_F(GeneratorImagesGpu, WritesTheGeneratorsAtTheReferenceSettings)
{
    if (!folder)
        GTEST_SKIP() << "writes images only with LANTRIX_TEST_IMAGES set";
    // One row per generator: code goes into file names, type into place. The set function casts to
    // the concrete class and uses the result at once, so type and cast have to agree within a row.
    struct Mapped {
        const char* code;
        uint32_t type;
        std::function<void(Effect*, int32_t)> set; // count 8 and the seed
    };
    const Mapped mapped[] = {
        {"TURB", effectTypeCode("TURB"), [](Effect* e, int32_t s) { auto* t = dynamic_cast<EffectTurbulence*>(e); t->scale = 8; t->seed = s; }},
        {"CELL", effectTypeCode("CELL"), [](Effect* e, int32_t s) { auto* c = dynamic_cast<EffectCellular*>(e); c->scale = 8; c->seed = s; }},
        {"PRLN", effectTypeCode("PRLN"), [](Effect* e, int32_t s) { auto* n = dynamic_cast<EffectNoise*>(e); n->unitCount = 8; n->seed = s; }},
        {"CLDS", effectTypeCode("CLDS"), [](Effect* e, int32_t s) { auto* c = dynamic_cast<EffectClouds*>(e); c->unitCount = 8; c->seed = s; }},
        {"VRNI", effectTypeCode("VRNI"), [](Effect* e, int32_t s) { auto* v = dynamic_cast<EffectVoronoi*>(e); v->cellCount = 8; v->seed = s; }},
    };
    // perf is shared by the whole program, not held by the project, so the loop works from this
    // copy and puts it back afterwards.
    const auto saved = LayerProject::perf;
    for (const Mapped& m : mapped) {
        SCOPED_TRACE(m.code);
        // The first two differ in seed and run with the saved perf values. The last two keep seed
        // 0 and set both perf entries: cache on with compression off, then both off. They can thus
        // be compared with _s0.
        const struct {
            const char* suffix;
            int32_t seed;
            int cache, compress;  // -1: as the program runs
        } variants[] = {{"_s0", 0, -1, -1}, {"_s1", 1, -1, -1}, {"_r16", 0, 1, 0}, {"_nocache", 0, 0, 0}};
        for (const auto& v : variants) {
            // Starts each variant from the saved values, so the overrides of _nocache do not reach
            // the next generator's _s0.
            LayerProject::perf = saved;
            if (v.cache >= 0)
                LayerProject::perf[EffectMapped::kPerfMathCache] = uint8_t(v.cache);
            if (v.compress >= 0)
                LayerProject::perf[EffectMapped::kPerfCompressMathCache] = uint8_t(v.compress);
            // The concrete class is known here just as a code, so the effect is placed as Effect
            // and m.set casts it down.
            Effect* e = place<Effect>(m.type);
            ASSERT_NE(e, nullptr);
            m.set(e, v.seed);
            keep((std::string("fx_") + m.code + v.suffix).c_str());
        }
    }
    LayerProject::perf = saved;

    // A newly placed effect starts from its defaults, so nothing set in the loop carries over. The
    // count of 16 is twice the loop's 8.
    auto* noise = place<EffectNoise>(effectTypeCode("PRLN"));
    ASSERT_NE(noise, nullptr);
    noise->unitCount = 16;
    keep("fx_PRLN_x2");
    auto* grid = place<EffectVoronoi>(effectTypeCode("VRNI"));
    ASSERT_NE(grid, nullptr);
    grid->cellCount = 8;
    grid->jitter = 0.0f;
    keep("fx_VRNI_grid");

    // Colours are held per channel, and Roughness is the one channel this project composites, so
    // setting its entry is enough. Black and white put the two kinds of check at the ends of the
    // range.
    auto* checks = place<EffectCheckered>(effectTypeCode("CXRD"));
    ASSERT_NE(checks, nullptr);
    checks->tileCount = 8;
    checks->colorA[kImageRoughness] = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    checks->colorB[kImageRoughness] = vec4(1.0f, 1.0f, 1.0f, 1.0f);
    keep("fx_CXRD_8");

    auto* tiles = place<EffectTiles>(effectTypeCode("TILE"));
    ASSERT_NE(tiles, nullptr);
    tiles->tileCount = 4;
    tiles->groutWidth = 0.4f;
    // With bevel, roundness, shadow and the random settings at zero, the picture rests on the tile
    // count, the grout width and the two colours below.
    tiles->bevelWidth = tiles->cornerRoundness = tiles->shadowWidth = 0.0f;
    tiles->randomDepth = tiles->randomRotation = tiles->randomScale = 0.0f;
    tiles->tileColors[kImageRoughness] = vec4(1.0f, 1.0f, 1.0f, 1.0f);
    tiles->groutColors[kImageRoughness] = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    keep("fx_TILE_plain");

    // Occlusion without a map, then over a ramp map (column x holds 2x / 255).
    ASSERT_NE(place<EffectOcclusion>(effectTypeCode("gOCC")), nullptr);
    // Must come before bakeRampAO, because the map then stays in the project.
    keep("fx_gOCC_nomap");
    SmartReference<TextureResource> ramp = bakeRampAO();
    ASSERT_TRUE(ramp);
    // The input goes through the same writer as the result, with the same row flip, so the two
    // files can be compared pixel by pixel.
    writeTile(ramp.get(), "fx_gOCC_ramp_in");
    ASSERT_NE(place<EffectOcclusion>(effectTypeCode("gOCC")), nullptr);
    keep("fx_gOCC_ramp_out");
}

} // namespace
} // namespace qorv
