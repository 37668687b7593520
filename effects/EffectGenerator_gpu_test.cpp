// On the device (lavapipe): a generator reproduces a ramp occlusion map through the
// identity ramp, shapes it with the processor, and yields opaque black without a map;
// the direction generator follows the normals; the dirt and scratch generators'
// occlusion parts.
#include "effects/EffectDirtGenerator.h"
#include "effects/EffectGenerator.h"
#include "effects/EffectScratchGenerator.h"
#include "effects/EffectMappedGpuTest.h"
#include "effects/InputMapPrepass.h"

#include "geometry/ProjectVRAMDetails.h"
#include "texproject/InputMap.h"
#include "texproject/compositor/MissingInputMaps.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"

#include <cstring>
#include <algorithm>
#include <functional>

namespace qorv {
namespace {

class EffectGeneratorGpu : public testing::EffectMappedGpu {
protected:
    // The processor's blur prepass records into the compositor's graph, as in the program.
    void SetUp() override
    {
        testing::EffectMappedGpu::SetUp();
        registerInputMapPrepass();
    }
    void TearDown() override
    {
        InputMapProcessor::prepassRecorder = nullptr;
        testing::EffectMappedGpu::TearDown();
    }
    // An input map (of the fixture's tile side unless given) whose texel (x, y) holds
    // texel(x, y) as RGBA.
    template <class Texel>
    void bakeGeneratorMap(uint32_t id, const Texel& texel, uint32_t n = testing::kEffectGpuTileSide)
    {
        SmartReference<TextureResource> texture = generatorMapTexture(texel, n);
        ASSERT_TRUE(texture);
        InputMap* map = project->getInputMap(id, false);
        ASSERT_NE(map, nullptr);
        map->enabled = map->shown = true;
        map->setMap(TextureResourceSet::create(texture));
    }
    // The same map given as a caller gives one (a script's setInputMap): no file behind it.
    template <class Texel>
    void giveGeneratorMap(uint32_t id, const Texel& texel, uint32_t n = testing::kEffectGpuTileSide)
    {
        SmartReference<TextureResource> texture = generatorMapTexture(texel, n);
        ASSERT_TRUE(texture);
        project->setInputMap(id, TextureResourceSet::create(texture));
    }
    template <class Texel>
    static SmartReference<TextureResource> generatorMapTexture(const Texel& texel, uint32_t n)
    {
        std::vector<uint8_t> texels(size_t(n) * n * 4);
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                const std::array<uint8_t, 4> rgba = texel(x, y);
                const uint8_t bgra[4] = {rgba[2], rgba[1], rgba[0], rgba[3]}; // BGRA in memory
                std::copy(bgra, bgra + 4, texels.begin() + (size_t(y) * n + x) * 4);
            }
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(n, n, false, false);
        desc.renderTarget = desc.loadStore = false;
        rux::TextureData data;
        data.mips[0] = texels.data();
        data.rowPitch[0] = n * 4;
        data.slicePitch[0] = n * n * 4;
        const rux::TextureData levels[1] = {data};
        return TextureResource::createFromData(desc, Slice<const rux::TextureData>(levels, 1), 0, 1001);
    }
};

// The processor's prepass in a graph: an attachment only for a blur (sharpen < 0) of a
// map the project has for the tile; id 30 stands for the processor's own map. The
// attachment keeps the map's size, and its pass writes it.
TEST_F(EffectGeneratorGpu, ProcessorSetupDeclaresAPrepassOnlyForABlurOfAMap)
{
    bakeGeneratorMap(INPUT_AO, [](uint32_t x, uint32_t) { return std::array<uint8_t, 4>{uint8_t(x * 4), 0, 0, 255}; });
    const PaintingTile& tile = project->paintingTiles[0];
    const struct {
        const char* name;
        float sharpen;
        uint32_t processorMap, id;
        bool declared;
    } cases[] = {
        {"a blur of the map", -0.5f, INPUT_AO, INPUT_AO, true},
        {"the processor's own map", -0.5f, INPUT_AO, InputMapProcessor::kOwnInputMap, true},
        {"sharpening", 0.5f, INPUT_AO, INPUT_AO, false},
        {"no change", 0.0f, INPUT_AO, INPUT_AO, false},
        {"a map the project lacks", -0.5f, INPUT_CURVATURE, InputMapProcessor::kOwnInputMap, false},
        {"a NaN sharpen", std::nanf(""), INPUT_AO, INPUT_AO, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputMapProcessor processor(c.processorMap, "");
        processor.sharpen = c.sharpen;
        SmartReference<RenderGraph> graph(new RenderGraph());
        GraphRender context(project.get(), graph, Compositor::Config());
        GraphRender::Handle blurred;
        processor.setup(context, tile, uint32_t(testing::kEffectGpuAlbedo), c.id, blurred);
        EXPECT_EQ(bool(blurred), c.declared);
    }
    project->setInputMapEnabled(INPUT_AO, false);
    InputMapProcessor processor(INPUT_AO, "");
    processor.sharpen = -0.5f;
    SmartReference<RenderGraph> graph(new RenderGraph());
    GraphRender context(project.get(), graph, Compositor::Config());
    GraphRender::Handle blurred;
    processor.setup(context, tile, uint32_t(testing::kEffectGpuAlbedo), INPUT_AO, blurred);
    EXPECT_FALSE(blurred) << "a disabled map";
}

TEST_F(EffectGeneratorGpu, OcclusionFollowsItsMapOrIsBlackWithout)
{
    EffectOcclusion* e = replaceGenerator<EffectOcclusion>(effectTypeCode("gOCC"), nullptr);
    ASSERT_NE(e, nullptr);
    const std::vector<int> none = compositeGeneratorRed();
    EXPECT_LE(generatorModelError(none, [](double, double) { return 0.0; }), 0) << "no map: opaque black";
    keepCompositedTile("fx_gOCC_nomap");

    // Column x holds 4x / 255.
    bakeGeneratorMap(0, [](uint32_t x, uint32_t) {
        const uint8_t v = uint8_t(4 * x);
        return std::array<uint8_t, 4>{v, v, v, 255};
    });
    const uint32_t n = testing::kEffectGpuTileSide;
    auto ramp = [](double u, double) { return 4.0 * std::floor(u * n) / 255.0; };
    e = replaceGenerator<EffectOcclusion>(effectTypeCode("gOCC"), nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_LE(generatorModelError(compositeGeneratorRed(), ramp), 1);
    keepCompositedTile("fx_gOCC_ramp_out");
    if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
        InputMap* map = project->getInputMap(0, false);
        ASSERT_TRUE(map && map->getValidTexture(UDIMTile{0, 0}));
        SmartReference<Image> in = LayerPaintSupport::downloadTexture(map->getValidTexture(UDIMTile{0, 0}), false);
        ASSERT_TRUE(in);
        EXPECT_TRUE(ImageLoader::writeFile(in.get(), (std::string(folder) + "/fx_gOCC_ramp_in.png").c_str()));
    }

    // Shaped: v = saturate((m i - c) k + c), inverted.
    e->processor.intensity = 0.8f;
    e->processor.contrast = 2.0f;
    e->processor.contrastCenter = 0.4f;
    e->processor.invert = true;
    auto shaped = [&ramp](double u, double v) {
        return 1.0 - std::clamp((ramp(u, v) * 0.8 - 0.4) * 2.0 + 0.4, 0.0, 1.0);
    };
    EXPECT_LE(generatorModelError(compositeGeneratorRed(), shaped), 1);
}

// A map a caller gives (a script's texture, with no file behind it) is the project's
// map: the derived-map pass, which runs whenever the meshes are gathered, kept taking it
// for a map of its own and cleared it (no normal or bump to derive from), so every
// generator drew opaque black; and a new texture in its place changes the generator's
// hash (the slot's hash stood still, as a derived map's does until it is made again).
TEST_F(EffectGeneratorGpu, AMapACallerGaveOutlivesTheDerivedMapsAndItsHashFollowsIt)
{
    EffectOcclusion* e = replaceGenerator<EffectOcclusion>(effectTypeCode("gOCC"), nullptr);
    ASSERT_NE(e, nullptr);
    auto grey = [](uint8_t v) {
        return [v](uint32_t, uint32_t) { return std::array<uint8_t, 4>{v, v, v, 255}; };
    };
    giveGeneratorMap(INPUT_AO, grey(200));
    const uint64_t first = e->getHash(uint32_t(testing::kEffectGpuAlbedo), UDIMTile{0, 0});
    BumpToNormalShaders shaders;
    renderMissingInputMaps(*project, shaders);
    InputMap* map = project->getInputMap(INPUT_AO, false);
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->valid(UDIMTile{0, 0})) << "the derived maps let the caller's map go";
    EXPECT_FALSE(map->isGenerated());
    EXPECT_LE(generatorModelError(compositeGeneratorRed(), [](double, double) { return 200.0 / 255.0; }), 1);

    giveGeneratorMap(INPUT_AO, grey(100));
    EXPECT_NE(e->getHash(uint32_t(testing::kEffectGpuAlbedo), UDIMTile{0, 0}), first);
    renderMissingInputMaps(*project, shaders);
    EXPECT_LE(generatorModelError(compositeGeneratorRed(), [](double, double) { return 100.0 / 255.0; }), 1);

    // Cleared, the slot is the project's own again.
    project->getInputMap(INPUT_AO, false)->clearMap();
    EXPECT_TRUE(project->getInputMap(INPUT_AO, false)->isGenerated());
}

// The processor's sharpen on a 512-wide grey step map under the 64-wide tile: a negative
// value blurs the map in a prepass (the processor's Gaussian taps along x, then y, read
// bilinearly), a positive one sharpens in the pass (m + 3s (m - the mean of the eight
// kernel taps)); both against CPU models of those formulas.
TEST_F(EffectGeneratorGpu, SharpenBlursInAPrepassOrSharpensInThePass)
{
    constexpr uint32_t kMap = 512;
    // The edge lies on the texel the tile's column 32 reads (260), between two greys, so
    // both the blur and the overshoot of sharpening show.
    auto step = [](int32_t x) { return x < 260 ? 64.0 / 255.0 : 192.0 / 255.0; };
    {
        std::vector<uint8_t> texels(size_t(kMap) * kMap * 4);
        for (uint32_t y = 0; y < kMap; ++y)
            for (uint32_t x = 0; x < kMap; ++x) {
                const uint8_t v = uint8_t(std::lround(step(int32_t(x)) * 255.0));
                const uint8_t bgra[4] = {v, v, v, 255};
                std::copy(bgra, bgra + 4, texels.begin() + (size_t(y) * kMap + x) * 4);
            }
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kMap, kMap, false, false);
        desc.renderTarget = desc.loadStore = false;
        rux::TextureData data;
        data.mips[0] = texels.data();
        data.rowPitch[0] = kMap * 4;
        data.slicePitch[0] = kMap * kMap * 4;
        const rux::TextureData levels[1] = {data};
        SmartReference<TextureResource> texture =
            TextureResource::createFromData(desc, Slice<const rux::TextureData>(levels, 1), 0, 1001);
        ASSERT_TRUE(texture);
        InputMap* map = project->getInputMap(0, false);
        ASSERT_NE(map, nullptr);
        map->enabled = map->shown = true;
        map->setMap(TextureResourceSet::create(texture));
    }
    rux::TextureDesc mapDesc;
    mapDesc.width = mapDesc.height = uint16_t(kMap);

