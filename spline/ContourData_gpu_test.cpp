/*
 * Builds contour data from a modified default spline, reads the textures back from the GPU and
 * compares them byte for byte with the CPU images. It also checks that a thumbnail-only build has
 * no contour texture.
 */
#include "spline/ContourData.h"

#include "core/Hash.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

using ContourDataGpuTest = rux::test::GpuTest;

// The texture's pixels as uploaded: the same bytes as the CPU image they came from.
void contourExpectUploaded(const SmartReference<TextureResource>& texture, const SmartReference<Image>& image)
{
    // An ASSERT failure returns from this helper alone; the calling test carries on with its next
    // statement.
    ASSERT_TRUE(texture);
    ASSERT_TRUE(image);
    EXPECT_EQ(texture->getDesc().width, image->getWidth());
    EXPECT_EQ(texture->getDesc().height, image->getHeight());
    EXPECT_EQ(texture->getDesc().format, image->getFormat());
    EXPECT_EQ(texture->getDesc().mipLevels, 1);
    const SmartReference<Image> back = LayerPaintSupport::downloadTexture(texture.get(), false);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->getDataSize(), image->getDataSize());
    EXPECT_EQ(std::memcmp(back->getData(), image->getData(), size_t(image->getDataSize())), 0);
}

TEST_F(ContourDataGpuTest, ContourAndThumbnailTexturesHoldTheImages)
{
    BezierSpline bump;
    bump.resetToDefault();
    bump.vertices[1].pos.y = 0.9f;
    const ContourData data = ContourData::generateContourData(bump, false);
    EXPECT_EQ(data.splineHash, bump.getHash(Hash::Basis));
    contourExpectUploaded(data.thumbnailTexture, data.thumbnailImage);
    // ContourData does not keep the contour image, so it is generated a second time here. The
    // comparison therefore also relies on the same spline giving the same bytes twice.
    contourExpectUploaded(data.contourTexture, ContourData::generateContourImage(bump));
    EXPECT_EQ(data.contourTexture->getDesc().format, ImageFormat::RGBA16);

    const ContourData thumbnailOnly = ContourData::generateContourData(bump, true);
    EXPECT_FALSE(thumbnailOnly.contourTexture);
    EXPECT_TRUE(thumbnailOnly.thumbnailTexture);
}

} // namespace
} // namespace qorv
