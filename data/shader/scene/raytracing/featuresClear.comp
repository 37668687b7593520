// Readies the denoiser's guides before primary shading writes the surfaces it finds.
// Layer 0 (albedo) takes the background the pixel shows, so open sky guides the
// denoiser like a surface of that colour; layer 1 (normal, stored as n * 0.5 + 0.5)
// takes the zero normal. Alpha 0 marks "no surface" in both. tBackground is the
// picture behind the scene (the backdrop), or a 1 x 1 black texture: it is stretched
// over the guides' size.
USE_LOADSTORE_TEXTURE2DARRAY(float, uFeatures, 0);
USE_TEXTURE2D_NOSAMPLER(tBackground);

COMPUTE(8, 8, 1)
{
    uint width, height, layers;
    uFeatures.GetDimensions(width, height, layers);
    uint2 p = DISPATCH_THREAD_ID.xy;
    if (p.x >= width || p.y >= height)
        return;
    uint backgroundWidth, backgroundHeight;
    tBackground.GetDimensions(backgroundWidth, backgroundHeight);
    uint2 q = uint2((float2(p) + 0.5) * float2(backgroundWidth, backgroundHeight) / float2(width, height));
    q = min(q, uint2(backgroundWidth, backgroundHeight) - 1u);
    float3 background = tBackground.Load(int3(q, 0)).rgb;
    // A non-finite background would poison every filter weight around it.
    if (any(isnan(background)) || any(isinf(background)))
        background = float3(0.0, 0.0, 0.0);
    uFeatures[uint3(p, 0u)] = float4(saturate(background), 0.0);
    uFeatures[uint3(p, 1u)] = float4(0.5, 0.5, 0.5, 0.0);
}
