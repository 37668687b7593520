// The fog's small copy of a shadow map: the nearest caster distance over each block.
USE_TEXTURE2D(tInput);
int uFlipVertical;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float2 uv = vTexCoord;
    if (uFlipVertical != 0)
        uv.y = 1.0 - uv.y;
    float2 texel = 0.25 / 512.0;
    float d = texture2DLod(tInput, uv + float2(-texel.x, -texel.y), 0.0).r;
    d = min(d, texture2DLod(tInput, uv + float2(texel.x, -texel.y), 0.0).r);
    d = min(d, texture2DLod(tInput, uv + float2(-texel.x, texel.y), 0.0).r);
    d = min(d, texture2DLod(tInput, uv + float2(texel.x, texel.y), 0.0).r);
    OUT_COLOR0 = vec4(d, d, d, 1.0);
}
