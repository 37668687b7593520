#pragma once

// The viewport tools that paint a layer through the stroke engine: a press of the first
// button on a paintable mesh starts a stroke, drags extend it, the release ends it and
// names the undo step "Paint". The painter lays the layer's brush surface, the eraser
// takes paint away; both share one engine and one brush record per tool type.
//
// This library sits below the viewports and the layer effects, so the two things a tool
// needs from them come through hooks those libraries install at start-up: the cast of
// a viewport point onto the paintable surface, and the arming of the engine with what
// the selected project's edited layer offers as a target. Without them (or when they
// fail) a press is left to the viewport's navigation.
//
// Main thread only.

#include "app/Input.h"
#include "core/Vector.h"
#include "paint/Brush.h"
#include "paint/InputSmoother.h"
#include "paint/PaintStroke.h"
#include "paint/StrokePoint.h"
#include "paint/ToolPalette.h"
#include "render/ToolState.h"

#include <functional>

namespace qorv {

class BrushEditor;
class FrameBacking;
class Layer;
class LayerPainter;
class Viewport;

class VPToolPaintBase : public VPTool {
public:
    struct PaintSettings : Settings {
        Brush brush;
    };

    // Fills `contact` with the paintable surface point under the event and `stylus`
    // with its stylus state; false when no paintable mesh is there.
    using CastFunction = bool (*)(const VPInputParams& params, SurfaceContact& contact, Input::StylusState& stylus);
    // Points `painter` at the edited layer for a stroke of `tool`; false (with the reason
    // logged) when there is nothing it can paint.
    using ArmFunction = bool (*)(LayerPainter& painter, const VPToolPaintBase& tool);
    static CastFunction CastHook;
    static ArmFunction ArmHook;
    // Run every frame while a painting tool is active: readies the target to be
    // painted and shown (null: nothing).
    static void (*PrepareHook)();
    // Draws a brush's symmetry plane into a 3D viewport (null: nothing is drawn).
    static void (*DrawSymmetryHook)(const BrushSymmetrySettings& settings, Viewport* viewport);
    // Draws the preview of a straight line between two world positions (a cross marking
    // where it starts) over the view being drawn (null: nothing is drawn).
    static void (*DrawLinePreviewHook)(const vec4& from, const vec4& to, const VPDrawParams& params);
    // The same over the canvas, the ends in UV.
    static void (*DrawCanvasLinePreviewHook)(const vec2& from, const vec2& to, const CanvasDrawParams& params);

