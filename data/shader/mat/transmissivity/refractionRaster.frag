#include "data/shader/mat/matCommon.h"

// Refraction's parameters in the raster passes. The raster renderer draws refractive
// meshes after the opaque scene (composite hint 1), sampling a copy of it; the shadow
// passes let a masked share of the light through.

#define MAT_HAS_TRANSMISSION_PARAMS 1

static float RefractionShadowTransmittance;

void matTransmission(inout MaterialState m, uint rec)
{
    RefractionParams(m, rec);
    // Light passing through at normal incidence, for shadow maps: the mask times the
    // tint's average, less the Fresnel reflection.
    float s = (m.ior - 1.0) / (m.ior + 1.0);
    RefractionShadowTransmittance = RefractionMask * (1.0 - s * s) *
                                    saturate(dot(m.transmission, float3(0.3333, 0.3333, 0.3334)));
}
