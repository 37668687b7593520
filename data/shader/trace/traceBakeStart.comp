// Starts the path tracer's paths from hits the bake handed over (bPathHits, as the
// camera pass writes them): a texel with a hit starts a path of throughput 1 and no
// radiance, one without stays empty.
USE_LOADSTORE_BUFFER(float4, bPathHits, 0);
USE_LOADSTORE_BUFFER(float4, bPathStates, 1);

int4 uTraceSize;  // width, height

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    bool hit = asuint(bPathHits[2u * p].w) != 0xFFFFFFFFu;
    bPathStates[2u * p] = float4(1.0, 1.0, 1.0, hit ? 1.0 : 0.0);
    bPathStates[2u * p + 1u] = float4(0.0, 0.0, 0.0, 0.0);
}
