// On the device (lavapipe): the checkered effect's layout texel by texel against the
// pattern evaluated here, its intensity, and its warp against the noise evaluated here
// from the formulas of the shaders' procedural header.
#include "effects/EffectCheckered.h"
#include "effects/EffectFactory.h"
#include "effects/EffectGpuTestSupport.h"
#include "effects/ProceduralTestModel.h"
#include "image/codecs/ImageLoader.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qorv {
namespace {

using testing::kEffectGpuAlbedo;
using testing::kEffectGpuBlendStandard;
using testing::kEffectGpuTileSide;

// The header's functions themselves on the device, texel by texel against the CPU
// formulas: the hash exactly, noise and cellular distance within float rounding. With
// $LANTRIX_TEST_IMAGES set the three grids are kept as fx_pcg4d, fx_perlin and
// fx_worley_f1 (EXR, the value in red, green and blue; row y is image row y from the top).
class ProceduralHeaderGpu : public rux::test::GpuTest {};

// One compute dispatch stores three results per texel, the hash in red, the noise in green and the
// cellular distance in blue. The loop after the download works out the same three on the CPU.
TEST_F(ProceduralHeaderGpu, TheHeadersFunctionsFollowTheirFormulas)
{
    using namespace rux::literals;
    using namespace testing;
    // Has to be a multiple of 8: the dispatch below divides it by 8 as an integer, so 64 gives 8
    // groups per axis, while 60 would give 7 and lose the remainder.
    constexpr int32_t kSide = 64;
    constexpr uint32_t kSeed = 700;
    ShaderResourceDesc programDesc;
    SmartReference<ShaderResource> program =
        ShaderResource::create("data/shader/paint/layer/proceduralprobe.comp", programDesc);
    ASSERT_TRUE(program && program->finalize());
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(kSide);
    // Full floats, because the hash is compared for equality and the noise to 1e-5; an 8-bit
    // target would round to steps of about 0.004.
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    desc.loadStore = true;
    rux::Texture target;
    ASSERT_TRUE(target.create(desc));
    {
        rux::OutputDesc od;
        od.loadStoreAttachments[0].texture = &target;
        rux::Output output;
        ASSERT_TRUE(output.create(od));
        rux::Render::setOutput(&output);
        rux::Render::setShader(&program->getShader());
        rux::Render::setParam1i("uProbeSeed"_sp, int32_t(kSeed));
        const int32_t size[2] = {kSide, kSide};
        rux::Render::setParam2i("uProbeSize"_sp, size);
        rux::Render::dispatch(kSide / 8, kSide / 8, 1);
        rux::Render::setShader(nullptr);
        // The output is unbound while it still exists, since it is destroyed at the end of this
        // scope.
        rux::Render::setOutput(nullptr);
        // The dispatch has to be complete before the texture is read back.
        rux::Render::finish();
    }
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(target, false);
    ASSERT_TRUE(back);
    // The loop below steps 16 bytes per texel and reads four floats, which holds for this format
    // only.
    ASSERT_EQ(back->getFormat(), ImageFormat::RGBA_FLOAT32);
    const char* names[3] = {"fx_pcg4d", "fx_perlin", "fx_worley_f1"};
    std::vector<SmartReference<Image>> kept;
    for (int k = 0; k < 3; ++k)
        kept.push_back(Image::create(ImageDesc(kSide, kSide, ImageFormat::RGBA_FLOAT32), names[k]));
    int hashMisses = 0;
    double noiseWorst = 0.0, cellWorst = 0.0;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            float got[4];
            // Rows are found through getRowSize, as they may be longer than 64 * 16 bytes.
            std::memcpy(got, back->getData() + size_t(y) * back->getRowSize() + size_t(x) * 16, sizeof got);
            const double hash = procModelUnit(procModelPcg4d({uint32_t(x), uint32_t(y), 0u, kSeed})[0]);
            // Texel centres at 8 texels per unit: x = 0 gives 0.0625 and x = 63 gives 7.9375, so
            // the grid crosses 8 lattice cells per axis and no sample falls on a lattice line.
            const double qx = (x + 0.5) / 8.0, qy = (y + 0.5) / 8.0;
            // Widening the float to double is exact, so this equality allows no rounding
            // difference at all.
            hashMisses += double(got[0]) != hash;
            // The third coordinate and the seed have to be the ones the probe shader uses, or the
            // two sides sample different noise.
            noiseWorst = std::max(noiseWorst, std::fabs(got[1] - procModelNoise(qx, qy, 0.25, kSeed)));
            cellWorst = std::max(cellWorst, std::fabs(got[2] - procModelCellular(qx, qy, 1.0, kSeed)[0]));
            for (int k = 0; k < 3; ++k) {
                float* texel = reinterpret_cast<float*>(kept[size_t(k)]->getData() +
                                                        size_t(y) * kept[size_t(k)]->getRowSize() + size_t(x) * 16);
                texel[0] = texel[1] = texel[2] = got[k];
                texel[3] = 1.0f;
            }
        }
    EXPECT_EQ(hashMisses, 0) << "integer hashing agrees exactly";
    // The limits apply to the worst of the 4096 texels, so a single bad one fails the test.
    EXPECT_LE(noiseWorst, 1e-5);
    EXPECT_LE(cellWorst, 1e-5);
    // Without the variable the grids are compared but no file is written.
    if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
        for (int k = 0; k < 3; ++k) {
            const std::string path = std::string(folder) + "/" + names[k] + ".exr";
            EXPECT_TRUE(ImageLoader::writeFile(kept[size_t(k)].get(), path.c_str()));
        }
    }
}

