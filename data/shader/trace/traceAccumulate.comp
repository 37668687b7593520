// Folds the sample's radiance into the path tracer's running sum (bPathSums, one
// float4 a pixel); the first sample of an accumulation replaces what was there.
// With TRACE_SHADOW_CATCHER a pixel whose camera ray met a shadow catcher shows what
// lies behind it times the share of the light the catcher receives against its light
// without shadows (data/shader/trace/traceShadowCatcher.h). Both lights are summed over
// the accumulation's samples (bShadowCatcherSums), so the share converges as the
// picture does rather than averaging each sample's noisy share. A running sum that goes
// out whole holds the other samples' radiance plus what lay behind the catcher's
// samples times the share plus what the scene changed of its reflections; a sample
// that goes out alone shows its own.
USE_LOADSTORE_BUFFER(float4, bPathHits, 0);
USE_LOADSTORE_BUFFER(float4, bPathStates, 1);
USE_LOADSTORE_BUFFER(float4, bPathSums, 2);
#include "data/shader/trace/traceShadowCatcher.h"
#ifdef TRACE_SHADOW_CATCHER
// Four float4 a pixel over the accumulation: the catcher's light through its shadows
// and without them (x, y), what lay behind it (rgb) and its samples (w), the other
// samples' radiance (rgb), what the scene changed of its reflections (rgb).
USE_LOADSTORE_BUFFER(float4, bShadowCatcherSums, 24);
#endif

// Width, height, samples summed before this one, samples accumulated before this one
// (the catchers' sums restart at 0).
int4 uTraceSize;

#ifdef TRACE_SHADOW_CATCHER
// What a catcher shows: what lies behind it times the share plus what the scene changed
// of its reflections. A change that would take a channel below black (a dim object
// reflected where a bright sky was) darkens it by luminance instead, as its shadows do,
// rather than tinting it towards the channels that stay.
float3 traceCatcherShown(float3 behind, float share, float3 changed)
{
    float3 shaded = behind * share;
    float3 shown = shaded + changed;
    if (all(shown >= float3(0.0, 0.0, 0.0)))
        return shown;
    float base = traceShadowCatcherLuminance(shaded);
    return shaded * (base > 1e-6 ? saturate(traceShadowCatcherLuminance(shown) / base) : 0.0);
}
#endif

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float3 c = bPathStates[2u * p + 1u].xyz;
    if (any(isnan(c)) || any(isinf(c)))
        c = float3(0.0, 0.0, 0.0);
    float3 sum = uTraceSize.z > 0 ? bPathSums[2u * p].xyz : float3(0.0, 0.0, 0.0);
#ifdef TRACE_SHADOW_CATCHER
    if (uShadowCatchers != 0) {
        bool fresh = uTraceSize.w == 0;
        float4 light = fresh ? float4(0.0, 0.0, 0.0, 0.0) : bShadowCatcherSums[4u * p];
        float4 behind = fresh ? float4(0.0, 0.0, 0.0, 0.0) : bShadowCatcherSums[4u * p + 1u];
        float3 others = fresh ? float3(0.0, 0.0, 0.0) : bShadowCatcherSums[4u * p + 2u].xyz;
        float3 changed = fresh ? float3(0.0, 0.0, 0.0) : bShadowCatcherSums[4u * p + 3u].xyz;
        float4 kept = bShadowCatcherSamples[2u * p];
        uint flags = uint(max(kept.w, 0.0) + 0.5);
        bool caught = flags != 0u;
        if (caught) {
            if ((flags & TRACE_CATCHER_REFLECTED) != 0u) {
                // What the scene changed of the catcher's reflection; no light.
                changed += c;
            } else {
                // The path's own radiance is the light that came back from where its
                // first bounce met the scene (the sky's, where it met none, is in x).
                float lit = kept.x + traceShadowCatcherLight(max(c, float3(0.0, 0.0, 0.0)));
                float full = kept.y + kept.z;
                if (isfinite(lit) && isfinite(full))
                    light.xy += float2(lit, full);
            }
            float3 seen = bShadowCatcherSamples[2u * p + 1u].xyz;
            c = all(isfinite(seen)) ? max(seen, float3(0.0, 0.0, 0.0)) : float3(0.0, 0.0, 0.0);
            behind += float4(c, 1.0);
        } else {
            others += c;
        }
        bShadowCatcherSums[4u * p] = light;
        bShadowCatcherSums[4u * p + 1u] = behind;
        bShadowCatcherSums[4u * p + 2u] = float4(others, 0.0);
        bShadowCatcherSums[4u * p + 3u] = float4(changed, 0.0);
        float share = traceShadowCatcherShare(light.x, light.y);
        if (uShadowCatchers == 2) {
            bPathSums[2u * p] = float4(others + traceCatcherShown(behind.xyz, share, changed), 0.0);
            return;
        }
        // Alone, a sample shows the reflections' mean so far: one reflected sample's
        // change taken whole could lie below black.
        if (caught)
            c = traceCatcherShown(c, share, changed / max(behind.w, 1.0));
    }
#endif
    bPathSums[2u * p] = float4(sum + c, 0.0);
}
