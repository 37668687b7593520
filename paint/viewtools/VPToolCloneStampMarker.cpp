/*
 * Draws a tinted sprite at the place the clone stamp copies from. The clone stamp reaches it
 * through DrawSourceHook, which is set by registerCloneStampMarker. The source becomes a raster
 * point, by projection when a scene is given or by the viewport's UV mapping for a canvas, and the
 * shared per-device sprite is laid there.
 */
#include "paint/viewtools/VPToolCloneStampMarker.h"

#include "image/texture/TextureResource.h"
#include "paint/StrokePoint.h"
#include "paint/transfer/VPToolCloneStamp.h"
#include "render/VPDrawParams.h"
#include "rux/src/DeviceResident.h"
#include "viewport/QuickDraw.h"
#include "viewport/VPGuideStates.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportCanvasParams.h"

#include <cmath>

namespace qorv {
namespace {

constexpr const char* kSpritePath = "data/gui/viewport/clonestampsamplepoint.tga";

struct MarkerSprite {
    bool tried = false;
    SmartReference<TextureResource> sprite;
};

void drawCloneStampMarker(const VPDrawParams* scene, const CanvasDrawParams* canvas, const SurfaceContact& source)
{
    QuickDraw draw(QuickDraw::Raster);
    vec4 at(0.0f, 0.0f, 0.0f, 1.0f);
    if (scene) {
        // The test on w is written as a negated "greater than", so a NaN w is turned away along
        // with zero and negative ones.
        at = draw.convertPoint(vec4(source.hitPos.x, source.hitPos.y, source.hitPos.z, 1.0f));
        // Behind the eye the projection mirrors the point onto the screen.
        if (!(at.w > 0.0f))
            return;
    } else if (canvas && canvas->viewport) {
        at = canvas->viewport->uvToLocal(source.uv.x, source.uv.y);
    }
    if (!std::isfinite(at.x) || !std::isfinite(at.y))
        return;
    drawCloneStampMarkerAt(draw, vec4(at.x, at.y, 0.0f, 1.0f), SmartReference<TextureResource>(cloneStampMarkerSprite()));
}

}  // namespace

TextureResource* cloneStampMarkerSprite()
{
    MarkerSprite& held = DeviceResident<MarkerSprite>::instance();
    if (!held.tried) {
        // Set before the load, so an image that fails to load is not read again on each draw; the
        // null result is kept instead.
        held.tried = true;
        held.sprite = loadGuideImage(kSpritePath, guideImageDesc());
    }
    return held.sprite.get();
}

void drawCloneStampMarkerAt(QuickDraw& draw, const vec4& at, const SmartReference<TextureResource>& sprite)
{
    // Over whatever the surface shows there, the source included.
    draw.depthMode = 0;
    // Half alpha lets the surface show through: a white, opaque texel over black ends near 0.5,
    // 0.4, 0.4.
    draw.color4(vec4(1.0f, 0.8f, 0.8f, 0.5f));
    // The image holds straight alpha.
    draw.drawSprite(at, sprite, false, 0.0f, 1.0f);
}

void registerCloneStampMarker()
{
    VPToolCloneStamp::DrawSourceHook = &drawCloneStampMarker;
}

}  // namespace qorv
