// On the device (lavapipe): a generator reproduces a ramp occlusion map through the
// identity ramp, shapes it with the processor, and yields opaque black without a map;
// the direction generator follows the normals; the dirt and scratch generators'
// occlusion parts.
#include "effects/EffectDirtGenerator.h"
#include "effects/EffectGenerator.h"
#include "effects/EffectScratchGenerator.h"
#include "effects/EffectMappedGpuTest.h"

#include "texproject/InputMap.h"

namespace qorv {
namespace {

class EffectGeneratorGpu : public testing::EffectMappedGpu {
protected:
    // An input map of the tile's size whose texel (x, y) holds texel(x, y) as RGBA.
    template <class Texel>
    void bakeGeneratorMap(uint32_t id, const Texel& texel)
    {
        const uint32_t n = testing::kEffectGpuTileSide;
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
        SmartReference<TextureResource> texture =
            TextureResource::createFromData(desc, Slice<const rux::TextureData>(levels, 1), 0, 1001);
        ASSERT_TRUE(texture);
        InputMap* map = project->getInputMap(id, false);
        ASSERT_NE(map, nullptr);
        map->enabled = map->shown = true;
        map->setMap(TextureResourceSet::create(texture));
    }
};

TEST_F(EffectGeneratorGpu, OcclusionFollowsItsMapOrIsBlackWithout)
{
    EffectOcclusion* e = replaceGenerator<EffectOcclusion>(effectTypeCode("gOCC"), nullptr);
    ASSERT_NE(e, nullptr);
    const std::vector<int> none = compositeGeneratorRed();
    EXPECT_LE(generatorModelError(none, [](double, double) { return 0.0; }), 0) << "no map: opaque black";

    // Column x holds 4x / 255.
    bakeGeneratorMap(0, [](uint32_t x, uint32_t) {
        const uint8_t v = uint8_t(4 * x);
        return std::array<uint8_t, 4>{v, v, v, 255};
    });
    const uint32_t n = testing::kEffectGpuTileSide;
    auto ramp = [n](double u, double) { return 4.0 * std::floor(u * n) / 255.0; };
    e = replaceGenerator<EffectOcclusion>(effectTypeCode("gOCC"), nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_LE(generatorModelError(compositeGeneratorRed(), ramp), 1);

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
                                  [n](double u, double) { return 1.0 - 4.0 * std::floor(u * n) / 255.0; }),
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
                                  [n](double u, double) { return 4.0 * std::floor(u * n) / 255.0; }),
              1);
    // A stored mode outside the six switches the occlusion off: nothing remains.
    settings.occlusionMode = 3;
    ASSERT_NE(replaceGenerator<EffectScratchGenerator>(effectTypeCode("SCRT"), &settings), nullptr);
    EXPECT_LE(generatorModelError(compositeGeneratorRed(), [](double, double) { return 0.0; }), 0);
}

TEST_F(EffectGeneratorGpu, DirectionFollowsTheObjectNormals)
{
    // Left half faces up (0, 1, 0), right half front (0, 0, 1), encoded n * 0.5 + 0.5.
    const uint32_t half = testing::kEffectGpuTileSide / 2;
    bakeGeneratorMap(EffectDirection::kNormalObjectMap, [half](uint32_t x, uint32_t) {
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
        EXPECT_LE(generatorModelError(red, [&c, half](double u, double) {
                      return u * testing::kEffectGpuTileSide < half ? c.left : c.right;
                  }),
                  1);
    }
}

} // namespace
} // namespace qorv
