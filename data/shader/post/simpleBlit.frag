// Copies the input unchanged (the area around a cropped picture).

USE_TEXTURE2D(tInput);

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = texture2DLod(tInput, vTexCoord, 0.0);
}
