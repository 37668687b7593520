#pragma once

// The device layer's matrix state: model, view and projection stacks (one active), the
// matrices derived from their tops (recomputed when read after a change), and the 4x4
// arithmetic used across the renderers. Matrices are 16 floats in column-major order
// (elements 12, 13 and 14 hold the translation); projections are right-handed with
// clip-space depth from 0 to 1. Main thread only.

#include <cstdint>

namespace rux {

class Mat {
public:
    struct matrix_storage {
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    };
    struct matrix_stack {
        static constexpr int kDepth = 32;
        matrix_storage matrices[kDepth];
        matrix_storage* top = &matrices[0];
        uint32_t dirtyMask = 0;

        explicit matrix_stack(uint32_t mask) : dirtyMask(mask) {}
        int depth() const { return (int)(top - matrices); }
    };

    enum Mode { MODEL = 0, VIEW = 1, PROJECTION = 2 };
    // Depth bias step: one unit of a 16-bit depth buffer.
    static constexpr float kDepthBiasStep = -1.52590219e-5f;

    static int getMode();
    static void setMode(int mode);

    // Active stack: push copies the top, or multiplies it by m (top = previous top * m);
    // pushes beyond 32 matrices and pops of the first are reported and ignored.
    static void push();
    static void push(const float* m);
    static void pop();
    static void load(const float* m);
    static void loadIdentity();
    static void loadOrtho(float left, float right, float bottom, float top, float nearZ, float farZ, float depthBias);
    static void loadPerspective(float fovY, float aspect, float nearZ, float farZ, float depthBias);
    static void loadPerspectiveInfinite(float fovY, float aspect, float nearZ, float depthBias);

    static const float* getModel() { return sModelStack.top->m; }
    static const float* getView() { return sViewStack.top->m; }
    static const float* getProjection() { return sProjectionStack.top->m; }
    static const float* getInvModel();
    static const float* getInvView();
    static const float* getInvProj();
    static const float* getModelView();
    static const float* getViewProj();
    static const float* getModelViewProj();
    static const float* getInvModelView();
    static const float* getInvViewProj();
    static const float* getInvModelViewProj();
    static const float* getInvModelTrans();
    static const float* getInvModelViewTrans();

    // out = a * b (out may alias neither).
    static void multiply(const float* a, const float* b, float* out);
    static void multiplySIMD(const float* a, const float* b, float* out) { multiply(a, b, out); }
    // a = a * b
    static void postmultiply(float* a, const float* b);
    // The same for matrices whose last row is (0, 0, 0, 1).
    static void multiply34(const float* a, const float* b, float* out);
    static void multiply34SIMD(const float* a, const float* b, float* out) { multiply34(a, b, out); }
    static void postmultiply34(float* a, const float* b);
    // The inverse transpose times the determinant (for normals).
    static void cofactor(const float* m, float* out);
    // False (out unchanged) for a singular matrix.
    static bool invert(const float* m, float* out);
    static bool invertSIMD(const float* m, float* out) { return invert(m, out); }
    static void error(const char* text);

    static matrix_stack sModelStack;
    static matrix_stack sViewStack;
    static matrix_stack sProjectionStack;
    static matrix_stack* sActiveStack;
    static matrix_stack* const sStackList[3];
    static uint32_t sDirtyFlags;
    static const matrix_storage sIdentity;
    static matrix_storage sInvModel, sInvView, sInvProj, sModelView, sViewProj, sModelViewProj, sInvModelView,
        sInvViewProj, sInvModelViewProj, sInvModelTrans, sInvModelViewTrans;

private:
    static void changed() { sDirtyFlags |= sActiveStack->dirtyMask; }
};

} // namespace rux