    for (float sharpen : {-1.0f, -0.6f, 0.8f}) {
        SCOPED_TRACE(sharpen);
        EffectOcclusion settings;
        settings.processor.sharpen = sharpen;
        EffectOcclusion* e = replaceGenerator<EffectOcclusion>(effectTypeCode("gOCC"), &settings);
        ASSERT_NE(e, nullptr);
        uint32_t count = 0;
        vec2 offsets[InputMapProcessor::kMaxTaps];
        float weights[InputMapProcessor::kMaxTaps];
        e->processor.fillBlurKernel(mapDesc, count, offsets, weights);
        // Each model outlives its branch: it keeps its own copy of its sampler.
        std::function<double(double, double)> model;
        if (sharpen < 0.0f) {
            // Along x only: the map is constant down its columns, so the y run keeps it.
            auto bilinear = [&](double position) {
                const double f = position - 0.5;
                const double lo = std::floor(f), t = f - lo;
                const int32_t a = std::clamp(int32_t(lo), 0, int32_t(kMap) - 1);
                const int32_t b = std::clamp(int32_t(lo) + 1, 0, int32_t(kMap) - 1);
                return step(a) * (1.0 - t) + step(b) * t;
            };
            model = [&, count, bilinear](double u, double) {
                const double x = std::floor(u * kMap) + 0.5;
                double sum = 0.0;
                for (uint32_t i = 0; i < count; ++i)
                    sum += weights[i] * bilinear(x + offsets[i].x * kMap);
                return sum;
            };
        } else {
            auto nearest = [&](double u) { return step(std::clamp(int32_t(std::floor(u * kMap)), 0, int32_t(kMap) - 1)); };
            model = [&, sharpen, nearest](double u, double) {
                const double m = nearest(u);
                double mean = 0.0;
                for (uint32_t i = 0; i < 8; ++i)
                    mean += nearest(u + offsets[i].x);
                return m + 3.0 * sharpen * (m - mean / 8.0);
            };
        }
        const std::vector<int> red = compositeGeneratorRed();
        EXPECT_LE(generatorModelError(red, model), 2);
        // Sharpening overshoots at the edge. (The processor's blur spreads by |sharpen| /
        // 256 of the map, two texels here, too little to show against 8-bit levels; its
        // model above still checks the prepass's arithmetic and that its result is read.)
        if (sharpen > 0.0f) {
            EXPECT_GT(generatorModelError(red, [&](double u, double) { return step(int32_t(std::floor(u * kMap))); }),
                      8);
        }
        EXPECT_EQ(e->readBlurredMap(UDIMTile{0, 0}), sharpen < 0.0f) << "only a blur runs the prepass";
        // Its two half-float textures of the map's size are the graph's, not the effect's.
        ProjectVRAMDetails details;
        e->collectVRAMDetails(&details);
        EXPECT_EQ(details.categoryBytes[ProjectVRAMDetails::kCategoryOther], 0u);
    }
    // Without the compositor's recorder the processor records no prepass: the map is
    // read as it is (unblurred).
    InputMapProcessor::prepassRecorder = nullptr;
    EffectOcclusion settings;
    settings.processor.sharpen = -1.0f;
    EffectOcclusion* e = replaceGenerator<EffectOcclusion>(effectTypeCode("gOCC"), &settings);
    ASSERT_NE(e, nullptr);
    EXPECT_LE(generatorModelError(compositeGeneratorRed(), [&](double u, double) {
                  return step(std::clamp(int32_t(std::floor(u * kMap)), 0, int32_t(kMap) - 1));
              }),
              2);
    EXPECT_FALSE(e->readBlurredMap(UDIMTile{0, 0}));
}

