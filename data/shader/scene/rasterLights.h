#ifndef SCENE_RASTER_LIGHTS_H
#define SCENE_RASTER_LIGHTS_H

// The raster light pass's lights: 48-byte records in bLightData (see render/Light.h),
// the first uLightShadowCount of them darkened by their screen-space shadow mask.

USE_RAWBUFFER(bLightData);
USE_TEXTURE2DARRAY(tShadow);
int uLightCountTotal;
int uLightShadowCount;

float2 rasterLightHalves(uint word) { return float2(f16tof32(word & 0xFFFFu), f16tof32(word >> 16)); }

// Light i of the records as seen from position p on screen pixel screenPosition, its
// shadow mask applied.
LightSample rasterLightSample(int i, float3 p, float2 screenPosition)
{
    uint b = uint(i) * 12u;
    float3 lead = asfloat(rawLoad3(bLightData, b));
    uint bits = rawLoad(bLightData, b + 8u);
    float intensity = asfloat(rawLoad(bLightData, b + 9u)) * 255.0;
    float3 color = float3(float((bits >> 16) & 255u), float((bits >> 8) & 255u), float(bits & 255u)) / 255.0;
    LightSample l;
    if ((bits & (1u << 26)) != 0u) {
        float3 toLight = lead - p;
        float d2 = max(dot(toLight, toLight), 1e-12);
        l.distance = sqrt(d2);
        l.direction = toLight / l.distance;
        l.radiance = color * (intensity / d2);
        float2 coneEdge = rasterLightHalves(rawLoad(bLightData, b + 10u));
        if (coneEdge.x > 0.0) {
            // Spot: the cone around the light's -z axis (rebuilt from its x and y axes).
            float2 xy = rasterLightHalves(rawLoad(bLightData, b + 5u));
            float2 yxy = rasterLightHalves(rawLoad(bLightData, b + 6u));
            float2 zz = rasterLightHalves(rawLoad(bLightData, b + 7u));
            float3 axisZ = normalize(cross(float3(xy, zz.x), float3(yxy, zz.y)) + float3(0.0, 0.0, 1e-12));
            float cosCone = sqrt(saturate(1.0 - coneEdge.x * coneEdge.x));
            float c = dot(-l.direction, -axisZ);
            float edge = saturate((c - cosCone) / max(1.0 - cosCone, 1e-4));
            l.radiance *= pow(edge, 1.0 / max(coneEdge.y, 1e-3));
        }
    } else {
        l.direction = normalize(lead + float3(0.0, 0.0, 1e-12));
        l.distance = 1e30;
        l.radiance = color * intensity;
    }
    if (i < uLightShadowCount)
        l.radiance *= tShadow.Load(int4(int2(screenPosition), i, 0)).r;
    return l;
}

int rasterLightCount() { return clamp(uLightCountTotal, 0, 64); }

void matShadeRasterLights(inout MaterialState m)
{
    int count = rasterLightCount();
    [loop]
    for (int i = 0; i < count; ++i)
        matShadeLight(m, rasterLightSample(i, m.position, m.screenPosition));
}

#endif
