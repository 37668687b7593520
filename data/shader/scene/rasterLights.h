#ifndef SCENE_RASTER_LIGHTS_H
#define SCENE_RASTER_LIGHTS_H

// The raster light pass's lights: 48-byte records in bLightData (see render/Light.h),
// the first uLightShadowCount of them tinted by their screen-space mask (shadow, gel).
// Scenes with sphere or rectangle lights (SceneHasSphereLights, SceneHasRectLights) light
// the specular lobes from a representative point of the emitter: the point of the shape
// nearest the mirror ray, with the lobe's energy spread over the widened highlight. The
// diffuse terms keep the emitter's centre. Raster records carry the light's full
// intensity whatever its size, so an area light lights a surface as much as a point light.

USE_RAWBUFFER(bLightData);
USE_TEXTURE2DARRAY(tShadow);
int uLightCountTotal;
int uLightShadowCount;

float2 rasterLightHalves(uint word) { return float2(f16tof32(word & 0xFFFFu), f16tof32(word >> 16)); }

struct RasterLight {
    LightSample centre;    // the diffuse terms' sample
    LightSample specular;  // the specular lobes' sample (the centre for point lights)
};

float3 rasterLightAxisX(uint b)
{
    float2 xy = rasterLightHalves(rawLoad(bLightData, b + 5u));
    return float3(xy, rasterLightHalves(rawLoad(bLightData, b + 7u)).x);
}

float3 rasterLightAxisY(uint b)
{
    float2 xy = rasterLightHalves(rawLoad(bLightData, b + 6u));
    return float3(xy, rasterLightHalves(rawLoad(bLightData, b + 7u)).y);
}

// The lobe's normalisation for a highlight widened by an emitter of radius r seen at
// distance d: roughness (as alpha) grows by r / 2d, the peak falls with its square.
float rasterAreaNormalization(float roughness, float r, float d)
{
    float alpha = max(roughness * roughness, 2e-3);
    float widened = saturate(alpha + 0.6 * r / max(d, 1e-4));
    float k = alpha / max(widened, 1e-6);
    return k * k;
}

// Light i of the records as seen from the surface m on its screen pixel, its mask applied.
RasterLight rasterLightSample(int i, MaterialState m)
{
    float3 p = m.position;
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
            float3 axisZ = normalize(cross(rasterLightAxisX(b), rasterLightAxisY(b)) + float3(0.0, 0.0, 1e-12));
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
        l.radiance *= tShadow.Load(int4(int2(m.screenPosition), i, 0)).rgb;

    RasterLight r;
    r.centre = l;
    r.specular = l;
#if defined(SceneHasSphereLights) || defined(SceneHasRectLights)
    if ((bits & (1u << 26)) != 0u) {
        float3 R = reflect(-m.view, m.normal);
        float3 toLight = lead - p;
        float d = l.distance;
        float3 toPoint = toLight;
        float size = 0.0;
#ifdef SceneHasSphereLights
        float radius = rasterLightHalves(rawLoad(bLightData, b + 3u)).x;
        if ((bits & (1u << 27)) != 0u && radius > 0.0) {
            // The sphere's point nearest the mirror ray.
            float3 centreToRay = dot(toLight, R) * R - toLight;
            toPoint = toLight + centreToRay * saturate(radius / max(length(centreToRay), 1e-6));
            size = radius;
        }
#endif
#ifdef SceneHasRectLights
        float2 halfSize = rasterLightHalves(rawLoad(bLightData, b + 4u)).yx;
        if ((bits & (1u << 27)) == 0u && halfSize.x > 0.0 && halfSize.y > 0.0) {
            // The mirror ray meets the rectangle's plane; the hit clamped into the
            // rectangle, else the point nearest the ray's direction.
            float3 ax = normalize(rasterLightAxisX(b) + float3(1e-12, 0.0, 0.0));
            float3 ay = normalize(rasterLightAxisY(b) + float3(0.0, 1e-12, 0.0));
            float3 n = cross(ax, ay);
            float rn = dot(R, n);
            float t = abs(rn) > 1e-4 ? dot(toLight, n) / rn : -1.0;
            float3 onPlane = t > 0.0 ? R * t - toLight : R * dot(toLight, R) - toLight;
            float2 local = clamp(float2(dot(onPlane, ax), dot(onPlane, ay)), -halfSize, halfSize);
            toPoint = toLight + ax * local.x + ay * local.y;
            size = sqrt(halfSize.x * halfSize.y * (4.0 / 3.14159265));
        }
#endif
        if (size > 0.0) {
            float dp = max(length(toPoint), 1e-6);
            r.specular.direction = toPoint / dp;
            r.specular.distance = dp;
            r.specular.radiance = l.radiance * rasterAreaNormalization(m.roughness, size, d);
        }
    }
#endif
    return r;
}

int rasterLightCount() { return clamp(uLightCountTotal, 0, 64); }

void matShadeRasterLights(inout MaterialState m)
{
    int count = rasterLightCount();
    [loop]
    for (int i = 0; i < count; ++i) {
        RasterLight r = rasterLightSample(i, m);
#ifdef MAT_HAS_DIFFUSION
        matDiffusionLight(m, r.centre);
#endif
#ifdef MAT_HAS_TRANSMISSION
        matTransmissionLight(m, r.centre);
#endif
#ifdef MAT_HAS_REFLECTION_LIGHT
        matReflectionLight(m, r.specular);
#endif
#ifdef MAT_HAS_CLEARCOAT_REFLECTION_LIGHT
        matClearcoatReflectionLight(m, r.specular);
#endif
    }
}

#endif
