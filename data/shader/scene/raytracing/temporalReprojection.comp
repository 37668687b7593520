// Temporal accumulation of one lighting channel of the hybrid's filter: this frame's
// illumination of the layer (hybridRadiance.h: hybridLayerIllumination) blended into the previous frame's, reprojected through
// its motion (the pixel the point lay in, else the bilinear taps that show the same
// surface, else its nearest neighbour on it; the previous guides decide; the motion
// as hybridFilterPreviousPixel takes it). The current frame's weight is
// max(1 / (history length + 1), uAlpha.x), with ANTI_LAG pulled towards 1 by the
// filtered temporal gradient of the pixel's cell, which also shortens the history; the
// luminance moments alike at weight at least uAlpha.y. The history holds at most
// uHistoryCap frames. Writes (illumination, variance of a sample) into slot 5 and
// (mean luminance, its variance, history length) into slot 6, layer uChannel; the
// history read is the previous frame's first filtered level (tPrevHistory) with its
// moments (tPrevMoments).
// With SPECULAR_REPROJECTION (the reflections' layer) and uSpecularFeatures the
// reflected light is taken back along the motion of what it shows, not of the surface
// that reflects it: the point the reflection ray met seen through the mirror, as far
// behind the surface along the camera ray as the ray went (tSpecularRay.x,
// specularFeatures.comp), where that distance changes smoothly around the pixel
// (tSpecularDifferential below 0.5): the surface's motion plus the parallax between the
// two as the camera moved. A moving view then looks for a mirror's reflections where
// they were, which the surface's motion misses by their parallax (a still or
// orthographic view sees none). The history found there must show the same reflecting
// surface (its sub-mesh and normal); its depth is the surface's there.
#include "data/shader/scene/raytracing/hybrid/hybridRadiance.h"
#define HYBRID_FILTER_MOTION
#include "data/shader/scene/raytracing/hybrid/hybridFilter.h"

USE_TEXTURE2D_NOSAMPLER(tPrevGeometry);
USE_TEXTURE2D_NOSAMPLER(tPrevNormal);
USE_TEXTURE2DARRAY_NOSAMPLER(tPrevHistory);
USE_TEXTURE2DARRAY_NOSAMPLER(tPrevMoments);
#ifdef ANTI_LAG
USE_TEXTURE2DARRAY_NOSAMPLER(tGradient);
#endif
// The half-resolution input (reservoirWrite.comp: illumination, 1 where it has light).
USE_TEXTURE2DARRAY_NOSAMPLER(tLowResInput);
#ifdef SPECULAR_REPROJECTION
USE_TEXTURE2D_NOSAMPLER(tSpecularRay);
USE_TEXTURE2D_NOSAMPLER(tSpecularDifferential);
int uSpecularFeatures;
// The camera (the eye, or the view's centre with w 1 when orthographic, and its
// forward direction): the camera ray of a pixel's hit.
float4 uCameraOrigin;
float4 uCameraForward;
#endif
USE_LOADSTORE_TEXTURE2DARRAY(float, uIntegrated, 5);
USE_LOADSTORE_TEXTURE2DARRAY(float, uMomentsOut, 6);

float2 uAlpha;  // least weight of the frame: colour, moments
float uHistoryCap;
int uHistoryValid;
int uChannel;

