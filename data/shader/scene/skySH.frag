// The sky's low-frequency light behind the scene: nine spherical-harmonic vectors that
// already carry their basis constants, summed with the bare polynomial terms.

mat4 uLightMatrix;  // world to sky
vec4 uSkyCoefficients[9];
float uSkyBrightness;
// The smooth light bands in 8-bit outputs: a blue-noise offset of uDitherLdsParams.yzw,
// shifted each frame, hides the steps (final renders leave it off).
int uDither;
USE_TEXTURE2D(tDitherLdsBlueNoise);
vec4 uDitherLdsParams;

BEGIN_PARAMS
    INPUT0(vec3, vDirection)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec3 d = normalize(mul(uLightMatrix, vec4(vDirection, 0.0)).xyz);
    vec3 r = uSkyCoefficients[0].rgb;
    r += uSkyCoefficients[1].rgb * d.y + uSkyCoefficients[2].rgb * d.z + uSkyCoefficients[3].rgb * d.x;
    r += uSkyCoefficients[4].rgb * (d.x * d.y) + uSkyCoefficients[5].rgb * (d.y * d.z);
    r += uSkyCoefficients[6].rgb * (3.0 * d.z * d.z - 1.0);
    r += uSkyCoefficients[7].rgb * (d.x * d.z) + uSkyCoefficients[8].rgb * (d.x * d.x - d.y * d.y);
    if (uDither != 0) {
        vec2 shift = frac(uDitherLdsParams.x * vec2(0.7548777, 0.5698403));
        r += (texture2DLod(tDitherLdsBlueNoise, IN_POSITION.xy / 256.0 + shift, 0.0).rgb - 0.5) * uDitherLdsParams.yzw;
    }
    // After the noise: a black sky must not turn into negative light.
    OUT_COLOR0 = vec4(max(r, vec3(0.0, 0.0, 0.0)), 1.0);
}
