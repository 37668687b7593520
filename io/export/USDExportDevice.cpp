// The pictures the USD export draws on the device: a texture without a file USD can
// read, a two-channel normal map with its Z rebuilt, and a sky's panorama. Each is
// drawn by one full-target triangle and read back; the previous output is restored.

#include "io/export/USDExportScene.h"

#include "core/Log.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qorv {

namespace {

// Past this a panorama's float picture would take more than 128 MiB.
constexpr uint32_t kUsdPanoramaMaxWidth = 4096;
// The load flag of a texture counted at half its device size (TextureFlags keeps bit 8
// for it unchanged).
constexpr uint32_t kUsdHalfSizeTextureFlag = 256;

enum UsdDeviceMode : int { kUsdDrawAsIs = 0, kUsdDrawGrey = 1, kUsdDrawNormalZ = 2 };

struct UsdDeviceDraw {
    const char* fragment;
    bool noCube = false;
    const rux::Texture* texture = nullptr;
    int mode = kUsdDrawAsIs;
    rux::TextureDesc target;
};

// Draws one picture into a fresh target of `draw.target` and reads it back top down
// into an image of the same size and format; null (logged) when anything fails.
SmartReference<Image> usdDeviceDraw(const UsdDeviceDraw& draw, const char* what)
{
    using namespace rux::literals;
    if (!RenderDevice::isBooted() || !draw.texture || !draw.texture->valid(false))
        return SmartReference<Image>();
    ShaderResourceDesc desc;
    if (draw.noCube)
        desc.defines.emplace_back("NO_CUBE", "");
    SmartReference<ShaderResource> shader =
        ShaderResource::create("data/shader/export/export.vert", draw.fragment, desc);
    if (!shader || !shader->finalize() || !shader->getShader().valid(false)) {
        Log::warning("USD export - the program that draws %s did not build", what);
        return SmartReference<Image>();
    }
    rux::TextureDesc td = draw.target;
    td.renderTarget = true;
    td.global = false;
    td.mipLevels = 1;
    td.type = rux::TEXTURE_2D;
    td.depth = 1;
    rux::Texture target;
    rux::Output output;
    rux::RasterStateDesc rd;
    rd.cullMode = 0;
    rux::RasterState raster;
    rux::DepthStencilStateDesc dd;
    dd.depthTest = 0;
    dd.depthWrite = 0;
    rux::DepthStencilState depth;
    if (!target.create(td) || !output.create(&target, nullptr) || !raster.create(rd) || !depth.create(dd)) {
        Log::warning("USD export - no %u x %u target for %s", td.width, td.height, what);
        return SmartReference<Image>();
    }
    SmartReference<Image> image(Image::create(ImageDesc(td.width, td.height, td.format), "USD export picture"));
    const size_t bytes = size_t(td.width) * td.height * (rux::TextureDesc::getPixelFormatBitSize(td.format) / 8);
    if (!image || !image->getData() || image->getDataSize() < bytes) {
        Log::warning("USD export - no memory for the %u x %u picture of %s", td.width, td.height, what);
        return SmartReference<Image>();
    }

    rux::Output* previous = rux::Render::getOutput();
    rux::Render::pushRasterState(&raster);
    rux::Render::pushDepthStencilState(&depth);
    rux::Render::setOutput(&output);
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::setShader(&shader->getShader());
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setParamTex("tTexture"_sp, draw.texture);
    rux::Render::setParam1f("uMode"_sp, float(draw.mode));
    rux::Render::setParam1f("uBias"_sp, 0.0f);
    rux::Render::setParam1f("uSaturation"_sp, 1.0f);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(3);
    const bool read = rux::Render::copyOutputToMemory(image->getData(), rux::Rect{0, 0, td.width, td.height}, 0);
    rux::Render::setOutput(previous);
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    rux::Render::finish();
    if (!read) {
        Log::warning("USD export - the picture of %s could not be read back", what);
        return SmartReference<Image>();
    }
    return image;
}

}  // namespace

SmartReference<Image> renderTextureForUSD(const TextureResource& texture)
{
    const rux::TextureDesc& source = texture.getDesc();
    // The program reads one 2D picture; cubes and arrays have no single one to write.
    if (source.type != rux::TEXTURE_2D)
        return SmartReference<Image>();
    UsdDeviceDraw draw;
    draw.fragment = "data/shader/export/usdExportTexture.frag";
    draw.texture = &texture.getTexture();
    draw.target = source;
    draw.target.format = rux::PIXEL_FORMAT_BGRA8;
    // An sRGB texture reads linear; an sRGB target stores it encoded again.
    draw.target.sRGB = texture.issRGB();
    draw.mode = rux::TextureDesc::pixelFormatIsSingleChannel(source.format) && !texture.issRGB() ? kUsdDrawGrey
                                                                                                  : kUsdDrawAsIs;
    return usdDeviceDraw(draw, texture.getName());
}

SmartReference<Image> reconstructNormalZ(const SmartReference<TextureResource>& texture)
{
    if (!texture || texture->getDesc().type != rux::TEXTURE_2D)
        return SmartReference<Image>();
    UsdDeviceDraw draw;
    draw.fragment = "data/shader/export/usdExportTexture.frag";
    draw.texture = &texture->getTexture();
    draw.mode = kUsdDrawNormalZ;
    // A texture loaded at half size stands for a picture half as wide and high as its
    // device texture; the rebuilt map keeps the size the user sees.
    const uint32_t shift = (texture->getFlags() & kUsdHalfSizeTextureFlag) ? 1 : 0;
    draw.target.width = uint16_t(std::max(texture->getDesc().width >> shift, 1));
    draw.target.height = uint16_t(std::max(texture->getDesc().height >> shift, 1));
    draw.target.format = rux::PIXEL_FORMAT_BGRA8;
    return usdDeviceDraw(draw, texture->getName());
}

SmartReference<Image> skyboxToTexture(const rux::Texture& texture, uint32_t width, uint32_t height)
{
    const rux::TextureDesc& source = texture.getDesc();
    if (width == 0 || height == 0 || width > kUsdPanoramaMaxWidth || height > kUsdPanoramaMaxWidth ||
        (source.type != rux::TEXTURE_CUBE && source.type != rux::TEXTURE_2D))
        return SmartReference<Image>();
    UsdDeviceDraw draw;
    draw.fragment = "data/shader/export/usdExportSky.frag";
    draw.noCube = source.type != rux::TEXTURE_CUBE;
    draw.texture = &texture;
    draw.target.width = uint16_t(width);
    draw.target.height = uint16_t(height);
    draw.target.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    return usdDeviceDraw(draw, "the sky panorama");
}

uint32_t usdPanoramaWidthFor(uint32_t environmentWidth)
{
    return std::min(4u * std::max(environmentWidth, 1u), kUsdPanoramaMaxWidth);
}

}  // namespace qorv
