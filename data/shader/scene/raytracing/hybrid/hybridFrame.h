#ifndef HYBRID_FRAME_H
#define HYBRID_FRAME_H

// What the hybrid renderer's own passes share: the traced scene and its hits in the
// path tracer's hit records (data/shader/trace/tracePath.h: bPathHits of this frame's
// set, bPathAttribs, bPathSurface and bPathStates hold the first hits, shaded by the
// materials' traced programs as the path tracer's are),
// the per-pixel records of the frame and the lights. Per pixel p:
//   bHybridReservoirs[4p], [4p + 1]  this frame's direct-light reservoir: light index
//                         (bits), weight sum, sample count M, target pdf; the
//                         contribution weight W in the second record's x; the last
//                         frame's is copied at "Copy Direct Reservoir" into a buffer of
//                         its own (hybridReservoir.h)
//   the same buffer's [4p + 2], [4p + 3]  below Full Quality, the transmission sample of
//                         a first hit that lets light through (hybridTransmissionRecord:
//                         traceHybridRefraction.comp writes it, reservoirWriteTransmission.comp
//                         reads it)
//   bHybridLighting[4p]     direct light the first hit sends to the camera (diffuse
//                         and specular, the surface applied; the diffuse and
//                         specular lighting views keep one lobe and put the other in
//                         w, RGB9E5 as the radiance cache's samples)
//   bHybridLighting[4p + 1] indirect diffuse light at the first hit (incoming
//                         radiance's mean, without the albedo)
//   bHybridLighting[4p + 2] this frame's candidate reservoir (first record as above);
//                         after the indirect pass, the reflected light (the surface
//                         applied)
//   bHybridLighting[4p + 3] the candidate's W (x); the part of the indirect light that
//                         the sky or a light gives the first bounce straight (yzw)
// A camera ray that leaves the scene stores geometry 0xFFFFFFFF and what it sees as
// the surface's emission. Lighting is kept without the albedo: the composite
// multiplies it back.
#include "data/shader/trace/tracePath.h"

#define HYBRID_NO_HIT 0xFFFFFFFFu

// The first of pixel p's two transmission sample records (see above).
uint hybridTransmissionRecord(uint p) { return 4u * p + 2u; }

USE_RAWBUFFER(bLightData);
int uLightCountTotal;

float2 hybridHalves(uint word) { return float2(f16tof32(word & 0xFFFFu), f16tof32(word >> 16)); }

// Light i (a 48-byte record, render/Light.h) seen from `origin`: the direction and
// distance to it, the irradiance it gives a surface facing it, whether it casts shadows.
void hybridLight(int i, float3 origin, out float3 direction, out float distance, out float3 irradiance,
                 out bool shadows)
{
    uint b = uint(i) * 12u;
    float3 lead = asfloat(rawLoad3(bLightData, b));
    uint bits = rawLoad(bLightData, b + 8u);
    float intensity = asfloat(rawLoad(bLightData, b + 9u)) * 255.0;
    float3 color = float3(float((bits >> 16) & 255u), float((bits >> 8) & 255u), float(bits & 255u)) / 255.0;
    shadows = (bits & (1u << 24)) != 0u;
    if ((bits & (1u << 26)) != 0u) {
        float3 toLight = lead - origin;
        float d2 = max(dot(toLight, toLight), 1e-12);
        distance = sqrt(d2);
        direction = toLight / distance;
        irradiance = color * (intensity / d2);
        float2 coneEdge = hybridHalves(rawLoad(bLightData, b + 10u));
        if (coneEdge.x > 0.0) {
            float2 xy = hybridHalves(rawLoad(bLightData, b + 5u));
            float2 yy = hybridHalves(rawLoad(bLightData, b + 6u));
            float2 zz = hybridHalves(rawLoad(bLightData, b + 7u));
            float3 axisZ = normalize(cross(float3(xy, zz.x), float3(yy, zz.y)) + float3(0.0, 0.0, 1e-12));
            float cosCone = sqrt(saturate(1.0 - coneEdge.x * coneEdge.x));
            float edge = saturate((dot(-direction, -axisZ) - cosCone) / max(1.0 - cosCone, 1e-4));
            irradiance *= pow(edge, 1.0 / max(coneEdge.y, 1e-3));
        }
    } else {
        direction = normalize(lead + float3(0.0, 0.0, 1e-12));
        distance = 1e30;
        irradiance = color * intensity;
    }
}

