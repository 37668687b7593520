/*
 * Checks the pyramid arithmetic by itself, then runs the whole filter on the device and judges the
 * pixels that come back. upload makes a load/store float texture, evaluate filters it in place,
 * and download copies it out. stats reduces a picture to its mean and the strength of its fine
 * detail, so before and after can be compared without a stored reference picture. Each device test
 * keeps one filter for several evaluate calls, so reuse of its textures is tested too.
 */
#include "render/post/LocalLaplacianFilter.h"

#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "render/post/PostEffect.h"
#include "rux/src/Buffer.h"
#include "render/PassTestSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/TextureDesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qorv {
namespace {

TEST(LocalLaplacianLevels, PyramidLevelCounts)
{
    // 1920 x 1080 goes by the larger side: log2(1920) is about 10.9, floored to 10, plus one makes
    // 11. 129 x 3 has 8 levels like 128 x 128, since the next level comes at 256.
    const struct {
        uint32_t w, h, levels;
    } rows[] = {{1, 1, 1}, {2, 1, 2}, {1920, 1080, 11}, {128, 128, 8}, {129, 3, 8}, {1, 1024, 11}, {0, 0, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(internal::ImagePyramid::levelCount(r.w, r.h), r.levels) << r.w << " x " << r.h;
}

TEST(LocalLaplacianLevels, Linspace)
{
    EXPECT_EQ(internal::linspace(0, 1, 3), (std::vector<float>{0, 0.5f, 1}));
    EXPECT_EQ(internal::linspace(2, 2, 1), (std::vector<float>{2}));
    EXPECT_TRUE(internal::linspace(0, 1, 0).empty());
    EXPECT_TRUE(internal::linspace(0, 1, -4).empty());
}

using Pixels = std::vector<float>;  // RGBA, row 0 first

struct GpuImage {
    rux::Texture texture;
    uint32_t width = 0, height = 0;
};

// Asks for load/store use, which evaluate needs to write its result back. w and h must fit in 16
// bits, as the description stores them so.
bool upload(GpuImage& image, const Pixels& pixels, uint32_t w, uint32_t h)
{
    rux::TextureDesc desc;
    desc.width = (uint16_t)w;
    desc.height = (uint16_t)h;
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    desc.loadStore = true;
    image.width = w;
    image.height = h;
    return image.texture.create(desc, pixels.data());
}

// Returns an empty vector when mapping fails, so callers check the size before they index the
// result.
Pixels download(rux::Texture& texture)
{
    const uint32_t w = texture.getDesc().width, h = texture.getDesc().height;
    Pixels out((size_t)w * h * 4);
    rux::MappedTexture mapped = texture.map(rux::BUFFER_MAP_READ);
    if (!mapped.data)
        return {};
    // Mapped rows start rowPitch bytes apart, which can be more than the w * 16 bytes of pixels,
    // so each row is copied by itself.
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(out.data() + (size_t)y * w * 4, (const uint8_t*)mapped.data + (size_t)y * mapped.rowPitch, w * 16);
    texture.unmap();
    return out;
}


float luminance(const Pixels& p, size_t i)
{
    return 0.2126f * p[i * 4] + 0.7152f * p[i * 4 + 1] + 0.0722f * p[i * 4 + 2];
}

struct Stats {
    float mean = 0;
    float highPassRms = 0;  // pixel minus its 3 x 3 mean, over the inner pixels
};

// A pixel's difference from its 3 x 3 mean is zero on flat areas and on an even ramp, so
// highPassRms responds to the checker texture and the hard edge. Border pixels are left out
// because their box would leave the picture; both sides must be at least 3 for n to be above zero.
Stats stats(const Pixels& p, uint32_t w, uint32_t h)
{
    Stats s;
    double sum = 0, sq = 0;
    size_t n = 0;
    for (size_t i = 0; i < (size_t)w * h; ++i)
        sum += luminance(p, i);
    for (uint32_t y = 1; y + 1 < h; ++y)
        for (uint32_t x = 1; x + 1 < w; ++x) {
            double box = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    box += luminance(p, (size_t)(y + dy) * w + (x + dx));
            const double d = luminance(p, (size_t)y * w + x) - box / 9.0;
            sq += d * d;
            ++n;
        }
    s.mean = (float)(sum / ((double)w * h));
    s.highPassRms = (float)std::sqrt(sq / (double)n);
    return s;
}

// 128 x 128: a left-to-right ramp of warm grey, a hard vertical edge at a quarter, and a
// fine checker texture of small amplitude over everything; alpha 0.5 to see it kept.
Pixels llfInput(uint32_t w, uint32_t h)
{
    Pixels p((size_t)w * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // The ramp runs from 0.1 to 0.6. With w = 128 the darkened quarter ends at x = 31 with
            // about 0.067, and x = 32 starts at about 0.226, which makes the hard edge.
            float base = 0.1f + 0.5f * (float)x / (float)(w - 1);
            if (x < w / 4)
                base *= 0.3f;
            const float detail = ((x / 2 + y / 2) % 2 ? 1.06f : 0.94f);
            const float v = base * detail;
            float* px = &p[((size_t)y * w + x) * 4];
            px[0] = v * 1.1f;
            px[1] = v;
            // Blue is 0.8 times green at every pixel, the ratio the test looks for after
            // filtering.
            px[2] = v * 0.8f;
            px[3] = 0.5f;
        }
    return p;
}

class LocalLaplacianGpu : public rux::test::GpuTest {
protected:
    // The registry keeps the filter's programs; they go before the device does.
    static void TearDownTestSuite()
    {
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
    }
};

TEST_F(LocalLaplacianGpu, ClarityRaisesLocalContrastAndKeepsTheMean)
{
    const uint32_t w = 128, h = 128;
    const Pixels in = llfInput(w, h);
    passtest::writeJudgedImage(in, w, h, "llf_in");
    const Stats before = stats(in, w, h);

    SmartReference<LocalLaplacianFilter> filter = new LocalLaplacianFilter();
    const struct {
        const char* name;
        float clarity;
    } cases[] = {{"llf_out", 1.0f}, {"llf_zero", 0.0f}, {"llf_soft", -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // evaluate writes over its input, so each case starts from a fresh upload of the same
        // pixels.
        GpuImage image;
        ASSERT_TRUE(upload(image, in, w, h));
        PostEffect fx;
        fx.clarity = c.clarity;
        LLFOptions options;
        options.input = &image.texture;
        filter->evaluate(fx, options);
        // Still 1 in the second and third case, because this count covers one evaluate and does
        // not add up.
        EXPECT_EQ(filter->getCounts().finalize, 1u);
        const Pixels out = download(image.texture);
        ASSERT_EQ(out.size(), in.size());
        passtest::writeJudgedImage(out, w, h, c.name);
        const Stats after = stats(out, w, h);
        std::printf("%s: mean %g -> %g, high-pass RMS %g -> %g\n", c.name, before.mean, after.mean,
                    before.highPassRms, after.highPassRms);
        EXPECT_NEAR(after.mean, before.mean, 0.01f * before.mean);
        if (c.clarity > 0) {
            EXPECT_GE(after.highPassRms, 1.2f * before.highPassRms);
        } else if (c.clarity < 0) {
            EXPECT_LE(after.highPassRms, 0.8f * before.highPassRms);
        } else {
            // No clarity: the pyramid collapses back to the input, up to half-float steps.
            double worst = 0;
            // The error is relative, but the divisor is at least 0.05: the darkest blue, about
            // 0.023, may be off by 0.0005 instead of being held to less than half of that.
            for (size_t i = 0; i < in.size(); ++i)
                worst = std::max(worst, (double)std::fabs(out[i] - in[i]) / std::max(in[i], 0.05f));
            EXPECT_LT(worst, 0.01);
        }
        // Colour and alpha ride along: hue ratios and alpha as they were.
        for (size_t i = 0; i < (size_t)w * h; i += 97) {
            // The colour companion is stored as R11G11B10: blue keeps 5 mantissa bits.
            EXPECT_NEAR(out[i * 4 + 2] / out[i * 4 + 1], 0.8f, 0.02f) << i;
            // Alpha is compared exactly, as 0.5 has an exact float form. The step of 97 shares no
            // factor with the width 128, so the samples reach every column.
            EXPECT_EQ(out[i * 4 + 3], 0.5f);
        }
    }
}

TEST_F(LocalLaplacianGpu, SizesCountsAndReuse)
{
    SmartReference<LocalLaplacianFilter> filter = new LocalLaplacianFilter();
    ASSERT_EQ(filter->getRemapLevels().size(), 10u);
    EXPECT_EQ(filter->getRemapLevels()[0], 0.0f);
    EXPECT_NEAR(filter->getRemapLevels()[9], 1.0f, 1e-6f);
    PostEffect fx;
    fx.clarity = 0.5f;

    // A null or destroyed input leaves everything alone.
    LLFOptions none;
    filter->evaluate(fx, none);
    // This texture is default-constructed and never passed to upload, which makes it the invalid
    // input.
    GpuImage destroyed;
    none.input = &destroyed.texture;
    filter->evaluate(fx, none);
    EXPECT_EQ(filter->getCounts().resizes, 0u);
    EXPECT_EQ(filter->getCounts().luma, 0u);

    // The rows depend on their order, since resizes adds up while the other counts start again
    // with each evaluate. With L levels there are kRemapLevels * (L - 1) evaluate dispatches and L
    // - 1 collapse dispatches, so 5 levels give 40 and 4.
    const struct {
        uint32_t w, h, levels, resizes, evaluateMip, reconstruct;
    } rows[] = {
        {1, 1, 1, 1, 0, 0},           // one level: no evaluate or collapse, luma and finalize still
        {20, 12, 5, 2, 10 * 4, 4},    // 20 x 12 -> 10 x 6 -> 5 x 3 -> 2 x 1 -> 1 x 1
        {20, 12, 5, 2, 10 * 4, 4},    // same size: nothing remade
        {20, 13, 5, 3, 10 * 4, 4},    // only the height changes: remade
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + " x " + std::to_string(r.h));
        GpuImage image;
        ASSERT_TRUE(upload(image, Pixels((size_t)r.w * r.h * 4, 0.25f), r.w, r.h));
        LLFOptions options;
        options.input = &image.texture;
        filter->evaluate(fx, options);
        EXPECT_EQ(filter->getLevelCount(), r.levels);
        EXPECT_EQ(filter->getCounts().resizes, r.resizes);
        EXPECT_EQ(filter->getCounts().evaluateMip, r.evaluateMip);
        EXPECT_EQ(filter->getCounts().reconstruct, r.reconstruct);
        EXPECT_EQ(filter->getCounts().luma, 1u);
        EXPECT_EQ(filter->getCounts().finalize, 1u);
        // A flat image has no detail to change.
        const Pixels out = download(image.texture);
        ASSERT_FALSE(out.empty());
        EXPECT_NEAR(out[0], 0.25f, 0.003f);
    }
}

}  // namespace
}  // namespace qorv
