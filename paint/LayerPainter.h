#pragma once

// The stroke engine between the painting tools and a paint target: the tools cast the
// cursor onto the surface into the contact (getContact) and call the input handlers; each input is
// walked into dabs at the brush spacing, the dabs are laid into one stroke buffer per
// UV tile they fall in, and after every run of the input queue the painted tiles are
// handed to the target's composite sink with the whole stroke so far (the sink lays it
// over what the tile showed before the stroke, so repeated hand-overs do not compound).
//
// Strokes are measured in UV space. A dab is laid only into the tile its centre lies
// in. Main thread only.

#include "app/Input.h"
#include "app/Profiler.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/PaintStroke.h"
#include "paint/PaintTileCompositor.h"
#include "paint/PaintableMeshes.h"
#include "paint/StrokeBuffer.h"
#include "paint/StrokeBufferGpu.h"
#include "paint/StrokeMeshPaint.h"
#include "paint/StrokeTube.h"
#include "paint/StrokeTubePaint.h"
#include "paint/StrokeWalk.h"
#include "paint/UDIMPaintData.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "texproject/Channels.h"
#include "texproject/Layer.h"
#include "texproject/PaintingTile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qorv {

class CameraSceneObject;
class Layer;
class LayerEffect;
class LayerProject;
class MaterialSurface;
class MeshSceneObject;
class TextureResource;
class TransferPaintTool;
class ProjectVRAMDetails;

class LayerPainter {
public:
    // Lays the stroke buffer of `tile` onto the target; `finished` on the stroke's last
    // hand-over. Returns false when the target could not take it. The buffer's changed
    // bounds hold what changed since the tile's last hand-over.
    using CompositeSink = std::function<bool(const UDIMTile& tile, const StrokeBuffer& stroke, bool finished)>;

    // Tiles of width x height texels (1..16384); a stroke started without a target, or
    // with a bad size, paints nothing.
    void setTarget(int tileWidth, int tileHeight, CompositeSink sink);
    void clearTarget();
    // The layer the target paints (null: none, or no layer's); only compared, never
    // followed. Cleared with the target.
    void setTargetLayer(const Layer* layer) { mTargetLayer = layer; }
    const Layer* targetLayer() const { return mTargetLayer; }
    bool hasTarget() const { return mTileWidth > 0 && static_cast<bool>(mSink); }
    // The layer holding the target's effect, kept until clearTarget; null: the target is
    // no layer's, and counts as shown.
    // Each tile's record then takes the project's descriptor and Normal input map.
    void setTargetOwner(SmartReference<Layer> owner);
    // A target that can take paint: set, and (unless `allowHidden`) on a layer that is
    // shown with all its groups. Strokes paint nothing into a hidden layer.
    bool hasValidTarget(bool allowHidden) const;
    // The project of the target's layer; null without a target or a layer in a project.
    LayerProject* targetProject() const;
    // The project whose pixel selection strokes keep to: the target's, else the selected.
    LayerProject* selectionProject() const;
    // The pixel selection of `tile` in that project; null where it has none.
    TextureResource* getSelectionBuffer(const UDIMTile& tile) const;
    // Stores `texture` as that project's selection of `tile` (marked as the tile's); one
    // that selects nothing is dropped (one whose chunks cannot be measured is kept). False without a project or when no texture is
    // stored.
    bool setSelectionBuffer(const UDIMTile& tile, SmartReference<TextureResource> texture);
    // The active brush's projection mode and size mode (1: sized on the screen).
    BrushProjectionMode getProjectionMode() const { return mBrush.projection.mode(); }
    uint8_t getSizeMode() const { return mBrush.projection.sizeMode; }
    int tileWidth() const { return mTileWidth; }
    int tileHeight() const { return mTileHeight; }

    // The brush the next stroke copies.
    Brush& getActiveBrush() { return mBrush; }
    // A copy of the brush the next press paints with: the edited tool palette's brush of
    // its active tool, else the active brush.
    Brush getSelectedBrush() const;
    // Where the tool's cast hit the surface (UV, tile in the integer part): the casts of
    // the viewport tools and of the canvas write it.
    SurfaceContact& getContact() { return mContact; }
    const SurfaceContact& getContact() const { return mContact; }

