// On the device: format-converting copies (plain, alpha into red, mean of RGB into red)
// and texture previews without a compositing frame.
#include "texproject/compositor/FormattedCopy.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qorv {
namespace {

class FormattedCopyGpu : public rux::test::GpuTest {};

// A 4 x 4 RGBA16 texture of one texel value.
std::unique_ptr<rux::Texture> formattedCopyTexture(uint16_t r, uint16_t g, uint16_t b, uint16_t a, bool renderTarget)
{
    rux::TextureDesc desc = ChannelFormat(4, 16, false).getTextureDesc(4, 4, false, true);
    desc.renderTarget = renderTarget;
    desc.loadStore = false;
    std::vector<uint16_t> texels;
    for (int i = 0; i < 16; ++i)
        texels.insert(texels.end(), {r, g, b, a});
    auto texture = std::make_unique<rux::Texture>();
    EXPECT_TRUE(texture->create(desc, texels.data()));
    return texture;
}

uint16_t formattedCopyRed16(rux::Texture& texture)
{
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(texture, false);
    uint16_t red = 0;
    if (back)
        std::memcpy(&red, back->getData() + back->getRowSize(), 2);
    return red;
}

TEST_F(FormattedCopyGpu, ModesConvertIntoTheDestination)
{
    const ChannelFormat rgba16(4, 16, false);
    auto source = formattedCopyTexture(30000, 60000, 15000, 9000, true);
    auto destination = formattedCopyTexture(0, 0, 0, 0, true);

    // Equal render targets in plain mode: a device copy, no draw.
    EXPECT_FALSE(formattedCopy(destination.get(), rgba16, source.get(), rgba16, kFormattedCopyPlain));
    EXPECT_EQ(formattedCopyRed16(*destination), 30000);

    struct Case {
        uint32_t mode;
        double red;
    };
    for (const Case& c : {Case{kFormattedCopyAlphaToRed, 9000}, Case{kFormattedCopyRGBToRed, 35000}}) {
        EXPECT_TRUE(formattedCopy(destination.get(), rgba16, source.get(), rgba16, c.mode));
        EXPECT_NEAR(formattedCopyRed16(*destination), c.red, 1.0) << c.mode;
    }

    // A source that is not a render target is drawn.
    auto sampled = formattedCopyTexture(12345, 0, 0, 65535, false);
    EXPECT_TRUE(formattedCopy(destination.get(), rgba16, sampled.get(), rgba16, kFormattedCopyPlain));
    EXPECT_EQ(formattedCopyRed16(*destination), 12345);
    EXPECT_FALSE(formattedCopy(destination.get(), rgba16, nullptr, rgba16, kFormattedCopyPlain));
}

TEST_F(FormattedCopyGpu, PreviewDrawsOrDoesNothing)
{
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(4, 4, false, true);
    desc.loadStore = false;
    rux::Texture target;
    ASSERT_TRUE(target.create(desc));
    rux::Output* before = rux::Render::getOutput();
    compositeTexturePreview(&target, nullptr, true);
    EXPECT_EQ(rux::Render::getOutput(), before) << "a null source binds nothing";

    // Linear 0.214 shown through the linear preview: about 0.5 encoded.
    auto source = formattedCopyTexture(14025, 14025, 14025, 65535, true);
    compositeTexturePreview(&target, source.get(), true);
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(target, false);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->getData()[back->getRowSize() + 4], 128, 1);
}

} // namespace
} // namespace qorv
