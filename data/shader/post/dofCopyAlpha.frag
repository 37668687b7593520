// Copies the colour image's alpha into the red channel of the alpha target.

USE_TEXTURE2D(tInput);

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(texture2DLod(tInput, vTexCoord, 0.0).a, 0.0, 0.0, 0.0);
}
