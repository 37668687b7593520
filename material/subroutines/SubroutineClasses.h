#pragma once

// Registration of the shading subroutine classes with the class registry, one function
// per family; the registry calls registerSubroutineClasses once, before its first use.

namespace qorv {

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
