#pragma once
// One brush parameter in the brush editor: a value slider with its text box and a menu
// linking the value to pen pressure, tilt or the stroke's fade; opened, a second row
// with the link's lower end ("Min"), the random jitter and the jitter's own link. The
// link menus store the link kinds by name, so a menu without the pen links still stores
// Fade as Fade.
//
// Main thread.

#include "core/Function.h"
#include "paint/BrushParameter.h"

#include <string>
#include <vector>

namespace qorv {

class AutoWindow;
class Slider;

// The items of a link menu: "Off", "Pressure" and "Tilt" unless `noPenLinks`, "Fade".
std::vector<std::string> brushLinkMenuItems(bool noPenLinks);
// The item showing a stored link (0 "Off" when the menu has no item for it), and the
// link an item stores (-1 for an item that names no link).
int brushLinkMenuIndex(const std::vector<std::string>& items, uint8_t link);
int brushLinkFromMenuItem(const std::vector<std::string>& items, int index);

// A slider and its text box on one value, kept within [low, high]; NaN is refused.
Slider* addBrushValueRow(AutoWindow& window, const char* label, const char* tooltip, float low, float high,
                         const Function<float()>& get, const Function<void(float)>& set);

// Adds the row for `parameter` (a field of the brush the caller keeps alive) to
// `window`; every change runs `changed`. `jitterOnTop`: the top slider edits the jitter.
Slider* addBrushParameterRow(BrushParameter& parameter, AutoWindow& window, bool withJitterRow, bool jitterOnTop,
                             bool noPenLinks, const Function<void()>& changed);

}  // namespace qorv
