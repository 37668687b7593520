/*
 * Pairs the name of each of four diffusion classes with a pointer to its makeSubroutine instance,
 * handed over uncalled.
 */
#include "material/subroutines/SRDiffusion.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

void registerDiffusionClasses()
{
    // Name and template argument are spelt separately, so the compiler cannot catch a mismatch;
    // change both together.
    MaterialSubroutine::registerClass("SRDiffusionUnlit", &makeSubroutine<SRDiffusionUnlit>);
    MaterialSubroutine::registerClass("SRDiffusionLambertian", &makeSubroutine<SRDiffusionLambertian>);
    MaterialSubroutine::registerClass("SRDiffusionMicrofiber", &makeSubroutine<SRDiffusionMicrofiber>);
    MaterialSubroutine::registerClass("SRDiffusionShadowCatcher", &makeSubroutine<SRDiffusionShadowCatcher>);
}

}  // namespace qorv