    // What a painting tool reads of a viewport event (the event type belongs to the
    // viewports): the viewport's identity, the pointer in viewport-local pixels from the
    // lower left, the viewport's size, the button (0 none, 1 left, 2 middle, 3 right)
    // and the modifier bits (1 Shift, 2 Control, 4 Alt, 8 Meta).
    struct EventInfo {
        const void* viewport = nullptr;
        float x = 0.0f, y = 0.0f;
        float width = 0.0f, height = 0.0f;
        uint32_t button = 0;
        uint32_t modifiers = 0;
        // The pen at the event; a mouse (or a describer that knows none) gives kind 0 at
        // full pressure.
        Input::StylusState stylus{0, 1.0f, 0.0f, 0.0f, 0.0f};
    };
    using DescribeFunction = bool (*)(const VPInputParams& params, EventInfo& info);
    // The cast at another pixel of the event's viewport.
    using CastAtFunction = bool (*)(const VPInputParams& params, float x, float y, SurfaceContact& contact);
    // A world position as a viewport-local pixel (x, y, depth, w); false behind the camera.
    using ProjectFunction = bool (*)(const VPInputParams& params, const vec4& world, vec4& pixel);
    // Whether the viewport shows, at its local pixel (x, y), a mesh the selected project
    // paints; `position` gets the world position sampled there either way.
    using GeometryAtPixelFunction = bool (*)(Viewport* viewport, float x, float y, vec4& position);
    static GeometryAtPixelFunction GeometryAtPixelHook;
    // Re-tracing under a still pointer: the FNV-1 hash of the 64 bytes of the viewport's
    // view matrix (false for a viewport of another kind), and the cast at its local pixel
    // (x, y) with a pick image made for what it shows now.
    using ViewKeyFunction = bool (*)(Viewport* viewport, uint64_t& key);
    using CastInViewportFunction = bool (*)(Viewport* viewport, float x, float y, SurfaceContact& contact);
    static ViewKeyFunction ViewKeyHook;
    static CastInViewportFunction CastInViewportHook;
    static DescribeFunction DescribeHook;
    // A 2D canvas event: the canvas, the position in it (points from its lower left), its
    // button and modifiers, and the UV under the pointer. Filled by the canvas.
    using CanvasDescribeFunction = bool (*)(const CanvasInputParams& params, EventInfo& info, vec2& uv);
    static CanvasDescribeFunction CanvasDescribeHook;
    // The UV under another point of the event's canvas (x, y as EventInfo gives them), and
    // the point of the canvas a UV lies under; false without the canvas's service.
    using CanvasUVAtFunction = bool (*)(const CanvasInputParams& params, float x, float y, vec2& uv);
    using CanvasPointAtFunction = bool (*)(const CanvasInputParams& params, const vec2& uv, float& x, float& y);
    static CanvasUVAtFunction CanvasUVAtHook;
    static CanvasPointAtFunction CanvasPointAtHook;
    // The canvas being drawn, as the viewport the smoother keeps its strokes by.
    using CanvasViewportFunction = Viewport* (*)(const CanvasDrawParams& params);
    static CanvasViewportFunction CanvasViewportHook;
    // Where the canvas being drawn shows a UV: clip = uv * (sx, sy) + (bx, by) in the view
    // the overlays draw in; `scaleBias` gets sx, sy, bx, by. False without the service.
    using CanvasUVToClipFunction = bool (*)(const CanvasDrawParams& params, float scaleBias[4]);
    static CanvasUVToClipFunction CanvasUVToClipHook;
    // The same for the canvas of an input event.
    using CanvasInputUVToClipFunction = bool (*)(const CanvasInputParams& params, float scaleBias[4]);
    static CanvasInputUVToClipFunction CanvasInputUVToClipHook;
    // The surface point under a canvas event, from the canvas's pick image (sub-mesh,
    // triangle, barycentrics, world position, the UV under the pointer); false over no
    // mesh or without the service.
    using CanvasContactFunction = bool (*)(const CanvasInputParams& params, SurfaceContact& contact);
    static CanvasContactFunction CanvasContactHook;
    // The same under a UV of the event's canvas.
    using CanvasContactAtFunction = bool (*)(const CanvasInputParams& params, const vec2& uv, SurfaceContact& contact);
    static CanvasContactAtFunction CanvasContactAtHook;
    static CastAtFunction CastAtHook;
    static ProjectFunction ProjectHook;
    // The same services bound to one event.
    using CastAt = std::function<bool(float x, float y, SurfaceContact& contact)>;
    using Project = std::function<bool(const vec4& world, vec4& pixel)>;

    // The engine every painting tool drives.
    static LayerPainter& painter();
    // Called before `removed` leaves its project's tree: a stroke into it, or into a
    // layer below it, ends as a release would end it, so its paint and its undo step are
    // kept instead of running on into a layer that is gone.
    static void finishStrokeIntoRemovedLayer(const Layer& removed);

