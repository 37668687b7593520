// Matrices of an animated transform: composing keys into AffineD-ordered matrices, taking
// matrices apart into keys, and the joint solver of imported complex joints.
#include "anim/ImportedAnimationSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// Copies the 16 doubles as they lie, so the caller's array must already be in the order of
// AffineD.
AffineD importedAffine(const double m[16])
{
    AffineD a;
    std::memcpy(a.m, m, sizeof a.m);
    return a;
}

// A sign of -1 gives the inverse translation, which is how the pivots are undone below.
AffineD importedTranslation(const double t[3], double sign)
{
    AffineD a;
    a.SetT(Vec4d(t[0] * sign, t[1] * sign, t[2] * sign));
    return a;
}

AffineD importedScaling(const double s[3])
{
    AffineD a;
    for (int k = 0; k < 3; ++k)
        a(k, k) = s[k];
    return a;
}

AffineD importedRotation(const double degrees[3])
{
    AffineD a;
    a.SetR(Vec4d(degrees[0], degrees[1], degrees[2]));
    return a;
}

}  // namespace

// Splits the parent into a pure rotation pr and a remainder ps holding its scale and shear, then
// places the joint's rotation and scaling around ps as inheritType asks. The position is worked
// out separately, through the whole parent matrix.
AffineD solveJointGlobalTransform(const JointPose& j)
{
    const AffineD& p = j.parentGlobal;
    // The parent's rotation: its axes normalised.
    AffineD pr;
    for (int c = 0; c < 3; ++c) {
        // The axes are columns. One of zero length falls back to the identity's axis, which avoids
        // dividing by zero.
        const double len = std::sqrt(p(0, c) * p(0, c) + p(1, c) * p(1, c) + p(2, c) * p(2, c));
        for (int r = 0; r < 3; ++r)
            pr(r, c) = len > 0.0 ? p(r, c) / len : (r == c ? 1.0 : 0.0);
    }
    // Without its translation the parent is pr * ps, so the inverse of pr on the left leaves just
    // the scale and shear.
    AffineD prs = p;
    prs.SetT(Vec4d(0, 0, 0));
    const AffineD ps = pr.Inverse() * prs;

    // The post-rotation enters inverted, as the joint's own rest frame is undone after it.
    const AffineD lr = importedRotation(j.preRotation) * importedRotation(j.rotation) *
                       importedRotation(j.postRotation).Inverse();
    const AffineD ls = importedScaling(j.scaling);

    AffineD rs;
    // The rightmost factor acts first. In case 0 the parent's scale works along the joint's own
    // axes, before its rotation; in case 1 it works after the rotation and can shear the joint.
    // Case 2 is like case 0, but the parent's own local scaling is divided out first, so only
    // scale from further up is inherited.
    switch (j.inheritType) {
    case 0: rs = pr * lr * ps * ls; break;
    case 1: rs = pr * ps * lr * ls; break;
    case 2: rs = pr * lr * (ps * importedScaling(j.parentScaling).Inverse()) * ls; break;
    default: break;  // unknown: rotation and scaling stay identity
    }
    // The local origin: T . Roff . Rp . LR . Rp^-1 . Soff . Sp . LS . Sp^-1 applied to 0.
    const AffineD local = importedTranslation(j.translation, 1) * importedTranslation(j.rotationOffset, 1) *
                          importedTranslation(j.rotationPivot, 1) * lr * importedTranslation(j.rotationPivot, -1) *
                          importedTranslation(j.scalingOffset, 1) * importedTranslation(j.scalingPivot, 1) * ls *
                          importedTranslation(j.scalingPivot, -1);
    // The full parent matrix is used here, so its scale moves the joint's origin for every
    // inheritType, even an unknown one.
    rs.SetT(p.MultT(local.GetT()));
    return rs;
}

// ---- AnimatedTransform ----

void AnimatedTransform::setDoubleMatrixAtFrameIndex(uint32_t frame, const double m[16],
                                                    KeyFrameInterpolationStyle style)
{
    // The matrix is taken apart with the same convention flag that getDoubleMatrixAtFrame uses to
    // put it together; mixing the two would change the rotation.
    double t[3], r[3], s[3];
    getComponentsFromDoubleMatrix(m, t, r, s, ownMatrixConvention);
    setDoubleTRSAtFrameIndex(frame, t, r, s, style);
}

void AnimatedTransform::setMatrixAtFrameIndex(uint32_t frame, const matrix& m, KeyFrameInterpolationStyle style)
{
    const AffineD wide(m);
    setDoubleMatrixAtFrameIndex(frame, wide.m, style);
}

