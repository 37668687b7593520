#pragma once
// The viewport tool that draws and edits the shapes of a vector layer, and the base of
// every spline tool (point, pen, curve, rectangle, ellipse, polygon, line, sketch brush,
// tile strip, select): its per-type settings record, the stamp settings all of them
// share, the vocabulary of actions, shape regions and feature bits, and the dispatch of
// presses, drags, keys and deletes to the edit each action makes. The edited spline and
// its selection come from the vector layer being edited, which is the tools' delegate.
//
// Main thread only.

#include "core/Function.h"
#include "core/Matrix.h"
#include "gui/Buttons.h"
#include "image/texture/TextureResource.h"
#include "paint/VPToolPaintBase.h"
#include "render/View.h"
#include "spline/DiscretizedSpline.h"
#include "spline/SplineRecords.h"
#include "spline/tools/SplineCanvasSurface.h"
#include "spline/tools/SplineFill.h"
#include "viewport/SplineToolShared.h"

#include <array>
#include <memory>
#include <cstdint>
#include <set>
#include <vector>

namespace qorv {

class EffectSpline;
class SplineBase;
class SceneObject;
class SubMeshSceneObject;
class SplineDelegate;
class ViewportCanvas;

// What a press does (the values of a tool's action and of the mode the user chose).
enum class SplineToolAction : int32_t {
    Edit = 0,
    Create = 1,
    Delete = 2,
    Rotate = 3,
    Scale = 4,
    Subdivide = 5,
    Mold = 6,
    Handles = 7,
    Measure = 8,
    StampShape = 10,
    DrawLine = 11,
    Sketch = 12,
    BoxSelect = 14,
};

// What a selection or a snap may take.
enum SplineFeature : uint32_t {
    SplineFeatureShapes = 1,
    SplineFeaturePoints = 2,
    SplineFeatureHandles = 4,
    SplineFeatureSegments = 8,
};

class VPToolSpline : public VPToolPaintBase, public SplineToolShared {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'P', 'L', 'N');
    // The key of the stamp settings every spline tool shares.
    static constexpr uint32_t kStampSettingsType = makeToolCode('S', 'P', 'L', '!');

    enum class ShapeRegion : int32_t {
        None = 0,
        Body = 1,
        CornerRound = 2,
        Centroid = 3,
        RotateRing = 4,
        Reserved = 5,
        BoxCorner0 = 6,
        BoxCorner1 = 7,
        BoxCorner2 = 8,
        BoxCorner3 = 9,
    };

    // A box in viewport pixels or spline coordinates: an origin and two edges.
    struct BoundingBox {
        vec4 origin{0.0f, 0.0f, 0.0f, 0.0f};
        vec4 axisU{0.0f, 0.0f, 0.0f, 0.0f};
        vec4 axisV{0.0f, 0.0f, 0.0f, 0.0f};
        float lengthU = 0.0f;
        float lengthV = 0.0f;
        // The 3D directions the two sides follow.
        vec4 cameraRight{1.0f, 0.0f, 0.0f, 0.0f};
        vec4 cameraUp{0.0f, 1.0f, 0.0f, 0.0f};
        // Corners: 0 origin + U + V, 1 origin + V, 2 origin, 3 origin + U (the box-corner
        // regions in this order); other numbers give the origin.
        vec4 getPoint(int32_t corner) const;
        vec4 centre() const { return origin + axisU * (0.5f * lengthU) + axisV * (0.5f * lengthV); }
        // Grows the box along its own axes until it holds the other box's corners.
        void expandBy(const BoundingBox& other);
        // Half the longer diagonal plus 12 points: the rotate ring around the box.
        float getBoundingCircleRadius() const;
    };

    // What the tool draws over a 3D viewport, in viewport points from the lower left:
    // lines drawn inner over outer, then marks (points, handle ends, widgets) over them.
    struct Overlay {
        struct Line {
            std::vector<vec2> points;
            bool loop = false;
            float width = 3.0f;
            vec4 inner, outer;
            // The shape the line outlines (-1: a widget's line).
            int32_t shape = -1;
        };
        enum class Mark : int32_t { Point, Handle, AddPoint, Centroid, BoxCorner, CornerRound, SubdivideTarget, MoldTarget };
        struct Sprite {
            vec2 at;
            Mark kind = Mark::Point;
            // 0 plain, 1 hovered, 2 selected or pressed.
            int32_t look = 0;
        };
        std::vector<Line> lines;
        std::vector<Sprite> marks;
    };
    // The marks' images (SplineOverlayImages order), loaded on the first draw.
    std::array<SmartReference<TextureResource>, 21> overlayImages;
    bool overlayImagesLoaded = false;
    // The image a mark is drawn with; null for a plain figure.
    TextureResource* overlayImageFor(const Overlay::Sprite& mark) const;
    // Draws the gathered lines and marks in the current view's points.
    void drawOverlayFigures(const Overlay& overlay);

