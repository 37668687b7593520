// A storage's accumulations into a rectangle of a final frame (with blitrect.vert): the
// colour, the depth and, with BLIT_FEATURES, the albedo and normal guides, each read at
// uSourceRect's window (offset and scale in 0..1) of its own texture. A 1 x 1 stand-in
// for a missing accumulation is read at its one texel.
USE_TEXTURE2D_NOSAMPLER(tColor);
USE_TEXTURE2D_NOSAMPLER(tDepth);
#ifdef BLIT_FEATURES
USE_TEXTURE2D_NOSAMPLER(tAlbedo);
USE_TEXTURE2D_NOSAMPLER(tNormal);
#endif
float4 uSourceRect;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
    OUTPUT_COLOR1(vec4)
#ifdef BLIT_FEATURES
    OUTPUT_COLOR2(vec4)
    OUTPUT_COLOR3(vec4)
#endif
END_PARAMS
{
    float2 uv = uSourceRect.xy + vTexCoord * uSourceRect.zw;
    uint w, h;
    tColor.GetDimensions(w, h);
    int2 p = clamp(int2(floor(uv * float2(w, h))), int2(0, 0), int2(w, h) - 1);
    OUT_COLOR0 = tColor.Load(int3(p, 0));
    tDepth.GetDimensions(w, h);
    OUT_COLOR1 = float4(tDepth.Load(int3(min(p, int2(w, h) - 1), 0)).r, 0.0, 0.0, 1.0);
#ifdef BLIT_FEATURES
    tAlbedo.GetDimensions(w, h);
    OUT_COLOR2 = float4(tAlbedo.Load(int3(min(p, int2(w, h) - 1), 0)).rgb, 1.0);
    tNormal.GetDimensions(w, h);
    OUT_COLOR3 = tNormal.Load(int3(min(p, int2(w, h) - 1), 0));
#endif
}
