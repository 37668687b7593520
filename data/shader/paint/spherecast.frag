// The surface inside the sphere: its unit normal encoded as n * 0.5 + 0.5 with a weight
// in alpha that falls from 1 at the centre to 0 at the sphere's rim. The blend
// multiplies the colour by the weight and adds everything up. Surfaces facing along
// uDirection (the far side of a thin shell) add nothing, so they cannot cancel the
// near side; a zero direction keeps every surface.
vec4 uDirection;

BEGIN_PARAMS
    INPUT0(vec3, vOffset)
    INPUT1(vec3, vNormal)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float r = length(vOffset);
    float len = length(vNormal);
    if (r >= 1.0 || len <= 0.0)
        discard;
    vec3 n = vNormal / len;
    if (dot(n, uDirection.xyz) > 0.0)
        discard;
    OUT_COLOR0 = vec4(n * 0.5 + 0.5, 1.0 - r);
}
