// The stroke buffer zeroer: drawn over the blocks the sparseness marks with the pass's
// reference (sparsequads.vert draws only those), every texel goes back to zero; texels
// of other blocks are not drawn and keep their values.
BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(0.0, 0.0, 0.0, 0.0);
}
