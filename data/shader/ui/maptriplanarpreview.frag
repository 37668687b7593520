// One texture projected along the projector's three axes and blended by the normal, as
// the material's triplanar texture mode projects it (the same planes, edge fade and
// texture transform).
#include "data/shader/ui/mappreview.h"

USE_TEXTURE2D(tMap);
int uChannelCount;
float2 uMapSize;
float4 uMaterialUvScaleBias;
float2 uMaterialUvRotation;
float uMaterialTriplanarFade;

float2 mapTriplanarUV(float2 uv)
{
    uv = uv * uMaterialUvScaleBias.xy + uMaterialUvScaleBias.zw;
    return float2(uv.x * uMaterialUvRotation.x - uv.y * uMaterialUvRotation.y,
                  uv.x * uMaterialUvRotation.y + uv.y * uMaterialUvRotation.x);
}

BEGIN_PARAMS
    INPUT0(vec3, vProjectorPosition)
    INPUT1(vec3, vProjectorNormal)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float3 p = vProjectorPosition;
    float fade = saturate(uMaterialTriplanarFade);
    float sharpness = 2.0 / (fade * 1.25 + 0.015);
    float3 w = pow(abs(vProjectorNormal) + 1e-5, float3(sharpness, sharpness, sharpness));
    w = w / max(w.x + w.y + w.z, 1e-6);
    float2 uvX = mapTriplanarUV(p.zy + 0.5);
    float2 uvY = mapTriplanarUV(p.xz + 0.5);
    float2 uvZ = mapTriplanarUV(p.xy + 0.5);
    float4 c = w.x * texture2D(tMap, uvX) + w.y * texture2D(tMap, uvY) + w.z * texture2D(tMap, uvZ);
    c = mapPreviewTexel(c, uChannelCount);
    // The triplanar preview has no checker background: transparent texels show black.
    OUT_COLOR0 = mapPreviewOver(c, uvZ, uMapSize, false);
}
