// On the device: each tile's record keeps a CPU copy of the target project's Normal input
// map for the tile, and a dab whose reference normal comes from the normal map reads it.
#include "paint/LayerPainter.h"

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/InputMap.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qorv {
namespace {

using LayerPainterSplotGpu = rux::test::GpuTest;

// A 2 x 2 normal map of one direction (8-bit RGBA, each component 0 or 255) for tile 1001.
SmartReference<TextureResource> flatNormalMap(bool right)
{
    rux::TextureDesc desc;
    desc.width = desc.height = 2;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    SmartReference<Image> image(Image::create(ImageDesc(2, 2, ImageFormat::RGBA8), "normal map"));
    for (int i = 0; i < 4; ++i) {
        uint8_t* p = image->getData() + i * 4;
        p[0] = right ? 255 : 0;  // +x or -x
        p[1] = 0;
        p[2] = 255;
        p[3] = 255;
    }
    return TextureResource::create(desc, image, TextureFlags::MipOneLevel, 1001);
}

TEST_F(LayerPainterSplotGpu, ATilesRecordKeepsTheNormalMapItsDabsAreOrientedBy)
{
    LayerProject project;
    SmartReference<Layer> layer(new Layer);
    layer->project = &project;
    InputMap* normals = project.getInputMap(INPUT_NORMAL, false);
    ASSERT_TRUE(normals);
    normals->textureSet = TextureResourceSet::create(TextureResourceSet::TextureList{flatNormalMap(true)});
    ASSERT_TRUE(normals->textureSet->at(UDIMTile{0, 0}));

    LayerPainter painter;
    painter.setTarget(16, 16, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    painter.setTargetOwner(layer);
    painter.getActiveBrush().projection.refNormal = 2;
    painter.getContact().uv = vec4(0.5f, 0.5f, 0, 0);
    EXPECT_FALSE(painter.getNormalSampleImage(UDIMTile{0, 0})) << "the tile has no record yet";
    // The stroke makes the tile's record, which copies the map.
    painter.on3DClick(Input::StylusState{}, false);
    painter.on3DRelease();
    const SmartReference<Image> copy = painter.getNormalSampleImage(UDIMTile{0, 0});
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getDesc().width, 2u);
    EXPECT_FLOAT_EQ(painter.getNextPaintSplot(false).refNormal.x, 1.0f);
    EXPECT_FLOAT_EQ(painter.getNextPaintSplot(false).refNormal.z, 1.0f);

    // A new texture for the map is copied when the target is set again; the record keeps
    // the one it copied from until then.
    normals->textureSet = TextureResourceSet::create(TextureResourceSet::TextureList{flatNormalMap(false)});
    EXPECT_FLOAT_EQ(painter.getNextPaintSplot(false).refNormal.x, 1.0f);
    painter.setTargetOwner(layer);
    EXPECT_NE(painter.getNormalSampleImage(UDIMTile{0, 0}).get(), copy.get());
    EXPECT_FLOAT_EQ(painter.getNextPaintSplot(false).refNormal.x, -1.0f);

    // Without the map the record lets its copy go.
    normals->textureSet = SmartReference<TextureResourceSet>();
    painter.setTargetOwner(layer);
    EXPECT_FALSE(painter.getNormalSampleImage(UDIMTile{0, 0}));
    EXPECT_FLOAT_EQ(painter.getNextPaintSplot(false).refNormal.z, 1.0f);
    EXPECT_FLOAT_EQ(painter.getNextPaintSplot(false).refNormal.x, 0.0f);
}

}  // namespace
}  // namespace qorv