    // Starts a stroke at `contact` (a dab at once unless deferred).
    void on3DClick(const Input::StylusState& stylus, bool defer);
    // Extends the active stroke to `contact`; a move shorter than the threshold is
    // dropped.
    void on3DDrag(const Input::StylusState& stylus, bool defer);
    // Ends the active stroke (finishStroke).
    void on3DRelease();
    // Starts `stroke` with a copy of `brush`: a stroke still active is finished first,
    // and the buffers of the tiles the last stroke painted are cleared.
    void startStroke(PaintStroke& stroke, const Brush& brush);
    // One paint pass over the stroke's pending dabs, into the buffers of every tile they
    // land in; returns the tiles painted. In per-dab mode each dab is a pass of its own,
    // handed over to the sink at once, and at most `perDabLimit` dabs are laid (the rest
    // stay pending).
    std::set<UDIMTile> paintStroke(PaintStroke& stroke, size_t perDabLimit = SIZE_MAX);
    // Paints what is still queued, hands every painted tile over a last time and ends
    // the stroke.
    void finishStroke(PaintStroke& stroke);
    // The stroke buffers of the tiles the stroke painted: a full clear zeroes them (and
    // starts a new block-mark value); a partial one only what the stroke laid so far, the
    // texels still counted as changed for the next hand-over.
    void clearStrokeBuffer(PaintStroke& stroke, bool fullClear);
    // The device dabs of one set of stroke points, kept while they are laid into tile
    // after tile: the tile shape they were measured for goes with them.
    struct PreprocessedStroke {
        std::vector<GPUSplot> splots;
        float tileAspect = 0.0f;  // width / height
        float tileTexels = 0.0f;  // width x height
    };
    // Makes `pre` hold the device dabs of `dabs` for `tile` (its width x height texels):
    // an empty list is measured; a kept one is measured again when the tile's texel count
    // differs (a dab's size is counted in the tile's texels), or, for a brush laid in UV
    // or sized in pixels (not a sticker), when its aspect differs; a dab of the new list
    // at the same place on the surface as the old one's (equal surface frames) keeps its
    // stickers. `firstBatch`: dabs[0] is the stroke's first dab (see generateGPUPoints).
    // Whether the tile is to be painted: always on a target that has one tile for
    // everything, else only when a dab touches it (GPUSplot::intersectsWith).
    bool updatePreprocessedStroke(const PaintStroke& stroke, const std::vector<StrokePoint>& dabs,
                                  PreprocessedStroke& pre, const PaintingTile& tile, bool firstBatch = true) const;
    // The painting tile of the target's project at `tile`, measured width x height (the
    // stroke buffer's); a tile of its own without a project or when the project has none
    // there.
    PaintingTile paintingTileFor(const UDIMTile& tile, int width, int height) const;
    // The device dabs of `dabs` (the stroke's pending points placed in `tile`) and their
    // symmetric copies, measured for the tile; the stroke gives the brush and the first
    // dab's random seed, each dab after it the next. Adaptive flow thins each dab by its
    // overlap with the one before, except the stroke's first dab and its copies
    // (`firstBatch`: dabs[0] is that dab). `splitSymmetry`: while the smudge tool runs
    // (outside preview strokes) the dabs come copy by copy, each copy's list after the one
    // before, and each is handed to SmudgeSplotHook with its list's index.
    std::vector<GPUSplot> generateGPUPoints(const PaintingTile& tile, const std::vector<StrokePoint>& dabs,
                                            const PaintStroke& stroke, bool firstBatch, bool splitSymmetry) const;
    // Where a smudge stroke's split dab lists go, dab by dab with the stroke point it was
    // made from (the copy's place, UV and contact, which the smudge lays) and its list
    // index (the symmetric copy). Null: nowhere.
    static void (*SmudgeSplotHook)(const GPUSplot& dab, const StrokePoint& point, int32_t list);
    // While the smudge runs (outside preview strokes), the running stroke's committed
    // points not handed over yet join the smudge's pending points, which go to its
    // paintStroke (TransferPaintStrokeHook with the paintable sub-meshes and the target
    // project's painting tiles): it makes their splots, each handed to it once by the
    // split lists, whichever tile asks first. Without the hook the points go through split
    // lists measured for `tile` (width x height) at once. Returns how many points went.
    size_t handSmudgeSplots(const PaintStroke& stroke, const UDIMTile& tile, int width, int height);
    // The transfer tool of a type code takes a stroke's pending points (its paintStroke;
    // registered with TransferToolHook): null before the hook is set.
    static bool (*TransferPaintStrokeHook)(uint32_t type, PaintStroke& stroke,
                                           const std::vector<SubMeshSceneObject*>& subMeshes,
                                           const std::vector<PaintingTile>& tiles, bool multiTile);
    // ---- What the engine holds of its target (LayerPainterHolders.cpp) ----
    // The effect the target paints: kept (held) until clearTarget or a change of target,
    // only compared. Setting another effect completes the change (targetEffectChanged):
    // compositors made for another effect go with their records. Null drops the target:
    // a running stroke ends without a last hand-over and every tile's paint data goes.
    void setTarget(LayerEffect* effect);
    const LayerEffect* getTarget() const { return mTargetEffect.get(); }
    const Layer* getTargetOwner() const { return mTargetOwner.get(); }
    // Completes a change of target from `previous`; nothing when the target is still it.
    // Without a target it drops the paint data; otherwise the contact forgets its
    // sub-mesh, each tile's record takes the new project's descriptor and Normal input
    // map, and between strokes the engine's stroke takes the active brush and drops its
    // points.
    void targetEffectChanged(const LayerEffect* previous);
    // The effect is going: every compositor laying into it lets go of it; when it is the
    // target, the stroke ends without a last hand-over (nothing can take it) and the
    // target is dropped with its paint data.
    void effectWasDeleted(const LayerEffect& effect);
    // The effect is about to be removed: when it is a rasterized effect and a transfer
    // tool is active, the tool finishes its stroke into it first (a tool stroking another
    // effect keeps going).
    void forceFinish(LayerEffect* effect);
    // The project is going: when it holds the target, the target is dropped; no record
    // keeps the project's tile descriptors; the paintable sub-meshes taken for it are
    // dropped (its scene's objects may go with it); then ProjectDeletedHook is told.
    void projectGettingDeleted(const LayerProject& project);
    // What the layers painted keep for the engine's tools besides (the transfer tools'
    // prepared stack) let go of the project; null: nothing kept.
    static void (*ProjectDeletedHook)(const LayerProject& project);
    // The sub-mesh is being freed while its project may stay open (a mesh deleted, an
    // undo rebuilding the scene): the paintable list, the tiles' sub-mesh lists, the
    // contact and the strokes' points let go of it.
    void subMeshGettingFreed(const SubMeshSceneObject* subMesh);
    // The compositor the paint of `tile` goes through: the alternate record's while one
    // is set, else the tile's record's; null when there is none yet.
    PaintTileCompositor* getPaintCompositorForUDIM(const UDIMTile& tile) const;
    // The tile record's own compositor, lent by the layer taking the paint (which makes
    // it on its first hand-over of the tile and drops it with null when it ends the tile);
    // the record is made when missing.
    PaintTileCompositor* tileCompositor(const UDIMTile& tile) const;
    void setTileCompositor(const UDIMTile& tile, SmartReference<PaintTileCompositor> compositor);
    // Routes all painting through one extra record holding `compositor` (a renderer's,
    // for pictures of a stroke): every tile look-up gives that record, and its compositor
    // takes the hand-overs instead of the target's sink. Null, or a compositor a tile
    // record already holds, drops the extra record; setting one frees the tile records'
    // stroke buffers.
    void setAlternatePaintCompositor(SmartReference<PaintTileCompositor> compositor);
    const UDIMPaintData* alternatePaintData() const { return mAlternatePaintData.get(); }
    // A texture set the stroke's precomposite is laid into instead of the layer's own
    // buffer (pictures and exports of a stroke): the texture of each tile's UDIM number
    // takes it, keeping what it held where the pass lays nothing, so passes accumulate;
    // a tile without a texture in the set is not composited. Null removes it.
    void setPrecompositeBufferOverride(SmartReference<TextureResourceSet> set) { mPrecompositeOverride = std::move(set); }
    TextureResourceSet* getPrecompositeBufferOverride() const { return mPrecompositeOverride.get(); }
    // Clears the override's textures to transparent black (the layer's own buffer is
    // written whole by every pass).
    void clearPrecompositeBuffer();
    // ---- The brush editor's preview picture (LayerPainterBrushPreview.cpp) ----
    // The kind of picture; the editor's is the only one.
    enum class BrushPreviewType : uint32_t { Editor = 0 };
    // Paints the brush's sample stroke (BrushPreviewStroke) into `image` when the brush,
    // the kind or the picture's size changed since `hash` was stored; without a picture
    // one of 512 x 256 is made. Without a target project, or without a device, the
    // picture and the hash stay as they were.
    // On the device the stroke is laid into the preview record's stroke buffer (a preview
    // stroke: the tile look-ups give that record) and the picture, half-float RGBA, takes
    // white over the near-black background through it, the linear values of the CPU
    // picture's bytes; without a device the CPU picture (8-bit sRGB) is made.
    void updateBrushPreview(Brush brush, BrushPreviewType type, SmartReference<TextureResource>& image,
                            uint64_t& hash);
    // The picture of `brush` (as stored; the sample stroke's previewBrush with
    // `tileStripFrames`) laid on the device into `picture`, made or remade at width x
    // height: what the brush editor shows, with or without a target. False when there is
    // no device or it refuses a buffer, the picture or the program (the picture is then
    // left as it was).
    bool paintBrushPreviewPicture(const Brush& brush, int width, int height, int32_t tileStripFrames,
                                  SmartReference<TextureResource>& picture);
    // The picture's composite through the paint compositor of a layer above the engine:
    // the first channel of `coverage` lays white (the compositor's colour mode) over
    // `background` into `picture`, all in the picture's size but the background. False
    // when it cannot; the engine's own program then draws the picture. Null: none.
    static bool (*PreviewCompositeHook)(rux::Texture& picture, rux::Texture& background, rux::Texture& coverage);
    // Whether the last picture laid on the device went through PreviewCompositeHook.
    bool previewComposited() const { return mPreviewComposited; }
    // Whether a preview stroke is being laid (the tile look-ups then give mPreviewData).
    bool doingPreviewStroke() const { return mDoingPreviewStroke; }
    // The preview picture's stroke buffer on the device (null before the first picture).
    StrokeBufferGpu* previewStrokeBuffer() { return mPreviewData.deviceBuffer.get(); }
    // ---- Single dabs (LayerPainterSplot.cpp) ----
    // The CPU copy of `tile`'s texture of the target project's Normal input map; null
    // when the tile has no record or the map no texture for it.
    SmartReference<Image> getNormalSampleImage(const UDIMTile& tile) const;
    // The normal a dab reads from a normal map `image` at the contact's UV (wrapped into
    // 0..1, the texel under it, unfiltered, decoded from 0..1 to -1..1): as it stands
    // for NormalMap, in the contact's tangent frame for TangentNormalMap. Without an
    // image: the contact's normal for TangentNormalMap, else +z.
    static vec4 getInputNormal(const SurfaceContact& contact, BrushNormalMode mode, const SmartReference<Image>& image);
    // The dab the active brush lays at `contact` at full pressure and tilt with the
    // engine stroke's current random numbers (the clone stamp and smudge keep none of
    // their own: their strokes are the engine's, so `fromTransfer` reads the same): its
    // values, radius (total scale x Size x 0.5), tip frame, and the contact's UV
    // (offsetSplotUV), frame, normal and sub-mesh.
    StrokePoint getPaintSplot(const SurfaceContact& contact, bool fromTransfer) const;
    // getPaintSplot at the contact.
    StrokePoint getNextPaintSplot(bool fromTransfer) const { return getPaintSplot(mContact, fromTransfer); }
    // Makes `stroke` a one-dab stroke of `brush` at the contact: the brush and the engine
    // stroke's random numbers are copied in, its pending dabs dropped and the dab of
    // getPaintSplot appended. `keepSurface` is handed on for the dab's sub-mesh data,
    // which a sticker or single-mesh brush always keeps. With `fromTransfer` while the
    // clone stamp runs, the dab lies at the clone's source instead (CloneSourceHook).
    void initializePaintStroke(const Brush& brush, bool fromTransfer, PaintStroke& stroke, bool keepSurface) const;
    // The clone stamp's running source contact into `source`; false when it has none.
    // Null: no clone stamp.
    static bool (*CloneSourceHook)(SurfaceContact& source);
    // ---- The 2D canvas (LayerPainterCanvas.cpp) ----
    // One canvas event: the UV under the pointer, the mouse button (1 paints) and the
    // stylus.
    struct CanvasInput {
        float u = 0.0f, v = 0.0f;
        int32_t button = 0;
        Input::StylusState stylus;
        // The mesh point under the pointer (the canvas's cast), or null beside every mesh.
        const SurfaceContact* hit = nullptr;
    };
    // Button 1 on the canvas with the paint buffers allocated: a UV brush starts its
    // stroke at the UV. A brush projected onto the meshes paints as in the 3D views, at
    // the cast's mesh point (`has3DHit` tells whether there was one); beside every mesh
    // it paints nothing.
    void onCanvasClick(const CanvasInput& input);
    void onCanvasDrag(const CanvasInput& input, bool defer);
    // The pointer moving over the canvas with no button held (the buffers allocated): the
    // contact follows it, so the brush's preview sits under it; beside every mesh the
    // contact keeps no sub-mesh. A brush projected onto the meshes learns whether there
    // is one under it (`has3DHit`).
    void onCanvasMove(const CanvasInput& input);
    void onCanvasRelease();
    // A stroke at `contact`'s UV: the click always runs the queue; a drag closer than
    // 0.00001 of UV to the last queued input is dropped, and a per-dab stroke's start
    // waits for three queued inputs.
    void onCanvasClickRegular(const Input::StylusState& stylus);
    void onCanvasDragRegular(const Input::StylusState& stylus, bool defer);
    // Runs the input queue (the deferred inputs of the handlers). With the stroke's
    // closing flag set, a last dab that would land on the first is dropped.
    void runInputQ();
    // The dabs one run of the input queue laid and the hash of the inputs they were
    // walked from. Its owner (a layer that replays a stroke it keeps) lends it for one
    // stroke: a run whose inputs hash the same lays the cached dabs without walking, any
    // other run refills it. The release ends the loan.
    struct StrokeCache {
        uint64_t inputHash = 0;
        std::vector<StrokePoint> dabs;
    };
    void setStrokeCacheObject(StrokeCache* cache) { mStrokeCache = cache; }
    StrokeCache* strokeCache() const { return mStrokeCache; }
    // With no-composite mode set, finishing a stroke lays what is still queued but makes
    // no last hand-over: the sink never sees the stroke as finished, and the stroke stays
    // in the stroke buffers (strokeBuffer) for the caller to read until the next stroke
    // starts. The hand-overs made while painting are unchanged.
    void setNoCompositeMode(bool on) { mNoCompositeMode = on; }
    bool noCompositeMode() const { return mNoCompositeMode; }
    // The one mesh the painting is kept to (a spline layer effect's), or null: device dabs
    // are drawn over its sub-meshes alone. Only compared, never followed.
    void setSingleMesh(const MeshSceneObject* mesh) { mSingleMesh = mesh; }
    const MeshSceneObject* getSingleMesh() const { return mSingleMesh; }
    // Marks the active stroke as one that closes on its start (shape tools).
    void setStrokeClosing(bool closing) { mPaintStroke.closing = closing; }

