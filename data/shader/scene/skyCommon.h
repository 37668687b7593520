#ifndef SKY_COMMON_H
#define SKY_COMMON_H

// Colour steps the procedural sky shares with its sun light: CIE XYZ to linear sRGB,
// the white point moved along (whiteBalance) and across (tint) the daylight locus, and
// saturation around Rec. 601 luma.

vec3 skyXYZToRGB(vec3 c)
{
    return vec3(3.24097 * c.x - 1.537383 * c.y - 0.498611 * c.z,
                -0.969244 * c.x + 1.875968 * c.y + 0.041555 * c.z,
                0.05563 * c.x - 0.203977 * c.y + 1.056972 * c.z);
}

vec3 skyWhiteBalance(vec3 c, float whiteBalance, float tint)
{
    float x = 0.31271 - whiteBalance * (whiteBalance < 0.0 ? 0.1667 : 0.08335);
    float y = tint * 0.08335 + 2.87 * x - 3.0 * x * x - 0.275095075;
    float xw = x / y;
    float zw = (1.0 - x - y) / y;
    float l = 0.390405 * c.r + 0.549941 * c.g + 0.00892632 * c.b;
    float m = 0.0708416 * c.r + 0.963172 * c.g + 0.00135775 * c.b;
    float s = 0.0231082 * c.r + 0.128021 * c.g + 0.936245 * c.b;
    l *= 0.949237 / (0.7328 * xw + 0.4296 - 0.1624 * zw);
    m *= 1.03542 / (-0.7036 * xw + 1.6975 + 0.0061 * zw);
    s *= 1.08728 / (0.003 * xw + 0.0136 + 0.9834 * zw);
    return vec3(2.85847 * l - 1.62879 * m - 0.024891 * s,
                -0.210182 * l + 1.1582 * m + 0.000324281 * s,
                -0.041812 * l - 0.118169 * m + 1.06867 * s);
}

vec3 skySaturate(vec3 c, float saturation)
{
    float y = dot(c, vec3(0.299, 0.587, 0.114));
    return vec3(y, y, y) * (1.0 - saturation) + c * saturation;
}

#endif
