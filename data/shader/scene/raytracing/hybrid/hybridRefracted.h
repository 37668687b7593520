#ifndef HYBRID_REFRACTED_H
#define HYBRID_REFRACTED_H

// The refracted light of the frame as the refraction rays leave it
// (traceHybridRefraction.comp) and the resolve labels it
// (resolveRefractionObjectId.comp), below Full Quality with the light the transmission
// write passes on added (hybridRadianceCopy.comp): rgb what a surface that lets light through shows
// behind it and off its face, alpha the label of the sub-mesh the pixel's first hit is
// (its geometry index + 1), 0 where the first hit lets no light through. The filter
// keeps that light on its own surfaces: a glass pixel's light is of another kind than
// its neighbours', and blurring the two together would smear the view behind the glass
// over the surfaces around it.
USE_TEXTURE2D_NOSAMPLER(tRefraction);

float hybridRefractionLabel(uint geometry) { return float(min(geometry, 2047u) + 1u); }

// Whether the first hit of pixel `q` lets light through (as the label says).
bool hybridFilterRefracts(int2 q) { return tRefraction.Load(int3(q, 0)).a > 0.5; }

#endif
