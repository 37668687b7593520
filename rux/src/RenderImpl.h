#pragma once

// The renderer state behind rux::Render. Shared by the front end's source files only.

#include <cstdint>

#include "rux/src/Backend.h"
#include "rux/src/Render.h"
#include "rux/src/States.h"

namespace rux {

class VulkanDraw;

struct RenderImpl {
    VertexLayout* vertexLayout = nullptr;
    Backend<VulkanDraw> draw;
    AccelerationStructure* rootAccelerationStructures[6] = {};
    Shader* shader = nullptr;
    Output* output = nullptr;
    uint64_t outputFlags = ~0ull;
    Output* display = nullptr;
    Output* debugOutput = nullptr;
    Rect outputRect{0, 0, 1, 1};
    Rect viewRect{0, 0, 1, 1};
    Rect scissorRect{0, 0, 1, 1};
    QueryStack queries;
    BlendState defaultBlendState;
    BlendState* blendStack[Render::kStateStackDepth] = {};
    int32_t blendDepth = 1;
    RasterState defaultRasterState;
    RasterState* rasterStack[Render::kStateStackDepth] = {};
    int32_t rasterDepth = 1;
    DepthStencilState defaultDepthStencilState;
    DepthStencilState* depthStencilStack[Render::kStateStackDepth] = {};
    int32_t depthStencilDepth = 1;
    float blendColor[4] = {1, 1, 1, 1};
    uint8_t stencilReference = 0;
};

// Null until Render::init.
RenderImpl* renderImpl();

} // namespace rux