    bool strokeIsActive() const { return mStrokeActive; }
    // Whether the last stroke was started with the stylus's eraser end.
    bool eraserTip() const { return mEraserTip; }
    const PaintStroke& getPaintStroke() const { return mPaintStroke; }
    // The starting tool's own dab spacing for its strokes (none: the brush's).
    void setDabSpacing(PaintStroke::SpacingHook hook) { mPaintStroke.spacingHook = std::move(hook); }
    // The current stroke's buffer of `tile`, or null when the stroke has not reached it.
    const StrokeBuffer* strokeBuffer(const UDIMTile& tile) const;
    // With device strokes on, every tile's dabs are also laid into a stroke buffer on the
    // device (equal to the CPU one), which a sink can composite without reading the
    // layer back. Takes effect from the next stroke.
    void setDeviceStrokes(bool on) { mDeviceStrokes = on; }
    bool deviceStrokes() const { return mDeviceStrokes; }
    // With device strokes, mesh strokes on (the default) and paintable meshes with good
    // UVs, device dabs are drawn over the meshes (StrokeMeshPainter): measured on the
    // surface, each lands on every UV island it touches and nowhere the meshes have no
    // UVs. Otherwise they are stamped in UV as the CPU buffer is. A dab between two
    // inputs sits on the straight line between their surface points: the inputs must
    // come close together on a curved surface (the painting tools cast a drag again
    // every few pixels), or the line runs under it and those dabs touch nothing.
    void setMeshStrokes(bool on) { mMeshStrokesOn = on; }
    bool meshStrokes() const
    {
        return mDeviceStrokes && mMeshStrokesOn && !mPaintableMeshes.empty() && mPaintableMeshes.anyGoodUVs();
    }
    // The channels strokes paint (the direction channel asks for its own programs).
    void setActiveChannels(ChannelBitmask channels) { mActiveChannels = channels; }
    // The pixel format of the device stroke buffers (`second`: of the stroke mask, BGRA8):
    // per-dab strokes keep 16-bit RGBA, strokes on the direction channel half-float RGBA,
    // the others 16-bit coverage alone. Tiles take it from the next stroke.
    uint8_t getStrokebufferFormat(bool second) const;
    // The current stroke's device buffer of `tile`: null with device strokes off, before
    // the stroke reaches the tile, or when the device refused the buffer.
    StrokeBufferGpu* deviceStrokeBuffer(const UDIMTile& tile) const;
    // Its block marks (getSparseRefValue marks the running pass's blocks); null as above.
    rux::Texture* getStrokeSparseness(const UDIMTile& tile) const;
    // Where the running stroke has laid paint so far: per tile it reached, a copy of the
    // tile's device coverage (zero where nothing was laid), so a live composite of the
    // project redraws only there. Null while no stroke runs, and for strokes whose paint
    // the device buffers do not hold (device strokes off, a tube, a transfer tool); a
    // tile without a device buffer has no entry (it is composited whole). The copies are
    // taken now, for the composite that asks; the next call takes them again.
    SmartReference<TextureResourceSet> getStrokeMask();
    // The sub-meshes strokes may land on (see PaintableMeshes; a new list reports its
    // bad UVs once). With a list given, dabs on a sub-mesh with bad UVs, and every dab
    // while none has good UVs, are walked but not painted. Without one (an empty list)
    // every dab paints.
    void setPaintableMeshes(const std::vector<SubMeshSceneObject*>& subMeshes)
    {
        mPaintableMeshes.refresh(subMeshes);
        mPaintableMeshesProject = nullptr;
    }
    const PaintableMeshes& paintableMeshes() const { return mPaintableMeshes; }
    // Hand-overs the sink refused since the stroke began.
    int failedComposites() const { return mFailedComposites; }

