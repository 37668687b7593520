#pragma once
// The filled shapes of a spline plane, drawn as one quad whose pixel stage evaluates
// every shape and the hierarchy's boolean combination. The pixel stage is generated
// from the hierarchy, so it is compiled again only when the hierarchy's hash changes
// (about 80 ms a compile); a program that does not compile is logged once and the fill
// is skipped.
//
// Main thread only, inside a draw pass; the object owns its device objects and must go
// before the device does.

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "rux/src/Buffer.h"
#include "rux/src/States.h"
#include "rux/src/ShaderResource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class SplineBase;

class SplineFill {
public:
    // The Bezier segments of every shape as drawn, 8 floats a segment (start,
    // start + outgoing handle, end + incoming handle, end), and per shape its first
    // segment and segment count, in shape index order.
    struct Lines {
        std::vector<float> segments;
        std::vector<uint32_t> ranges;
    };

    // FNV-1 over the shape count, then per shape in drawing order its index, boolean
    // mode and visibility, then every shape's parent, original, mode, visibility and
    // whether it has points, and the child lists (two hierarchies that differ only in
    // nesting must not share a program).
    static uint64_t hierarchyHash(const SplineBase& spline);
    static Lines packLines(const SplineBase& spline);
    // The defines of the fill program for the spline.
    static ShaderResourceDesc makeDesc(const SplineBase& spline);

    SplineFill() = default;
    ~SplineFill() = default;
    SplineFill(const SplineFill&) = delete;
    SplineFill& operator=(const SplineFill&) = delete;

    // Draws into the bound output. viewMatrix takes the spline's coordinates into plane
    // coordinates, planeToWorld the plane into world space, planeRect is (min x, min y,
    // max x, max y). False when nothing was drawn (no shapes, or no usable program).
    bool draw(const SplineBase& spline, const matrix& viewMatrix, const matrix& viewProjection, const vec4& planeRect,
              const matrix& planeToWorld);

    SmartReference<ShaderResource> fillShader;
    uint64_t fillShaderHash = 0;
    // The pixel stage's source (tests point it at a stage that does not compile).
    std::string pixelStagePath = "data/shader/paint/layer/splines/splinefill.frag";

private:
    bool makeStates();

    rux::Buffer mSegments, mRanges;
    rux::BlendState mBlend;
    rux::RasterState mRaster;
    rux::DepthStencilState mDepth;
    bool mStatesMade = false;
    // The hash whose program failed, so that the failure is logged once.
    uint64_t mFailedHash = 0;
};

} // namespace qorv
