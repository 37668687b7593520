/*
 * Pairs each of the four transmission class names, as material text writes them after
 * "SRTransmission =", with the factory that creates it, so registerTransmissionClasses has to run
 * before a material naming one is loaded.
 */
#include "material/subroutines/SRTransmission.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

void registerTransmissionClasses()
{
    MaterialSubroutine::registerClass("SRTransmissionRefraction", &makeSubroutine<SRTransmissionRefraction>);
    MaterialSubroutine::registerClass("SRTransmissionThinSurface", &makeSubroutine<SRTransmissionThinSurface>);
    MaterialSubroutine::registerClass("SRTransmissionSubsurfaceDiffusion", &makeSubroutine<SRTransmissionSubsurfaceDiffusion>);
    MaterialSubroutine::registerClass("SRTransmissionSubsurfaceScatter", &makeSubroutine<SRTransmissionSubsurfaceScatter>);
}

}  // namespace qorv
