// The vector layer's Brush strokes: the coverage the layer's brush painted along its
// shapes (tSplineStrokeMask, one mask a tile, row 0 at v = 0) lays the layer's colour
// (uSplineColor) or, with SPLINE_MATERIAL_TEXTURE, its texture or material value drawn
// over the tile's UV square (tSplineMaterial) at the texel's UV; the material's alpha
// takes from the coverage; with SPLINE_MATERIAL_POSITIONAL the channel's texture itself
// laid by position (splinematerial.h).
//
// PROJECTED_SPLINE: the strokes were painted on a decal spline's plane into one mask
// over the square uSplinePlaneRect (plane minimum x, y, then maximum; row 0 at its
// minimum y): each texel reads the mask where its surface point lies on the plane
// (uSplineViewMatrix takes world positions to the plane's space), weighed by the
// plane's reach (splineplane.h); outside the square nothing is laid.
#include "data/shader/paint/layer/layerblend.h"
#include "splinesample.h"

vec4 uSplineColor;
USE_TEXTURE2D_NOSAMPLER(tSplineStrokeMask);
#ifdef SPLINE_MATERIAL_TEXTURE
USE_TEXTURE2D(tSplineMaterial);
#include "splinematerial.h"
#endif
#ifdef PROJECTED_SPLINE
mat4 uSplineViewMatrix;
vec4 uSplineDecalDepth;
vec4 uSplinePlaneRect;
#include "splineplane.h"
#endif

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec3, vWorldPosition)
    INPUT2(vec3, vWorldNormal)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 texel = int2(IN_POSITION.xy);
    uint w, h;
    tSplineStrokeMask.GetDimensions(w, h);
    vec2 maskUV = vTexCoord;
    float weight = 1.0;
#ifdef PROJECTED_SPLINE
    vec2 q = mul(uSplineViewMatrix, vec4(vWorldPosition, 1.0)).xy;
    vec2 extent = uSplinePlaneRect.zw - uSplinePlaneRect.xy;
    maskUV = (q - uSplinePlaneRect.xy) / max(extent, vec2(1e-8, 1e-8));
    if (any(maskUV < vec2(0.0, 0.0)) || any(maskUV > vec2(1.0, 1.0)))
        weight = 0.0;
    else
        weight = splinePlaneWeight(uSplineViewMatrix, vWorldPosition, vWorldNormal);
#endif
    int2 at = clamp(int2(maskUV * vec2((float)w, (float)h)), int2(0, 0), int2((int)w - 1, (int)h - 1));
    float coverage = saturate(tSplineStrokeMask.Load(int3(at, 0)).r) * weight;
    vec3 laid = uSplineColor.rgb;
#ifdef SPLINE_MATERIAL_TEXTURE
    if (coverage > 0.0) {
        vec4 material;
#ifdef SPLINE_MATERIAL_POSITIONAL
        material =
            splineMaterialPlaced(tSplineMaterial, tSplineMaterial__samp, vTexCoord, vWorldPosition, vWorldNormal);
#else
        SPLINE_SAMPLE_WRAPPED(tSplineMaterial, vTexCoord, material)
#endif
        laid = material.rgb;
        coverage *= saturate(material.a);
    }
#endif
    vec4 content = vec4(laid, coverage);
    LAYER_STORE(texel, layerBlend(LAYER_BLEND, layerBacking(texel), content, layerWeight(texel)));
}