    VPToolPaintBase(uint32_t typeCode, const char* name) : VPTool(typeCode, name) {}
    // A tool going away mid-stroke (the program quitting) ends its stroke, so the
    // engine lets go of the layer's textures while the device is still there.
    ~VPToolPaintBase() override { endStroke(); }
    void loadSettings() override { _loadSettings<PaintSettings>(); }
    PaintSettings& paintSettings();
    // The entry of the layer's tool palette whose brush this tool paints with.
    virtual int32_t getPaintToolID() const { return PaintToolBrush; }
    // The brush the next stroke paints with, which the brush editor edits: the tool's
    // entry in the edited layer's palette, or without a paint layer the tool's own record.
    Brush& brush();
    // The opacity the next stroke is laid at: its brush's, so the opacity keys and the
    // brush editor's slider reach the paint.
    float strokeOpacity() const;
    // The tip frame count of the next stroke's brush (at least 1): the frames a sprite
    // sheet the brush lays holds.
    int32_t strokeTipFrames() const;
    virtual bool isEraser() const { return false; }
    // Whether the tool's strokes lay the tool's colour (or erase) on the layer; a tool
    // that moves paint in its own way takes the stroke without laying anything.
    virtual bool laysPaint() const { return true; }
    // Run just before a stroke first reaches the surface.
    virtual void updateDataWhenHit() {}
    // The tool's own dab spacing, set on each stroke it starts (none: the brush's).
    virtual PaintStroke::SpacingHook dabSpacing() { return {}; }
    // Run once a stroke has ended (released, cancelled or left).
    virtual void strokeEnded() {}
    // Whether the stroke being armed takes paint away: the eraser tool, or any painting
    // tool used with a stylus's eraser end.
    bool erasesThisStroke() const { return mErasing; }

    // The viewport's events: the cast, then the stroke steps below.
    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;

    // The stroke steps with the cast done: a press arms the engine (false when the arm
    // hook is missing or refuses) and paints at `hit` when it is given; a move paints to
    // `hit`, beginning the stroke when the press missed the surface; the release ends
    // the stroke and, when it painted, names the undo step "Paint".
    bool strokePress(const SurfaceContact* hit, const Input::StylusState& stylus);
    void strokeMove(const SurfaceContact* hit, const Input::StylusState& stylus);
    void strokeRelease() { endStroke(); }
    // The same for a 2D canvas stroke at the UV of `input`: the press arms the engine and
    // starts the stroke there, a drag paints to it (`defer` waits for the batch's last),
    // the release ends the stroke as above.
    // The canvas's event steps (VPToolLayerPainterCanvas.cpp), as the viewports' above but
    // in the canvas's points and UV: a Shift press draws the line from the last canvas
    // stroke's end (its UV) when that stroke ended in this canvas; Shift drags keep to the
    // line chosen in points, the UV taken under the kept point; the release remembers
    // the canvas and the UV for the next line; a move follows Shift and the UV under the
    // pointer.
    bool canvasPressEvent(const EventInfo& e, const vec2& uv, const CanvasInputParams& params,
                          const Input::StylusState& stylus);
    void canvasDragEvent(EventInfo e, vec2 uv, const CanvasInputParams& params, const Input::StylusState& stylus,
                         bool defer);
    void canvasReleaseEvent(const EventInfo& e, const vec2& uv);
    void canvasMoveEvent(const EventInfo& e, const vec2& uv);
    // A straight canvas stroke from UV `from` to `to`, sampled about every 10 points of the
    // canvas (at least two segments; no more samples than a tenth of its diagonal). Nothing
    // unless `e` is in the canvas where the last stroke ended and the ends are 1e-4 apart.
    // Returns the samples laid.
    int canvasDrawLine(const vec2& from, const vec2& to, const EventInfo& e, const CanvasInputParams& params,
                       const Input::StylusState& stylus);
    // The UV under the pointer of the latest canvas move (valid only after one).
    const vec2& canvasHoverUV() const { return mCanvasHoverUV; }
    // The line a Shift-click in `canvas` would draw, from the last stroke's end to the UV
    // under the pointer: only with Shift held, no stroke running, the last stroke ended in
    // this canvas (at a UV other than the origin) and the pointer moved in it since.
    bool canvasLinePreview(const void* canvas, vec2& from, vec2& to) const;
    // A stroke's press and drags at a UV of the event's canvas, with the mesh point under
    // it for brushes projected onto the meshes.
    bool canvasStrokePress(const CanvasInputParams& params, float u, float v, const Input::StylusState& stylus);
    void canvasStrokeDrag(const CanvasInputParams& params, float u, float v, const Input::StylusState& stylus,
                          bool defer);
    void canvasStrokeRelease();
    // An active painting tool keeps the engine armed.
    void onActivate() override;
    void onDeactivate() override;
    void animate() override
    {
        if (PrepareHook)
            PrepareHook();
    }
    // Escape ends the stroke where it is; what was painted stays, as after a release.
    void onCancel(ToolState&) override { endStroke(); }

