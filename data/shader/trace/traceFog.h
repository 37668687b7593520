#ifndef TRACE_FOG_H
#define TRACE_FOG_H

// The fog media of the path tracer's volumetric passes: height intervals (64-byte
// records, render/pt/FogMediaRT.h: extinction and scattering at the lower and upper
// height, linear between, the interval's transparency, its heights, its kind), sorted
// by height. A ray's optical depth in an interval is exact: the medium is linear in
// height, so in the distance along the ray too. Free flights are sampled on the mean
// of the three extinction channels and weighted by the ratio of the channels' own
// transmittance to it.
//
// Transparency t (1 - the fog's opacity) mixes in clear air: a ray segment draws one
// number u and leaves out every interval whose t is above it, so a lone fog's
// transmittance is t + (1 - t) exp(-depth). Shadow rays take that expectation per
// interval.
USE_RAWBUFFER(bFogData);
int uFogDataCount;
float uFogAnisotropy;
float2 uFogIllumination;  // sky, lights

struct TraceFogInterval {
    float3 extinctionLower;
    float3 extinctionUpper;
    float3 scatteringLower;
    float3 scatteringUpper;
    float transparency;
    float lower;
    float upper;
};

TraceFogInterval traceFogInterval(uint i)
{
    uint b = i * 16u;
    float4 a0 = asfloat(rawLoad4(bFogData, b));
    float4 a1 = asfloat(rawLoad4(bFogData, b + 4u));
    float4 a2 = asfloat(rawLoad4(bFogData, b + 8u));
    float4 a3 = asfloat(rawLoad4(bFogData, b + 12u));
    TraceFogInterval f;
    f.extinctionLower = a0.xyz;
    f.extinctionUpper = float3(a0.w, a1.xy);
    f.scatteringLower = float3(a1.zw, a2.x);
    f.scatteringUpper = a2.yzw;
    f.transparency = a3.x;
    f.lower = a3.y;
    f.upper = a3.z;
    return f;
}

// The distances along the ray (origin height y, direction's height dy) inside the
// interval, cut to [0, tMax]; false when the ray misses it.
bool traceFogSpan(TraceFogInterval f, float y, float dy, float tMax, out float t0, out float t1)
{
    if (abs(dy) < 1e-8) {
        t0 = 0.0;
        t1 = tMax;
        return y >= f.lower && y <= f.upper && tMax > 0.0;
    }
    float a = (f.lower - y) / dy, b = (f.upper - y) / dy;
    t0 = max(min(a, b), 0.0);
    t1 = min(max(a, b), tMax);
    return t1 > t0;
}

float3 traceFogAt(float3 lower, float3 upper, TraceFogInterval f, float h)
{
    float s = f.upper > f.lower ? saturate((h - f.lower) / (f.upper - f.lower)) : 0.0;
    return lerp(lower, upper, s);
}

// Optical depth per channel between 0 and tMax (capped far away, so a ray along a slab
// stays finite), leaving out the intervals more transparent than `u`.
float3 traceFogDepth(float3 origin, float3 direction, float tMax, float u)
{
    tMax = min(tMax, 1e6);
    float3 depth = float3(0.0, 0.0, 0.0);
    for (int i = 0; i < uFogDataCount; ++i) {
        TraceFogInterval f = traceFogInterval(uint(i));
        float t0, t1;
        if (f.transparency > u || !traceFogSpan(f, origin.y, direction.y, tMax, t0, t1))
            continue;
        float h = origin.y + direction.y * 0.5 * (t0 + t1);
        depth += (t1 - t0) * traceFogAt(f.extinctionLower, f.extinctionUpper, f, h);
    }
    return depth;
}

// Transmittance of a shadow ray: per interval t + (1 - t) exp(-depth).
float3 traceFogShadow(float3 origin, float3 direction, float tMax)
{
    tMax = min(tMax, 1e6);
    float3 through = float3(1.0, 1.0, 1.0);
    for (int i = 0; i < uFogDataCount; ++i) {
        TraceFogInterval f = traceFogInterval(uint(i));
        float t0, t1;
        if (!traceFogSpan(f, origin.y, direction.y, tMax, t0, t1))
            continue;
        float h = origin.y + direction.y * 0.5 * (t0 + t1);
        float3 depth = (t1 - t0) * traceFogAt(f.extinctionLower, f.extinctionUpper, f, h);
        through *= f.transparency + (1.0 - f.transparency) * exp(-depth);
    }
    return through;
}

