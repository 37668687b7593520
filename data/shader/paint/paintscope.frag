// What the brush sees of the surface at each scope texel: colour 0 the surface normal in
// dab space and 1 for covered, colour 1 the surface's dab-space position (the nearest
// surface along the dab's z axis wins the depth test).
BEGIN_PARAMS
    INPUT0(vec3, vDab)
    INPUT1(vec3, vDabNormal)
    OUTPUT_COLOR0(vec4)
    OUTPUT_COLOR1(vec4)
END_PARAMS
{
    vec3 n = dot(vDabNormal, vDabNormal) > 0.0 ? normalize(vDabNormal) : vec3(0.0, 0.0, 1.0);
    OUT_COLOR0 = vec4(n, 1.0);
    OUT_COLOR1 = vec4(vDab, 1.0);
}
