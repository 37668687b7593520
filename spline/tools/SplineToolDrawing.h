#pragma once
// What the spline tools decide before they draw: the overlay colours, the style of a
// shape's outline from the selection and hover state, the two passes of the plane grid
// and the matrix that places the spline plane on a 2D canvas. Plain functions of their
// arguments, so that every tool and the canvas draw alike.

#include "core/Matrix.h"
#include "core/Vector.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qorv {

class SplineDelegate;
struct SplinePoint;

// The constant overlay colours of the spline tools (inner over outer for dual lines).
struct SplineUIDetails {
    static constexpr vec4 rawLineInner{0.5f, 0.5f, 0.5f, 0.25f};
    static constexpr vec4 rawLineOuter{0.0f, 0.0f, 0.0f, 0.25f};
    static constexpr vec4 lineInner{0.7f, 0.7f, 0.7f, 0.6f};
    static constexpr vec4 lineOuter{0.0f, 0.0f, 0.0f, 0.5f};
    static constexpr vec4 lineInnerHover{0.888f, 0.687f, 0.019f, 0.8f};
    static constexpr vec4 lineOuterHover{0.0f, 0.0f, 0.0f, 0.6f};
    static constexpr vec4 lineInnerSelected{0.292f, 0.694f, 0.045f, 0.8f};
    static constexpr vec4 lineOuterSelected{0.0f, 0.0f, 0.0f, 0.6f};
    static constexpr vec4 lineInner_broken{1.0f, 0.2f, 0.2f, 0.6f};
    static constexpr vec4 lineOuter_broken{0.0f, 0.0f, 0.0f, 0.5f};
    static constexpr vec4 lineInnerHover_broken{1.0f, 0.2f, 0.0f, 0.8f};
    static constexpr vec4 lineOuterHover_broken{0.0f, 0.0f, 0.0f, 0.6f};
    // The band of the next point's preview.
    static constexpr vec4 auditionInner{1.0f, 1.0f, 1.0f, 0.75f};
    static constexpr vec4 auditionOuter{0.0f, 0.0f, 0.0f, 0.75f};
    static constexpr vec4 lineInnerSelected_broken{1.0f, 0.0f, 0.0f, 0.8f};
    static constexpr vec4 lineOuterSelected_broken{0.0f, 0.0f, 0.0f, 0.6f};
    static constexpr vec4 handleInner{0.262f, 0.262f, 0.262f, 0.8f};
    static constexpr vec4 handleOuter{0.0f, 0.0f, 0.0f, 0.5f};
    static constexpr vec4 handleInnerHover{0.6f, 0.6f, 0.6f, 0.9f};
    static constexpr vec4 handleOuterHover{0.0f, 0.0f, 0.0f, 0.6f};
    static constexpr vec4 handleInnerSelected{0.95f, 0.95f, 0.95f, 1.0f};
    static constexpr vec4 handleOuterSelected{0.0f, 0.0f, 0.0f, 0.7f};
    static constexpr vec4 gridColorMainInner{1.0f, 1.0f, 1.0f, 1.0f};
    static constexpr vec4 gridColorMainOuter{0.0f, 0.0f, 0.0f, 1.0f};
    static constexpr vec4 gridColorSub{0.7f, 0.7f, 0.7f, 1.0f};
};

struct SplineLineStyle {
    bool drawn = false;
    float width = 0.0f;
    vec4 inner, outer;
};

// The outline style of a shape: selected (or its symmetry twin selected) in the
// selected colours at width 3; hovered (the shape, its twin or a group above it) and no
// press held in the hover colours at width 3; emphasized at width 3 and with a selected
// ancestor at width 2 in the plain colours; otherwise not drawn. Hidden shapes are drawn
// only when selected. The broken colours when the outline is not intact.
SplineLineStyle splineLineStyle(const SplineDelegate& delegate, int32_t shape, int32_t hoveredShape, bool mouseHeld,
                                bool emphasize, bool intact);

struct SplineGridPass {
    bool drawn = false;
    float opacity = 0.0f;
    // min x, min y, max x, max y
    vec4 rect;
    float fadeLength = 0.0f;
};

// The outer (faded, three times the plane) and inner passes of the plane grid from the
// two opacity preferences, both squared; the secondary opacity lowers the primary so
// that the inner grid over the outer one shows the primary's strength.
std::array<SplineGridPass, 2> splineGridPasses(float gridOpacity, float gridOpacitySecondary, const vec4& planeRect);

// The matrix from spline-plane coordinates to a canvas's UV coordinates, fitting the
// plane rectangle (min, max) into the canvas's UV bounds (lo, hi) whose rectangle has the
// aspect canvasAspect, inside a viewport control of width x height.
matrix splineCanvasConversionMatrix(const vec4& planeRect, const vec2& uvLo, const vec2& uvHi, float canvasAspect,
                                    float width, float height);

// How one point and its handles are drawn. Sprite images: 0 plain, 1 hover, 2 selected.
struct SplinePointLook {
    bool drawn = false;
    int32_t pointImage = 0;
    struct Handle {
        bool drawn = false;
        vec4 end;  // the handle's end: the point plus the handle
        vec4 inner, outer;
        int32_t image = 0;
    };
    // The first (incoming) and the second (outgoing) handle.
    Handle handles[2];
};

// A point with w 0 is not drawn; handles only with showHandles and longer than 1e-4.
// A handle is in the selected style when the point is selected and that handle was
// pressed, in the hover style when the point is hovered and that handle is hovered.
// pressedHandle and hoveredHandle: 1 first, 2 second, anything else none.
SplinePointLook splinePointLook(const SplinePoint& point, bool selected, bool hovered, bool showHandles,
                                int32_t pressedHandle, int32_t hoveredHandle);

// A polyline in texture space cut wherever two consecutive points are more than 0.01
// apart, so that strips never bridge a UV seam.
std::vector<std::vector<vec4>> splitSplineStripAtSeams(const std::vector<vec4>& points);

} // namespace qorv
