/*
 * Turns a time into a blended mesh pose in two steps: tweenAt picks two samples and a weight, and
 * poseVertices applies that Tween to the points and normals the caller loaded for those samples.
 * Neither keeps state between calls.
 */
#include "io/alembic/AbcDeform.h"

#include <algorithm>

namespace qorv::abc {

Tween tweenAt(const TimeSampling& sampling, uint32_t numSamples, double time) {
    Tween tween;
    if (numSamples <= 1)
        return tween;
    uint32_t before = 0, after = 0;
    sampling.bracket(time, numSamples, before, after);
    const uint32_t last = numSamples - 1;
    const double t0 = sampling.sampleTime(before);
    // The negated test also sends a NaN time here, so it never reaches the weight.
    if (!(time > t0))
        return Tween{before, before, 0.0, false};  // on a sample, or before the first
    // At least two samples exist here, so last - 1 cannot underflow. With samples at 0, 1 and 2 s,
    // time 2.25 gives h = 0.25 towards sample 0.
    if (before == last) {
        // Past the end the next sample is sample 0 again: move towards it over the
        // length of the last interval, and stop there.
        const double length = t0 - sampling.sampleTime(last - 1);
        tween.before = last;
        tween.after = 0;
        tween.wrapped = true;
        tween.h = length > 0 ? std::clamp((time - t0) / length, 0.0, 1.0) : 1.0;
        return tween;
    }
    const double t1 = sampling.sampleTime(after);
    tween.before = before;
    tween.after = after;
    tween.h = t1 > t0 ? std::clamp((time - t0) / (t1 - t0), 0.0, 1.0) : 1.0;
    return tween;
}

uint32_t poseVertices(const PoseSource& s, const Tween& tween, float scale, const std::vector<uint32_t>& vertexMap,
                      const std::vector<uint32_t>* normalMap, float* positions, float* normals) {
    // A normal map shorter than the vertex map switches normals off entirely.
    const bool withNormals = s.normals0 && normalMap && normals && normalMap->size() >= vertexMap.size();
    // Points and normals blend together or not at all: a differing normal count also holds the
    // points at the earlier sample.
    const bool interpolate =
        s.points1 && s.pointCount0 == s.pointCount1 && (!withNormals || (s.normals1 && s.normalCount0 == s.normalCount1));
    const float h = interpolate ? float(tween.h) : 0.0f;
    const float w0 = 1.0f - h;
    // Counts map entries, not vertices: one vertex can add two.
    uint32_t bad = 0;
    for (size_t v = 0; v < vertexMap.size(); ++v) {
        const uint32_t p = vertexMap[v];
        if (p < s.pointCount0) {
            for (int j = 0; j < 3; ++j) {
                const float a = s.points0[size_t(p) * 3 + j];
                const float b = interpolate ? s.points1[size_t(p) * 3 + j] : a;
                positions[v * 3 + j] = (a * w0 + b * h) * scale;
            }
        } else {
            ++bad;
        }
        if (!withNormals)
            continue;
        const uint32_t m = (*normalMap)[v];
        if (m >= s.normalCount0) {
            ++bad;
            continue;
        }
        for (int j = 0; j < 3; ++j) {
            const float a = s.normals0[size_t(m) * 3 + j];
            const float b = interpolate ? s.normals1[size_t(m) * 3 + j] : a;
            normals[v * 3 + j] = a * w0 + b * h;
        }
    }
    return bad;
}

}  // namespace qorv::abc
