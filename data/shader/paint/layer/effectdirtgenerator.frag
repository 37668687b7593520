// The dirt mask: occlusion, joined by crevices (curvature), facing (normals) and a
// grunge texture, each shaped by its own intensity, contrast and invert and joined by
// its blend mode (17: switched off, as for a map the tile lacks):
//   shape(x, i, k, inv) = saturate((x i - 0.5) k + 0.5), 1 - that when inv
//   d = hasAO ? shape(AO, occI, occK, occInv) : 0
//   d = blend(crvMode, d, shape(|curv - 0.5| 2 crvThick, crvI, crvK, crvInv))
//   d = blend(dirMode, d, shape(0.5 + 0.5 dot(n, uDirection), dirI, dirK, false))
//   d = blend(grgMode, d, shape(grunge(T uv).r, grgI, grgK, grgInv))
//   v = shape(d, uDirtIntensity, uDirtContrast, uInvert); scratch = v (the post pass
//   sharpens or reads its blur, then maps it through the ramp: effectpostprocessor.frag)
// blend(m, a, b) is the layer blend of one component (layerBlendComponent). The grunge
// is read, repeating, at T(uv) = s (R(uv - 0.5) + 0.5) for its scale s and rotation R,
// given as uGrungeAxes and uGrungeOffset.
#include "layerblend.h"
#include "effectmapped.h"

int uInvert;
float uOcclusionContrast;
float uOcclusionIntensity;
int uOcclusionInvert;
int uCreviceMode;
vec2 uCurvatureRemap;
float uCreviceContrast;
float uCreviceThickness;
int uCreviceInvert;
float uCreviceIntensity;
float uDirectionContrast;
int uDirectionMode;
vec3 uDirection;
float uDirectionIntensity;
int uHasNormal;
int uHasNormalObject;
int uHasCurvature;
int uHasAO;
int uHasGrunge;
USE_TEXTURE2D_NOSAMPLER(tGrunge);
float uGrungeContrast;
int uGrungeInvert;
float uDirtIntensity;
float uDirtContrast;
int uGrungeMode;
vec4 uGrungeAxes;  // t.x = (x, y) . axes.xy + offset.x, t.y = (x, y) . axes.zw + offset.y
vec2 uGrungeOffset;
float uGrungeIntensity;
USE_TEXTURE2D_NOSAMPLER(tDirtAO);
USE_TEXTURE2D_NOSAMPLER(tDirtCurvature);
USE_TEXTURE2D_NOSAMPLER(tDirtNormal);

float dirtShape(float x, float i, float k, int inv)
{
    float v = saturate((x * i - 0.5) * k + 0.5);
    return inv != 0 ? 1.0 - v : v;
}

vec4 dirtLoad(Texture2D map, vec2 uv)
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
    float d = uHasAO != 0 ? dirtShape(dirtLoad(tDirtAO, uv).x, uOcclusionIntensity, uOcclusionContrast, uOcclusionInvert) : 0.0;
    if (uCreviceMode != 17 && uHasCurvature != 0) {
        float m = dirtLoad(tDirtCurvature, uv).x * (uCurvatureRemap.y - uCurvatureRemap.x) + uCurvatureRemap.x;
        float c = dirtShape(abs(m - 0.5) * 2.0 * uCreviceThickness, uCreviceIntensity, uCreviceContrast, uCreviceInvert);
        d = layerBlendComponent(uCreviceMode, d, c);
    }
    if (uDirectionMode != 17 && (uHasNormal != 0 || uHasNormalObject != 0)) {
        vec3 n = dirtLoad(tDirtNormal, uv).xyz * 2.0 - 1.0;
        float len = length(n);
        n = len > 0.0 ? n / len : vec3(0.0, 0.0, 1.0);
        float f = dirtShape(0.5 + 0.5 * dot(n, uDirection), uDirectionIntensity, uDirectionContrast, 0);
        d = layerBlendComponent(uDirectionMode, d, f);
    }
    if (uGrungeMode != 17 && uHasGrunge != 0) {
        vec2 t = vec2(dot(uv, uGrungeAxes.xy), dot(uv, uGrungeAxes.zw)) + uGrungeOffset;
        float g = dirtShape(dirtLoad(tGrunge, t).x, uGrungeIntensity, uGrungeContrast, uGrungeInvert);
        d = layerBlendComponent(uGrungeMode, d, g);
    }
    float v = dirtShape(d, uDirtIntensity, uDirtContrast, uInvert);
    LAYER_STORE(p, vec4(v, v, v, 1.0));
}
