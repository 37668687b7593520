// On the device: the blur layer against a Gaussian of sigma r / 2 computed here, and
// the sizes that hand the input on unblurred.
#include "effects/EffectBlur.h"
#include "effects/EffectPaint.h"

#include "effects/EffectGpuTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/SparseTextureArray.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace qorv::testing {
namespace {

constexpr uint32_t kBlurSide = kEffectGpuTileSide;

// A pattern of 8 x 8 blocks of differing levels in R, G and B, opaque; BGRA bytes.
std::vector<uint8_t> blurTestPattern()
{
    std::vector<uint8_t> bgra(kBlurSide * kBlurSide * 4);
    for (uint32_t y = 0; y < kBlurSide; ++y)
        for (uint32_t x = 0; x < kBlurSide; ++x) {
            const uint32_t b = (x / 8) * 37 + (y / 8) * 91;
            uint8_t* p = &bgra[(y * kBlurSide + x) * 4];
            p[0] = uint8_t((b * 53) % 256);
            p[1] = uint8_t((b * 29 + 40) % 256);
            p[2] = uint8_t(((x / 8 + y / 8) % 2) ? 230 : 20);
            p[3] = 255;
        }
    return bgra;
}

// The pattern blurred by a Gaussian of sigma texels, edges clamped; float BGRA.
std::vector<double> blurTestReference(const std::vector<uint8_t>& bgra, double sigma)
{
    const int n = int(kBlurSide), reach = int(std::ceil(4.0 * sigma));
    std::vector<double> weights;
    double total = 0.0;
    for (int i = -reach; i <= reach; ++i) {
        weights.push_back(std::exp(-double(i * i) / (2.0 * sigma * sigma)));
        total += weights.back();
    }
    std::vector<double> rows(bgra.size(), 0.0), out(bgra.size(), 0.0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (int i = -reach; i <= reach; ++i) {
                const int xi = std::clamp(x + i, 0, n - 1);
                for (int c = 0; c < 4; ++c)
                    rows[(y * n + x) * 4 + c] += weights[i + reach] / total * bgra[(y * n + xi) * 4 + c];
            }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (int i = -reach; i <= reach; ++i) {
                const int yi = std::clamp(y + i, 0, n - 1);
                for (int c = 0; c < 4; ++c)
                    out[(y * n + x) * 4 + c] += weights[i + reach] / total * rows[(yi * n + x) * 4 + c];
            }
    return out;
}

// PSNR of the colour texels more than 8 texels from the edges.
double blurTestPsnr(const Image& image, const std::vector<double>& reference)
{
    double squared = 0.0;
    int count = 0;
    for (uint32_t y = 8; y < kBlurSide - 8; ++y)
        for (uint32_t x = 8; x < kBlurSide - 8; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = double(image.getData()[y * image.getRowSize() + x * 4 + c]) -
                                 reference[(y * kBlurSide + x) * 4 + c];
                squared += d * d;
                ++count;
            }
    const double mse = squared / count;
    return mse > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

class EffectBlurGpu : public EffectProjectGpu {
protected:
    void TearDown() override
    {
        SparseTextureArray::releaseShared();
        EffectProjectGpu::TearDown();
    }
    // The pattern as a paint layer.
    void addBlurTestPattern(const std::vector<uint8_t>& bgra)
    {
        SmartReference<EffectPaint> paint(new EffectPaint());
        addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
        SmartReference<Image> image = Image::create(ImageDesc(kBlurSide, kBlurSide, ImageFormat::BGRA8), "pattern");
        std::memcpy(image->getData(), bgra.data(), bgra.size());
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kBlurSide, kBlurSide, false, true);
        desc.loadStore = false;
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = TextureResource::create(desc, image, 0, 1001);
        paint->dirtyChannel(kEffectGpuAlbedo, UDIMTile{0, 0});
    }
    EffectBlur* addBlurTestLayer()
    {
        SmartReference<EffectBlur> blur(new EffectBlur());
        addEffectLayer(SmartReference<LayerEffect>(blur.get()), kEffectGpuBlendStandard, 1.0f);
        return blur.get();
    }
    SmartReference<Image> compositeBlurTest(const char* keepAs)
    {
        project->contentChanged(ChannelBitmask(1u << kEffectGpuAlbedo));
        compositor().gather(ChannelBitmask(1u << kEffectGpuAlbedo), true, 0);
        compositor().render(nullptr, Compositor::Config());
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
        const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
        if (back && folder && keepAs) {
            EXPECT_TRUE(ImageLoader::writeFile(back.get(), (std::string(folder) + "/" + keepAs).c_str()));
        }
        return back;
    }
};

// 4 px at 64 texels: sigma 2.
TEST_F(EffectBlurGpu, ApproximatesAGaussianOfHalfTheRadius)
{
    const std::vector<uint8_t> pattern = blurTestPattern();
    addBlurTestPattern(pattern);
    SmartReference<Image> in = compositeBlurTest("fx_blur_in.png");
    ASSERT_TRUE(in);
    {
        int worst = 0;
        size_t where = 0;
        for (size_t i = 0; i < pattern.size(); ++i)
            if (i % 4 != 3 && std::abs(int(in->getData()[i]) - int(pattern[i])) > worst) {
                worst = std::abs(int(in->getData()[i]) - int(pattern[i]));
                where = i;
            }
        ASSERT_LE(worst, 0) << "the pattern's colours composite as they are; at byte " << where << " row size " << in->getRowSize() << " got "
                            << int(in->getData()[where]) << " want " << int(pattern[where]);
    }
    EffectBlur* blur = addBlurTestLayer();
    blur->seamless = false;
    blur->size = blurSizeFromPixels(4, kBlurSide);
    SmartReference<Image> out = compositeBlurTest("fx_blur_out.png");
    ASSERT_TRUE(out);
    const double sigma = 2.0;
    const double atSigma = blurTestPsnr(*out, blurTestReference(pattern, sigma));
    EXPECT_GE(atSigma, 30.0);
    EXPECT_GT(atSigma, blurTestPsnr(*out, blurTestReference(pattern, sigma * 1.4)));
    EXPECT_GT(atSigma, blurTestPsnr(*out, blurTestReference(pattern, sigma / 1.4)));
}

TEST_F(EffectBlurGpu, SmallRadiiHandTheInputOn)
{
    const std::vector<uint8_t> pattern = blurTestPattern();
    addBlurTestPattern(pattern);
    const SmartReference<Image> unblurred = compositeBlurTest("fx_blur_small_in.png");
    ASSERT_TRUE(unblurred);
    EffectBlur* blur = addBlurTestLayer();
    const struct {
        const char* what;
        float size;
    } cases[] = {
        {"radius below one texel", 1.5f},  // floor(1.5 x 0.005 x 64) = 0
        {"no size", 0.0f},
        {"not a number", std::numeric_limits<float>::quiet_NaN()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        blur->size = c.size;
        SmartReference<Image> out = compositeBlurTest(c.size == 1.5f ? "fx_blur_small_out.png" : nullptr);
        ASSERT_TRUE(out);
        EXPECT_EQ(std::memcmp(out->getData(), unblurred->getData(), pattern.size()), 0);
    }
}

}  // namespace
}  // namespace qorv::testing
