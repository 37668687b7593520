#pragma once
// Converts the layer shader's result from its input channel format to the output one.

#include "image/BufferDesc.h"
#include "texproject/compositor/ShaderStage.h"

#include <cstdint>

namespace qorv {

class FormatStage : public ShaderStage {
public:
    FormatStage() = default;
    FormatStage(const ChannelFormat& input, const ChannelFormat& output) : inputFormat(input), outputFormat(output) {}

    // Only between differing formats.
    bool needed() const override { return !(inputFormat == outputFormat); }
    // "uFormatInputLayout", "uFormatOutputLayout" (layoutCode), "uFormatOutputSize" and
    // "uFormatTexelSize" of the bound output, "uFormatInputFlipY", "uFormatOutputFlipY"
    // (0 or 1) and "uFormatFactor".
    void bindShaderParams() const override;

    // 0 for one component, 1 for two, 2 otherwise.
    static int32_t layoutCode(const ChannelFormat& format);
    // Per axis 1 / size, or 1 for a size below 1.
    static void texelSize(float width, float height, float out[2]);

    ChannelFormat inputFormat;
    ChannelFormat outputFormat;
    float factor = 1.0f;
};

} // namespace qorv
