/*
 * Registers the three texture subroutine classes under the names that material text uses to select
 * one, each paired with its factory function.
 */
#include "material/subroutines/SRTexture.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

void registerTextureClasses()
{
    MaterialSubroutine::registerClass("SRTextureUv", &makeSubroutine<SRTextureUv>);
    MaterialSubroutine::registerClass("SRTextureUdim", &makeSubroutine<SRTextureUdim>);
    MaterialSubroutine::registerClass("SRTextureTriplanar", &makeSubroutine<SRTextureTriplanar>);
}

}  // namespace qorv
