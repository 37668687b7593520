/*
 * Registers the height, vector and parallax displacement classes under the names that material
 * text uses, so that a material can create them by name.
 */
#include "material/subroutines/SRDisplacement.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

void registerDisplacementClasses()
{
    MaterialSubroutine::registerClass("SRDisplacementHeight", &makeSubroutine<SRDisplacementHeight>);
    MaterialSubroutine::registerClass("SRDisplacementVector", &makeSubroutine<SRDisplacementVector>);
    MaterialSubroutine::registerClass("SRDisplacementParallaxMap", &makeSubroutine<SRDisplacementParallaxMap>);
}

}  // namespace qorv
