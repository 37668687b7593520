// The preprocessed stencil on the device (lavapipe): what is bound for which settings,
// when the copy is made again and let go, its size, and its key.
#include "paint/StencilWidget.h"

#include "core/Slice.h"
#include "paint/ToolPalette.h"
#include "texproject/LayerUtil.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/PixelFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

class StencilPreprocessGpu : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        StencilWidget::clearPreprocessedStencil();
        rux::test::GpuTest::TearDown();
    }
};

SmartReference<TextureResource> greyStencil(uint16_t side)
{
    std::vector<uint8_t> texels(size_t(side) * side * 4, 200);
    rux::TextureDesc desc;
    desc.width = desc.height = side;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    rux::TextureData level;
    level.mips[0] = texels.data();
    level.rowPitch[0] = uint32_t(side) * 4;
    level.slicePitch[0] = uint32_t(texels.size());
    return TextureResource::createFromData(desc, Slice<const rux::TextureData>(&level, 1), 0, 1001);
}

TEST_F(StencilPreprocessGpu, ABlurredStencilIsCopiedOnceAndOnlyBlurRepeatOrImageMakeItAgain)
{
    BrushStencilSettings stencil;
    stencil.enabled = true;
    stencil.texture = greyStencil(64);
    ASSERT_TRUE(stencil.texture);
    struct Step {
        const char* what;
        void (*edit)(BrushStencilSettings&);
        bool padded;       // the blurred copy is bound, not the image
        bool rebuilt;      // the copy was made again for this step
        uint16_t width;    // of what is bound
    };
    // Blur 0.5 on a 64-high image that does not repeat pads by 0.5 x 64 / 8 + 4 = 8.
    const Step steps[] = {
        {"no blur: the image itself", [](BrushStencilSettings&) {}, false, false, 64},
        {"blurred", [](BrushStencilSettings& s) { s.blur = 0.5f; s.repeat = false; }, true, true, 80},
        {"asked again", [](BrushStencilSettings&) {}, true, false, 80},
        {"tone only", [](BrushStencilSettings& s) { s.brightness = 2.0f; s.contrast = 3.0f; s.fade = 0.5f; }, true,
         false, 80},
        {"placement only", [](BrushStencilSettings& s) { s.rotation = 30.0f; s.tileU = 2.0f; }, true, false, 80},
        {"another blur", [](BrushStencilSettings& s) { s.blur = 0.3f; }, true, true, 76},
        {"repeating: no border", [](BrushStencilSettings& s) { s.repeat = true; }, true, true, 64},
        {"another image", [](BrushStencilSettings& s) { s.texture = greyStencil(32); }, true, true, 32},
        {"blur back to 0", [](BrushStencilSettings& s) { s.blur = 0.0f; }, false, false, 32},
    };
    uint64_t keyBefore = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.edit(stencil);
        StencilWidget::preprocessStencil(stencil);
        const SmartReference<TextureResource> bound = StencilWidget::getPreprocessedStencil();
        ASSERT_TRUE(bound.get());
        EXPECT_EQ(bound.get() != stencil.texture.get(), s.padded);
        const uint64_t key = StencilWidget::preprocessedStencilKey();
        EXPECT_EQ(key, s.padded ? StencilWidget::stencilKey(stencil) : 0u);
        if (s.padded) {
            EXPECT_EQ(key != keyBefore, s.rebuilt);
        }
        keyBefore = key;
        EXPECT_EQ(bound->getTexture().getDesc().width, s.width);
        if (s.padded) {
            EXPECT_EQ(bound->getTexture().getDesc().format, rux::PIXEL_FORMAT_R16);
        }
    }
    stencil.blur = 0.5f;
    StencilWidget::preprocessStencil(stencil);
    ASSERT_TRUE(StencilWidget::getPreprocessedStencil().get());
    stencil.enabled = false;
    StencilWidget::preprocessStencil(stencil);
    EXPECT_FALSE(StencilWidget::getPreprocessedStencil().get()) << "a stencil that is off lets its copy go";
    EXPECT_EQ(StencilWidget::preprocessedStencilKey(), 0u);
}

TEST_F(StencilPreprocessGpu, TheImageBlurAndRepeatMakeTheKey)
{
    BrushStencilSettings s;
    s.enabled = true;
    s.texture = greyStencil(16);
    ASSERT_TRUE(s.texture);
    s.blur = 0.5f;
    s.repeat = false;
    const uint64_t base = StencilWidget::stencilKey(s);
    BrushStencilSettings other = s;
    EXPECT_EQ(base, StencilWidget::stencilKey(other));
    other.blur = 0.25f;
    EXPECT_NE(base, StencilWidget::stencilKey(other));
    other = s;
    other.repeat = true;
    EXPECT_NE(base, StencilWidget::stencilKey(other));
    other = s;
    other.fade = 0.5f;
    other.rotation = 10.0f;
    EXPECT_EQ(base, StencilWidget::stencilKey(other)) << "tone and placement are not in the key";
    // FNV-1 steps over the float's four bytes, lowest first, then the switch.
    s.blur = 1.0f;
    s.repeat = true;
    uint64_t h = s.texture->getHash();
    for (uint32_t byte : {0x00u, 0x00u, 0x80u, 0x3Fu})  // 1.0f
        h = (h * 0x100000001b3ull) ^ byte;
    h = (h * 0x100000001b3ull) ^ 1u;
    EXPECT_EQ(StencilWidget::stencilKey(s), h);
}

ToolPalette* sStencilTestPalette = nullptr;

// The layer utilities' stencil of a paint tool is the blurred copy made from that tool's
// brush stencil, and the white texture for a tool whose stencil it was not made from,
// without an edited palette or before the painting library installed the service.
TEST_F(StencilPreprocessGpu, AToolsStencilTextureIsTheBlurredCopyOfItsOwnStencil)
{
    ToolPalette palette;
    BrushStencilSettings& stencil = palette.getSettings(2).brush.stencil;
    stencil.enabled = true;
    stencil.texture = greyStencil(64);
    stencil.blur = 0.5f;
    stencil.repeat = false;
    ASSERT_TRUE(stencil.texture);
    StencilWidget::preprocessStencil(stencil);
    sStencilTestPalette = &palette;
    ToolPalette::editedSource = []() { return sStencilTestPalette; };
    StencilWidget::installStencilTextureService();
    rux::Texture* white = LayerUtil::getWhiteTexture();
    rux::Texture* blurred = LayerUtil::getStencilTexture(2);
    EXPECT_NE(blurred, white);
    ASSERT_NE(blurred, nullptr);
    EXPECT_EQ(blurred->getDesc().width, 80) << "the padded copy";
    EXPECT_EQ(LayerUtil::getStencilTexture(0), white) << "a tool without a stencil";
    ToolPalette::editedSource = nullptr;
    EXPECT_EQ(LayerUtil::getStencilTexture(2), white) << "no edited palette";
    LayerUtil::StencilTextureHook = nullptr;
    ToolPalette::editedSource = []() { return sStencilTestPalette; };
    EXPECT_EQ(LayerUtil::getStencilTexture(2), white) << "no service";
    ToolPalette::editedSource = nullptr;
    sStencilTestPalette = nullptr;
}

}  // namespace
}  // namespace qorv
