// Triangles: the texture times the vertex colour. COLOR_PROCESSOR names a permutation;
// every name currently shades alike (the program keeps one program per name).
USE_TEXTURE2D(uTexture);
float uTexturePremultiplied;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec4, vColor)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = texture2D(uTexture, vTexCoord) * vColor;
}
