// The sky's low-frequency light behind the scene: nine spherical-harmonic vectors that
// already carry their basis constants, summed with the bare polynomial terms.

mat4 uLightMatrix;  // world to sky
vec4 uSkyCoefficients[9];
float uSkyBrightness;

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
    OUT_COLOR0 = vec4(max(r, vec3(0.0, 0.0, 0.0)), 1.0);
}
