#include "material/subroutines/SRTexture.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

namespace {
template <class T>
SmartReference<MaterialSubroutine> make(const MaterialSubroutine::Init& init)
{
    return SmartReference<MaterialSubroutine>(new T(init));
}
}  // namespace

void registerTextureClasses()
{
    MaterialSubroutine::registerClass("SRTextureUv", &make<SRTextureUv>);
    MaterialSubroutine::registerClass("SRTextureUdim", &make<SRTextureUdim>);
    MaterialSubroutine::registerClass("SRTextureTriplanar", &make<SRTextureTriplanar>);
}

}  // namespace qorv
