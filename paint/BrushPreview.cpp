/*
 * Shows a sample stroke of a brush and renders it again only when the preview hash changes.
 * update() fills mTexture, from the engine or else from the CPU picture, and drawSelf() just draws
 * it.
 */
#include "paint/BrushPreview.h"

#include "core/Hash.h"
#include "gui/GUIDraw.h"
#include "image/texture/TextureResource.h"
#include "paint/BrushPreviewStroke.h"
#include "paint/LayerPainter.h"
#include "rux/src/RenderDevice.h"

namespace qorv {

BrushPreview::BrushPreview()
{
    setStretchable(true, false);
}

BrushPreview::~BrushPreview() = default;

void BrushPreview::update(const Brush& brush, int32_t tileStripFrames)
{
    uint64_t hash = BrushPreviewStroke::previewHash(brush, kEditorPreview, true, kWidth, kHeight);
    // The frame count matters only to tube brushes, so for other modes a new count causes no new
    // render.
    if (tileStripFrames > 0 && brush.projection.mode() == BrushProjectionMode::Tube)
        hash = Hash(hash).mix(tileStripFrames).get();
    // A zero mHash never counts as a match, so the first update goes on to render.
    if (hash == mHash && mHash != 0)
        return;
    mHash = hash;
    ++mRenders;
    // Dropped first, so that a failed render leaves an empty preview and not the previous brush's
    // stroke.
    mTexture = nullptr;
    if (!RenderDevice::isBooted())
        return;
    // The engine lays the sample stroke on the device; the CPU picture stands in when the
    // device refuses it.
    if (LayerPainter::engine().paintBrushPreviewPicture(brush, kWidth, kHeight, tileStripFrames, mPicture)) {
        mTexture = GUIDraw::wrapTexture(mPicture);
        return;
    }
    SmartReference<Image> image = BrushPreviewStroke::render(brush, kWidth, kHeight, tileStripFrames);
    if (image.get())
        mTexture = GUIDraw::wrapTexture(BrushPreviewStroke::texture(image));
}

void BrushPreview::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = getBounds().getWidth();
    height = width / 2.0f;
    stretchX = true;
    stretchY = false;
}

void BrushPreview::drawSelf() const
{
    if (!mTexture.get())
        return;
    GUIRect r = getBounds();
    r.setColor(1.0f, 1.0f, 1.0f, 1.0f);
    GUIDraw::begin(mTexture.get());
    GUIDraw::rect(r);
    GUIDraw::end();
}

}  // namespace qorv
