#pragma once

// Sub-meshes in one flat colour, filled or as wireframe lines, for overlays: the
// wireframe pass, selection and outline guides, symmetry previews. A colour with alpha
// below 1 blends over the output; OUTPUT_SECONDARY also writes a second target.
// The caller has pushed the view and projection; each renderable's model matrix is
// pushed over them while it draws.
//
// Main thread only.

#include "core/Slice.h"
#include "core/SmartReference.h"
#include "rux/src/States.h"

#include <cstdint>

namespace qorv {

class ShaderResource;
struct SubMeshRenderable;

class ShapeRender : public SmartReferenceObject {
public:
    struct Options {
        float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        uint8_t secondaryOutput = 0;
        uint8_t wireframe = 0;
    };

    ShapeRender();
    ~ShapeRender() override;

    // Renderables whose mesh renderable has no mesh buffer are skipped.
    void render(Slice<const SubMeshRenderable* const> renderables, const Options& options);

    // Whether the last render blended, and how many renderables it drew.
    bool getLastBlended() const { return mLastBlended; }
    uint32_t getLastDrawCount() const { return mLastDraws; }

private:
    SmartReference<ShaderResource> mShaders[2];
    rux::BlendState mAlphaBlend;
    bool mLastBlended = false;
    uint32_t mLastDraws = 0;
};

}  // namespace qorv
