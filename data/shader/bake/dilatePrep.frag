// Seeds of the bake's padding: every texel the low meshes cover holds its own centre in
// pixels (never 0; (0, 0) marks a texel without a seed).

BEGIN_PARAMS
    INPUT0(float, vNumber)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(IN_POSITION.xy, 0.0, 1.0);
}
