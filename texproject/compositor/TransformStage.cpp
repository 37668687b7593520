/*
 * Turns a layer's model matrix, projector frame and box into the values a layer shader reads. The
 * setters only store their input, params() derives the result without changing the stage, and
 * bindShaderParams() sends that result to the renderer. Matrices hold one axis in each group of
 * four floats, with the translation in elements 12 to 14. Matrix inversions here go through a
 * helper that falls back to the identity.
 */
#include "texproject/compositor/TransformStage.h"

#include "app/Preferences.h"
#include "geometry/TangentGenerator.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "texproject/Projector.h"

#include <cmath>

namespace qorv {

namespace {

matrix transposed(const matrix& a)
{
    matrix t;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            t.m[column * 4 + row] = a.m[row * 4 + column];
    return t;
}

bool finite(const matrix& a)
{
    for (float v : a.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

// A matrix that cannot be inverted (a box of no extent, a model scaled to nothing) maps
// nothing anywhere: the identity keeps the shader's coordinates finite instead of
// handing it the matrix it was given or NaNs.
matrix affineInverse(const matrix& a)
{
    matrix inverse = a;
    // Reported success is not enough: an axis scaled by about 1e-39 has a reciprocal beyond a
    // float's range, so the elements are checked as well.
    if (!inverse.invertAffine() || !finite(inverse))
        return matrix();
    return inverse;
}

// The view's rotation alone: its axes at unit length, no translation.
matrix rotationOf(const matrix& view)
{
    matrix r = view;
    for (int axis = 0; axis < 3; ++axis) {
        float* c = &r.m[axis * 4];
        const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        // An axis of zero length stays zero instead of becoming NaN. The product params() builds
        // from it then has no inverse, and affineInverse() answers with the identity.
        if (length > 0.0f && std::isfinite(length))
            for (int k = 0; k < 3; ++k)
                c[k] /= length;
    }
    r.m[12] = r.m[13] = r.m[14] = 0.0f;
    return r;
}

// Compared with the projector's mode as plain numbers, so they must equal its values for the two
// decal modes.
constexpr uint32_t kDecalPlanar = 128u, kDecalSticker = 256u;

} // namespace

TransformStage::TransformStage() : tangentMethod(Preferences::Global.defaultTangentMethod) {}

void TransformStage::setViewMatrix(const matrix& view, const vec3& centre, const vec3& size)
{
    viewMatrix = view;
    boxMinimum = vec3(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, centre.z - size.z * 0.5f);
    boxMaximum = vec3(centre.x + size.x * 0.5f, centre.y + size.y * 0.5f, centre.z + size.z * 0.5f);
}

TransformStageParams TransformStage::params(const Projector& projector) const
{
    TransformStageParams out;
    const uint32_t mode = uint32_t(projector.mode);
    const bool positional = projector.isMeshDependent();
    if (mode == Projector::UV) {
        out.matrices = true;
    } else if (positional) {
        out.matrices = true;
        // The projector's frame scaled so that its box spans -1..1, except for the decals,
        // whose view matrix already holds their size.
        matrix frame = viewMatrix;
        if (mode != kDecalPlanar && mode != kDecalSticker) {
            const float half[3] = {(boxMaximum.x - boxMinimum.x) * 0.5f, (boxMaximum.y - boxMinimum.y) * 0.5f,
                                   (boxMaximum.z - boxMinimum.z) * 0.5f};
            const float centre[3] = {(boxMaximum.x + boxMinimum.x) * 0.5f, (boxMaximum.y + boxMinimum.y) * 0.5f,
                                     (boxMaximum.z + boxMinimum.z) * 0.5f};
            // The centre is added after the view's rotation, so it is not turned with the axes. A
            // size of (2, 4, 6) gives half extents 1, 2 and 3: with unit axes, a point 2 along the
            // second axis from the frame's origin becomes 1 once the frame is inverted.
            for (int axis = 0; axis < 3; ++axis) {
                for (int k = 0; k < 4; ++k)
                    frame.m[axis * 4 + k] *= half[axis];
                frame.m[12 + axis] += centre[axis];
            }
        }
        const matrix projectorMatrix = affineInverse(frame);
        // For unit axes at right angles the transpose is the inverse, so this takes directions
        // into the view's axes without its scale.
        const matrix rotation = transposed(rotationOf(viewMatrix));
        out.model = modelMatrix;
        out.modelInverseTransposed = transposed(affineInverse(modelMatrix));
        out.projection = projectorMatrix.mul44(modelMatrix);
        out.projectionNormal = transposed(affineInverse(rotation.mul44(modelMatrix)));
        bool orthogonalize = false, normalizeFrame = false, generateBitangent = false;
        TangentGenerator::getShadingFlags(tangentMethod, tangentFlag ? 1 : 0, orthogonalize, normalizeFrame,
                                          generateBitangent);
        // The slots do not follow the argument order of the call above: normalising is first here,
        // orthogonalising second.
        out.tangentSwitches[0] = normalizeFrame ? 1.0f : 0.0f;
        out.tangentSwitches[1] = orthogonalize ? 1.0f : 0.0f;
        out.tangentSwitches[2] = generateBitangent ? 1.0f : 0.0f;
    }
    // Otherwise the struct's neutral placement stays, and it is still bound.
    if ((mode == Projector::UV || positional) && !projector.skipUVTransform) {
        out.uvScaleBias = projector.getUVScaleBias();
        const vec4 rotation = projector.getUVRotationFunctions();
        out.uvRotation[0] = rotation.x;
        out.uvRotation[1] = rotation.y;
        out.uvOrientationInverse = projector.getUVOrientationInv();
    }
    return out;
}

// A UV projector sets the matrices flag, so this overwrites the matrices of an earlier bind with
// identities.
void TransformStage::bindShaderParams() const { bindShaderParams(Projector(Projector::UV)); }

void TransformStage::bindShaderParams(const Projector& projector) const
{
    const TransformStageParams p = params(projector);
    // In the remaining modes these four parameters are not written at all, while the ones below
    // always are.
    if (p.matrices) {
        rux::Render::setParam44f(RUX_PARAM("uLayerModelMatrix"), p.model.m);
        rux::Render::setParam44f(RUX_PARAM("uLayerModelMatrixInvTrans"), p.modelInverseTransposed.m);
        rux::Render::setParam44f(RUX_PARAM("uLayerProjectionMatrix"), p.projection.m);
        rux::Render::setParam44f(RUX_PARAM("uLayerProjectionNormalMatrix"), p.projectionNormal.m);
    }
    rux::Render::setParam3f(RUX_PARAM("uLayerTangentSwitches"), p.tangentSwitches);
    rux::Render::setParam4f(RUX_PARAM("uLayerUVScaleBias"), &p.uvScaleBias.x);
    rux::Render::setParam2f(RUX_PARAM("uLayerUVRotation"), p.uvRotation);
    rux::Render::setParam44f(RUX_PARAM("uLayerUVOrientationInv"), p.uvOrientationInverse.m);
}

} // namespace qorv
