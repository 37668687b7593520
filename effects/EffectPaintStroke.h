#pragma once

// Lays a painted stroke onto a paint layer: the stroke buffer of one tile is composited
// onto the layer's surface of that channel and tile, and the surface is marked changed so
// the layer composites again. The surface gets a new texture rather than being written in
// place, so an undo snapshot sharing the old one keeps what it showed.
//
// Main thread only (device work).

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/LayerPainter.h"
#include "rux/src/Rect.h"
#include "texproject/PaintingTile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qorv {

class EffectPaint;
class LayerProject;
class PaintCompositor;
class ProjectVRAMDetails;
class StrokeBuffer;
class StrokeBufferGpu;
class StrokePrecomposite;
class StrokeSurfaceContent;
class TextureResource;

// Composites `stroke` in `colour` (linear RGBA) at `opacity` onto the surface: over
// `base` when given (what the surface showed before the stroke, of the same size and
// format), else over the surface's own pixels. A surface without pixels starts
// transparent in the device's default paint format at the stroke buffer's size; a
// sparse surface is made whole first. False, with an error in the log and the surface
// unchanged, when the channel has no surface, the sizes differ, or the pixels cannot be
// read back or converted.
// With `erase` the stroke takes paint away (alpha scaled down) and `colour` is unused.
// A tool that lays something else than a colour (the clone stamp) gives `lay`, which
// gets the pixels (RGBA floats, rows as in the stroke buffer) and lays the stroke onto
// them; `colour` and `erase` are then unused.
// The texture's pixels as straight-alpha RGBA floats (rows as stored; a grey with its
// alpha widened to RGBA), or nothing when there is no texture, it is not width x height,
// or it cannot be read back.
std::vector<float> paintStrokeTexturePixels(rux::Texture* texture, int width, int height);
std::vector<float> paintStrokeTexturePixels(TextureResource* texture, int width, int height);

using StrokeLayFunction = std::function<bool(const UDIMTile& tile, const StrokeBuffer& stroke,
                                             std::vector<float>& rgba, int width, int height)>;
bool paintStrokeOnLayer(EffectPaint& paint, uint32_t channel, const UDIMTile& tile, const StrokeBuffer& stroke,
                        const vec4& colour, float opacity, TextureResource* base = nullptr, bool erase = false,
                        const StrokeLayFunction* lay = nullptr);

// The target a layer painter paints one channel of a paint layer through: the first
// hand-over of a tile in a stroke keeps the tile's texture as the stroke's base, and
// every hand-over lays the whole stroke so far over that base, so the layer shows the
// stroke as it grows without compounding it.
//
// Given the painter's device strokes (`setDevicePainter`), colour and erase strokes are
// laid on the device: the tile's device stroke buffer is folded with the pixel selection
// into a mask and the paint compositor lays it over the base, with no read-back. The
// surface then gets one new texture per stroke (a copy of the base), so an undo snapshot
// sharing the base keeps what it showed. Where the device cannot (a format it cannot
// render into), the stroke is laid on the CPU as without device strokes.
class PaintLayerStrokeTarget {
public:
    PaintLayerStrokeTarget(const SmartReference<EffectPaint>& paint, uint32_t channel, const vec4& colour,
                           float opacity, bool erase = false);
    ~PaintLayerStrokeTarget();

    // The sink to give LayerPainter::setTarget; it refers to this object, which must
    // outlive the painter's use of it.
    LayerPainter::CompositeSink sink();
    // Lays the stroke with `lay` in place of the colour (see paintStrokeOnLayer).
    void setLay(StrokeLayFunction lay) { mLay = std::move(lay); }
    // Colour strokes laid on the device lay the tool's surface where it holds a texture
    // or a material on this target's channel (laid out over the tile); null, or a
    // channel of a flat colour: the colour.
    void setSurface(std::shared_ptr<StrokeSurfaceContent> surface) { mSurface = std::move(surface); }
    // Lays colour and erase strokes from `painter`'s device stroke buffers (see above);
    // the painter must outlive this target. Null lays them on the CPU.
    void setDevicePainter(const LayerPainter* painter) { mDevicePainter = painter; }
    // The engine whose tile records hold this target's tile compositors (each made on a
    // tile's first device hand-over, dropped when the tile ends), and whose precomposite
    // override the device hand-overs lay their mask into; it must outlive this target.
    // Null: the target holds them itself (a fill, a gradient).
    void setTileHolder(LayerPainter* engine) { mHolder = engine; }
    // Hand-overs laid on the device since this target was made.
    int deviceComposites() const { return mDeviceComposites; }

    // Lays a mask made elsewhere (a fill, a selection; coverage in its first channel, the
    // tile's size) instead of a stroke, on the device, in this target's colour, opacity
    // and erase choice: like a stroke's hand-over, each call lays the mask over what the
    // tile showed before the first, until one `finished` ends it. A null mask shows that
    // again. False, with an error in the log, when the layer cannot take it.
    bool compositeMask(const UDIMTile& tile, rux::Texture* mask, bool finished);

    // Lays what `draw` renders on the device into the tile's compositor of this target's
    // channel (its output on the layer's texture, its copy holding what the tile showed
    // before the first call), made as for a stroke's hand-over; `finished` ends the tile.
    // A null `draw` only ends it. 1 laid, 0 failed, -1 the device cannot (lay it on the CPU).
    using DeviceDraw = std::function<bool(PaintCompositor& compositor, uint32_t channel)>;
    int drawOnDevice(const UDIMTile& tile, int width, int height, const DeviceDraw& draw, bool finished);

