// The triangle number in red, and the texel itself as the island texel it copies (x + 1,
// y + 1 in green and blue) with the smear's stamp 1 in alpha: the map is ready for the
// smear rounds, which fill the empty texels (alpha 0) around the islands.
BEGIN_PARAMS
    INPUT0(float, vTriangle)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    // Every corner carries the same number; rounding removes the interpolation's error.
    vec2 p = floor(IN_POSITION.xy);
    OUT_COLOR0 = vec4(floor(vTriangle + 0.5), p.x + 1.0, p.y + 1.0, 1.0);
}
