// The fold fade-out of a clone or smudge sticker, in two passes over its square (u, v
// in 0..1, texel (x, y) centred at ((x + 0.5) / width, (y + 0.5) / width)):
//
// BUILD_MASK: one thread group per border edge (the float4 (a.u, a.v, b.u, b.v) at
// 16-byte stride in bEdges) marks every texel its segment passes through with the
// edge's number + 1 in the edge mask (cleared to 0: no edge), in two dispatches: the
// first (uMarkPass 0) marks red, the second (1) marks green of the texels whose red
// another edge took, so a texel crossed by two edges keeps both (short edges along a
// border share most of their texels with their neighbours).
//
// EROSION_MASK: every texel of the fold mask looks at the marked texels within the fade
// width and takes its distance from the nearest of their edges' segments: the fold mask
// is that distance over the fade width, 1 from the fade width out (the paint fades out
// toward each border, as the stroke's CPU reference does).
//
// EDGES_COUNT is the edge count rounded up to a power of two (so a stroke compiles few
// programs); uEdgeCount is the real count.

#if defined(BUILD_MASK)

#ifndef EDGES_COUNT
#define EDGES_COUNT 16
#endif

USE_LOADSTORE_TEXTURE2D(float, uEdgeMask, 0);
USE_RAWBUFFER(bEdges);
int uEdgeCount;
int uMaskWidth;
int uMarkPass;

COMPUTE(64, 1, 1)
{
    uint edge = GROUP_ID.x;
    if (edge >= (uint)min(uEdgeCount, EDGES_COUNT))
        return;
    float4 e = asfloat(bEdges.Load4(edge * 16u));
    float w = (float)uMaskWidth;
    float2 a = e.xy * w;
    float2 b = e.zw * w;
    // Steps of a quarter texel at most: every texel the segment crosses gets a sample
    // (a corner clipped by less than that may be missed; its neighbours hold the edge).
    int steps = (int)ceil(length(b - a) * 4.0) + 1;
    for (int i = (int)GROUP_THREAD_ID.x; i <= steps; i += 64) {
        float2 p = lerp(a, b, (float)i / (float)steps);
        int2 t = int2(floor(p));
        if (t.x < 0 || t.y < 0 || t.x >= uMaskWidth || t.y >= uMaskWidth)
            continue;
        float mark = (float)(edge + 1u);
        if (uMarkPass == 0) {
            uEdgeMask[t] = float4(mark, 0.0, 0.0, 0.0);
        } else {
            // Red no longer changes: only the second marks race, one of them stays.
            float first = uEdgeMask[t].r;
            if ((int)round(first) != (int)edge + 1)
                uEdgeMask[t] = float4(first, mark, 0.0, 0.0);
        }
    }
}

#elif defined(EROSION_MASK)

USE_LOADSTORE_TEXTURE2D(float, uFoldMask, 0);
USE_TEXTURE2D_NOSAMPLER(tEdgeMask);
USE_RAWBUFFER(bEdges);
int uMaskWidth;
float uFadeWidth;

float segmentDistance(float2 p, float4 e)
{
    float2 d = e.zw - e.xy;
    float dd = dot(d, d);
    float t = dd > 0.0 ? clamp(dot(p - e.xy, d) / dd, 0.0, 1.0) : 0.0;
    return length(p - (e.xy + d * t));
}

COMPUTE(8, 8, 1)
{
    // ceil(width / 32) groups a side, each thread four by four texels.
    int2 base = (int2)DISPATCH_THREAD_ID.xy * 4;
    float w = (float)uMaskWidth;
    // The nearest point of an edge within the fade width lies in a texel whose centre is
    // at most the fade width and a texel's diagonal away.
    int reach = (int)ceil(uFadeWidth * w) + 1;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            int2 texel = base + int2(i, j);
            if (texel.x >= uMaskWidth || texel.y >= uMaskWidth)
                continue;
            float2 p = ((float2)texel + 0.5) / w;
            float nearest = uFadeWidth;
            int2 lo = max(texel - reach, int2(0, 0));
            int2 hi = min(texel + reach, int2(uMaskWidth - 1, uMaskWidth - 1));
            for (int y = lo.y; y <= hi.y; ++y) {
                for (int x = lo.x; x <= hi.x; ++x) {
                    float2 marks = tEdgeMask.Load(int3(x, y, 0)).rg;
                    for (int k = 0; k < 2; ++k) {
                        int mark = (int)round(k == 0 ? marks.x : marks.y);
                        if (mark > 0) {
                            float4 e = asfloat(bEdges.Load4((uint)(mark - 1) * 16u));
                            nearest = min(nearest, segmentDistance(p, e));
                        }
                    }
                }
            }
            uFoldMask[texel] = float4(nearest / uFadeWidth, 0.0, 0.0, 0.0);
        }
    }
}

#endif
