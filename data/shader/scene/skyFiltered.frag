// The sky drawn blurred: 32 taps of a spiral kernel around the view direction, read
// from the reflection cube's mip level matching the blur size.

USE_TEXTURECUBE(tSkyTexture);
mat4 uLightMatrix;  // world to sky
float uSkyBrightness;
vec4 uSampleKernel[16];  // two 2D offsets per entry
float uSampleLod;

BEGIN_PARAMS
    INPUT0(vec3, vDirection)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec3 d = normalize(mul(uLightMatrix, vec4(vDirection, 0.0)).xyz);
    vec3 helper = abs(d.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 t = normalize(cross(helper, d));
    vec3 b = cross(d, t);
    vec3 sum = vec3(0.0, 0.0, 0.0);
    for (int i = 0; i < 16; ++i) {
        vec4 k = uSampleKernel[i];
        sum += textureCubeLod(tSkyTexture, normalize(d + t * k.x + b * k.y), uSampleLod).rgb;
        sum += textureCubeLod(tSkyTexture, normalize(d + t * k.z + b * k.w), uSampleLod).rgb;
    }
    OUT_COLOR0 = vec4(sum * (uSkyBrightness / 32.0), 1.0);
}
