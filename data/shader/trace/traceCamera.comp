// The path tracer's camera rays: one a pixel through the sample's sub-pixel offset (and a
// point of the lens with depth of field),
// traced to the first surface, which the indirect passes continue from. A ray that
// leaves the scene sees the miss radiance; the path starts with throughput 1.
// With TRACE_PATH_VOLUMETRIC (traceCameraVolumetric.comp) the ray first flies through
// the fog: a scattering event before the surface starts the path there instead.
// With TRACE_PRIMARY_PREPASS a raster pass has drawn which sub-mesh each pixel sees
// (tPrepassObjectID: its geometry index + 1, 0 for none) and how far along the view
// (tPrepassGeometry): the ray is traced against that renderable alone, first no farther
// than just past that distance, and against the whole scene only where it slips past
// the renderable at a silhouette.
// With TRACE_SHADOW_CATCHER a ray that meets a shadow catcher keeps what lies behind it
// for the pixel (data/shader/trace/traceShadowCatcher.h).
#include "data/shader/trace/traceSampler.h"
#include "data/shader/trace/traceShadowCatcher.h"
#ifdef TRACE_PATH_VOLUMETRIC
#include "data/shader/trace/traceFog.h"
#endif

float4 uCameraOrigin;   // eye (perspective) or view centre (orthographic); w 1 for orthographic
float4 uCameraForward;  // viewing direction
float4 uCameraRight;    // from the centre to the right edge of the view (x) at unit distance
float4 uCameraUp;       // from the centre to the top edge
float4 uCameraJitter;   // sub-pixel offset in pixels (x right, y down), top-row-first flag
// Depth of field of a perspective camera (a thin lens): aperture radius (0: a pinhole),
// focus distance along the viewing direction, 1 / anamorphic ratio, 1 for the default
// (round) aperture; the aperture's rotation as (cos, sin).
float4 uLensParams;
float2 uLensRotation;
// Another aperture's shape image spans the lens's diameter: how bright a texel is (its
// largest channel) is how open the lens is there. Its reciprocal size, its mip count - 1.
USE_TEXTURE2D_NOSAMPLER(tLensImage);
float4 uLensImageParams;

// Tries this many points of the aperture's square before giving up on a shape that is
// (nearly) closed; a closed one leaves the pinhole ray.
#define TRACE_LENS_TRIES 32u

// A point of the lens in units of its radius, drawn from the aperture's shape: false
// when no try landed in it.
bool traceLensImagePoint(uint p, out float2 lensPoint)
{
    uint width, height;
    tLensImage.GetDimensions(width, height);
    lensPoint = float2(0.0, 0.0);
    for (uint k = 0u; k < TRACE_LENS_TRIES; ++k) {
        float2 u = float2(tracePathRandom(p, 0x30002u + 3u * k), tracePathRandom(p, 0x30003u + 3u * k));
        uint2 texel = min(uint2(u * float2(width, height)), uint2(width, height) - 1u);
        float3 c = tLensImage.Load(int3(texel, 0)).rgb;
        float open = saturate(max(c.r, max(c.g, c.b)));
        if (tracePathRandom(p, 0x30004u + 3u * k) < open) {
            // Image rows run down the aperture.
            lensPoint = float2(u.x * 2.0 - 1.0, 1.0 - u.y * 2.0);
            return true;
        }
    }
    return false;
}

#ifdef TraceMissBackdrop
// What the scene's backdrops drew behind it this sample (premultiplied; alpha: how much
// they cover), laid over the sky where a camera ray leaves the scene; rows as the
// trace's pixels.
USE_TEXTURE2D_NOSAMPLER(tBackdrop);

float3 traceCameraMiss(uint2 pixel, float3 direction)
{
    float3 sky = tracePathMiss(direction);
    uint width, height;
    tBackdrop.GetDimensions(width, height);
    return traceBehindOverSky(sky, tBackdrop.Load(int3(min(pixel, uint2(width, height) - 1u), 0)));
}
#else
float3 traceCameraMiss(uint2 pixel, float3 direction)
{
    return tracePathMiss(direction);
}
#endif

#ifdef TRACE_PRIMARY_PREPASS
Texture2D<uint> tPrepassObjectID;
USE_TEXTURE2D_NOSAMPLER(tPrepassGeometry);
#endif

