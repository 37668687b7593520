// On the device: a texture export at another size than the project's composites the
// paint layer as it stands, and leaves the layer's own texture and texels as they were.
#include "effects/EffectPaintTestSupport.h"
#include "image/texture/LayerPaintSupport.h"
#include "texproject/LayerProject.h"
#include "texproject/ui/PaintExportRun.h"

#include <cstdlib>
#include <string>

namespace qorv::testing {
namespace {

using EffectPaintExportGpu = EffectPaintLayerGpu;

std::string surfacePixels(TextureResource* texture)
{
    SmartReference<Image> image = texture ? LayerPaintSupport::downloadTexture(texture, false) : nullptr;
    return image ? std::string((const char*)image->getData(), size_t(image->getDataSize())) : std::string();
}

// One-texel red stripes on every other column: a resample to half the size and back
// would merge them into a pink wash.
TEST_F(EffectPaintExportGpu, AnExportAtAnotherSizeLeavesThePaintLayersTextureAndTexels)
{
    const uint32_t side = kEffectGpuTileSide;
    LayerProject::ProjectOptions options = project->options;
    options.finalFormats[kEffectGpuAlbedo] = LayerProject::kColor8Linear;
    options.width = options.height = side;
    project->setProjectOptions(options);
    SmartReference<Image> stripes = Image::create(ImageDesc(side, side, ImageFormat::BGRA8), "stripes");
    ASSERT_TRUE(stripes);
    std::memset(stripes->getData(), 0, size_t(stripes->getDataSize()));
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 1; x < side; x += 2) {
            const uint8_t red[4] = {0, 0, 255, 255};
            std::memcpy(stripes->getData() + uint64_t(y) * stripes->getRowSize() + x * 4, red, 4);
        }
    PaintSurfaceData* surface = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0});
    rux::TextureDesc desc = surface->buffer->getDesc();
    surface->buffer = TextureResource::create(desc, stripes, 0, 1001);
    paint->dirtyChannel(kEffectGpuAlbedo, UDIMTile{0, 0});
    paint->updateLocalData();
    TextureResource* texture = surface->buffer.get();
    const std::string before = surfacePixels(texture);
    ASSERT_FALSE(before.empty());

    PaintExport::Settings& settings = project->getExportSettings();
    settings.setPath(std::string(std::getenv("HOME")) + "/export/");
    PaintExport::Asset albedo;
    albedo.suffix = "albedo";
    albedo.format = "png";
    albedo.type = PaintExport::kAssetRGB;
    albedo.channels[0] = uint32_t(kEffectGpuAlbedo);
    settings.assets = {albedo};
    for (const float mult : {0.5f, 2.0f}) {
        SCOPED_TRACE(mult);
        settings.expMult = mult;
        SmartReference<Image> image = PaintExportRun::exportAssetImage(*project, settings, 0);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getDesc().width, uint32_t(float(side) * mult));
        EXPECT_EQ(project->options.width, side);
        ASSERT_EQ(surface->buffer.get(), texture) << "the layer keeps its texture";
        EXPECT_TRUE(surfacePixels(surface->buffer.get()) == before) << "and its texels";
    }
}

}  // namespace
}  // namespace qorv::testing
