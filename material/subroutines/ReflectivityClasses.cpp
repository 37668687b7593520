#include "material/subroutines/SRReflectivity.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

namespace {
template <class T>
SmartReference<MaterialSubroutine> make(const MaterialSubroutine::Init& init)
{
    return SmartReference<MaterialSubroutine>(new T(init));
}
}  // namespace

void registerReflectivityClasses()
{
    MaterialSubroutine::registerClass("SRReflectivitySpecularMap", &make<SRReflectivitySpecularMap>);
    MaterialSubroutine::registerClass("SRReflectivityMetalnessMap", &make<SRReflectivityMetalnessMap>);
    MaterialSubroutine::registerClass("SRReflectivityMetalnessAdvanced", &make<SRReflectivityMetalnessAdvanced>);
    MaterialSubroutine::registerClass("SRReflectivityIOR", &make<SRReflectivityIOR>);
}

}  // namespace qorv
