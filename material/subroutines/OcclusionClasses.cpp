/*
 * Registers the occlusion map subroutine by name, with a factory lambda that wraps each new
 * instance in a SmartReference.
 */
#include "material/subroutines/SROcclusionMap.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

void registerOcclusionClasses()
{
    MaterialSubroutine::registerClass("SROcclusionMap", [](const MaterialSubroutine::Init& init) {
        return SmartReference<MaterialSubroutine>(new SROcclusionMap(init));
    });
}

}  // namespace qorv