TEST_F(EffectGeneratorGpu, DirtFollowsTheOcclusionWithTheOtherMapsMissing)
{
    EffectDirtGenerator settings;
    settings.triplanarGrunge = false;
    ASSERT_NE(replaceGenerator<EffectDirtGenerator>(effectTypeCode("DIRT"), &settings), nullptr);
    EXPECT_LE(generatorModelError(compositeGeneratorRed(), [](double, double) { return 0.0; }), 0)
        << "no maps: no dirt";

    bakeGeneratorMap(0, [](uint32_t x, uint32_t) {
        const uint8_t v = uint8_t(4 * x);
        return std::array<uint8_t, 4>{v, v, v, 255};
    });
    ASSERT_NE(replaceGenerator<EffectDirtGenerator>(effectTypeCode("DIRT"), &settings), nullptr);
    // Occlusion inverted by default: dark corners gather dirt. Crevice and direction
    // are off without their maps.
    const uint32_t n = testing::kEffectGpuTileSide;
    EXPECT_LE(generatorModelError(compositeGeneratorRed(),
                                  [](double u, double) { return 1.0 - 4.0 * std::floor(u * n) / 255.0; }),
              1);
}

TEST_F(EffectGeneratorGpu, ScratchAddsTheOcclusionWithoutItsTextures)
{
    bakeGeneratorMap(0, [](uint32_t x, uint32_t) {
        const uint8_t v = uint8_t(4 * x);
        return std::array<uint8_t, 4>{v, v, v, 255};
    });
    EffectScratchGenerator settings;
    settings.occlusionMode = 2; // Add: with no edges (no curvature map) the occlusion itself
    ASSERT_NE(replaceGenerator<EffectScratchGenerator>(effectTypeCode("SCRT"), &settings), nullptr);
    const uint32_t n = testing::kEffectGpuTileSide;
    EXPECT_LE(generatorModelError(compositeGeneratorRed(),
                                  [](double u, double) { return 4.0 * std::floor(u * n) / 255.0; }),
              1);
    // A stored mode outside the six switches the occlusion off: nothing remains.
    settings.occlusionMode = 3;
    ASSERT_NE(replaceGenerator<EffectScratchGenerator>(effectTypeCode("SCRT"), &settings), nullptr);
    EXPECT_LE(generatorModelError(compositeGeneratorRed(), [](double, double) { return 0.0; }), 0);
}