float hybridLuminance(float3 c) { return dot(c, float3(0.299, 0.587, 0.114)); }

// What light i gives a Lambertian surface of unit albedo at `position` facing `normal`
// (irradiance / pi), shadows not looked at.
float3 hybridLightUnshadowed(int i, float3 position, float3 normal, out float3 direction, out float distance,
                             out bool shadows)
{
    float3 irradiance;
    hybridLight(i, position, direction, distance, irradiance, shadows);
    float cosine = dot(normal, direction);
    return cosine > 0.0 ? irradiance * (cosine / 3.14159265) : float3(0.0, 0.0, 0.0);
}

// The GGX lobe (D G2 F / (4 cos l cos v), Smith's separable masking, Schlick's Fresnel
// from `f0`) for light from `l` seen from `v`, the surface's roughness `roughness`.
float3 hybridGGX(float3 n, float3 v, float3 l, float3 f0, float roughness)
{
    float cosLight = dot(n, l), cosView = dot(n, v);
    if (cosLight <= 0.0 || cosView <= 0.0)
        return float3(0.0, 0.0, 0.0);
    float a = max(roughness * roughness, 1e-3);
    float a2 = a * a;
    float3 h = normalize(l + v);
    float nh = saturate(dot(n, h));
    float d = a2 / (3.14159265 * pow(nh * nh * (a2 - 1.0) + 1.0, 2.0));
    float gl = 2.0 / (1.0 + sqrt(1.0 + a2 * (1.0 - cosLight * cosLight) / (cosLight * cosLight)));
    float gv = 2.0 / (1.0 + sqrt(1.0 + a2 * (1.0 - cosView * cosView) / (cosView * cosView)));
    float3 f = f0 + (float3(1.0, 1.0, 1.0) - f0) * pow(1.0 - saturate(dot(v, h)), 5.0);
    return d * gl * gv * f / (4.0 * cosLight * cosView);
}

// A half vector about `n` drawn from the GGX lobe's normals visible from `v` (density
// G1(v) max(v . h, 0) D(h) / (n . v)), so a reflection's weight is F G1(l) alone.
float3 hybridGGXVisibleHalf(float3 n, float3 v, float roughness, float u1, float u2)
{
    float a = max(roughness * roughness, 1e-3);
    float3 t = abs(n.x) > 0.5 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
    float3 x = normalize(cross(t, n));
    float3 y = cross(n, x);
    float3 ve = float3(dot(v, x), dot(v, y), dot(v, n));
    float3 vh = normalize(float3(a * ve.x, a * ve.y, ve.z));
    float lengthSq = vh.x * vh.x + vh.y * vh.y;
    float3 t1 = lengthSq > 0.0 ? float3(-vh.y, vh.x, 0.0) / sqrt(lengthSq) : float3(1.0, 0.0, 0.0);
    float3 t2 = cross(vh, t1);
    float r = sqrt(u1), phi = 6.28318531 * u2;
    float p1 = r * cos(phi), p2 = r * sin(phi);
    float s = 0.5 * (1.0 + vh.z);
    p2 = (1.0 - s) * sqrt(max(1.0 - p1 * p1, 0.0)) + s * p2;
    float3 nh = p1 * t1 + p2 * t2 + sqrt(max(0.0, 1.0 - p1 * p1 - p2 * p2)) * vh;
    float3 ne = normalize(float3(a * nh.x, a * nh.y, max(0.0, nh.z)));
    return normalize(x * ne.x + y * ne.y + n * ne.z);
}

