// Dims what the painted selection leaves out and marks its border with moving dashes.
// The mask holds the selection in red and, from the 3D prepass, coverage in alpha (only
// covered pixels are dimmed). SINGLE_PASS reads a selection mask directly (the 2D canvas),
// where every pixel is covered. A neighbour differing by more than uEdgeThreshold is a
// border pixel; uPhase (clock seconds modulo 1) moves the dashes along it.
USE_TEXTURE2D(tMask);
float uPhase;
float uEdgeThreshold;
float uMaskOpacity;

BEGIN_PARAMS
    INPUT0(vec2, vMaskUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 m = texture2DLod(tMask, vMaskUV, 0.0);
#ifdef SINGLE_PASS
    float covered = 1.0;
#else
    float covered = m.a;
#endif
    if (!(covered > 0.0))
        discard;
    float selected = clamp(m.r, 0.0, 1.0);
    vec2 step = vec2(ddx(vMaskUV.x), ddy(vMaskUV.y));
    float edge = 0.0;
    edge = max(edge, abs(texture2DLod(tMask, vMaskUV + vec2(step.x, 0.0), 0.0).r - m.r));
    edge = max(edge, abs(texture2DLod(tMask, vMaskUV - vec2(step.x, 0.0), 0.0).r - m.r));
    edge = max(edge, abs(texture2DLod(tMask, vMaskUV + vec2(0.0, step.y), 0.0).r - m.r));
    edge = max(edge, abs(texture2DLod(tMask, vMaskUV - vec2(0.0, step.y), 0.0).r - m.r));
    if (edge > uEdgeThreshold) {
        float dash = frac((IN_POSITION.x + IN_POSITION.y) / 8.0 - uPhase);
        OUT_COLOR0 = dash < 0.5 ? vec4(1.0, 1.0, 1.0, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    float dim = uMaskOpacity * (1.0 - selected) * covered;
    if (!(dim > 0.0))
        discard;
    OUT_COLOR0 = vec4(0.0, 0.0, 0.0, dim);
}
