#pragma once

// The light-aiming viewport tool a selected light offers. Stand-in until the viewport
// tools arrive: it knows its type code, its name and the light it was made for (by id,
// so a tool never keeps a deleted light), and does nothing yet.

#include "render/ToolState.h"

#include <cstdint>

namespace qorv {

class VPToolLightController : public VPTool {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'I', 'G', 'C');
    explicit VPToolLightController(uint64_t lightId) : VPTool(kType, "Light Controller"), lightId(lightId) {}
    uint64_t lightId;
};

}  // namespace qorv
