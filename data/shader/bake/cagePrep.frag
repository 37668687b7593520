// A cage mesh laid out in the low meshes' UV space: each texel it covers holds the
// cage's surface point (alpha 1; 0 where no cage covers the texel).

BEGIN_PARAMS
    INPUT0(vec3, vPosition)
    INPUT1(vec3, vDirection)
    INPUT2(vec3, vNormal)
    INPUT3(vec3, vTangent)
    INPUT4(vec3, vBitangent)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(vPosition, 1.0);
}
