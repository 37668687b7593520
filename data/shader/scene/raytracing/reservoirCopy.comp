// "Copy GI Reservoir" with RESERVOIR_GI: the half-resolution bounce light's temporal
// result (both layers of its pair, hybridHalfReservoir.h) into its history for the next
// frame, which reads the history while this frame's result is made.
USE_TYPEDTEXTURE2DARRAY_NOSAMPLER(uint, tCopy0);
USE_TEXTURE2DARRAY_NOSAMPLER(tCopy1);
USE_LOADSTORE_TEXTURE2DARRAY(uint, uHistory0, 5);
USE_LOADSTORE_TEXTURE2DARRAY(float, uHistory1, 6);
int2 uLowResSize;

COMPUTE(8, 8, 1)
{
    int2 texel = int2(DISPATCH_THREAD_ID.xy);
    if (texel.x >= uLowResSize.x || texel.y >= uLowResSize.y)
        return;
    for (int layer = 0; layer < 2; ++layer) {
        uHistory0[int3(texel, layer)] = tCopy0.Load(int4(texel, layer, 0));
        uHistory1[int3(texel, layer)] = tCopy1.Load(int4(texel, layer, 0));
    }
}
