// On the device: the stencil's preprocessing (blur inside a border, rebuilt only when it
// must be) and its overlay's fade.
#include "paint/StencilWidget.h"

#include "app/Preferences.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace qorv {
namespace {

// The widget keeps its preprocessed stencil and its overlay clock in static members, so they
// outlive a test. TearDown puts both back, and a test may change them freely without the next one
// seeing it.
class StencilGpuTest : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        // Done ahead of the base TearDown, so the widget lets go of its texture before the base
        // fixture winds down.
        StencilWidget::clearPreprocessedStencil();
        StencilWidget::OverlayClock = sClockBefore;
        rux::test::GpuTest::TearDown();
    }
    // A side x side image, grey `value(x)` per column (rows alike), opaque.
    static SmartReference<TextureResource> columns(uint16_t side, const std::function<uint8_t(int)>& value)
    {
        SmartReference<Image> image = Image::create(ImageDesc(side, side, ImageFormat::BGRA8), "stencil");
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Rows are stepped by getRowSize() rather than side * 4, so the fill stays right
                // if an image row is longer than its pixels.
                uint8_t* p = image->getData() + size_t(y) * image->getRowSize() + size_t(x) * 4;
                p[0] = p[1] = p[2] = value(x);
                p[3] = 255;
            }
        rux::TextureDesc desc;
        desc.width = desc.height = side;
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        desc.mipLevels = 1;
        return TextureResource::create(desc, image, 0, 1001);
    }
    static BrushStencilSettings stencilOf(const SmartReference<TextureResource>& texture, float blur, bool repeat)
    {
        BrushStencilSettings s;
        s.enabled = true;
        s.texture = texture;
        s.blur = blur;
        s.repeat = repeat;
        return s;
    }
    // Row `y` of a one-channel 16-bit texture.
    static std::vector<int> row16(TextureResource* texture, int y)
    {
        // Stays empty for a null texture or a failed download, so callers assert the size before
        // they index into the row.
        std::vector<int> out;
        SmartReference<Image> image = texture ? LayerPaintSupport::downloadTexture(texture, false) : nullptr;
        if (!image)
            return out;
        const uint8_t* p = image->getData() + size_t(y) * image->getRowSize();
        for (uint32_t x = 0; x < image->getWidth(); ++x) {
            // Copied out bytewise because a byte pointer carries no promise of 16-bit alignment.
            uint16_t v;
            std::memcpy(&v, p + size_t(x) * 2, 2);
            out.push_back(v);
        }
        return out;
    }

    static inline double (*sClockBefore)() = StencilWidget::OverlayClock;
};

