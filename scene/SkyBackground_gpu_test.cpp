// The sky behind the scene, drawn on the device and read back.

#include "scene/SkyBoxResource.h"

#include "image/Image.h"
#include "render/PassTestSupport.h"
#include "rux/src/Render.h"
#include "scene/SkyRenderSettings.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kWidth = 64, kHeight = 32;

// Draws a sky into a small float target and returns its pixels. The target and output are members
// because the output refers to the colour texture and both are needed until the read-back is done.
class SkyBackgroundGpu : public passtest::PassGpuTest {
protected:
    // Kept apart from draw() because gtest's ASSERT macros need a function returning void. The
    // blue fill is what a mode that draws nothing must leave behind.
    void clearFrame()
    {
        const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        ASSERT_TRUE(passtest::makeFilledTarget(mColor, kWidth, kHeight, blue));
        ASSERT_TRUE(mOutput.create(&mColor, nullptr));
    }
    std::vector<float> draw(SkyBoxResource& sky, const SkyRenderSettings& settings, bool& drawn)
    {
        clearFrame();
        rux::Render::setOutput(&mOutput);
        // The view rectangle is taken from the bound output, so the output has to be set first.
        // The camera lasts only for the draw, and the output is unbound before its pixels are
        // read.
        rux::Render::setViewRect(rux::Render::getOutputRect());
        {
            passtest::CameraScope camera(passtest::cameraView(kWidth, kHeight));
            drawn = sky.drawBackground(settings);
        }
        rux::Render::setOutput(nullptr);
        return passtest::readBack<float>(mOutput, kWidth, kHeight, 4);
    }
    rux::Texture mColor;
    rux::Output mOutput;
};

TEST_F(SkyBackgroundGpu, ModesDrawColourSkyOrItsLight)
{
    SkyBoxResource* sky = SkyBoxResource::createConstant("sky background test");
    // Colour times brightness gives 0.5, 1.0 and 1.5. The last exceeds 1, so a result clamped to
    // the usual display range would fail.
    const float c[3] = {0.25f, 0.5f, 0.75f}, b = 2.0f;
    sky->setColor(c[0], c[1], c[2]);
    sky->brightness = b;
    struct Case {
        int32_t mode;
        bool drawn;
        float tolerance;
    } cases[] = {
        {SkyRenderSettings::Color, false, 0.0f},
        {SkyRenderSettings::Sky, true, 1e-3f},
        {SkyRenderSettings::BlurredSky, true, 1e-3f},
        {SkyRenderSettings::AmbientSky, true, 0.01f},  // the projected constant comes back within its sums
        {7, false, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        SkyRenderSettings settings;
        settings.mode = k.mode;
        bool drawn = false;
        const std::vector<float> out = draw(*sky, settings, drawn);
        EXPECT_EQ(drawn, k.drawn);
        // A step of 37 samples 56 of the 2048 pixels and, sharing no factor with the width of 64,
        // lands on changing columns.
        for (uint32_t i = 0; i < kWidth * kHeight; i += 37) {
            const float* p = &out[i * 4];
            for (int ch = 0; ch < 3; ++ch) {
                // Without a draw the expected pixel is the blue fill: 0, 0, 1. Alpha is not
                // compared.
                const float expected = k.drawn ? c[ch] * b : (ch == 2 ? 1.0f : 0.0f);
                ASSERT_NEAR(p[ch], expected, k.tolerance + 1e-6f) << i << " channel " << ch;
            }
        }
    }
    sky->releaseTextures();
}

TEST_F(SkyBackgroundGpu, UpperSkyLandsInTheUpperRows)
{
    // A cube bright above the horizon: +Y lit, -Y dark, the side faces lit in their
    // upper half (face row 0 looks up).
    constexpr uint32_t n = 16;
    ImageDesc desc(n, n, ImageFormat::RGBA_FLOAT32);
    desc.faceCount = 6;
    SmartReference<Image> cube(Image::create(desc));
    for (uint32_t f = 0; f < 6; ++f) {
        float* p = reinterpret_cast<float*>(cube->getLevel(f, 0).data);
        for (uint32_t row = 0; row < n; ++row)
            for (uint32_t x = 0; x < n; ++x) {
                // With 16 rows, a side face is lit in rows 0 to 7 and dark in rows 8 to 15.
                const float lit = f == 2 ? 1.0f : (f == 3 ? 0.0f : (row < n / 2 ? 1.0f : 0.0f));
                // Four floats per texel in tightly packed rows: row 8, column 3 starts at float 4
                // * (8 * 16 + 3) = 524.
                float* t = p + 4 * (row * n + x);
                t[0] = t[1] = t[2] = lit;
                t[3] = 1.0f;
            }
    }
    SkyBoxResource* sky = SkyBoxResource::createConstant("sky orientation test");
    sky->setImages(cube.get(), nullptr, nullptr);
    SkyRenderSettings settings;
    settings.mode = SkyRenderSettings::Sky;
    bool drawn = false;
    const std::vector<float> out = draw(*sky, settings, drawn);
    ASSERT_TRUE(drawn);
    passtest::writeJudgedImage(out, kWidth, kHeight, "sky_upper");
    // Read-back row 0 is the bottom of the picture.
    for (uint32_t x = 4; x < kWidth; x += 8) {
        // Row 29 is the third from the top and row 2 the third from the bottom, both well away
        // from the horizon. Red alone is enough, since the cube is grey.
        EXPECT_GT(out[((kHeight - 3) * kWidth + x) * 4], 0.9f) << x;
        EXPECT_LT(out[(2 * kWidth + x) * 4], 0.1f) << x;
    }
    sky->releaseTextures();
}

// A plain TEST without the device fixture, as nothing here binds an output or draws.
TEST(SkyImportance, InverseIntegralAndStartLevel)
{
    SkyBoxResource* sky = SkyBoxResource::createConstant("sky importance test");
    sky->averageLuminance = 0.0f;
    // An average of 0 has no inverse, so 1 is returned instead; an average of 4 gives 1 / 4 =
    // 0.25.
    EXPECT_EQ(sky->getImportanceInvIntegral(), 1.0f);
    sky->averageLuminance = 4.0f;
    EXPECT_EQ(sky->getImportanceInvIntegral(), 0.25f);
    // No quality below a threshold of 0: the last level; a positive threshold above
    // quality 0 starts at level 0.
    for (float& q : sky->importanceQuality)
        q = 1.0f;
    EXPECT_EQ(sky->chooseImportanceMapMinLevel(0.0f), sky->importanceImage->getMipCount() - 1);
    sky->importanceQuality[0] = 0.0f;
    EXPECT_EQ(sky->chooseImportanceMapMinLevel(0.8f), 0u);
    // The level starts at 1 and the kernel is left unset, so the checks pass only if the call
    // writes the level and all 64 entries itself, even for a blur of 0.
    float kernel[64], lod = 1.0f;
    SkyBoxResource::blurKernel(0.0f, kernel, lod);
    EXPECT_EQ(lod, 0.0f);
    for (float k : kernel)
        EXPECT_EQ(k, 0.0f);
}

}  // namespace
}  // namespace qorv
