#ifndef HYBRID_CHECKERBOARD_H
#define HYBRID_CHECKERBOARD_H

// Below Full Quality the diffuse paths are traced for half the pixels, a checkerboard
// whose colour alternates each frame, so that every pixel is traced every other frame
// and the temporal accumulation sees both halves; the resolve fills the other half from
// its traced neighbours. uCheckerboard: 0 every pixel, else 1 + the frame's parity.
int uCheckerboard;

bool hybridCheckerSkipped(uint2 pixel)
{
    return uCheckerboard != 0 && ((pixel.x + pixel.y + uint(uCheckerboard)) & 1u) != 0u;
}

// At the lowest quality the diffuse paths go from one pixel of each 2 x 2 block, a
// different one each frame over four frames (the diagonal first, so that two frames
// already cover both checkerboard colours), and the resolve fills the other three from
// the traced pixels around them; the reflections keep the checkerboard.
// uGIQuarter: 0 off, else 1 + the frame's phase (0 to 3).
int uGIQuarter;

bool hybridGISkipped(uint2 pixel)
{
    if (uGIQuarter == 0)
        return hybridCheckerSkipped(pixel);
    uint phase = uint(uGIQuarter - 1) & 3u;
    // (0, 0), (1, 1), (1, 0), (0, 1)
    uint2 traced = uint2(phase == 1u || phase == 2u ? 1u : 0u, phase == 1u || phase == 3u ? 1u : 0u);
    return any((pixel & 1u) != traced);
}

// A pixel's traced neighbours' light, averaged over those on the same surface, else
// over any (the resolves of the pixels the pattern left out).
struct HybridResolved {
    float3 same, any;
    float sameCount, anyCount;
};

HybridResolved hybridResolvedNone()
{
    HybridResolved r;
    r.same = r.any = float3(0.0, 0.0, 0.0);
    r.sameCount = r.anyCount = 0.0;
    return r;
}

void hybridResolveAdd(inout HybridResolved r, float3 light, bool sameSurface)
{
    r.any += light;
    r.anyCount += 1.0;
    if (sameSurface) {
        r.same += light;
        r.sameCount += 1.0;
    }
}

float3 hybridResolvedLight(HybridResolved r)
{
    return r.sameCount > 0.0 ? r.same / r.sameCount
                             : (r.anyCount > 0.0 ? r.any / r.anyCount : float3(0.0, 0.0, 0.0));
}

#endif
