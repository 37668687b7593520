/*
 * Checks the backdrop renderer in two stages. The placement tests feed tables of sizes, modes and
 * crops to the two static functions and compare plain numbers, with no drawing. The BackdropGpu
 * tests draw a small two-coloured picture over a blue frame, read the pixels back and judge
 * position, orientation, skipping and blending from the colour channels.
 */
#include "scene/BackdropRender.h"

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "render/PassTestSupport.h"
#include "render/RenderState.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"
#include "scene/BackdropSceneObject.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qorv {
namespace {

TEST(BackdropPlacement, ModesFitTheImageToTheFrame)
{
    struct Case {
        const char* name;
        uint32_t mode;
        float w, h, vw, vh;
        float expected[4];  // left, right, bottom, top
    };
    // Half extents for the tables: k is 0.5625 and kt 0.4444 for the 2:1 image; tall is 1.7778 and
    // narrow 0.1406 for the 1:2 image. Each is taken around the centre 0.5, so the narrow case
    // spans about 0.359 to 0.641.
    const float k = 0.5f * 2.0f / (16.0f / 9.0f), kt = 0.5f * (16.0f / 9.0f) / 2.0f;
    const float tall = 0.5f * (16.0f / 9.0f) / 0.5f, narrow = 0.5f * 0.5f / (16.0f / 9.0f);
    // The aspect cases come in Fill and Fit pairs, because the two modes adjust opposite axes. The
    // last three reach the stretch result by different routes: a mode outside the switch, an image
    // without width and a frame without width.
    const Case cases[] = {
        {"Fill, 2:1 in 16:9", Backdrop::Fill, 200, 100, 1600, 900, {0.5f - k, 0.5f + k, 0, 1}},
        {"Fit, 2:1 in 16:9", Backdrop::Fit, 200, 100, 1600, 900, {0, 1, 0.5f - kt, 0.5f + kt}},
        {"Fill, 1:2 in 16:9", Backdrop::Fill, 100, 200, 1600, 900, {0, 1, 0.5f - tall, 0.5f + tall}},
        {"Fit, 1:2 in 16:9", Backdrop::Fit, 100, 200, 1600, 900, {0.5f - narrow, 0.5f + narrow, 0, 1}},
        {"Fill, same aspect", Backdrop::Fill, 160, 90, 1600, 900, {0, 1, 0, 1}},
        {"Fit, same aspect", Backdrop::Fit, 160, 90, 1600, 900, {0, 1, 0, 1}},
        {"Center, larger than the view", Backdrop::Center, 200, 100, 100, 100, {-0.5f, 1.5f, 0, 1}},
        {"Center, one pixel per pixel", Backdrop::Center, 50, 20, 100, 40, {0.25f, 0.75f, 0.25f, 0.75f}},
        {"Stretch", Backdrop::Stretch, 200, 100, 1600, 900, {0, 1, 0, 1}},
        {"unknown mode stretches", 9, 200, 100, 1600, 900, {0, 1, 0, 1}},
        {"empty image stretches", Backdrop::Fill, 0, 100, 1600, 900, {0, 1, 0, 1}},
        {"empty frame stretches", Backdrop::Center, 200, 100, 0, 900, {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        float p[4];
        BackdropRender::placement(c.mode, c.w, c.h, c.vw, c.vh, p);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.expected[i], p[i], 1e-5f) << c.name << " [" << i << "]";
    }
    // The figures of the 16:9 cases.
    EXPECT_NEAR(-0.0625f, 0.5f - k, 1e-6f);
    // Written as plain figures, so that a slip in the formulas above, which mirror the code under
    // test, would still show.
    EXPECT_NEAR(0.0556f, 0.5f - kt, 1e-4f);
}

TEST(BackdropPlacement, FrameScaleAndCropMoveTheQuad)
{
    struct Case {
        const char* name;
        float frameScale[2];
        float cropOffset[2], cropScale[2];
        float placement[4];
        float expected[4];
    };
    // In the crop case the x edges -1 and 1 are first moved by 0.25 and then doubled, giving -1.5
    // and 2.5. Scaling before moving would give -1.75 and 2.25, so the case pins the order of the
    // two steps.
    const Case cases[] = {
        {"default frame", {1, 1}, {0, 0}, {1, 1}, {0, 1, 0, 1}, {-1, 1, -1, 1}},
        {"half frame", {0.5f, 0.5f}, {0, 0}, {1, 1}, {0, 1, 0, 1}, {-0.5f, 0.5f, -0.5f, 0.5f}},
        {"half frame in x only", {0.5f, 1}, {0, 0}, {1, 1}, {0, 1, 0, 1}, {-0.5f, 0.5f, -1, 1}},
        {"crop", {1, 1}, {0.25f, -0.5f}, {2, 1}, {0, 1, 0, 1}, {-1.5f, 2.5f, -1.5f, 0.5f}},
        {"filled placement", {1, 1}, {0, 0}, {1, 1}, {-0.0625f, 1.0625f, 0, 1}, {-1.125f, 1.125f, -1, 1}},
    };
    for (const Case& c : cases) {
        // deviceRect() reads just the two crop fields of the view, so the rest keeps its defaults.
        View v;
        std::memcpy(v.cropOffset, c.cropOffset, sizeof(v.cropOffset));
        std::memcpy(v.cropScale, c.cropScale, sizeof(v.cropScale));
        float r[4];
        BackdropRender::deviceRect(c.placement, c.frameScale, v, r);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.expected[i], r[i], 1e-6f) << c.name << " [" << i << "]";
    }
}

// A 2:1 frame and a square image make Fit cover exactly half the width, with its edges on whole
// pixels.
constexpr uint32_t kWidth = 64, kHeight = 32, kImage = 16;

class BackdropGpu : public passtest::PassGpuTest {
protected:
    void prepare() override
    {
        mScene = new Scene(nullptr, false);
        mOptions.view = passtest::cameraView(kWidth, kHeight);
    }

