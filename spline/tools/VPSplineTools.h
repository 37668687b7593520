#pragma once
// The spline tools of a vector layer's tool list, each a spline tool with its own type
// code, name, first name of new shapes and the choices its constructor and activation
// make: the select, point, pen, sketch brush, curve, line, rectangle, ellipse, polygon
// and tile strip tools.
//
// Main thread only.

#include "spline/DiscretizedSpline.h"
#include "spline/tools/VPToolSpline.h"

#include <array>
#include <vector>

namespace qorv {

// Presses edit points, shapes and curves; never adds points, stamps or draws lines.
class VPToolSplinePoint : public VPToolSpline {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'P', 'L', 'P');
    VPToolSplinePoint();
    void setActive(bool active) override;
    bool VPMouseDown(Viewport* viewport, const vec4& position, int32_t button, bool doubleClick) override;
    // Only a dragged point snaps to the grid.
    bool shouldSnapToGrid() const override;
    bool wantsToEditFragment() const override { return settings().clickOnCurve != 2; }
    bool showCentroidWidget() const override { return false; }
    // Sharpen, Smooth, the two handle flags of the selected points and "Click On Curve"
    // (in the panel under a "Settings" drawer, then the snapping drawer).
    using VPToolSpline::placeUI;
    void placeUI(Window& window, bool mini) override;
};

// A drag stamps a rectangle whose box follows it; an empty stamp goes again at release.
class VPToolSplineShape : public VPToolSpline {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'P', 'S', 'H');
    VPToolSplineShape() : VPToolSplineShape(kType, "Spline Rect") {}
    void setActive(bool active) override;
    bool VPMouseDown(Viewport* viewport, const vec4& position, int32_t button, bool doubleClick) override;
    const char* getInitialShapeName() const override { return "Rectangle"; }
    bool wantsToEditFragment() const override { return true; }
    void placeMiniUI(Window&) override {}

protected:
    VPToolSplineShape(uint32_t typeCode, const char* name);
};

class VPToolSplineOval : public VPToolSplineShape {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'P', 'S', 'O');
    VPToolSplineOval();
    const char* getInitialShapeName() const override { return "Ellipse"; }
};

class VPToolSplinePoly : public VPToolSplineShape {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'P', 'S', 'P');
    VPToolSplinePoly() : VPToolSplineShape(kType, "Spline Poly") {}
    void setActive(bool active) override;
    const char* getInitialShapeName() const override { return settings().polygonStar ? "Star" : "Polygon"; }
    // The stamp from "Sides" (at least 3) and "Star".
    void buildShape();
    // "Sides" and "Star" (in the panel after the snapping drawer, under "Poly Tool").
    using VPToolSpline::placeUI;
    void placeUI(Window& window, bool mini) override;
    void placeMiniUI(Window& window) override { placeUI(window, true); }
};

class VPToolSplineLine : public VPToolSpline {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'P', 'L', 'I');
    VPToolSplineLine();
    void setActive(bool active) override;
    bool VPMouseDown(Viewport* viewport, const vec4& position, int32_t button, bool doubleClick) override;
    const char* getInitialShapeName() const override { return "Line"; }
    bool wantsToEditFragment() const override { return true; }
    void placeMiniUI(Window&) override {}
};

// Clicks add points; activating it with the first point of an open shape selected
// continues that shape from its start. Control or a right press on a point deletes it.
class VPToolSplinePen : public VPToolSpline {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'P', 'E', 'N');
    VPToolSplinePen() : VPToolSplinePen(kType, "Spline Pen") {}
    void setActive(bool active) override;
    bool VPMouseDown(Viewport* viewport, const vec4& position, int32_t button, bool doubleClick) override;
    bool showCentroidWidget() const override { return false; }
    // No tool bar row: the pen's modes come from its keys.
    void placeMiniUI(Window&) override {}

protected:
    VPToolSplinePen(uint32_t typeCode, const char* name) : VPToolSpline(typeCode, name) {}
};

