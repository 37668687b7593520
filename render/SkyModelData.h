#pragma once

// Static tables of the procedural daylight sky. The sky coefficients are the published
// CIE XYZ tables of the Hosek-Wilkie analytic sky model (version 1.4a); the sun table
// is the program's own, made by scripts/gen_sun_lut.py.
namespace qorv::skydata {

// Sky configuration coefficients per CIE channel: [albedo 2][turbidity 10][control point 6][coefficient 9].
extern const float datasetXYZ1[1080];
extern const float datasetXYZ2[1080];
extern const float datasetXYZ3[1080];

// Mean radiance per CIE channel: [albedo 2][turbidity 10][control point 6].
extern const float datasetXYZRad1[120];
extern const float datasetXYZRad2[120];
extern const float datasetXYZRad3[120];

// Sun radiance (X, Y, Z, 0): row j = cosine of the sun's zenith angle x 256, column i = turbidity index 0-9.
constexpr int kSunLUTRows = 256;
constexpr int kSunLUTColumns = 10;
extern const float sunLUT[kSunLUTRows * kSunLUTColumns * 4];

} // namespace qorv::skydata
