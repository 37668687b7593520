// Target 0 the coverage flag (1 where a triangle covers the texel centre), target 1 the
// world position with 1 in w, target 2 the unit world normal with 1 in w. Texels no
// triangle reaches keep the clear value 0 in all three.
BEGIN_PARAMS
    INPUT0(vec3, vPosition)
    INPUT1(vec3, vNormal)
    OUTPUT_COLOR0(float)
    OUTPUT_COLOR1(vec4)
    OUTPUT_COLOR2(vec4)
END_PARAMS
{
    float len = length(vNormal);
    OUT_COLOR0 = 1.0;
    OUT_COLOR1 = vec4(vPosition, 1.0);
    OUT_COLOR2 = vec4(len > 0.0 ? vNormal / len : vec3(0.0, 0.0, 0.0), 1.0);
}
