#include "material/subroutines/SRTransmission.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

namespace {
template <class T>
SmartReference<MaterialSubroutine> make(const MaterialSubroutine::Init& init)
{
    return SmartReference<MaterialSubroutine>(new T(init));
}
}  // namespace

void registerTransmissionClasses()
{
    MaterialSubroutine::registerClass("SRTransmissionRefraction", &make<SRTransmissionRefraction>);
    MaterialSubroutine::registerClass("SRTransmissionThinSurface", &make<SRTransmissionThinSurface>);
    MaterialSubroutine::registerClass("SRTransmissionSubsurfaceDiffusion", &make<SRTransmissionSubsurfaceDiffusion>);
    MaterialSubroutine::registerClass("SRTransmissionSubsurfaceScatter", &make<SRTransmissionSubsurfaceScatter>);
}

}  // namespace qorv
