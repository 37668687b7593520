// The post pass: from the HDR scene image to the displayed picture. The features that
// are off are compiled out: SHARPEN, BLOOM, CURVES, DISTORTION, HIGHLIGHTS_SHADOWS as
// defines; tone operator, film grain and dithering as subroutines, which define
// POST_TONE_MAP, POST_FILM_GRAIN and POST_DITHER.

USE_TEXTURE2D(tInput);
USE_TEXTURE2D(tBloom);
USE_TEXTURE2D(tCurves);

vec4 uDistortionAmount;  // per-channel aberration (x, y, z) and barrel (w)
vec3 uBloomColor;
vec3 uScale;             // exposure x contrast
vec3 uBias;              // exposure x contrast centre x (1 - contrast)
vec3 uSaturation;
int uOpaqueOutput;
float uHighlights;
float uHighlightsScale;
float uShadows;
float uMidtones;
vec3 uSharpness;         // amount, amount / 4, limit
vec4 uSharpenKernel;     // one texel in x (xy) and in y (zw)
vec4 uVignetteAspect;
vec4 uVignette;          // per-channel strength x 2 (rgb), softness (w)

static const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);

float postSrgbToLinear(float v)
{
    return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
}

vec4 postInput(vec2 uv)
{
#ifdef DISTORTION
    vec2 d = uv - 0.5;
    float r2 = dot(d, d);
    float barrel = 1.0 + uDistortionAmount.w * r2;
    vec4 c;
    c.r = texture2DLod(tInput, 0.5 + d * barrel * (1.0 + uDistortionAmount.x * r2), 0.0).r;
    vec4 g = texture2DLod(tInput, 0.5 + d * barrel * (1.0 + uDistortionAmount.y * r2), 0.0);
    c.g = g.g;
    c.a = g.a;
    c.b = texture2DLod(tInput, 0.5 + d * barrel * (1.0 + uDistortionAmount.z * r2), 0.0).b;
    return c;
#else
    return texture2DLod(tInput, uv, 0.0);
#endif
}

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec2, vInTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 input = postInput(vInTexCoord);
    vec3 c = input.rgb;
#ifdef SHARPEN
    vec3 around = texture2DLod(tInput, vInTexCoord + uSharpenKernel.xy, 0.0).rgb +
                  texture2DLod(tInput, vInTexCoord - uSharpenKernel.xy, 0.0).rgb +
                  texture2DLod(tInput, vInTexCoord + uSharpenKernel.zw, 0.0).rgb +
                  texture2DLod(tInput, vInTexCoord - uSharpenKernel.zw, 0.0).rgb;
    vec3 change = uSharpness.x * c - uSharpness.y * around;
    c += clamp(change, -uSharpness.z, uSharpness.z);
#endif
#ifdef BLOOM
    c += texture2DLod(tBloom, vTexCoord, 0.0).rgb * uBloomColor;
#endif
    c = c * uScale + uBias;
    float l = dot(c, kLuma);
    c = max(l + (c - l) * uSaturation, vec3(0.0, 0.0, 0.0));
#ifdef HIGHLIGHTS_SHADOWS
    l = dot(c, kLuma);
    if (l > 0.0) {
        // Midtones: a gamma on luminance. Shadows: a gamma fading out towards white.
        // Highlights: a gain fading in above 0.5 (the scale undoes it at 0).
        float t = pow(l, uMidtones);
        t = lerp(pow(saturate(t), uShadows), t, saturate(t));
        float h = smoothstep(0.5, 1.0, t);
        t *= lerp(1.0, uHighlights, h);
        c *= t / l;
    }
#endif
#ifdef POST_TONE_MAP
    c = POST_TONE_MAP(c);
#endif
#ifdef CURVES
    // The table maps linear values to display-encoded ones through the curves.
    vec3 s = saturate(c);
    vec3 e;
    e.r = texture2DLod(tCurves, vec2(s.r * (255.0 / 256.0) + 0.5 / 256.0, 0.5), 0.0).r;
    e.g = texture2DLod(tCurves, vec2(s.g * (255.0 / 256.0) + 0.5 / 256.0, 0.5), 0.0).g;
    e.b = texture2DLod(tCurves, vec2(s.b * (255.0 / 256.0) + 0.5 / 256.0, 0.5), 0.0).b;
    c = vec3(postSrgbToLinear(e.r), postSrgbToLinear(e.g), postSrgbToLinear(e.b));
#endif
    vec2 v = (vTexCoord - 0.5) * 2.0 * uVignetteAspect.xy;
    float r = saturate(length(v) * 0.70710678);
    float fall = pow(r, 2.0 + 4.0 * uVignette.w);
    c *= saturate(1.0 - uVignette.rgb * fall);
#ifdef POST_FILM_GRAIN
    c = POST_FILM_GRAIN(c, IN_POSITION.xy);
#endif
#ifdef POST_DITHER
    c = POST_DITHER(c, IN_POSITION.xy);
#endif
    OUT_COLOR0 = vec4(c, uOpaqueOutput != 0 ? 1.0 : input.a);
}
