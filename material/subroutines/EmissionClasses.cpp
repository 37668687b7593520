/*
 * Registers the map, heat and fluorescent emissive classes by name, each with a factory that
 * builds it from an Init.
 */
#include "material/subroutines/SREmissive.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

template <class T>
static SmartReference<MaterialSubroutine> makeEmission(const MaterialSubroutine::Init& init)
{
    // T must derive from MaterialSubroutine and have a constructor that accepts an Init.
    return SmartReference<MaterialSubroutine>(new T(init));
}

void registerEmissionClasses()
{
    MaterialSubroutine::registerClass("SREmissiveMap", &makeEmission<SREmissiveMap>);
    MaterialSubroutine::registerClass("SREmissiveHeat", &makeEmission<SREmissiveHeat>);
    MaterialSubroutine::registerClass("SREmissiveFluorescent", &makeEmission<SREmissiveFluorescent>);
}

}  // namespace qorv
