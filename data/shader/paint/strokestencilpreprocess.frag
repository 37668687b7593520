// One half of the brush stencil's blur (data/shader/paint/quad.vert's full-target quad):
// a Gaussian along uDirection over the source's luminance, written to the one channel of
// the target. The first pass also places the image uPadding texels in from every edge
// (the border it leaves is filled from the nearest edge texel), so that a blurred stencil
// that does not repeat fades at its edge instead of being cut; with uRepeat the samples
// wrap round instead.
USE_TEXTURE2D(tSource);
int uRepeat;
int uPadding;
vec2 uTexelSize;
vec2 uSize;
float uBlur;
vec2 uDirection;
// 1 when the source is the first pass's one-channel result (its red is the luminance).
int uSingleChannel;

float stencilSourceAt(vec2 texel)
{
    vec2 uv = texel * uTexelSize;
    if (uRepeat != 0)
        uv = frac(uv);
    else
        uv = clamp(uv, uTexelSize * 0.5, vec2(1.0, 1.0) - uTexelSize * 0.5);
    vec4 t = texture2DLod(tSource, uv, 0.0);
    return uSingleChannel != 0 ? t.r : dot(t.rgb, vec3(0.299, 0.587, 0.114));
}

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    // The target texel's centre in source texels (the padding taken off).
    vec2 texel = IN_POSITION.xy - vec2((float)uPadding, (float)uPadding);
    // The blur's reach: an eighth of the image's height at full strength.
    float sigma = max(uBlur * uSize.y * 0.125 / 3.0, 0.0);
    float sum = 0.0;
    float weights = 0.0;
    int reach = min(int(ceil(sigma * 3.0)), 64);
    for (int k = -64; k <= 64; ++k) {
        if (k < -reach || k > reach)
            continue;
        float w = sigma > 0.0 ? exp(-0.5 * (float)(k * k) / (sigma * sigma)) : (k == 0 ? 1.0 : 0.0);
        sum += w * stencilSourceAt(texel + uDirection * (float)k);
        weights += w;
    }
    float v = weights > 0.0 ? sum / weights : 0.0;
    OUT_COLOR0 = vec4(v, v, v, 1.0);
}