COMPUTE(8, 8, 1)
{
    // At half resolution (uFilterScale 2) texel `pixel` shows pixel `full`'s surface.
    int2 pixel = int2(DISPATCH_THREAD_ID.xy);
    if (pixel.x >= uFilterSize.x || pixel.y >= uFilterSize.y)
        return;
    int2 full = min(hybridGuidePixel(pixel), uTraceSize.xy - 1);
    uint p = uint(full.y) * uint(uTraceSize.x) + uint(full.x);
    float4 lowRes = uFilterScale > 1 ? tLowResInput.Load(int4(pixel, uChannel, 0)) : float4(0.0, 0.0, 0.0, 1.0);
    if (!hybridIsHit(p) || lowRes.a <= 0.0) {
        uIntegrated[int3(pixel, uChannel)] = float4(0.0, 0.0, 0.0, 0.0);
        uMomentsOut[int3(pixel, uChannel)] = float4(0.0, 0.0, 0.0, 0.0);
        return;
    }
    float3 illumination =
        uFilterScale > 1 ? lowRes.rgb : hybridLayerIllumination(p, tracePathLoadSurface(p), uChannel);
    float l = hybridFilterLuminance(illumination);
    float3 position = bPathHits[2u * p].xyz;
    float3 normal = normalize(bPathHits[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    uint geometry = hybridFilterSurfaceKey(p);
    float3 history = float3(0.0, 0.0, 0.0);
    float3 moments = float3(0.0, 0.0, 0.0);
    float weight = 0.0;
    if (uHistoryValid != 0) {
        float depth = hybridPreviousDepth(position);
        // In the filtered frame's texels (whose centres lie at the centres of their pixels).
        float2 at = (hybridFilterPreviousPixel(full, position) - 0.5) / float(max(uFilterScale, 1)) + 0.5;
#ifdef SPECULAR_REPROJECTION
        bool virtualPoint = false;
        if (uSpecularFeatures != 0) {
            float distance = tSpecularRay.Load(int3(full, 0)).x;
            if (distance > 0.0 && tSpecularDifferential.Load(int3(full, 0)).x < 0.5) {
                // The surface's own motion (a moving object's included) plus the
                // reflection's parallax against it as the camera moved.
                float3 ray = uCameraOrigin.w > 0.5 ? normalize(uCameraForward.xyz)
                                                   : normalize(position - uCameraOrigin.xyz + float3(0.0, 0.0, 1e-12));
                float2 size = float2(uTraceSize.xy);
                at += (hybridPreviousPixel(position + ray * min(distance, 1e4), size) -
                       hybridPreviousPixel(position, size)) / float(max(uFilterScale, 1));
                virtualPoint = true;
            }
        }
#endif
        // The pixel the point lay in, where it still shows the same surface: a still
        // view's jittered samples stay in their own pixel, and resampling the history
        // every frame would blur it a little more each time. Where the view moved, the
        // bilinear taps that agree.
        int2 nearest = int2(floor(at));
#ifdef SPECULAR_REPROJECTION
        if (virtualPoint && all(nearest >= int2(0, 0)) && all(nearest < uFilterSize.xy))
            depth = tPrevGeometry.Load(int3(hybridGuidePixel(nearest), 0)).x;
#endif
        if (nearest.x >= 0 && nearest.y >= 0 && nearest.x < uFilterSize.x && nearest.y < uFilterSize.y &&
            hybridFilterSameSurface(depth, normal, geometry, tPrevGeometry.Load(int3(hybridGuidePixel(nearest), 0)).xy,
                                    tPrevNormal.Load(int3(hybridGuidePixel(nearest), 0)))) {
            history = tPrevHistory.Load(int4(nearest, uChannel, 0)).rgb;
            moments = tPrevMoments.Load(int4(nearest, uChannel, 0)).xyz;
            weight = 1.0;
        } else {
            if (any(nearest != pixel)) {
                int2 base = int2(floor(at - 0.5));
                float2 f = at - 0.5 - float2(base);
                for (int k = 0; k < 4; ++k) {
                    int2 q = base + int2(k & 1, k >> 1);
                    if (q.x < 0 || q.y < 0 || q.x >= uFilterSize.x || q.y >= uFilterSize.y)
                        continue;
                    if (!hybridFilterSameSurface(depth, normal, geometry,
                                                 tPrevGeometry.Load(int3(hybridGuidePixel(q), 0)).xy,
                                                 tPrevNormal.Load(int3(hybridGuidePixel(q), 0))))
                        continue;
                    float w = max(((k & 1) != 0 ? f.x : 1.0 - f.x) * ((k >> 1) != 0 ? f.y : 1.0 - f.y), 1e-3);
                    history += tPrevHistory.Load(int4(q, uChannel, 0)).rgb * w;
                    moments += tPrevMoments.Load(int4(q, uChannel, 0)).xyz * w;
                    weight += w;
                }
            }
            // Still nothing (a silhouette the jitter crosses): the neighbour on the same
            // surface nearest in depth. Its light is a pixel away; starting over would
            // leave the pixel to the wavelet, which draws it from much farther.
            float best = 1e30;
            int2 found = int2(-1, -1);
            for (int k = 0; k < 9 && weight <= 0.0; ++k) {
                int2 q = nearest + int2(k % 3 - 1, k / 3 - 1);
                if (q.x < 0 || q.y < 0 || q.x >= uFilterSize.x || q.y >= uFilterSize.y)
                    continue;
                float2 guide = tPrevGeometry.Load(int3(hybridGuidePixel(q), 0)).xy;
                if (hybridFilterSameSurface(depth, normal, geometry, guide,
                                            tPrevNormal.Load(int3(hybridGuidePixel(q), 0))) &&
                    abs(guide.x - depth) < best) {
                    best = abs(guide.x - depth);
                    found = q;
                }
            }
            if (found.x >= 0) {
                history = tPrevHistory.Load(int4(found, uChannel, 0)).rgb;
                moments = tPrevMoments.Load(int4(found, uChannel, 0)).xyz;
                weight = 1.0;
            }
        }
    }
    float length = 0.0;
    if (weight > 1e-3) {
        history /= weight;
        moments /= weight;
        length = min(moments.z, uHistoryCap);
    }
    float gradient = 0.0;
#ifdef ANTI_LAG
    // The direct layer's gradient for every layer: a light that jumps moves the bounce
    // light and the reflections as it moves the direct light.
    gradient = tGradient.Load(int4(full / 3, 0, 0)).x;
    length *= 1.0 - gradient;
#endif
    float alpha = length > 0.0 ? max(1.0 / (length + 1.0), uAlpha.x) : 1.0;
    float alphaMoments = length > 0.0 ? max(1.0 / (length + 1.0), uAlpha.y) : 1.0;
    alpha += (1.0 - alpha) * gradient;
    alphaMoments += (1.0 - alphaMoments) * gradient;
    float3 integrated = history + (illumination - history) * alpha;
    // The mean and the central second moment, blended as exponential moving averages:
    // raw second moments would cancel in half floats (at a luminance of 0.5 their
    // rounding alone is a spread of 0.01).
    float delta = l - moments.x;
    float mean = moments.x + delta * alphaMoments;
    float spread = (1.0 - alphaMoments) * (max(moments.y, 0.0) + alphaMoments * delta * delta);
    uIntegrated[int3(pixel, uChannel)] = float4(integrated, spread);
    uMomentsOut[int3(pixel, uChannel)] = float4(mean, spread, length + 1.0, 0.0);
}