float traceFogMean(float3 c) { return (c.r + c.g + c.b) * (1.0 / 3.0); }

// A free flight along the ray up to tMax: true with the distance `t` of a scattering
// event before tMax, its weight (channel transmittance times scattering over the
// sampled density) multiplied into `weight`; false when the ray reaches tMax, `weight`
// multiplied by the channels' transmittance over the mean's. `uFlight` draws the
// flight, `uMix` the transparency mix.
bool traceFogFlight(float3 origin, float3 direction, float tMax, float uFlight, float uMix, inout float3 weight,
                    out float t)
{
    float target = -log(max(1.0 - uFlight, 1e-12));
    float3 depth = float3(0.0, 0.0, 0.0);
    float capped = min(tMax, 1e6);
    // Intervals are sorted by height: along a ray going down they are met last first.
    bool down = direction.y < 0.0;
    for (int k = 0; k < uFogDataCount; ++k) {
        uint i = down ? uint(uFogDataCount - 1 - k) : uint(k);
        TraceFogInterval f = traceFogInterval(i);
        float t0, t1;
        if (f.transparency > uMix || !traceFogSpan(f, origin.y, direction.y, capped, t0, t1))
            continue;
        // The mean extinction along the span: s0 at t0, growing by `slope` a unit.
        float3 e0 = traceFogAt(f.extinctionLower, f.extinctionUpper, f, origin.y + direction.y * t0);
        float3 e1 = traceFogAt(f.extinctionLower, f.extinctionUpper, f, origin.y + direction.y * t1);
        float s0 = traceFogMean(e0);
        float slope = (traceFogMean(e1) - s0) / max(t1 - t0, 1e-12);
        float span = t1 - t0;
        float whole = s0 * span + 0.5 * slope * span * span;
        float spent = traceFogMean(depth);
        if (spent + whole >= target) {
            float rest = target - spent;
            float x = abs(slope) > 1e-9 ? (-s0 + sqrt(max(s0 * s0 + 2.0 * slope * rest, 0.0))) / slope
                                        : rest / max(s0, 1e-12);
            x = clamp(x, 0.0, span);
            t = t0 + x;
            float3 et = lerp(e0, e1, span > 0.0 ? x / span : 0.0);
            float3 at = depth + x * 0.5 * (e0 + et);
            float h = origin.y + direction.y * t;
            float3 scattering = traceFogAt(f.scatteringLower, f.scatteringUpper, f, h);
            // pdf of the flight: mean density times mean transmittance.
            weight *= exp(-at) * scattering / max(traceFogMean(et) * exp(-traceFogMean(at)), 1e-20);
            return true;
        }
        depth += span * 0.5 * (e0 + e1);
    }
    t = tMax;
    weight *= exp(-depth) / max(exp(-traceFogMean(depth)), 1e-20);
    return false;
}

// Henyey-Greenstein phase function of anisotropy g at the cosine between the incoming
// and the outgoing direction, and a direction drawn from it (exactly, so its weight is 1).
float traceFogPhase(float g, float cosine)
{
    float d = 1.0 + g * g - 2.0 * g * cosine;
    return (1.0 - g * g) / (12.566371 * d * sqrt(max(d, 1e-12)));
}

float3 traceFogSamplePhase(float3 incoming, float g, float u0, float u1)
{
    float cosine;
    if (abs(g) < 1e-3) {
        cosine = 1.0 - 2.0 * u0;
    } else {
        float s = (1.0 - g * g) / (1.0 - g + 2.0 * g * u0);
        cosine = (1.0 + g * g - s * s) / (2.0 * g);
    }
    cosine = clamp(cosine, -1.0, 1.0);
    float sine = sqrt(max(1.0 - cosine * cosine, 0.0));
    float phi = 6.2831853 * u1;
    float3 t = abs(incoming.x) > 0.9 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
    t = normalize(cross(t, incoming));
    float3 b = cross(incoming, t);
    return normalize(incoming * cosine + t * (sine * cos(phi)) + b * (sine * sin(phi)));
}

#endif
