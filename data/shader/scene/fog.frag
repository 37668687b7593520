// Height fog over the lit image, one pass per fog volume and light kind: FOG_IBL
// scatters the sky's light, FOG_DIR / FOG_SPOT / FOG_OMNI one scene light (with
// FOG_SHADOWS through its shadow map). The pass integrates the fog's density along the
// view ray from the near plane to the surface (or through the scene sphere where the
// ray hits nothing) and writes premultiplied colour with the fog's coverage as alpha;
// light passes add light only (alpha 0).
//
// Density at height y: uFogDensity between low and fade start, thinning linearly to 0
// at fade end, none outside low..high (uFogBounds = low, fade start, fade end, high).

USE_TEXTURE2D_NOSAMPLER(tScreenDepth);  // linear view-axis depth, scene units; 0 (or 1e30 and beyond, as traced
                                        // first hits mark it) where empty

vec3 uFogColor;
float uFogOpacity;
float uFogDensity;
float uFogIntensity;
vec4 uFogBounds;
vec4 uViewRect;  // 1 / width, 1 / height, -x, -y of the view rectangle
float uFlip;     // -1 where texture rows start at the top
mat4 uUnproject;  // clip to view
mat4 uInvViewMatrix;
mat4 uLightMatrix;  // world to sky
vec4 uFogLightSphere[9];

#ifndef FOG_IBL
struct FogLightRecord {
    uint4 a;  // position or direction xyz, shape sizes
    uint4 b;  // axes
    uint4 c;  // colour and flags, intensity, cone terms, gel
};
USE_STRUCTUREDBUFFER(FogLightRecord, bLightData);
int uLightIndex;
float uInvRadius;
vec4 uSpotParams;  // -direction, cos^2 of the half cone (0: no cone)
float uFrameRandom;
vec4 uSceneSphere;  // centre, squared radius
#ifdef FOG_SHADOWS
USE_TEXTURE2D(tShadowMap);
float uShadowIndex;
mat4 uShadowMatrix;
mat4 uShadowProjection;
#endif
#endif

#define FOG_STEPS 24

float fogHeightDensity(float y)
{
    if (y < uFogBounds.x || y > uFogBounds.w)
        return 0.0;
    if (y <= uFogBounds.y)
        return 1.0;
    float range = max(uFogBounds.z - uFogBounds.y, 1e-6);
    return saturate(1.0 - (y - uFogBounds.y) / range);
}

vec3 fogViewPoint(vec2 ndc, float z)
{
    vec4 p = mul(uUnproject, vec4(ndc, z, 1.0));
    return p.xyz / p.w;
}

// Evaluates the nine-coefficient lighting in a (sky-space) direction.
vec3 fogSkyLight(vec3 d)
{
    vec3 r = uFogLightSphere[0].rgb * 0.282095;
    r += uFogLightSphere[1].rgb * (0.488603 * d.y);
    r += uFogLightSphere[2].rgb * (0.488603 * d.z);
    r += uFogLightSphere[3].rgb * (0.488603 * d.x);
    r += uFogLightSphere[4].rgb * (1.092548 * d.x * d.y);
    r += uFogLightSphere[5].rgb * (1.092548 * d.y * d.z);
    r += uFogLightSphere[6].rgb * (0.315392 * (3.0 * d.z * d.z - 1.0));
    r += uFogLightSphere[7].rgb * (1.092548 * d.x * d.z);
    r += uFogLightSphere[8].rgb * (0.546274 * (d.x * d.x - d.y * d.y));
    return max(r, vec3(0.0, 0.0, 0.0));
}

#ifndef FOG_IBL
vec3 fogLightColor()
{
    FogLightRecord r = bLightData[uLightIndex];
    uint bits = r.c.x;
    vec3 color = vec3((float)((bits >> 16) & 255u), (float)((bits >> 8) & 255u), (float)(bits & 255u)) / 255.0;
    return color * asfloat(r.c.y) * 255.0;
}

