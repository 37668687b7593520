/*
 * Draws a picture, an optional overlay and a frame in one control, and turns left-button input
 * into sample positions and clicks. pictureFillMode derives the shader mode from the texture, and
 * drawSelf combines it with the channel, flip and blend settings. The mouse handlers share two
 * pieces of state: lastSampleLocation, written before onSample runs so that the callback can read
 * it, and armed, which carries a possible click from press to release.
 */
#include "gui/ImageBox.h"

#include "gui/GUIDraw.h"
#include "rux/src/Texture.h"
#include "rux/src/TextureDesc.h"

#include <algorithm>

namespace qorv {

ImageBox::ImageBox(bool colorWell)
    : frameTexture(GUIDraw::createTexture(colorWell ? "colorpickerwell.tga" : "imageboxframe.tga", 0, 1))
{
}

void ImageBox::setImage(const SmartReference<GUITexture>& picture)
{
    image = picture;
    imageSize[0] = picture ? picture->pointWidth() : 0.0f;
    imageSize[1] = picture ? picture->pointHeight() : 0.0f;
}

void ImageBox::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    // Guards the divisions below: a pixel ratio of zero or less counts as 1.
    const float ratio = GUIDraw::getPixelRatio() > 0.0f ? GUIDraw::getPixelRatio() : 1.0f;
    if (image) {
        width = imageSize[0] != 0.0f ? imageSize[0] : image->pointWidth() / ratio;
        height = imageSize[1] != 0.0f ? imageSize[1] : image->pointHeight() / ratio;
        stretchX = imageStretchX, stretchY = imageStretchY;
    }
    if (imageOverlay) {
        // The overlay can only enlarge the box, and width and height grow separately: a width of
        // 64 and an overlay 160 wide at ratio 2 give max(64, 80) = 80.
        width = std::max(width, imageOverlay->pointWidth() / ratio);
        height = std::max(height, imageOverlay->pointHeight() / ratio);
        stretchX = imageStretchX, stretchY = imageStretchY;
    }
}

int ImageBox::pictureFillMode() const
{
    const rux::Texture* texture = image ? image->texture : nullptr;
    if (texture) {
        const rux::TextureDesc& desc = texture->getDesc();
        // The texture's shape is tested before its format, so a single-channel 3D texture is still
        // drawn as a volume. sRGBDisplay matters only when none of these cases applies.
        if (desc.type == rux::TEXTURE_CUBE)
            return GUIDraw::FillLatLong;
        if (desc.type == rux::TEXTURE_3D)
            return GUIDraw::FillTexture3D;
        if (rux::TextureDesc::pixelFormatIsSingleChannel(desc.format))
            return GUIDraw::FillGray;
    }
    return sRGBDisplay ? GUIDraw::FillSRGB : GUIDraw::FillStandard;
}

void ImageBox::drawSelf() const
{
    GUIDraw::setBlend(alphaBlend ? GUIDraw::BlendStraight : 0);
    GUIRect r = getBounds();
    if (flipVertically)
        r.flipTexCoordsVertically();
    GUIDraw::begin(image.get(), GUIDraw::FillMode(pictureFillMode()), channel);
    GUIDraw::rect(r);
    GUIDraw::end();
    if (imageOverlay) {
        GUIDraw::setBlend(GUIDraw::BlendStraight);
        GUIDraw::begin(imageOverlay.get(), GUIDraw::FillSRGB, -1);
        // Takes the bounds afresh instead of r, so a vertical flip turns the picture but not the
        // overlay.
        GUIDraw::rect(getBounds());
        GUIDraw::end();
    }
    GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
    if (drawFrameFlag)
        drawFrameOnly();
}

void ImageBox::drawFrameOnly() const
{
    if (!frameTexture)
        return;
    GUIRect r = getBounds();
    // The bounds may carry corner colours, as drawFrame uses them; white on this copy keeps them
    // from tinting the frame.
    r.setColor(1.0f, 1.0f, 1.0f, 1.0f);
    GUIDraw::begin(frameTexture.get());
    GUIDraw::stretchedFrameRect(r, frameTexture->pointWidth(), frameTexture->pointHeight(), true);
    GUIDraw::end();
}

void ImageBox::drawFrame() const
{
    GUIDraw::setBlend(alphaBlend ? GUIDraw::BlendStraight : 0);
    GUIDraw::begin(nullptr, GUIDraw::FillGray, -1);
    GUIDraw::rect(getBounds());
    GUIDraw::end();
    GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
    drawFrameOnly();
}

void ImageBox::updateSampleLoc(float x, float y)
{
    makeLocalSpace(x, y);
    const GUIRect& b = getBounds();
    // An empty box samples its origin rather than dividing by zero.
    const float u = b.getWidth() > 0.0f ? x / b.getWidth() : 0.0f;
    const float v = b.getHeight() > 0.0f ? y / b.getHeight() : 0.0f;
    // A drag can leave the box, so the result is clamped: in a box 200 wide, local x = 50 gives u
    // = 0.25, while x = -10 gives 0.
    lastSampleLocation[0] = std::clamp(u, 0.0f, 1.0f);
    lastSampleLocation[1] = std::clamp(v, 0.0f, 1.0f);
}

void ImageBox::mouseDown(MouseButton button, float x, float y, const Input&)
{
    if (button != Input::LMB)
        return;
    if (getEnabled())
        armed = true;
    updateSampleLoc(x, y);
    onSample(this);
}

void ImageBox::mouseDrag(MouseButton button, float x, float y, float, float, const Input&)
{
    if (button != Input::LMB)
        return;
    if (getEnabled()) {
        float px = x, py = y;
        makeParentSpace(px, py);
        // Tested again on every drag while enabled, so leaving the box cancels the click and
        // coming back before the release restores it.
        armed = getBounds().contains(px, py);
    }
    if (dragSamples) {
        updateSampleLoc(x, y);
        onSample(this);
    }
}

void ImageBox::mouseUp(MouseButton button, float, float, const Input&)
{
    if (button != Input::LMB)
        return;
    if (armed) {
        // A box disabled between press and release gives no click but is still disarmed. The undo
        // tag is applied before onClick so that it is in place when the callback runs.
        if (getEnabled()) {
            applyUndoTag();
            onClick(this);
        }
        armed = false;
    }
    if (dragSamples)
        onSampleEnd(this);
}

}  // namespace qorv
