// On the device: the engine's brush preview picture is made only for a target project,
// once per brush and picture size.
#include "paint/LayerPainter.h"

#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qorv {
namespace {

using LayerPainterBrushPreviewGpu = rux::test::GpuTest;

TEST_F(LayerPainterBrushPreviewGpu, ThePictureIsMadeForATargetProjectOncePerBrushAndSize)
{
    using Type = LayerPainter::BrushPreviewType;
    LayerPainter painter;
    Brush brush;
    SmartReference<TextureResource> image;
    uint64_t hash = 0;
    // No target project: nothing is made and the hash stays.
    painter.updateBrushPreview(brush, Type::Editor, image, hash);
    EXPECT_EQ(image.get(), nullptr);
    EXPECT_EQ(hash, 0u);

    LayerProject project;
    SmartReference<Layer> layer(new Layer);
    layer->project = &project;
    painter.setTargetOwner(layer);
    painter.updateBrushPreview(brush, Type::Editor, image, hash);
    ASSERT_TRUE(image.get());
    EXPECT_EQ(image->getDesc().width, 512u);
    EXPECT_EQ(image->getDesc().height, 256u);
    EXPECT_NE(hash, 0u);

    // The same brush on the same picture renders nothing new; another brush does, at the
    // picture's own size.
    TextureResource* const first = image.get();
    const uint64_t firstHash = hash;
    painter.updateBrushPreview(brush, Type::Editor, image, hash);
    EXPECT_EQ(image.get(), first);
    EXPECT_EQ(hash, firstHash);
    brush.setValue(BrushSlot::Size, brush.value(BrushSlot::Size) * 0.5f);
    painter.updateBrushPreview(brush, Type::Editor, image, hash);
    ASSERT_TRUE(image.get());
    EXPECT_NE(image.get(), first);
    EXPECT_NE(hash, firstHash);
    EXPECT_EQ(image->getDesc().width, 512u);
}

}  // namespace
}  // namespace qorv
