#pragma once

// A temporary tool for placing the symmetry of a decal-space spline by hand: the user
// drags the symmetry's origin to move it and the mirror line to turn it, on the spline's
// plane as a 3D viewport or a 2D canvas showing the plane shows it. The settings belong to whoever opened the tool (the
// symmetry widget's edit button), which hands over a getter for them and two
// notifications: after every edit, and when the tool is put away.
//
// Main thread only.

#include "core/Function.h"
#include "core/Vector.h"
#include "gui/Control.h"
#include "render/ToolState.h"
#include "viewport/SplineToolShared.h"

namespace qorv {

struct BrushSymmetrySettings;
class ProjectedSpline;
class Viewport;

class VPToolSplineSymmetry2D : public VPTool, public SplineToolShared {
public:
    static constexpr uint32_t kType = makeToolCode('S', 'S', '2', 'D');
    enum Handle : int32_t { HandleNone = -1, HandleOrigin = 0, HandleLine = 1 };
    // Within these many pixels of the origin, or of the mirror line, the pointer takes it.
    static constexpr float kOriginReach = 16.0f;
    static constexpr float kLineReach = 8.0f;

    VPToolSplineSymmetry2D() : VPTool(kType, "Symmetry 2D") {}

    // A press of the left button takes the hovered handle.
    bool mouseDown(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    void mouseMove(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    // The crosshair while a handle is dragged.
    int32_t getMouseCursor(Viewport*, float, float) override;
    // Both handles let go; put away, the finish notification runs.
    void setActive(bool active) override;
    void drawInterface(const VPDrawParams&) override {}
    void drawOverlay(const VPDrawParams& params) override;
    // The same on a 2D canvas that shows the spline's plane, in the canvas's points.
    bool canvasMouseDown(const CanvasInputParams& params) override;
    void canvasMouseUp(const CanvasInputParams& params) override;
    void canvasMouseMove(const CanvasInputParams& params) override;
    void canvasMouseDrag(const CanvasInputParams& params) override;
    void drawCanvasOverlay(const CanvasDrawParams& params) override;
    // A canvas can show the decal-space spline's plane.
    bool canUseVPForSplinePlane(Viewport* viewport) const override;
    // The mirror line and the origin as the viewport shows them.
    void drawSymmetryOverlay(Viewport* viewport);

    // The hover test at a pointer (viewport pixels) and the edit with a pointer, as the
    // mouse events run them.
    void hover(Viewport* viewport, float x, float y);
    void drag(Viewport* viewport, float x, float y);
    // The mirror line in viewport pixels: clipped to the plane's rectangle when the origin
    // lies in it, else long (1000 pixels past each end). False in radial mode or without
    // a decal-space spline.
    bool getAxisStartAndEndPoints(Viewport* viewport, vec4& start, vec4& end) const;

    Function<BrushSymmetrySettings*()> settingsGetter;
    ControlCallback changed;
    ControlCallback finished;

    int32_t getHovered() const { return mHovered; }
    int32_t getDragged() const { return mDragged; }

protected:
    // The decal-space spline the viewport edits (none without a viewport).
    virtual ProjectedSpline* getPlaneSpline(Viewport* viewport) const;
    // A plane point in viewport pixels (x, y).
    virtual vec4 planeToPixel(Viewport* viewport, const vec4& planePoint) const;
    // The plane point under viewport pixels; false when the ray misses the plane.
    virtual bool pixelToPlane(Viewport* viewport, float x, float y, vec4& planePoint) const;

private:
    BrushSymmetrySettings* settings() const { return settingsGetter ? settingsGetter() : nullptr; }

    int32_t mHovered = HandleNone;
    int32_t mDragged = HandleNone;
    vec4 mGrabOffset;
    Viewport* mLastViewport = nullptr;
};

}  // namespace qorv
