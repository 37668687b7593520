// Edge smoothing of a mapped effect's Anisotropic Dir. result, so that the stair-steps
// of the pattern's ramp do not show as jagged directions. At texel p of "tFxaaInput",
// with luma l = Rec. 709 luma of the stored value and the four neighbours N, S, E, W:
//   range = max(l) - min(l) over p and N, S, E, W
//   range < max(uFxaaParams.x, uFxaaParams.y max(l))  ->  the texel as it is
//   a = |(2 (lN + lS + lE + lW) + the four corners) / 12 - l(p)| / range, saturated
//   s = (3 - 2a) a^2, b = max(uFxaaParams.z s^2, uFxaaParams.w)
//   the edge runs along the axis of the smaller luma change; the texel is blended by b
//   toward the mean of the uFxaaSpan texels across it on the side of the larger step.
// uFxaaParams: edge threshold minimum, edge threshold, sub-texel amount, least blend on
// an edge; uFxaaSpan: texels looked across the edge (at least 1).
USE_TEXTURE2D_NOSAMPLER(tFxaaInput);
vec2 uFxaaSize;
vec4 uFxaaParams;
int uFxaaSpan;

float fxaaLuma(vec4 c) { return dot(c.rgb, vec3(0.2126, 0.7152, 0.0722)); }

vec4 fxaaTexel(int2 p)
{
    int2 last = int2(max(uFxaaSize, vec2(1.0, 1.0))) - 1;
    return tFxaaInput.Load(int3(clamp(p, int2(0, 0), last), 0));
}

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    vec4 c = fxaaTexel(p);
    float l = fxaaLuma(c);
    float n = fxaaLuma(fxaaTexel(p + int2(0, -1)));
    float s = fxaaLuma(fxaaTexel(p + int2(0, 1)));
    float e = fxaaLuma(fxaaTexel(p + int2(1, 0)));
    float w = fxaaLuma(fxaaTexel(p + int2(-1, 0)));
    float hi = max(max(max(n, s), max(e, w)), l);
    float lo = min(min(min(n, s), min(e, w)), l);
    float range = hi - lo;
    if (range < max(uFxaaParams.x, uFxaaParams.y * hi)) {
        OUT_COLOR0 = c;
        return;
    }
    float corners = fxaaLuma(fxaaTexel(p + int2(-1, -1))) + fxaaLuma(fxaaTexel(p + int2(1, -1))) +
                    fxaaLuma(fxaaTexel(p + int2(-1, 1))) + fxaaLuma(fxaaTexel(p + int2(1, 1)));
    float a = saturate(abs((2.0 * (n + s + e + w) + corners) / 12.0 - l) / range);
    float sub = (3.0 - 2.0 * a) * a * a;
    float b = max(uFxaaParams.z * sub * sub, uFxaaParams.w);
    // A larger change up and down means an edge running across, left to right.
    bool across = abs(n + s - 2.0 * l) >= abs(e + w - 2.0 * l);
    int2 dirStep = across ? (abs(n - l) >= abs(s - l) ? int2(0, -1) : int2(0, 1))
                       : (abs(w - l) >= abs(e - l) ? int2(-1, 0) : int2(1, 0));
    int span = max(uFxaaSpan, 1);
    vec4 other = vec4(0.0, 0.0, 0.0, 0.0);
    for (int k = 1; k <= span; ++k)
        other += fxaaTexel(p + dirStep * k);
    OUT_COLOR0 = lerp(c, other / (float)span, b);
}
