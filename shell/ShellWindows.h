#pragma once

// The shell's tool windows that the editor creates at start-up: the one preferences
// window over Preferences::Global (id "preferences") and the console (id "console"),
// both hidden until shown. The editor registers them through the factories below; the
// same instances are found here by id (also without an editor, for tests).
//
// Also the editor's side of the preferences window, standing in for the editor's
// update check and ray-tracing back end until those arrive: the update check only logs
// (nothing leaves the machine), and the back-end type is remembered. Main thread only.

#include <cstdint>

namespace qorv {

class Editor;
class ShaderDebugger;
class Window;

namespace ShellWindows {

// Registers the factories that make "preferences" and "console" for the editor's init.
void registerFactories();
// Creates both windows (once, unless the editor's init already did) and installs the
// preferences window's host, which answers through the editor when there is one.
// traceBackend: the type the editor started with (3: none).
void create(Editor* editor, int32_t traceBackend);
// The window registered under id, or null.
Window* find(const char* id);
// Unregisters and releases the windows.
void destroy();
// The shader debugger window (id "shaderdebugger") and its device side, made on first
// use (the device must be running).
Window* getShaderDebuggerWindow();
// The per-frame step of the shader debugger, after the frame's GPU work was submitted;
// nothing while there is none or it is off.
void processShaderMessages();

// ---- Stand-ins of the editor's services ----
// Does nothing while "updateCheck" is off or a check already ran in this run.
void checkForUpdates();
// Update checks started in this run.
uint32_t getUpdateCheckCount();
// False when there is no back end (type 3) or the type is unchanged.
bool setTraceBackend(int32_t type);
// The current type; 3 for none.
int32_t getTraceBackend();

}  // namespace ShellWindows
}  // namespace qorv
