// "SSS/Refraction copy": below Full Quality, the refraction rays' resolved and labelled
// light (tInput, the kept texture: what the faces of the surfaces that let light
// through reflect, traceHybridRefraction.comp and checkerboardResolve.comp) added to
// the light they pass on (uTransmission, reservoirWriteTransmission.comp), under the
// pixel's label. The sum is the channel the filter's direct layer and the composite
// read on such frames (hybridRefracted.h). Each pixel reads and writes only itself.
// With TEXTURECOORD_SCALE the pass covers the frame scaled by uTexCoordScale.
USE_TEXTURE2D_NOSAMPLER(tInput);
USE_LOADSTORE_TEXTURE2D(float, uTransmission, 10);
int4 uTraceSize;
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
    if (int(pixel.x) >= size.x || int(pixel.y) >= size.y)
        return;
    float4 kept = tInput.Load(int3(int2(pixel), 0));
    float4 passed = uTransmission[pixel];
    // Both hold the first hit's own label where they hold light (0 elsewhere).
    float label = max(kept.a, passed.a);
    float3 light = (kept.a > 0.5 ? kept.rgb : float3(0.0, 0.0, 0.0)) + (passed.a > 0.5 ? passed.rgb : float3(0.0, 0.0, 0.0));
    uTransmission[pixel] = float4(light, label);
}
