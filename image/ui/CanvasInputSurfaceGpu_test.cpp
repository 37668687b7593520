// The 2D canvas on the device: a 512 x 512 canvas framing a UDIM set of tile 1001 (red)
// and tile 1012 (blue), drawn and read back. Every pixel is judged by the UV the canvas
// maps it to: inside tile 1001 red, inside 1012 blue, in the two tiles the set lacks the
// checkerboard (greys of two levels), within 2 % per channel.
#include "image/ui/CanvasInputSurface.h"

#include "gui/GUIDraw.h"
#include "image/Image.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace qorv {
namespace {

constexpr uint16_t kSize = 512;

SmartReference<TextureResource> flatTile(uint32_t tile, uint8_t r, uint8_t g, uint8_t b)
{
    SmartReference<Image> image(Image::create(ImageDesc(4, 4, ImageFormat::RGBA8)));
    if (!image)
        return {};
    for (int i = 0; i < 16; ++i) {
        uint8_t* p = image->getData() + i * 4;
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
    rux::TextureDesc desc;
    desc.width = desc.height = 4;
    desc.format = ImageFormat::RGBA8;
    SmartReference<TextureResource> texture = TextureResource::create(desc, image, TextureFlags::MipOneLevel, 0);
    if (texture)
        texture->setTile(tile);
    return texture;
}

class CanvasGpuTest : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        GUIDraw::destroy();
        rux::Render::setShader(nullptr);
        rux::Render::setVertexLayout(nullptr);
        rux::test::GpuTest::TearDown();
    }
};

TEST_F(CanvasGpuTest, UdimTilesAndTheCheckerboardWhereTheSetHasNone)
{
    GUIDraw::destroy();
    GUIDraw::init(1.0f);
    SmartReference<TextureResource> red = flatTile(1001, 255, 0, 0), blue = flatTile(1012, 0, 0, 255);
    ASSERT_TRUE(red && blue);
    SmartReference<CanvasInputSurface> canvas(new CanvasInputSurface());
    canvas->setBounds(GUIRect(0.0f, 0.0f, float(kSize), float(kSize)));
    canvas->setShowTileText(false);
    canvas->setShowTileBorder(false);
    canvas->setDisplaySet(TextureResourceSet::create(TextureResourceSet::TextureList{red, blue}));
    canvas->frameAll();

    rux::TextureDesc d;
    d.width = d.height = kSize;
    d.format = rux::PIXEL_FORMAT_RGBA8;
    d.renderTarget = true;
    d.global = false;
    rux::Texture target;
    ASSERT_TRUE(target.create(d));
    rux::Output output;
    ASSERT_TRUE(output.create(&target, nullptr));
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Rect{0, 0, kSize, kSize});
    rux::Render::setScissorRect(rux::Rect{0, 0, kSize, kSize});
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 1.0f, 0.0f, 1.0f);  // green: nothing of the canvas
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::loadOrtho(0.0f, float(kSize), 0.0f, float(kSize), -1.0f, 1.0f, 0.0f);
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::loadIdentity();
    GUIDraw::beginScene(true);
    canvas->drawSelf();
    GUIDraw::endScene();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    ASSERT_TRUE(rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, kSize, kSize}, 0));
    rux::Render::setOutput(nullptr);

    // Pixels per UV unit, to leave out the pixels that straddle a tile edge.
    float u0, v0, u1, v1;
    canvas->localToUV(0.0f, 0.0f, u0, v0);
    canvas->localToUV(float(kSize), float(kSize), u1, v1);
    const float edge = 1.5f * std::fabs(u1 - u0) / float(kSize);
    const auto near = [](const uint8_t* p, int r, int g, int b) {
        return std::abs(p[0] - r) <= 5 && std::abs(p[1] - g) <= 5 && std::abs(p[2] - b) <= 5;
    };
    int redSeen = 0, blueSeen = 0, checkerSeen = 0, wrong = 0;
    std::set<int> checkerLevels;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            float u, v;
            canvas->localToUV(float(x) + 0.5f, float(y) + 0.5f, u, v);
            if (u < 0.0f || v < 0.0f || u > 2.0f || v > 2.0f)
                continue;  // beyond the tiles framed
            if (std::fabs(u - std::round(u)) < edge || std::fabs(v - std::round(v)) < edge)
                continue;
            const uint8_t* p = &pixels[(size_t(y) * kSize + x) * 4];
            const int tileU = int(u), tileV = int(v);
            bool ok;
            if (tileU == 0 && tileV == 0)
                ok = near(p, 255, 0, 0), redSeen += ok;
            else if (tileU == 1 && tileV == 1)
                ok = near(p, 0, 0, 255), blueSeen += ok;
            else {
                ok = std::abs(p[0] - p[1]) <= 5 && std::abs(p[1] - p[2]) <= 5;
                checkerSeen += ok;
                if (ok)
                    checkerLevels.insert(p[0] / 8);
            }
            if (!ok && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << " at UV " << u << ", " << v << " is " << int(p[0]) << " "
                              << int(p[1]) << " " << int(p[2]);
        }
    EXPECT_EQ(wrong, 0);
    // Framed, the two tiles' square fills the square canvas: a quarter each.
    EXPECT_GT(redSeen, kSize * kSize / 5);
    EXPECT_GT(blueSeen, kSize * kSize / 5);
    EXPECT_GT(checkerSeen, kSize * kSize / 3);
    EXPECT_GE(checkerLevels.size(), 2u) << "a checkerboard has two greys";
    // Row 0 is the bottom: red lies at the bottom left, blue at the top right.
    EXPECT_TRUE(near(&pixels[(size_t(kSize / 4) * kSize + kSize / 4) * 4], 255, 0, 0));
    EXPECT_TRUE(near(&pixels[(size_t(3 * kSize / 4) * kSize + 3 * kSize / 4) * 4], 0, 0, 255));
}

}  // namespace
}  // namespace qorv
