// Traces one ghost's 16 x 16 ray grid through the lens for one colour channel: one group
// per (ghost, channel), one thread per ray. A ghost's rays pass the surfaces up to its
// second bounce surface, reflect back to its first, reflect forward and go on to the
// sensor. Rays that leave a surface's clear aperture, or are reflected totally, carry no
// light.

#include "lensflare.h"

vec4 uLensFlareOptions;  // coating, size
vec3 uLightParams;       // light direction

USE_STRUCTUREDBUFFER(LensInterface, bLensInterfaces);
USE_STRUCTUREDBUFFER(uint, bBounces);
USE_LOADSTORE_STRUCTUREDBUFFER(GhostVertex, bVertexBuffer, 0);

#define SURFACES 29
#define STOP 14

struct Ray {
    vec3 origin;
    vec3 direction;
    float intensity;
    vec2 stop;  // position on the aperture stop, in its semi-apertures
};

// Fresnel reflectance (Schlick), lowered by a quarter-wave coating for the channel's
// wavelength when the coating option is on.
float reflectance(float n1, float n2, float cosine, float coating, float wavelength)
{
    float r0 = (n1 - n2) / (n1 + n2);
    r0 *= r0;
    float c = 1.0 - saturate(abs(cosine));
    float r = r0 + (1.0 - r0) * c * c * c * c * c;
    float phase = 6.2831853 * 1.38 * coating * abs(cosine) / wavelength;
    float film = sin(phase);
    return lerp(r, r * film * film, saturate(uLensFlareOptions.x));
}

// Meets surface i; false when the ray misses it or falls outside its clear aperture.
bool intersect(LensInterface s, Ray ray, out vec3 hit, out vec3 normal)
{
    hit = vec3(0.0, 0.0, 0.0);
    normal = vec3(0.0, 0.0, 1.0);
    if (s.flat != 0u) {
        float planeZ = s.centerZ + s.radius;
        if (abs(ray.direction.z) < 1e-6)
            return false;
        float t = (planeZ - ray.origin.z) / ray.direction.z;
        hit = ray.origin + t * ray.direction;
        normal = vec3(0.0, 0.0, ray.direction.z > 0.0 ? -1.0 : 1.0);
    } else {
        vec3 center = vec3(s.centerX, s.centerY, s.centerZ);
        vec3 oc = ray.origin - center;
        float b = dot(oc, ray.direction);
        float c = dot(oc, oc) - s.radius * s.radius;
        float disc = b * b - c;
        if (disc < 0.0)
            return false;
        float root = sqrt(disc);
        // The cap that faces the scene: the near root when the ray runs against the
        // curvature, the far one otherwise.
        float t = s.radius * ray.direction.z < 0.0 ? -b - root : -b + root;
        hit = ray.origin + t * ray.direction;
        normal = normalize(hit - center);
        if (dot(normal, ray.direction) > 0.0)
            normal = -normal;
    }
    return dot(hit.xy, hit.xy) <= s.semiAperture * s.semiAperture;
}

// Passes (or, with reflect, bounces off) surface i; forward is towards the sensor (-z).
bool pass(inout Ray ray, int i, bool reflectHere, float wavelength)
{
    LensInterface s = bLensInterfaces[i];
    vec3 hit, normal;
    if (!intersect(s, ray, hit, normal))
        return false;
    bool forward = ray.direction.z < 0.0;
    float n1 = forward ? s.indexInFront : s.indexBehind;
    float n2 = forward ? s.indexBehind : s.indexInFront;
    float cosine = dot(-ray.direction, normal);
    float r = reflectance(n1, n2, cosine, s.coating, wavelength);
    ray.origin = hit;
    if (i == STOP)
        ray.stop = hit.xy / s.semiAperture;
    if (reflectHere) {
        ray.direction = reflect(ray.direction, normal);
        ray.intensity *= r;
        return true;
    }
    vec3 refracted = refract(ray.direction, normal, n1 / n2);
    if (dot(refracted, refracted) < 1e-12)
        return false;
    ray.direction = normalize(refracted);
    ray.intensity *= 1.0 - r;
    return true;
}

COMPUTE(16, 16, 1)
{
    uint ghost = GROUP_ID.x;
    uint channel = GROUP_ID.z;
    uint2 cell = GROUP_THREAD_ID.xy;
    uint pair = bBounces[ghost];
    int first = (int)(pair & 0xFFFFu);
    int second = (int)(pair >> 16);
    float wavelength = channel == 0u ? 650e-6 : (channel == 1u ? 530e-6 : 460e-6);  // mm

    LensInterface front = bLensInterfaces[0];
    vec2 grid = (vec2(cell) / 15.0) * 2.0 - 1.0;
    Ray ray;
    ray.direction = normalize(uLightParams);
    ray.origin = vec3(grid * front.semiAperture, front.centerZ + front.radius + 10.0);
    ray.intensity = 1.0;
    ray.stop = vec2(2.0, 2.0);

    bool alive = true;
    for (int i = 0; i < SURFACES && alive; ++i) {
        if (i > second)
            break;
        alive = pass(ray, i, i == second, wavelength);
    }
    for (int i = second - 1; i >= first && alive; --i)
        alive = pass(ray, i, i == first, wavelength);
    for (int i = first + 1; i < SURFACES && alive; ++i)
        alive = pass(ray, i, false, wavelength);

    float size = uLensFlareOptions.y / 5.0;
    vec2 sensor = ray.origin.xy * size;
    float light = alive ? ray.intensity : 0.0;
    uint index = ghost * 256u + cell.y * 16u + cell.x;
    if (channel == 0u) {
        bVertexBuffer[index].positionRB.xy = sensor;
        bVertexBuffer[index].intensity.x = light;
    } else if (channel == 1u) {
        bVertexBuffer[index].positionUV = vec4(sensor, ray.stop * 0.5 + 0.5);
        bVertexBuffer[index].intensity.y = light;
        bVertexBuffer[index].intensity.w = 0.0;
    } else {
        bVertexBuffer[index].positionRB.zw = sensor;
        bVertexBuffer[index].intensity.z = light;
    }
}
