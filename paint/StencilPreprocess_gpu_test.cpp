// The blurred copy of a brush stencil on the device (lavapipe): when it is made, reused
// and let go, and its size.
#include "paint/StencilPreprocess.h"

#include "core/Slice.h"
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
        // The copy is kept between calls to prepareStencil, so it is dropped here, before the base
        // class tears down, and is not carried over into the next test.
        clearPreprocessedStencil();
        rux::test::GpuTest::TearDown();
    }
};

SmartReference<TextureResource> greyStencil(uint16_t side)
{
    // The cast widens the product before the second factor comes in. A side of 64 gives 64 x 64 x
    // 4 = 16384 bytes, 256 to a row, and each byte is 200, alpha included.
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
    // The count is not taken to be zero here; the steps below compare only its growth from this
    // point.
    const uint32_t start = stencilPreprocessCount();
    // The steps share one stencil and their edits add up: "another image" still has blur 0.3 and
    // still repeats, which is why its copy is 32 wide with no border.
    struct Step {
        const char* what;
        void (*edit)(BrushStencilSettings&);
        bool padded;       // the blurred copy is bound, not the image
        uint32_t made;     // copies made so far
        uint16_t width;    // of what is bound
    };
    // Blur 0.5 on a 64-high image that does not repeat pads by 0.5 x 64 / 8 + 4 = 8.
    const Step steps[] = {
        {"no blur: the image itself", [](BrushStencilSettings&) {}, false, 0, 64},
        {"blurred", [](BrushStencilSettings& s) { s.blur = 0.5f; s.repeat = false; }, true, 1, 80},
        {"asked again", [](BrushStencilSettings&) {}, true, 1, 80},
        {"tone only", [](BrushStencilSettings& s) { s.brightness = 2.0f; s.contrast = 3.0f; s.fade = 0.5f; }, true, 1,
         80},
        {"placement only", [](BrushStencilSettings& s) { s.rotation = 30.0f; s.tileU = 2.0f; }, true, 1, 80},
        {"another blur", [](BrushStencilSettings& s) { s.blur = 0.3f; }, true, 2, 76},
        {"repeating: no border", [](BrushStencilSettings& s) { s.repeat = true; }, true, 3, 64},
        {"another image", [](BrushStencilSettings& s) { s.texture = greyStencil(32); }, true, 4, 32},
        {"blur back to 0", [](BrushStencilSettings& s) { s.blur = 0.0f; }, false, 4, 32},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.edit(stencil);
        const PreparedStencil prepared = prepareStencil(stencil);
        // A null ends the test here, because the checks below read through the pointer.
        ASSERT_NE(prepared.texture, nullptr);
        EXPECT_EQ(prepared.padded, s.padded);
        EXPECT_EQ(stencilPreprocessCount() - start, s.made);
        // For blur 0.3 the border is 0.3 x 64 / 8 + 4 = 6.4, taken as 6 whole texels, so the copy
        // is 64 + 2 x 6 = 76 wide.
        EXPECT_EQ(prepared.texture->getTexture().getDesc().width, s.width);
        if (s.padded)
            EXPECT_EQ(prepared.texture->getTexture().getDesc().format, rux::PIXEL_FORMAT_R16);
        else
            EXPECT_EQ(prepared.texture, stencil.texture.get());
    }
    // The last step left the blur at 0, where no copy is in use. A blur is set again so that there
    // is one to lose when the stencil is switched off.
    stencil.blur = 0.5f;
    ASSERT_NE(prepareStencil(stencil).texture, nullptr);
    ASSERT_NE(preprocessedStencil(), nullptr);
    stencil.enabled = false;
    EXPECT_EQ(prepareStencil(stencil).texture, nullptr) << "a stencil that is off paints through nothing";
    EXPECT_EQ(preprocessedStencil(), nullptr) << "and its copy is let go";
}

TEST(StencilPreprocessKey, TheImageBlurAndRepeatMakeTheKey)
{
    const uint64_t base = stencilPreprocessKey(1234, 0.5f, false);
    EXPECT_EQ(base, stencilPreprocessKey(1234, 0.5f, false));
    // Each of these three changes a single input against the base, so a key that ignored one of
    // them would fail on its own line.
    EXPECT_NE(base, stencilPreprocessKey(1235, 0.5f, false));
    EXPECT_NE(base, stencilPreprocessKey(1234, 0.25f, false));
    EXPECT_NE(base, stencilPreprocessKey(1234, 0.5f, true));
    // FNV-1 steps over the float's four bytes, lowest first, then the switch.
    uint64_t h = 7;
    // 1.0f is 0x3F800000, hence these bytes. The image's hash, 7 here, is the starting value
    // itself, and the products wrap at 64 bits.
    for (uint32_t byte : {0x00u, 0x00u, 0x80u, 0x3Fu})  // 1.0f
        h = (h * 0x100000001b3ull) ^ byte;
    h = (h * 0x100000001b3ull) ^ 1u;
    EXPECT_EQ(stencilPreprocessKey(7, 1.0f, true), h);
}

}  // namespace
}  // namespace qorv
