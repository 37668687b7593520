#include "effects/EffectPaintStroke.h"

#include "core/Log.h"
#include "effects/EffectPaint.h"
#include "image/Image.h"
#include "image/ImagePixels.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "paint/StrokeBuffer.h"
#include "texproject/PaintSurfaceData.h"

#include <vector>

namespace qorv {

namespace {

// The surface of channel and tile with a full texture of the stroke's size (made
// transparent when missing), or null with an error in the log.
PaintSurfaceData* paintStrokeSurface(EffectPaint& paint, uint32_t channel, const UDIMTile& tile,
                                     const StrokeBuffer& stroke)
{
    PaintSurfaceData* surface = paint.getSurface(channel, tile);
    if (!surface) {
        Log::error("Paint stroke: channel %u has no paint surface", channel);
        return nullptr;
    }
    if (surface->hasSparseArray())
        surface->desparsify(channel, tile);
    if (!surface->buffer)
        surface->reloadFromCPU();
    if (!surface->buffer) {
        rux::TextureDesc desc = surface->getTextureDesc();
        desc.width = uint16_t(stroke.width());
        desc.height = uint16_t(stroke.height());
        if (int(desc.width) != stroke.width() || int(desc.height) != stroke.height()) {
            Log::error("Paint stroke: a %d x %d stroke is larger than a texture can be", stroke.width(),
                       stroke.height());
            return nullptr;
        }
        paint.initChannelAsBitmap(channel, tile, desc);
    }
    const rux::TextureDesc desc = surface->getTextureDesc();
    if (!surface->buffer || int(desc.width) != stroke.width() || int(desc.height) != stroke.height()) {
        Log::error("Paint stroke: channel %u is %u x %u, the stroke %d x %d; nothing painted", channel,
                   unsigned(desc.width), unsigned(desc.height), stroke.width(), stroke.height());
        return nullptr;
    }
    return surface;
}

}  // namespace

bool paintStrokeOnLayer(EffectPaint& paint, uint32_t channel, const UDIMTile& tile, const StrokeBuffer& stroke,
                        const vec4& colour, float opacity, TextureResource* base)
{
    PaintSurfaceData* surface = paintStrokeSurface(paint, channel, tile, stroke);
    if (!surface)
        return false;
    const rux::TextureDesc desc = surface->getTextureDesc();
    TextureResource* source = base ? base : surface->buffer.get();
    if (base && (base->getDesc().width != desc.width || base->getDesc().height != desc.height ||
                 base->getDesc().format != desc.format || base->getDesc().sRGB != desc.sRGB)) {
        Log::error("Paint stroke: the stroke's base of channel %u no longer matches the layer; nothing painted",
                   channel);
        return false;
    }

    // Rows stay in the device's order (row 0 at v = 0), as the stroke buffer keeps them.
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(source, false);
    const ImageReader read(image ? image->getFormat() : 0, desc.sRGB);
    const ImageWriter write(image ? image->getFormat() : 0, desc.sRGB);
    if (!image || !read || !write) {
        Log::error("Paint stroke: the pixels of channel %u cannot be read back in format %u", channel,
                   unsigned(desc.format));
        return false;
    }
    const size_t texels = size_t(stroke.width()) * size_t(stroke.height());
    const uint32_t pixelSize = image->getPixelSize();
    std::vector<float> rgba(texels * 4);
    for (size_t i = 0; i < texels; ++i)
        read(image->getData() + i * pixelSize, &rgba[i * 4]);
    const std::vector<float> before = rgba;
    if (!compositeStrokeOnto(stroke, colour, opacity, rgba, stroke.width(), stroke.height()))
        return false;
    for (size_t i = 0; i < texels; ++i) {
        // Untouched texels keep their bytes exactly, whatever the format's rounding.
        if (rgba[i * 4] != before[i * 4] || rgba[i * 4 + 1] != before[i * 4 + 1] ||
            rgba[i * 4 + 2] != before[i * 4 + 2] || rgba[i * 4 + 3] != before[i * 4 + 3])
            write(&rgba[i * 4], image->getData() + i * pixelSize);
    }

    SmartReference<TextureResource> painted = TextureResource::create(desc, image, 0, surface->buffer->getTile());
    if (!painted) {
        Log::error("Paint stroke: the painted pixels of channel %u could not be uploaded", channel);
        return false;
    }
    surface->buffer = painted;
    paint.dirtyChannel(channel, tile);
    return true;
}

PaintLayerStrokeTarget::PaintLayerStrokeTarget(const SmartReference<EffectPaint>& paint, uint32_t channel,
                                               const vec4& colour, float opacity)
    : mPaint(paint), mChannel(channel), mColour(colour), mOpacity(opacity)
{
}

PaintLayerStrokeTarget::~PaintLayerStrokeTarget() = default;

LayerPainter::CompositeSink PaintLayerStrokeTarget::sink()
{
    return [this](const UDIMTile& tile, const StrokeBuffer& stroke, bool finished) {
        return composite(tile, stroke, finished);
    };
}

bool PaintLayerStrokeTarget::composite(const UDIMTile& tile, const StrokeBuffer& stroke, bool finished)
{
    if (!mPaint)
        return false;
    auto it = mBases.find(tile);
    if (it == mBases.end()) {
        PaintSurfaceData* surface = paintStrokeSurface(*mPaint, mChannel, tile, stroke);
        if (!surface)
            return false;
        it = mBases.emplace(tile, surface->buffer).first;
    }
    const bool painted = paintStrokeOnLayer(*mPaint, mChannel, tile, stroke, mColour, mOpacity, it->second.get());
    if (finished)
        mBases.erase(it);
    return painted;
}

}  // namespace qorv