    // The event steps with the viewport's services given. A left press paints at `hit`
    // (beside the mesh: where the drag first reaches it), or with Shift held after a
    // stroke that ended in the same viewport draws a straight line from that stroke's end
    // to `hit`. A right press with Control and no stroke is taken without painting.
    bool pressEvent(const EventInfo& e, const SurfaceContact* hit, const Input::StylusState& stylus,
                    const CastAt& castAt, const Project& project);
    // A drag with Shift held is kept on the line chosen from where Shift took effect.
    void dragEvent(EventInfo e, const Input::StylusState& stylus, const CastAt& castAt);
    // A plain drag to `hit` (the cast under `e`). A slow tick merges the pointer's
    // motion into one jump: the way there from the previous event is cast again about
    // every kDragStep pixels (no more steps than a kDragStep-th of the viewport's
    // diagonal), so the stroke follows the pointer whatever the frame rate. A straight
    // UV walk between far-apart casts would cut under a curved surface and skip a seam.
    static constexpr float kDragStep = 4.0f;
    void moveEvent(const EventInfo& e, const SurfaceContact* hit, const Input::StylusState& stylus,
                   const CastAt& castAt);
    // A left release remembers the viewport and the stroke's end for the next line.
    void releaseEvent(const EventInfo& e);

    // Shift state: without a stroke, or in one with Shift up and no direction chosen,
    // the anchor moves to `position` and the direction is forgotten.
    void checkShift(bool shift, const vec4& position);
    // Within 5 pixels of the anchor (x, y) stays on it; beyond, the first of horizontal,
    // rising diagonal, vertical and falling diagonal most along the drag is chosen and
    // kept for the stroke, and (x, y) is moved onto that line.
    void constrainPoint(float& x, float& y);
    // Paints a straight line from world position `from` to `to`, sampled about every 10
    // pixels (at least two segments; no more samples than a tenth of the viewport's
    // diagonal). Nothing unless `e` is in the viewport where the last stroke ended, the
    // ends are 1e-4 apart, both lie in front of the camera and `from` is on the surface.
    // Returns the samples that reached the surface.
    int drawLine(const vec4& from, const vec4& to, const EventInfo& e, const CastAt& castAt, const Project& project);

    bool lineMode() const { return mLineMode; }
    const vec4& constraintDirection() const { return mConstraint; }
    // The end of the last stroke a Shift-click continues, shared by every painting tool.
    static bool& lastPosValid();
    static vec4& lastStrokePos();
    static const void*& lastViewport();

    // Whether this tool's press is painting (a stroke started or waiting for the
    // pointer to reach a mesh).
    bool isStroking() const { return mPressed; }

    // False without a viewport or the viewports' service.
    static bool projectGeometryAtPixel(Viewport* viewport, float x, float y, vec4& position);
    // The crosshair over a mesh the selected project paints, else the arrow.
    int32_t getMouseCursor(Viewport* viewport, float x, float y) override;

    // Escape deselects while a texture project is selected; the Shift, Ctrl and Alt
    // flags are recorded either way.
    void globalInputKey(const Input& input) override;

    // Select All: every painting tile of the selected project gets a mask of the
    // project's size filled with 1 (a mask of that size already there is filled in
    // place, one of another size replaced); the undo step is "Select All". Nothing
    // without a selected project.
    static void selectAll();
    // Deselect: the undo step "Deselect" (also without a project); the selected
    // project's masks are dropped.
    static void selectNone();
    // Opacity of the painted-selection overlay, one value for every paint tool (0.5).
    static float& selectionMaskAlpha();

