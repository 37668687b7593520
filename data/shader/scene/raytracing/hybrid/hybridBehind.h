#ifndef HYBRID_BEHIND_H
#define HYBRID_BEHIND_H

// What the camera sees behind the scene at a pixel along its ray: the sky (the miss
// mode's: data/shader/trace/tracePath.h) and, with uBackdrops, the backdrops drawn
// behind the scene over it (tBackdrop, premultiplied, alpha their cover).
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/trace/traceShadowCatcher.h"

USE_TEXTURE2D_NOSAMPLER(tBackdrop);
int uBackdrops;

float3 hybridSeenBehind(uint2 pixel, float3 direction)
{
    float3 sky = tracePathMiss(direction);
    if (uBackdrops != 0) {
        uint w, h;
        tBackdrop.GetDimensions(w, h);
        sky = traceBehindOverSky(sky, tBackdrop.Load(int3(min(pixel, uint2(w, h) - 1u), 0)));
    }
    return sky;
}

#endif