// The density (over solid angle) of a reflection drawn with hybridGGXVisibleHalf
// arriving from `l`: G1(v) D(h) / (4 n . v).
float hybridGGXVisibleDensity(float3 n, float3 v, float3 l, float roughness)
{
    float cosView = dot(n, v);
    if (dot(n, l) <= 0.0 || cosView <= 0.0)
        return 0.0;
    float a = max(roughness * roughness, 1e-3), a2 = a * a;
    float nh = saturate(dot(n, normalize(l + v)));
    float d = a2 / (3.14159265 * pow(nh * nh * (a2 - 1.0) + 1.0, 2.0));
    float gv = 2.0 / (1.0 + sqrt(1.0 + a2 * (1.0 - cosView * cosView) / (cosView * cosView)));
    return gv * d / (4.0 * cosView);
}

bool hybridGlossy(float3 f0) { return max(f0.r, max(f0.g, f0.b)) > 0.0; }

// A reflection drawn with hybridGGXVisibleHalf (half vector h, towards `l`): the lobe's
// weight over its density, F G1(l); 0 below the surface.
float3 hybridGGXVisibleWeight(float3 n, float3 v, float3 l, float3 h, float3 f0, float roughness)
{
    float cosLight = dot(n, l), vh = dot(v, h);
    if (cosLight <= 0.0 || vh <= 0.0)
        return float3(0.0, 0.0, 0.0);
    float a = max(roughness * roughness, 1e-3), a2 = a * a;
    float gl = 2.0 / (1.0 + sqrt(1.0 + a2 * (1.0 - cosLight * cosLight) / (cosLight * cosLight)));
    return (f0 + (float3(1.0, 1.0, 1.0) - f0) * pow(1.0 - saturate(vh), 5.0)) * gl;
}