    // Blue everywhere, alpha 1.
    void clearFrame()
    {
        // The picture contains no blue, so the blue channel alone tells how much of the frame
        // shows through.
        const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        ASSERT_TRUE(passtest::makeFilledTarget(mColor, kWidth, kHeight, blue));
        ASSERT_TRUE(mOutput.create(&mColor, nullptr));
    }

    // Image rows are stored bottom first: the lower half red, the upper half green,
    // alpha `alpha` everywhere.
    static SmartReference<TextureResource> picture(uint8_t alpha)
    {
        SmartReference<Image> image = new Image(ImageDesc(kImage, kImage, ImageFormat::RGBA8));
        uint8_t* p = static_cast<uint8_t*>(image->getData());
        for (uint32_t row = 0; row < kImage; ++row)
            for (uint32_t x = 0; x < kImage; ++x) {
                uint8_t* t = p + (size_t(row) * kImage + x) * 4;
                // Red and green halves make an upside-down image detectable, which a single colour
                // would hide.
                t[0] = row < kImage / 2 ? 255 : 0;
                t[1] = row < kImage / 2 ? 0 : 255;
                t[2] = 0;
                t[3] = alpha;
            }
        rux::TextureDesc desc;
        desc.width = desc.height = kImage;
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        // The fit test wants pure red or green right up to the line between the halves, within
        // 1e-6, which leaves no room for filtering that mixes neighbouring rows.
        desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = 0;
        return TextureResource::create(desc, image, TextureFlags::MipOneLevel, 0);
    }

    std::vector<float> draw(BackdropRender& render)
    {
        // The output is bound just for the render call and released again before its pixels are
        // read back.
        rux::Render::setOutput(&mOutput);
        render.render(mOptions, mScene.get());
        rux::Render::setOutput(nullptr);
        return passtest::readBack<float>(mOutput, kWidth, kHeight, 4);
    }

    static const float* at(const std::vector<float>& img, uint32_t x, uint32_t k)
    {
        // Rows follow each other with four floats per pixel: x 5 in row 2 starts at float (2 * 64
        // + 5) * 4 = 532.
        return &img[(size_t(k) * kWidth + x) * 4];
    }

