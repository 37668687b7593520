// Copies the input texel for texel (the second draw of the bake's padding and soften).

USE_TEXTURE2D_NOSAMPLER(tInput);

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = tInput.Load(int3(int2(IN_POSITION.xy), 0));
}
