#pragma once

// The ray-traced hair prepass of the tracing renderers. Rasterising a very dense groom
// strand by strand costs more than tracing it, so with the hardware trace back end the
// hair's screen area is marked in the stencil by its bounding boxes, primary rays are
// traced inside it by a compute pass (view depth, G-buffer data, optionally motion),
// and the traced depth is written into the depth buffer where the stencil was marked.
//
// Every renderer owns one; only the tracing renderers run its prepass, and only for
// grooms of at least kMinTracedTriangles. Without the hardware back end it builds and
// records nothing. Main thread only.

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "render/RayTracingFeatures.h"

#include <cstdint>
#include <memory>

namespace rux {
class Buffer;
class DepthStencilState;
class RasterState;
class RenderBuffer;
class Texture;
class VertexLayout;
}  // namespace rux

namespace qorv {

class RenderState;
class RenderableSet;
class ShaderResource;
class TraceBackend;

class HairRender {
public:
    static constexpr uint32_t kMinTracedTriangles = 1000000;
    static constexpr uint32_t kBoxIndexCount = 36;
    // The twelve triangles of a box over corners 0-7 (bit 0 x, bit 1 y, bit 2 z).
    static const uint16_t kBoxIndices[kBoxIndexCount];

    struct PrepassParams {
        rux::RenderBuffer* depthStencil = nullptr;  // the prepass depth with stencil
        rux::Texture* viewDepth = nullptr;          // trace output 0, read by the depth write
        rux::Texture* gBuffer[2] = {nullptr, nullptr};  // trace outputs 1 and 2, each optional
        rux::Texture* motionVectors = nullptr;      // optional: selects the motion-vector trace
        float motionJitter[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        matrix currentViewProjection;
        matrix previousViewProjection;
    };

    explicit HairRender(const TraceBackend* traceBackend);
    ~HairRender();
    HairRender(const HairRender&) = delete;
    HairRender& operator=(const HairRender&) = delete;

    // Whether the frame's hair should be traced instead of rasterised.
    bool needsPrepass(uint32_t hairTriangleCount) const;
    // Builds the trace programs for the features; kept while the features and the
    // G-buffer flag stay the same.
    void buildTraceShaders(const RayTracingFeatures& features, bool gBuffer);
    // Records "Prepass Hair" ("Bounds", "Trace", "Depth Write") for the hair set.
    void prepass(const RenderState& state, const RenderableSet& hairSet, const PrepassParams& params);

    // The programs of the last build (null before one) and how many builds ran.
    ShaderResource* getTraceShader() const { return mTrace.get(); }
    ShaderResource* getMotionTraceShader() const { return mTraceMotion.get(); }
    uint32_t getTraceBuildCount() const { return mTraceBuildCount; }


private:
    bool hardware() const;

    const TraceBackend* mTraceBackend;
    std::unique_ptr<rux::RasterState> mRasterState;
    std::unique_ptr<rux::DepthStencilState> mBoundsState;
    std::unique_ptr<rux::DepthStencilState> mDepthWriteState;
    SmartReference<ShaderResource> mBounds;
    SmartReference<ShaderResource> mTrace;
    SmartReference<ShaderResource> mTraceMotion;
    SmartReference<ShaderResource> mDepth;
    SmartReference<ShaderResource> mDepthDifferential;
    std::unique_ptr<rux::Buffer> mBoxIndices;
    std::unique_ptr<rux::VertexLayout> mBoxLayout;
    // The key of the last trace build.
    RayTracingFeatures mFeatures;
    bool mGBuffer = false;
    bool mBuilt = false;
    uint32_t mTraceBuildCount = 0;
};

}  // namespace qorv