// A rebuild is told from a reuse in two ways: by the address of the texture handed back and by the
// key stored with it. The steps build on each other, since each call is judged against what the
// call before left in the widget.
TEST_F(StencilGpuTest, ThePreprocessedStencilIsRebuiltOnlyWhenTextureBlurOrWrapChange)
{
    SmartReference<TextureResource> image = columns(64, [](int x) { return uint8_t(x < 32 ? 0 : 255); });
    ASSERT_TRUE(image.get());

    BrushStencilSettings s = stencilOf(image, 0.5f, false);
    // Blur is left at 0.5 here, so the missing result can only come from `enabled`.
    s.enabled = false;
    StencilWidget::preprocessStencil(s);
    EXPECT_FALSE(StencilWidget::getPreprocessedStencil().get()) << "disabled: nothing";

    s = stencilOf(image, 0.0f, false);
    StencilWidget::preprocessStencil(s);
    EXPECT_EQ(StencilWidget::getPreprocessedStencil().get(), image.get()) << "no blur: the image itself";
    // Key 0 goes with the unblurred image; a blurred stencil must have another key, which is
    // checked further down.
    EXPECT_EQ(StencilWidget::preprocessedStencilKey(), 0u);

    s.blur = 0.5f;
    StencilWidget::preprocessStencil(s);
    // Holding this reference keeps the texture alive, so a rebuilt one cannot land on the same
    // address and pass for the old one in the comparisons below.
    SmartReference<TextureResource> blurred = StencilWidget::getPreprocessedStencil();
    ASSERT_TRUE(blurred.get());
    ASSERT_NE(blurred.get(), image.get());
    // Padding int(0.5 * 64 / 8) + 4 = 8 on every side, one 16-bit channel.
    EXPECT_EQ(blurred->getDesc().width, 80);
    // 64 texels plus 8 on both sides make 80.
    EXPECT_EQ(blurred->getDesc().height, 80);
    EXPECT_EQ(blurred->getDesc().format, rux::PIXEL_FORMAT_R16);
    const uint64_t key = StencilWidget::preprocessedStencilKey();
    EXPECT_EQ(key, StencilWidget::stencilKey(s));
    EXPECT_NE(key, 0u);

    // Tone and placement are applied when sampling: nothing is rebuilt for them.
    struct Edit {
        const char* what;
        std::function<void(BrushStencilSettings&)> apply;
    };
    const Edit kept[] = {
        {"brightness", [](BrushStencilSettings& t) { t.brightness = 2.0f; }},
        {"contrast", [](BrushStencilSettings& t) { t.contrast = 3.0f; }},
        {"fade", [](BrushStencilSettings& t) { t.fade = 0.4f; }},
        {"invert", [](BrushStencilSettings& t) { t.invert = true; }},
        {"tiling", [](BrushStencilSettings& t) { t.tileU = t.tileV = 2.0f; }},
        {"offset", [](BrushStencilSettings& t) { t.offsetX = 0.3f; }},
        {"rotation", [](BrushStencilSettings& t) { t.rotation = 45.0f; }},
    };
    for (const Edit& e : kept) {
        SCOPED_TRACE(e.what);
        // Starts from `s` again on each round, so edits do not pile up and a failure points at the
        // named one alone.
        BrushStencilSettings t = s;
        e.apply(t);
        StencilWidget::preprocessStencil(t);
        EXPECT_EQ(StencilWidget::getPreprocessedStencil().get(), blurred.get());
        EXPECT_EQ(StencilWidget::preprocessedStencilKey(), key);
    }

    // Blur, wrap and the texture rebuild; blur 0.3 -> 0 -> 0.3 rebuilds the blur.
    s.blur = 0.3f;
    StencilWidget::preprocessStencil(s);
    const uint64_t key3 = StencilWidget::preprocessedStencilKey();
    EXPECT_NE(key3, key);
    // 0.3 * 64 / 8 = 2.4 is cut to 2, plus 4 gives 6 a side, so 64 + 12 = 76. A width of 80 would
    // mean the blur for 0.5 was still in place.
    EXPECT_EQ(StencilWidget::getPreprocessedStencil()->getDesc().width, 76) << "padding int(0.3 * 8) + 4 = 6";
    s.blur = 0.0f;
    StencilWidget::preprocessStencil(s);
    EXPECT_EQ(StencilWidget::getPreprocessedStencil().get(), image.get());
    s.blur = 0.3f;
    StencilWidget::preprocessStencil(s);
    // The key alone would not show a stale result here: the detour through blur 0 put the plain
    // image in place, and it has to be replaced although blur 0.3 was made once before.
    EXPECT_NE(StencilWidget::getPreprocessedStencil().get(), image.get());
    EXPECT_EQ(StencilWidget::preprocessedStencilKey(), key3);
    s.repeat = true;
    StencilWidget::preprocessStencil(s);
    EXPECT_NE(StencilWidget::preprocessedStencilKey(), key3);
    EXPECT_EQ(StencilWidget::getPreprocessedStencil()->getDesc().width, 64) << "a wrapping stencil has no border";
    // Another image of the same size (unnamed textures share a hash) is blurred anew.
    SmartReference<TextureResource> other = columns(64, [](int) { return uint8_t(128); });
    // Blur and wrap equal the previous settings, so the texture is the only thing that differs.
    BrushStencilSettings o = stencilOf(other, 0.3f, true);
    StencilWidget::preprocessStencil(o);
    EXPECT_EQ(StencilWidget::preprocessedStencilKey(), StencilWidget::stencilKey(o));
    const std::vector<int> grey = row16(StencilWidget::getPreprocessedStencil().get(), 10);
    ASSERT_EQ(grey.size(), 64u);
    // A flat grey stays flat under a wrapping blur: 128 of 255 becomes 128 * 257 = 32896 in 16
    // bits. Column 5 lies in the black half of the earlier image, so a stale blur would read far
    // lower.
    EXPECT_NEAR(grey[5], 32896, 300) << "the grey image, not the old blur";

    StencilWidget::clearPreprocessedStencil();
    EXPECT_FALSE(StencilWidget::getPreprocessedStencil().get());
}

