// Texture export: albedo with coverage, then normal and roughness, in texture space.
// With MATERIAL_EXPORT_MAPS the pass fills the web viewer's eight flat maps instead
// (drawn without a mesh, so the normal is the tangent-space normal):
//   0 albedo, alpha opacity            4 subsurface scatter colour
//   1 reflectivity (F0), alpha gloss   5 translucency (transmitted colour)
//   2 normal, alpha occlusion          6 sheen colour, alpha refraction mask
//   3 emissive colour                  7 anisotropy direction (tangent space), alpha strength
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

#ifdef MATERIAL_EXPORT_MAPS
#define MAT_MERGE_OUTPUTS 8

void matMergeMainMaps(inout MaterialState m, inout float4 o0, inout float4 o1, inout float4 o2, inout float4 o3,
                      inout float4 o4, inout float4 o5, inout float4 o6, inout float4 o7)
{
    matEvaluateSurface(m);
    o0 = saturate(float4(m.albedo, m.alpha));
    o1 = saturate(float4(m.specular, 1.0 - m.roughness));
    o2 = saturate(float4(matEncodeNormal(m.normal), m.occlusion));
    o3 = saturate(float4(m.emissive, 1.0));
    o4 = saturate(float4(m.scatterColor, 1.0));
    o5 = saturate(float4(m.transmission, 1.0));
    // Refraction where light is transmitted at all.
    o6 = saturate(float4(m.sheen, max(m.transmission.x, max(m.transmission.y, m.transmission.z))));
    o7 = saturate(float4(matEncodeNormal(m.anisotropyDirection), abs(m.anisotropy)));
}
#else
#define MAT_MERGE_OUTPUTS 2

void matMergeMain(inout MaterialState m, inout float4 o0, inout float4 o1)
{
    matEvaluateSurface(m);
    o0 = float4(m.albedo, m.alpha);
    o1 = float4(matEncodeNormal(m.normal), m.roughness);
}
#endif
