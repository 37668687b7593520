// "Copy Direct Reservoir": once this frame's direct-light passes are done, each pixel's
// reservoir (hybridReservoir.h: HYBRID_DIRECT_CURRENT) becomes the history the next
// frame's temporal pass reads (bHybridDirectHistory). Over every pixel: those that see
// the sky carry their empty reservoir on too.
// With SUBSURFACE_RESERVOIRS, "Copy SSS Reservoir": once the frame's subsurface passes
// are done, each pixel's three reservoirs (one a colour channel, hybridSubsurface.h)
// become the history the next frame's subsurface temporal pass reads.
#ifdef SUBSURFACE_RESERVOIRS
USE_LOADSTORE_BUFFER(float4, bHybridSSSReservoirs, 9);
USE_LOADSTORE_BUFFER(float4, bHybridSSSHistory, 27);
#else
USE_LOADSTORE_BUFFER(float4, bHybridReservoirs, 2);
USE_LOADSTORE_BUFFER(float4, bHybridDirectHistory, 26);
#endif
int4 uTraceSize;

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
#ifdef SUBSURFACE_RESERVOIRS
    for (uint c = 0u; c < 3u; ++c)
        bHybridSSSHistory[3u * p + c] = bHybridSSSReservoirs[3u * p + c];
#else
    bHybridDirectHistory[2u * p] = bHybridReservoirs[4u * p];
    bHybridDirectHistory[2u * p + 1u] = bHybridReservoirs[4u * p + 1u];
#endif
}