    // The frame backing of a 3D scene viewport, null for a viewport of another kind
    // (installed by the viewports, which this library sits below).
    static FrameBacking* (*SceneBackingHook)(Viewport* viewport);
    // The projection x view of a viewport event's 3D view (false for another kind of
    // viewport): the brush stencil is laid over the view a stroke is painted from.
    using ViewProjectionFunction = bool (*)(const VPInputParams& params, matrix& viewProjection);
    static ViewProjectionFunction ViewProjectionHook;
    // The same view as its view and projection matrices apart (screen-mode brushes lay
    // their dabs over them); when installed, takeScreenView prefers it.
    using ScreenMatricesFunction = bool (*)(const VPInputParams& params, matrix& view, matrix& projection);
    static ScreenMatricesFunction ScreenMatricesHook;
    // Tells the engine the view of this event (or that there is none).
    static void takeScreenView(const VPInputParams& params);
    // The same for a canvas event: the canvas's view of the UV (CanvasInputUVToClipHook),
    // which the brush stencil of a canvas stroke is laid over.
    static void takeCanvasView(const CanvasInputParams& params);
    // The animated outline of the selected project's painted selection over its meshes in
    // a 3D scene viewport; nothing without a selection, the hook, or in other viewports
    // (the 2D canvas shows the selection its own way).
    static void drawSelectionOutline(Viewport* viewport);
    // Every painting tool draws the selection's outline; the depth the scene renderer
    // makes for it keeps the brush overlay and the previews on the visible surface.
    void drawInterface(const VPDrawParams& params) override;
    bool interfaceNeedsAccurateDepth(const VPDrawParams&) const override { return true; }

protected:
    // The event as the tool reads it and the cast under it (`hit`); false without the
    // cast or when the viewports' description refuses the event.
    static bool readEvent(const VPInputParams& params, EventInfo& e, SurfaceContact& contact,
                          Input::StylusState& stylus, bool& hit);

private:
    void endStroke();

    bool mPressed = false;
    bool mStarted = false;  // the press reached a surface and began a stroke
    bool mErasing = false;
    const void* mViewport = nullptr;  // of the latest event
    // Where the latest press or drag event of the stroke was, and its stylus.
    vec4 mPointer{0, 0, 0, 0};
    Input::StylusState mPointerStylus;
    bool mLineMode = false;
    vec2 mCanvasHoverUV{0, 0};
    const void* mCanvasHover = nullptr;  // the canvas of the latest canvas move
    vec2 mCanvasLastUV{0, 0};            // where the canvas stroke was last laid
    vec4 mAnchor{0, 0, 0, 0};
    vec4 mConstraint{0, 0, 0, 0};
};

class VPToolLayerPainter : public VPToolPaintBase {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'P', 'N', 'T');
    VPToolLayerPainter() : VPToolLayerPainter(kType, "Paint") {}

