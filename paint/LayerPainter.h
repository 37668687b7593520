#pragma once

// The stroke engine between the painting tools and a paint target: the tools cast the
// cursor onto the surface into `contact` and call the input handlers; each input is
// walked into dabs at the brush spacing, the dabs are laid into one stroke buffer per
// UV tile they fall in, and after every run of the input queue the painted tiles are
// handed to the target's composite sink with the whole stroke so far (the sink lays it
// over what the tile showed before the stroke, so repeated hand-overs do not compound).
//
// Strokes are measured in UV space. A dab is laid only into the tile its centre lies
// in. Main thread only.

#include "app/Input.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/PaintStroke.h"
#include "paint/PaintableMeshes.h"
#include "paint/StrokeBuffer.h"
#include "paint/StrokeBufferGpu.h"
#include "paint/StrokeWalk.h"

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace qorv {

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
    bool hasTarget() const { return mTileWidth > 0 && static_cast<bool>(mSink); }
    int tileWidth() const { return mTileWidth; }
    int tileHeight() const { return mTileHeight; }

    // The brush the next stroke copies.
    Brush& activeBrush() { return mBrush; }
    // Where the tool's cast hit the surface (UV, tile in the integer part).
    SurfaceContact contact;

    // Starts a stroke at `contact` (a dab at once unless deferred).
    void on3DClick(const Input::StylusState& stylus, bool defer);
    // Extends the active stroke to `contact`; a move shorter than the threshold is
    // dropped.
    void on3DDrag(const Input::StylusState& stylus, bool defer);
    // Paints what is still queued, hands every painted tile over a last time and ends
    // the stroke.
    void on3DRelease();
    // Runs the input queue (the deferred inputs of the handlers). With the stroke's
    // closing flag set, a last dab that would land on the first is dropped.
    void runInputQ();
    // Marks the active stroke as one that closes on its start (shape tools).
    void setStrokeClosing(bool closing) { mStroke.closing = closing; }

    bool strokeActive() const { return mStroke.active; }
    // Whether the last stroke was started with the stylus's eraser end.
    bool eraserTip() const { return mEraserTip; }
    const PaintStroke& stroke() const { return mStroke; }
    // The current stroke's buffer of `tile`, or null when the stroke has not reached it.
    const StrokeBuffer* strokeBuffer(const UDIMTile& tile) const;
    // With device strokes on, every tile's dabs are also laid into a stroke buffer on the
    // device (equal to the CPU one), which a sink can composite without reading the
    // layer back. Takes effect from the next stroke.
    void setDeviceStrokes(bool on) { mDeviceStrokes = on; }
    bool deviceStrokes() const { return mDeviceStrokes; }
    // The current stroke's device buffer of `tile`: null with device strokes off, before
    // the stroke reaches the tile, or when the device refused the buffer.
    StrokeBufferGpu* deviceStrokeBuffer(const UDIMTile& tile) const;
    // The sub-meshes strokes may land on (see PaintableMeshes; a new list reports its
    // bad UVs once). With a list given, dabs on a sub-mesh with bad UVs, and every dab
    // while none has good UVs, are walked but not painted. Without one (an empty list)
    // every dab paints.
    void setPaintableMeshes(const std::vector<SubMeshSceneObject*>& subMeshes) { mMeshes.refresh(subMeshes); }
    const PaintableMeshes& paintableMeshes() const { return mMeshes; }
    // Hand-overs the sink refused since the stroke began.
    int failedComposites() const { return mFailedComposites; }

private:
    InputStrokePoint inputFromContact(const Input::StylusState& stylus) const;
    StrokeWalkSettings walkSettings() const;
    // Lays the pending dabs into their tiles' buffers; returns the tiles painted.
    std::set<UDIMTile> paintPendingDabs();
    void dropClosingOverlap();
    void compositeTiles(const std::set<UDIMTile>& tiles, bool finished);

    Brush mBrush;
    PaintStroke mStroke;
    int mTileWidth = 0;
    int mTileHeight = 0;
    CompositeSink mSink;
    std::map<UDIMTile, std::unique_ptr<StrokeBuffer>> mBuffers;
    std::map<UDIMTile, std::unique_ptr<StrokeBufferGpu>> mDeviceBuffers;
    PaintableMeshes mMeshes;
    bool mDeviceStrokes = false;
    uint8_t mSparseRef = 0;
    bool mEraserTip = false;
    int mFailedComposites = 0;
};

}  // namespace qorv
