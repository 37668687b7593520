/*
 * Paints thumbnails through BrushExport and judges them by their pixels. A coverage count tells
 * how much of a picture the stroke fills and which columns it reaches, while surface pictures are
 * compared byte for byte. Sizes out of range and documents that cannot be read must give null.
 */
#include "paint/BrushThumbnail.h"

#include "core/FileSystem.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "paint/Brush.h"
#include "texproject/MaterialSurface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace qorv {
namespace {

struct ThumbnailCoverage {
    int covered = 0;         // pixels brighter than the black of no stroke
    int left = 0, right = 0; // first and last covered column
};

ThumbnailCoverage thumbnailCoverageOf(const Image& image)
{
    ThumbnailCoverage c;
    // Left starts one past the last column and right at 0, so a picture without a stroke returns
    // left greater than right.
    c.left = int(image.getWidth());
    // Four bytes a pixel, so p[1] is green in BGRA. The pointer is not moved at a row's end: rows
    // must follow each other without padding.
    const uint8_t* p = image.getData();
    for (uint32_t y = 0; y < image.getHeight(); ++y)
        for (uint32_t x = 0; x < image.getWidth(); ++x, p += 4)
            if (p[1] > 8) {
                ++c.covered;
                c.left = std::min(c.left, int(x));
                c.right = std::max(c.right, int(x));
            }
    return c;
}

TEST(BrushThumbnailTest, CurveShrinksAsTheBrushGrows)
{
    struct Case {
        float s, k;
    };
    // The scale falls by 0.1 for each 100 of size, 0.9 - 100 / 1000 = 0.8, and stops at 300, so
    // 5000 gives the same 0.6.
    for (const Case& c : {Case{0.0f, 0.9f}, Case{100.0f, 0.8f}, Case{300.0f, 0.6f}, Case{5000.0f, 0.6f}})
        EXPECT_NEAR(BrushExport::thumbnailCurveScale(c.s), c.k, 1e-6f) << c.s;
}

TEST(BrushThumbnailTest, StrokeIsTheSameEveryTimeAndStaysInside)
{
    Brush brush;
    // Without jitter the byte comparison below would pass whatever the seed.
    brush.positionJitter.value = 1.0f;
    brush.angle.jitter = 1.0f;
    brush.checkBounds();
    const SmartReference<Image> a = BrushExport::createToolThumbnail(&brush, nullptr, ChannelBitmask(0xFFFFFF), 256, 256);
    const SmartReference<Image> b = BrushExport::createToolThumbnail(&brush, nullptr, ChannelBitmask(0xFFFFFF), 256, 256);
    ASSERT_TRUE(a.get() && b.get());
    EXPECT_EQ(a->getWidth(), 256u);
    EXPECT_EQ(a->getFormat(), ImageFormat::BGRA8);
    EXPECT_EQ(std::memcmp(a->getData(), b->getData(), a->getDataSize()), 0) << "jitter starts from one seed";
    const ThumbnailCoverage c = thumbnailCoverageOf(*a);
    // Of 65536 pixels, more than 3276 and fewer than 58982 must be covered, so neither an empty
    // nor a filled picture passes.
    EXPECT_GT(c.covered, 256 * 256 / 20);
    EXPECT_LT(c.covered, 256 * 256 * 9 / 10);

    // A large brush paints a tighter curve than a small one.
    Brush small;
    small.setValue(BrushSlot::Size, 2.0f);
    const ThumbnailCoverage narrow =
        thumbnailCoverageOf(*BrushExport::createToolThumbnail(&small, nullptr, ChannelBitmask(1), 256, 256));
    // Size 2 becomes 20 after the factor of ten, a scale of 0.88: a centred stroke starts near
    // column 15, where one at 0.6 would start near column 51. The limit is column 32.
    EXPECT_GT(narrow.covered, 0);
    EXPECT_LT(narrow.left, 256 / 8) << "the smallest brushes span 0.9 of the picture";

    if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
        const SmartReference<Image> large =
            BrushExport::createToolThumbnail(&brush, nullptr, ChannelBitmask(0xFFFFFF), 1024, 1024);
        ASSERT_TRUE(large.get());
        EXPECT_TRUE(ImageLoader::writeFile(large.get(), FileSystem::joinPath(folder, "thumb_brush.png").c_str()));
    }
}

TEST(BrushThumbnailTest, SurfaceAloneFillsThePicture)
{
    MaterialSurface surface;
    surface.setColor(2, vec4(1.0f, 0.0f, 0.0f, 1.0f));
    // Mask 4 is bit 2, the channel the red was set on.
    const SmartReference<Image> image = BrushExport::createToolThumbnail(nullptr, &surface, ChannelBitmask(4), 8, 4);
    ASSERT_TRUE(image.get());
    const uint8_t* p = image->getData();
    for (int i = 0; i < 32; ++i, p += 4)
        EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 255 && p[3] == 255) << i;

    for (int side : {0, -3, 20000})
        EXPECT_FALSE(BrushExport::createToolThumbnail(nullptr, &surface, ChannelBitmask(4), side, 8).get()) << side;
    EXPECT_FALSE(BrushExport::createToolThumbnail("/nonexistent/brush.lqtool", 8, 8).get());
    EXPECT_FALSE(BrushExport::createSplineThumbnail(JSONObject(), ChannelBitmask(1), 8, 8).get());
}

}  // namespace
}  // namespace qorv
