// On the device (lavapipe): a generator reproduces a ramp occlusion map through the
// identity ramp, shapes it with the processor, and yields opaque black without a map.
#include "effects/EffectGenerator.h"
#include "effects/EffectMappedGpuTest.h"

#include "texproject/InputMap.h"

namespace qorv {
namespace {

class EffectGeneratorGpu : public testing::EffectMappedGpu {
protected:
    // An AO map whose texel column x holds 4x / 255.
    void bakeRampOcclusion()
    {
        const uint32_t n = testing::kEffectGpuTileSide;
        std::vector<uint8_t> texels(size_t(n) * n * 4);
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x)
                for (uint32_t c = 0; c < 4; ++c)
                    texels[(size_t(y) * n + x) * 4 + c] = uint8_t(c == 3 ? 255 : 4 * x);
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
        InputMap* map = project->getInputMap(0, false);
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

    bakeRampOcclusion();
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

} // namespace
} // namespace qorv
