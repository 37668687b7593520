#pragma once

// The reader and writer of the curve text the curve widgets and the post-effect settings
// share:
//   @Spline h x y d h x y d ... @EndSpline
// Header-only so that readers outside the GUI (the post-effect settings) need not link it.

#include "core/StringParse.h"
#include "geometry/Spline.h"

#include <ostream>
#include <string>

namespace qorv {

// A curve holds at most this many handles when read; the rest of a longer text is
// consumed and dropped so a corrupt or hostile file cannot grow one without bound.
inline constexpr size_t kSplineReadMaxHandles = 1024;

// Clears the handles, then reads words until "@EndSpline" or until a read fails (the end
// of the text or a value that is not a number). Each word that is exactly "h" is followed
// by three floats (x, y, second derivative) appended as one handle; every other word is
// skipped. The stored derivatives are used as read: nothing is recomputed.
inline StringParse& operator>>(StringParse& parse, Spline& spline)
{
    spline.handles.clear();
    std::string word;
    while (!parse.fail() && parse.readWord(word) > 0) {
        if (word == "@EndSpline")
            break;
        if (word != "h")
            continue;
        Spline::Handle h;
        parse >> h.x >> h.y >> h.secondDerivative;
        if (parse.fail())
            break;
        if (spline.handles.size() < kSplineReadMaxHandles)
            spline.handles.push_back(h);
    }
    return parse;
}

// Writes the curve's text form: each handle's x, y and stored second derivative in the
// stream's default notation, each value followed by one space.
inline std::ostream& writeSplineText(std::ostream& os, const Spline& spline)
{
    os << "@Spline ";
    for (const Spline::Handle& h : spline.handles)
        os << "h " << h.x << ' ' << h.y << ' ' << h.secondDerivative << ' ';
    return os << "@EndSpline";
}

}  // namespace qorv
