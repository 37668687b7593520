/*
 * Turns colours written as sRGB hex into the linear values shared through the header. Each
 * constant runs sRGBHex2Vect once during static initialisation. Another file's static initialiser
 * must not read them, because the order between files is not fixed and it could see zeros.
 */
#include "gui/Theme.h"

#include "core/StringFormat.h"
#include "image/ColorSpace.h"

namespace qorv::Theme {

vec4 sRGBHex2Vect(const char* hex)
{
    // Every channel starts at 1, so an alpha that the scan leaves alone stays opaque.
    float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    StringFormat::scanHexColor(hex, rgba);
    float linear[3];
    ColorSpace::sRGBToLinear(linear, rgba);
    // Alpha bypasses the conversion because it is a coverage share, not a light level.
    return vec4(linear[0], linear[1], linear[2], rgba[3]);
}

// A const at namespace scope is private to its file unless declared extern first, so a new colour
// also needs its line in the header.
const vec4 windowBgColor = sRGBHex2Vect("#262626");
// The last two digits are alpha: 0x80 is 128 / 255, about 0.502, and stays so, while the same 0x80
// in red, green and blue becomes about 0.216.
const vec4 disabledBgColor = sRGBHex2Vect("#80808080");
const vec4 selectedBgColor = sRGBHex2Vect("#6C6C6C");
const vec4 pressedBgColor = sRGBHex2Vect("#262626");
const vec4 textColor = sRGBHex2Vect("#D9D9D9");
const vec4 textHoverColor = sRGBHex2Vect("#FFFFFF");
const vec4 textPressedColor = sRGBHex2Vect("#93D93D");
const vec4 textDisabledColor = sRGBHex2Vect("#A6A6A6");
const vec4 textSelectedColor = sRGBHex2Vect("#FFFFFF");
const vec4 textDark = sRGBHex2Vect("#303030");
const vec4 drawerTextColor = sRGBHex2Vect("#FFFFFF");
const vec4 drawerTextSecondColor = sRGBHex2Vect("#E5E5E5");
const vec4 drawerTextThirdColor = sRGBHex2Vect("#CCCCCC");
const vec4 drawerTextDisabledColor = sRGBHex2Vect("#B3B3B3");
const vec4 drawerDisabledBg = sRGBHex2Vect("#8C8C8C");
const vec4 titleBarMenuTextColor = sRGBHex2Vect("#E5E5E5");
const vec4 titleBarMenuSelectedTextColor = sRGBHex2Vect("#FFFFFF");
const vec4 titleBarMenuHoverTextColor = sRGBHex2Vect("#F2F2F2");
const vec4 titleBarSceneTextColor = sRGBHex2Vect("#CCCCCC");
const vec4 titleBarIconColor = sRGBHex2Vect("#E5E5E5");
const vec4 materialDisabledSubTextColor = sRGBHex2Vect("#ABABAB");
const vec4 textureBoxLabelTextColor = sRGBHex2Vect("#CCCCCC");
const vec4 textureBoxFileNameTextColor = sRGBHex2Vect("#B3B3B3");
const vec4 tabTextColor = sRGBHex2Vect("#999999");
const vec4 tabTextHoverColor = sRGBHex2Vect("#CCCCCC");
const vec4 tabTextSelectedColor = sRGBHex2Vect("#B3B3B3");
const vec4 workspaceTextColor = sRGBHex2Vect("#B3B3B3");
const vec4 workspaceTextHoverColor = sRGBHex2Vect("#CCCCCC");
const vec4 workspaceTextSelectedColor = sRGBHex2Vect("#BFBFBF");
const vec4 activeMapsTextColor = sRGBHex2Vect("#A6A6A6");
const vec4 activeMapsActiveTextColor = sRGBHex2Vect("#D9D9D9");
const vec4 activeMapsHoverTextColor = sRGBHex2Vect("#CCCCCC");
const vec4 activeMapsHoverActiveTextColor = sRGBHex2Vect("#FFFFFF");
const vec4 activeMapsPressedTextColor = sRGBHex2Vect("#93d93d");
const vec4 viewportListboxTextColor = sRGBHex2Vect("#CCCCCC");
const vec4 viewportListboxHoverTextColor = sRGBHex2Vect("#F2F2F2");
const vec4 historyInactiveButtonTextColor = sRGBHex2Vect("#999999");

}  // namespace qorv::Theme
