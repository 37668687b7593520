#pragma once
// Length units. Indices 0..7: mm, cm, m, km, in, ft, yd, mi. kNone (8) is
// "no unit"; conversions treat it and anything above as metres.

#include <cstdint>

namespace qorv {

class Units {
public:
    static constexpr uint32_t kCount = 8;
    static constexpr uint32_t kNone = 8;

    // "Millimeters (mm)" ...; the empty text for an index above 7.
    static const char* getName(uint32_t unit);
    // "mm" ...; the empty text for an index above 7.
    static const char* getShortName(uint32_t unit);
    // Exact, case-sensitive match of a short name; kNone otherwise (also for null).
    static uint32_t fromShortName(const char* shortName);
    // Multiplies a length in `from` units into `to` units.
    static float getConversionFactor(uint32_t from, uint32_t to);
};

} // namespace qorv
