// A fill channel's texture ("tTexture", point-sampled under the pixel as plain texture
// composites are) with the channel's adjustments (surfacetextureadjust.h), then blended
// over the backing. Where the texture is read (procedural.h's placement), repeating:
//   by UV: at frac(uv'), uv' the tiling, offset and rotation about the tile's centre;
//   over the meshes (EFFECT_POSITIONAL), with q the surface point in the projector's box
//   frame and n its normal there: Planar (SURFACE_PLANAR) at the UV placement of
//   q.xy + 0.5, repeating, or with "Clamp" (uSurfaceClampPlanar) transparent outside
//   0..1 (the box's face, as placed);
//   Tri-Planar the three axis projections frac(q.yz + 0.5), frac(q.xz + 0.5),
//   frac(q.xy + 0.5) weighted by |n.x|^k, |n.y|^k, |n.z|^k (normalised to sum 1) with
//   k = 16^(1 - f) for the projector's edge fade f (uTriPlanarFade, clamped to 0..1):
//   4 at the default 0.5, broad (k = 1) at 1; at 0 the dominant axis alone (ties to x,
//   then y), no blend at all. The normal n that weighs them is the surface's, tilted
//   toward the project's tangent-space Normal map when the pass reads one
//   (USE_INPUT_NORMAL with the mesh's tangents, EFFECT_TANGENTS):
//   n = normalize(lerp(N, normalize(t.x T + t.y B + t.z N), i)), t the map's texel under
//   the pixel in -1..1 (the stage's scale and bias, green flipped for a left-handed
//   map), N the surface's normal, T and B its tangent and bitangent made orthogonal to
//   N, i the projector's "Normal Map Influence" (uTriPlanarNormalInfluence, 0..1);
//   where the mesh has no tangents (or they lie along N) the surface normal stays.
#include "layerblend.h"
#include "layerfetch.h"
#include "procedural.h"
#include "surfacetextureadjust.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);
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
    vec3 q = procPlacedPoint(uv, world);
#ifdef SURFACE_PLANAR
    vec2 c = procPlacedUV(q.xy + vec2(0.5, 0.5));
    if (uSurfaceClampPlanar != 0 && (c.x < 0.0 || c.y < 0.0 || c.x >= 1.0 || c.y >= 1.0))
        return vec4(0.0, 0.0, 0.0, 0.0);
    return layerFetch(tTexture, frac(c));
#else
    normal = fillWeighingNormal(uv, normal, tangent, bitangent);
    vec3 n = normal.x * col0_xyz(uLayerProjectionMatrix) + normal.y * col1_xyz(uLayerProjectionMatrix) +
             normal.z * col2_xyz(uLayerProjectionMatrix);
    float len = length(n);
    n = len > 0.0 ? n / len : vec3(0.0, 0.0, 1.0);
    vec3 a = abs(n);
    vec3 w;
    float fade = saturate(uTriPlanarFade);
    if (fade <= 0.0)
        w = a.x >= a.y && a.x >= a.z ? vec3(1.0, 0.0, 0.0) : a.y >= a.z ? vec3(0.0, 1.0, 0.0) : vec3(0.0, 0.0, 1.0);
    else
        w = pow(max(a, vec3(1e-8, 1e-8, 1e-8)), exp2(4.0 * (1.0 - fade)));
    w /= max(w.x + w.y + w.z, 1e-8);
    return w.x * layerFetch(tTexture, frac(q.yz + vec2(0.5, 0.5))) +
           w.y * layerFetch(tTexture, frac(q.xz + vec2(0.5, 0.5))) +
           w.z * layerFetch(tTexture, frac(q.xy + vec2(0.5, 0.5)));
#endif
#else
    return layerFetch(tTexture, frac(procPlacedUV(uv)));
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
