#include "paint/StrokeSymmetry.h"

#include "paint/BrushSymmetrySettings.h"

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
    const auto vector = [](const matrix& m, const vec4& v) {
        const vec4 t = m.mulVector(vec4(v.x, v.y, v.z, 0.0f));
        return vec4(t.x, t.y, t.z, v.w);
    };
    for (const StrokePoint& dab : dabs) {
        out.push_back(dab);
        for (const matrix& m : copies) {
            StrokePoint c = dab;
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

uint32_t firstDabSeed(uint32_t randomBase, uint64_t committedDabs)
{
    return randomBase % 1000u + uint32_t(committedDabs);
}

}  // namespace qorv
