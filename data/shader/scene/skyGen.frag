// One face of a procedural daylight sky: the analytic sky model's CIE XYZ radiance for
// two turbidity rows blended, the sun disc from the sun table (background pass only),
// the twilight fade, the ground below the horizon, then white balance and saturation.
// The face's direction for texture coordinate (u, v) is (2u - 1) uCubeX + (2v - 1) uCubeY
// - uCubeZ.

#include "skyCommon.h"

// Two turbidity rows of 6 control points x 9 coefficients (108 floats per channel).
vec4 uRadianceX[27];
vec4 uRadianceY[27];
vec4 uRadianceZ[27];
// The two rows' mean radiance per control point (12 floats per channel).
vec4 uRadianceMeanX[3];
vec4 uRadianceMeanY[3];
vec4 uRadianceMeanZ[3];
float uTurbidityInterp;
USE_TEXTURE2D(tSunLUT);
float uSunTurbidityCoord;
vec3 uSunSize;  // disc radius, radius with the soft edge, 1 / edge width (radians)
float uSunBright;
vec3 uSunDirection;
float uSunHeight;  // the model's elevation parameter, 0 at or below the horizon
vec3 uTwilightFade;
vec3 uGroundColorNear;
vec3 uGroundColorFar;
vec2 uWhiteBalance;  // white balance, tint
float uSaturation;
vec3 uCubeX;
vec3 uCubeY;
vec3 uCubeZ;

float tableAt(vec4 table[27], int k)
{
    return table[k >> 2][k & 3];
}

float meanAt(vec4 table[3], int k)
{
    return table[k >> 2][k & 3];
}

// One channel of one turbidity row: the control points blended by the quintic Bezier
// weights, then the model's radiance distribution times its mean radiance.
float skyChannel(vec4 table[27], vec4 means[3], float w[6], int row, float cosTheta, float gamma, float cosGamma)
{
    float c[9];
    for (int i = 0; i < 9; ++i) {
        float sum = 0.0;
        for (int p = 0; p < 6; ++p)
            sum += w[p] * tableAt(table, row * 54 + p * 9 + i);
        c[i] = sum;
    }
    float mean = 0.0;
    for (int q = 0; q < 6; ++q)
        mean += w[q] * meanAt(means, row * 6 + q);
    float expM = exp(c[4] * gamma);
    float rayM = cosGamma * cosGamma;
    float mieM = (1.0 + cosGamma * cosGamma) / pow(max(1.0 + c[8] * c[8] - 2.0 * c[8] * cosGamma, 1e-6), 1.5);
    float zenith = sqrt(cosTheta);
    float f = (1.0 + c[0] * exp(c[1] / (cosTheta + 0.01))) * (c[2] + c[3] * expM + c[5] * rayM + c[6] * mieM + c[7] * zenith);
    return f * mean;
}

float skyBlend(vec4 table[27], vec4 means[3], float w[6], float cosTheta, float gamma, float cosGamma)
{
    float a = skyChannel(table, means, w, 0, cosTheta, gamma, cosGamma);
    float b = skyChannel(table, means, w, 1, cosTheta, gamma, cosGamma);
    return lerp(a, b, uTurbidityInterp);
}

// The sun table bilinearly between texel centres: columns are turbidity, rows the cosine
// of the sun's zenith angle times 256.
vec3 sunRadiance()
{
    float u = clamp(uSunTurbidityCoord * 10.0 - 0.5, 0.0, 8.5);
    float v = clamp(saturate(uSunDirection.y) * 256.0 - 0.5, 0.0, 254.5);
    int i = int(u);
    int j = int(v);
    float fu = u - float(i);
    float fv = v - float(j);
    vec3 a = tSunLUT.Load(int3(i, j, 0)).xyz;
    vec3 b = tSunLUT.Load(int3(i + 1, j, 0)).xyz;
    vec3 c = tSunLUT.Load(int3(i, j + 1, 0)).xyz;
    vec3 d = tSunLUT.Load(int3(i + 1, j + 1, 0)).xyz;
    return lerp(lerp(a, b, fu), lerp(c, d, fu), fv);
}

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec2 p = vTexCoord * 2.0 - 1.0;
    vec3 d = normalize(p.x * uCubeX + p.y * uCubeY - uCubeZ);
    vec3 rgb;
    if (d.y >= 0.0) {
        float s = uSunHeight;
        float r = 1.0 - s;
        float w[6];
        w[0] = r * r * r * r * r;
        w[1] = 5.0 * r * r * r * r * s;
        w[2] = 10.0 * r * r * r * s * s;
        w[3] = 10.0 * r * r * s * s * s;
        w[4] = 5.0 * r * s * s * s * s;
        w[5] = s * s * s * s * s;
        float cosGamma = clamp(dot(d, uSunDirection), -1.0, 1.0);
        float gamma = acos(cosGamma);
        float cosTheta = d.y;
        vec3 xyz = vec3(skyBlend(uRadianceX, uRadianceMeanX, w, cosTheta, gamma, cosGamma),
                        skyBlend(uRadianceY, uRadianceMeanY, w, cosTheta, gamma, cosGamma),
                        skyBlend(uRadianceZ, uRadianceMeanZ, w, cosTheta, gamma, cosGamma));
        if (gamma < uSunSize.y)
            xyz += sunRadiance() * (uSunBright * saturate((uSunSize.y - gamma) * uSunSize.z));
        rgb = skyXYZToRGB(xyz) * uTwilightFade;
    } else {
        rgb = lerp(uGroundColorFar, uGroundColorNear, sqrt(saturate(-d.y))) * uTwilightFade;
    }
    rgb = skySaturate(skyWhiteBalance(rgb, uWhiteBalance.x, uWhiteBalance.y), uSaturation);
    OUT_COLOR0 = vec4(max(rgb, vec3(0.0, 0.0, 0.0)), 1.0);
}
