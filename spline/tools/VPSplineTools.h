#pragma once
// The spline tools of a vector layer's tool list, each a spline tool with its own type
// code, name, first name of new shapes and the choices its constructor and activation
// make: the select, point, pen, sketch brush, curve, line, rectangle, ellipse, polygon
// and tile strip tools.
//
// Main thread only.

#include "spline/tools/VPToolSpline.h"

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
};

class VPToolSplineBrush : public VPToolSpline {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'P', 'L', 'B');
    VPToolSplineBrush() : VPToolSpline(kType, "Spline Brush") {}
    const char* getInitialShapeName() const override { return "Sketch"; }
    bool showCentroidWidget() const override { return false; }
    void placeMiniUI(Window&) override {}
};

class VPToolSplineTile : public VPToolSpline {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'P', 'T', 'L');
    VPToolSplineTile() : VPToolSpline(kType, "Tile Strip") {}
    bool showCentroidWidget() const override { return false; }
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
};

// The factory's makers of every spline tool type (start-up and test programs).
void registerSplineToolTypes();

}  // namespace qorv
