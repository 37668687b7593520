// The layout's lines in one colour: white for an enabled tile, grey for a disabled one.
vec3 uColor;

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(uColor, 1.0);
}