    // ---- The 2D canvas: the shapes drawn and picked where the canvas shows them ----
    // A canvas's presses, drags, moves and releases go through the same handlers as a 3D
    // view's (VPMouseDown and the rest), with the canvas's points as the pointer: a press
    // selects, drags, stamps, draws lines, transforms and box-selects as it does there.
    // A projected spline takes them only on a canvas that shows its plane.
    bool canvasMouseDown(const CanvasInputParams& params) override;
    void canvasMouseUp(const CanvasInputParams& params) override;
    void canvasMouseDrag(const CanvasInputParams& params) override;
    void canvasMouseMove(const CanvasInputParams& params) override;
    // Whether the canvas hands its events to the handlers: a spline, and for a projected
    // spline its plane on the canvas.
    bool canvasTakesEvents(Viewport* viewport) const;
    // Makes the canvas of the event the one the hit tests and mappings measure on (its
    // points instead of a camera's pixels) and takes the event's modifiers.
    void takeCanvasEvent(const CanvasInputParams& params);
    // The canvas's point under an event, as the handlers take the pointer.
    static vec4 canvasEventPointer(const CanvasInputParams& params);
    // On the event's canvas: the map from a planar spline's stored coordinates (its plane's
    // on a canvas showing the plane, a plain spline's UVs on its texture) to the canvas's
    // points; false for a surface spline or without a canvas event.
    bool canvasPlaneToLocal(matrix& out) const;
    // The event canvas's UV under a canvas point (the event's own UV at its pointer).
    bool canvasUVAt(const vec4& pixel, vec2& uv) const;
    // A canvas point onto a planar spline's stored coordinates: (x, y, 0, 1).
    bool canvasToSplinePlane(const vec4& pixel, vec4& out) const;
    // On the event's canvas: the shape whose outline lies under a canvas point (-1), the
    // selected shapes' point or drawn handle end there, and every visible shape's points,
    // all where the canvas draws them.
    int32_t canvasShapeUnder(const vec4& pos) const;
    SplineSubPoint canvasPointUnder(const vec4& pos) const;
    std::vector<std::pair<SplineIndex, vec2>> canvasPointsShown() const;
    // Whether the event's canvas shows the texture rather than the spline's plane.
    bool canvasShowsTexture() const;
    // A surface spline's pressed point (or its handle's end) or selected points dragged on
    // a canvas, each to the surface point of its own texture coordinate.
    bool moveSurfacePointsOnCanvas(Viewport* viewport, SplineBase& spline, bool single, bool handlePull);
    // At a canvas press on one of several selected points of a surface spline: where each
    // selected point is shown (canvas UV), so that the drag moves them by the pointer's travel.
    void gatherCanvasMovedPoints(Viewport* viewport);
    // The canvas of the pointer event being handled (null for a 3D view's).
    ViewportCanvas* eventCanvas = nullptr;
    // canvasPlaneToLocal's answer for the event (or draw) being handled: the hit tests map
    // every point of every shape through it.
    mutable matrix canvasMapping;
    mutable bool canvasMappingFound = false;
    mutable bool canvasMappingValid = false;
    // The selected shapes' points as a canvas shows them: their UV form, or their plane
    // form when the canvas shows the plane (points without a UV form are left out).
    // A surface point stands in its texture set's cell on a canvas of meshes (their
    // sub-meshes of one set a material; see splineCanvasSetCell).
    // everyShape: the points of every visible shape.
    std::vector<std::pair<SplineIndex, SplinePoint>> canvasShownPoints(
        const SplineDelegate& delegate, bool onPlane, const std::vector<SubMeshSceneObject*>& meshes = {},
        bool everyShape = false) const;
    // The shown point or drawn handle end within kPickRadius of `at` (canvas points), nearest first; none.
    SplineSubPoint canvasPointAt(const SplineDelegate& delegate, const Function<vec2(float, float)>& toLocal,
                                 bool onPlane, const matrix& planeToUV, const vec2& at,
                                 const std::vector<SubMeshSceneObject*>& meshes = {}) const;
    // The pointer's position for a new point on a canvas: its UV for a plain spline, its
    // plane position on a canvas showing the spline plane, the surface point with that
    // texture coordinate on the meshes the canvas shows for a surface spline (with its
    // sub-mesh and triangle, as a press in a 3D view gives them). Where several surface
    // points have it, one on the mesh object of `near`'s shape wins, the nearest to that
    // point, else the first in the canvas's mesh order. False where none can be made
    // (off every mesh's texture, a bad position).
    bool canvasNewPointParams(Viewport* viewport, float u, float v, SplinePointParams& out,
                              SplineIndex near = SplineIndex{-1, -1}) const;
    // The point a drawing press on a canvas adds the next one after (none with Meta held).
    SplineIndex canvasFollowedPoint(Viewport* viewport) const;
    // Where a point dragged to the canvas's (u, v) goes, as the spline's UISetPoint takes
    // it: the UV itself, the plane position the canvas shows there, or the surface point
    // with that texture coordinate (nearest to the point's place at the press); a handle's
    // end on a surface spline lies in the plane of its point's triangle, where that
    // triangle's texture mapping puts (u, v). False when there is none.
    bool canvasPointParams(Viewport* viewport, const SplineSubPoint& index, float u, float v,
                           SplinePointParams& out) const;
    // One step of a drag of several selected points: each where it was shown at the
    // press plus the pointer's travel since (the pointer at the canvas's (u, v)).
    void moveCanvasPoints(Viewport* viewport, float u, float v, SplineBase& spline);
    void drawCanvasOverlay(const CanvasDrawParams& params) override;
    // The outlines (seams cut) and the selected shapes' points, in canvas points: toLocal
    // maps a canvas UV; a shape's points are its UV form (onPlane: its plane form carried
    // by planeToUV). Outlines as styled for selection and hover, or (everyShape, for
    // picking) of every visible shape.
    Overlay buildCanvasOverlay(const SplineDelegate& delegate, const Function<vec2(float, float)>& toLocal,
                               bool onPlane, const matrix& planeToUV, bool everyShape,
                               const std::vector<SubMeshSceneObject*>& meshes = {}) const;
    // The shape whose outline passes within kPickRadius of the point, nearest first; -1.
    static int32_t canvasShapeAt(const Overlay& overlay, const vec2& at);
    // On a canvas that shows the plane: its dark ground and its grid.
    void drawCanvasVPSplinePlane(ViewportCanvas* canvas);
    // On a canvas that shows the plane of a Solid spline: its shapes filled, combined as
    // the layer combines them.
    void drawFilledPlaneShapes(ViewportCanvas* canvas);
    // In a 3D view, a Solid projected spline's shapes filled on its plane where it stands,
    // drawn with the view's camera current.
    void drawProjectedSplinePlane(Viewport* viewport);
    // The matrix from spline-plane coordinates to the canvas's UV (identity unless the
    // canvas shows the plane of a spline that has one).
    matrix getCanvasConversionMatrix(Viewport* viewport) const;

