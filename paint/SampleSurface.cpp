/*
 * Shows a texture stretched over a control and turns pointer presses into texture coordinates.
 * setTexture keeps the resource and its drawable wrapper in step, drawSelf paints the wrapper, and
 * the press and drag handlers both end in pick, which reads the last local pointer position.
 */
#include "paint/SampleSurface.h"

#include "gui/GUIDraw.h"
#include "image/texture/TextureResource.h"

#include <algorithm>

namespace qorv {

SampleSurface::SampleSurface()
{
    onMouseDown = [this](MouseButton, float, float, const Input&) { pick(); };
    onMouseDrag = [this](MouseButton, float, float, float, float, const Input&) { pick(); };
}

SampleSurface::~SampleSurface() = default;

void SampleSurface::setTexture(const SmartReference<TextureResource>& texture)
{
    if (texture == mTexture)
        return;
    mTexture = texture;
    // The wrapper is null while GUIDraw is not initialized, and drawSelf then paints nothing.
    mImage = GUIDraw::isInitialized() ? GUIDraw::wrapTexture(texture) : SmartReference<GUITexture>();
}

void SampleSurface::fittedSize(const TextureResource* texture, float width, float height, float& outWidth,
                               float& outHeight)
{
    fittedSize(texture ? texture->getDesc().width : 0u, texture ? texture->getDesc().height : 0u, width, height,
               outWidth, outHeight);
}

void SampleSurface::fittedSize(uint32_t texelsW, uint32_t texelsH, float width, float height, float& outWidth,
                               float& outHeight)
{
    float w = 256.0f, h = 256.0f;
    if (texelsW > 0 && texelsH > 0) {
        w = float(texelsW);
        h = float(texelsH);
    }
    // The smaller ratio fits both sides: 512 x 256 texels in a 100 x 100 rectangle come out as 100
    // x 50. A negative side gives scale 0, not a mirrored size.
    const float scale = std::max(0.0f, std::min(width / w, height / h));
    outWidth = w * scale;
    outHeight = h * scale;
}

void SampleSurface::pick()
{
    const GUIRect& b = getBounds();
    // The negated comparisons also turn away NaN sizes, so the divisions below have a positive
    // divisor.
    if (!onPick || !(b.getWidth() > 0.0f) || !(b.getHeight() > 0.0f))
        return;
    // A drag can leave the control; the clamp then holds the pick at the nearest edge.
    const float u = std::clamp(getLastLocalX() / b.getWidth(), 0.0f, 1.0f);
    const float v = std::clamp(getLastLocalY() / b.getHeight(), 0.0f, 1.0f);
    onPick(u, v);
}

void SampleSurface::drawSelf() const
{
    if (!mImage)
        return;
    GUIRect r = getBounds();
    r.setTexCoord(0.0f, 0.0f, 1.0f, 1.0f);
    GUIDraw::setBlend(GUIDraw::BlendStraight);
    GUIDraw::begin(mImage.get(), GUIDraw::FillStandard);
    GUIDraw::rect(r);
    GUIDraw::end();
    GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
}

}  // namespace qorv
