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
//   n = normalize(lerp(N, normalize(t.x T + t.y B + t.z N), i)), t the map's texel under
//   the pixel in -1..1 (the stage's scale and bias, green flipped for a left-handed
//   map), N the surface's normal, T and B its tangent and bitangent made orthogonal to
//   N, i the projector's "Normal Map Influence" (uTriPlanarNormalInfluence, 0..1);
//   where the mesh has no tangents (or they lie along N) the surface normal stays.
#include "layerblend.h"
#include "layersample.h"
#include "procedural.h"
#include "surfaceprojectedread.h"
#include "surfacetextureadjust.h"

USE_TEXTURE2D(tTexture);
int uSurfaceClampPlanar;
float uTriPlanarFade;
float uTriPlanarNormalInfluence;
#if defined(USE_INPUT_NORMAL) && defined(EFFECT_TANGENTS)
USE_TEXTURE2D_NOSAMPLER(tInputMapINPUT_NORMAL);
vec4 uInputScaleINPUT_NORMAL;
vec4 uInputBiasINPUT_NORMAL;
#endif

// The normal that weighs the tri-planar projections (see the header).
vec3 fillWeighingNormal(vec2 uv, vec3 normal, vec3 tangent, vec3 bitangent)
{
#if defined(USE_INPUT_NORMAL) && defined(EFFECT_TANGENTS)
    float i = saturate(uTriPlanarNormalInfluence);
    float ln = length(normal);
    vec3 n = ln > 0.0 ? normal / ln : vec3(0.0, 0.0, 0.0);
    // The interpolated frame made orthogonal to the normal again (Gram-Schmidt).
    vec3 T = tangent - n * dot(n, tangent), B = bitangent - n * dot(n, bitangent);
    float lt = length(T), lb = length(B);
    if (i > 0.0 && ln > 0.0 && lt > 1e-6 && lb > 1e-6) {
        uint w, h;
        tInputMapINPUT_NORMAL.GetDimensions(w, h);
        int2 q = clamp(int2(floor(uv * vec2((float)w, (float)h))), int2(0, 0), int2((int)w - 1, (int)h - 1));
        vec3 t = tInputMapINPUT_NORMAL.Load(int3(q, 0)).xyz * uInputScaleINPUT_NORMAL.xyz + uInputBiasINPUT_NORMAL.xyz;
        vec3 m = t.x * (T / lt) + t.y * (B / lb) + t.z * n;
        float lm = length(m);
        if (lm > 0.0)
            return normalize(lerp(n, m / lm, i));
    }
#endif
    return normal;
}

vec4 fillTextureAt(vec2 uv, vec3 world, vec3 normal, vec3 tangent, vec3 bitangent)
{
#ifdef EFFECT_POSITIONAL
#ifndef SURFACE_PLANAR
    normal = fillWeighingNormal(uv, normal, tangent, bitangent);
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
