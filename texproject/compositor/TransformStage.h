#pragma once
// Where a layer shader's projection comes from: the mesh's model matrix, the projector's
// view matrix and box, and the tangent frame the mesh is shaded with. A projected effect
// (tri-planar, planar, 3D, decal, ...) sets the matrices; the stage turns them into the
// matrices the shader reads, with the projector's UV placement.

#include "core/Matrix.h"
#include "core/Vector.h"
#include "texproject/compositor/ShaderStage.h"

#include <cstdint>

namespace qorv {

class Projector;

// What the stage binds for one projector, in binding order.
struct TransformStageParams {
    // Bound for the UV and the positional modes only (identity in UV mode).
    bool matrices = false;
    matrix model;
    // The inverse of the model matrix, transposed (normals into the mesh's space).
    matrix modelInverseTransposed;
    // Projector space from the mesh's space: the projector matrix times the model matrix.
    matrix projection;
    // The inverse of the view's rotation times the model matrix, transposed.
    matrix projectionNormal;
    // From the tangent method and flag: normalise the frame, orthogonalise it, make the
    // bitangent; each 1 or 0 (all 0 outside the positional modes).
    float tangentSwitches[3] = {0.0f, 0.0f, 0.0f};
    // The projector's UV placement, or (1, 1, 0, 0), (1, 0) and the identity when it has
    // none or switches it off.
    vec4 uvScaleBias = vec4(1.0f, 1.0f, 0.0f, 0.0f);
    // Cosine and sine of the UV rotation.
    float uvRotation[2] = {1.0f, 0.0f};
    matrix uvOrientationInverse;
};

class TransformStage : public ShaderStage {
public:
    // The tangent method is the preferences' default when the stage is made.
    TransformStage();

    bool needed() const override { return true; }
    // With a UV projector.
    void bindShaderParams() const override;
    // "uLayerModelMatrix", "uLayerModelMatrixInvTrans", "uLayerProjectionMatrix",
    // "uLayerProjectionNormalMatrix" (when params().matrices), "uLayerTangentSwitches",
    // "uLayerUVScaleBias", "uLayerUVRotation" and "uLayerUVOrientationInv".
    void bindShaderParams(const Projector& projector) const;
    TransformStageParams params(const Projector& projector) const;

    void setModelMatrix(const matrix& m) { modelMatrix = m; }
    // The projector's frame and the box it projects, given by its centre and size.
    void setViewMatrix(const matrix& view, const vec3& centre, const vec3& size);

    matrix modelMatrix;
    matrix viewMatrix;
    vec3 boxMinimum = vec3(0.0f, 0.0f, 0.0f);
    vec3 boxMaximum = vec3(0.0f, 0.0f, 0.0f);
    int32_t tangentMethod = 1;
    bool tangentFlag = false;
};

} // namespace qorv
