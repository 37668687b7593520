/*
 * Keeps three stacks of column-major 4x4 matrices, for model, view and projection, and derives
 * their products and inverses on demand. Loads, pushes and pops act on the top of the active
 * stack, which setMode selects, and finish with changed() so that results built from the old top
 * are not reused. The getters go through refresh, which recomputes a cached matrix only when its
 * bit in sDirtyFlags is set, and they call one another for intermediate products. All of this
 * state is static and so shared by every caller. The multiply and invert helpers at the end work
 * on plain arrays of 16 floats and leave the stacks alone.
 */
#include "rux/src/Mat.h"

#include <cmath>
#include <cstring>

#include "rux/src/Callback.h"

namespace rux {

namespace {

// One bit per cached matrix. The stack masks further down are sums of these values, so renumbering
// or adding a bit means working out those masks again.
enum Derived : uint32_t {
    kInvModel = 0x1, kInvView = 0x2, kInvProj = 0x4, kModelView = 0x8, kViewProj = 0x10, kModelViewProj = 0x20,
    kInvModelView = 0x40, kInvViewProj = 0x80, kInvModelViewProj = 0x100, kInvModelTrans = 0x200,
    kInvModelViewTrans = 0x400,
};

// Cannot run in place: out is written while m is still being read, so the two must not overlap.
void transpose(const float* m, float* out)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[c * 4 + r] = m[r * 4 + c];
}

// The adjugate (transposed cofactors) and the determinant.
float adjugate(const float* m, float* adj)
{
    adj[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    adj[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    adj[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    adj[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    adj[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    adj[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    adj[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    adj[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    adj[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    adj[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    adj[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    adj[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    adj[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    adj[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    adj[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    adj[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The first row of the adjugate times the first column of m gives the determinant. For a
    // diagonal matrix 2, 3, 4, 1, adj[0] is 12 and the result is 2 * 12 = 24.
    return m[0] * adj[0] + m[1] * adj[4] + m[2] * adj[8] + m[3] * adj[12];
}

// Refreshes one derived matrix when its bit is set.
template <class Fn>
const float* refresh(uint32_t bit, Mat::matrix_storage& target, Fn compute)
{
    if (Mat::sDirtyFlags & bit) {
        // Only this matrix's bit is cleared. A compute function may call another getter, which
        // tests and clears its own bit in the same way.
        Mat::sDirtyFlags &= ~bit;
        compute(target.m);
    }
    // The pointer refers to the shared cache, so a later refresh changes the values behind it.
    // Copy them if they must outlast a stack change.
    return target.m;
}

// Gives the inverse getters a usable result for a singular matrix. It relies on invert leaving out
// unwritten when it fails.
void inverseOrIdentity(const float* m, float* out)
{
    if (!Mat::invert(m, out))
        memcpy(out, Mat::sIdentity.m, sizeof(float) * 16);
}

} // namespace

// Each mask holds the Derived bits of the matrices that depend on that stack. For projection,
// 0x1B4 is 0x100 + 0x80 + 0x20 + 0x10 + 0x4: the inverse model-view-projection, inverse
// view-projection, model-view-projection, view-projection and inverse projection.
Mat::matrix_stack Mat::sModelStack(0x769);
Mat::matrix_stack Mat::sViewStack(0x5FA);
Mat::matrix_stack Mat::sProjectionStack(0x1B4);
Mat::matrix_stack* Mat::sActiveStack = &Mat::sModelStack;
// Indexed by the mode number in setMode, so the order must agree with the mode constants that
// getMode returns.
Mat::matrix_stack* const Mat::sStackList[3] = {&Mat::sModelStack, &Mat::sViewStack, &Mat::sProjectionStack};
uint32_t Mat::sDirtyFlags = 0;
const Mat::matrix_storage Mat::sIdentity;
Mat::matrix_storage Mat::sInvModel, Mat::sInvView, Mat::sInvProj, Mat::sModelView, Mat::sViewProj,
    Mat::sModelViewProj, Mat::sInvModelView, Mat::sInvViewProj, Mat::sInvModelViewProj, Mat::sInvModelTrans,
    Mat::sInvModelViewTrans;

int Mat::getMode()
{
    return sActiveStack == &sModelStack ? MODEL : sActiveStack == &sViewStack ? VIEW : PROJECTION;
}

void Mat::setMode(int mode)
{
    // A bad mode is reported and the active stack stays as it was.
    if (mode < 0 || mode > 2) {
        error("invalid matrix mode");
        return;
    }
    sActiveStack = sStackList[mode];
}

void Mat::push()
{
    // Depth is 0 while only the first matrix is present, so the last slot is in use at kDepth - 1.
    // A refused push leaves the stack unchanged.
    if (sActiveStack->depth() >= matrix_stack::kDepth - 1) {
        error("matrix stack overflow: at most 32 matrices per stack");
        return;
    }
    matrix_storage* previous = sActiveStack->top++;
    *sActiveStack->top = *previous;
    changed();
}

void Mat::push(const float* m)
{
    if (sActiveStack->depth() >= matrix_stack::kDepth - 1) {
        error("matrix stack overflow: at most 32 matrices per stack");
        return;
    }
    matrix_storage* previous = sActiveStack->top++;
    // The new top is previous * m, so m applies to a vector before the transforms already on the
    // stack. The product goes into a fresh slot because multiply cannot write over its inputs.
    multiply(previous->m, m, sActiveStack->top->m);
    changed();
}

void Mat::pop()
{
    if (sActiveStack->depth() == 0) {
        error("matrix stack underflow: the first matrix cannot be popped");
        return;
    }
    --sActiveStack->top;
    changed();
}

void Mat::load(const float* m)
{
    memcpy(sActiveStack->top->m, m, sizeof(float) * 16);
    changed();
}

void Mat::loadIdentity() { load(sIdentity.m); }

// Maps view-space z from -nearZ to -farZ onto depth 0 to 1. With planes 1 and 101 and no bias,
// m[10] and m[14] are both -0.01, so z = -1 gives 0.01 - 0.01 = 0 and z = -101 gives 1.01 - 0.01 =
// 1. Opposite bounds must differ, since each pair's difference is a divisor.
void Mat::loadOrtho(float left, float right, float bottom, float top, float nearZ, float farZ, float depthBias)
{
    float* m = sActiveStack->top->m;
    memset(m, 0, sizeof(float) * 16);
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    // As w stays 1 here, the bias shifts depth in proportion to z, unlike in the perspective
    // loaders.
    m[10] = depthBias * kDepthBiasStep - 1.0f / (farZ - nearZ);
    m[12] = -(left + right) / (right - left);
    m[13] = -(bottom + top) / (top - bottom);
    m[14] = -nearZ / (farZ - nearZ);
    m[15] = 1.0f;
    changed();
}

void Mat::loadPerspective(float fovY, float aspect, float nearZ, float farZ, float depthBias)
{
    float* m = sActiveStack->top->m;
    memset(m, 0, sizeof(float) * 16);
    // The factor is pi / 360: it halves the angle and turns degrees into radians. A fovY of 90
    // gives tan(45 degrees) = 1, so m[5] is 1.
    const float t = std::tan(fovY * 0.008726647f);
    m[5] = 1.0f / t;
    m[0] = m[5] / aspect;
    // The bias is multiplied by z and later divided by w = -z, so it moves the final depth by the
    // same amount, -depthBias * kDepthBiasStep, at every distance.
    m[10] = depthBias * kDepthBiasStep - farZ / (farZ - nearZ);
    m[11] = -1.0f;
    m[14] = -nearZ * farZ / (farZ - nearZ);
    changed();
}

// The limit of loadPerspective as farZ grows without bound. Without bias, depth at distance d is 1
// - nearZ / d: with nearZ 1 it is 0 at d = 1, 0.9 at d = 10, and approaches 1.
void Mat::loadPerspectiveInfinite(float fovY, float aspect, float nearZ, float depthBias)
{
    float* m = sActiveStack->top->m;
    memset(m, 0, sizeof(float) * 16);
    const float t = std::tan(fovY * 0.008726647f);
    m[5] = 1.0f / t;
    m[0] = m[5] / aspect;
    m[10] = depthBias * kDepthBiasStep - 1.0f;
    m[11] = -1.0f;
    m[14] = -nearZ;
    changed();
}

const float* Mat::getInvModel()
{
    return refresh(kInvModel, sInvModel, [](float* o) { inverseOrIdentity(getModel(), o); });
}
const float* Mat::getInvView()
{
    return refresh(kInvView, sInvView, [](float* o) { inverseOrIdentity(getView(), o); });
}
const float* Mat::getInvProj()
{
    return refresh(kInvProj, sInvProj, [](float* o) { inverseOrIdentity(getProjection(), o); });
}
const float* Mat::getModelView()
{
    return refresh(kModelView, sModelView, [](float* o) { multiply(getView(), getModel(), o); });
}
const float* Mat::getViewProj()
{
    return refresh(kViewProj, sViewProj, [](float* o) { multiply(getProjection(), getView(), o); });
}
const float* Mat::getModelViewProj()
{
    // Built from the cached model-view product, so this call also brings that matrix up to date
    // when it is stale.
    return refresh(kModelViewProj, sModelViewProj, [](float* o) { multiply(getProjection(), getModelView(), o); });
}
const float* Mat::getInvModelView()
{
    return refresh(kInvModelView, sInvModelView, [](float* o) { inverseOrIdentity(getModelView(), o); });
}
const float* Mat::getInvViewProj()
{
    return refresh(kInvViewProj, sInvViewProj, [](float* o) { inverseOrIdentity(getViewProj(), o); });
}
const float* Mat::getInvModelViewProj()
{
    return refresh(kInvModelViewProj, sInvModelViewProj, [](float* o) { inverseOrIdentity(getModelViewProj(), o); });
}
const float* Mat::getInvModelTrans()
{
    // The inverse transpose keeps normals perpendicular to surfaces under non-uniform scale. The
    // inverse goes to a local array first because transpose needs separate input and output.
    return refresh(kInvModelTrans, sInvModelTrans, [](float* o) {
        float inv[16];
        inverseOrIdentity(getModel(), inv);
        transpose(inv, o);
    });
}
const float* Mat::getInvModelViewTrans()
{
    return refresh(kInvModelViewTrans, sInvModelViewTrans, [](float* o) {
        float inv[16];
        inverseOrIdentity(getModelView(), inv);
        transpose(inv, o);
    });
}

// Computes a * b, which applies b first. The output must not overlap either input; postmultiply
// goes through a temporary for that reason.
void Mat::multiply(const float* a, const float* b, float* out)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[c * 4 + r] = a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] + a[8 + r] * b[c * 4 + 2] + a[12 + r] * b[c * 4 + 3];
}

void Mat::postmultiply(float* a, const float* b)
{
    float out[16];
    multiply(a, b, out);
    memcpy(a, out, sizeof(out));
}

// Treats the bottom row of both inputs as 0, 0, 0, 1 whatever they contain, so it suits affine
// matrices and not projections. The translation of a is added only in the last column, where b's
// bottom element counts as 1.
void Mat::multiply34(const float* a, const float* b, float* out)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            out[c * 4 + r] = a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] + a[8 + r] * b[c * 4 + 2] +
                             (c == 3 ? a[12 + r] : 0.0f);
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = 1.0f;
}

void Mat::postmultiply34(float* a, const float* b)
{
    float out[16];
    multiply34(a, b, out);
    memcpy(a, out, sizeof(out));
}

// Equals the inverse transpose multiplied by the determinant, but needs no division and so also
// works for singular matrices.
void Mat::cofactor(const float* m, float* out)
{
    float adj[16];
    adjugate(m, adj);
    transpose(adj, out);
}

// The result is built in a local array, so out may be the same array as m. On failure out keeps
// its old contents.
bool Mat::invert(const float* m, float* out)
{
    float adj[16];
    const float det = adjugate(m, adj);
    // Only an exact zero, an infinity or a NaN is refused; a nearly singular matrix still passes
    // and can give very large values.
    if (det == 0.0f || !std::isfinite(det))
        return false;
    const float inv = 1.0f / det;
    for (int i = 0; i < 16; ++i)
        out[i] = adj[i] * inv;
    return true;
}

void Mat::error(const char* text) { RUX_ERROR(text); }

} // namespace rux
