// Rebuilds the 16-bit values packed by compressBCJor.comp from a BC5 texture into a
// writable texture: value = first + (second - uPackBias) * uUnpackScale / 255. One
// thread per pixel, 8 x 8 pixels (2 x 2 blocks) per group; pixels past uDstMax (the
// rectangle's last pixel) are left alone.

USE_LOADSTORE_TEXTURE2D(float, uDestination, 0);
USE_TEXTURE2D_NOSAMPLER(tSource);

int2 uSrcOffset;
int2 uDstOffset;
int2 uDstMax;
float uUnpackScale;
float uPackBias;

COMPUTE(8, 8, 1)
{
    int2 id = (int2)DISPATCH_THREAD_ID.xy;
    int2 dst = uDstOffset + id;
    if (dst.x > uDstMax.x || dst.y > uDstMax.y)
        return;
    float2 packed = tSource.Load(int3(uSrcOffset + id, 0)).xy;
    float value = saturate(packed.x + (packed.y - uPackBias) * uUnpackScale / 255.0);
    uDestination[dst] = float4(value, value, value, 1.0);
}
