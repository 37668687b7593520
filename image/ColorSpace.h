#pragma once

// Colour arithmetic shared by the pixel converters, the image editor, colour pickers and
// material fills: the sRGB transfer curve, lookup tables for the fixed-point paths, HSV,
// inversion and black-body colours. Colours are three floats; alpha is never touched.
// Output pointer first, input second; they may be the same. All members are static and
// safe on any thread (the tables are filled during static initialisation).

#include <cstdint>

namespace qorv {

class ColorSpace {
public:
    static void sRGBToLinear(float* out, const float* in);
    static void linearTosRGB(float* out, const float* in);
    // Hue in degrees, saturation and value in 0..1.
    static void HSVToRGB(float* out, const float* hsv);
    // Hue in degrees from 0 to below 360.
    static void RGBToHSV(float* out, const float* rgb);
    // 1 - c per channel; with sRGB set the inversion happens on encoded values.
    static void invertRGBColor(float* color, bool sRGB);
    static void temperatureToRGB(float* out, float kelvin);

    // One channel of the curves (power in double precision, no clamping).
    static float decode(float c);
    static float encode(float c);

    static float sLinearColorLUT[256];               // decode(i / 255)
    static uint16_t sLinearColorLUT16[256];          // decode(i / 255) x 65535
    static uint16_t sLinearColorPiecewise16[1025];   // decode(i / 1024) x 65535
    static uint16_t sGammaColorPiecewise16[1025];    // encode(i / 1024) x 65535
    static uint8_t sLinearColorFullLUT16[65536];     // encode(i / 65535) x 255, rounded

    // Fills the tables; one static instance runs it at start-up.
    struct LUTCompute {
        LUTCompute();
    };
};

}  // namespace qorv
