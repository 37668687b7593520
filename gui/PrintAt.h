#pragma once

// Prints text with font, its origin (first baseline) moved to (x, y) of the current
// model space. Shared by the controls that place captions themselves.

#include "gui/Font.h"
#include "rux/src/Mat.h"

namespace qorv {

inline void printAt(const Font& font, const char* text, float x, float y)
{
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(shift);
    font.print(text);
    rux::Mat::pop();
}

}  // namespace qorv
