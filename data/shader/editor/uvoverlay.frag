// The wireframe's colour, premultiplied for the over blend.
vec4 uColor;

BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(uColor.rgb * uColor.a, uColor.a);
}
