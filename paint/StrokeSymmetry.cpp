/*
 * Places a stroke's dabs at their symmetric positions and helps later steps work with those
 * copies. symmetricStrokePoints builds groups of a dab followed by its copies, and
 * recastCanvasCopies takes that list in the same order with the same count, since it finds the
 * dabs by index alone. symmetryStencilView works from the copy number and the same transforms,
 * running them backwards. The functions keep no state between calls.
 */
#include "paint/StrokeSymmetry.h"

#include "paint/BrushSymmetrySettings.h"
#include "paint/RecastJob.h"

#include <cmath>

namespace qorv {

std::vector<StrokePoint> symmetricStrokePoints(const std::vector<StrokePoint>& dabs,
                                               const BrushSymmetrySettings& symmetry)
{
    const int32_t count = symmetry.enabled ? symmetry.getCount() : 1;
    if (count < 2)
        return dabs;
    std::vector<matrix> copies;
    for (int32_t i = 1; i < count; ++i)
        copies.push_back(symmetry.getPreTransform(i));
    std::vector<StrokePoint> out;
    out.reserve(dabs.size() * size_t(count));
    // Directions go through the matrix with w = 0, so a transform's translation can't shift them,
    // while positions below use w = 1. The vector's own w is put back afterwards.
    const auto vector = [](const matrix& m, const vec4& v) {
        const vec4 t = m.mulVector(vec4(v.x, v.y, v.z, 0.0f));
        return vec4(t.x, t.y, t.z, v.w);
    };
    for (const StrokePoint& dab : dabs) {
        out.push_back(dab);
        out.back().symmetryCopy = 0;
        int32_t index = 0;
        for (const matrix& m : copies) {
            StrokePoint c = dab;
            c.symmetryCopy = ++index;
            c.surfacePosition = m.mulPoint(vec4(dab.surfacePosition.x, dab.surfacePosition.y, dab.surfacePosition.z, 1.0f));
            c.position = m.mulPoint(vec4(dab.position.x, dab.position.y, dab.position.z, 1.0f));
            c.axisU = vector(m, dab.axisU);
            c.axisV = vector(m, dab.axisV);
            c.normal = vector(m, dab.normal);
            c.refNormal = vector(m, dab.refNormal);
            c.direction = vector(m, dab.direction);
            c.step = vector(m, dab.step);
            c.scatterOffset = vector(m, dab.scatterOffset);
            c.triangle = -1;
            out.push_back(c);
        }
    }
    return out;
}

matrix symmetryStencilView(const matrix& viewProjection, const BrushSymmetrySettings& symmetry, int32_t copy)
{
    if (copy <= 0 || !symmetry.enabled || copy >= symmetry.getCount())
        return viewProjection;
    matrix inverse = symmetry.getPreTransform(copy);
    if (!inverse.invertAffine())
        return viewProjection;
    // The inverse acts first: a point on the copy goes back to its place on the dab, and only then
    // through the view.
    return viewProjection.mul44(inverse);
}

std::vector<StrokePoint> recastCanvasCopies(const std::vector<StrokePoint>& withCopies, int32_t count,
                                            const std::vector<SubMeshSceneObject*>& meshes)
{
    if (count < 2)
        return withCopies;
    std::vector<StrokePoint> out;
    out.reserve(withCopies.size());
    const StrokePoint* own = nullptr;
    for (size_t i = 0; i < withCopies.size(); ++i) {
        const StrokePoint& p = withCopies[i];
        // With a count of 2, indices 0, 2 and 4 are dabs, so the input must hold complete groups.
        // The output may not, as missed copies leave gaps; symmetryCopy still tells its points
        // apart.
        if (i % size_t(count) == 0) {
            own = &p;
            out.push_back(p);
            continue;
        }
        const vec4 n = p.normal;
        const float nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // Written as a negated comparison so that a NaN length is rejected along with zero, before
        // the division below.
        if (!(nl > 0.0f) || !std::isfinite(nl))
            continue;
        const vec4 unit(n.x / nl, n.y / nl, n.z / nl, 0.0f);
        const vec4 at(p.surfacePosition.x, p.surfacePosition.y, p.surfacePosition.z, 1.0f);
        const vec4 from = at + unit * 0.05f;
        const vec4 to = at - unit * 0.05f;
        RecastJob cast(meshes, from, p, to, vec4(0, 0, 0, 0));
        if (!cast.intersect(from, to))
            continue;
        const SurfaceContact& hit = cast.result.contact;
        StrokePoint c = p;
        c.uvPosition = hit.uv;
        c.position = vec4(hit.uv.x, hit.uv.y, 0.0f, 1.0f);
        c.surfacePosition = vec4(hit.hitPos.x, hit.hitPos.y, hit.hitPos.z, 1.0f);
        c.subMesh = hit.subMesh;
        // A triangle index that doesn't fit in 32 signed bits becomes -1, the same mark as an
        // unknown triangle.
        c.triangle = hit.triIndex >= 0 && hit.triIndex <= INT32_MAX ? int32_t(hit.triIndex) : -1;
        // On the canvas the copy is laid as its dab is: the mirrored world axes do not
        // describe the UV layout it lands in.
        if (own) {
            c.axisU = own->axisU;
            c.axisV = own->axisV;
            c.direction = own->direction;
            c.step = own->step;
            c.scatterOffset = own->scatterOffset;
        }
        out.push_back(c);
    }
    return out;
}

uint32_t firstDabSeed(uint32_t randomBase, uint64_t committedDabs)
{
    // The remainder keeps the base within 0 to 999: 123456 with 5 committed dabs gives 456 + 5 =
    // 461.
    return randomBase % 1000u + uint32_t(committedDabs);
}

}  // namespace qorv
