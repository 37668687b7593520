// Folds the sample's radiance into the path tracer's running sum (bPathSums, one
// float4 a pixel); the first sample of an accumulation replaces what was there.
USE_LOADSTORE_BUFFER(float4, bPathHits, 0);
USE_LOADSTORE_BUFFER(float4, bPathStates, 1);
USE_LOADSTORE_BUFFER(float4, bPathSums, 2);

int4 uTraceSize;  // width, height, samples accumulated before this one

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
    bPathSums[2u * p] = float4(sum + c, 0.0);
}