    // ---- Tube strokes (LayerPainterTube.cpp) ----
    // A Tube brush's stroke has no stroke buffer: every run draws the whole committed
    // stroke again as one tube straight into the layer's channel target of each tile it
    // reaches. The tube sink owns those targets: it hands `draw` the tile's target and the
    // target's state before the stroke, with the stroke's fill, and takes the result; a
    // null `draw` with `finished` ends the tile. False when the layer could not take it.
    using TubeDraw = std::function<bool(rux::Texture& target, const rux::Texture* before, const TubeFill& fill)>;
    using TubeSink = std::function<bool(const UDIMTile& tile, int width, int height, const TubeDraw& draw, bool finished)>;
    // Without a tube sink, Tube strokes are laid through the stroke buffers as dabs.
    // clearTarget drops it with the target.
    void setTubeSink(TubeSink sink) { mTubeSink = std::move(sink); }
    // How the next tube strokes are laid out (a Tile Strip surface's tiles).
    void setTubeLayout(const TubeLayout& layout) { mTubeLayout = layout; }
    // Whether the target project paints on tiles (more than one painting tile, or one that
    // is not the first): then a dab lands in the tile its UV lies in and each tile takes
    // only its own UV cell. Otherwise the target has the first tile alone, which repeats:
    // every dab lands in it and it takes every cell a mesh's UVs cover.
    void setPaintingOnTiles(bool onTiles) { mPaintingOnTiles = onTiles; }
    bool paintingOnTiles() const { return mPaintingOnTiles; }
    // Whether the tile takes only its own cell.
    bool paintsOnlyItsCell(const UDIMTile& tile) const { return mPaintingOnTiles || tile.u != 0 || tile.v != 0; }
    // Where a dab at UV (u, v) lands: its tile and its place in that tile. With the first
    // tile alone a dab placed on the surface lands where that tile repeats (the UV's
    // fraction); a UV-projected dab keeps its UV, so past the tile's square it is cut off
    // at the edge. False for UVs that name no tile (NaN, far off, negative on tiles).
    bool dabPlace(float u, float v, UDIMTile& tile, vec2& place) const;
    // The target project's tiles; empty (the default): any tile a dab lands in. Painting
    // on tiles, a dab lands in no tile the target lacks.
    void setTargetTiles(std::vector<UDIMTile> tiles) { mTargetTiles = std::move(tiles); }
    // A project of a texture set per material: each tile's sub-meshes (its material's).
    // A dab on one of them lands in that tile, whatever its UV, and each tile paints only
    // its own sub-meshes, each in the UV cell its UVs start in. Empty (the default): tiles
    // are told apart by UV.
    using TileMeshes = std::map<UDIMTile, std::vector<const SubMeshSceneObject*>>;
    void setTileMeshes(TileMeshes meshes) { mTileMeshes = std::move(meshes); }
    const TileMeshes& tileMeshes() const { return mTileMeshes; }
    // Every tile a dab at UV (u, v) reaching `reach` (UV) each way lands in, with its place
    // in that tile: painting on tiles, its own and each neighbour whose cell its reach
    // touches (the part past the border is that tile's), of those the target has. Empty
    // where dabPlace finds no tile.
    std::vector<std::pair<UDIMTile, vec2>> dabLandings(float u, float v, float reach) const;
    // A dab's reach over its radius: a dab laid on the surface spans its radius in the
    // world, and where the texel density is lower its footprint is wider in UV.
    static constexpr float kDabReach = 1.25f;
    // A tube lies on the meshes: without paintable meshes on the device it goes as dabs.
    bool tubeStrokes() const
    {
        return mPaintStroke.brush.projection.mode() == BrushProjectionMode::Tube && mTubeSink && meshStrokes();
    }
    // Commits the stroke's pending dabs and lays the stroke as a tube into every tile its
    // dabs (and their symmetric copies) reach. The preload flag only builds the programs
    // the selected brush and the edited tool palette's surface and stroke style will draw
    // with (tubeProgramChoice), and draws nothing. Returns the set the callers discard
    // (always empty).
    std::set<int32_t> paintAndCompositeTube(PaintStroke& stroke, bool preload);
    // The tube programs a stroke of `brush` draws with: its stencil (seen through the
    // screen view), one view per symmetric copy, and the overlap composite when the
    // edited palette's surface lies along the tube and its style asks for the overlap.
    TubeProgramChoice tubeProgramChoice(const Brush& brush) const;
    // The tile's surface (world positions) a tube of a surface fitted to the brush is laid
    // over: the G-buffer's of the painted project at the painted size; null without one.
    const rux::Texture* tubeSurfacePositions(const UDIMTile& tile) const;
    // Advances the blocks' reference value (1..254); when it wraps, every device stroke
    // buffer's block marks are cleared (getSparseRefValue).
    void clearSparsenessBuffer();
    // Tiles the current tube stroke was laid into.
    const std::set<UDIMTile>& tubeTiles() const { return mTubeTiles; }

    // ---- The engine's frame (LayerPainterFrame.cpp) ----
    static constexpr uint32_t kCloneStampType = 0x434C5354u;  // 'CLST'
    static constexpr uint32_t kSmudgeType = 0x534D4447u;      // 'SMDG'

