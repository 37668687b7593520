#pragma once
// The device fixture of the mapped generators' tests: one generator layer over the
// 64 x 64 Albedo tile of EffectProjectGpu (or another side, resizeTile), replaced by a fresh copy (a new id, so no
// result of an earlier one is reused) for each variant, the whole tile read back, and
// the compositing switches put back after each test.

#include "effects/EffectFactory.h"
#include "effects/EffectGpuTestSupport.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/codecs/ImageLoader.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace qorv::testing {

class EffectMappedGpu : public EffectProjectGpu {
protected:
    void SetUp() override
    {
        EffectProjectGpu::SetUp();
        mSavedPerf = LayerProject::perf;
    }
    void TearDown() override
    {
        LayerProject::perf = mSavedPerf;
        EffectProjectGpu::TearDown();
    }

    // A new effect of the type as the only layer, with the settings of `from` (its
    // stored blocks) when given.
    template <class T>
    T* replaceGenerator(uint32_t code, const T* from)
    {
        project->getRootLayer()->colorChildren.clear();
        SmartReference<Effect> made = allocateEffectByType(code, nullptr);
        T* effect = dynamic_cast<T*>(made.get());
        if (!effect)
            return nullptr;
        if (from) {
            MemoryWriteStream out(8192, 8192);
            {
                Serializer writer(&out, Serializer::HintSceneFile);
                from->write(writer);
            }
            MemoryReadStream in(out.data, int64_t(out.length()));
            Serializer reader(&in, Serializer::HintSceneFile);
            effect->read(reader);
            effect->regenerateUID();
        }
        addEffectLayer(SmartReference<LayerEffect>(made.get()), kEffectGpuBlendStandard, 1.0f);
        return effect;
    }

    // With $LANTRIX_TEST_IMAGES set, the last composited Albedo tile kept as <name>.png.
    void keepCompositedTile(const char* name)
    {
        const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
        if (!folder)
            return;
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
        ASSERT_TRUE(back);
        EXPECT_TRUE(ImageLoader::writeFile(back.get(), (std::string(folder) + "/" + name + ".png").c_str()));
    }

    // The red bytes of the composited Albedo tile, row 0 first.
    std::vector<int> compositeGeneratorRed()
    {
        project->contentChanged(ChannelBitmask(1u << kEffectGpuAlbedo));
        compositor().gather(ChannelBitmask(1u << kEffectGpuAlbedo), true, 0);
        compositor().render(nullptr, Compositor::Config());
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
        std::vector<int> red;
        if (!back)
            return red;
        for (uint32_t y = 0; y < back->getHeight(); ++y)
            for (uint32_t x = 0; x < back->getWidth(); ++x)
                red.push_back(back->getData()[y * back->getRowSize() + x * 4 + 2]); // BGRA in memory
        return red;
    }

    // The tile and its Albedo texture at another side than the fixture's 64, for what
    // shows only on larger tiles (a reach given as a share of the tile).
    void resizeTile(uint32_t side)
    {
        PaintingTileDesc desc;
        desc.width = desc.height = side;
        project->paintingTiles.assign(1, PaintingTile(desc, true, project.get()));
        rux::TextureDesc textureDesc = ChannelFormat(4, 8, false).getTextureDesc(side, side, false, true);
        textureDesc.loadStore = false;
        SmartReference<TextureResource> texture = TextureResource::create(textureDesc, nullptr, 0, 1001);
        ASSERT_TRUE(texture);
        project->setChannelSet(kEffectGpuAlbedo, TextureResourceSet::create(texture));
    }

    // The side of a square tile read back as `red`.
    static uint32_t tileSideOf(const std::vector<int>& red) { return uint32_t(std::lround(std::sqrt(double(red.size())))); }

    // The largest difference, in 8-bit levels, between the tile and the value the
    // model gives each texel centre (u, v) through Albedo's identity ramp, which is
    // blended over sRGB values: the channel stores the value decoded from sRGB.
    template <class Model>
    static int generatorModelError(const std::vector<int>& red, const Model& model)
    {
        const uint32_t n = tileSideOf(red);
        if (n == 0 || red.size() != size_t(n) * n)
            return 256;
        int worst = 0;
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                const double m = std::clamp(double(model((x + 0.5) / n, (y + 0.5) / n)), 0.0, 1.0);
                const double linear = m <= 0.04045 ? m / 12.92 : std::pow((m + 0.055) / 1.055, 2.4);
                worst = std::max(worst, std::abs(red[y * n + x] - int(std::lround(linear * 255.0))));
            }
        return worst;
    }

    // Peak signal-to-noise ratio of the tile against the model, in dB (8-bit levels).
    template <class Model>
    static double generatorModelPSNR(const std::vector<int>& red, const Model& model)
    {
        const uint32_t n = tileSideOf(red);
        if (n == 0 || red.size() != size_t(n) * n)
            return 0.0;
        double squares = 0.0;
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                const double m = std::clamp(double(model((x + 0.5) / n, (y + 0.5) / n)), 0.0, 1.0);
                const double linear = m <= 0.04045 ? m / 12.92 : std::pow((m + 0.055) / 1.055, 2.4);
                const double d = red[y * n + x] - linear * 255.0;
                squares += d * d;
            }
        const double mse = squares / (double(n) * n);
        return mse > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
    }

    static int generatorLargestDifference(const std::vector<int>& a, const std::vector<int>& b)
    {
        if (a.size() != b.size())
            return 256;
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(a[i] - b[i]));
        return worst;
    }

private:
    LayerProject::PerfOptions mSavedPerf;
};

} // namespace qorv::testing
