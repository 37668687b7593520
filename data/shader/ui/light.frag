// The shape's emitted colour (premultiplied when translucent).
vec4 uColor;

BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = uColor;
}