bool AnimatedTransform::getDoubleMatrixFromComponents(double out[16], const double t[3], const double r[3],
                                                      const double s[3], bool own)
{
    // This branch works in float throughout, so the doubles written to out carry only single
    // precision.
    if (own) {
        matrix m;
        // The order Y, X, Z is fixed: rotations do not commute, and getComponentsFromDoubleMatrix
        // reads the angles back with getEulerAnglesYXZ.
        m.rotate(float(r[1]), 1);
        m.rotate(float(r[0]), 0);
        m.rotate(float(r[2]), 2);
        // Scale stretches the three axis rows, which is why the way back measures it as row
        // lengths.
        for (int axis = 0; axis < 3; ++axis)
            for (int k = 0; k < 3; ++k)
                m.m[axis * 4 + k] *= float(s[axis]);
        for (int k = 0; k < 3; ++k)
            m.m[12 + k] = float(t[k]);
        for (int k = 0; k < 16; ++k)
            out[k] = m.m[k];
        return true;
    }
    AffineD a;
    const bool made = AffineD::fromComponents(Vec4d(t[0], t[1], t[2]), Vec4d(r[0], r[1], r[2]),
                                              Vec4d(s[0], s[1], s[2]), a);
    // The result is copied even when the composition reports failure, so the caller has to look at
    // the return value.
    std::memcpy(out, a.m, sizeof a.m);
    return made;
}

bool AnimatedTransform::getMatrixFromComponents(matrix& out, const double t[3], const double r[3], const double s[3],
                                                bool own)
{
    AffineD wide;
    const bool made = getDoubleMatrixFromComponents(wide.m, t, r, s, own);
    out = wide.toMatrix();
    return made;
}

namespace {

// An angle of getEulerAnglesYXZ (radians, signed) in degrees within [0, 360), with the
// float steps the stored keys of this convention were always made with.
double ownConventionDegrees(float radians)
{
    // A negative angle gains a full turn, using the float value of 2 pi: -pi/2 becomes about 4.712
    // and then 270 degrees.
    double a = radians;
    if (a < 0.0)
        a += 6.2831854820251465;
    // Negative zero also compares equal to 0, so it comes back as plain 0.
    if (a == 0.0)
        return 0.0;
    return double(float(a) * 57.295776f);
}

}  // namespace

// Translation is read the same way for both conventions. With own set, the scale found first is
// replaced by row lengths and the angles come from a float matrix; otherwise AffineD supplies all
// three.
void AnimatedTransform::getComponentsFromDoubleMatrix(const double m[16], double t[3], double r[3], double s[3],
                                                      bool own)
{
    const AffineD a = importedAffine(m);
    const Vec4d translation = a.GetT(), scale = a.GetS();
    for (int k = 0; k < 3; ++k) {
        t[k] = translation[k];
        s[k] = scale[k];
    }
    if (!own) {
        const Vec4d rotation = a.GetR();
        for (int k = 0; k < 3; ++k)
            r[k] = rotation[k];
        return;
    }
    matrix narrow = a.toMatrix();
    // The lengths must be taken before orthoNormalize, which makes them 1. A length is never
    // negative, so a mirrored axis does not show in s.
    for (int axis = 0; axis < 3; ++axis) {
        const float* v = &narrow.m[axis * 4];
        s[axis] = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }
    narrow.orthoNormalize();
    float x = 0, y = 0, z = 0;
    narrow.getEulerAnglesYXZ(x, y, z);
    r[0] = ownConventionDegrees(x);
    // A tiny negative angle plus a full turn rounds to 360 as a float; for Y that is folded back
    // to 0 below.
    r[1] = ownConventionDegrees(y);
    r[2] = ownConventionDegrees(z);
    if (r[1] == 180.0 && r[2] == 180.0)
        r[1] = r[2] = 0.0;
    else if (r[1] == 360.0)
        r[1] = 0.0;
}

void AnimatedTransform::getComponentsFromMatrix(const matrix& m, double t[3], double r[3], double s[3], bool own)
{
    const AffineD wide(m);
    getComponentsFromDoubleMatrix(wide.m, t, r, s, own);
}

void AnimatedTransform::scaleDoubleMatrix(double m[16], const double scale[3])
{
    AffineD a = importedAffine(m);
    a.SetS(Vec4d(scale[0], scale[1], scale[2]));
    std::memcpy(m, a.m, sizeof a.m);
}

// Turns each frame listed in cachedFrames into keys. A listed frame without a slot is keyed from
// the identity, and an empty list still returns true.
bool AnimatedTransform::cacheWorldTRS()
{
    for (uint32_t frame : cache.cachedFrames) {
        const AffineD wide(getCachedMatrixAtFrameIndex(frame));
        setDoubleMatrixAtFrameIndex(frame, wide.m, KeyFrameInterpolationStyle::Spline);
    }
    return true;
}

