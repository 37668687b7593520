/*
 * Registers four reflection subroutine classes under string names, each paired with a
 * makeSubroutine instantiation for the same type, so a class can be made from its name.
 */
#include "material/subroutines/SRReflectionHair.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

void registerReflectionClasses()
{
    MaterialSubroutine::registerClass("SRReflectionGGX", &makeSubroutine<SRReflectionGGX>);
    MaterialSubroutine::registerClass("SRReflectionAnisotropic", &makeSubroutine<SRReflectionAnisotropic>);
    MaterialSubroutine::registerClass("SRReflectionNewtonsRings", &makeSubroutine<SRReflectionNewtonsRings>);
    MaterialSubroutine::registerClass("SRReflectionHair", &makeSubroutine<SRReflectionHair>);
}

}  // namespace qorv
