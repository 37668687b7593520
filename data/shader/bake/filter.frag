// One axis of the bake's Gaussian soften: the texels along uTexelSize's axis weighted
// by exp(-d² / (2 s²)) (uGaussian.y = 1 / (2 s²)), normalised, clamped at the edges.

USE_TEXTURE2D(tInput);
vec2 uTexelSize;
vec2 uGaussian;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    uint width, height;
    tInput.GetDimensions(width, height);
    int2 size = int2((int)width, (int)height);
    int2 pixel = int2(IN_POSITION.xy);
    int2 axis = int2(uTexelSize.x > 0.0 ? 1 : 0, uTexelSize.y > 0.0 ? 1 : 0);
    float sigma = sqrt(0.5 / max(uGaussian.y, 1e-6));
    int radius = min((int)ceil(3.0 * sigma), 64);
    vec4 sum = vec4(0.0, 0.0, 0.0, 0.0);
    float total = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        int2 at = clamp(pixel + axis * i, int2(0, 0), size - int2(1, 1));
        float w = exp(-(float)(i * i) * uGaussian.y);
        sum += w * imageLoad(tInput, at);
        total += w;
    }
    OUT_COLOR0 = sum / total;
}