    // The one engine the painting tools drive and the editor's tick updates (its device
    // objects go before the device does); tests make engines of their own.
    static LayerPainter& engine();
    // The frames side by side in the tip of the brush in hand (the edited palette's entry
    // of the active tool, else the brush last copied), at least 1: what a sprite-sheet
    // surface steps through.
    int32_t getMaterialSurfaceFrameCount() const;
    // The material surface a stroke lays: while erasing (eraser mode or the stylus's
    // eraser end) a surface without a material; with a target, the edited palette's
    // surface of the active tool; else another surface without a material.
    const MaterialSurface& getActiveMaterialSurface() const;
    // The engine's start-up, once (later calls do nothing): the sparseness reference and
    // the idle count start at 0, the flat-normal, white and black textures load (while the
    // device is up), the square mesh is read into a scene of its own (through
    // Editor::ReadModelHook), and the clone stamp and the smudge the transfer library
    // registered are taken and started (TransferInitHook). The first target given to
    // setTarget(LayerEffect*) starts an engine not started yet.
    void init();
    void loadDeviceTextures();
    bool inited() const { return gInited; }
    TextureResource* flatNormalTexture() const { return mFlatNormalTex.get(); }
    TextureResource* whiteTexture() const { return mWhiteTex.get(); }
    TextureResource* blackTexture() const { return mBlackTex.get(); }
    Scene* squareScene() const { return mSquareScene.get(); }
    SceneObject* squareMesh() const { return mSquareMesh.get(); }
    // The clone stamp and the smudge init took (null before it, or without the hook).
    TransferPaintTool* cloneStampTool() const { return mCloneStampTool; }
    TransferPaintTool* smudgeTool() const { return mSmudgeTool; }
    // Starts a transfer tool the engine takes at init (its init; registered with
    // TransferToolHook).
    static void (*TransferInitHook)(TransferPaintTool& tool);
    // Lets the device buffers and the mesh painter's states go.
    void releaseDeviceObjects();
    // Once per editor tick: follows the armed flag with the stroke buffers (freed once
    // disarmed), drains the dabs a per-dab stroke still holds on ticks without input,
    // gives a stroke whose three-input queue stalled for exactly one tick a point just
    // before its end, and picks the next stroke's undersampling.
    void update();
    // History is being reverted: a stroke still active is finished and recorded first.
    void undoWereDeclared();
    // Whether paint frames are profiled (the report is logged as a stroke finishes).
    bool& showPerfMetrics() { return mCalculatePerfMetrics; }
    // The paint frames' profiler (null before the first frame): the layer a stroke
    // paints measures its precomposite and composite in it.
    Profiler* profiler() const { return mProfiler.get(); }
    // Throughput figures the engine does not gather (the profiler's report has the
    // times): always 0.
    static constexpr float getSplotsPerSecond() { return 0.0f; }
    static constexpr float getAvgStrokeTime() { return 0.0f; }
    static constexpr float getAvgCompositeTime() { return 0.0f; }
    static constexpr float getAvgPrecompositeTime() { return 0.0f; }
    // Ticks since the stroke's last input.
    int deadFrames() const { return mDeadFrames; }
    // Device submissions the current per-dab stroke made (after its 10th, 20th, ... dab).
    int perDabFlushes() const { return mPerDabFlushes; }

    void setBrushArmed(bool armed) { mBrushArmed = armed; }
    bool getBrushArmed() const { return mBrushArmed; }
    bool paintBuffersAllocated() const { return mPaintBuffersAllocated; }

    // The clone stamp ('CLST') or the smudge ('SMDG'); any other code clears it.
    void setTransferPaintTool(uint32_t type);
    void clearTransferPaintTool() { mTransferPaintTool = 0; }
    uint32_t getTransferPaintToolType() const { return mTransferPaintTool; }
    bool isCloneStampToolRunning() const { return mTransferPaintTool == kCloneStampType; }
    bool isSmudgeToolRunning() const { return mTransferPaintTool == kSmudgeType; }
    // The engine's transfer tools, one clone stamp and one smudge, live above it (the
    // transfer library registers TransferToolHook): the tool of a type code, null for
    // any other code or before the hook is set.
    static TransferPaintTool* (*TransferToolHook)(uint32_t type);
    static TransferPaintTool* getTransferPaintToolOfType(uint32_t type)
    {
        return TransferToolHook ? TransferToolHook(type) : nullptr;
    }
    static TransferPaintTool* getCloneStampTool() { return getTransferPaintToolOfType(kCloneStampType); }
    static TransferPaintTool* getSmudgeTool() { return getTransferPaintToolOfType(kSmudgeType); }
    // The transfer tool of a type code started (or stopped) for the next stroke, its
    // startRunning (TransferRunHook, registered with TransferToolHook); nothing before the
    // hook is set.
    static void (*TransferRunHook)(uint32_t type, bool start);
    static void startRunningTransferTool(uint32_t type, bool start)
    {
        if (TransferRunHook)
            TransferRunHook(type, start);
    }
    // What the transfer tools keep of the scene is prepared anew (their prep3DSceneObject;
    // registered with TransferToolHook): called whenever the paintable meshes are taken.
    static void (*TransferScenePrepHook)();
    // The transfer tool of a type code spaces a stroke's dabs (its updateSpacing, with the
    // stroke, the spacing and the multiplier; registered with TransferToolHook): null
    // before the hook is set.
    static void (*TransferSpacingHook)(uint32_t type, PaintStroke& stroke, float& spacing, float& multiplier);
    // The active transfer tool, the one of the type set; null while none is.
    TransferPaintTool* getTransferPaintTool() const
    {
        return mTransferPaintTool != 0 ? getTransferPaintToolOfType(mTransferPaintTool) : nullptr;
    }
    // The editor asks before recording history: a smudge stroke records once, at its end.
    bool delayHistory() const { return isSmudgeToolRunning(); }

    // Whether the material surface being painted places its content by brush.
    void setFitToBrush(bool on) { mFitToBrush = on; }
    // A surface laid by the brush: the content whose square each dab lays over its tip
    // square on the device (straight RGBA, a grey with its alpha when `grey`; `frames`
    // frames side by side, each dab taking the one of its tip frame number); the device
    // stroke buffers then keep the colour the dabs lay (placedContent). The caller keeps
    // it alive until clearTarget, which drops it; null: none.
    // `scale` repeats it (its frame) across a dab's square.
    void setPlacedContent(const rux::Texture* content, bool grey, int frames = 1, const vec2& scale = vec2(1, 1))
    {
        mPlacedContent = content;
        mPlacedContentGrey = grey;
        mPlacedContentFrames = frames;
        mPlacedContentScale = scale;
    }
    const rux::Texture* placedContent() const { return mPlacedContent; }
    // The same on the CPU: the stroke buffers each dab stamps the content's square into
    // (StrokeBuffer::setPlacedContent), for strokes laid from them. Dropped by
    // clearTarget; null: none.
    void setPlacedContentPixels(std::shared_ptr<const StrokeBuffer::PlacedContent> content)
    {
        mPlacedPixels = std::move(content);
    }
    // Per-dab mode: every dab is handed over on its own (a brush-placed surface or a
    // transfer tool).
    bool immediateCompositeMode() const { return mFitToBrush || mTransferPaintTool != 0; }

