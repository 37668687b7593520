// The sky itself behind the scene: the cube looked up in the sky's frame.

USE_TEXTURECUBE(tSkyTexture);
mat4 uLightMatrix;  // world to sky
float uSkyBrightness;

BEGIN_PARAMS
    INPUT0(vec3, vDirection)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec3 d = normalize(mul(uLightMatrix, vec4(vDirection, 0.0)).xyz);
    OUT_COLOR0 = vec4(textureCubeLod(tSkyTexture, d, 0.0).rgb * uSkyBrightness, 1.0);
}
