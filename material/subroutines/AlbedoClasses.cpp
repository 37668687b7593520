/*
 * Registers the three albedo subroutines under the names that select them in a material's text, so
 * those strings must match saved materials.
 */
#include "material/subroutines/SRAlbedo.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

void registerAlbedoClasses()
{
    MaterialSubroutine::registerClass("SRAlbedoMap", &makeSubroutine<SRAlbedoMap>);
    MaterialSubroutine::registerClass("SRAlbedoVertex", &makeSubroutine<SRAlbedoVertex>);
    MaterialSubroutine::registerClass("SRAlbedoGradientMap", &makeSubroutine<SRAlbedoGradientMap>);
}

}  // namespace qorv
