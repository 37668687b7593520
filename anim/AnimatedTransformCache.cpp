// An animated transform's baked matrices and the curves between them.
#include "anim/ImportedAnimationSet.h"

#include "core/Log.h"

#include <cmath>

namespace qorv {

namespace {

// Four keys at the frames holding one entry of each matrix, as a curve.
double transformCacheCurveEntry(float t, const uint32_t frames[4], const double values[4])
{
    // The style is set on all four keys, and the frames carry the spacing, which need not be even.
    KeyFrame keys[4];
    for (int k = 0; k < 4; ++k) {
        keys[k].value = values[k];
        keys[k].frame = frames[k];
        keys[k].lerptype = KeyFrameInterpolationStyle::Spline;
    }
    return KeyFrameSequence::evaluateCurve(t, keys[0], keys[1], keys[2], keys[3]);
}

}  // namespace

// Finds the 12 floats of a frame through frameToMatrix, so frames may be stored in any order or
// share a matrix. A frame outside the map gives null silently, while a map entry past the stored
// matrices also logs a warning. The pointer leads into cache.matrices and dies when that vector
// reallocates.
const float* AnimatedTransform::getRuntimeFrameCache(int64_t frame) const
{
    if (frame < 0 || uint64_t(frame) >= cache.frameToMatrix.size())
        return nullptr;
    const uint64_t index = cache.frameToMatrix[size_t(frame)];
    // The division drops a trailing partial matrix, so a returned slot has all its 12 floats.
    const uint64_t count = cache.matrices.size() / 12;
    if (index >= count) {
        Log::warn("AnimatedTransform::getRuntimeFrameCache - matrixIndex %i exceeds max %i\n", int(index), int(count));
        return nullptr;
    }
    return cache.matrices.data() + index * 12;
}

float* AnimatedTransform::getRuntimeFrameCache(int64_t frame)
{
    // The cast to const selects the other overload; without it this method would call itself
    // forever. Casting const away again is allowed because this object is not const here.
    return const_cast<float*>(static_cast<const AnimatedTransform*>(this)->getRuntimeFrameCache(frame));
}

// Overwrites an existing slot and never grows the cache, so the map and matrices must be sized
// first. Frames mapped to the same matrix all see the change.
bool AnimatedTransform::cacheMatrix(int64_t frame, const matrix& m)
{
    float* slot = getRuntimeFrameCache(frame);
    if (!slot) {
        Log::warn("AnimatedTransform::setMatrixAtFrameIndex - !getRuntimeFrameCache(%i)\n", int(frame));
        return false;
    }
    // The last entry of each row is dropped, so the translation in m[12..14] lands in slot[9..11].
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 3; ++c)
            slot[row * 3 + c] = m.m[row * 4 + c];
    return true;
}

matrix AnimatedTransform::getCachedMatrixAtFrameIndex(int64_t frame) const
{
    // The matrix starts as the identity, which supplies the column that is not stored and is the
    // whole answer for a frame without a slot.
    matrix out;
    if (const float* slot = getRuntimeFrameCache(frame))
        for (int row = 0; row < 4; ++row)
            for (int c = 0; c < 3; ++c)
                out.m[row * 4 + c] = slot[row * 3 + c];
    return out;
}

// Whole positions are looked up directly, and others run a curve through the two frames on each
// side. Only a position that is not finite returns false.
bool AnimatedTransform::getCachedMatrixAtFramePercent(float position, matrix& out, bool loop) const
{
    if (!std::isfinite(position)) {
        out = matrix();
        return false;
    }
    const double d = std::floor(double(position));
    // Far outside any cache; the clamp keeps the frame arithmetic in range.
    const int64_t whole = int64_t(std::fmax(std::fmin(d, 4e18), -4e18));
    // A whole position is neither looped nor clamped, so one outside the cache gives the identity.
    if (double(position) == d) {
        out = getCachedMatrixAtFrameIndex(whole);
        return true;
    }
    const int64_t n = int64_t(cache.frameToMatrix.size());
    matrix around[4];
    const matrix* pointers[4];
    for (int k = 0; k < 4; ++k) {
        // The four frames run from one before the gap to one after it: 1.25 uses 0, 1, 2 and 3.
        int64_t frame = whole - 1 + k;
        // One cache length is added or taken off at most. With n = 4, frame -1 becomes 3 and frame
        // 4 becomes 0.
        if (loop) {
            if (frame < 0)
                frame += n;
            else if (frame >= n)
                frame -= n;
        } else if (frame < 0) {
            frame = 0;
        } else if (frame >= n) {
            // For an empty cache this is -1, which has no slot and so yields the identity.
            frame = n - 1;
        }
        around[k] = getCachedMatrixAtFrameIndex(frame);
        pointers[k] = &around[k];
    }
    // Local numbers keep the keys increasing even when the real frames wrap, as in 3, 0, 1, 2. The
    // position always lies between keys 1 and 2, hence the added 1: 2.5 is evaluated at 1.5.
    const uint32_t frames[4] = {0, 1, 2, 3};
    cubicSplineFloatMatrices(float(double(position) - d + 1.0), frames, pointers, out);
    return true;
}

// Each entry is its own curve, so rotation rows are not made orthonormal again between keys. All
// four inputs of an entry are read before it is written.
void AnimatedTransform::cubicSplineDoubleMatrices(float t, const uint32_t frames[4], const double* const matrices[4],
                                                  double out[16])
{
    for (int e = 0; e < 16; ++e) {
        const double values[4] = {matrices[0][e], matrices[1][e], matrices[2][e], matrices[3][e]};
        out[e] = transformCacheCurveEntry(t, frames, values);
    }
}

// The curve is computed in double and narrowed to float only at the end.
void AnimatedTransform::cubicSplineFloatMatrices(float t, const uint32_t frames[4], const matrix* const matrices[4],
                                                 matrix& out)
{
    for (int e = 0; e < 16; ++e) {
        const double values[4] = {matrices[0]->m[e], matrices[1]->m[e], matrices[2]->m[e], matrices[3]->m[e]};
        out.m[e] = float(transformCacheCurveEntry(t, frames, values));
    }
}

}  // namespace qorv
