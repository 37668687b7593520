// qorv.Texture.renderPreview: the texture (the first cell of a frame sheet) drawn by the
// device into a BGRA8 target of the asked size and read back as a qorv.Image; and
// qorv.SkyBoxObject.renderPreview, the sky's background as a latitude-longitude image.
#include "python/PyUtils.h"

#include "core/Log.h"
#include "gui/GUIDraw.h"
#include "gui/GUIRect.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "library/LibraryHelper.h"
#include "render/SkyBoxResource.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

#include <cstring>
#include <string>
#include <vector>

namespace qorv {

namespace {

// The largest side a preview target may have; larger asks are refused before anything
// is allocated.
constexpr int32_t kPreviewMaxSide = 16384;

// The BGRA8 target of one preview; the output current before it is put back however
// the preview ends.
struct PreviewSurface {
    rux::TextureDesc desc;
    rux::Texture texture;
    rux::Output output;
    rux::Output* previous = rux::Render::getOutput();

    ~PreviewSurface() { rux::Render::setOutput(previous); }

    bool make(int32_t width, int32_t height, bool mipmapped = false)
    {
        if (width < 1 || height < 1 || width > kPreviewMaxSide || height > kPreviewMaxSide)
            return false;
        desc.width = uint16_t(width);
        desc.height = uint16_t(height);
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        desc.renderTarget = true;
        desc.global = false;
        if (mipmapped) {
            desc.allowMipGeneration = true;
            desc.determineMipLevelsFromSize();
        }
        return texture.create(desc) && output.create(&texture, nullptr);
    }

    // The pixels, rows top first (the device hands the bottom row first).
    SmartReference<Image> read()
    {
        rux::Render::setOutput(&output);
        rux::Render::finish();
        const size_t rowBytes = size_t(desc.width) * 4;
        std::vector<uint8_t> rows(rowBytes * desc.height);
        if (!rux::Render::copyOutputToMemory(rows.data(), rux::Render::getOutputRect(), 0))
            return SmartReference<Image>();
        SmartReference<Image> image = Image::create(ImageDesc(desc), "script preview");
        if (!image || !image->getData() || image->getDataSize() < rows.size())
            return SmartReference<Image>();
        for (uint32_t row = 0; row < desc.height; ++row)
            std::memcpy(image->getData() + size_t(row) * rowBytes, rows.data() + size_t(desc.height - 1 - row) * rowBytes,
                        rowBytes);
        return image;
    }
};

// Identity projection, view and model while the GUI drawer fills a target.
struct PreviewMatrices {
    PreviewMatrices() { each(true); }
    ~PreviewMatrices() { each(false); }
    PreviewMatrices(const PreviewMatrices&) = delete;
    PreviewMatrices& operator=(const PreviewMatrices&) = delete;

    static void each(bool push)
    {
        const int mode = rux::Mat::getMode();
        for (int m : {int(rux::Mat::PROJECTION), int(rux::Mat::VIEW), int(rux::Mat::MODEL)}) {
            rux::Mat::setMode(m);
            if (push) {
                rux::Mat::push();
                rux::Mat::loadIdentity();
            } else {
                rux::Mat::pop();
            }
        }
        rux::Mat::setMode(mode);
    }
};

// One textured rectangle over the current output under identity matrices.
void previewDraw(const GUITexture* picture, GUIDraw::FillMode mode, const GUIRect& quad)
{
    if (!GUIDraw::isInitialized())
        GUIDraw::init(1.0f);
    PreviewMatrices identity;
    GUIDraw::beginScene(true);
    GUIDraw::pushScissorNone();
    GUIDraw::begin(picture, mode, -1);
    GUIDraw::rect(quad);
    GUIDraw::end();
    GUIDraw::popScissor();
    GUIDraw::endScene();
}

SmartReference<GUITexture> previewPicture(const rux::Texture* texture, const std::string& name)
{
    SmartReference<GUITexture> picture(new GUITexture());
    picture->name = name;
    picture->texture = texture;
    picture->width = texture->getDesc().width;
    picture->height = texture->getDesc().height;
    return picture;
}

// The sky's supersampling: 4 below 1024 pixels wide, else 2, lowered until the larger
// target fits the device; 0 when even the preview itself does not.
int32_t previewSkySupersampling(int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || width > kPreviewMaxSide || height > kPreviewMaxSide)
        return 0;
    int32_t factor = width < 1024 ? 4 : 2;
    while (factor > 1 && (width * factor > kPreviewMaxSide || height * factor > kPreviewMaxSide))
        factor /= 2;
    return factor;
}

}  // namespace

