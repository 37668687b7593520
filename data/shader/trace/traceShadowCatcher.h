#ifndef TRACE_SHADOW_CATCHER_H
#define TRACE_SHADOW_CATCHER_H

// What the traced renderers share of a shadow catcher: the catcher shows what lies
// behind it (the sky along the camera ray with the backdrops over it) times the share of
// the light it receives against what a white Lambertian ground there would receive with
// nothing casting shadows. The share is taken by luminance, as the raster view's
// catcher takes it, so that a coloured light's shadow darkens what lies behind without
// tinting it; at most 1 (the catcher only darkens), 1 where no light arrives at all.

float traceShadowCatcherLuminance(float3 c) { return dot(c, float3(0.299, 0.587, 0.114)); }

// The luminance of light a catcher's sums take: none where it is not a number.
float traceShadowCatcherLight(float3 c)
{
    float l = traceShadowCatcherLuminance(c);
    return isfinite(l) ? max(l, 0.0) : 0.0;
}

float traceShadowCatcherShare(float shadowed, float full)
{
    return full > 1e-6 ? saturate(shadowed / full) : 1.0;
}

// The sky seen behind the scene with the backdrops drawn over it (premultiplied, alpha
// their cover); a backdrop texel that is not a number leaves the sky.
float3 traceBehindOverSky(float3 sky, float4 backdrop)
{
    if (all(backdrop == backdrop) && all(abs(backdrop) < 1e30))
        sky = sky * (1.0 - saturate(backdrop.a)) + max(backdrop.rgb, float3(0.0, 0.0, 0.0));
    return sky;
}

#ifdef TRACE_SHADOW_CATCHER
// The path tracer's catchers (scene/SceneRenderRT.h). A traced sub-mesh's surface
// record carries in its last float the catcher's switches: 0 for no catcher, else bit 0
// set, bit 1 where the sky's light casts shadows onto it, bit 2 where it shows what the
// scene changes of its reflections ("Indirect Shadow"). A sample whose first bounce
// followed the catcher's reflection adds bit 3 in its record.
#define TRACE_CATCHER 1u
#define TRACE_CATCHER_SKY_SHADOW 2u
#define TRACE_CATCHER_REFLECTS 4u
#define TRACE_CATCHER_REFLECTED 8u
// One record of two float4 a pixel for the sample: the light its lights gave through
// their shadows (x) and without them (y), the sky's light along its first bounce with
// nothing in the way (z), the switches of the catcher the camera ray met (w, 0: none);
// then what lies behind it (rgb). A sample that followed the reflection keeps in its
// path's radiance what the scene changes of the reflection, and no light.
USE_LOADSTORE_BUFFER(float4, bShadowCatcherSamples, 23);
// 0 off (no catchers, lighting views, bakes), else on: 1 each sample goes out alone, 2
// the running sum does.
int uShadowCatchers;

#ifdef TRACE_PATH_H
// The catcher switches of the surface of traced sub-mesh `geometry` where a path
// stands at bounce `bounce` (0: none; at later bounces catchers are the white ground
// they stand for).
uint traceCatcherAt(uint geometry, int bounce)
{
    if (uShadowCatchers == 0 || bounce != 0 || geometry >= uint(uSurfaceCount))
        return 0u;
    return uint(bSurfaces[2u * geometry + 1u].w + 0.5) & 7u;
}
#endif
#endif

#endif