    // How one point of a selected shape is drawn.
    struct PointDrawParams {
        bool selected = false;
        bool hovered = false;
        bool showHandles = false;
    };

    struct SplineToolSettings : PaintSettings {
        int32_t action = int32_t(SplineToolAction::Edit);
        int32_t mode = int32_t(SplineToolAction::Edit);
        int32_t clickOnCurve = 1;
        int32_t polygonSides = 6;
        bool polygonStar = false;
        float smoothing = 0.5f;
        bool limitCornerRadii = true;
        bool allowMove = true;
        bool allowScale = true;
        bool allowRotate = true;
        bool showSurfaceSections = false;
    };

    // No control edits these: their defaults are the behaviour.
    struct ShapeStampSettings : Settings {
        int32_t unpackMethod = 2;
        int32_t projectMode = 1;
        bool alignToView = true;
        bool unused = true;
        float debugOverlay = 0.0f;
    };

    VPToolSpline() : VPToolSpline(kType, "Spline") {}
    VPToolSpline(uint32_t typeCode, const char* name);
    ~VPToolSpline() override = default;

    void loadSettings() override { _loadSettings<SplineToolSettings>(); }
    SplineToolSettings& settings();
    const SplineToolSettings& settings() const;
    SplineToolAction action() const { return SplineToolAction(settings().action); }
    SplineToolAction mode() const { return SplineToolAction(settings().mode); }
    void setAction(SplineToolAction a) { settings().action = int32_t(a); }
    void setMode(SplineToolAction m) { settings().mode = int32_t(m); }
    virtual const char* getInitialShapeName() const { return "Shape"; }

