// Temporal gradient, one thread a 3 x 3 cell: the sums of the frame's luminance, of
// its square, and of the reprojected history's luminance over the cell's pixels that
// have a history, and their count. The temporal pass turns 3 x 3 cells of these into
// the normalised change that shortens the history (anti-lag).
#include "asvgfCommon.h"

USE_LOADSTORE_TEXTURE2D(float, uGradient, 0);

COMPUTE(8, 8, 1)
{
    int2 cell = int2(DISPATCH_THREAD_ID.xy);
    int2 cells = (uFrameSize.xy + 2) / 3;
    if (cell.x >= cells.x || cell.y >= cells.y)
        return;
    float4 sums = float4(0.0, 0.0, 0.0, 0.0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            int2 p = cell * 3 + int2(x, y);
            if (p.x >= uFrameSize.x || p.y >= uFrameSize.y)
                continue;
            float3 history, moments;
            if (asvgfReproject(p, asvgfDepth(p), history, moments) <= 0.0)
                continue;
            float l = asvgfLuminance(asvgfColor(p));
            sums += float4(l, l * l, asvgfLuminance(history), 1.0);
        }
    uGradient[cell] = sums;
}
