// The input-map processor's blur prepass (BLUR_MODE): one axis of a separable blur of
// the map's first component with the processor's taps, uBlurTaps[i] = (offset along the
// axis in texture coordinates, weight), the weights summing to 1; uResolution = (width,
// height, tap count, axis: 0 along x, 1 along y). The source is read bilinearly with
// clamped edges at the texel's centre moved by the offset:
//   out(p) = sum_i w_i m(p + 0.5 + o_i size e_axis)
// A run along x, then one over its result along y, gives the blurred map.
USE_LOADSTORE_TEXTURE2D(float, uOutput, 0);
USE_TEXTURE2D_NOSAMPLER(tSource);

int4 uResolution;
vec4 uBlurTaps[19];

float blurSourceAt(vec2 position)
{
    int2 top = int2(uResolution.x - 1, uResolution.y - 1);
    vec2 f = position - 0.5;
    int2 lo = int2(floor(f));
    vec2 t = f - floor(f);
    int2 a = clamp(lo, int2(0, 0), top), b = clamp(lo + int2(1, 1), int2(0, 0), top);
    float c00 = tSource.Load(int3(a.x, a.y, 0)).x, c10 = tSource.Load(int3(b.x, a.y, 0)).x;
    float c01 = tSource.Load(int3(a.x, b.y, 0)).x, c11 = tSource.Load(int3(b.x, b.y, 0)).x;
    return lerp(lerp(c00, c10, t.x), lerp(c01, c11, t.x), t.y);
}

COMPUTE(8, 8, 1)
{
    int2 p = (int2)DISPATCH_THREAD_ID.xy;
    if (p.x >= uResolution.x || p.y >= uResolution.y)
        return;
    vec2 centre = vec2(p) + 0.5;
    float sum = 0.0;
    for (int i = 0; i < uResolution.z; ++i) {
        vec2 d = uResolution.w == 0 ? vec2(uBlurTaps[i].x * (float)uResolution.x, 0.0)
                                    : vec2(0.0, uBlurTaps[i].x * (float)uResolution.y);
        sum += uBlurTaps[i].y * blurSourceAt(centre + d);
    }
    uOutput[p] = vec4(sum, 0.0, 0.0, 0.0);
}
