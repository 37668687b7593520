#pragma once

// Registration of the shading subroutine classes with the class registry, one function
// per family; the registry calls registerSubroutineClasses once, before its first use.

#include "material/MaterialSubroutine.h"

namespace qorv {

// The registry's factory for a class.
template <class T>
SmartReference<MaterialSubroutine> makeSubroutine(const MaterialSubroutine::Init& init)
{
    return SmartReference<MaterialSubroutine>(new T(init));
}

void registerSubroutineClasses();

void registerDisplacementClasses();
void registerSurfaceClasses();
void registerTextureClasses();
void registerAlbedoClasses();
void registerDiffusionClasses();
void registerTransmissionClasses();
void registerReflectionClasses();
void registerGlintsClasses();
void registerMicrosurfaceClasses();
void registerReflectivityClasses();
void registerEmissionClasses();
void registerOcclusionClasses();
void registerTransparencyClasses();
void registerMergeClasses();

}  // namespace qorv
