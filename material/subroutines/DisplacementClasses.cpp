#include "material/subroutines/SRDisplacement.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

namespace {
template <class T>
SmartReference<MaterialSubroutine> make(const MaterialSubroutine::Init& init)
{
    return SmartReference<MaterialSubroutine>(new T(init));
}
}  // namespace

void registerDisplacementClasses()
{
    MaterialSubroutine::registerClass("SRDisplacementHeight", &make<SRDisplacementHeight>);
    MaterialSubroutine::registerClass("SRDisplacementVector", &make<SRDisplacementVector>);
    MaterialSubroutine::registerClass("SRDisplacementParallaxMap", &make<SRDisplacementParallaxMap>);
}

}  // namespace qorv
