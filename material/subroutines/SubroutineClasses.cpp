/*
 * Runs every family's registration function in a fixed sequence; a new family needs its own call
 * in this list, or this function will not register its classes.
 */
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

void registerSubroutineClasses()
{
    registerDisplacementClasses();
    registerSurfaceClasses();
    registerTextureClasses();
    registerAlbedoClasses();
    registerDiffusionClasses();
    registerTransmissionClasses();
    registerReflectionClasses();
    registerGlintsClasses();
    registerMicrosurfaceClasses();
    registerReflectivityClasses();
    registerEmissionClasses();
    registerOcclusionClasses();
    registerTransparencyClasses();
    registerMergeClasses();
}

}  // namespace qorv
