/*
 * Keeps the length units in one table indexed by unit number, from which names, the lookup by
 * short name and conversion factors are all read.
 */
#include "core/Units.h"

#include <cstring>

namespace qorv {

namespace {

struct UnitInfo {
    const char* shortName;
    const char* name;
    double metres;
};

constexpr UnitInfo kUnits[Units::kCount] = {
    {"mm", "Millimeters (mm)", 0.001}, {"cm", "Centimeters (cm)", 0.01}, {"m", "Meters (m)", 1.0},
    {"km", "Kilometers (km)", 1000.0}, {"in", "Inches (in)", 0.0254},    {"ft", "Feet (ft)", 0.3048},
    {"yd", "Yards (yd)", 0.9144},      {"mi", "Miles (mi)", 1609.344},
};

// Must stay the index of the "m" row in kUnits.
constexpr uint32_t kMetres = 2;

} // namespace

const char* Units::getName(uint32_t unit)
{
    return unit < kCount ? kUnits[unit].name : "";
}

const char* Units::getShortName(uint32_t unit)
{
    return unit < kCount ? kUnits[unit].shortName : "";
}

uint32_t Units::fromShortName(const char* shortName)
{
    if (!shortName)
        return kNone;
    for (uint32_t unit = 0; unit < kCount; ++unit) {
        if (std::strcmp(shortName, kUnits[unit].shortName) == 0)
            return unit;
    }
    return kNone;
}

// Goes through metres: feet to inches is 0.3048 / 0.0254 = 12. The division is done in double and
// rounded to float once, at the end.
float Units::getConversionFactor(uint32_t from, uint32_t to)
{
    const double fromMetres = kUnits[from < kCount ? from : kMetres].metres;
    const double toMetres = kUnits[to < kCount ? to : kMetres].metres;
    return static_cast<float>(fromMetres / toMetres);
}

} // namespace qorv
