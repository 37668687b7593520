/*
 * Computes the sRGB curves, HSV conversion, inversion and black-body colours, and fills the lookup
 * tables. decode and encode are the single source of the curve: the tables, the three-channel
 * functions and the inversion all go through them, so a change there reaches everything. The
 * tables are filled by the constructor of a static object in this file, so a static initialiser in
 * another file may run earlier and still read zeros.
 */
#include "image/ColorSpace.h"

#include <algorithm>
#include <cmath>

namespace qorv {

float ColorSpace::sLinearColorLUT[256];
uint16_t ColorSpace::sLinearColorLUT16[256];
uint16_t ColorSpace::sLinearColorPiecewise16[1025];
uint16_t ColorSpace::sGammaColorPiecewise16[1025];
uint8_t ColorSpace::sLinearColorFullLUT16[65536];

namespace {
// Defined after the tables so it runs after their zero initialisation.
const ColorSpace::LUTCompute sLUTCompute;
}  // namespace

// The factor is 1 / 12.92. Negative input stays on this straight part, so pow is not given a
// negative base.
float ColorSpace::decode(float c)
{
    if (c <= 0.04045f)
        return c * 0.07739938f;
    return (float)std::pow(((double)c + 0.055) / 1.055, 2.4);
}

// The exponent is 1 / 2.4, and the limit is decode's limit divided by 12.92, so both functions
// change branch at the same point of the curve.
float ColorSpace::encode(float c)
{
    if (c <= 0.0031308f)
        return c * 12.92f;
    return (float)(std::pow((double)c, 0.4166666666666667) * 1.055 - 0.055);
}

ColorSpace::LUTCompute::LUTCompute()
{
    for (int i = 0; i < 256; ++i) {
        const float v = decode((float)i / 255.0f);
        sLinearColorLUT[i] = v;
        // The cast truncates: entry 1 is about 19.89 and is stored as 19.
        sLinearColorLUT16[i] = (uint16_t)(v * 65535.0f);
    }
    // The bound is inclusive, so entry 1024 holds x = 1 and the last interval has a right end to
    // interpolate towards.
    for (int i = 0; i <= 1024; ++i) {
        const float x = (float)i / 1024.0f;
        sLinearColorPiecewise16[i] = (uint16_t)(decode(x) * 65535.0f);
        sGammaColorPiecewise16[i] = (uint16_t)(encode(x) * 65535.0f);
    }
    for (int i = 0; i < 65536; ++i) {
        // Adding 0.5 makes the truncating cast round to nearest; for the last entry v is 255.5,
        // which the clamp brings back to 255.
        const float v = encode((float)i / 65535.0f) * 255.0f + 0.5f;
        sLinearColorFullLUT16[i] = (uint8_t)std::clamp(v, 0.0f, 255.0f);
    }
}

void ColorSpace::sRGBToLinear(float* out, const float* in)
{
    for (int i = 0; i < 3; ++i)
        out[i] = decode(in[i]);
}

void ColorSpace::linearTosRGB(float* out, const float* in)
{
    for (int i = 0; i < 3; ++i)
        out[i] = encode(in[i]);
}

void ColorSpace::HSVToRGB(float* out, const float* hsv)
{
    // Hue is clamped, not wrapped: 400 acts as 360 and -30 as 0. At 360 h becomes 6, the last
    // branch runs with x = 0, and the result is red again.
    float h = std::min(hsv[0], 360.0f);
    h = h < 0.0f ? 0.0f : h / 60.0f;
    const float c = hsv[1] * hsv[2];
    const float x = (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f)) * c;
    // The grey part added to all channels. For (240, 0.5, 1), c = 0.5, x = 0 and m = 0.5, giving
    // (0.5, 0.5, 1).
    const float m = hsv[2] - c;
    float r, g, b;
    if (h < 1.0f) {
        r = c, g = x, b = 0.0f;
    } else if (h < 2.0f) {
        r = x, g = c, b = 0.0f;
    } else if (h < 3.0f) {
        r = 0.0f, g = c, b = x;
    } else if (h < 4.0f) {
        r = 0.0f, g = x, b = c;
    } else if (h < 5.0f) {
        r = x, g = 0.0f, b = c;
    } else {
        r = c, g = 0.0f, b = x;
    }
    out[0] = r + m;
    out[1] = g + m;
    out[2] = b + m;
}

