#pragma once

// The renderer a material is bound for. Only what material binding asks of it so far:
// its kind. The renderers derive from it.

#include "render/MaterialRenderer.h"

namespace qorv {

class SceneRenderer {
public:
    explicit SceneRenderer(MaterialRenderer kind = MaterialRenderer::Raster) : mMaterialRenderer(kind) {}
    virtual ~SceneRenderer() = default;

    MaterialRenderer getMaterialRenderer() const { return mMaterialRenderer; }

private:
    MaterialRenderer mMaterialRenderer;
};

}  // namespace qorv
