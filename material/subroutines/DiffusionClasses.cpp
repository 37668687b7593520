#include "material/subroutines/SRDiffusion.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

namespace {
template <class T>
SmartReference<MaterialSubroutine> make(const MaterialSubroutine::Init& init)
{
    return SmartReference<MaterialSubroutine>(new T(init));
}
}  // namespace

void registerDiffusionClasses()
{
    MaterialSubroutine::registerClass("SRDiffusionUnlit", &make<SRDiffusionUnlit>);
    MaterialSubroutine::registerClass("SRDiffusionLambertian", &make<SRDiffusionLambertian>);
    MaterialSubroutine::registerClass("SRDiffusionMicrofiber", &make<SRDiffusionMicrofiber>);
    MaterialSubroutine::registerClass("SRDiffusionShadowCatcher", &make<SRDiffusionShadowCatcher>);
}

}  // namespace qorv
