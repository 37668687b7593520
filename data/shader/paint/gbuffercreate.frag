// Target 0 the coverage flag (1 where a triangle covers the texel centre); without
// GBUFFER_FLAGS_ONLY, the surface instead: target 0 the world position with 1 in w,
// target 1 the unit world normal with 1 in w. Texels no triangle reaches keep the clear
// value 0.
BEGIN_PARAMS
    INPUT0(vec3, vPosition)
    INPUT1(vec3, vNormal)
#ifdef GBUFFER_FLAGS_ONLY
    OUTPUT_COLOR0(float)
#else
    OUTPUT_COLOR0(vec4)
    OUTPUT_COLOR1(vec4)
#endif
END_PARAMS
{
#ifdef GBUFFER_FLAGS_ONLY
    OUT_COLOR0 = 1.0;
#else
    float len = length(vNormal);
    OUT_COLOR0 = vec4(vPosition, 1.0);
    OUT_COLOR1 = vec4(len > 0.0 ? vNormal / len : vec3(0.0, 0.0, 0.0), 1.0);
#endif
}