PyObject* pyRenderSkyPreview(SkyBoxResource* resource, int32_t width, int32_t height)
{
    TextureResource* background = resource ? resource->getBackgroundTexture() : nullptr;
    if (!background || !background->getTexture().valid(false))
        return PyUtils::raise(PyExc_RuntimeError, "The sky has no background to preview");
    const int32_t factor = previewSkySupersampling(width, height);
    PreviewSurface result;
    PreviewSurface large;
    if (!factor || !result.make(width, height) || !large.make(width * factor, height * factor, true))
        return PyUtils::raise(PyExc_Exception, "could not allocate preview surface");
    SmartReference<GUITexture> sky = previewPicture(&background->getTexture(), background->getName());
    rux::Render::setOutput(&large.output);
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    previewDraw(sky.get(), GUIDraw::FillLatLong, GUIRect::fromWidthHeightUV(-1.5f, -1.1f, 3.0f, 2.2f, 0.0f, 0.0f,
                                                                             1.0f, 1.0f));
    rux::Render::setOutput(&result.output);
    large.texture.generateMipmaps();
    SmartReference<GUITexture> picture = previewPicture(&large.texture, "sky preview");
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    // Drawn from (-1, 1) to (1, -1): the large target's rows come out the other way up.
    previewDraw(picture.get(), GUIDraw::FillStandard,
                GUIRect::fromWidthHeightUV(-1.0f, 1.0f, 2.0f, -2.0f, 0.0f, 0.0f, 1.0f, 1.0f));
    SmartReference<Image> image = result.read();
    if (!image)
        return PyUtils::raise(PyExc_Exception, "could not allocate preview surface");
    return PyUtils::toPyObject(image.get());
}

PyObject* pyRenderTexturePreview(TextureResource* texture, PyObject* args)
{
    int width = 0;
    int height = 0;
    const char* name = "";
    if (!PyArg_ParseTuple(args, "ii|s", &width, &height, &name)) {
        PyErr_Clear();
        return PyUtils::raise(PyExc_Exception, "invalid arguments - width and height must be specified");
    }
    if (!texture || !texture->getTexture().valid(false))
        return PyUtils::raise(PyExc_Exception, "invalid texture reference");
    PreviewSurface surface;
    if (!surface.make(width, height))
        return PyUtils::raise(PyExc_Exception, "could not allocate preview surface");
    const int32_t frames = LibraryHelper::getImageFrameCount(name);
    const float cell = frames > 0 ? 1.0f / float(frames) : 1.0f;
    // The texture's top row is v = 0 and the target's top is y = 1: v runs down.
    const GUIRect quad = GUIRect::fromWidthHeightUV(-1.0f, -1.0f, 2.0f, 2.0f, 0.0f, cell, cell, -cell);
    SmartReference<GUITexture> picture = previewPicture(&texture->getTexture(), texture->getName());
    picture->resource = texture;
    const bool gray = rux::TextureDesc::pixelFormatIsSingleChannel(texture->getTexture().getDesc().format);
    rux::Render::setOutput(&surface.output);
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    previewDraw(picture.get(), gray ? GUIDraw::FillSRGBGray : GUIDraw::FillStandard, quad);
    SmartReference<Image> image = surface.read();
    if (!image)
        return PyUtils::raise(PyExc_Exception, "could not allocate preview surface");
    return PyUtils::toPyObject(image.get());
}

}  // namespace qorv
