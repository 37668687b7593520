#include "material/subroutines/SRMicrosurface.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

namespace {
template <class T>
SmartReference<MaterialSubroutine> make(const MaterialSubroutine::Init& init)
{
    return SmartReference<MaterialSubroutine>(new T(init));
}
}  // namespace

void registerMicrosurfaceClasses()
{
    MaterialSubroutine::registerClass("SRMicrosurfaceGlossMap", &make<SRMicrosurfaceGlossMap>);
    MaterialSubroutine::registerClass("SRMicrosurfaceRoughnessMap", &make<SRMicrosurfaceRoughnessMap>);
    MaterialSubroutine::registerClass("SRMicrosurfaceAdvancedMap", &make<SRMicrosurfaceAdvancedMap>);
}

}  // namespace qorv