    SmartReference<Scene> mScene;
    SceneRenderOptions mOptions;
    rux::Texture mColor;
    rux::Output mOutput;
};

TEST_F(BackdropGpu, FitPillarBoxesTheImageUprightAndSkipsEmptyBackdrops)
{
    clearFrame();
    // The backdrop without an image comes first in the list, so the renderer has to step over it
    // and still reach the second one. The draw count of 1 confirms that it is not counted either.
    Backdrop empty;
    empty.mode = Backdrop::Stretch;
    Backdrop fit;
    fit.mode = Backdrop::Fit;
    fit.image = picture(255);
    fit.alphaEnabled = false;
    // The list holds the addresses of these locals, so they have to live as long as the scene is
    // drawn.
    mScene->backdrops = {&empty, &fit};
    SmartReference<BackdropRender> render = new BackdropRender();

    const std::vector<float> out = draw(*render);
    EXPECT_EQ(1u, render->getLastDrawCount());
    passtest::writeJudgedImage(out, kWidth, kHeight, "backdrop_fit");
    // A square image in a 2:1 frame covers x 16..47; read-back row 0 is the bottom.
    for (uint32_t k = 0; k < kHeight; ++k) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const float* p = at(out, x, k);
            // The image aspect is 1 and the frame aspect 2, so the quad runs from 0.25 to 0.75 of
            // the width: 64 * 0.25 = 16 up to, but not including, 48.
            if (x < 16 || x >= 48) {
                EXPECT_EQ(1.0f, p[2]) << x << "," << k << " outside stays blue";
                EXPECT_EQ(0.0f, p[0] + p[1]) << x << "," << k;
            } else {
                // The image stores its bottom row first and the read-back does too, so red belongs
                // in the low rows.
                const bool lower = k < kHeight / 2;
                EXPECT_NEAR(lower ? 1.0f : 0.0f, p[0], 1e-6f) << x << "," << k;
                EXPECT_NEAR(lower ? 0.0f : 1.0f, p[1], 1e-6f) << x << "," << k;
                EXPECT_NEAR(0.0f, p[2], 1e-6f) << x << "," << k;
                EXPECT_NEAR(1.0f, p[3], 1e-6f) << x << "," << k;
            }
        }
    }

    // Without the scene's background nothing is drawn.
    clearFrame();
    // The same renderer is used again on a fresh frame, so its count has to fall from 1 to 0
    // instead of keeping the earlier value.
    mOptions.useSceneBackground = false;
    const std::vector<float> off = draw(*render);
    EXPECT_EQ(0u, render->getLastDrawCount());
    for (uint32_t k = 0; k < kHeight; ++k)
        for (uint32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(1.0f, at(off, x, k)[2]);
}

TEST_F(BackdropGpu, OpacityAndImageAlphaBlendOver)
{
    struct Case {
        const char* name;
        float opacity;
        bool useAlpha;
    };
    // The cases switch opacity and image alpha separately, so a factor that is dropped or applied
    // twice changes at least one expected value.
    const Case cases[] = {
        {"opaque, image alpha ignored", 1.0f, false},
        {"half opacity", 0.5f, false},
        {"half opacity times image alpha", 0.5f, true},
        {"image alpha alone", 1.0f, true},
    };
    SmartReference<BackdropRender> render = new BackdropRender();
    for (const Case& c : cases) {
        clearFrame();
        Backdrop stretch;
        stretch.mode = Backdrop::Stretch;
        stretch.image = picture(128);
        stretch.alpha = c.opacity;
        stretch.alphaEnabled = c.useAlpha;
        mScene->backdrops = {&stretch};
        const std::vector<float> out = draw(*render);
        // The weight of the picture over the frame. With half opacity and image alpha 128 it is
        // 0.5 * 0.502 = 0.251, so red reads about 0.251 and the blue behind it 0.749.
        const float a = c.opacity * (c.useAlpha ? 128.0f / 255.0f : 1.0f);
        const float* p = at(out, 5, 2);  // the red lower half
        EXPECT_NEAR(a, p[0], 2e-3f) << c.name;
        EXPECT_NEAR(1.0f - a, p[2], 2e-3f) << c.name;
        // Blending over an opaque frame leaves it opaque, whatever the weight: a + (1 - a) = 1.
        EXPECT_NEAR(1.0f, p[3], 2e-3f) << c.name;
    }
}

}  // namespace
}  // namespace qorv
