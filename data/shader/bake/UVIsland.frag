// One flat colour an island: the golden-ratio hue of its number (as the island SVG
// fills it), full saturation and value.

BEGIN_PARAMS
    INPUT0(float, vNumber)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float island = floor(vNumber + 0.5);
    float hue = frac(island * 0.618033988749895);
    vec3 rgb = saturate(abs(frac(hue + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0) - 1.0);
    OUT_COLOR0 = vec4(rgb, 1.0);
}
