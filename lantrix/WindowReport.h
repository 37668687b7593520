#pragma once

// Where the program's windows show what a window test presses, for tests that drive the
// real program: with LANTRIX_WINDOW_REPORT naming a file, every tick the shown frames
// are walked and the file is replaced (through a temporary file and a rename, only when
// its text changed, so a reader never sees half of it) by one JSON object of rectangles
// [x, y, width, height] in the desktop's root pixels, top-left origin, clipped to what
// shows:
//   "frame:TITLE"      a shown frame ("frame:" alone for frames without a title bar)
//   "close:TITLE"      its title bar's close button
//   "menu:CAPTION"     an item of an open menu (enabled items only)
//   "outline"          the scene outline (the part of it that shows)
//   "row:NAME"         a shown row of the scene outline, from its name column on
//   "expander:NAME"    the strip left of that row's name, where its expander sits
//   "tool:NAME"        a tool bar button, by its tool's name
//   "well:CAPTION"     a colour well
//   "button:CAPTION"   a button with a caption
//   "profile:N"        the profile editor's vertex N, a 1 x 1 rectangle
//   "list:CAPTION"     a drop-down list, by what its box shows (its label, or the chosen
//                      item for a list that shows its choice in place of a label)
//   "slider:CAPTION"   a slider's track (a press at its left end sets its least value)
//   "canvas"           the painter's canvas
//   "viewport"         a scene viewport
// A name met again gets "#2", "#3", ... in walk order (frames in their order, each
// frame's controls depth first). Without the variable nothing is walked.
//
// Main thread only.

#include <string>

namespace qorv::WindowReport {

// The report's text for the frames shown now.
std::string describe();

// Writes the report when LANTRIX_WINDOW_REPORT names a file and the text changed; once a
// tick, after the frames' layout.
void update();

}  // namespace qorv::WindowReport
