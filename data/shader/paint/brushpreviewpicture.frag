// The brush preview picture from its stroke's coverage (first channel of tStrokeBuffer,
// same size as the target): white over the near-black background (5 of 255), as the
// picture's 8-bit form encodes it; the target holds the linear value of that encoding,
// so drawn on screen it shows the same grey.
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
    float e = (5.0 + 250.0 * c) / 255.0;
    float g = e <= 0.04045 ? e / 12.92 : pow((e + 0.055) / 1.055, 2.4);
    OUT_COLOR0 = vec4(g, g, g, 1.0);
}
