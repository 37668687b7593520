// A fill channel's texture ("tTexture") with the channel's adjustments
// (surfacetextureadjust.h), then blended over the backing. The texture is read filtered
// through its own sampler (layersample.h), repeating, where procedural.h's placement
// puts it:
//   by UV: at frac(uv'), uv' the tiling, offset and rotation about the tile's centre;
//   over the meshes (EFFECT_POSITIONAL), Planar or Tri-Planar as
//   surfaceprojectedread.h says, with the projector's "Clamp" (uSurfaceClampPlanar) and
//   edge fade (uTriPlanarFade). The normal that weighs the tri-planar projections is
//   the surface's, tilted toward the project's tangent-space Normal map when the pass
//   reads one (USE_INPUT_NORMAL with the mesh's tangents, EFFECT_TANGENTS):
//   surfaceweighingnormal.h, i the projector's "Normal Map Influence"
//   (uTriPlanarNormalInfluence, 0..1).
#include "layerblend.h"
#include "layersample.h"
#include "procedural.h"
#include "surfaceprojectedread.h"
#include "surfacetextureadjust.h"
#include "surfaceweighingnormal.h"

USE_TEXTURE2D(tTexture);
int uSurfaceClampPlanar;
float uTriPlanarFade;
float uTriPlanarNormalInfluence;

vec4 fillTextureAt(vec2 uv, vec3 world, vec3 normal, vec3 tangent, vec3 bitangent)
{
#ifdef EFFECT_POSITIONAL
#ifndef SURFACE_PLANAR
    normal = surfaceWeighingNormal(uv, normal, tangent, bitangent, uTriPlanarNormalInfluence);
#endif
    return surfaceProjectedRead(tTexture, tTexture__samp, procPlacedPoint(uv, world), normal, uSurfaceClampPlanar,
                                uTriPlanarFade);
#else
    return LAYER_SAMPLE_REPEAT(tTexture, procPlacedUV(uv));
#endif
}

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec3, vWorldPosition)
    INPUT2(vec3, vWorldNormal)
#ifdef EFFECT_TANGENTS
    INPUT3(vec3, vWorldTangent)
    INPUT4(vec3, vWorldBitangent)
#endif
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
#ifdef EFFECT_TANGENTS
    vec4 t = fillTextureAt(vTexCoord, vWorldPosition, vWorldNormal, vWorldTangent, vWorldBitangent);
#else
    vec4 t = fillTextureAt(vTexCoord, vWorldPosition, vWorldNormal, vec3(0.0, 0.0, 0.0), vec3(0.0, 0.0, 0.0));
#endif
    vec4 content = surfaceTextureAdjust(t);
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
