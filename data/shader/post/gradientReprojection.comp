// The temporal gradient's first half, before this frame's light exists: per cell of
// 3 x 3 pixels, which of its first hits the previous frame saw on the same surface
// (taken back by its motion, hybridFilterPreviousPixel, checked against the previous
// guides) and
// the mean luminance the previous frame's history (tPrevHistory, layer uChannel) gives
// those pixels. Each cell's word in bGradientHistory: the mean as a half float (low 16
// bits) and the nine pixels' mask (bits 16 to 24, row by row); 0 when none is held.
// With HAS_REFRACTION the pixels whose first hit lets light through are left out: the
// one path a pixel their refracted light takes (in the direct layer's history) would
// read as change, and the gradient would throw their history away every frame.
#include "data/shader/scene/raytracing/hybrid/hybridRadiance.h"
#define HYBRID_FILTER_MOTION
#include "data/shader/scene/raytracing/hybrid/hybridFilter.h"

USE_TEXTURE2D_NOSAMPLER(tPrevGeometry);
USE_TEXTURE2D_NOSAMPLER(tPrevNormal);
USE_TEXTURE2DARRAY_NOSAMPLER(tPrevHistory);
USE_LOADSTORE_BUFFER(uint, bGradientHistory, 5);
int uChannel;
int uHistoryValid;

COMPUTE(8, 8, 1)
{
    int2 cell = int2(DISPATCH_THREAD_ID.xy);
    if (cell.x >= uFilterSize.z || cell.y >= uFilterSize.w)
        return;
    float2 size = float2(uFilterSize.xy);
    float sum = 0.0;
    uint mask = 0u;
    uint n = 0u;
    if (uHistoryValid != 0)
        for (int k = 0; k < 9; ++k) {
            int2 pixel = cell * 3 + int2(k % 3, k / 3);
            if (pixel.x >= uFilterSize.x || pixel.y >= uFilterSize.y)
                continue;
            uint p = uint(pixel.y) * uint(uFilterSize.x) + uint(pixel.x);
            if (!hybridIsHit(p))
                continue;
#ifdef HAS_REFRACTION
            if (hybridFirstHitRefracts(p))
                continue;
#endif
            float3 position = bPathHits[2u * p].xyz;
            int2 prev = int2(floor(hybridFilterPreviousPixel(pixel, position)));
            if (prev.x < 0 || prev.y < 0 || prev.x >= uFilterSize.x || prev.y >= uFilterSize.y)
                continue;
            float3 normal = normalize(bPathHits[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
            if (!hybridFilterSameSurface(hybridPreviousDepth(position), normal, hybridFilterSurfaceKey(p),
                                         tPrevGeometry.Load(int3(prev, 0)).xy, tPrevNormal.Load(int3(prev, 0))))
                continue;
            sum += hybridFilterLuminance(tPrevHistory.Load(int4(prev, uChannel, 0)).rgb);
            mask |= 1u << uint(k);
            ++n;
        }
    bGradientHistory[uint(cell.y) * uint(uFilterSize.z) + uint(cell.x)] =
        n > 0u ? (f32tof16(sum / float(n)) | (mask << 16)) : 0u;
}