    // ---- The vocabulary's queries ----
    virtual bool wantsToEditFragment() const;
    virtual bool roundingAvailable() const { return mode() == SplineToolAction::Edit; }
    virtual bool transformsAvailable() const;
    virtual bool showCentroidWidget() const { return true; }
    virtual bool shapeWidgetIsAvailable(ShapeRegion region) const;
    virtual uint32_t getSelectionMode() const;
    virtual uint32_t getSnapMode() const;
    virtual bool shouldSnapToGrid() const;

    // ---- Drawing ----
    void drawOverlay(const VPDrawParams& params) override;
    // Everything drawOverlay draws, mapped through the camera of the event being handled.
    Overlay buildOverlay(Viewport* viewport) const;
    // What the tool itself adds over the shapes, in the viewport's points: the selected
    // shapes' transform widgets, the segment target, the box selection's rectangle, the
    // stamp's frame and the grid snap mark (onPlane: the shapes are mapped from the plane).
    void addToolOverlay(Viewport* viewport, bool onPlane, Overlay& out) const;
    virtual PointDrawParams getDrawParamsForPoint(Viewport* viewport, SplineIndex index, bool onPlane) const;
    virtual bool showGridSnapIndicator(Viewport* viewport) const;

    // ---- Input ----
    void setActive(bool active) override;
    // The tool's settings: the one-argument form is the panel, the mini form the tool
    // bar's row (the nine mode buttons); the panel holds the "Snapping" drawer.
    void placeUI(Window& window) override { placeUI(window, false); }
    void placeMiniUI(Window& window) override { placeUI(window, true); }
    virtual void placeUI(Window& window, bool mini);
    bool mouseDown(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void mouseMove(const VPInputParams& params) override;
    void mouseLeaveViewport(Viewport* viewport) override;
    // A right click on a shape, one of its points or a handle of one in a 3D view or on a
    // canvas: the delegate's menu for it (a segment's position counts as its shape);
    // elsewhere the tool base's menu.
    ContextMenu* createContextMenu(float x, float y, Viewport* viewport) override;
    // The same at a viewport point of the last event's camera; null when nothing is hit.
    ContextMenu* shapeContextMenuAt(const vec4& pointer, Viewport* viewport);
    // The shape menu of a right click at the window point (x, y) on a canvas; null when
    // the canvas takes no spline events or nothing is hit.
    ContextMenu* canvasShapeContextMenu(ViewportCanvas* canvas, float x, float y);
    int32_t getMouseCursor(Viewport* viewport, float x, float y) override;
    bool focusedInputKey(const Input& input) override;
    void globalInputKey(const Input& input) override;
    void onGlobalDelete() override;

    virtual bool VPMouseDown(Viewport* viewport, const vec4& position, int32_t button, bool doubleClick);
    virtual void VPMouseDrag(Viewport* viewport, const vec4& position, int32_t button);
    virtual void VPMouseMove(Viewport* viewport, const vec4& position);
    virtual void VPMouseUp(Viewport* viewport);
    void mouseDownBasics(Viewport* viewport, const vec4& position, int32_t button);
    virtual void deleteSelection(Viewport* viewport);
    void selectPoint(const SplineSubPoint& index, Viewport* viewport);

    // ---- Where the tool's edits come from ----
    // The delegate (the vector layer being edited) that owns the spline a viewport
    // shows; null when no vector layer is edited.
    virtual SplineDelegate* getDelegate(Viewport* viewport) const;
    SplineBase* getSpline(Viewport* viewport) const;

    // What a click in Create does now.
    enum ClickEffect : int32_t {
        ClickNone = 0,
        ClickAddPoint = 1,
        ClickStartShape = 2,
        ClickOwnPoint = 3,
        ClickCloseShape = 4,
    };
    virtual int32_t whatDoesAClickDo(Viewport* viewport) const;
    // A new shape without a name is named from the tool's initial shape name.
    void autonameShape(Viewport* viewport, int32_t shape);
    bool requiresPaintingBuffers() const;

    // What the viewport shows under a viewport-local pixel: the object, triangle and
    // position hit (nothing without a viewport).
    struct PixelSample {
        SceneObject* hitObject = nullptr;
        int32_t triangle = -1;
        vec4 uv{0.0f, 0.0f, 0.0f, 0.0f};
        vec4 position{0.0f, 0.0f, 0.0f, 0.0f};
    };
    virtual PixelSample sampleViewport(Viewport* viewport, const vec4& pixel);
    // What the canvas shows under a canvas point: the plane (or UV) position of a planar
    // spline, the surface point of a surface spline (its sub-mesh, triangle and world
    // position).
    PixelSample sampleCanvas(ViewportCanvas* canvas, const vec4& pixel);
    // A handle of a surface point sampled on the event's canvas whose end the canvas shows
    // at endPixel: in the plane of the point's triangle (world directions).
    bool canvasSurfaceHandle(const PixelSample& sample, const vec4& endPixel, vec4& handle) const;
    // Whether the selected texture project paints that sub-mesh.
    virtual bool submeshIsPaintable(const SubMeshSceneObject* submesh) const;
    // Whether two samples lie on one connected piece of one mesh object (by the selected
    // project's adjacency; without it the mesh object is the piece).
    virtual bool sameSurfacePiece(const PixelSample& a, const PixelSample& b) const;
    // The sample under the pixel when it lies on the piece of mesh under the anchor; else the
    // nearest sample to the pixel that does, found by climbing from the anchor (out: its
    // viewport point).
    virtual PixelSample rubberBandSampleSameMesh(Viewport* viewport, const vec4& pixel, const vec4& anchor, vec4& out);

    // ---- The edits each action makes; each does nothing unless its action applies ----
    // Hover, snapping and the point edit the pointer describes now.
    virtual void updateInputParams(Viewport* viewport, const vec4& position, bool press, bool drag);
    virtual bool addOrAuditionPoint(Viewport* viewport, bool commit);
    void clearAuditions();
    // A press on a selected shape's segment inserts a point there (Subdivide, or "Add
    // Point" on click) or starts shaping the curve by the drag (Mold, or "Shape Curve");
    // with draw it only tells whether the segment's target mark shows.
    virtual bool doOrDrawSubdivision(Viewport* viewport, bool draw);
    // The segment target the pointer shows in the viewport: none, the subdivide target,
    // the mold target, or the mold target while a mold is held.
    enum class SegmentTarget : int32_t { None, Subdivide, Mold, MoldHeld };
    SegmentTarget segmentTarget(Viewport* viewport) const;
    virtual bool makeLine(Viewport* viewport, bool commit);
    virtual bool unpackShape(Viewport* viewport, const PackedShape& shape, bool commit);
    // The packed shape stretched over the drag rectangle and laid onto the mesh under it,
    // point by point ("Add Spline Shape"); false (createdShape -1) when a point misses the
    // paintable meshes or the points lie on two mesh objects.
    virtual bool projectShape(Viewport* viewport, const PackedShape& shape, bool commit);
    virtual bool moveSelection(Viewport* viewport);
    virtual bool transformSelectedShape(Viewport* viewport);
    // The box of a shape in viewport pixels (onPlane: the spline plane's), or in the
    // spline's own coordinates.
    virtual BoundingBox getShapeBoundingBox(int32_t shape, bool onPlane, bool local) const;

    // ---- Hit tests (every distance in viewport points against kPickRadius) ----
    static constexpr float kPickRadius = 9.0f;
    // Where a position shows in the viewport of the event being handled: x, y in points
    // from the lower left, z the depth, w the clip-space w (0 or less: behind the camera
    // or no view). onPlane: a plane position of a projected spline.
    virtual vec4 toPixelSpace(Viewport* viewport, const vec4& position, bool onPlane) const;
    // A viewport point cast onto the projected spline's plane: (x, y, 0, 1) in plane
    // coordinates; false for other splines or when the ray misses the plane.
    virtual bool castToSplinePlane(Viewport* viewport, const vec4& pixel, vec4& out) const;
    // The camera ray of the event being handled through a viewport point.
    void rayThroughPixel(const vec4& pixel, vec4& origin, vec4& direction) const;
    // The widget of a selected shape within the pick radius of the pointer and nearer than
    // distance (which it then lowers), or None.
    ShapeRegion shapeWidgetAt(Viewport* viewport, int32_t shape, const vec4& pos, bool planar, float& distance);
    // The shape under the pointer (its body or one of its widgets), or -1.
    virtual int32_t getShapeAt(const vec4& pos, Viewport* viewport, bool* onPlane, ShapeRegion* region);
    // The point, handle, rounding widget or segment position under the pointer (point -1
    // when none); offset is its pixel minus the pointer, snapped where the pointer snaps.
    virtual SplineSubPoint getPointAt(const vec4& pos, Viewport* viewport, vec4& offset, vec4& snapped,
                                      bool* onPlane);
    // Whether the viewport is a canvas showing the spline plane itself (its surface's
    // spline-plane view on, and a spline that lies in a plane), so that edits stay on it.
    virtual bool useVPForSplinePlane(Viewport* viewport) const;
    // A canvas with a spline that lies in a plane can show that plane (the canvas then
    // offers its spline-plane toggle).
    bool canUseVPForSplinePlane(Viewport* viewport) const override;
    // A snap target: in spline space (plane coordinates with z 0 and w 1 on a plane), in
    // viewport points, its distance in points from the tested position and the triangle of
    // a surface target.
    struct SnapResult {
        bool snapped = false;
        vec4 position{0.0f, 0.0f, 0.0f, 0.0f};
        vec2 pixel{0.0f, 0.0f};
        float distance = 999999.0f;
        int32_t triangle = -1;
    };
    // The nearest point of the spline plane's grid to the viewport point, when the tool
    // snaps to the grid and the point casts onto the plane.
    SnapResult snapPlanePoint2D(const vec4& pixel, Viewport* viewport) const;
    // The grid snap of a shape's box in plane coordinates: the box's centre moved so that the
    // corner nearest to a grid line along each axis lands on it.
    SnapResult snapBB(BoundingBox box, Viewport* viewport) const;
    // While a point is pressed: the nearest place on the mirror plane (radial: the axis)
    // within 9 points of the viewport point, on the plane of a decal spline or on the
    // pressed piece of mesh for a surface spline.
    SnapResult snapToSymmetryPlane(const vec4& pixel, Viewport* viewport);
    // The grid snap of a lone shape dragged on its plane: sets the move's start and target.
    void snapShapeMove(Viewport* viewport, SplinePointParams& from, SplinePointParams& to) const;
    // The whole-shape rounding radius the drag from the press gives (0: sharp corners).
    float getShapeRoundingRadiusFromDragPos(Viewport* viewport) const;
    // On a press over a rounding widget: the start radius and the largest radii.
    void prepareRadiusDrag(const SplineBase& spline);
    // Where a widget of a selected shape shows (w 0 or less: nowhere).
    virtual vec4 locateShapeWidget(Viewport* viewport, int32_t shape, ShapeRegion region) const;
    // Where a corner's rounding widget shows in viewport points: kCornerWidgetOffset beyond
    // the centre of a rounding circle of that radius, along the corner's bisector (linear
    // in radius, which the radius drag relies on); x below 0 or w 0 or less: nowhere.
    static constexpr float kCornerWidgetOffset = 25.0f;
    virtual vec4 locateCornerRoundWidget(Viewport* viewport, SplineIndex index, float radius) const;
    // The radius the drag of a corner's rounding widget gives (0: a sharp corner).
    float getCornerRadiusFromDragPos(Viewport* viewport, SplineIndex index) const;
    // Whether a selection of that sub-point is refused by the selection mode.
    virtual bool ignoreFeature(const SplineSubPoint& candidate) const;
    // Selects the points of the visible shapes inside the rectangle of the press and the
    // pointer (of the selected shapes only, when shapes are selected).
    void selectInRect(Viewport* viewport);

    // ---- State the other spline-tool parts read and write ----
    SplineSubPoint pressedPoint;
    SplineSubPoint hoveredPoint;
    int32_t hoveredShape = -1;
    bool mouseHeld = false;
    bool pointEditing = true;
    bool handlesEditable = true;
    bool handlesOnlyWhenSelected = false;

    ShapeRegion hoveredRegion = ShapeRegion::None;
    ShapeRegion pressedRegion = ShapeRegion::None;
    vec4 snappedPointer{0.0f, 0.0f, 0.0f, 0.0f};
    vec4 grabOffset{0.0f, 0.0f, 0.0f, 0.0f};
    bool dragMovesShapes = true;
    bool autoSmoothNewPoints = false;
    // The curve the next point would add, as the spline's own space (plane) and the world
    // show it; refreshed on every move of a drawing tool, empty where no point can be added.
    DSpline::Path worldAudition;
    DSpline::Path planeAudition;
    BoundingBox pressedShapeBox;
    BoundingBox pressedShapeLocalBox;
    vec4 pressedWidgetPos{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t pressedShape = -1;
    bool pressedOnPlane = false;
    bool editOnPlane = false;
    bool closedShapeThisPress = false;
    bool discardEmptyCreatedShape = false;
    int32_t createdShape = -1;
    bool extendOpenShape = false;
    bool pullFirstHandle = false;
    float dragAngle = 0.0f;
    SplinePointParams currentParams;
    SplinePointParams previousParams;
    SplinePointParams pressParams;
    bool metaHeld = false;
    Viewport* pressViewport = nullptr;
    // The viewport of the last pointer event (its pointer is the one the marks follow).
    Viewport* pointerViewport = nullptr;
    vec4 pressPointer{0.0f, 0.0f, 0.0f, 0.0f};
    vec4 pointer{0.0f, 0.0f, 0.0f, 0.0f};
    vec4 previousPointer{0.0f, 0.0f, 0.0f, 0.0f};
    bool clickChangedSelection = false;
    // A canvas press on a point: the drag moves it.
    bool canvasPointDrag = false;
    // A canvas press on one of several selected points: the pointer's canvas UV at the
    // press and where each selected point was shown then (canvas UV).
    vec2 canvasPressUV{0.0f, 0.0f};
    std::vector<std::pair<SplineIndex, vec2>> canvasMovedPoints;
    // The canvas UV under the pointer of the last canvas event, and its canvas point.
    vec2 canvasPointerUV{0.0f, 0.0f};
    vec2 canvasPointerLocal{0.0f, 0.0f};
    // The surface points under a canvas's texture coordinates.
    mutable SplineCanvasSurface canvasSurface;
    // The plane's fill program, made on the first fill drawn.
    std::unique_ptr<SplineFill> planeFill;
    PackedShape stampShape;
    float maxCornerRadius = 0.0f;
    std::vector<float> cornerRadiusLimits;
    float startRadius = 0.0f;
    std::set<Viewport*> sampledViewports;
    // The camera ray of the event being handled, as the viewport gave it.
    vec4 eventRayOrigin{0.0f, 0.0f, 0.0f, 1.0f};
    vec4 eventRayDirection{0.0f, 0.0f, 0.0f, 0.0f};
    // The camera of the event being handled (render pixels) and its pixels per point;
    // eventViewValid is false until a 3D viewport's event gave one.
    View eventView;
    float eventPixelScale = 1.0f;
    bool eventViewValid = false;
    // The view-projection of the last view mapped through (cachedView).
    mutable View cachedView;
    mutable matrix cachedViewProjection;
    mutable bool viewProjectionCached = false;
    ShapeStampSettings* stampSettings = nullptr;

    // The stamp a tool shows before a shape tool sets its own: a square with its top
    // right corner cut off.
    static PackedShape defaultStampShape();

    // The mini row's mode buttons, by mode (the row owns them too).
    std::vector<SmartReference<Button>> modeButtons;

protected:
    // Asks the edited vector layer to rebuild its paths and, when its shapes differ from
    // `before` (the spline's hash before the event), its project to composite again, so
    // the layer shows the edit.
    void requestPreprocess(Viewport* viewport, uint64_t before);
    // The hash of the edited spline (0 without one).
    uint64_t editedSplineHash(Viewport* viewport) const;
    // Held over a canvas event: the layer then shows what the event changed, as after an
    // event in a 3D view.
    class LayerRepaint {
    public:
        LayerRepaint(VPToolSpline& tool, Viewport* viewport)
            : tool(tool), viewport(viewport), before(tool.editedSplineHash(viewport))
        {
        }
        ~LayerRepaint() { tool.requestPreprocess(viewport, before); }
        LayerRepaint(const LayerRepaint&) = delete;
        LayerRepaint& operator=(const LayerRepaint&) = delete;

    private:
        VPToolSpline& tool;
        Viewport* viewport;
        uint64_t before;
    };
};

}  // namespace qorv
