// The marker image (premultiplied) tinted by the colour.
USE_TEXTURE2D(tImage);
vec4 uColor;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = texture2D(tImage, vTexCoord) * uColor;
}
