#include "paint/BrushSymmetrySettings.h"

#include "core/Hash.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

int32_t symmetryAxisOf(int32_t preset) { return preset >= 0 && preset <= 2 ? preset : 0; }

}  // namespace

int32_t BrushSymmetrySettings::getCount() const
{
    if (!enabled)
        return 1;
    if (type == Mirror)
        return 2;
    if (type == Radial && radialCount > 1)
        return std::min(radialCount, kMaxRadialCount);
    return 1;
}

matrix BrushSymmetrySettings::getPreTransform(int32_t i) const
{
    if (i <= 0 || i >= getCount())
        return matrix();
    const matrix frame = attachment[0].getMatrix();
    matrix inverse = frame;
    if (!inverse.invertAffine())
        inverse = matrix();
    matrix local;
    const int32_t axis = symmetryAxisOf(axisPreset[0]);
    if (type == Mirror) {
        vec3 s{1.0f, 1.0f, 1.0f};
        (axis == 0 ? s.x : axis == 1 ? s.y : s.z) = -1.0f;
        local.scale(s);
    } else {
        local.rotate(360.0f * float(i) / float(getCount()), axis);
    }
    return frame.mul44(local).mul44(inverse);
}

void BrushSymmetrySettings::checkBounds(int32_t maximum)
{
    radialCount = std::clamp(radialCount, 1, std::max(maximum, 1));
    if (type != Mirror && type != Radial)
        type = Mirror;
    for (int32_t& preset : axisPreset)
        preset = symmetryAxisOf(preset);
    for (SceneTransform& t : attachment)
        for (float* angle : {&t.components.rotation.x, &t.components.rotation.y, &t.components.rotation.z})
            *angle = std::isfinite(*angle) ? std::fmod(*angle, 360.0f) : 0.0f;
}

uint64_t BrushSymmetrySettings::getHash() const
{
    Hash h;
    h.mix(enabled).mix(type).mix(objectId).mix(radialCount).mix(flip).mix(axisPreset[0]).mix(axisPreset[1]);
    for (const SceneTransform& t : attachment)
        h.bytes(t.getMatrix().m, sizeof(float) * 16);
    return h.value;
}

}  // namespace qorv
