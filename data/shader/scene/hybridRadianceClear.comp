// "Radiance clear": sets one of the first hits' light records (hybridFrame.h:
// bHybridLighting[4p + uClear.y], 0 the direct light, 1 the indirect light, 2 the
// reflected light) to uClear.x in rgb, and in w too where uClearWhole is set (the lobe
// views keep the other lobe there). With TEXTURECOORD_SCALE the records cover the frame
// scaled by uTexCoordScale (records kept at another size than the frame's).
USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
int4 uTraceSize;
float2 uClear;  // the value, the record (as a float)
int uClearWhole;
#ifdef TEXTURECOORD_SCALE
float2 uTexCoordScale;
#endif

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
#ifdef TEXTURECOORD_SCALE
    int2 size = int2(ceil(float2(uTraceSize.xy) * uTexCoordScale));
#else
    int2 size = uTraceSize.xy;
#endif
    int record = int(uClear.y);
    if (int(pixel.x) >= size.x || int(pixel.y) >= size.y || record < 0 || record > 2)
        return;
    uint slot = 4u * (pixel.y * uint(size.x) + pixel.x) + uint(record);
    float4 old = bHybridLighting[slot];
    bHybridLighting[slot] = float4(uClear.x, uClear.x, uClear.x, uClearWhole != 0 ? uClear.x : old.w);
}
