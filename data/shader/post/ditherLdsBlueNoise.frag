// Dithering of the post pass: blue noise, shifted each frame along a low-discrepancy
// sequence, of uDitherLdsParams.yzw amplitude, so 8-bit outputs show no banding.
#define POST_DITHER(c, pixel) postDither(c, pixel)
USE_TEXTURE2D(tDitherLdsBlueNoise);
vec4 uDitherLdsParams;

vec3 postDither(vec3 c, vec2 pixel)
{
    vec2 shift = frac(uDitherLdsParams.x * vec2(0.7548777, 0.5698403));
    vec3 n = texture2DLod(tDitherLdsBlueNoise, pixel / 256.0 + shift, 0.0).rgb - 0.5;
    return c + n * uDitherLdsParams.yzw;
}
