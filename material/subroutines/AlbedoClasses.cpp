#include "material/subroutines/SRAlbedo.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

namespace {
template <class T>
SmartReference<MaterialSubroutine> make(const MaterialSubroutine::Init& init)
{
    return SmartReference<MaterialSubroutine>(new T(init));
}
}  // namespace

void registerAlbedoClasses()
{
    MaterialSubroutine::registerClass("SRAlbedoMap", &make<SRAlbedoMap>);
    MaterialSubroutine::registerClass("SRAlbedoVertex", &make<SRAlbedoVertex>);
    MaterialSubroutine::registerClass("SRAlbedoGradientMap", &make<SRAlbedoGradientMap>);
}

}  // namespace qorv
