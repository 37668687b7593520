#pragma once

// The docking chain every floating frame of a single window has: a dock with one column,
// one row and one stack, each covering the frame, the stack holding the content. Menus
// and pop-up panels open in frames of their own this way.
//
// Main thread only.

#include "gui/Window.h"

#include <cstdint>

namespace qorv {

class UIFrame;

// Builds the chain in the frame's GUI root around content, all (0, 0, w, h).
void dockInOwnFrame(UIFrame* frame, const SmartReference<Window>& content, int32_t w, int32_t h);
// Takes the chain out of a frame about to go, without telling the content its frame
// went (it may already live in a new one).
void undockFromOwnFrame(UIFrame* frame);

}  // namespace qorv
