/*
 * Makes preview images of textures and skies by drawing them offscreen and reading the pixels
 * back, and hands materials to the material palette's thumbnail renderer. Both drawing paths share
 * LibraryPreviewTarget: make it, bind its output, draw, then call readBack(), after which its
 * destructor restores the earlier output. Skies from a file and from a scene object end in the
 * same shader pass. Failure is a null image throughout.
 */
#include "library/ui/LibraryPreviews.h"

#include "core/Log.h"
#include "core/Resource.h"
#include "gui/GUIDraw.h"
#include "gui/GUIRect.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "library/LibraryHelper.h"
#include "render/SkyBoxResource.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"
#include "scene/MaterialWindow.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <cstring>
#include <vector>

namespace qorv {

namespace {

// The offscreen target of one preview, and the output that was current before it, put
// back however the preview ends.
struct LibraryPreviewTarget {
    rux::TextureDesc desc;
    rux::Texture texture;
    rux::Output output;
    // Read when the struct is built, so a target has to be constructed before its preview binds
    // any output of its own.
    rux::Output* previous = rux::Render::getOutput();

    // The body runs before the members are destroyed, so the device has left this output by the
    // time the output and its texture go.
    ~LibraryPreviewTarget() { rux::Render::setOutput(previous); }

    bool make(int32_t width, int32_t height)
    {
        // The sizes are stored in 16 bits below; refusing zero, negative and very large values
        // first keeps the casts exact.
        if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
            return false;
        desc.width = uint16_t(width);
        desc.height = uint16_t(height);
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        desc.sRGB = true;
        desc.renderTarget = true;
        desc.global = false;
        return texture.create(desc) && output.create(&texture, nullptr);
    }

