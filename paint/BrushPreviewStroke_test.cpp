/*
 * Checks the sample stroke, the reduced brush, the change key and the rendered picture separately,
 * so a failure points at one stage. The first tests compare plain values; the later ones render on
 * the CPU and read pixels back through the two helpers below. Expected positions are worked out
 * from the wave's formula, so changing its constants means changing the numbers here too. Pictures
 * that are only compared with each other are kept small.
 */
#include "paint/BrushPreviewStroke.h"

#include "image/texture/TextureResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qorv {
namespace {

// The grey of the picture at UV (u, v), v up.
int greyAt(const Image& image, float u, float v)
{
    // Truncates to the pixel holding the point: u 0.3 at width 512 gives 153. The upper limit lets
    // u = 1 read the last column; u and v must not be negative.
    const uint32_t x = std::min(uint32_t(u * float(image.getWidth())), image.getWidth() - 1);
    const uint32_t y = std::min(uint32_t(v * float(image.getHeight())), image.getHeight() - 1);
    // Byte 1 stands for the pixel, as all three colour bytes hold the same grey.
    return image.getData()[(size_t(y) * image.getWidth() + x) * 4 + 1];
}

bool samePixels(const Image& a, const Image& b)
{
    // Sizes are compared first, so memcmp runs only when both images have the same number of
    // pixels, at four bytes a pixel.
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight() &&
           std::memcmp(a.getData(), b.getData(), size_t(a.getWidth()) * a.getHeight() * 4) == 0;
}

TEST(BrushPreviewStrokeTest, TheSampleStrokeIsASineWaveWithRisingPressure)
{
    const std::vector<InputStrokePoint> points = BrushPreviewStroke::sampleStroke();
    // Fatal on failure, because the lines below index into the vector.
    ASSERT_EQ(points.size(), 38u);
    // The lead-in sits a hair before the start, the last point just past the end.
    EXPECT_LT(points[0].contact.uv.x, 0.1f);
    // The lead-in has t = -0.01 / 35, about -0.00029, which puts u near 0.09977.
    EXPECT_GT(points[0].contact.uv.x, 0.0997f);
    EXPECT_FLOAT_EQ(points[1].contact.uv.x, 0.1f);
    EXPECT_FLOAT_EQ(points[1].contact.uv.y, 0.1f);
    EXPECT_NEAR(points.back().contact.uv.x, 0.1f + 0.8f * 36.0f / 35.0f, 1e-6f);
    // The wave's crest lies about a third along, at v 0.628.
    const float crest = 0.628f;
    // The stroke is split at u 0.5, where t is 0.5 and the sine crosses zero. The crest falls in
    // the first half, near t 0.32; the trough in the second, near t 0.68 at v 0.373.
    float highestEarly = 0.0f, lowestLate = 1.0f;
    // Starts at 1 because each input is compared with the one before it; the lead-in serves only
    // as that first neighbour.
    for (size_t i = 1; i < points.size(); ++i) {
        const InputStrokePoint& p = points[i];
        EXPECT_GE(p.dynamics.pressure, points[i - 1].dynamics.pressure) << i;
        EXPECT_EQ(p.dynamics.pressure, p.dynamics.tilt) << i;
        EXPECT_EQ(p.contact.frameRow(3).x, p.contact.uv.x) << i;
        EXPECT_EQ(p.contact.frameRow(3).y, p.contact.uv.y) << i;
        EXPECT_EQ(p.contact.triIndex, -1) << i;
        if (p.contact.uv.x < 0.5f)
            highestEarly = std::max(highestEarly, p.contact.uv.y);
        else
            lowestLate = std::min(lowestLate, p.contact.uv.y);
    }
    EXPECT_NEAR(highestEarly, crest, 0.01f);
    EXPECT_LT(lowestLate, 0.5f);
}

TEST(BrushPreviewStrokeTest, ThePreviewBrushLiesInUVWithNothingThatDependsOnTheScene)
{
    Brush brush;
    // These settings all differ from what the preview needs, so the checks below fail if
    // previewBrush stops overriding one of them.
    brush.projection.projectionMode = uint8_t(BrushProjectionMode::Tangent);
    brush.projection.occlusion = true;
    brush.projection.distortionCompensation = true;
    brush.symmetry.enabled = true;
    brush.stencil.enabled = true;
    brush.setValue(BrushSlot::Hardness, 0.3f);
    struct Case {
        float size, previewSize;
    };
    // Four times the size, never past half the picture's height.
    for (const Case c : {Case{25.0f, 100.0f}, Case{125.0f, 500.0f}, Case{300.0f, 500.0f}, Case{1.0f, 4.0f}}) {
        // 125 lands exactly on the limit of 500, and 300 would reach 1200 without it.
        brush.setValue(BrushSlot::Size, c.size);
        const Brush p = BrushPreviewStroke::previewBrush(brush);
        EXPECT_FLOAT_EQ(p.value(BrushSlot::Size), c.previewSize) << c.size;
        EXPECT_EQ(p.projection.mode(), BrushProjectionMode::UV);
        EXPECT_EQ(p.projection.maxAngle, 180.0f);
        EXPECT_FALSE(p.projection.occlusion);
        EXPECT_FALSE(p.projection.distortionCompensation);
        EXPECT_FALSE(p.symmetry.enabled);
        EXPECT_FALSE(p.stencil.enabled);
        EXPECT_FLOAT_EQ(p.value(BrushSlot::Hardness), 0.3f) << "the brush's own tip is kept";
    }
}

TEST(BrushPreviewStrokeTest, ATubeIsPreviewedAsAHardDirectionalRoundTipOfItsSize)
{
    Brush tube;
    tube.projection.projectionMode = uint8_t(BrushProjectionMode::Tube);
    tube.setValue(BrushSlot::Size, 40.0f);
    tube.setValue(BrushSlot::Hardness, 0.2f);
    tube.setValue(BrushSlot::Opacity, 0.4f);
    // Opacity, hardness and frame count are set away from what is expected below, to show that
    // they do not survive the replacement by a default brush.
    tube.texFrames = 4;
    const Brush p = BrushPreviewStroke::previewBrush(tube);
    EXPECT_FLOAT_EQ(p.value(BrushSlot::Size), 160.0f);
    EXPECT_FLOAT_EQ(p.value(BrushSlot::Hardness), 1.0f);
    EXPECT_FLOAT_EQ(p.value(BrushSlot::Spacing), 0.01f);
    EXPECT_FLOAT_EQ(p.value(BrushSlot::Opacity), Brush().value(BrushSlot::Opacity)) << "every other setting replaced";
    EXPECT_EQ(p.texFrames, 1);
    EXPECT_TRUE(p.directional);
    EXPECT_FALSE(p.texture.get());
    EXPECT_EQ(p.projection.mode(), BrushProjectionMode::UV);
}

TEST(BrushPreviewStrokeTest, ATubeLaidAsATileStripShowsItsVariationsAsFrames)
{
    Brush tube;
    tube.projection.projectionMode = uint8_t(BrushProjectionMode::Tube);
    Brush round;
    round.texFrames = 3;
    // Zero and negative variations keep the default single frame, and 20000 is cut to 9999. The
    // round brush keeps its own 3 frames, because the variations count only for tubes.
    const struct {
        const Brush* brush;
        int32_t variations;
        int32_t frames;
    } cases[] = {{&tube, 0, 1}, {&tube, 6, 6}, {&tube, 20000, 9999}, {&tube, -2, 1}, {&round, 6, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(BrushPreviewStroke::previewBrush(*c.brush, c.variations).texFrames, c.frames) << c.variations;
}

TEST(BrushPreviewStrokeTest, TheChangeKeyFollowsBrushKindAndPictureSize)
{
    Brush brush;
    const uint64_t base = BrushPreviewStroke::previewHash(brush, 0, true, 512, 256);
    EXPECT_EQ(base, BrushPreviewStroke::previewHash(brush, 0, true, 512, 256));
    // Without a picture no bytes are added, so the key is the brush's hash plus the kind and the
    // size arguments have no effect.
    EXPECT_EQ(BrushPreviewStroke::previewHash(brush, 0, false, 512, 256), brush.getHash());
    EXPECT_EQ(BrushPreviewStroke::previewHash(brush, 3, false, 0, 0), brush.getHash() + 3);
    EXPECT_NE(BrushPreviewStroke::previewHash(brush, 0, false, 512, 256), base);
    EXPECT_NE(BrushPreviewStroke::previewHash(brush, 1, true, 512, 256), base);
    // 512 x 256 adds the bytes 0, 2, 0, 1 and the swapped size 0, 1, 0, 2: the same bytes in
    // another order.
    EXPECT_NE(BrushPreviewStroke::previewHash(brush, 0, true, 256, 512), base) << "width and height in order";
    // Widths 512 and 768 share the low byte 0 and differ only in the high one, 2 against 3.
    EXPECT_NE(BrushPreviewStroke::previewHash(brush, 0, true, 512 + 256, 256), base) << "the high byte counts";
    Brush other = brush;
    other.setValue(BrushSlot::Opacity, 0.5f);
    EXPECT_NE(BrushPreviewStroke::previewHash(other, 0, true, 512, 256), base);
}

TEST(BrushPreviewStrokeTest, ThePictureShowsTheWaveInWhiteOverNearBlack)
{
    Brush brush;
    // A hard tip keeps the points on the wave bright enough for the limit of 200, which takes a
    // coverage of about 0.78.
    brush.setValue(BrushSlot::Hardness, 1.0f);
    SmartReference<Image> image = BrushPreviewStroke::render(brush, 512, 256);
    ASSERT_TRUE(image.get());
    ASSERT_EQ(image->getWidth(), 512u);
    ASSERT_EQ(image->getHeight(), 256u);
    // On the wave: its start, its crest a quarter along (high up), the middle, its trough.
    const float crest = 0.1f + 0.8f * 0.25f + 0.3f * std::sin(6.28f * 0.25f);
    const float trough = 0.1f + 0.8f * 0.75f + 0.3f * std::sin(6.28f * 0.75f);
    EXPECT_GT(greyAt(*image, 0.3f, crest), 200);
    EXPECT_GT(greyAt(*image, 0.5f, 0.5f), 200);
    EXPECT_GT(greyAt(*image, 0.7f, trough), 200);
    // Off the wave: the corners and below the crest.
    for (const auto& [u, v] : {std::pair{0.01f, 0.99f}, std::pair{0.99f, 0.01f}, std::pair{0.3f, 0.3f}})
        EXPECT_EQ(greyAt(*image, u, v), int(BrushPreviewStroke::kBackground)) << u << ", " << v;
    // The first pixel is in a corner the wave does not reach, so this checks the alpha of the bare
    // background.
    const uint8_t* p = image->getData();
    EXPECT_EQ(p[3], 255) << "opaque";
}

TEST(BrushPreviewStrokeTest, EveryPictureOfABrushDrawsTheSameRandoms)
{
    Brush brush;
    // Scatter and both jitters make the dabs depend on random numbers. Two equal pictures then
    // show that sampleDabs starts from the same seed on each call.
    brush.setValue(BrushSlot::Scatter, 1.0f);
    brush.angle.jitter = 1.0f;
    brush.size.jitter = 0.5f;
    SmartReference<Image> first = BrushPreviewStroke::render(brush, 128, 64);
    SmartReference<Image> second = BrushPreviewStroke::render(brush, 128, 64);
    ASSERT_TRUE(first.get() && second.get());
    EXPECT_TRUE(samePixels(*first, *second));
}

TEST(BrushPreviewStrokeTest, ATubesOwnTipDoesNotShowInItsPreview)
{
    Brush tube;
    tube.projection.projectionMode = uint8_t(BrushProjectionMode::Tube);
    tube.setValue(BrushSlot::Size, 20.0f);
    // Differs from the plain tube only in hardness and frame count, neither of which previewBrush
    // takes over, so the pictures must match byte for byte.
    Brush tipped = tube;
    tipped.setValue(BrushSlot::Hardness, 0.1f);
    tipped.texFrames = 3;
    SmartReference<Image> plain = BrushPreviewStroke::render(tube, 128, 64);
    SmartReference<Image> withTip = BrushPreviewStroke::render(tipped, 128, 64);
    ASSERT_TRUE(plain.get() && withTip.get());
    EXPECT_TRUE(samePixels(*plain, *withTip));
}

TEST(BrushPreviewStrokeTest, SizesOutsideTheDevicesRangeGiveNoPicture)
{
    const Brush brush;
    // Covers zero on either side, a negative width and a width one past the limit of 16384; the
    // check after the loop takes the smallest accepted size.
    for (const auto& [w, h] : {std::pair{0, 256}, std::pair{512, 0}, std::pair{-1, 4}, std::pair{16385, 4}})
        EXPECT_FALSE(BrushPreviewStroke::render(brush, w, h).get()) << w << " x " << h;
    EXPECT_TRUE(BrushPreviewStroke::render(brush, 1, 1).get());
}

}  // namespace
}  // namespace qorv
