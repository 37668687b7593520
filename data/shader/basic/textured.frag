// A textured rectangle: the texture sampled with its own sampler, times a colour.

USE_TEXTURE2D(uTexture);
vec4 uColor;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 texel = texture2D(uTexture, vTexCoord);
#ifdef ALPHA_ONLY
    texel = vec4(1.0, 1.0, 1.0, texel.a);
#endif
    OUT_COLOR0 = texel * uColor;
}