vec3 fogLightVector(vec3 x, out float attenuation)
{
    FogLightRecord r = bLightData[uLightIndex];
    vec3 lead = asfloat(r.a.xyz);
#ifdef FOG_DIR
    attenuation = 1.0;
    return normalize(lead);
#else
    vec3 d = lead - x;
    float dist = max(length(d), 1e-4);
    float window = saturate(1.0 - dist * dist * uInvRadius * uInvRadius);
    attenuation = window * window / (1.0 + dist * dist);
    vec3 l = d / dist;
#ifdef FOG_SPOT
    float c = dot(-l, -uSpotParams.xyz);
    attenuation *= (c > 0.0 && c * c >= uSpotParams.w) ? 1.0 : 0.0;
#endif
    return l;
#endif
}

#ifdef FOG_SHADOWS
float fogShadow(vec3 x)
{
#ifdef FOG_OMNI
    return 1.0;  // omni shadow maps are not sampled by the fog
#else
    vec4 s = mul(uShadowMatrix, vec4(x, 1.0));
    s.xyz /= max(s.w, 1e-6);
    if (any(s.xy < 0.0) || any(s.xy > 1.0))
        return 1.0;
    float stored = texture2DLod(tShadowMap, s.xy, 0.0).r;
    return s.z <= stored + 1e-3 ? 1.0 : 0.0;
#endif
}
#endif
#endif

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec2 pixel = IN_POSITION.xy;
    vec2 uv = (pixel + uViewRect.zw) * uViewRect.xy;
    vec2 ndc = vec2(uv.x * 2.0 - 1.0, uFlip * (uv.y * 2.0 - 1.0));
    float depth = tScreenDepth.Load(int3((int)pixel.x, (int)pixel.y, 0)).r;

    vec3 nearView = fogViewPoint(ndc, 0.0);
    vec3 farView = fogViewPoint(ndc, 0.5);
    vec3 dirView = normalize(farView - nearView);
    vec3 origin = mul(uInvViewMatrix, vec4(nearView, 1.0)).xyz;
    vec3 dir = normalize(mul(uInvViewMatrix, vec4(dirView, 0.0)).xyz);
    // The view-axis depth of the near point, and how fast the ray gains depth.
    float nearDepth = -nearView.z;
    float rate = max(-dirView.z, 1e-6);
    float len;
    if (depth > 0.0 && depth < 1e29) {
        len = max(depth - nearDepth, 0.0) / rate;
    } else {
#ifndef FOG_IBL
        vec3 oc = origin - uSceneSphere.xyz;
        float b = dot(oc, dir);
        float disc = b * b - (dot(oc, oc) - uSceneSphere.w);
        len = disc > 0.0 ? max(-b + sqrt(disc), 0.0) : 0.0;
#else
        len = abs(uFogBounds.w - uFogBounds.x) * 4.0;
#endif
    }

    float stepLen = len / (float)FOG_STEPS;
#ifdef FOG_IBL
    float jitter = 0.5;
#else
    float jitter = frac(uFrameRandom + 0.618034 * (pixel.x + 1.61803 * pixel.y));
#endif
    float opticalDepth = 0.0;
    vec3 scattered = vec3(0.0, 0.0, 0.0);
    for (int i = 0; i < FOG_STEPS; ++i) {
        vec3 x = origin + dir * (stepLen * ((float)i + jitter));
        float sigma = uFogDensity * fogHeightDensity(x.y);
        float transmittance = exp(-opticalDepth);
#ifndef FOG_IBL
        float attenuation;
        fogLightVector(x, attenuation);
#ifdef FOG_SHADOWS
        attenuation *= fogShadow(x);
#endif
        scattered += transmittance * sigma * stepLen * attenuation * (1.0 / (4.0 * 3.14159265));
#endif
        opticalDepth += sigma * stepLen;
    }
    float coverage = uFogOpacity * (1.0 - exp(-opticalDepth));
#ifdef FOG_IBL
    vec3 skyDir = mul(uLightMatrix, vec4(-dir, 0.0)).xyz;
    vec3 color = uFogColor * fogSkyLight(skyDir) * uFogIntensity;
    OUT_COLOR0 = vec4(color * coverage, coverage);
#else
    vec3 color = uFogColor * fogLightColor() * uFogIntensity * uFogOpacity;
    OUT_COLOR0 = vec4(color * scattered, 0.0);
#endif
}