// The first hit p's reflectance towards the camera for light arriving from `l`: its
// diffuse albedo and pi times its GGX lobe (the direct light is what a Lambertian
// surface of unit albedo gets times this), from the surface record the material wrote.
float3 hybridReflectance(uint p, float3 n, float3 l)
{
    TracePathSurface surface = tracePathLoadSurface(p);
    float3 v = -normalize(bPathAttribs[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    float3 specular = hybridGlossy(surface.specular)
                          ? 3.14159265 * hybridGGX(n, v, l, surface.specular, surface.roughness)
                          : float3(0.0, 0.0, 0.0);
    return surface.diffuse + specular;
}

// The traced sub-meshes that let light through (glass), in the scene's geometry order:
// the colour they transmit (rgb) and their index of refraction (w; 0: they stop light);
// uSeeThroughCount 0 when none does.
USE_BUFFER(float4, bSurfaceSeeThrough);
int uSeeThroughCount;

float4 hybridSeeThrough(uint geometry)
{
    return geometry < uint(uSeeThroughCount) ? bSurfaceSeeThrough[geometry] : float4(0.0, 0.0, 0.0, 0.0);
}

// The share of light a surface of index of refraction `ior` reflects where a ray meets
// it at the cosine `c` (Schlick's, with the reflectance at normal incidence from the
// index, as the materials' traced programs split it); the rest goes through.
float hybridFresnel(float ior, float c)
{
    float f0 = (ior - 1.0) / (ior + 1.0);
    f0 *= f0;
    return f0 + (1.0 - f0) * pow(1.0 - saturate(c), 5.0);
}

// A ray that meets surfaces letting light through carries on through this many of them
// (two a closed body of glass); past them it counts as stopped.
#define HYBRID_SEE_THROUGH_CROSSINGS 8

// The light that comes from the light along the way from `origin`: 1 where nothing lies
// between, 0 where something that stops light does, and through surfaces that let it
// through, their transmitted colour at each crossing times what the surface does not
// reflect there (as the materials' traced programs weigh a ray refracted through them). The ray goes straight on: a light's shadow ray
// has no other way to its light. The scene walk is called from one place.
float3 hybridTransmittance(float3 origin, float3 direction, float distance, bool shadows)
{
    float3 passed = float3(1.0, 1.0, 1.0);
#ifdef TRACE_SCENE_GENERIC
    if (!shadows)
        return passed;
    float start = 0.0;
    for (int k = 0; k <= HYBRID_SEE_THROUGH_CROSSINGS; ++k) {
        TraceSceneHit blocker;
        if (!traceScene(origin, direction, start, distance, blocker))
            return passed;
        float4 glass = hybridSeeThrough(blocker.geometry);
        if (glass.w <= 0.0 || k == HYBRID_SEE_THROUGH_CROSSINGS)
            return float3(0.0, 0.0, 0.0);
        passed *= glass.rgb * (1.0 - hybridFresnel(glass.w, abs(dot(normalize(blocker.normal), direction))));
        if (max(passed.r, max(passed.g, passed.b)) <= 0.0)
            return passed;
        // On past this crossing (by a step that grows with the distance, as the start
        // offset off a surface does).
        start = blocker.t * (1.0 + 1e-5) + 1e-4;
    }
#endif
    return passed;
}

// The user's shadow offset (scene units), added to every ray's start off a surface: it
// lifts shadow, bounce and reflection rays past geometry that would shadow its own
// surface (coarse meshes, displaced or overlapping faces).
float uRayOriginBias;

// A ray's start just off a surface, scaled with the position's magnitude, plus the
// shadow offset.
float3 hybridOffset(float3 position, float3 normal)
{
    return position + normal * (max(uRayOriginBias, 0.0) + 1e-4 +
                                1e-5 * max(max(abs(position.x), abs(position.y)), abs(position.z)));
}

// tracePathRay (data/shader/trace/tracePath.h) for a bounce or reflection ray, which
// carries on through surfaces that let light through: at each it is reflected by
// Fresnel's share (drawn with the random numbers of the dimensions from `dimension`
// on, one a crossing) or else bent by Snell's law about the surface's vertex normal
// (reflected inside past the critical angle) and tinted. The first surface that stops
// light is the hit, `direction` the ray's last direction and `passed` what its way let
// through (0 for a ray still inside after the crossings).
bool hybridPathRay(uint p, uint dimension, float3 origin, inout float3 direction, out float3 position,
                   out float3 normal, out uint geometry, out uint instance, out uint primitive, out float2 uv,
                   out float3 passed)
{
    tracePathNoHit(origin, position, normal, geometry, instance, primitive, uv);
    passed = float3(1.0, 1.0, 1.0);
#ifdef TRACE_SCENE_GENERIC
    for (int k = 0; k <= HYBRID_SEE_THROUGH_CROSSINGS; ++k) {
        TraceSceneHit found;
        if (!traceScene(origin, direction, 0.0, 1e30, found))
            return false;
        float4 glass = hybridSeeThrough(found.geometry);
        if (glass.w <= 0.0) {
            tracePathTakeHit(origin, direction, found, position, normal, geometry, instance, primitive, uv);
            return true;
        }
        if (k == HYBRID_SEE_THROUGH_CROSSINGS)
            break;
        // The face's winding normal points out of the body; the vertex normal bends the
        // ray where the mesh has one.
        float3 outward = normalize(found.normal);
        bool known = found.geometry < uint(uSurfaceCount);
        uint words = known ? uint(bSurfaces[2u * found.geometry].w) : 0u;
        float4 texOffset = known ? bSurfaces[2u * found.geometry + 1u] : float4(0.0, 0.0, 0.0, 0.0);
        float3 smooth = tracePathVertex(found.instance, found.primitive, found.uv, words, texOffset).normal;
        float3 bend = dot(smooth, smooth) > 1e-12 ? normalize(smooth) : outward;
        if (dot(bend, outward) < 0.0)
            bend = -bend;
        bool entering = dot(outward, direction) < 0.0;
        float3 facing = entering ? bend : -bend;
        float3 at = origin + direction * found.t;
        float3 bent = refract(direction, facing, entering ? 1.0 / glass.w : glass.w);
        bool through = dot(bent, bent) > 0.0 &&
                       tracePathRandom(p, dimension + uint(k)) >= hybridFresnel(glass.w, abs(dot(facing, direction)));
        if (through) {
            direction = normalize(bent);
            passed *= glass.rgb;
            origin = hybridOffset(at, entering ? -outward : outward);
        } else {
            direction = reflect(direction, facing);
            origin = hybridOffset(at, entering ? outward : -outward);
        }
    }
    passed = float3(0.0, 0.0, 0.0);
#endif
    return false;
}

// A direction about `n` with the cosine's density, from two uniform numbers.
float3 hybridCosineDirection(float3 n, float u1, float u2)
{
    float r = sqrt(u1);
    float phi = 6.28318531 * u2;
    float3 t = abs(n.x) > 0.5 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
    float3 x = normalize(cross(t, n));
    float3 y = cross(n, x);
    return normalize(x * (r * cos(phi)) + y * (r * sin(phi)) + n * sqrt(max(1.0 - u1, 0.0)));
}

// Where a diffuse path goes on from a surface it met beyond the first hit (its
// bounce-th ray, the first hit's being 0), seen from `v`: by the diffuse lobe (the
// cosine's density) or, on a glossy surface, by its GGX lobe's visible normals, chosen
// by their reflectances (`diffuse`, `f0`). A metal met on the way (a sphere beside the
// plane) mirrors what lies beyond it along the path, as the path tracer's does; seen as
// its diffuse albedo alone it sent back nothing but its cache (the plane beside it read
// a quarter dark under open sky). `factor`: the chosen lobe's weight over its density
// and over the chance of choosing it (0: the path ends there, below the surface).
float3 hybridPathBounce(uint p, uint bounce, float3 n, float3 g, float3 v, float3 diffuse, float3 f0,
                        float roughness, out float3 factor)
{
    float glossy = hybridGlossy(f0) && dot(n, v) > 0.0 ? max(hybridLuminance(f0), 1e-4) : 0.0;
    float chance = glossy / max(glossy + max(hybridLuminance(diffuse), 0.0), 1e-12);
    float u1 = tracePathRandom(p, 0x400u + 2u * bounce), u2 = tracePathRandom(p, 0x401u + 2u * bounce);
    float3 direction;
    if (chance > 0.0 && tracePathRandom(p, 0x480u + bounce) < chance) {
        float3 h = hybridGGXVisibleHalf(n, v, roughness, u1, u2);
        direction = reflect(-v, h);
        factor = hybridGGXVisibleWeight(n, v, direction, h, f0, roughness) / chance;
    } else {
        direction = hybridCosineDirection(n, u1, u2);
        factor = diffuse / (1.0 - chance);
    }
    if (dot(direction, g) <= 0.0)
        factor = float3(0.0, 0.0, 0.0);
    return direction;
}

// The previous frame's camera (laid out as the traced camera's: origin, w 1 for
// orthographic; forward; right and up edges at unit distance) and whether rows run
// from the top.
float4 uPrevCameraOrigin;
float4 uPrevCameraForward;
float4 uPrevCameraRight;
float4 uPrevCameraUp;
float4 uCameraJitter;  // sub-pixel offset in pixels (x right, y down), top-row-first flag

// Where `position` was seen in the previous frame, in pixels.
float2 hybridPreviousPixel(float3 position, float2 size)
{
    float3 d = position - uPrevCameraOrigin.xyz;
    float z = uPrevCameraOrigin.w > 0.5 ? 1.0 : max(dot(d, normalize(uPrevCameraForward.xyz)), 1e-6);
    float x = dot(d, uPrevCameraRight.xyz) / (z * max(dot(uPrevCameraRight.xyz, uPrevCameraRight.xyz), 1e-20));
    float y = dot(d, uPrevCameraUp.xyz) / (z * max(dot(uPrevCameraUp.xyz, uPrevCameraUp.xyz), 1e-20));
    float row = uCameraJitter.z > 0.5 ? (1.0 - y) * 0.5 : (y + 1.0) * 0.5;
    return float2((x + 1.0) * 0.5, row) * size;
}

#endif