#ifdef TRACE_WRITE_FEATURES
// The CPU denoiser's guides of this sample (the back end keeps their means) in the
// frame's two-layer 8-bit feature texture: the first surface's albedo (its sub-mesh's
// colour) and its normal facing the camera as n * 0.5 + 0.5, alpha 1 for a surface.
// Where the ray leaves the scene the cleared guides stay (featuresClear.comp: the
// background's colour and the zero normal, alpha 0).
USE_LOADSTORE_TEXTURE2DARRAY(float, uFeatures, 7);
#endif

#if defined(TRACE_WRITE_GUIDES) || defined(TRACE_WRITE_DEPTH)
// The first surface's depth along the viewing direction (1e30 where the ray leaves the
// scene): the temporal denoiser's guide, the depth of field's and the lens flare's view
// distance.
USE_LOADSTORE_TEXTURE2D(float, uGuideDepth, 5);
#endif

#ifdef TRACE_WRITE_GUIDES
// The temporal denoiser's other guide: the first surface's motion in pixels since the
// previous frame's camera (uPrevCamera*, laid out as uCamera*).
USE_LOADSTORE_TEXTURE2D(float, uGuideMotion, 6);
float4 uPrevCameraOrigin;
float4 uPrevCameraForward;
float4 uPrevCameraRight;
float4 uPrevCameraUp;

// Where a point was on the previous frame's screen, in pixels (rows as this frame's).
float2 traceGuidePrevious(float3 position, float2 size)
{
    float3 d = position - uPrevCameraOrigin.xyz;
    float z = uPrevCameraOrigin.w > 0.5 ? 1.0 : max(dot(d, normalize(uPrevCameraForward.xyz)), 1e-6);
    float x = dot(d, uPrevCameraRight.xyz) / (z * max(dot(uPrevCameraRight.xyz, uPrevCameraRight.xyz), 1e-20));
    float y = dot(d, uPrevCameraUp.xyz) / (z * max(dot(uPrevCameraUp.xyz, uPrevCameraUp.xyz), 1e-20));
    float row = uCameraJitter.z > 0.5 ? (1.0 - y) * 0.5 : (y + 1.0) * 0.5;
    return float2((x + 1.0) * 0.5, row) * size;
}
#endif

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float2 size = float2(uTraceSize.xy);
    float2 at = (float2(pixel) + 0.5 + uCameraJitter.xy) / size;
    float x = at.x * 2.0 - 1.0;
    float y = uCameraJitter.z > 0.5 ? 1.0 - at.y * 2.0 : at.y * 2.0 - 1.0;
    float3 origin, direction;
    if (uCameraOrigin.w > 0.5) {
        origin = uCameraOrigin.xyz + x * uCameraRight.xyz + y * uCameraUp.xyz;
        direction = normalize(uCameraForward.xyz);
    } else {
        origin = uCameraOrigin.xyz;
        direction = normalize(uCameraForward.xyz + x * uCameraRight.xyz + y * uCameraUp.xyz);
        if (uLensParams.x > 0.0) {
            // A point of the aperture disc (its x squeezed by the anamorphic ratio, then
            // rotated) looks at where the pinhole ray meets the plane in focus.
            float3 forward = normalize(uCameraForward.xyz);
            float3 focus = origin + direction * (uLensParams.y / max(dot(direction, forward), 1e-6));
            float2 disc;
            bool open = true;
            if (uLensParams.w > 0.5) {
                float r = sqrt(tracePathSample(p, 0u, 0x30000u));
                float phi = 6.2831853 * tracePathSample(p, 1u, 0x30001u);
                disc = float2(r * cos(phi), r * sin(phi));
            } else {
                open = traceLensImagePoint(p, disc);
            }
            if (open) {
                disc *= uLensParams.x;
                disc.x *= uLensParams.z;
                disc = float2(disc.x * uLensRotation.x - disc.y * uLensRotation.y,
                              disc.x * uLensRotation.y + disc.y * uLensRotation.x);
                origin += disc.x * normalize(uCameraRight.xyz) + disc.y * normalize(uCameraUp.xyz);
                direction = normalize(focus - origin);
            }
        }
    }
    float3 position, normal;
    uint geometry, instance, primitive;
    float2 uv;
    float3 radiance = float3(0.0, 0.0, 0.0);
    float3 throughput = float3(1.0, 1.0, 1.0);
    float alive = 1.0;
