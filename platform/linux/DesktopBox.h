#pragma once

// The desktop's own message box: zenity, run as a separate program with an argument
// vector. Which box SDL shows depends on what the machine has (its own X11 box where
// the X server has core fonts, zenity where it has not), so the program asks for the
// desktop's box itself and falls back to SDL's only when zenity cannot run.

#include <cstdint>
#include <string>
#include <vector>

namespace qorv::platform {

// zenity's arguments for a box with these buttons, in order: a question box without
// its own buttons, each of ours an extra button, the text shown as it is (no markup).
std::vector<std::string> desktopBoxArguments(const char* title, const char* text, const char* const* buttons,
                                             int32_t count);
// The button whose label the box printed (one trailing newline ignored); the Escape
// answer when it printed none of them (Escape, the window closed).
int32_t desktopBoxAnswer(const std::string& printed, const char* const* buttons, int32_t count, int32_t escapeIndex);
// Shows the box and waits: the chosen button, or -1 when zenity could not be run (or
// ended in a way no box does: a signal, status above 1).
int32_t showDesktopBox(const char* title, const char* text, const char* const* buttons, int32_t count,
                       int32_t escapeIndex);

}  // namespace qorv::platform
