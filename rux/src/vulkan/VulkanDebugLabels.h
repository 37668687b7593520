#pragma once

// Debug labels on the open command buffer (VK_EXT_debug_utils), for GPU captures and
// the validation layer's messages. Nothing is recorded when the instance lacks the
// extension. Main thread only.

namespace rux {

// Opens a label; returns whether one was recorded (its end must then be recorded too).
bool vulkanBeginDebugLabel(const char* name);
void vulkanEndDebugLabel();

} // namespace rux
