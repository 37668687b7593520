#pragma once

// The desktop window the end-to-end programs (the GUI gallery, the viewport, the sky
// light editor) run their subject in: one borderless frame on the desktop frames, its
// GUI drawn as the program draws it, and JSON lines on standard output for the test
// scripts that drive them.
//
// Main thread only.

#include <cstdint>
#include <string>

namespace qorv {
class UIFrame;
}

namespace qorv::platform {
struct Program;
}

namespace qorv::e2e {

// Starts the frame clock and the default key bindings, then opens one borderless frame
// of `width` x `height` points at (100, 100), or with `topLeft` in the main screen's
// top-left corner, and lays it out.
UIFrame* openFrame(int32_t width, int32_t height, bool topLeft = false);

// Draws the frame's GUI in a `width` x `height` point space over a clear to grey level
// `grey`, into the bound output.
void drawGui(UIFrame* frame, float width, float height, float grey);
// The same over the frame's own view.
void drawGui(UIFrame* frame, float grey);

// The frame's top-left corner on the desktop's root window, in pixels (on X11 the
// desktop's points are the root's pixels), for reports that outside programs act on;
// (0, 0) and false for a frame without a desktop window.
bool rootOrigin(const UIFrame* frame, int32_t& x, int32_t& y);

// Sets both quit hooks to flush standard output and end the process at once: a quit
// with its status, the quit command with 0.
void exitOnQuit(platform::Program& hooks);

// Registers the hooks, boots the desktop frames and the device and runs the application
// loop. Without a device: "<program>: no graphics device" on standard error, status 1.
[[noreturn]] void run(const platform::Program& hooks, const char* program);

// One line on standard output, flushed at once so the driving script sees it.
void emit(const std::string& line);
// The same, only when it differs from the last line given here (a state report made
// every frame then tells only its changes).
void emitChanged(const std::string& line);

}  // namespace qorv::e2e