    // Lays a transfer stroke (the clone's, the smudge's) on the device: each hand-over
    // gives `lay` the tile's channel target (the layer's texture) and its copy of what the
    // tile showed before the stroke. False (it cannot serve, or its passes failed) lays
    // that hand-over and the rest of the stroke with the lay function on the CPU, from
    // what the tile showed before the stroke.
    // `serves`, when given, is asked first: false lays the stroke on the CPU without
    // making the tile's device copy.
    using DeviceTransfer =
        std::function<bool(const UDIMTile& tile, rux::Texture& target, const rux::Texture& before, bool finished)>;
    void setDeviceTransfer(DeviceTransfer lay, std::function<bool()> serves = nullptr)
    {
        mDeviceTransfer = std::move(lay);
        mDeviceTransferServes = std::move(serves);
    }
    // The layer's textures of every tile as they were before the stroke (what a clone
    // whose source lies on another UDIM tile reads); tiles without pixels are left out.
    SmartReference<TextureResourceSet> strokeBases() const;

private:
    class DeviceTile;

    // The tile's compositor over a copy of its base, made on first use; null when it
    // cannot be had, `cannot` set when the device is to blame (then lay on the CPU).
    DeviceTile* deviceTile(const UDIMTile& tile, int width, int height, bool& cannot);
    // `strength` scales the opacity: 0 shows the base. Only `region`'s texels (width 0:
    // all) are laid. `placed`: what the stroke's dabs laid of a surface placed by the
    // brush (premultiplied, its alpha the mask's coverage), laid in place of the colour.
    // `directions`: the stroke buffer's summed directions, which the Anisotropic Dir.
    // channel lays unless the surface gives its own.
    bool layMask(DeviceTile& tile, rux::Texture* mask, float strength, const rux::Rect& region,
                 const rux::Texture* placed = nullptr, const rux::Texture* directions = nullptr);
    void endDeviceTile(const UDIMTile& tile);
    // The tile's compositor where it is held (the engine's record, or this target's map);
    // null when there is none or it let go of the layer.
    DeviceTile* heldTile(const UDIMTile& tile) const;

    bool composite(const UDIMTile& tile, const StrokeBuffer& stroke, bool finished);
    // 1 laid, 0 failed (logged), -1 the device cannot: lay it on the CPU.
    int compositeOnDevice(const UDIMTile& tile, const StrokeBuffer& stroke, StrokeBufferGpu& device, bool finished);

    SmartReference<EffectPaint> mPaint;
    uint32_t mChannel;
    vec4 mColour;
    float mOpacity;
    bool mErase;
    StrokeLayFunction mLay;
    std::shared_ptr<StrokeSurfaceContent> mSurface;
    DeviceTransfer mDeviceTransfer;
    std::function<bool()> mDeviceTransferServes;
    bool mTransferOnCPU = false;
    std::map<UDIMTile, SmartReference<TextureResource>> mBases;
    const LayerPainter* mDevicePainter = nullptr;
    LayerPainter* mHolder = nullptr;
    std::map<UDIMTile, SmartReference<DeviceTile>> mDeviceTiles;
    std::unique_ptr<StrokePrecomposite> mPrecomposite;
    int mDeviceComposites = 0;
};

class VPToolPaintBase;

// The painting tools' target (VPToolPaintBase::ArmHook): the selected project's edited
// layer when it is a paint layer, painted in the channel the project shows (Albedo
// when it shows none), at the size of its first painting tile; each painted hand-over
// asks the project for a recomposite. The stroke erases when the tool erases this
// stroke (the eraser, or a stylus's eraser end). The clone stamp's strokes lay a copy of
// the layer from the clone's source and the smudge's drag the layer along their dabs,
// neither laying the tool's colour. False, with the reason logged, when no project
// is selected, the edited layer is no paint layer, or the project has no tile.
bool armPaintLayerStroke(LayerPainter& painter, const VPToolPaintBase& tool);
// The flat colour (alpha 1) a stroke or a fill lays on `channel` of `paint`: the brush
// tool's surface's colour of that channel, so that what the surface panel and the mask
// value show is what paints. A textured or material channel gives its mean, laid where
// its content cannot be drawn.
vec4 paintStrokeColour(const EffectPaint& paint, uint32_t channel);
// What the active painting tool runs every frame: when the selected project's edited
// layer is a paint layer, the project gets the meshes its linked materials name and its
// output textures (made once), so the layer shows before the first stroke. Nothing is
// logged when there is nothing to paint.
void preparePaintLayerProject();
// `tile` at the size the layer's `channel` is painted (the project's size: while the
// viewport undersamples, a painting tile holds the smaller size the viewport shows).
PaintingTile paintLayerTileAtPaintSize(const LayerProject& project, PaintingTile tile, int32_t channel);
// What the transfer tools keep between strokes (the "All Layers" stack a clone or smudge
// samples) counted into the project's memory report under "Clone Overhead".
void paintStrokeTransferVRAMDetails(ProjectVRAMDetails& details);
// Installs armPaintLayerStroke and preparePaintLayerProject as the painting tools' hooks.
void registerPaintLayerStroke();
// Lends the paint engine's brush preview picture the paint compositor
// (PaintPreviewComposite.cpp); registerPaintLayerStroke calls it.
void registerPaintPreviewComposite();

}  // namespace qorv
