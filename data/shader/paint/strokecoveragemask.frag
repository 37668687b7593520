// The stroke mask: a tile's stroke coverage (first channel of tStrokeBuffer, same size as
// the target) in 8 bits, rounded up, so every texel the stroke touched at all stays
// non-zero: a composite limited by the mask redraws every texel the stroke reached.
USE_TEXTURE2D_NOSAMPLER(tStrokeBuffer);
// 1: red holds -ln(1 - coverage) (StrokeBufferGpu::coverageSummed).
int uCoverageSummed;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float red = tStrokeBuffer.Load(int3(int2(IN_POSITION.xy), 0)).r;
    float c = clamp(uCoverageSummed != 0 ? 1.0 - exp(-red) : red, 0.0, 1.0);
    float m = ceil(c * 255.0) / 255.0;
    OUT_COLOR0 = vec4(m, m, m, m);
}
