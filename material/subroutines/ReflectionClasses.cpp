#include "material/subroutines/SRReflectionHair.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

namespace {
template <class T>
SmartReference<MaterialSubroutine> make(const MaterialSubroutine::Init& init)
{
    return SmartReference<MaterialSubroutine>(new T(init));
}
}  // namespace

void registerReflectionClasses()
{
    MaterialSubroutine::registerClass("SRReflectionGGX", &make<SRReflectionGGX>);
    MaterialSubroutine::registerClass("SRReflectionAnisotropic", &make<SRReflectionAnisotropic>);
    MaterialSubroutine::registerClass("SRReflectionNewtonsRings", &make<SRReflectionNewtonsRings>);
    MaterialSubroutine::registerClass("SRReflectionHair", &make<SRReflectionHair>);
}

}  // namespace qorv
