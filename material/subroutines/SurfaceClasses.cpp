/*
 * Registers the three surface shading classes under their names, each with its maker function, so
 * that they can be created by name.
 */
#include "material/subroutines/SRSurface.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

void registerSurfaceClasses()
{
    MaterialSubroutine::registerClass("SRSurfaceNormalMap", &makeSubroutine<SRSurfaceNormalMap>);
    MaterialSubroutine::registerClass("SRSurfaceDetailNormalMap", &makeSubroutine<SRSurfaceDetailNormalMap>);
    MaterialSubroutine::registerClass("SRSurfaceBevel", &makeSubroutine<SRSurfaceBevel>);
}

}  // namespace qorv
