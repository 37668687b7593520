#pragma once

// The channel textures of a surface preview, drawn by the fill layer's own code: a fill
// effect holding a copy of the surface composites one channel over a stand-alone tile
// in a private render graph, so the preview shows the projector's tiling, the channel's
// adjustments (contrast, invert, goal colour) and a reference material's paint as the
// layer would. The mask channel is then turned into a displayable grey image.
//
// Main thread only; the passes run at once (inside the GUI's pass too: the bound output,
// view and scissor are put back).

#include "core/SmartReference.h"
#include "image/BufferDesc.h"
#include "image/texture/TextureResource.h"
#include "texproject/Channels.h"
#include "texproject/Projector.h"

#include <cstdint>
#include <memory>

namespace qorv {

class EffectFill;
class MaterialSurface;
class ShaderResource;

// The projector a preview of a surface of `frames` frames draws with: a Fit To Brush
// projector of a sprite sheet (frames >= 2) shows one frame (UV scale X / frames);
// placements over the mesh (tri-planar, 3D, planar, spline, tile strip, stickers) become
// UV, since the ball is no mesh of the project; UV and Fit To Brush stay.
Projector surfacePreviewProjector(const Projector& projector, int32_t frames);

class SurfacePreviewFill {
public:
    SurfacePreviewFill();
    ~SurfacePreviewFill();
    SurfacePreviewFill(const SurfacePreviewFill&) = delete;
    SurfacePreviewFill& operator=(const SurfacePreviewFill&) = delete;

    // Channel `channel` of the surface over size x size texels of `format`, laid with
    // surfacePreviewProjector; null when the fill draws nothing for it (a material
    // channel its paint gives no value for, a texture that did not load) or the device
    // refuses.
    SmartReference<TextureResource> render(const MaterialSurface& surface, uint32_t channel,
                                           const ChannelFormat& format, uint32_t size, int32_t frames);

private:
    // Kept between previews: its material paint is reused while the surface stays, and
    // what it cannot draw is said once.
    std::unique_ptr<EffectFill> mFill;
};

// Draws the mask channel's texture (one or two components) into `target` as an RGBA
// grey image, the mask's value in every colour component and alpha 1, through
// "paint/ui/RG2RGBA.frag". False when the shader or the output cannot be had.
bool surfacePreviewMaskToRGBA(ShaderResource& shader, TextureResource& mask, TextureResource& target);

}  // namespace qorv
