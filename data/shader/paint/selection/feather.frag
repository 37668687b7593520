// Softens a selection mask's edge: a Gaussian of standard deviation uRadius / 2 target
// texels, cut at uRadius, taken over at most 25 x 25 bilinear taps spread evenly over
// the square of side 2 uRadius (the taps' spacing grows with the radius, so every radius
// costs the same). The source may be twice the target's size (an anti-aliased mask);
// offsets are measured in target texels either way.
USE_TEXTURE2D(tTex);
int2 uBufferSize;
int2 uTargetSize;
int uRadius;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float r = (float)max(uRadius, 0);
    if (r <= 0.0) {
        OUT_COLOR0 = texture2DLod(tTex, vCorner, 0.0);
        return;
    }
    int taps = min(2 * uRadius + 1, 25);
    float spacing = 2.0 * r / (float)(taps - 1);
    vec2 texel = vec2(1.0 / (float)max(uTargetSize.x, 1), 1.0 / (float)max(uTargetSize.y, 1));
    float sigma = 0.5 * r;
    float sum = 0.0;
    float weights = 0.0;
    for (int j = 0; j < taps; ++j) {
        for (int i = 0; i < taps; ++i) {
            vec2 o = vec2(-r + spacing * (float)i, -r + spacing * (float)j);
            float d2 = dot(o, o);
            if (d2 > r * r)
                continue;
            float w = exp(-d2 / (2.0 * sigma * sigma));
            sum += w * texture2DLod(tTex, vCorner + o * texel, 0.0).x;
            weights += w;
        }
    }
    float v = weights > 0.0 ? sum / weights : 0.0;
    OUT_COLOR0 = vec4(v, v, v, v);
}
