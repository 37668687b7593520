#include "material/subroutines/SRSurface.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

namespace {
template <class T>
SmartReference<MaterialSubroutine> make(const MaterialSubroutine::Init& init)
{
    return SmartReference<MaterialSubroutine>(new T(init));
}
}  // namespace

void registerSurfaceClasses()
{
    MaterialSubroutine::registerClass("SRSurfaceNormalMap", &make<SRSurfaceNormalMap>);
    MaterialSubroutine::registerClass("SRSurfaceDetailNormalMap", &make<SRSurfaceDetailNormalMap>);
    MaterialSubroutine::registerClass("SRSurfaceBevel", &make<SRSurfaceBevel>);
}

}  // namespace qorv
