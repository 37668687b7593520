// On the device: a texture export at another size than the project's composites the
// paint layer as it stands, and leaves the layer's own texture and texels as they were.
#include "effects/EffectFill.h"
#include "effects/EffectPaintTestSupport.h"
#include "image/texture/LayerPaintSupport.h"
#include "texproject/LayerProject.h"
#include "texproject/ui/PaintExportRun.h"

#include <cmath>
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

// Export settings of one RGB map of Albedo into $HOME/export/, as PNG.
PaintExport::Asset& exportAlbedoOnly(LayerProject& project)
{
    PaintExport::Settings& settings = project.getExportSettings();
    settings.setPath(std::string(std::getenv("HOME")) + "/export/");
    PaintExport::Asset albedo;
    albedo.suffix = "albedo";
    albedo.format = "png";
    albedo.type = PaintExport::kAssetRGB;
    albedo.channels[0] = uint32_t(kEffectGpuAlbedo);
    settings.assets = {albedo};
    return settings.assets[0];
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

    exportAlbedoOnly(*project);
    PaintExport::Settings& settings = project->getExportSettings();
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

class EffectFillColourGpu : public EffectProjectGpu {
protected:
    void TearDown() override
    {
        LayerProject::perf = saved;
        EffectProjectGpu::TearDown();
    }
    LayerProject::PerfOptions saved = LayerProject::perf;
};

// A fill's colour in the perceptual Albedo reaches the program's 8-bit sRGB channel
// texture as the colour encoded once, the bytes a material of that colour shows, and the
// exported map holds the same encoding, whether the stack is worked at 16 bits or in
// 8-bit sRGB. At 16 bits the texture took the linear values as bytes (a darker colour
// on the mesh, which the export then encoded); in 8-bit sRGB the export encoded the
// texture's bytes a second time (lighter).
TEST_F(EffectFillColourGpu, AFillsColourIsEncodedOnceOnTheChannelTextureAndInTheExport)
{
    const uint32_t side = kEffectGpuTileSide;
    LayerProject::ProjectOptions options = project->options;
    options.width = options.height = side;
    project->setProjectOptions(options);
    ASSERT_TRUE(project->getFinalChannelFormat(kEffectGpuAlbedo).srgb);
    rux::TextureDesc desc = ChannelFormat(4, 8, true).getTextureDesc(side, side, false, true);
    desc.loadStore = false;
    SmartReference<TextureResource> shown = TextureResource::create(desc, nullptr, 0, 1001);
    ASSERT_TRUE(shown);
    project->setChannelSet(kEffectGpuAlbedo, TextureResourceSet::create(shown));
    SmartReference<EffectFill> fill(new EffectFill());
    addEffectLayer(SmartReference<LayerEffect>(fill.get()), kEffectGpuBlendStandard, 1.0f);
    const double colour[3] = {0.9, 0.3, 0.05};
    fill->setChannelColor(kEffectGpuAlbedo, vec4(float(colour[0]), float(colour[1]), float(colour[2]), 1.0f));
    double encoded[3];
    for (int k = 0; k < 3; ++k)
        encoded[k] = colour[k] <= 0.0031308 ? 12.92 * colour[k] : 1.055 * std::pow(colour[k], 1.0 / 2.4) - 0.055;

    PaintExport::Asset wide = exportAlbedoOnly(*project);
    wide.suffix = "albedo16";
    wide.sixteenBit = true;
    PaintExport::Settings& settings = project->getExportSettings();
    settings.assets.push_back(wide);

    for (const bool sixteen : {true, false}) {
        SCOPED_TRACE(sixteen ? "worked at 16 bits" : "worked in 8-bit sRGB");
        LayerProject::perf[6] = 0;
        LayerProject::perf[13] = sixteen ? 1 : 0;
        ASSERT_EQ(project->getCompoChannelFormat(kEffectGpuAlbedo).bits, sixteen ? 16u : 8u);
        compositor().clearCaches();
        const std::array<int, 4> texel = compositeAlbedoTexel();
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(texel[size_t(k)], encoded[k] * 255.0, 1.0) << "the channel texture, component " << k;

        SmartReference<Image> map = PaintExportRun::exportAssetImage(*project, settings, 0);
        ASSERT_TRUE(map);
        ASSERT_EQ(map->getDesc().format, ImageFormat::BGRA8);
        const uint8_t* p = map->getData() + 7 * map->getRowSize() + 5 * 4;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p[2 - k], encoded[k] * 255.0, 1.0) << "the 8-bit map, component " << k;

        SmartReference<Image> deep = PaintExportRun::exportAssetImage(*project, settings, 1);
        ASSERT_TRUE(deep);
        ASSERT_EQ(deep->getDesc().format, ImageFormat::RGBA16);
        const uint16_t* q = reinterpret_cast<const uint16_t*>(deep->getData() + 7 * deep->getRowSize()) + 5 * 4;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(q[k], encoded[k] * 65535.0, 1.5 * 257.0) << "the 16-bit map, component " << k;
    }
}

}  // namespace
}  // namespace qorv::testing
