/*
 * Checks the hex conversion against known linear values, in both letter cases and with alpha, then
 * one of the ready-made constants.
 */
#include "gui/Theme.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(ThemeTest, HexColoursConvertToLinear)
{
    struct Case {
        const char* hex;
        float r, g, b, a;
    };
    const Case cases[] = {
        {"#FFFFFF", 1, 1, 1, 1},
        {"#000000", 0, 0, 0, 1},
        {"#262626", 0.0194f, 0.0194f, 0.0194f, 1},
        {"#80808080", 0.2159f, 0.2159f, 0.2159f, 128.0f / 255.0f},
        {"#93D93D", 0.2918f, 0.6939f, 0.0467f, 1},
        {"#93d93d", 0.2918f, 0.6939f, 0.0467f, 1},
    };
    for (const Case& c : cases) {
        const vec4 v = Theme::sRGBHex2Vect(c.hex);
        EXPECT_NEAR(v.x, c.r, 1e-4) << c.hex;
        EXPECT_NEAR(v.y, c.g, 1e-4) << c.hex;
        EXPECT_NEAR(v.z, c.b, 1e-4) << c.hex;
        EXPECT_NEAR(v.w, c.a, 1e-4) << c.hex;
    }
    EXPECT_NEAR(Theme::textPressedColor.y, 0.6939f, 1e-4);
}

}  // namespace
}  // namespace qorv