// Sharpness shapes the dirt and scratch masks before the ramp: above 0 the post pass
// sharpens the mask with the processor's taps, below 0 it reads the processor's blur of
// the mask, drawn between the two steps. On a 256 tile the sharpening taps reach the
// next row (9/4096 of the tile, 0.56 texels), while the blur's spread there is under a
// texel, so its Gaussian keeps the centre tap alone: the blur case checks that the
// blurred copy is read and holds the mask.
TEST_F(EffectGeneratorGpu, DirtAndScratchSharpnessShapesTheMaskBeforeTheRamp)
{
    constexpr uint32_t kSide = 256;
    resizeTile(kSide);
    // Occlusion 64 above row 128 and 192 from it: one edge across the rows.
    auto ao = [](uint32_t y) { return y < kSide / 2 ? 64.0 / 255.0 : 192.0 / 255.0; };
    bakeGeneratorMap(
        0,
        [&](uint32_t, uint32_t y) {
            const uint8_t v = uint8_t(std::lround(ao(y) * 255.0));
            return std::array<uint8_t, 4>{v, v, v, 255};
        },
        kSide);
    auto aoAt = [&](double v) { return ao(uint32_t(std::clamp(int32_t(std::floor(v * kSide)), 0, int32_t(kSide) - 1))); };
    struct Case {
        const char* generator;
        float sharpen;
    };
    for (const Case& c : {Case{"DIRT", 1.0f}, Case{"DIRT", -1.0f}, Case{"DIRT", 0.0f}, Case{"SCRT", 1.0f},
                          Case{"SCRT", -1.0f}}) {
        SCOPED_TRACE(std::string(c.generator) + " sharpen " + std::to_string(c.sharpen));
        const bool dirt = std::string(c.generator) == "DIRT";
        // Dirt with only an occlusion map is its inverse (occlusion inverted by default);
        // scratch adding its occlusion to no edges is the occlusion itself.
        auto mask = [&](double v) { return dirt ? 1.0 - aoAt(v) : aoAt(v); };
        InputMapProcessor processor;
        processor.sharpen = c.sharpen;
        bool blurRead = false;
        if (dirt) {
            EffectDirtGenerator settings;
            settings.triplanarGrunge = false;
            settings.processor.sharpen = c.sharpen;
            ASSERT_NE(replaceGenerator<EffectDirtGenerator>(effectTypeCode("DIRT"), &settings), nullptr);
        } else {
            EffectScratchGenerator settings;
            settings.occlusionMode = 2;
            settings.processor.sharpen = c.sharpen;
            ASSERT_NE(replaceGenerator<EffectScratchGenerator>(effectTypeCode("SCRT"), &settings), nullptr);
        }
        const std::vector<int> red = compositeGeneratorRed();
        ASSERT_EQ(red.size(), size_t(kSide) * kSide);
        if (dirt)
            blurRead = dynamic_cast<EffectDirtGenerator*>(project->getRootLayer()->colorChildren[0]->effect.get())
                           ->readBlurredMask();
        else
            blurRead = dynamic_cast<EffectScratchGenerator*>(project->getRootLayer()->colorChildren[0]->effect.get())
                           ->readBlurredMask();
        EXPECT_EQ(blurRead, c.sharpen < 0.0f);
        uint32_t count = 0;
        vec2 offsets[InputMapProcessor::kMaxTaps];
        float weights[InputMapProcessor::kMaxTaps];
        processor.fillBlurKernel(rux::TextureDesc(), count, offsets, weights);
        // m + 3 s (m - mean of the eight taps), read nearest like the shader.
        auto model = [&](double, double v) {
            const double m = mask(v);
            if (c.sharpen <= 0.0f)
                return m;
            double mean = 0.0;
            for (uint32_t i = 0; i < 8; ++i)
                mean += mask(v + offsets[i].y);
            return m + 3.0 * c.sharpen * (m - mean / 8.0);
        };
        EXPECT_LE(generatorModelError(red, model), 2);
        if (c.sharpen > 0.0f) {
            EXPECT_GT(generatorModelError(red, [&](double, double v) { return mask(v); }), 8)
                << "sharpening overshoots along the edge";
        }
    }
}