#ifdef TRACE_PRIMARY_PREPASS
    uint seen = tPrepassObjectID.Load(int3(pixel, 0));
    // Spelled out: both sides of || are evaluated, and the whole-scene trace would
    // always run (and overwrite the hit).
    bool found = false;
    if (seen != 0u) {
        // Where the raster saw it first (tPrepassGeometry: the surface's distance along
        // the viewing direction, 1 where one was drawn): the first walk stops just past
        // it. Then the whole renderable, then the whole scene. The three walks share one
        // call site, so the program holds one copy of the walk (each copy costs the
        // driver seconds to compile).
        float2 drawn = tPrepassGeometry.Load(int3(pixel, 0)).xy;
        float along = dot(direction, normalize(uCameraForward.xyz));
        float within = drawn.x / max(along, 1e-6) * 1.002 + 1e-3;
        uint walk = drawn.y > 0.5 && drawn.x > 0.0 && along > 1e-6 ? 0u : 1u;
        [loop]
        for (; walk < 3u; ++walk) {
            found = tracePathRayFrom(walk < 2u ? seen - 1u : TRACE_SCENE_WHOLE, walk == 0u ? within : 1e30, origin,
                                     direction, position, normal, geometry, instance, primitive, uv);
            if (found)
                break;
        }
    }
#else
    bool found = tracePathRay(origin, direction, position, normal, geometry, instance, primitive, uv);
#endif
#ifdef TRACE_WRITE_FEATURES
    if (found) {
        float3 featureAlbedo = geometry < uint(uSurfaceCount) ? bSurfaces[2u * geometry].rgb : float3(0.8, 0.8, 0.8);
        float3 featureNormal = dot(normal, direction) > 0.0 ? -normal : normal;
        uFeatures[uint3(pixel, 0u)] = float4(saturate(featureAlbedo), 1.0);
        uFeatures[uint3(pixel, 1u)] = float4(saturate(featureNormal * 0.5 + 0.5), 1.0);
    }
#endif
#if defined(TRACE_WRITE_GUIDES) || defined(TRACE_WRITE_DEPTH)
    float guideDepth = found ? dot(position - origin, normalize(uCameraForward.xyz)) : 1e30;
    uGuideDepth[pixel] = float4(guideDepth, 0.0, 0.0, 0.0);
#endif
#ifdef TRACE_WRITE_GUIDES
    float2 guideMotion = float2(0.0, 0.0);
    // From where the sample was then to where it is now (with this sample's jitter).
    if (found)
        guideMotion = at * size - traceGuidePrevious(position, size);
    uGuideMotion[pixel] = float4(guideMotion, 0.0, 0.0);
#endif
#ifdef TRACE_SHADOW_CATCHER
    if (uShadowCatchers != 0) {
        uint catcher = found ? traceCatcherAt(geometry, 0) : 0u;
        bShadowCatcherSamples[2u * p] = float4(0.0, 0.0, 0.0, float(catcher));
        bShadowCatcherSamples[2u * p + 1u] =
            float4(catcher != 0u ? traceCameraMiss(pixel, direction) : float3(0.0, 0.0, 0.0), 0.0);
    }
#endif
#ifdef TRACE_PATH_VOLUMETRIC
    float flight;
    float tHit = found ? length(position - origin) : 1e30;
    if (traceFogFlight(origin, direction, tHit, tracePathRandom(p, 0x20000u), tracePathRandom(p, 0x20001u), throughput,
                       flight)) {
        tracePathStoreMedium(p, origin + direction * flight, direction);
        bPathStates[2u * p] = float4(throughput, 1.0);
        bPathStates[2u * p + 1u] = float4(0.0, 0.0, 0.0, 0.0);
#ifdef TRACE_SHADOW_CATCHER
        // Lit in the fog before it reaches the catcher: an ordinary path.
        if (uShadowCatchers != 0)
            bShadowCatcherSamples[2u * p] = float4(0.0, 0.0, 0.0, 0.0);
#endif
        return;
    }
#endif
    if (found) {
        tracePathStoreHit(p, position, normal, geometry, instance, primitive, uv, direction);
    } else {
        // The split and lobe views show light on surfaces: no background.
        radiance = uLightingSplit == 0 && uLightingLobe == 0 ? tracePathSanitize(throughput * traceCameraMiss(pixel, direction))
                                       : float3(0.0, 0.0, 0.0);
        alive = 0.0;
        tracePathStoreMiss(p);
    }
    bPathStates[2u * p] = float4(throughput, alive);
    bPathStates[2u * p + 1u] = float4(radiance, 0.0);
}
