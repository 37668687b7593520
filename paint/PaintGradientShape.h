#pragma once
// Where a point lies in a gradient, as the gradient tool lays it: a value from 0 (the
// start's colour) to 1 (the end's), from the point's offset p from the start, measured in
// gradient lengths L = |end - start| along d = (end - start) / L (a) and across it (b,
// along (d.y, -d.x)):
//   Linear    t = a                Radial  t = sqrt(a^2 + b^2)
//   Reflected t = |a|              Diamond t = |a| + |b|
//   Knurled   t = max(|a|, |b|)    (a square round the start)
// then, in this order: t' = clamp(t, 0, 1) * scale, repeating past 1 (t' - ceil(t') + 1
// when t' > 1, so a scale of n lays n ramps, each ending on 1; a scale of 0 gives 0
// everywhere); intensity as contrast round the middle,
// clamp(0.5 + (t' - 0.5) * intensity, 0, 1); invert, 1 - t. Coinciding ends measure
// along (1, 0) in lengths of 1e-6, so a click without a drag gives no NaN.
//
// A gradient begun in a 3D viewport is laid out on the view's image plane: GradientViewPlane
// places a world point where the view ray through it meets a plane one unit in front of
// the eye (perspective) or on the plane through the start's ray origin across the view
// (orthographic), in a frame of that plane, so shapes come out as on the screen.
//
// Plain values; any thread.

#include "core/Vector.h"

#include <cstdint>

namespace qorv {

struct PaintGradientShape {
    enum Mode : int32_t { Linear = 0, Radial = 1, Reflected = 2, Diamond = 3, Knurled = 4 };
    static constexpr float kShortestLength = 1e-6f;

    int32_t mode = Linear;
    float scale = 1.0f;      // the gradient editor's Scale, 0 to 64
    float intensity = 1.0f;  // its Intensity, 0 to 16
    bool invert = false;

    // The value at `p` for a gradient from `start` to `end`, in 0..1; 0 for a
    // non-finite point. An unknown mode measures as Linear.
    float value(const vec2& p, const vec2& start, const vec2& end) const;
};

class GradientViewPlane {
public:
    // The plane of the view the two rays were seen through; false (nothing can be placed)
    // when a direction or origin is zero-length or not finite, or a perspective view's
    // rays point opposite ways.
    bool init(const vec4& startOrigin, const vec4& startDir, const vec4& endOrigin, const vec4& endDir,
              bool orthographic);
    // `world` on the plane; false for a point behind the eye of a perspective view.
    bool place(const vec4& world, vec2& out) const;
    const vec2& start() const { return mStart; }
    const vec2& end() const { return mEnd; }
    // The plane's frame, for the device pass that places points as `place` does.
    const vec4& origin() const { return mOrigin; }
    const vec4& forward() const { return mForward; }
    const vec4& right() const { return mRight; }
    const vec4& up() const { return mUp; }
    bool orthographic() const { return mOrthographic; }

private:
    vec4 mOrigin{0, 0, 0, 0};
    vec4 mForward{0, 0, -1, 0}, mRight{1, 0, 0, 0}, mUp{0, 1, 0, 0};
    vec2 mStart{0, 0}, mEnd{0, 0};
    bool mOrthographic = false;
};

}  // namespace qorv
