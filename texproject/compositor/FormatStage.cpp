/*
 * Tells the layer shader how to convert between two channel formats by setting layout codes,
 * flips, a factor and the size of the bound output. The output must be bound before the parameters
 * are, because its size is read at that moment.
 */
#include "texproject/compositor/FormatStage.h"

#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

namespace qorv {

int32_t FormatStage::layoutCode(const ChannelFormat& format)
{
    if (format.components == 1)
        return 0;
    return format.components == 2 ? 1 : 2;
}

void FormatStage::texelSize(float width, float height, float out[2])
{
    // Sizes below 1 give 1, which avoids a division by zero when no output is bound: 0 gives 1,
    // while 512 gives 1/512.
    out[0] = width < 1.0f ? 1.0f : 1.0f / width;
    out[1] = height < 1.0f ? 1.0f : 1.0f / height;
}

void FormatStage::bindShaderParams() const
{
    rux::Render::setParam1i(RUX_PARAM("uFormatInputLayout"), layoutCode(inputFormat));
    rux::Render::setParam1i(RUX_PARAM("uFormatOutputLayout"), layoutCode(outputFormat));
    const rux::Output* output = rux::Render::getOutput();
    const float size[2] = {output ? float(output->getWidth()) : 0.0f, output ? float(output->getHeight()) : 0.0f};
    rux::Render::setParam2f(RUX_PARAM("uFormatOutputSize"), size);
    float texel[2];
    texelSize(size[0], size[1], texel);
    rux::Render::setParam2f(RUX_PARAM("uFormatTexelSize"), texel);
    rux::Render::setParam1i(RUX_PARAM("uFormatInputFlipY"), inputFormat.flipY ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uFormatOutputFlipY"), outputFormat.flipY ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uFormatFactor"), factor);
}

} // namespace qorv
