#pragma once

// Curve preset files ("lqcurve"): four curves in their text form, red, green, blue and
// RGB, each followed by a line feed. A file with fewer curves leaves the channels it
// lacks at the identity curve (no curve may be left without handles: evaluation and
// computeDerivatives need two). Files are read up to a size cap.
//
// Main thread only.

#include "geometry/Spline.h"

#include <string>

namespace qorv {

class CurvePreset {
public:
    static constexpr int kChannels = 4;
    // Far above four curves of the most handles a curve keeps when read.
    static constexpr int64_t kMaxFileBytes = 1 << 20;

    // The two handles (0, 0) and (1, 1) with their derivatives.
    static void setIdentity(Spline& spline);
    // Reads the curves in order into the non-null targets; a channel the text does not
    // fill (fewer curves, or a curve of fewer than two handles) becomes the identity.
    // Returns how many curves the text held.
    static int read(const std::string& text, Spline* curves[kChannels]);
    static std::string write(const Spline* const curves[kChannels]);
    // False (targets untouched) when the file is missing, not a file or too large.
    static bool readFile(const char* path, Spline* curves[kChannels]);
};

}  // namespace qorv
