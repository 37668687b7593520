// The padding pass on the device against the lookup's own records: islands kept, each
// skirt texel the island texel its record names, texels beyond the reach the average;
// a lookup without seam data or of another size pads nothing.
#include "texproject/SeamPadding.h"

#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Texture.h"
#include "texproject/LayerPaddingLUT.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qorv {
namespace {

class SeamPaddingGpu : public rux::test::GpuTest {};

// An empty `rgba` creates the texture without initial data. Otherwise it must hold side * side * 4
// floats, as only the bare pointer is passed on. The float format keeps texels unrounded, which
// the exact comparisons in the test rely on.
bool makeFloatTexture(rux::Texture& texture, uint32_t side, const std::vector<float>& rgba)
{
    rux::TextureDesc desc;
    desc.width = uint16_t(side);
    desc.height = uint16_t(side);
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    desc.renderTarget = true;
    desc.sampler.minifyFilter = 0;
    desc.sampler.magnifyFilter = 0;
    return texture.create(desc, rgba.empty() ? nullptr : rgba.data());
}

// Returns an empty vector when the download or conversion fails, so callers check the size before
// they index. The floats are copied out because the image is released on return.
std::vector<float> readFloats(rux::Texture& texture)
{
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
    if (!image)
        return {};
    SmartReference<Image> floats = ImageEditor::convertPixelFormat(image.get(), ImageFormat::RGBA_FLOAT32);
    if (!floats)
        return {};
    const float* p = reinterpret_cast<const float*>(floats->getData());
    return std::vector<float>(p, p + size_t(floats->getWidth()) * floats->getHeight() * 4);
}

// With $LANTRIX_TEST_IMAGES set: the texture before and after padding as
// "seampad_in.png" and "seampad_out.png".
void writeSeamPaddingImage(const std::vector<float>& rgba, uint32_t side, const char* name)
{
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    if (!folder || !*folder)
        return;
    SmartReference<Image> image(new Image(ImageDesc(side, side, ImageFormat::RGBA_FLOAT32)));
    std::copy(rgba.begin(), rgba.end(), reinterpret_cast<float*>(image->getData()));
    // Only the written file is reduced to 8 bits; the floats under test are not changed.
    SmartReference<Image> bytes = ImageEditor::convertPixelFormat(image.get(), ImageFormat::BGRA8);
    EXPECT_TRUE(bytes && ImageLoader::writeFile(bytes.get(), (std::string(folder) + "/" + name).c_str()));
}

TEST_F(SeamPaddingGpu, SkirtsTakeTheirIslandTexelAndTheRestTheAverage)
{
    // Two islands, as an OBJ plane cut in two would give.
    std::vector<PaddingUVTriangle> islands;
    // Each row is left, bottom, right, top in UV. At 64 texels a side the first island spans about
    // 6.4 to 25.6 across and 6.4 to 19.2 in y.
    const float r[2][4] = {{0.1f, 0.1f, 0.4f, 0.3f}, {0.6f, 0.55f, 0.9f, 0.9f}};
    for (uint32_t i = 0; i < 2; ++i) {
        const float* q = r[i];
        // Two triangles split each rectangle along the diagonal they share. The numbers stay
        // distinct over both islands: 1 and 2, then 3 and 4.
        islands.push_back({{vec2(q[0], q[1]), vec2(q[2], q[1]), vec2(q[2], q[3])}, 1 + 2 * i});
        islands.push_back({{vec2(q[0], q[1]), vec2(q[2], q[3]), vec2(q[0], q[3])}, 2 + 2 * i});
    }
    constexpr uint32_t kSide = 64;
    SmartReference<LayerPaddingLUT> lut(new LayerPaddingLUT());
    ASSERT_TRUE(lut->generate(kSide, kSide, UDIMTile{0, 0}, 0, islands));
    // A reference into the lookup, so it is read only before releaseSeamlessData() at the end.
    const LayerPaddingRaster& raster = lut->raster;

    // Island texels a colour of their own, the background black.
    std::vector<float> source(kSide * kSide * 4, 0.0f);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            if (raster.isIsland(x, y)) {
                // The colour encodes the position, so a skirt texel copied from the wrong place
                // shows up as a mismatch. Texel (16, 32) gets 0.25, 0.5, 0.5, 1; dividing by 64 is
                // exact in float.
                float* t = &source[(size_t(y) * kSide + x) * 4];
                t[0] = float(x) / kSide, t[1] = float(y) / kSide, t[2] = 0.5f, t[3] = 1.0f;
            }
    rux::Texture input, output;
    ASSERT_TRUE(makeFloatTexture(input, kSide, source));
    ASSERT_TRUE(makeFloatTexture(output, kSide, {}));
    Averager::AverageBuffer average;
    Averager::setAverageColor(average, 64, 128, 191, 1);
    ASSERT_TRUE(SeamPadding::apply(output, input, *lut, average));
    const std::vector<float> padded = readFloats(output);
    ASSERT_EQ(padded.size(), source.size());
    writeSeamPaddingImage(source, kSide, "seampad_in.png");
    writeSeamPaddingImage(padded, kSide, "seampad_out.png");

    uint32_t islandTexels = 0, skirtTexels = 0, farTexels = 0;
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            const size_t i = size_t(y) * kSide + x;
            const float* got = &padded[i * 4];
            const float* want = nullptr;
            if (raster.isIsland(x, y)) {
                want = &source[i * 4];
                ++islandTexels;
            } else if (raster.isSkirt(x, y)) {
                // The record is a linear texel index, y * 64 + x: the island texel (10, 10) is
                // 650, and its floats start at 2600.
                want = &source[size_t(raster.source[i]) * 4];
                ++skirtTexels;
            } else {
                ++farTexels;
                // The average was set in 0 to 255 units and is expected back in 0 to 1, so 64
                // reads as about 0.251.
                EXPECT_EQ(got[0], 64.0f / 255.0f) << x << "," << y;
                EXPECT_EQ(got[1], 128.0f / 255.0f) << x << "," << y;
                EXPECT_EQ(got[2], 191.0f / 255.0f) << x << "," << y;
                EXPECT_EQ(got[3], 1.0f) << x << "," << y;
                continue;
            }
            // ASSERT ends the test at the first wrong component, while the average checks above go
            // on and report each texel.
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(got[c], want[c]) << x << "," << y << " component " << c;
        }
    // Keeps the loop from passing on a raster that lacks one of the three kinds. The two
    // rectangles alone cover about 676 texels.
    EXPECT_GT(islandTexels, 100u);
    EXPECT_GT(skirtTexels, 100u);
    EXPECT_GT(farTexels, 100u);
    // Ties the raster's skirt to the count that the pass hands to the shader.
    EXPECT_EQ(skirtTexels, lut->skirtPixelCount);

    // In place: the same picture.
    ASSERT_TRUE(SeamPadding::applyInPlace(input, *lut, average));
    // Padding has now overwritten `input`, so this has to follow the comparison with the separate
    // target. The later calls are all refused and do not depend on its content.
    EXPECT_EQ(readFloats(input), padded);

    // Nothing to pad with: a lookup without seam data, a target of another size.
    rux::Texture small;
    ASSERT_TRUE(makeFloatTexture(small, kSide / 2, {}));
    // The target is 32 texels a side against the lookup's 64.
    EXPECT_FALSE(SeamPadding::apply(small, input, *lut, average));
    EXPECT_FALSE(SeamPadding::apply(input, input, *lut, average));
    EXPECT_FALSE(SeamPadding::apply(output, input, *lut, Averager::AverageBuffer())) << "no average";
    // Comes last because it strips the lookup for good; until here the refusals above had a lookup
    // that could still pad.
    lut->releaseSeamlessData();
    EXPECT_FALSE(SeamPadding::apply(output, input, *lut, average));
}

}  // namespace
}  // namespace qorv
