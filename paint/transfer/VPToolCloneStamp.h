#pragma once
// The clone stamp's viewport tool: with Super held a click on a mesh picks the point the
// copy is taken from (the undo step "Select clone source point"); without it, a left
// press paints a stroke once a source is picked, the brush laid as a sticker. What the
// stroke lays is the layer's own content taken from the source (the paint target asks
// CloneStampTool for it), never the tool's colour.
//
// Main thread only.

#include "paint/VPToolPaintBase.h"

namespace qorv {

struct CanvasDrawParams;
struct SurfaceContact;
struct VPDrawParams;

class VPToolCloneStamp : public VPToolLayerPainter {
public:
    static constexpr uint32_t kType = makeToolCode('C', 'L', 'S', 'T');
    // Its slot in the paint tool palette.
    static constexpr int32_t kPaintToolID = 3;
    static constexpr int32_t kPickCursor = 3;  // the pointing hand
    static constexpr int32_t kPaintCursor = 2;  // the crosshair
    static constexpr uint32_t kMetaModifier = 8;  // Super, in an event's modifier bits

    VPToolCloneStamp() : VPToolLayerPainter(kType, "CloneStamp") {}
    int32_t getPaintToolID() const override { return kPaintToolID; }

    // Super (the Meta modifier) held: picking the source.
    void globalInputKey(const Input& input) override;
    int32_t getMouseCursor(Viewport*, float, float) override;
    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    // The clone copies from a source picked on the surface, which the canvas cannot pick:
    // it takes no canvas strokes.
    bool canvasMouseDown(const CanvasInputParams&) override { return false; }
    void updateDataWhenHit() override;
    void strokeEnded() override;
    // Its quick brush changes (the drag shortcuts, the brush keys) go to the "Clone Stamp
    // Editor", the window that shows the palette entry the clone paints with.
    BrushEditor* getWindowEditor() const override;

    // Whether a press on the surface paints: not while picking the source, when the
    // press only refreshes the engine's contact.
    bool do3DUpdate() const { return !mSelectingSource; }
    void setSelectingSource(bool selecting) { mSelectingSource = selecting; }
    bool selectingSource() const { return mSelectingSource; }
    // Whether a stroke may start now: the clone or the smudge is still running a stroke.
    static bool transferRunning();

    // The press steps with the event described and the cast done (`hit` null off every
    // mesh). A press of any button but the left, one while a transfer runs, and one
    // before a source is picked (unless picking) is taken and does nothing. A left press
    // with Super among its modifiers picks: the hit becomes the engine's contact and, on
    // a mesh, the source. Otherwise
    // the brush is laid as a sticker and the painter's press runs; its answer is returned.
    bool clonePress(const EventInfo& e, const SurfaceContact* hit);
    // Picks the engine's contact as the source while Super is held and it lies on a mesh.
    void selectSourcePoint();

    // Draws the source's marker over a 3D view (`scene`) or a 2D canvas (`canvas`); the
    // other is null. Installed by the viewport tools (this library sits below the
    // viewport's drawer).
    using DrawSourceFunction = void (*)(const VPDrawParams* scene, const CanvasDrawParams* canvas,
                                        const SurfaceContact& source);
    static DrawSourceFunction DrawSourceHook;
    // The marker where the copy comes from, while there is a source: over the 3D view
    // (`scene`) at the source's hit position, or over the canvas at its UV (the other
    // argument null; nothing without a hook).
    void drawLineInterface(const VPDrawParams* scene, const CanvasDrawParams* canvas) const;
    void drawOverlay(const VPDrawParams& params) override;
    // The painter's canvas overlay, then the marker at the source's UV.
    void drawCanvasOverlay(const CanvasDrawParams& params) override;

private:
    bool mSelectingSource = false;
};

}  // namespace qorv