void ColorSpace::RGBToHSV(float* out, const float* rgb)
{
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    const float mx = std::max(r, std::max(g, b));
    const float mn = std::min(r, std::min(g, b));
    const float d = mx - mn;
    float h = 0.0f, s = 0.0f;
    // Greys skip this block, which avoids dividing by zero and leaves hue and saturation at 0.
    if (d != 0.0f) {
        if (r == mx) {
            h = (g - b) / d;
            // Hues between magenta and red come out negative: (1, 0, 0.5) gives -0.5, then 5.5,
            // then 330 degrees.
            if (h < 0.0f)
                h += 6.0f;
        } else if (g == mx) {
            h = (b - r) / d + 2.0f;
        } else {
            h = (r - g) / d + 4.0f;
        }
        h *= 60.0f;
        s = d / mx;
    }
    out[0] = h;
    out[1] = s;
    out[2] = mx;
}

void ColorSpace::invertRGBColor(float* color, bool sRGB)
{
    // Encoding first makes the inversion even on the encoded scale: linear 0.2 encodes to about
    // 0.485, inverts to 0.515 and decodes to about 0.229, not 0.8.
    if (sRGB)
        linearTosRGB(color, color);
    for (int i = 0; i < 3; ++i)
        color[i] = 1.0f - color[i];
    if (sRGB)
        sRGBToLinear(color, color);
}

void ColorSpace::temperatureToRGB(float* out, float kelvin)
{
    static const float sBlackbodyRGB[22][3] = {
        {1.0f, 0.02749f, 0.0f},           {1.0f, 0.02749f, 0.0f},          {1.0f, 0.149664f, 0.0f},
        {1.0f, 0.256644f, 0.008095f},     {1.0f, 0.372033f, 0.06745f},     {1.0f, 0.476725f, 0.153601f},
        {1.0f, 0.570376f, 0.259196f},     {1.0f, 0.65348f, 0.377155f},     {1.0f, 0.726878f, 0.501606f},
        {1.0f, 0.791543f, 0.62805f},      {1.0f, 0.848462f, 0.753228f},    {1.0f, 0.898581f, 0.874905f},
        {1.0f, 0.942771f, 0.991642f},     {0.906947f, 0.890456f, 1.0f},    {0.828247f, 0.841838f, 1.0f},
        {0.765791f, 0.801896f, 1.0f},     {0.715255f, 0.768579f, 1.0f},    {0.673683f, 0.740423f, 1.0f},
        {0.638992f, 0.716359f, 1.0f},     {0.609681f, 0.695588f, 1.0f},    {0.609681f, 0.695588f, 1.0f},
        {0.609681f, 0.695588f, 1.0f},
    };
    float t = (kelvin - 1000.0f) / 9000.0f;
    // NaN lands on the first row rather than indexing with garbage.
    if (!(t >= 0.0f))
        t = 0.0f;
    // Rows 1 to 19 are knots 500 K apart from 1000 to 10000 K. 6500 K gives s = 11, so e = 11, f =
    // 0 and the result is row 12. The cap of 18 keeps e + 3 at 21, the last row.
    const float s = t < 1.0f ? t * 18.0f : 18.0f;
    const int e = std::min((int)std::floor(s), 18);
    const float f = s - (float)e;
    float result[3];
    for (int c = 0; c < 3; ++c) {
        const float p0 = sBlackbodyRGB[e][c], p1 = sBlackbodyRGB[e + 1][c];
        const float p2 = sBlackbodyRGB[e + 2][c], p3 = sBlackbodyRGB[e + 3][c];
        // Catmull-Rom coefficients: the curve passes through p1 at f = 0 and p2 at f = 1, with p0
        // and p3 shaping the slopes.
        const float a = -0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3;
        const float b = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
        const float cc = -0.5f * p0 + 0.5f * p2;
        result[c] = ((a * f + b) * f + cc) * f + p1;
    }
    // The cubic can overshoot its knots. Dividing by the largest channel keeps the proportions,
    // and negatives are cut to 0.
    const float mx = std::max(result[0], std::max(result[1], result[2]));
    for (int c = 0; c < 3; ++c) {
        float v = mx > 1.0f ? result[c] / mx : result[c];
        out[c] = v < 0.0f ? 0.0f : v;
    }
}

}  // namespace qorv
