#pragma once

// The pieces of the JSON lines the end-to-end programs report their windows in: strings,
// control rectangles in the desktop's pixels, and values told only when they change.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <string>

namespace qorv {
class Control;
class UIFrame;
}  // namespace qorv

namespace qorv::e2e {

// `text` as a JSON string: quotes and backslashes escaped, control characters dropped.
std::string quoted(const std::string& text);

// "[x,y,w,h]": the control's bounds in pixels, its top-left corner on the desktop's root
// window, so that outside programs can click it. A control not yet in a frame is
// measured in `fallback`, which must then be given.
std::string rootRect(const Control& control, const UIFrame* fallback);

// {"ctl":NAME,"value":VALUE} (VALUE already JSON) when it differs from `last[name]`,
// which then holds it.
void emitValueChanged(std::map<std::string, std::string>& last, const std::string& name, const std::string& value);

}  // namespace qorv::e2e
