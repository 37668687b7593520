// Texels outside the tile's UV islands (G-buffer flag at most one half: uncovered, or
// the padding's fringe mark) take the tile's
// average colour, "bAverageColor": the words red, green, blue in 0 to 255 (then 1). Covered
// texels are left as they are. FILL_OUTPUT_SRGB: the target encodes sRGB on store while
// the average holds stored (encoded) values, so they are decoded first and the target
// holds them as they are.
USE_TEXTURE2D_NOSAMPLER(tGBuffer);
int2 uGBufferSize;
USE_RAWBUFFER(bAverageColor);

float layerFillDecode(float c)
{
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = clamp(int2(floor(vCorner * vec2((float)uGBufferSize.x, (float)uGBufferSize.y))), int2(0, 0),
                   uGBufferSize - int2(1, 1));
    if (tGBuffer.Load(int3(p, 0)).x > 0.5)
        discard;
    uint3 words = min(rawLoad3(bAverageColor, 0u), uint3(255u, 255u, 255u));
    vec4 c = vec4((float)words.x / 255.0, (float)words.y / 255.0, (float)words.z / 255.0, 1.0);
#ifdef FILL_OUTPUT_SRGB
    c = vec4(layerFillDecode(c.r), layerFillDecode(c.g), layerFillDecode(c.b), c.a);
#endif
    OUT_COLOR0 = c;
}