    // A UV brush painting in the viewport on a project with a tile per material: `uv`'s
    // fraction is moved into the cell of the tile of the contact's sub-mesh's material,
    // as the canvas shows the tiles (a material with no tile leaves it alone).
    void offsetSplotUV(vec4& uv, const SurfaceContact& contact, const Brush& brush) const;
    // Ignored while a transfer tool runs: it decides where its input comes from.
    void setPaintingInViewport(bool viewport);
    bool paintingInViewport() const { return mPaintingViewport; }
    bool& erasing() { return mErasing; }
    bool isErasing() const { return mErasing || mEraserTip; }
    bool& has3DHit() { return mHas3DHit; }
    float& greyValue() { return mGreyValue; }
    float& getSmoothing() { return mSmoothing; }
    // The camera-distance factor of brushes sized on screen, kept in 0.0001..100000; the
    // tick sets it from the distance between the contact and the current viewport's
    // camera (over the meshes' scale), so such a brush keeps its size on screen.
    void setExternalScaleFactor(float factor);
    // The world position of the current viewport's camera; false without one.
    static bool (*ViewerPositionHook)(vec4& position);
    // The current viewport's camera, for framing; null without one.
    static CameraSceneObject* (*FrameCameraHook)();
    // Asked at the start of every tick while no transfer stroke runs: the transfer tools'
    // check of what their stacks are made from.
    static void (*TransferTargetCheckHook)();
    // Moves the current viewport's camera to look at the contact from the distance it had
    // (its orbit radius too), undo step "Frame Brush". False, changing nothing, without a
    // camera, with a locked one or with a point that is not finite (LayerPainterFraming.cpp).
    bool frameBrush();
    float getExternalScaleFactor() const { return mExternalScaleFactor; }
    // The undersampling the user chose, the target project's ("usampL") and what the
    // next stroke gets.
    int& getStrokeUndersampling() { return mSelectedStrokeSampling; }
    void setProjectUndersampling(int sampling) { mProjectStrokeSampling = sampling; }
    // Requests the paint programs the selected brush's strokes will draw with on the
    // device, so that their first dabs wait for no compile; a Tube brush over a paint
    // layer builds its fill program, and the current viewport's pixel sampling runs once.
    // Nothing without a target that can be painted: the held one (whose strokes must be
    // laid on the device), or between strokes, when the engine holds none, the layer a
    // press would paint (PaintTargetHook).
    void preloadShaderPermutations();
    // Whether a press of a painting tool would find a visible paint layer to lay into;
    // null: never.
    static bool (*PaintTargetHook)();
    // Builds the fill programs the layer a press would paint draws a Tube stroke's
    // surface content with (binding and unbinding each, drawing nothing); null: none.
    static void (*TubeFillWarmUpHook)();
    // Samples the current viewport's pixel at (x, y), in its own points, through its pixel
    // sampling and drops the result; null without viewports.
    static void (*ViewportSampleHook)(float x, float y);
    // The Tube fill's painter; null until a Tube stroke or the warm-up needed it.
    const StrokeTubePainter* getTubePainter() const { return mTubePainter.get(); }
    int strokeSampling() const { return mStrokeSampling; }
    // The running stroke lays only every strokeSampling()-th dab and is laid again in full
    // at its release.
    bool undersamplingActive() const { return mUndersamplingActive; }
    int getSparseRefValue() const { return mSparseRef; }

    // ---- Brush, channels and scale of the target (LayerPainterTarget.cpp) ----
    // What a stroke is painted in: whether there is a target, whether it is a spline's
    // layer, and whether the input comes from the 3D viewport (not the 2D canvas).
    struct BrushSituation {
        bool hasTarget = false;
        bool splineTarget = false;
        bool paintingViewport = true;
    };
    // The selected brush as the situation paints it: a spline's decal is sized on
    // screen; a tube walks densely with at least some laziness; the canvas has no screen
    // projection.
    static Brush adjustActiveBrush(Brush selected, const BrushSituation& situation);
    // The channels a stroke may touch: all without a target layer, only the mask inside
    // a mask stack, else what both the project and the tool's palette allow.
    static ChannelBitmask activeChannels(bool hasLayer, bool maskDescendant, ChannelBitmask project,
                                         ChannelBitmask palette);

    // One paintable sub-mesh's share of the world-to-texture scale: its mesh's texel
    // density (UV area over surface area) and edge figure, and the cube root of its
    // object's axis-scale product.
    struct MeshDensity {
        float texelDensity = 0.0f;
        float figure = 0.0f;
        float worldScale = 1.0f;
        bool goodUVs = true;
    };
    struct ScaleFactors {
        float scale3D = 1.0f;        // brush size units on the meshes to texture units
        float transferScale = 0.0f;  // what the transfer tools measure their offsets by
    };
    // Every sub-mesh counts in the average; one with bad UVs or without a density adds
    // nothing to it, and a list that adds nothing keeps the scale at 1.
    static ScaleFactors scaleFromDensities(const std::vector<MeshDensity>& meshes);
    // The same for sub-meshes of `project`'s scene (the parent mesh's connectivity data
    // and world transform); bad UVs as `paintableMeshes` found them.
    static ScaleFactors scaleForMeshes(LayerProject& project, const PaintableMeshes& meshes);
    // Takes the sub-meshes as setPaintableMeshes does and, when the list changed,
    // the scale of their texel density in `project`.
    void setPaintableMeshes(const std::vector<SubMeshSceneObject*>& subMeshes, LayerProject& project);
    // The sub-meshes of `meshes` whose material is called `materialName`, in order; all
    // of them for an empty name. A sub-mesh without a material has no name to match.
    static std::vector<SubMeshSceneObject*> meshesForMaterial(std::vector<SubMeshSceneObject*> meshes,
                                                              const std::string& materialName);
    // The same over the sub-meshes `project` paints.
    static std::vector<SubMeshSceneObject*> getPaintableMeshesForMaterial(LayerProject& project,
                                                                          const std::string& materialName);
    float get3DScaleFactor() const { return m3DScaleFactor; }
    float getTransferScale() const { return mTransferScale; }
    float getAverageUVDensity() const { return 1.0f / (m3DScaleFactor * m3DScaleFactor); }

    // How brush size units become measuring units.
    struct ScaleQuery {
        bool preview = false;
        uint8_t projectionMode = 0;
        uint8_t sizeMode = 0;
        bool pixel = false;
        bool paintingViewport = true;
        bool perDab = false;
        float scale3D = 1.0f;
        float external = 1.0f;
        int textureWidth = 0;  // 0 without a project
        int textureHeight = 0;
    };
    static constexpr float getBrushScaleFactor() { return 0.001f; }
    // Brush units to world units on the meshes (to UV in UV projection), times the
    // camera distance for screen-sized brushes, per texel for pixel brushes.
    static float totalScaleFactor(const ScaleQuery& query);
    // The smallest dab worth laying: a texel of the texture (four in per-dab mode).
    static float minimumSplotSize(const ScaleQuery& query);
    // The engine's own: its strokes are measured in UV, where the meshes' density
    // cancels out, on the target's tiles.
    float getTotalScaleFactor() const { return totalScaleFactor(scaleQuery()); }
    float getMinimumSplotSize() const { return minimumSplotSize(scaleQuery()); }

    // Megabytes of the stroke buffers on the device.
    float getVRAMUsage() const;
    // Counts the device stroke buffers into a project's memory report (category 6).
    static constexpr uint32_t kVRAMCategoryPaint = 6;
    void collectVRAMDetails(ProjectVRAMDetails& details) const;

