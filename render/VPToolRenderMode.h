#pragma once

// The render-mode tools: plain tools that stand for the viewport's render methods in
// the tool bar ("RMRa" Raster, "RMHy" Hybrid, "RMRT" RT). Choosing one selects the
// render method by its position in VPTool::getSortedRenderModes.

#include "render/ToolState.h"

namespace qorv {

class VPToolRenderModeRaster : public VPTool {
public:
    static constexpr uint32_t kType = makeToolCode('R', 'M', 'R', 'a');
    VPToolRenderModeRaster() : VPTool(kType, "Raster") {}
};

class VPToolRenderModeHybrid : public VPTool {
public:
    static constexpr uint32_t kType = makeToolCode('R', 'M', 'H', 'y');
    VPToolRenderModeHybrid() : VPTool(kType, "Hybrid") {}
};

class VPToolRenderModeRT : public VPTool {
public:
    static constexpr uint32_t kType = makeToolCode('R', 'M', 'R', 'T');
    VPToolRenderModeRT() : VPTool(kType, "RT") {}
};

}  // namespace qorv
