// On the device: the painter surface frames the chunks of the project's stored pixel
// selection.
#include "texproject/LayerPainterSurface.h"

#include "core/MemoryStream.h"
#include "core/SerializerWrite.h"
#include "gui/GUIRect.h"
#include "image/Image.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

class LayerPainterSurfaceGpu : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        LayerProject::selected = nullptr;
        releaseSparseImageGpuPrograms();
        LayerProject::clearRecompositePile();
        rux::test::GpuTest::TearDown();
    }
};

TEST_F(LayerPainterSurfaceGpu, FramingTheSelectionOfTheFirstQuarter)
{
    constexpr uint32_t side = 256;
    LayerProject project;
    project.options.width = project.options.height = side;
    PaintingTileDesc desc;
    desc.width = desc.height = side;
    project.paintingTiles.assign(1, PaintingTile(desc, false, &project));
    SmartReference<Image> image(Image::create(ImageDesc(side, side, ImageFormat::R8), "selection"));
    std::memset(image->getData(), 0, size_t(image->getDataSize()));
    for (uint32_t y = 0; y < side / 2; ++y)
        std::memset(image->getData() + y * side, 255, side / 2);
    const rux::TextureDesc textureDesc = ChannelFormat(1, 8, false).getTextureDesc(side, side, false, false);
    project.setPixelSelection(UDIMTile{}, TextureResource::create(textureDesc, image, 0, 1001));
    // The chunks are taken when the project is stored.
    MemoryWriteStream out(4096, 4096);
    Serializer serializer(&out, Serializer::HintSceneFile);
    project.write(serializer);
    ASSERT_NE(project.getSparsePixelSelection(UDIMTile{}), nullptr);

    SmartReference<LayerPainterSurface> surface(new LayerPainterSurface());
    surface->setBounds(GUIRect(0.0f, 0.0f, 200.0f, 200.0f));
    LayerProject::selected = &project;
    surface->frameSelection();
    float x = 0, y = 0;
    surface->getPanFraction(x, y);
    EXPECT_FLOAT_EQ(surface->getView().zoom, 2.0f);
    EXPECT_FLOAT_EQ(x, -0.25f);
    EXPECT_FLOAT_EQ(y, -0.25f);

    // An emptied selection frames everything.
    project.setPixelSelection(UDIMTile{}, SmartReference<TextureResource>());
    surface->frameSelection();
    EXPECT_EQ(surface->getView().zoom, 1.0f);
}

} // namespace
} // namespace qorv