TEST_F(EffectGeneratorGpu, DirectionFollowsTheObjectNormals)
{
    // Left half faces up (0, 1, 0), right half front (0, 0, 1), encoded n * 0.5 + 0.5.
    const uint32_t half = testing::kEffectGpuTileSide / 2;
    bakeGeneratorMap(EffectDirection::kNormalObjectMap, [](uint32_t x, uint32_t) {
        return x < half ? std::array<uint8_t, 4>{128, 255, 128, 255} : std::array<uint8_t, 4>{128, 128, 255, 255};
    });
    struct Case {
        EffectDirection::Type type;
        double left, right;
    };
    const Case cases[] = {{EffectDirection::UpDown, 1.0, 0.5}, {EffectDirection::FrontBack, 0.5, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        EffectDirection settings;
        settings.setDirectionType(c.type);
        ASSERT_NE(replaceGenerator<EffectDirection>(effectTypeCode("gDIR"), &settings), nullptr);
        const std::vector<int> red = compositeGeneratorRed();
        // 8-bit normals: 128 decodes to 0.0039 off zero, a level at most.
        EXPECT_LE(generatorModelError(red, [&c](double u, double) {
                      return u * testing::kEffectGpuTileSide < half ? c.left : c.right;
                  }),
                  1);
    }
}

// The configuration of a pass carries the maps it reads: a generator's own map, the
// Normal map under tri-planar and planar projections (with the scale and bias that give
// -1..1, green flipped for a left-handed project), nothing for a map missing on the tile.
TEST_F(EffectGeneratorGpu, ConfigurationsCarryTheInputMapsTheirPassesRead)
{
    constexpr uint32_t kAO = 0, kNormal = 2;
    EffectOcclusion* e = replaceGenerator<EffectOcclusion>(effectTypeCode("gOCC"), nullptr);
    ASSERT_NE(e, nullptr);
    PaintingTileDesc desc;
    desc.width = desc.height = testing::kEffectGpuTileSide;
    const PaintingTile tile(desc, false, project.get());
    auto configured = [&](uint32_t mode) {
        LayerRenderConfig config(testing::kEffectGpuAlbedo, ChannelFormat(4, 8, true), tile, e->getUID());
        config.projectorMode = mode;
        e->configureInputs(config);
        return config.inputMapStage;
    };
    EXPECT_EQ(configured(1).getInputMask(), 0u) << "no map baked";

    bakeGeneratorMap(kAO, [](uint32_t x, uint32_t) { return std::array<uint8_t, 4>{uint8_t(x), 0, 0, 255}; });
    bakeGeneratorMap(kNormal, [](uint32_t, uint32_t) { return std::array<uint8_t, 4>{128, 128, 255, 255}; });
    const InputMapStage uv = configured(1);
    EXPECT_EQ(uv.getInputMask(), 1u << kAO) << "UV placement reads no normals";
    EXPECT_EQ(uv.getTexture(kAO), project->getInputMap(kAO, false)->getValidTexture(UDIMTile{}));
    EXPECT_EQ(uv.getFormat(kAO), uint8_t(uv.getTexture(kAO)->getDesc().format));
    EXPECT_EQ(uv.getScale(kAO), vec4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(uv.getBias(kAO), vec4(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(configured(4).getInputMask(), 1u << kAO) << "3D placement reads no normals";

    const struct {
        uint32_t mode;
        uint32_t handedness;
        float s;
    } normalCases[] = {{2, 0, 1.0f}, {16, 0, 1.0f}, {128, 0, 1.0f}, {2, 1, -1.0f}};
    for (const auto& c : normalCases) {
        SCOPED_TRACE(c.mode * 10 + c.handedness);
        project->options.thands = c.handedness;
        const InputMapStage stage = configured(c.mode);
        EXPECT_EQ(stage.getInputMask(), (1u << kAO) | (1u << kNormal));
        EXPECT_EQ(stage.getTexture(kNormal), project->getInputMap(kNormal, false)->getValidTexture(UDIMTile{}));
        EXPECT_EQ(stage.getScale(kNormal), vec4(2.0f, 2.0f * c.s, 2.0f, 2.0f));
        EXPECT_EQ(stage.getBias(kNormal), vec4(-1.0f, -c.s, -1.0f, -1.0f));
    }
    project->options.thands = 0;

    // A map switched off since empties its entry; ids past the 30 maps are refused.
    InputMapStage stage = configured(2);
    project->getInputMap(kNormal, false)->enabled = false;
    EXPECT_FALSE(stage.add(kNormal, project->getInputMap(kNormal, false), UDIMTile{}));
    EXPECT_EQ(stage.getInputMask(), 1u << kAO);
    EXPECT_EQ(stage.getTexture(kNormal), nullptr);
    EXPECT_EQ(stage.getScale(kNormal), vec4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(stage.add(30, project->getInputMap(kAO, false), UDIMTile{}));
    EXPECT_EQ(stage.getTexture(30), nullptr);
}

// The stage's binding on the device: a probe reads the Normal map through the names the
// stage binds and gives back value x scale + bias (green flipped for a left-handed
// project) and the format code (2: four components).
TEST_F(EffectGeneratorGpu, TheInputMapStageBindsItsMapsUnderTheirNames)
{
    using namespace rux::literals;
    constexpr uint32_t kNormal = 2;
    constexpr int32_t kSide = int32_t(testing::kEffectGpuTileSide);
    bakeGeneratorMap(kNormal, [](uint32_t x, uint32_t y) {
        return std::array<uint8_t, 4>{uint8_t(4 * x), uint8_t(4 * y), 255, 255};
    });
    ShaderResourceDesc programDesc;
    SmartReference<ShaderResource> probe = ShaderResource::create("data/shader/paint/layer/inputmapprobe.comp", programDesc);
    ASSERT_TRUE(probe && probe->finalize());
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(kSide);
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    desc.loadStore = true;
    rux::Texture target;
    ASSERT_TRUE(target.create(desc));
    for (uint32_t handedness : {0u, 1u}) {
        SCOPED_TRACE(handedness);
        project->options.thands = handedness;
        InputMapStage stage;
        ASSERT_TRUE(stage.add(kNormal, project->getInputMap(kNormal, true), UDIMTile{}));
        {
            rux::OutputDesc od;
            od.loadStoreAttachments[0].texture = &target;
            rux::Output output;
            ASSERT_TRUE(output.create(od));
            rux::Render::setOutput(&output);
            rux::Render::setShader(&probe->getShader());
            stage.bindShaderParams();
            const int32_t size[2] = {kSide, kSide};
            rux::Render::setParam2i("uProbeSize"_sp, size);
            rux::Render::dispatch(uint32_t(kSide) / 8, uint32_t(kSide) / 8, 1);
            rux::Render::setShader(nullptr);
            rux::Render::setOutput(nullptr);
            rux::Render::finish();
        }
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(target, false);
        ASSERT_TRUE(back);
        const float s = handedness ? -1.0f : 1.0f;
        double worst = 0.0;
        int wrongFormat = 0;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                float got[4];
                std::memcpy(got, back->getData() + size_t(y) * back->getRowSize() + size_t(x) * 16, sizeof got);
                const double r = 4.0 * x / 255.0, g = 4.0 * y / 255.0;
                worst = std::max({worst, std::fabs(got[0] - (2.0 * r - 1.0)), std::fabs(got[1] - s * (2.0 * g - 1.0)),
                                  std::fabs(got[2] - 1.0)});
                wrongFormat += got[3] != 2.0f;
            }
        EXPECT_LE(worst, 1e-5);
        EXPECT_EQ(wrongFormat, 0);
    }
    project->options.thands = 0;
}

} // namespace
} // namespace qorv
