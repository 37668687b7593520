/*
 * Registers the three microsurface subroutine classes, pairing each class name with a
 * makeSubroutine instance of the same type so that materials can create them by name.
 */
#include "material/subroutines/SRMicrosurface.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

void registerMicrosurfaceClasses()
{
    MaterialSubroutine::registerClass("SRMicrosurfaceGlossMap", &makeSubroutine<SRMicrosurfaceGlossMap>);
    MaterialSubroutine::registerClass("SRMicrosurfaceRoughnessMap", &makeSubroutine<SRMicrosurfaceRoughnessMap>);
    MaterialSubroutine::registerClass("SRMicrosurfaceAdvancedMap", &makeSubroutine<SRMicrosurfaceAdvancedMap>);
}

}  // namespace qorv