// The pen with automatic handles on new points.
class VPToolSplineCurve : public VPToolSplinePen {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'P', 'C', 'V');
    VPToolSplineCurve();
    const char* getInitialShapeName() const override { return "Curve"; }
    bool showCentroidWidget() const override { return false; }
    // "Smoothing", the new points' handle factor: a slider and its number.
    void placeMiniUI(Window& window) override;
};

// A freehand drag becomes a shape (or continues the open shape whose end point is
// selected): the drag's samples are fitted on every step, all but the last six points
// locked down as the stroke grows; dragging onto the shape's other end closes it.
class VPToolSplineBrush : public VPToolSpline {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'P', 'L', 'B');
    static constexpr int32_t kUnlockedPoints = 6;
    VPToolSplineBrush();
    const char* getInitialShapeName() const override { return "Sketch"; }
    bool showCentroidWidget() const override { return false; }
    bool roundingAvailable() const override { return false; }
    void placeMiniUI(Window&) override {}
    void setActive(bool active) override;
    bool VPMouseDown(Viewport* viewport, const vec4& position, int32_t button, bool doubleClick) override;
    void VPMouseDrag(Viewport* viewport, const vec4& position, int32_t button) override;
    void VPMouseUp(Viewport* viewport) override;
    // On a canvas the drag sketches at the UV under the pointer of a plain spline, the
    // plane position of a canvas showing the spline plane, or the surface point of that
    // texture coordinate of a surface spline.
    bool canvasMouseDown(const CanvasInputParams& params) override;
    void canvasMouseDrag(const CanvasInputParams& params) override;
    void canvasMouseUp(const CanvasInputParams& params) override;
    // While held, only the closing target can be hovered.
    bool ignoreFeature(const SplineSubPoint& candidate) const override;
    // The end opposite to where the sketch attaches: hovering it closes the shape.
    SplineIndex getCloseShapeIndex(Viewport* viewport) const;
    // Writes all but the last six points of the sketched shape into the spline's backup
    // and drops their samples, so later fits reshape only the tail.
    void lockDownEstablishedPoints(Viewport* viewport);

    std::vector<SplinePointParams> strokeSamples;
    SplineIndex continueFrom{-1, -1};
    int32_t pointsLocked = 0;
    float pixelScale = 0.0f;
    bool sketching = false;

private:
    // A sample position in the stored space of the shape (a surface shape's mesh frame).
    vec4 toSplineSpace(const SplineBase& spline, int32_t shape, const vec4& position) const;
    // The selected open shape's end the stroke goes on from (none: a new shape).
    void findContinuedShape(Viewport* viewport, const SplineBase& spline);
    // The sketched shape's end the stroke grows at (before the first fit: the continued point).
    SplineIndex sketchedEnd(const SplineBase& spline) const;
    // The press's sample starts the stroke; the spline backs its points up for the drag.
    void beginStroke(SplineBase& spline);
    // Fits the samples so far into the sketched shape (closing it with closing).
    void fitStroke(Viewport* viewport, SplineBase& spline, bool closing);
};

