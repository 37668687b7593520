// The triangle number in red; the smear fills green and blue with the island texel a
// skirt texel copies.
BEGIN_PARAMS
    INPUT0(float, vTriangle)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    // Every corner carries the same number; rounding removes the interpolation's error.
    OUT_COLOR0 = vec4(floor(vTriangle + 0.5), 0.0, 0.0, 0.0);
}