    // The brush overlay: the first dab a stroke would lay at `contact` now, painted into a
    // buffer of its own for the tile a stroke there would paint (again only when brush, contact or tile
    // changed) and drawn tinted over the paintable meshes in the 3D view being drawn.
    // False, drawing nothing, without a target or an overlay tile size, meshes or a device.
    bool updateBrushOverlay(const SurfaceContact& contact);
    // The overlay's two change hashes, FNV-1 over the brush hash and the contact's hit
    // position and UV (each least significant byte first), the second then over the
    // tile's UDIM number.
    static uint64_t overlayChangeHash(uint64_t brushHash, const SurfaceContact& contact);
    static uint64_t previewBufferHash(uint64_t brushHash, const SurfaceContact& contact, const UDIMTile& tile);
    // The tile size the overlay is painted at while no stroke target is set (the pointer
    // hovering before a press); a size outside 1..16384 gives none. Sets no target: an
    // armed target would take the layer's pixels as the next stroke's base.
    void setOverlayTileSize(int width, int height);
    // The view the stroke is painted from (projection x view of the viewport of its
    // latest event): the brush stencil is laid over it. Cleared, the stencil is left out
    // (a canvas stroke, or a stroke before the viewports said what they show).
    void setScreenView(const matrix& viewProjection)
    {
        mScreenViewProjection = viewProjection;
        mHasScreenView = true;
    }
    // The view and projection apart (screen mode lays its dabs over them); also sets
    // the view above to projection x view.
    void setScreenProjectionMatrices(const matrix& view, const matrix& projection);
    void clearScreenView()
    {
        mHasScreenView = false;
        mHasScreenMatrices = false;
    }
    bool hasScreenMatrices() const { return mHasScreenMatrices; }
    bool hasScreenView() const { return mHasScreenView; }
    const matrix& screenViewProjection() const { return mScreenViewProjection; }
    // Each frame it draws, the overlay follows the cursor's motion in `view` (the view
    // under the pointer; see followPreviewCursor).
    void drawBrushPreview(const void* view = nullptr);
    // The same on the 2D canvas: the meshes laid flat at their UVs, a UV landing in the
    // clip space of the view being drawn at uv * (sx, sy) + (bx, by) (`scaleBias` holds
    // sx, sy, bx, by); nothing for a non-finite mapping.
    void drawBrushPreview(const float scaleBias[4], const void* view = nullptr);
    // One overlay frame of the cursor at `position` in `view`: the smoothed direction
    // moves a sixteenth of the way to the unit direction from the last frame's position
    // (its fourth component the plain difference), so it decays while the cursor stands
    // still; the first frame in a view, or after a position at the origin, sets it to
    // zero. A position that is not finite is left out.
    void followPreviewCursor(const vec4& position, const void* view);
    // The direction of the cursor's motion the overlay keeps: a press turns its first dab
    // along it when the stroke has no direction of its own yet. Zero: no motion known.
    const vec4& getSmoothedPreviewDirection() const { return mSmoothedPreviewDirection; }
    // Whether the engine's meshes are still the ones linked to the project now. The
    // engine keeps them from the last press, and an undo or a deletion in between may
    // have freed them; the overlay, painted and drawn between presses, then stays off.
    // True when nothing tells the linked meshes (no hook).
    bool meshesStillLinked() const;
    // The overlay's buffer and its tile (null before the first overlay), and how many
    // times it was painted.
    StrokeBufferGpu* overlayBuffer() { return mVPPreviewData.deviceBuffer.get(); }
    const UDIMTile& overlayTile() const { return mOverlayTile; }
    // The tile a stroke at `contact` would paint and the contact's place in it, as its
    // dabs land (see dabPlace); false when it paints no tile the target has.
    bool overlayTileOf(const SurfaceContact& contact, UDIMTile& tile, vec2& place) const;
    // The UV cells the overlay's tile shows in on `sub`, each drawn with its own offset.
    std::vector<std::pair<int, int>> overlayCells(const SubMeshSceneObject* sub) const;
    int overlayPaints() const { return mOverlayPaints; }
    // The overlay's program: the clone stamp's own while it runs, one of several tiles' on
    // a project painting two or more tiles (each draw kept to its tile's cell).
    static const char* overlayProgramName(bool cloneStamp, bool udims);
    bool overlayOnTiles() const { return mTargetTiles.size() >= 2; }
    // The draws and the program of the last overlay drawn.
    int overlayDraws() const { return mOverlayDraws; }
    const char* lastOverlayProgram() const { return mLastOverlayProgram; }
    // Megabytes of a texture: width x height x bits / 8, a third more with mip levels.
    static float textureMegabytes(int width, int height, int bitsPerPixel, int mipLevels);

private:
    InputStrokePoint inputFromContact(const Input::StylusState& stylus) const;
    // Queues `input` on `stroke` (its UV first shifted by offsetSplotUV while painting in
    // the viewport); false when the input cannot be walked.
    bool addInputPoint(PaintStroke& stroke, InputStrokePoint input);
    ScaleQuery scaleQuery() const;
    StrokeWalkSettings walkSettings() const;
    // One pass: lays the pending dabs into their tiles' buffers; returns the tiles painted.
    std::set<UDIMTile> paintStrokePass(PaintStroke& stroke);
    // What the paint programs' keys read of the engine.
    PaintShaderSituation shaderSituation() const;
    // At the release of an undersampled stroke: clears its buffers and lays all its
    // committed dabs again; adds the tiles laid to `tiles`.
    void repaintAtFullSampling(PaintStroke& stroke, std::set<UDIMTile>& tiles);
    void dropClosingOverlap(PaintStroke& stroke);
    void generatePendingDabs(PaintStroke& stroke);
    // The tile's record, made on first use; the preview record while a preview stroke
    // runs, the alternate record while one is set.
    UDIMPaintData& getUDIMData(const UDIMTile& tile);
    // The record a tile look-up gives, not made when missing (null then).
    const UDIMPaintData* findUDIMData(const UDIMTile& tile) const;
    // Ends the running stroke where it stands: no more dabs, no last hand-over.
    void abandonStroke();
    // The stroke's queued inputs count as walked, its pending dabs go, and it ends.
    void closeStroke(PaintStroke& stroke);
    // Refreshes the record's copy of the project's tile descriptor and, when the Normal
    // input map's texture of the tile changed, its CPU copy.
    void refreshTileRecord(const UDIMTile& tile, UDIMPaintData& record) const;
    // getPaintSplot for `brush` with the random numbers `randoms`.
    // A directional brush's dab turns along `direction` when it is not zero.
    StrokePoint paintSplotFor(const Brush& brush, const SurfaceContact& contact, const MetaSplot& randoms,
                              const vec4& direction = vec4(0, 0, 0, 0)) const;
    // The preview picture on the device: false when the device refuses a buffer, the
    // picture or the program (the picture is then left as it was).
    bool paintPreviewOnDevice(const Brush& brush, int width, int height, int32_t tileStripFrames,
                              SmartReference<TextureResource>& image);
    // Calls `visit` for every tile's record, in tile order.
    void forValidTiles(const std::function<void(const UDIMTile&, UDIMPaintData&)>& visit);
    // Clears what the running stroke laid in the record's buffers so far.
    void doPartialClear(UDIMPaintData& record);
    // The stroke's paint handed to the sink, for each tile of `tiles`.
    void compositeStrokeBufferToTarget(const std::set<UDIMTile>& tiles, bool finished);
    // The size of `tile`'s stroke buffers: the target layer's project's for the tile (a
    // tile the project paints at its own size gets buffers of that size); the engine's
    // tile size for a target of no layer's. A layer without a project is painted at the
    // default texture size, with an error logged.
    void strokeBufferSize(const UDIMTile& tile, int& width, int& height) const;
    // An armed brush may paint (the canvas handlers ask it); the buffers go when it is
    // disarmed, and the next stroke makes them again.
    void allocatePaintBuffers();
    // Every active tile's buffers made again where they no longer fit the tile's size or
    // the stroke's format; nothing while a transfer tool is active.
    void verifyStrokeBuffer();
    void deallocatePaintBuffers();
    // The canvas event's UV becomes the contact; false unless it is a paint event.
    bool takeCanvasInput(const CanvasInput& input);
    // Takes the canvas's cast as the contact; false (and no 3D hit) on a miss.
    bool takeCanvasHit(const CanvasInput& input);

