#pragma once

// What a stroke lays on a paint layer where the tool's material surface gives more than
// a flat colour (a texture, a material): the surface's content of the channel as the
// surface's own fill draws it. Each channel's content is drawn once per stroke and tile
// into a texture of the target's format, which the stroke then lays where it covers: a
// surface laid out by UV lies over the tile as its fill would lie (so the stroke
// uncovers the texture in place); a Fit To Brush or spline-following surface runs along
// a tube, one square of its texture per tube width (dab strokes lay such a surface's
// colour). A channel of a flat colour lays that colour (paintStrokeColour). A tube lays
// a texture's channel without a content texture: the surface's own fill program draws
// the tube, reading the texture where the tube places it (fillsTube, bindTubeFill).
//
// The fill places content by UV and by brush only: a surface placed by position
// (Tri-Planar, 3D, Planar, Sticker) is laid by UV, which gives the same result for the
// flat colours a surface starts with.
//
// Main thread only (device work).

#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"
#include "rux/src/ShaderResource.h"
#include "texproject/MaterialSurface.h"
#include "texproject/compositor/LayerRenderConfig.h"
#include "image/texture/TextureResourceSet.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace rux {
class Texture;
struct TextureDesc;
}

namespace qorv {

class StrokeSurfaceContent {
public:
    // The side of the square a surface running along a tube is drawn into.
    static constexpr uint32_t kAlongSide = 512;

    // `surface` is copied (the stroke keeps what the tool held as it began).
    explicit StrokeSurfaceContent(const MaterialSurface& surface);
    ~StrokeSurfaceContent();

    // Whether a surface projected this way (a projector mode bit) runs along a tube.
    static bool runsAlongTube(uint32_t projectorMode);

    // The content of `channel` on `tile` for a target like `target` (its format; its size
    // unless the content runs along a tube, `along`). Null for a channel of a flat
    // colour, one out of range, or when the device cannot draw it (logged once a
    // stroke): the stroke then lays its colour.
    const rux::Texture* content(uint32_t channel, const UDIMTile& tile, const rux::Texture& target, bool& along);
    // Whether the Anisotropic Dir. channel lays the stroke's own direction on `tile`:
    // the surface has no texture of it there and does not take it from its material.
    bool laysStrokeDirection(const UDIMTile& tile) const;

    // How many tube widths one repeat of `channel`'s content runs along a tube: its
    // texture's width over its height on `tile` (1 without a texture).
    float alongAspect(uint32_t channel, const UDIMTile& tile) const;
    // The proportions of the sheet a Tile Strip surface cuts its cells from: the first
    // channel's (in channel order) texture on `tile` (1 without one).
    float sheetAspect(const UDIMTile& tile) const;

    // Whether a tube lays `channel` on `tile` through the surface's own fill program
    // (bindTubeFill), reading the surface where the tube places it, rather than through
    // `content`'s texture: a channel of a texture (laid out by UV, by the stroke,
    // Tri-Planar or Planar over the meshes, or by UV where its fill layer lays it so: 3D,
    // Sticker), of the material (by the stroke, else by UV, as its fill layer lays it
    // whatever the projector) or of a solid material (its colour, however placed).
    // `along` as `content` gives it.
    bool fillsTube(uint32_t channel, const UDIMTile& tile, bool& along);
    // Binds that program for a target like `target`, compiled with the tube's `defines`
    // after its own (StrokeTubePainter::programDefineList); false, nothing left bound, when
    // it did not bind. unbindTubeFill after the draw.
    bool bindTubeFill(uint32_t channel, const UDIMTile& tile, const rux::TextureDesc& target,
                      const std::vector<ShaderResourceDesc::Define>& defines) const;
    void unbindTubeFill() const;

    // Builds the fill program `content` would draw `channel` with for a target like
    // `target` (binds and unbinds it, drawing nothing); nothing for a channel of a flat
    // colour or a solid material (a clear), or a surface placed by position (drawn as
    // its fill layer is). With `tubeDefines`, also the program a tube of those defines
    // lays the channel with (bindTubeFill) where it lays it so.
    void preloadFill(uint32_t channel, const rux::TextureDesc& target,
                     const std::vector<ShaderResourceDesc::Define>* tubeDefines = nullptr);

private:
    // The description of the texture `channel`'s content is drawn into for a target like
    // `target`.
    static rux::TextureDesc contentDesc(const rux::TextureDesc& target, bool along);
    // The layer configuration of the surface's fill of `channel` by UV into a texture like
    // `desc` on `tile`.
    static LayerRenderConfig uvFillConfig(uint32_t channel, const UDIMTile& tile, const rux::TextureDesc& desc);
    // The layer configuration the surface's fill of `channel` binds with for a tube into
    // a target like `target` on `tile`, the same at the warm-up and at the stroke.
    LayerRenderConfig tubeFillConfig(uint32_t channel, const UDIMTile& tile, const rux::TextureDesc& target) const;
    // `channel` is a texture placed by position in a way a fill reads at each texel's
    // surface point (Tri-Planar, Planar), over the selected project's meshes.
    bool readsByPosition(int32_t channel) const;
    // `channel` is a texture whose projector places it by position where the fill layer
    // lays it by UV, adjusted around its mean (3D, Sticker; Tri-Planar or Planar with no
    // meshes to read it over).
    bool readsAsFillLayerByUV(int32_t channel) const;
    // The surface's fill lays `channel` along a tube itself, wherever the tube places it.
    bool fillLaysTube(int32_t channel) const;
    SmartReference<TextureResource> draw(uint32_t channel, const UDIMTile& tile, const rux::Texture& target,
                                         bool along) const;
    // A surface placed by position: the selected project's fill of it over the tile's
    // meshes, at the target's size; null when it cannot be drawn so.
    SmartReference<TextureResource> drawOnMeshes(uint32_t channel, const UDIMTile& tile,
                                                 const rux::Texture& target) const;

    MaterialSurface mSurface;
    std::map<std::pair<UDIMTile, uint32_t>, SmartReference<TextureResource>> mContent;
    std::set<std::pair<UDIMTile, uint32_t>> mFailed;
    bool mReported = false;
};

}  // namespace qorv
