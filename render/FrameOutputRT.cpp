#include "render/FrameOutputRT.h"

namespace qorv {

void FrameOutputRT::prepareShader(ShaderResourceDesc& desc) const
{
    if (radianceTexture)
        desc.defines.emplace_back("RT_RADIANCE_TEXTURE");
}

}  // namespace qorv
