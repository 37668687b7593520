// Folds this sample of traced occlusion (the main colour) into the running mean of the
// view's samples and writes the mean back into the main colour: the viewport shows it
// and the denoiser reads it as the mean of the samples so far. The first sample of an
// accumulation replaces what was there.
USE_LOADSTORE_TEXTURE2D(float, uColor, 0);
USE_LOADSTORE_TEXTURE2D(float, uMean, 1);

int4 uAccumulate;  // width, height, samples accumulated before this one

COMPUTE(8, 8, 1)
{
    int2 pixel = int2(DISPATCH_THREAD_ID.xy);
    if (pixel.x >= uAccumulate.x || pixel.y >= uAccumulate.y)
        return;
    float s = uColor[pixel].r;
    if (isnan(s) || isinf(s))
        s = 1.0;
    float mean = s;
    if (uAccumulate.z > 0) {
        float before = uMean[pixel].r;
        mean = before + (s - before) / (float)(uAccumulate.z + 1);
    }
    uMean[pixel] = vec4(mean, 0.0, 0.0, 0.0);
    uColor[pixel] = vec4(mean, mean, mean, 1.0);
}
