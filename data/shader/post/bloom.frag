// One direction of the bloom blur: uSamples taps spread evenly along uSampleSize, from
// -0.5 to +0.5 of its length (tap i at (i x uSampleScaleBias.x + uSampleScaleBias.y)),
// averaged. BLOOM_SAMPLES bounds the loop.

USE_TEXTURE2D(tInput);
vec2 uSampleSize;
int uSamples;
vec2 uSampleScaleBias;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int n = clamp(uSamples, 1, BLOOM_SAMPLES);
    vec3 sum = vec3(0.0, 0.0, 0.0);
    for (int i = 0; i < BLOOM_SAMPLES; ++i) {
        if (i >= n)
            break;
        float t = (float)i * uSampleScaleBias.x + uSampleScaleBias.y;
        sum += max(texture2DLod(tInput, vTexCoord + uSampleSize * t, 0.0).rgb, vec3(0.0, 0.0, 0.0));
    }
    OUT_COLOR0 = vec4(sum / (float)n, 1.0);
}