class EffectCheckeredGpu : public testing::EffectProjectGpu {
protected:
    // Returns null when the factory gives no checkered effect, so callers assert first. The raw
    // pointer outlives `made` through the reference that the added layer holds.
    EffectCheckered* addCheckered()
    {
        SmartReference<Effect> made = allocateEffectByType(effectTypeCode("CXRD"), nullptr);
        auto* checkered = dynamic_cast<EffectCheckered*>(made.get());
        if (checkered)
            addEffectLayer(SmartReference<LayerEffect>(made.get()), kEffectGpuBlendStandard, 1.0f);
        return checkered;
    }
    // The red bytes of the whole Albedo tile, row 0 first.
    std::vector<int> compositeCheckeredRed()
    {
        // The tests write the effect's fields directly, without the panel's change callback, so
        // the recomposite has to be requested here.
        project->contentChanged(ChannelBitmask(1u << kEffectGpuAlbedo));
        compositor().gather(ChannelBitmask(1u << kEffectGpuAlbedo), true, 0);
        compositor().render(nullptr, Compositor::Config());
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
        std::vector<int> red;
        // A failed download gives an empty vector; callers check the size before they index it.
        if (!back)
            return red;
        // Row by row, so texel (x, y) is found at y * side + x.
        for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
            for (uint32_t x = 0; x < kEffectGpuTileSide; ++x)
                red.push_back(back->getData()[y * back->getRowSize() + x * 4 + 2]); // BGRA in memory
        return red;
    }
};