    // Holding Z turns left drags into stencil rotation; tapping Z alone (no Ctrl, Alt,
    // Super or Shift, no drag before its release) switches the brush's stencil on or off.
    void globalInputKey(const Input& input) override;
    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    // A stroke follows the pointer's path, not one point a tick.
    bool tracesEveryMotion() const override { return true; }
    // Keeps the surface point under the pointer for the straight-line preview.
    void mouseMove(const VPInputParams& params) override;
    // Activation either way drops what the smoother still holds.
    void onActivate() override
    {
        mSmoother.reset();
        mTraceViewport = nullptr;
        VPToolPaintBase::onActivate();
    }
    void onDeactivate() override
    {
        mSmoother.reset();
        mTraceViewport = nullptr;
        VPToolPaintBase::onDeactivate();
    }
    void animate() override
    {
        VPToolPaintBase::animate();
        checkUpdateTrace();
        mSmoother.animate();
    }
    // The straight-line preview and, where guides are shown, the brush's symmetry plane.
    void drawInterface(const VPDrawParams& params) override;
    // The brush's stencil over the viewport under the pointer.
    void drawOverlay(const VPDrawParams& params) override;
    // The tool panel hosts the brush editor (its Tube layout for a Tube brush); the mini
    // bar is the editor's.
    void placeUI(Window& window) override;
    void placeMiniUI(Window& window) override;
    // The pointer's surface point as the preview reads it (the viewport it was seen in).
    void setHover(const void* viewport, const SurfaceContact* hit);
    bool hoverHit() const { return mHoverHit; }
    const vec4& hoverPosition() const { return mHoverPosition; }
    // The trace under the pointer: where it was last traced (viewport-local pixels) and
    // the key of the view and brush it was traced with. Each tick re-traces there when
    // that key changed (the camera moved or the brush changed under a still pointer) and
    // no stroke runs, so the brush preview and the line preview stay on the surface.
    void setTrace(Viewport* viewport, float x, float y);
    // True when the tick re-traced.
    bool checkUpdateTrace();
    // The key: the brush's hash, then the view key's 8 bytes folded in lowest first
    // (multiply by the 64-bit FNV prime, then xor).
    static uint64_t traceKey(uint64_t viewKey, uint64_t brushHash);
    void viewportGettingDeleted(Viewport* viewport) override;
    // Whether a Shift-click would draw a line now, and its ends: held Shift, a last stroke
    // end in this viewport (not at the origin, which counts as none), no stroke running
    // and the pointer over the surface in the same viewport.
    bool linePreview(const void* viewport, vec4& from, vec4& to) const;
    // Whether the plane of `brush`'s symmetry is drawn in a viewport: symmetry on, guides
    // shown and no caller asking to leave it out.
    static bool showsSymmetryPlane(const Brush& brush, bool guidesShown, bool flag);
    void drawSymmetryInterface(Viewport* viewport, bool guidesShown, bool flag);
    bool adjustKeyDown() const { return mAdjustKey; }
    // One (possibly smoothed) left-button drag event.
    void onSceneDrag(const VPInputParams& params) { VPToolPaintBase::mouseDrag(params); }
    // The 2D canvas (VPToolLayerPainterCanvas.cpp): a left press starts a stroke at the
    // UV under the pointer, its drags go through the smoother to onCanvasDrag, the
    // release ends the stroke as one undo step. With the adjust key held a left drag
    // turns the stencil, as in the viewports.
    bool canvasMouseDown(const CanvasInputParams& params) override;
    void canvasMouseDrag(const CanvasInputParams& params) override;
    void canvasMouseUp(const CanvasInputParams& params) override;
    // A move also shows the brush outline over the surface point under the pointer.
    void canvasMouseMove(const CanvasInputParams& params) override;
    // Leaving the canvas takes the brush outline off it.
    void mouseLeaveViewport(Viewport* viewport) override;
    // The brush outline where the pointer is (no stroke running, the adjust key up), the
    // Shift line's preview (unless the adjust key turns the stencil), then the lazy
    // mouse's rope over the canvas while a canvas stroke is held there.
    void drawCanvasOverlay(const CanvasDrawParams& params) override;
    // One (possibly smoothed) canvas drag event; `last` ends its batch, which then paints.
    void onCanvasDrag(const CanvasInputParams& params, bool last);
    const InputSmoother& smoother() const { return mSmoother; }
    // The key steps with the key states given.
    void adjustKeys(bool zDown, bool zPressed, bool zReleased, bool ctrl, bool alt, bool cmd);
    // The window that makes this tool's quick brush changes (null without one).
    virtual BrushEditor* getWindowEditor() const;
    // One drag step of the brush and stencil shortcuts, `delta` in viewport pixels since
    // the last step, `height` the viewport's: with Control and the right button and no
    // stroke, the brush's size (its angle with Shift) a step per pixel of dx + dy; with
    // the adjust key held, the stencil's position (middle, or left with Shift and
    // Control), rotation (left) or scale (right). True when the step was the shortcuts'.
    bool checkDragShortcuts(uint32_t button, const vec4& delta, uint32_t modifiers, float height);
    // Starts a stencil rotation drag from the brush's current stencil rotation.
    void beginStencilRotation();
    // A drag step with combined movement `s` (dx + dy, pixels): half a degree a whole
    // pixel, in 45 degree steps while Shift is held. Any drag step cancels a Z tap.
    void stencilRotationDrag(float s);
    // The accumulated rotation as set: the nearest multiple of 45 with `steps` (halves
    // away from zero), else as it is.
    static float stencilRotationValue(float accumulated, bool steps);

protected:
    // The painter's variants keep its input road under their own code and name.
    VPToolLayerPainter(uint32_t typeCode, const char* name)
        : VPToolPaintBase(typeCode, name), mSmoother([this](const VPInputParams& p, bool) { onSceneDrag(p); })
    {
        mSmoother.mCanvasCallback = [this](const CanvasInputParams& p, bool last) { onCanvasDrag(p, last); };
    }

private:
    InputSmoother mSmoother;
    bool mAdjustKey = false;
    bool mTap = false;
    const void* mHoverViewport = nullptr;
    Viewport* mTraceViewport = nullptr;
    float mTraceX = 0.0f, mTraceY = 0.0f;
    uint64_t mTraceKey = 0;
    bool mHoverHit = false;
    // The hover was seen on the 2D canvas (the brush outline is drawn there).
    bool mHoverOnCanvas = false;
    vec4 mHoverPosition{0, 0, 0, 0};
    // The hover's brush overlay is painted when the pointer moves (outside the view's
    // drawing) and drawn with the view while it stands for the pointer's surface point.
    bool mOverlayReady = false;
    bool mAdjusting = false;  // a left press in adjust mode is rotating the stencil
    float mStencilRotation = 0.0f;
    float mAdjustX = 0.0f, mAdjustY = 0.0f;
    // A right or middle press taken by the shortcuts: its button and last position.
    uint32_t mShortcutButton = 0;
    float mShortcutX = 0.0f, mShortcutY = 0.0f;
};