// Overrides a tile strip's automatic cells tile by tile: the hovered tile of the selected
// shape is outlined with arrow buttons around it that step its middle row or its
// variation, and a drag on its move button moves its cell to another slot.
class VPToolSplineTile : public VPToolSpline {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'P', 'T', 'L');
    // No settings: its arrows and move button sit on the strip.
    using VPToolSpline::placeUI;
    void placeUI(Window&, bool) override {}
    struct TextureTileID {
        int32_t shape = -1;
        int32_t tile = -1;
        float param = -1.0f;
        bool operator==(const TextureTileID& o) const { return shape == o.shape && tile == o.tile; }
    };
    enum Button : int32_t { Move = 0, NextTile = 1, PreviousTile = 2, PreviousVariation = 3, NextVariation = 4, None = 5 };
    // What the strip's settings say of its atlas: V variation columns, M + 1 middle rows,
    // and whether a looped path keeps its end caps.
    struct Atlas {
        int32_t variations = 1;
        int32_t features = 0;
        bool loopEnds = false;
    };

    // Picks whole shapes: no points, no handles.
    VPToolSplineTile();

    bool roundingAvailable() const override { return false; }
    bool transformsAvailable() const override { return false; }
    bool showCentroidWidget() const override { return false; }
    void placeMiniUI(Window&) override {}
    void drawInterface(const VPDrawParams& params) override;
    void drawOverlay(const VPDrawParams& params) override;
    bool VPMouseDown(Viewport* viewport, const vec4& position, int32_t button, bool doubleClick) override;
    void VPMouseDrag(Viewport* viewport, const vec4& position, int32_t button) override;
    void VPMouseMove(Viewport* viewport, const vec4& position) override;
    void VPMouseUp(Viewport* viewport) override;

    TextureTileID getTileAtPos(Viewport* viewport, const vec4& position);
    Button getButtonAtPos(Viewport* viewport, const vec4& position) const;
    // Viewport pixels; w -1 when the button is not shown.
    vec4 getScreenPosForButton(Viewport* viewport, Button button) const;
    TextureResource* getButtonIcon(Button button) const;
    void instantiateTile(const TextureTileID& tile, Viewport* viewport);
    void doButton(Viewport* viewport, Button button);
    matrix getWSTransform(Viewport* viewport) const;

    // ---- The rules, apart from the viewport ----
    // The tile of the path holding the nearest point of its segments to `query` within half
    // the path's width: first among the hovered tile's neighbours, then over all tiles.
    static int32_t findTile(const DSpline::Path& path, const std::vector<SplineSDFSegment>& segments,
                            const vec4& query, int32_t hoveredTile);
    static bool capsActive(const DSpline::Path& path, const Atlas& atlas);
    static bool isCap(const DSpline::Path& path, const Atlas& atlas, int32_t tile);
    // Whether the button shows over that tile (caps keep their row; a one-row atlas has
    // no row arrows, a one-column atlas no variation arrows).
    static bool buttonShown(const DSpline::Path& path, const Atlas& atlas, int32_t tile, Button button);
    // The cell a button steps a slot's assignment to (row -1 on a cap).
    static SplineTileID steppedTile(const SplineTileID& current, Button button, const Atlas& atlas, bool cap);
    static vec2 buttonOffset(Button button);

    TextureTileID hoveredTile, previousHoveredTile, pressedTile, dragTile, dropTile;
    bool moving = false;
    Button hoveredButton = None;
    Button pressedButton = None;
    std::vector<SplineTileAssignment> assignmentBackup;

private:
    // The vector layer the tool edits, its spline, the shape's path and segments; null
    // when any is missing.
    struct Strip {
        SplineBase* spline = nullptr;
        Atlas atlas;
        const DSpline::Path* path = nullptr;
        const std::vector<SplineSDFSegment>* segments = nullptr;
    };
    Strip stripFor(Viewport* viewport, int32_t shape) const;
    void backUpAssignments(SplineBase& spline, int32_t shape);
    std::array<SmartReference<TextureResource>, 9> images;
    bool imagesLoaded = false;
};

// Selects whole shapes; a drag moves them, their box corners scale and the ring rotates.
class VPToolSplineSelect : public VPToolSpline {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'P', 'L', 'M');
    // Picks whole shapes only: no point is shown, picked or selected.
    VPToolSplineSelect() : VPToolSpline(kType, "Spline Select") { pointEditing = false; }
    void setActive(bool active) override;
    bool VPMouseDown(Viewport* viewport, const vec4& position, int32_t button, bool doubleClick) override;
    bool transformsAvailable() const override;
    // The three transform permissions (compact: one row of short labels), then in the panel
    // the drawing tool's own settings; the tool bar row holds only the permissions.
    using VPToolSpline::placeUI;
    void placeUI(Window& window, bool compact) override;
    void placeMiniUI(Window& window) override;
};

// The factory's makers of every spline tool type (start-up and test programs).
void registerSplineToolTypes();

}  // namespace qorv