TEST_F(EffectCheckeredGpu, LayoutIntensityAndWarpMatchThePatternEvaluatedHere)
{
    EffectCheckered* checkered = addCheckered();
    ASSERT_NE(checkered, nullptr);
    // In UV placement the count is the scale itself, with no halving or quartering.
    checkered->tileCount = 8;
    const uint32_t n = kEffectGpuTileSide;

    // Exact layout: cell (i, j) of 8 x 8 is A (black) when i + j is even.
    std::vector<int> red = compositeCheckeredRed();
    ASSERT_EQ(red.size(), size_t(n * n));
    if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
        SmartReference<Image> kept =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
        ASSERT_TRUE(kept);
        EXPECT_TRUE(ImageLoader::writeFile(kept.get(), (std::string(folder) + "/fx_CXRD_8.png").c_str()));
    }
    int mismatches = 0;
    // x / 8 is the cell index because 8 checks on a 64 texel side are 8 texels wide. Texel (10, 3)
    // lies in cell (1, 0), an odd sum, and so must be 255.
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x)
            mismatches += red[y * n + x] != (((x / 8 + y / 8) & 1) ? 255 : 0);
    EXPECT_EQ(mismatches, 0);

    // Intensity 0.5 moves both colours halfway to their mean; invert swaps them.
    checkered->colorA[kEffectGpuAlbedo] = vec4(0.2f, 0.2f, 0.2f, 1.0f);
    checkered->colorB[kEffectGpuAlbedo] = vec4(0.8f, 0.8f, 0.8f, 1.0f);
    checkered->intensity = 0.5f;
    checkered->invert = true;
    red = compositeCheckeredRed();
    ASSERT_EQ(red.size(), size_t(n * n));
    // The mean of 0.2 and 0.8 is 0.5, so at half intensity A becomes 0.35 and B 0.65. Inverted,
    // cell 0 shows B, about 166, and texel 8, the first of cell 1, shows A, about 89. The
    // tolerance of 1 covers rounding to a byte.
    EXPECT_NEAR(red[0], 0.65 * 255, 1.0);
    EXPECT_NEAR(red[8], 0.35 * 255, 1.0);

    // Warped: deterministic, and each texel clear of a warped cell edge takes the colour
    // the warp evaluated here gives it.
    checkered->intensity = 1.0f;
    // Back to plain black and white at full intensity, so a warped texel is either 0 or 255 and
    // can be compared exactly.
    checkered->invert = false;
    checkered->colorA[kEffectGpuAlbedo] = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    checkered->colorB[kEffectGpuAlbedo] = vec4(1.0f, 1.0f, 1.0f, 1.0f);
    checkered->warpAmount = 1.0f;
    checkered->warpDetail = 0.1f;
    red = compositeCheckeredRed();
    ASSERT_EQ(red.size(), size_t(n * n));
    EXPECT_EQ(compositeCheckeredRed(), red) << "a second composite of the same warp";
    // The same values render derives from the fields: the detail times 50 is 5, and the warp scale
    // is 1 / 8 = 0.125 because proportional warp is off.
    const double s = 8.0, detail = 0.1 * 50.0, scale = 1.0 / s;
    int compared = 0, moved = 0;
    mismatches = 0;
    for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < n; ++x) {
            const double u = (x + 0.5) / n, v = (y + 0.5) / n;
            // Both axes sample the noise at the same unwarped position and differ only in the
            // seed, 1 for u and 2 for v. The warp amount is 1, so no factor for it appears.
            const double wu = u + scale * testing::procModelNoise(detail * u, detail * v, 0.0, 1u);
            const double wv = v + scale * testing::procModelNoise(detail * u, detail * v, 0.0, 2u);
            const double cu = wu * s, cv = wv * s;
            // Distance to the nearest cell edge, measured in checks. Within 0.001 of an edge,
            // float rounding on the device may choose the other cell, so such texels are left out.
            const double edge = std::min(std::abs(cu - std::round(cu)), std::abs(cv - std::round(cv)));
            if (edge < 1e-3)
                continue;
            // The warp can push a coordinate below 0, where a plain cast would round towards zero:
            // -0.3 belongs to cell -1, not 0. The lowest bit gives the right parity for negative
            // sums too.
            const int parity = int(std::floor(cu) + std::floor(cv)) & 1;
            ++compared;
            mismatches += red[y * n + x] != (parity ? 255 : 0);
            // Counts texels whose warped colour differs from the plain layout; without it, a warp
            // that did nothing on both sides would pass.
            moved += parity != int((x / 8 + y / 8) & 1);
        }
    }
    // Keeps the edge test from emptying the comparison: at least nine tenths of the texels must
    // really have been compared.
    EXPECT_GT(compared, int(n * n * 9 / 10));
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(moved, 0) << "the warp moves some texels to the other colour";
}

} // namespace
} // namespace qorv
