/*
 * Ties the class name SRReflectionGlints to a factory, so that material text naming the class can
 * create the subroutine.
 */
#include "material/subroutines/SRReflectionGlints.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

void registerGlintsClasses()
{
    MaterialSubroutine::registerClass("SRReflectionGlints", [](const MaterialSubroutine::Init& init) {
        return SmartReference<MaterialSubroutine>(new SRReflectionGlints(init));
    });
}

}  // namespace qorv