namespace {

// Reads three neighbouring channels starting at first, so X, Y and Z of a group must stay adjacent
// in the enum. Without reset, a channel that has no keys leaves the caller's value in out, so out
// must be filled beforehand.
bool transformGroupAtFramePercent(const AnimatedTransform::Channels& channels, int first, float position,
                                  double out[3], bool reset, double rest)
{
    for (int k = 0; k < 3; ++k) {
        if (reset)
            out[k] = rest;
        const KeyFrameSequence& keys = channels[size_t(first + k)];
        if (keys.numKeyFrames() > 0)
            out[k] = keys.valueAtFrame(position, rest);
    }
    return true;
}

}  // namespace

bool AnimatedTransform::getTranslationAtFramePercent(float position, double out[3], bool reset) const
{
    return transformGroupAtFramePercent(channels, TX, position, out, reset, 0.0);
}

bool AnimatedTransform::getRotationAtFramePercent(float position, double out[3], bool reset) const
{
    return transformGroupAtFramePercent(channels, RX, position, out, reset, 0.0);
}

bool AnimatedTransform::getScaleAtFramePercent(float position, double out[3], bool reset) const
{
    // Scale rests at 1, as 0 would collapse an object that has no scale keys.
    return transformGroupAtFramePercent(channels, SX, position, out, reset, 1.0);
}

void AnimatedTransform::multDoubleMatrices(double out[16], const double a[16], const double b[16])
{
    // The product is finished before out is written, so out may be the same array as a or b.
    const AffineD product = importedAffine(a) * importedAffine(b);
    std::memcpy(out, product.m, sizeof product.m);
}

void AnimatedTransform::getDoubleMatrixAtFrame(double frame, double out[16]) const
{
    double t[3], r[3], s[3];
    valuesAtFrame(frame, t, r, s);
    getDoubleMatrixFromComponents(out, t, r, s, ownMatrixConvention);
}

// Mode 0 composes at the exact position, -1 at the whole frame below it, and 1 draws a curve
// through the matrices of the keyed frames around it. Any other mode returns true and leaves out
// as it was.
bool AnimatedTransform::getDoubleMatrixAtFramePercent(float position, double out[16], int mode, bool noScale) const
{
    auto composeAt = [&](double at, double m[16]) {
        // Dropping the scale before composing keeps it out of the curve's four matrices as well.
        double t[3], r[3], s[3];
        valuesAtFrame(at, t, r, s);
        if (noScale)
            s[0] = s[1] = s[2] = 1.0;
        getDoubleMatrixFromComponents(m, t, r, s, ownMatrixConvention);
    };
    if (mode == 0 || mode == -1) {
        composeAt(mode == -1 ? std::floor(double(position)) : double(position), out);
        return true;
    }
    if (mode != 1)
        return true;
    float around[4];
    // With too few keys for a curve, the position is composed directly, as in mode 0.
    if (!adjacentKeyedFramePercents(position, around)) {
        composeAt(position, out);
        return true;
    }
    // Two sets of frames are needed: wrapped says where to sample the channels, around says how
    // far apart the samples lie. An outer frame of -1 is sampled one frame before the end of the
    // period.
    float wrapped[4];
    for (int k = 0; k < 4; ++k)
        wrapped[k] = getLoopedFramePercent(around[k]);
    if (wrapped[1] > wrapped[2]) {
        // The curve wraps from the last keys to the first: keep its frames increasing.
        around[2] += wrapped[1] + 1.0f;
        around[3] += wrapped[1] + 1.0f;
    }
    double matrices[4][16];
    uint32_t frames[4];
    const double* pointers[4];
    for (int k = 0; k < 4; ++k) {
        composeAt(wrapped[k], matrices[k]);
        // The curve takes unsigned frames, and around[0] can be -1, so frames are counted from it:
        // 5, 8, 12, 20 become 0, 3, 7, 15. The cap keeps the conversion to 32 bits in range.
        const float relative = around[k] - around[0];
        frames[k] = relative > 0.0f && std::isfinite(relative) ? uint32_t(std::min(relative, 4.0e9f)) : 0u;
        pointers[k] = matrices[k];
    }
    cubicSplineDoubleMatrices(position - around[0], frames, pointers, out);
    return true;
}

void AnimatedTransform::getMatrixAtFramePercent(float position, matrix& out, int mode) const
{
    // The matrix is worked out in double, with its scale kept, and narrowed to float only at the
    // end.
    AffineD a;
    getDoubleMatrixAtFramePercent(position, a.m, mode, false);
    out = a.toMatrix();
}

}  // namespace qorv
