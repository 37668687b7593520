#pragma once
// One step of a gradient on a paint layer, as both ways of laying it read it: the tool's
// gradient as it is now, the ramps of the channel being laid as one table, and the view's
// symmetry and culling for a gradient begun in a 3D viewport.
//
// Plain values; main thread.

#include "core/Matrix.h"
#include "core/Vector.h"
#include "paint/BrushStencilSettings.h"
#include "paint/PaintGradientShape.h"

#include <array>
#include <cstdint>

namespace rux {
class Texture;
}

namespace qorv {

struct PaintGradientStep {
    // Entries of the ramps' table, as the layer's device tables hold them.
    static constexpr int kTable = 512;
    static constexpr int kMaxCopies = 16;

    bool is3D = false;
    vec2 startUV{0, 0}, endUV{0, 0};
    GradientViewPlane plane;
    bool planeValid = false;
    PaintGradientShape shape;
    // Linear colour in xyz (w 1), and the opacity ramp.
    std::array<vec4, kTable> colour{};
    std::array<float, kTable> alpha{};

    // The view the gradient was dragged in and the stencil it is laid through (the
    // gradient tool's brush's), with the view's aspect.
    matrix viewProjection;
    BrushStencilSettings stencil;
    float viewAspect = 1.0f;

    // 3D only. The start ray (its direction a unit vector), which tells the symmetry
    // copies apart; copy j measures the gradient at inverse[j] p and sees the surface
    // along reference[j]; culling by the cosine `maxAngle` with a smooth `falloff`.
    vec4 rayOrigin{0, 0, 0, 0}, rayDir{0, 0, 1, 0};
    int32_t copies = 1;
    std::array<matrix, kMaxCopies> inverse{};
    std::array<vec4, kMaxCopies> reference{};
    float maxAngle = -1.0f;
    float falloff = 0.0f;
    // The tangent-space normal map culling reads instead of the mesh's normals (null: the
    // mesh's).
    const rux::Texture* normalMap = nullptr;
};

}  // namespace qorv
