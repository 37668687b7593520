#include "core/TransformComponents.h"

#include "core/Log.h"
#include "core/MathUtil.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <cmath>

namespace qorv {

namespace {

constexpr float kTransformTwoPi = 6.2831855f;
constexpr float kTransformRadiansToDegrees = 57.295776f;
// A scale that moved by no more than this keeps its previous value.
constexpr float kScaleHysteresis = 2e-7f;

// An angle from the Euler extraction, as degrees in [0, 360).
float toDegrees(float radians)
{
    if (radians < 0.0f)
        radians += kTransformTwoPi;
    if (radians == 0.0f)
        radians = 0.0f;  // -0 becomes +0
    float degrees = radians * kTransformRadiansToDegrees;
    if (degrees == 360.0f)
        degrees = 0.0f;
    return degrees;
}

float nearest(double angle, float previous)
{
    return static_cast<float>(MathUtil::getNearestEulerDegree(angle, previous));
}

double distance(const vec3& angles, const vec3& previous)
{
    double sum = 0.0;
    for (int k = 0; k < 3; ++k)
        sum += std::fabs(static_cast<double>(angles[k]) - previous[k]);
    return sum;
}

} // namespace

bool extractTransformComponents(const matrix& transform, vec3& translation, vec3& rotation, vec3& scale,
                                const vec3& pivot)
{
    for (int k = 0; k < 16; ++k) {
        if (!std::isfinite(transform[k])) {
            Log::error("extractTransformComponents - matrix element %d is not finite", k);
            return false;
        }
    }

    const vec3 previousRotation = rotation;
    const vec3 previousScale = scale;

    const vec4 origin = transform.mulPoint(vec4(pivot, 1.0f));

    matrix axes = transform;
    axes.orthoNormalize();
    // Euler angles describe a rotation. A mirroring matrix read as one yields
    // angles that rebuild neither its rotation nor its scale, so the mirror is
    // taken off the X axis here and comes back as a negative X scale below.
    const vec3 ax(axes[0], axes[1], axes[2]);
    const vec3 ay(axes[4], axes[5], axes[6]);
    const vec3 az(axes[8], axes[9], axes[10]);
    if (dot(cross(ax, ay), az) < 0.0f) {
        axes[0] = -axes[0];
        axes[1] = -axes[1];
        axes[2] = -axes[2];
    }
    float radians[3];
    axes.getEulerAnglesYXZ(radians[0], radians[1], radians[2]);
    const double x = toDegrees(radians[0]);
    const double y = toDegrees(radians[1]);
    const double z = toDegrees(radians[2]);

    // Ry(y) Rx(x) Rz(z) equals Ry(y - 180) Rx(180 - x) Rz(z - 180): take whichever
    // set stays closer to the previous angles, the first on a tie.
    const vec3 first(nearest(x, previousRotation.x), nearest(y, previousRotation.y),
                     nearest(z, previousRotation.z));
    const vec3 second(nearest(180.0 - x, previousRotation.x), nearest(y - 180.0, previousRotation.y),
                      nearest(z - 180.0, previousRotation.z));
    const vec3 angles =
        distance(first, previousRotation) > distance(second, previousRotation) ? second : first;

    matrix turn;
    turn.rotate(angles.y, 1);
    turn.rotate(angles.x, 0);
    turn.rotate(angles.z, 2);
    vec3 newScale = previousScale;
    for (int axis = 0; axis < 3; ++axis) {
        const vec3 column(transform[4 * axis], transform[4 * axis + 1], transform[4 * axis + 2]);
        const vec3 direction(turn[4 * axis], turn[4 * axis + 1], turn[4 * axis + 2]);
        const float candidate = dot(column, direction);
        if (std::fabs(candidate - previousScale[axis]) > kScaleHysteresis)
            newScale[axis] = candidate;
    }

    translation = vec3(origin.x, origin.y, origin.z);
    rotation = angles;
    scale = newScale;
    return true;
}

} // namespace qorv