    // The target's pixels as a new 8-bit RGBA image, rows top first (the device reads
    // the bottom row first).
    SmartReference<Image> readBack()
    {
        rux::Render::setOutput(&output);
        rux::Render::finish();
        const rux::Rect rect = rux::Render::getOutputRect();
        // Four bytes a pixel, as in RGBA8: a 256 by 128 target has rows of 1024 bytes and 131072
        // bytes in all.
        const size_t rowBytes = size_t(desc.width) * 4;
        std::vector<uint8_t> bottomUp(rowBytes * desc.height);
        if (!rux::Render::copyOutputToMemory(bottomUp.data(), rect, 0))
            return SmartReference<Image>();
        SmartReference<Image> image = Image::create(ImageDesc(desc), "library preview");
        // The loop below writes exactly as many bytes as were read, so an image with a smaller
        // buffer is refused here.
        if (!image || !image->getData() || image->getDataSize() < bottomUp.size())
            return SmartReference<Image>();
        // Turns the rows over: with 128 rows, image row 0 comes from row 127 of the read and row
        // 127 from row 0.
        for (uint32_t row = 0; row < desc.height; ++row)
            std::memcpy(image->getData() + size_t(row) * rowBytes, bottomUp.data() + size_t(desc.height - 1 - row) * rowBytes,
                        rowBytes);
        return image;
    }
};

// Identity model, view and projection while the GUI drawer fills the target.
struct LibraryPreviewIdentityMatrices {
    // Each of the three stacks gets one push here and one pop in the destructor, so they stay
    // balanced on an early exit too. The matrix mode is shared state as well and is put back.
    LibraryPreviewIdentityMatrices()
    {
        const int mode = rux::Mat::getMode();
        for (int m : {int(rux::Mat::MODEL), int(rux::Mat::VIEW), int(rux::Mat::PROJECTION)}) {
            rux::Mat::setMode(m);
            rux::Mat::push();
            rux::Mat::loadIdentity();
        }
        rux::Mat::setMode(mode);
    }
    ~LibraryPreviewIdentityMatrices()
    {
        const int mode = rux::Mat::getMode();
        for (int m : {int(rux::Mat::MODEL), int(rux::Mat::VIEW), int(rux::Mat::PROJECTION)}) {
            rux::Mat::setMode(m);
            rux::Mat::pop();
        }
        rux::Mat::setMode(mode);
    }
    // A copy would pop the stacks a second time without having pushed them.
    LibraryPreviewIdentityMatrices(const LibraryPreviewIdentityMatrices&) = delete;
    LibraryPreviewIdentityMatrices& operator=(const LibraryPreviewIdentityMatrices&) = delete;
};

}  // namespace

// The renderer is a hook that may be unset; without it, or without a material, the result is null
// and nothing is logged.
SmartReference<Image> createMaterialPreview(const SmartReference<Material>& material, int32_t width, int32_t height)
{
    if (!material || !MaterialPalette::renderThumbnail)
        return SmartReference<Image>();
    return MaterialPalette::renderThumbnail(material, width, height);
}

SmartReference<Image> createTexturePreview(const std::string& path, int32_t width, int32_t height)
{
    // A strip's frames lie side by side, so 4 frames give a width of 0.25 in u and only the first
    // quarter is drawn. A count of zero or less draws the whole picture.
    const int32_t frames = LibraryHelper::getImageFrameCount(path);
    // The whole target under identity matrices; a strip shows its first frame. Textures
    // hold their top row at v = 0 and the target's top is y = 1, so v runs down.
    const GUIRect quad = GUIRect::fromWidthHeightUV(-1.0f, -1.0f, 2.0f, 2.0f, 0.0f, 1.0f,
                                                    frames > 0 ? 1.0f / float(frames) : 1.0f, -1.0f);
    // Made before the picture is loaded, so a size that is out of range costs no file read.
    LibraryPreviewTarget target;
    if (!target.make(width, height)) {
        Log::error("unable to create texture");
        return SmartReference<Image>();
    }
    // The picture is loaded with the target's settings, but it is only sampled and never drawn
    // into, so the render target flag is taken off.
    rux::TextureDesc loadDesc = target.desc;
    loadDesc.renderTarget = false;
    SmartReference<Resource> loaded = TextureResource::create(path.c_str(), loadDesc, 0, true);
    // The loader returns a general Resource, so its type is checked before the cast; another type
    // is reported as a failed load.
    TextureResource* texture =
        loaded && loaded->getType() == TextureResource::kType ? static_cast<TextureResource*>(loaded.get()) : nullptr;
    if (!texture || !texture->getTexture().valid(false)) {
        Log::error("unable to load texture: (%s)", path.c_str());
        return SmartReference<Image>();
    }
    if (!GUIDraw::isInitialized())
        GUIDraw::init(1.0f);
    SmartReference<GUITexture> picture(new GUITexture());
    picture->name = path;
    // This points into the texture resource, which has to stay alive until the drawing is done;
    // the local reference sees to that.
    picture->texture = &texture->getTexture();
    picture->resource = texture;
    picture->width = texture->getTexture().getDesc().width;
    picture->height = texture->getTexture().getDesc().height;
    // A single-channel picture carries its values in one channel, so it gets the gray fill in
    // place of the standard one.
    const bool gray = rux::TextureDesc::pixelFormatIsSingleChannel(texture->getTexture().getDesc().format);

    rux::Render::setOutput(&target.output);
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    {
        // The inner block limits the identity matrices to the drawing; the caller's matrices are
        // back before the pixels are read.
        LibraryPreviewIdentityMatrices identity;
        GUIDraw::beginScene(true);
        GUIDraw::pushScissorNone();
        GUIDraw::begin(picture.get(), gray ? GUIDraw::FillSRGBGray : GUIDraw::FillStandard, -1);
        GUIDraw::rect(quad);
        GUIDraw::end();
        GUIDraw::popScissor();
        GUIDraw::endScene();
    }
    return target.readBack();
}

SmartReference<Image> skyTextureToThumbnail(const rux::Texture* texture, int32_t width, int32_t height,
                                            float brightness)
{
    using namespace rux::literals;
    if (!texture || !texture->valid(false))
        return SmartReference<Image>();
    ShaderResourceDesc shaderDesc;
    // A flat picture is sampled differently from a cube map, so it gets its own variant of the
    // shader.
    if (texture->getDesc().type != rux::TEXTURE_CUBE)
        shaderDesc.defines.emplace_back("NO_CUBE", "");
    SmartReference<ShaderResource> shader = ShaderResource::create(
        "data/shader/export/libraryskythumb.vert", "data/shader/export/libraryskythumb.frag", shaderDesc);
    if (!shader || !shader->finalize() || !shader->getShader().valid(false)) {
        Log::error("the sky thumbnail shader could not be made");
        return SmartReference<Image>();
    }
    LibraryPreviewTarget target;
    if (!target.make(width, height))
        return SmartReference<Image>();
    rux::Render::setOutput(&target.output);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::setShader(&shader->getShader());
    rux::Render::setParamTex("tTexture"_sp, texture);
    // A brightness of 1 gives 2.4 and one of 0.5 gives 1.2. The other three settings are fixed, so
    // two skies with the same picture differ only by brightness.
    rux::Render::setParam1f("uBrightness"_sp, brightness * 2.4f);
    rux::Render::setParam1f("uContrast"_sp, 1.0f);
    rux::Render::setParam1f("uBias"_sp, 0.5f);
    rux::Render::setParam1f("uSaturation"_sp, 1.0f);
    rux::Render::clear(~0ull, 0, 0, 0, 0, 1.0f, 0);
    // Six vertices make two triangles. No vertex data is bound, so their positions have to come
    // from the vertex shader itself.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6);
    SmartReference<Image> image = target.readBack();
    // The shader is held by a local reference, so it is unbound before that reference goes.
    rux::Render::setShader(nullptr);
    return image;
}

SmartReference<Image> generateSkyboxPreviewFromImage(const std::string& path, int32_t width, int32_t height)
{
    SmartReference<Image> image = ImageLoader::readFile(path.c_str());
    if (!image)
        return SmartReference<Image>();
    // Noted before the conversions: afterwards the format is floating point and no longer tells
    // whether the file held integers.
    const uint8_t sourceFormat = image->getDesc().format;
    if (image->getDesc().faceCount != 6) {
        // A cross is recognised by its shape: 768 by 1024 is vertical, as 768 * 4 and 1024 * 3 are
        // both 3072, and 1024 by 768 is horizontal. Multiplying avoids the rounding of a division.
        // Other shapes, such as a 2:1 panorama, stay flat.
        const uint64_t w = image->getDesc().width, h = image->getDesc().height;
        const bool vertical = w * 4 == h * 3, horizontal = w * 3 == h * 4;
        if (vertical || horizontal) {
            image = ImageEditor::convertCrossToCubeMap(image.get(), vertical, ImageFormat::RGBA_FLOAT32);
            if (!image)
                return SmartReference<Image>();
        }
    }
    // A cross was already asked for in this format above, so this step serves flat pictures and
    // files that hold six faces themselves.
    if (image->getDesc().format != ImageFormat::RGBA_FLOAT32) {
        image = ImageEditor::convertPixelFormat(image.get(), ImageFormat::RGBA_FLOAT32);
        if (!image)
            return SmartReference<Image>();
    }
    // Integer pictures are stored as sRGB; the sky is drawn from linear light.
    if (sourceFormat <= ImageFormat::RGBA16)
        ImageEditor::sRGBToLinear(image.get());
    rux::TextureDesc desc;
    // The face count is read after the conversion, so a cross now counts as a cube.
    desc.type = image->getDesc().faceCount == 6 ? rux::TEXTURE_CUBE : rux::TEXTURE_2D;
    // The texels are linear by now; marking them as sRGB would have them decoded a second time.
    desc.sRGB = false;
    desc.renderTarget = false;
    desc.global = false;
    SmartReference<TextureResource> texture = TextureResource::create(desc, image, 0, 0);
    if (!texture)
        return SmartReference<Image>();
    return skyTextureToThumbnail(&texture->getTexture(), width, height, 1.0f);
}

// Draws the sky's reflection texture with the resource's own brightness, where a sky file is drawn
// with 1. No sky object, no resource or no reflection texture gives null.
SmartReference<Image> createSkyPreview(const SkyBoxSceneObject* sky, int32_t width, int32_t height)
{
    SkyBoxResource* resource = sky ? sky->getSkyBox() : nullptr;
    TextureResource* cube = resource ? resource->getReflectionTexture() : nullptr;
    if (!cube)
        return SmartReference<Image>();
    return skyTextureToThumbnail(&cube->getTexture(), width, height, resource->getBrightness());
}

}  // namespace qorv
