// Coloured geometry: the interpolated vertex colour times a tint.

vec4 uTint;

BEGIN_PARAMS
    INPUT0(vec4, vColor)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vColor * uTint;
}