TEST_F(StencilGpuTest, TheBlurSoftensTheEdgeInsideAWhiteBorderOrAcrossTheWrap)
{
    // Black left half, white right half.
    SmartReference<TextureResource> image = columns(64, [](int x) { return uint8_t(x < 32 ? 0 : 255); });
    ASSERT_TRUE(image.get());
    StencilWidget::preprocessStencil(stencilOf(image, 0.25f, false));
    // Padding int(0.25 * 8) + 4 = 6, a reach of 2 texels.
    std::vector<int> row = row16(StencilWidget::getPreprocessedStencil().get(), 38);
    // 64 + 2 * 6 = 76, so image column c sits at index 6 + c. Row 38 is image row 32, the middle,
    // out of reach of the upper and lower borders.
    ASSERT_EQ(row.size(), 76u);
    EXPECT_GT(row[0], 65000) << "the border lets paint through";
    // Column 10 is 10 texels from the border and 22 from the edge, beyond the blur's reach on both
    // sides.
    EXPECT_LT(row[6 + 10], 500) << "deep in the black half";
    EXPECT_GT(row[6 + 50], 65000) << "deep in the white half";
    // Columns 31 and 32 meet at the edge; without a blur they would read 0 and 65535.
    EXPECT_GT(row[6 + 31], 1000) << "softened before the edge";
    EXPECT_LT(row[6 + 32], 64500) << "softened after the edge";
    // From column 26 to column 38 the values may level off but must not drop, so the ramp across
    // the edge has no dips.
    for (int x = 6 + 26; x < 6 + 38; ++x)
        EXPECT_LE(row[size_t(x)], row[size_t(x) + 1]) << x;
    EXPECT_GT(row[6], row[6 + 10]) << "the black beside the white border is lifted";

    // The same blur with wrap on has no border, so from here the index is the image column itself.
    StencilWidget::preprocessStencil(stencilOf(image, 0.25f, true));
    row = row16(StencilWidget::getPreprocessedStencil().get(), 32);
    ASSERT_EQ(row.size(), 64u);
    EXPECT_GT(row[0], 1000) << "the wrap carries the white of column 63 onto column 0";
    EXPECT_LT(row[63], 64500) << "and the black of column 0 onto column 63";
    EXPECT_LT(row[10], 500);
}

// The time to full strength depends on the opacity: alpha 0.5 is reached after 0.125 s at opacity
// 0.5, but after 0.075 s at opacity 1.
TEST(StencilOverlayAlpha, FadesInOverTheOpacitysTime)
{
    struct Case {
        double t;
        float opacity, alpha;
    };
    // Also covers the odd inputs: a time before the start gives 0, opacities 2 and -1 act as 1 and
    // 0, and a NaN time counts as a finished fade.
    const Case cases[] = {
        {0.0, 0.5f, 0.0f},     {0.0625, 0.5f, 0.25f}, {0.125, 0.5f, 0.5f}, {1.0, 0.5f, 0.5f},
        {0.075, 1.0f, 0.5f},   {-1.0, 0.5f, 0.0f},    {0.2, 2.0f, 1.0f},    {0.2, -1.0f, 0.0f},
        {std::nan(""), 0.5f, 0.5f}, {0.2, std::nanf(""), 0.5f},  // a bad opacity is the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.t << " s at " << c.opacity);
        EXPECT_NEAR(StencilWidget::overlayAlpha(c.t, c.opacity), c.alpha, 1e-5f);
    }
}

