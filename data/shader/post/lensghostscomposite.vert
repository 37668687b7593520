// One ghost's grid vertex, fetched from the traced vertices by ghost and index. The
// sensor (semi-aperture uParams.y) fills the frame's height; the ghost fades out where
// the depth shows something in front of the light.

#include "lensflare.h"

vec3 uParams;       // aspect, sensor semi-aperture, aperture rotation (degrees)
vec3 uLightPos;     // screen position (xy, -1..1), view-space depth
vec4 uLightParams;  // colour, intensity
int uInstanceID;

USE_STRUCTUREDBUFFER(GhostVertex, bVertexBuffer);
USE_TEXTURE2D_NOSAMPLER(tDepth);
USE_SAMPLER(sDepth);

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec4, vColor)
    OUTPUT1(vec2, vApertureUV)
END_PARAMS
{
    GhostVertex v = bVertexBuffer[(uint)uInstanceID * 256u + vertexId % 256u];
    vec2 uvLight = uLightPos.xy * 0.5 + 0.5;
    float sceneDepth = textureWithSamplerLod(tDepth, sDepth, uvLight, 0.0).r;
    float visible = sceneDepth > 0.0 && sceneDepth < abs(uLightPos.z) * 0.999 ? 0.0 : 1.0;
    vColor = vec4(v.intensity.rgb * uLightParams.rgb * (uLightParams.w * visible), 1.0);
    float a = radians(uParams.z);
    vec2 d = v.positionUV.zw - 0.5;
    vApertureUV = vec2(cos(a) * d.x - sin(a) * d.y, sin(a) * d.x + cos(a) * d.y) + 0.5;
    vec2 p = v.positionUV.xy / uParams.y;
    OUT_POSITION = vec4(p.x / uParams.x, p.y, 0.5, 1.0);
}
