// On the device: the brush preview picture goes through the paint compositor the paint
// layer lends the engine: white laid over the near-black background by the sample
// stroke's coverage, as the compositor's colour mode lays a stroke on a layer.
// With $LANTRIX_TEST_IMAGES set it writes preview_composited.png and preview_own.png
// (the engine's own program, the compositor not lent), both 8-bit sRGB.
#include "effects/EffectPaintStroke.h"

#include "core/FileSystem.h"
#include "image/Image.h"
#include "image/ImagePixels.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "paint/LayerPainter.h"
#include "paint/PreviewPictureTestSupport.h"
#include "paint/StrokeBufferGpu.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qorv {
namespace {

using PaintPreviewCompositeGpu = rux::test::GpuTest;

void writeGreys(const std::vector<float>& greys, int width, int height, const char* name)
{
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    if (!folder)
        return;
    SmartReference<Image> image(Image::create(ImageDesc(uint32_t(width), uint32_t(height), ImageFormat::BGRA8), "test"));
    ASSERT_TRUE(image.get());
    for (size_t i = 0; i < greys.size(); ++i) {
        uint8_t* p = image->getData() + i * 4;
        p[0] = p[1] = p[2] = previewEncodedByte(greys[i]);
        p[3] = 255;
    }
    EXPECT_TRUE(ImageLoader::writeFile(image.get(), FileSystem::joinPath(folder, name).c_str()));
}

TEST_F(PaintPreviewCompositeGpu, ThePictureIsTheCompositorsWhiteOverTheNearBlackByCoverage)
{
    struct HookScope {
        decltype(LayerPainter::PreviewCompositeHook) kept = LayerPainter::PreviewCompositeHook;
        ~HookScope() { LayerPainter::PreviewCompositeHook = kept; }
    } scope;
    constexpr int kWidth = 256, kHeight = 128;
    Brush brush;
    brush.setValue(BrushSlot::Hardness, 0.2f);  // soft: every coverage from 0 to 1
    brush.setValue(BrushSlot::Size, 30.0f);

    LayerPainter::PreviewCompositeHook = nullptr;
    LayerPainter own;
    SmartReference<TextureResource> ownPicture;
    ASSERT_TRUE(own.paintBrushPreviewPicture(brush, kWidth, kHeight, 0, ownPicture));
    EXPECT_FALSE(own.previewComposited());
    const std::vector<float> ownGreys = previewPictureGreys(*ownPicture);

    registerPaintPreviewComposite();
    LayerPainter painter;
    SmartReference<TextureResource> picture;
    ASSERT_TRUE(painter.paintBrushPreviewPicture(brush, kWidth, kHeight, 0, picture));
    EXPECT_TRUE(painter.previewComposited());
    const std::vector<float> greys = previewPictureGreys(*picture);
    ASSERT_TRUE(painter.previewStrokeBuffer());
    const std::vector<float> coverage = painter.previewStrokeBuffer()->download();
    ASSERT_EQ(greys.size(), size_t(kWidth * kHeight));
    ASSERT_EQ(coverage.size(), greys.size());

    // The background's 5 of 255, decoded: the compositor blends in linear light.
    const float e = 5.0f / 255.0f;
    const float background = e / 12.92f;
    float worst = 0.0f;
    int mid = 0, lighter = 0;
    for (size_t i = 0; i < greys.size(); ++i) {
        const float c = std::clamp(coverage[i], 0.0f, 1.0f);
        worst = std::max(worst, std::fabs(greys[i] - (background + (1.0f - background) * c)));
        if (c > 0.2f && c < 0.8f) {
            ++mid;
            lighter += greys[i] > ownGreys[i] + 0.01f;
        }
    }
    EXPECT_LT(worst, 2e-3f);
    EXPECT_NEAR(*std::min_element(greys.begin(), greys.end()), background, 1e-4f);
    EXPECT_NEAR(*std::max_element(greys.begin(), greys.end()), 1.0f, 2e-3f);
    // The engine's own program keeps the CPU picture's greys, which blend the encoded
    // values: darker between the ends.
    ASSERT_GT(mid, 50);
    EXPECT_EQ(lighter, mid);
    writeGreys(greys, kWidth, kHeight, "preview_composited.png");
    writeGreys(ownGreys, kWidth, kHeight, "preview_own.png");
}

}  // namespace
}  // namespace qorv
