#pragma once

// The toolkit's look constants: named colours (written as sRGB hex, held linear), the
// two font files, the default font size and letter spacing, message colours and the
// standard heights. Colours are converted at static initialisation.

#include "core/Vector.h"

namespace qorv::Theme {

// "#RRGGBB" or "#RRGGBBAA" (missing digits count as F) to linear RGB with the alpha as
// written.
vec4 sRGBHex2Vect(const char* hex);

extern const vec4 windowBgColor, disabledBgColor, selectedBgColor, pressedBgColor;
extern const vec4 textColor, textHoverColor, textPressedColor, textDisabledColor, textSelectedColor, textDark;
extern const vec4 drawerTextColor, drawerTextSecondColor, drawerTextThirdColor, drawerTextDisabledColor,
    drawerDisabledBg;
extern const vec4 titleBarMenuTextColor, titleBarMenuSelectedTextColor, titleBarMenuHoverTextColor,
    titleBarSceneTextColor, titleBarIconColor;
extern const vec4 materialDisabledSubTextColor, textureBoxLabelTextColor, textureBoxFileNameTextColor;
extern const vec4 tabTextColor, tabTextHoverColor, tabTextSelectedColor;
extern const vec4 workspaceTextColor, workspaceTextHoverColor, workspaceTextSelectedColor;
extern const vec4 activeMapsTextColor, activeMapsActiveTextColor, activeMapsHoverTextColor,
    activeMapsHoverActiveTextColor, activeMapsPressedTextColor;
extern const vec4 viewportListboxTextColor, viewportListboxHoverTextColor, historyInactiveButtonTextColor;

constexpr const char* font = "data/gui/font/segoeui.slug";
constexpr const char* monospaceFont = "data/gui/font/consola.slug";
constexpr float fontSize = 12.0f;
constexpr float kerningModifier = -0.01f;
constexpr vec4 textWarn{0.9f, 0.9f, 0.2f, 1.0f};
constexpr vec4 textError{0.9f, 0.2f, 0.2f, 1.0f};
constexpr float controlHeight = 20.0f;
constexpr float drawerHeaderHeight = 20.0f;

}  // namespace qorv::Theme