// At namespace scope so that a lambda without captures can read it; only such a lambda converts to
// the plain function pointer OverlayClock.
double gStencilClock = 0.0;

TEST_F(StencilGpuTest, TheOverlayAddsTheStencilAndFadesInAgainInAnotherViewport)
{
    constexpr uint32_t kSide = 8;
    rux::TextureDesc desc;
    desc.width = desc.height = kSide;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    desc.global = false;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    rux::Texture colour;
    ASSERT_TRUE(colour.create(desc));
    rux::OutputDesc outputDesc;
    // The output refers to `colour` by pointer. `colour` is declared first and so is destroyed
    // after `output`.
    outputDesc.attachments[0].texture = &colour;
    rux::Output output;
    ASSERT_TRUE(output.create(outputDesc));
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Rect{0, 0, kSide, kSide});

    // Put back at the end of the test. The checks in between are EXPECTs, which do not return
    // early, so the restoring line is reached when one fails.
    const float opacityBefore = Preferences::Global.paint_stencilOpacity;
    Preferences::Global.paint_stencilOpacity = 0.5f;
    StencilWidget::OverlayClock = [] { return gStencilClock; };
    // White added over black makes the red byte show the overlay's alpha: 0.25 gives about 64 and
    // 0.5 about 128.
    SmartReference<TextureResource> white = columns(16, [](int) { return uint8_t(255); });
    const BrushStencilSettings s = stencilOf(white, 0.0f, true);
    // Only their addresses matter, as two distinct viewport identities.
    const int a = 1, b = 2;
    // Red of the centre pixel after drawing over black in `viewport` at time t.
    auto drawAt = [&](const void* viewport, double t, const BrushStencilSettings& with) {
        gStencilClock = t;
        // The overlay adds to what is already there, so without a clear the steps would sum up.
        rux::Render::clear(rux::CLEAR_COLOR_ALL, 0, 0, 0, 0);
        StencilWidget::drawStencilOverlay(viewport, with);
        std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
        if (!rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, kSide, kSide}, 0))
            return -1;
        // Pixel (4, 4) of the BGRA target, whose third byte is red: (4 * 8 + 4) * 4 + 2 = 146.
        return int(pixels[(size_t(4) * kSide + 4) * 4 + 2]);
    };
    struct Step {
        const char* what;
        const void* viewport;
        double t;
        bool hidden;
        int red;
    };
    // The order matters, as the start of the fade carries over from step to step. At 10.325
    // viewport b is 0.125 s past its start at 10.2 and full. The hidden draw at 10.4 ends that
    // fade; otherwise 10.5 would still show full strength instead of 0.
    const Step steps[] = {
        {"appears in a", &a, 10.0, false, 0},
        {"half way", &a, 10.0625, false, 64},
        {"full: the opacity", &a, 10.125, false, 128},
        {"moves to b: fades in again", &b, 10.2, false, 0},
        {"b after 0.125 s", &b, 10.325, false, 128},
        {"disabled: nothing drawn", &b, 10.4, true, 0},
        {"shown again: fades in again", &b, 10.5, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        BrushStencilSettings with = s;
        with.enabled = !step.hidden;
        EXPECT_NEAR(drawAt(step.viewport, step.t, with), step.red, 2);
    }
    // Unbound before `output` and `colour` go out of scope, so the renderer is not left with a
    // pointer to a destroyed output.
    rux::Render::setOutput(nullptr);
    Preferences::Global.paint_stencilOpacity = opacityBefore;
}

}  // namespace
}  // namespace qorv