// The paint engine's smudge transfer, which drags existing paint along the stroke: it
// runs from the stroke's first contact to its end, while the paint target smudges the
// layer with the stroke's dabs.
class SmudgeTransfer {
public:
    void startRunning(bool running) { mRunning = running; }
    bool isRunning() const { return mRunning; }
    // Strokes it has run for since start-up.
    int runs() const { return mRuns; }
    void countRun() { ++mRuns; }

private:
    bool mRunning = false;
    int mRuns = 0;
};

class VPToolSmudge : public VPToolLayerPainter {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'M', 'D', 'G');
    VPToolSmudge() : VPToolLayerPainter(kType, "Smudge") {}
    // The transfer every smudge stroke drives.
    static SmudgeTransfer& transfer();
    int32_t getPaintToolID() const override { return PaintToolSmudge; }

    // Only the painting tools' common keys: no stencil adjustment or toggle.
    void globalInputKey(const Input& input) override { VPToolPaintBase::globalInputKey(input); }
    void updateDataWhenHit() override;
    // A dab a texel of the painted tile (SmudgeSpacing.h).
    PaintStroke::SpacingHook dabSpacing() override;
    // The transfer stops; the engine forgets its transfer tool.
    void strokeEnded() override;
    // Only a left press while no transfer runs starts a stroke, with the brush laid as a
    // sticker; any other press is taken and starts nothing.
    bool mouseDown(const VPInputParams& params) override;
    bool smudgePress(const EventInfo& e);
    // A drag reaches the stroke only while the engine's contact lies on a mesh.
    void mouseDrag(const VPInputParams& params) override;
};

class VPToolLayerEraser : public VPToolLayerPainter {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'P', 'E', 'R');
    VPToolLayerEraser() : VPToolLayerPainter(kType, "Erase") {}
    bool isEraser() const override { return true; }
};

}  // namespace qorv
