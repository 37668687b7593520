// The scratch (wear) mask: curvature edges, joined by occlusion, a scratch texture and
// a grunge texture, each shaped by its own intensity, contrast and invert and joined by
// its blend mode (17: switched off):
//   shape(x, i, k, inv) = saturate((x i - 0.5) k + 0.5), 1 - that when inv
//   d = hasCurvature ? shape(max(curv - 0.5, 0) 2 (1 + edgeThick), edgeI, edgeK, false) : 0
//   d = blend(occMode, d, shape(AO, occI, occK, false))
//   d = blend(sctMode, d, shape(scratch(Ts uv).r, sctI, sctK, sctInv))
//   d = blend(grgMode, d, shape(grunge(Tg uv).r, grgI, grgK, grgInv))
//   v = shape(d, uWearIntensity, uWearContrast, uInvert); intermediate = v (the post
//   pass sharpens or reads its blur, then maps it through the ramp: effectpostprocessor.frag)
// blend(m, a, b) is the layer blend of one component; the textures repeat at
// T(uv) = s (R(uv - 0.5) + 0.5) for their scale s and rotation R.
#include "layerblend.h"
#include "effectmapped.h"

float uOcclusionContrast;
int uOcclusionMode;
float uOcclusionIntensity;
float uEdgeContrast;
float uEdgeThickness;
float uEdgeIntensity;
USE_TEXTURE2D_NOSAMPLER(tScratch);
float uScratchContrast;
int uScratchInvert;
int uScratchMode;
vec4 uScratchAxes;
vec2 uScratchOffset;
float uScratchIntensity;
int uHasScratch;
USE_TEXTURE2D_NOSAMPLER(tGrunge);
float uGrungeContrast;
int uGrungeInvert;
int uGrungeMode;
vec4 uGrungeAxes;
vec2 uGrungeOffset;
float uGrungeIntensity;
int uHasGrunge;
int uInvert;
float uWearIntensity;
float uWearContrast;
vec2 uCurvatureRemap;
int uHasCurvature;
int uHasAO;
USE_TEXTURE2D_NOSAMPLER(tWearAO);
USE_TEXTURE2D_NOSAMPLER(tWearCurvature);

float wearShape(float x, float i, float k, int inv)
{
    float v = saturate((x * i - 0.5) * k + 0.5);
    return inv != 0 ? 1.0 - v : v;
}

vec4 wearLoad(Texture2D map, vec2 uv)
{
    uint w, h;
    map.GetDimensions(w, h);
    int2 q = int2(floor(frac(uv) * vec2((float)w, (float)h)));
    q = clamp(q, int2(0, 0), int2((int)w - 1, (int)h - 1));
    return map.Load(int3(q, 0));
}

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    vec2 uv = saturate(vTexCoord);
    float d = 0.0;
    if (uHasCurvature != 0) {
        float m = wearLoad(tWearCurvature, uv).x * (uCurvatureRemap.y - uCurvatureRemap.x) + uCurvatureRemap.x;
        d = wearShape(max(m - 0.5, 0.0) * 2.0 * (1.0 + uEdgeThickness), uEdgeIntensity, uEdgeContrast, 0);
    }
    if (uOcclusionMode != 17 && uHasAO != 0)
        d = layerBlendComponent(uOcclusionMode, d,
                                wearShape(wearLoad(tWearAO, uv).x, uOcclusionIntensity, uOcclusionContrast, 0));
    if (uScratchMode != 17 && uHasScratch != 0) {
        vec2 t = vec2(dot(uv, uScratchAxes.xy), dot(uv, uScratchAxes.zw)) + uScratchOffset;
        d = layerBlendComponent(uScratchMode, d,
                                wearShape(wearLoad(tScratch, t).x, uScratchIntensity, uScratchContrast, uScratchInvert));
    }
    if (uGrungeMode != 17 && uHasGrunge != 0) {
        vec2 t = vec2(dot(uv, uGrungeAxes.xy), dot(uv, uGrungeAxes.zw)) + uGrungeOffset;
        d = layerBlendComponent(uGrungeMode, d,
                                wearShape(wearLoad(tGrunge, t).x, uGrungeIntensity, uGrungeContrast, uGrungeInvert));
    }
    float v = wearShape(d, uWearIntensity, uWearContrast, uInvert);
    LAYER_STORE(p, vec4(v, v, v, 1.0));
}
