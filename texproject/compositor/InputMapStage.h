#pragma once
// The baked input maps (curvature, occlusion, ...) a layer shader reads. Until the
// project bakes input maps the stage only carries the mask of the maps a pass uses,
// which selects the shader's variant; it binds and registers nothing.

#include "texproject/compositor/ShaderStage.h"

#include <cstdint>

namespace qorv {

class InputMapStage : public ShaderStage {
public:
    bool needed() const override { return inputMask != 0; }
    void bindShaderParams() const override {}
    // Bit i for input map i.
    uint32_t getInputMask() const { return inputMask; }

    uint32_t inputMask = 0;
};

} // namespace qorv
