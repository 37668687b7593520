/*
 * Pins the unit numbers to their names and checks the exact short-name lookup and the conversion
 * factors, including indices beyond the table.
 */
#include "core/Units.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

TEST(Units, NamesForEveryUnitAndNoneBeyond)
{
    // Spelled out again here, so that reordering the table, which would change the meaning of
    // every unit number, fails the test.
    const char* shortNames[] = {"mm", "cm", "m", "km", "in", "ft", "yd", "mi"};
    const char* names[] = {"Millimeters (mm)", "Centimeters (cm)", "Meters (m)", "Kilometers (km)",
                           "Inches (in)",      "Feet (ft)",        "Yards (yd)", "Miles (mi)"};
    for (uint32_t unit = 0; unit < 8; ++unit) {
        EXPECT_STREQ(Units::getShortName(unit), shortNames[unit]);
        EXPECT_STREQ(Units::getName(unit), names[unit]);
        EXPECT_EQ(Units::fromShortName(shortNames[unit]), unit);
    }
    EXPECT_STREQ(Units::getName(8), "");
    EXPECT_STREQ(Units::getShortName(0xffffffffu), "");
}

TEST(Units, FromShortNameMatchesExactly)
{
    // Case, surrounding spaces, longer words and the empty text must all miss.
    for (const char* text : {"MM", "Mm", " m", "m ", "", "meters", "mmm"})
        EXPECT_EQ(Units::fromShortName(text), 8u) << '"' << text << '"';
    EXPECT_EQ(Units::fromShortName(nullptr), 8u);
}

struct ConversionCase {
    uint32_t from;
    uint32_t to;
    float factor;
};

class UnitsConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(UnitsConversionTest, FactorTurnsALengthIntoTheOtherUnit)
{
    const ConversionCase& c = GetParam();
    EXPECT_FLOAT_EQ(Units::getConversionFactor(c.from, c.to), c.factor);
}

// Rows are from, to and factor. Indices 8, 9 and 100 count as metres: {0, 9} is millimetres to
// metres, 0.001, and {100, 1} is metres to centimetres, 1 / 0.01 = 100.
INSTANTIATE_TEST_SUITE_P(Pairs, UnitsConversionTest,
                         testing::Values(ConversionCase{5, 4, 12.0f}, ConversionCase{0, 9, 0.001f},
                                         ConversionCase{2, 0, 1000.0f}, ConversionCase{7, 3, 1.609344f},
                                         ConversionCase{6, 5, 3.0f}, ConversionCase{1, 4, 1.0f / 2.54f},
                                         ConversionCase{8, 8, 1.0f}, ConversionCase{100, 1, 100.0f},
                                         ConversionCase{3, 3, 1.0f}));

} // namespace
} // namespace qorv
