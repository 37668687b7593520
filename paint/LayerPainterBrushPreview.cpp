#include "paint/LayerPainter.h"

#include "core/Log.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "paint/BrushPreviewStroke.h"
#include "rux/src/Output.h"
#include "rux/src/RenderDevice.h"
#include "texproject/LayerProject.h"

namespace qorv {

bool (*LayerPainter::PreviewCompositeHook)(rux::Texture& picture, rux::Texture& background,
                                           rux::Texture& coverage) = nullptr;

namespace {

// The picture's background: 16 x 16 texels of the near-black the CPU picture shows (5 of
// 255, encoded), the image and the texture made from it once and kept until the device
// goes.
struct PreviewBlank {
    SmartReference<Image> blankImg;
    SmartReference<TextureResource> blankTex;
};

PreviewBlank& previewBlankSlot()
{
    static PreviewBlank sBlank;
    return sBlank;
}

rux::Texture* previewBlank()
{
    PreviewBlank& slot = previewBlankSlot();
    if (!slot.blankTex) {
        constexpr uint32_t kSide = 16;
        slot.blankImg =
            SmartReference<Image>(Image::create(ImageDesc(kSide, kSide, rux::PIXEL_FORMAT_BGRA8), "Brush preview"));
        if (!slot.blankImg)
            return nullptr;
        uint8_t* texel = slot.blankImg->getData();
        for (uint32_t i = 0; i < kSide * kSide; ++i, texel += 4) {
            texel[0] = texel[1] = texel[2] = 5;
            texel[3] = 255;
        }
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(kSide);
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        desc.sRGB = true;
        slot.blankTex = TextureResource::create(desc, slot.blankImg, TextureFlags::MipOneLevel, 1001);
        if (!slot.blankTex)
            return nullptr;
        RenderDevice::addReleaseHook([] { previewBlankSlot() = PreviewBlank(); });
    }
    return &slot.blankTex->getTexture();
}

}  // namespace

void LayerPainter::updateBrushPreview(Brush brush, BrushPreviewType type, SmartReference<TextureResource>& image,
                                      uint64_t& hash)
{
    if (!mTargetOwner || !mTargetOwner->getProject())
        return;
    const bool hasImage = image.get() != nullptr;
    const int width = hasImage ? int(image->getDesc().width) : BrushPreviewStroke::kDefaultWidth;
    const int height = hasImage ? int(image->getDesc().height) : BrushPreviewStroke::kDefaultHeight;
    // Keyed by the size of the picture the call ends with, made here when missing: a key
    // of a missing picture would differ from the next call's and paint it twice.
    const uint64_t key = BrushPreviewStroke::previewHash(brush, uint32_t(type), true, width, height);
    if (key == hash)
        return;
    if (RenderDevice::isBooted()) {
        if (paintPreviewOnDevice(brush, width, height, 0, image))
            hash = key;
        return;
    }
    SmartReference<Image> picture = BrushPreviewStroke::render(brush, width, height);
    SmartReference<TextureResource> made = BrushPreviewStroke::texture(picture);
    if (!made.get())
        return;
    image = made;
    hash = key;
}

bool LayerPainter::paintBrushPreviewPicture(const Brush& brush, int width, int height, int32_t tileStripFrames,
                                            SmartReference<TextureResource>& picture)
{
    return RenderDevice::isBooted() && paintPreviewOnDevice(brush, width, height, tileStripFrames, picture);
}

bool LayerPainter::paintPreviewOnDevice(const Brush& brush, int width, int height, int32_t tileStripFrames,
                                        SmartReference<TextureResource>& image)
{
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        return false;
    const std::vector<StrokePoint> dabs = BrushPreviewStroke::sampleDabs(brush, width, height, tileStripFrames);
    rux::TextureDesc desc;
    desc.width = uint16_t(width);
    desc.height = uint16_t(height);
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT16;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    desc.sRGB = false;
    // A picture of another size or form (the CPU's 8-bit one) is made anew; one that fits
    // is painted over where it lies.
    const rux::TextureDesc* held = image ? &image->getDesc() : nullptr;
    SmartReference<TextureResource> picture = image;
    if (!held || held->width != desc.width || held->height != desc.height || held->format != desc.format ||
        !held->renderTarget)
        picture = TextureResource::create(desc, SmartReference<Image>(), TextureFlags::MipOneLevel, 1001);
    if (!picture)
        return false;

    // The preview stroke: every tile look-up gives the preview record meanwhile, so the
    // user's stroke and its buffers stay as they are.
    struct PreviewScope {
        bool& doing;
        ~PreviewScope() { doing = false; }
    } scope{mDoingPreviewStroke};
    mDoingPreviewStroke = true;
    mPreviewStroke = PaintStroke();
    mPreviewStroke.brush = BrushPreviewStroke::previewBrush(brush, tileStripFrames);
    mPreviewStroke.splotSeed = 0;
    mPreviewStroke.previousFrame = -1;
    mPreviewStroke.clear();
    UDIMPaintData& record = getUDIMData(UDIMTile{0, 0});
    record.verifyStrokeBuffers(width, height, true, desc.format);
    StrokeBufferGpu* buffer = record.deviceBuffer.get();
    if (!buffer || !buffer->valid())
        return false;
    buffer->setDebugName("Preview Stroke");
    if (!buffer->clear() || !buffer->stampDabs(dabs))
        return false;
    // White over the near-black background through the paint compositor where a layer
    // above lends it; the engine's own program otherwise.
    rux::Texture* blank = PreviewCompositeHook ? previewBlank() : nullptr;
    mPreviewComposited = blank && PreviewCompositeHook(picture->getTexture(), *blank, buffer->texture());
    if (!mPreviewComposited) {
        rux::Output output;
        if (!output.create(&picture->getTexture(), nullptr)) {
            Log::error("Brush preview: the device refused a %d x %d picture", width, height);
            return false;
        }
        const bool drawn = buffer->drawPreviewPicture(output);
        output.destroy();
        if (!drawn)
            return false;
    }
    record.active = false;
    image = picture;
    return true;
}

}  // namespace qorv
