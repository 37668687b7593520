/*
 * Registers the four reflectivity classes under the names that material text uses, as in "@Sub
 * SRReflectivity = SRReflectivityIOR", so renaming a string here would keep saved materials from
 * finding their class.
 */
#include "material/subroutines/SRReflectivity.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

void registerReflectivityClasses()
{
    MaterialSubroutine::registerClass("SRReflectivitySpecularMap", &makeSubroutine<SRReflectivitySpecularMap>);
    MaterialSubroutine::registerClass("SRReflectivityMetalnessMap", &makeSubroutine<SRReflectivityMetalnessMap>);
    MaterialSubroutine::registerClass("SRReflectivityMetalnessAdvanced", &makeSubroutine<SRReflectivityMetalnessAdvanced>);
    MaterialSubroutine::registerClass("SRReflectivityIOR", &makeSubroutine<SRReflectivityIOR>);
}

}  // namespace qorv
