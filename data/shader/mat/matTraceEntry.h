/*
 * Traces one camera ray per pixel: matTracePixel gets it from matCameraRay, turns a hit into a
 * surface state and stores the colour matRaytraceShade returns. Without a merge that supplies that
 * function, the fallback returns unlit albedo and alpha.
 */
#ifndef MAT_TRACE_ENTRY_H
#define MAT_TRACE_ENTRY_H

// What the ray-traced and hybrid compute entries share: one camera ray per pixel of the
// output, the material at its hit (through the merge's matRaytraceShade) or the
// background when it misses, written to the frame output's radiance.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/matTrace.h"
#include "data/shader/mat/merge/mergeCommon.h"

#ifdef RT_RADIANCE_TEXTURE
USE_LOADSTORE_TEXTURE2D(float, tRadiance, 0);
#else
USE_LOADSTORE_BUFFER(float4, bRadiance, 0);
#endif

float4x4 uViewMatrix;
float4 uEye;
float3 uViewBasisX;
float3 uViewBasisY;
int4 uOutputRect;    // width, height, first sample, sample count
float4 uBackground;

#ifndef MAT_HAS_RAYTRACE_MERGE
float4 matRaytraceShade(inout MaterialState m)
{
    matEvaluateSurface(m);
    return float4(m.albedo, m.alpha);
}
#endif

MaterialState matStateFromHit(MatHit hit, float3 toEye)
{
    MaterialState m;
    m.position = hit.position;
    // matTraceRay has already turned hit.normal towards the ray, so a back face flips it away
    // again here, while objectNormal keeps facing the ray.
    m.vertexNormal = hit.frontFacing ? hit.normal : -hit.normal;
    m.tangent = hit.tangent;
    m.bitangent = hit.bitangent;
    m.view = toEye;
    m.texCoord = hit.texCoord;
    m.vertexColor = hit.color;
    m.objectPosition = hit.position;
    m.objectNormal = hit.normal;
    m.screenPosition = float2(0.0, 0.0);
    m.frontFacing = hit.frontFacing;
    m.layer = 0u;
    return m;
}

MatRay matCameraRay(uint2 pixel)
{
    float2 size = float2(max(uOutputRect.xy, int2(1, 1)));
    // Pixel centres map into -1..1: at width 4, x = 0 gives -0.75 and x = 3 gives 0.75.
    float2 ndc = (float2(pixel) + 0.5) / size * 2.0 - 1.0;
    float3 forward = -uViewMatrix[2].xyz;
    MatRay ray;
    if (uEye.w > 0.5) {
        ray.origin = uEye.xyz;
        ray.direction = normalize(forward + ndc.x * uViewBasisX + ndc.y * uViewBasisY + float3(0.0, 0.0, 1e-7));
    } else {
        // Parallel rays: the pixel shifts the origin, not the direction. Starting 1e4 units back
        // lets geometry behind the view plane be hit although tMin is 0.
        ray.origin = ndc.x * uViewBasisX + ndc.y * uViewBasisY - forward * 1e4;
        ray.direction = normalize(forward + float3(0.0, 0.0, 1e-7));
    }
    ray.tMin = 0.0;
    ray.tMax = 1e30;
    return ray;
}

void matTracePixel(uint2 pixel)
{
    // Without this exit, an x past the width would write into the next row of bRadiance.
    if (int(pixel.x) >= uOutputRect.x || int(pixel.y) >= uOutputRect.y)
        return;
    MatRay ray = matCameraRay(pixel);
    MatHit hit;
    float4 c = uBackground;
    if (matTraceRay(ray, hit)) {
        MaterialState m = matStateFromHit(hit, -ray.direction);
        c = matRaytraceShade(m);
    }
#ifdef RT_RADIANCE_TEXTURE
    tRadiance[pixel] = c;
#else
    bRadiance[pixel.y * uint(uOutputRect.x) + pixel.x] = c;
#endif
}

#endif