    Brush mBrush;
    SurfaceContact mContact;
    PaintStroke mPaintStroke;
    // The engine's stroke runs: from startStroke until it is closed (finished or
    // abandoned). The stroke's own `active` is what the engine tells the stroke.
    bool mStrokeActive = false;
    int mTileWidth = 0;
    int mTileHeight = 0;
    CompositeSink mSink;
    std::map<UDIMTile, UDIMPaintData> mUDIMData;
    // Set: every tile look-up gives it (setAlternatePaintCompositor).
    std::unique_ptr<UDIMPaintData> mAlternatePaintData;
    SmartReference<LayerEffect> mTargetEffect;
    SmartReference<TextureResourceSet> mPrecompositeOverride;
    PaintableMeshes mPaintableMeshes;
    // The project whose scene the paintable sub-meshes are from, if one was given.
    const LayerProject* mPaintableMeshesProject = nullptr;
    bool mDeviceStrokes = false;
    bool mMeshStrokesOn = true;
    uint8_t mSparseRef = 0;
    bool mEraserTip = false;
    int mFailedComposites = 0;

    // Draws the dabs of `stroke` (which need not be the engine's own) over the meshes into
    // `device`; false when the tile was left alone (updatePreprocessedStroke found nothing
    // to lay in it). `firstBatch` as updatePreprocessedStroke's.
    bool paintDeviceDabsOnMeshes(const UDIMTile& tile, const std::vector<StrokePoint>& dabs, StrokeBufferGpu& device,
                                 const PaintStroke& stroke, bool firstBatch, std::vector<GPUSplot>* kept = nullptr);
    void runStalledQueue();
    // Paints the overlay's dabs at the contact (placed at `place` in `tile`) into
    // mVPPreviewData, keeping them in mPreviewSplots, unless the picture there is of the
    // same brush, contact and tile (mPreviewBufferHash); false when the device refuses
    // its buffer or the brush lays no dab.
    bool updateUISplotPreview(const UDIMTile& tile, const SurfaceContact& contact, const vec2& place);
    // Both overlay hashes go: the next overlay frame paints its picture again.
    void resetPreviewHashes()
    {
        mPreviewSplotHash = 0;
        mPreviewBufferHash = 0;
    }
    // The overlay's draw: in the 3D view being drawn (null) or flat on the canvas.
    void drawOverlayMeshes(const float* canvasScaleBias, const void* view);

    int mDeadFrames = 0;
    bool gInited = false;
    SmartReference<TextureResource> mFlatNormalTex;
    SmartReference<TextureResource> mWhiteTex;
    SmartReference<TextureResource> mBlackTex;
    SmartReference<Scene> mSquareScene;
    SmartReference<SceneObject> mSquareMesh;
    TransferPaintTool* mCloneStampTool = nullptr;
    TransferPaintTool* mSmudgeTool = nullptr;
    bool mCalculatePerfMetrics = false;
    std::unique_ptr<Profiler> mProfiler;  // drag events are its frames
    StrokeCache* mStrokeCache = nullptr;
    uint64_t mStrokeInputHash = 0;
    int mPerDabPasses = 0;
    int mPerDabFlushes = 0;
    bool mBrushArmed = false;
    bool mPaintBuffersAllocated = false;
    uint32_t mTransferPaintTool = 0;
    bool mFitToBrush = false;
    const rux::Texture* mPlacedContent = nullptr;
    std::shared_ptr<const StrokeBuffer::PlacedContent> mPlacedPixels;
    bool mPlacedContentGrey = false;
    int mPlacedContentFrames = 1;
    vec2 mPlacedContentScale{1.0f, 1.0f};
    bool mPaintingViewport = true;
    bool mErasing = false;
    bool mHas3DHit = false;
    const Layer* mTargetLayer = nullptr;
    SmartReference<Layer> mTargetOwner;
    float mGreyValue = 1.0f;
    float mSmoothing = 0.0f;
    float mExternalScaleFactor = 1.0f;
    int mSelectedStrokeSampling = 1;
    int mProjectStrokeSampling = 1;
    int mStrokeSampling = 1;
    bool mUndersamplingActive = false;
    bool mNoCompositeMode = false;
    const MeshSceneObject* mSingleMesh = nullptr;
    float m3DScaleFactor = 1.0f;
    ChannelBitmask mActiveChannels{0xFFFFFFu};
    std::unique_ptr<StrokeMeshPainter> mMeshPainter;
    TubeSink mTubeSink;
    TubeLayout mTubeLayout;
    bool mPaintingOnTiles = true;
    std::vector<UDIMTile> mTargetTiles;
    TileMeshes mTileMeshes;
    std::unique_ptr<StrokeTubePainter> mTubePainter;
    std::set<UDIMTile> mTubeTiles;
    std::vector<PaintMeshDraw> meshDraws() const;
    // The release's last tube run, then every tube tile ended.
    void finishTube();
    float mTransferScale = 0.0f;
    // The overlay's picture (its device buffer, "Preview Strokebuffer") and the dabs it
    // holds: the dabs go when mPreviewSplotHash (brush, contact) changes, the picture is
    // painted again when mPreviewBufferHash (brush, contact, tile) or the tile size does.
    UDIMPaintData mVPPreviewData;
    std::vector<GPUSplot> mPreviewSplots;
    uint64_t mPreviewBufferHash = 0;
    // The overlay's dabs are being painted (updateUISplotPreview).
    bool mDoingUIOverlayStroke = false;
    // The brush preview picture's stroke ("Stroke Sparseness" and its coverage).
    UDIMPaintData mPreviewData;
    PaintStroke mPreviewStroke;
    bool mDoingPreviewStroke = false;
    // The running stroke's committed points already handed to the smudge (handSmudgeSplots).
    size_t mSmudgeHandedPoints = 0;
    // The smudge's pending points of the running stroke (handSmudgeSplots).
    PaintStroke mSmudgePending;
    bool mPreviewComposited = false;
    UDIMTile mOverlayTile{0, 0};
    uint64_t mPreviewSplotHash = 0;
    // The cursor's smoothed direction and what it is followed from: the overlay's cursor
    // position (UV or world, as the brush measures), the position and view of the last
    // overlay frame.
    vec4 mSmoothedPreviewDirection{0, 0, 0, 0};
    vec4 mOverlayCursor{0, 0, 0, 0};
    vec4 mPreviewLastPos{0, 0, 0, 0};
    const void* lastVP = nullptr;
    matrix mScreenViewProjection;
    bool mHasScreenView = false;
    matrix mSSViewMatrix;
    matrix mSSProjectionMatrix;
    bool mHasScreenMatrices = false;
    int mOverlayTileWidth = 0;
    int mOverlayTileHeight = 0;
    int mOverlayPaints = 0;
    mutable int mOverlayDraws = 0;
    mutable const char* mLastOverlayProgram = nullptr;
};

}  // namespace qorv
