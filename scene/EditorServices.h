#pragma once

// The editor work the application shell calls, forwarded to Editor::Main (each does
// nothing without an editor): its main frame, the queued workspace operation, the
// per-tick steps and file drops.
//
// Main thread only.

#include <cstdint>
#include <string>

namespace qorv {

class Input;
class UIFrame;

namespace EditorServices {

// Editor::Main exists.
bool editorExists();

// The main frame, hidden: at the placement stored in the preferences when
// "rememberDimensions" is on, it lies on the virtual screen and is at least 200 by 200;
// else the default screen area (1024 by 768 without one). Returns the existing main
// frame when there is one; null without a frame platform.
UIFrame* createMainFrame();

// The pending workspace operation that update performs.
enum class WorkspaceOperation : int32_t { None = 0, Load = 1, ResetDefault = 2 };
void queueWorkspaceLoad(const std::string& name);
void queueWorkspaceResetDefault();
WorkspaceOperation pendingWorkspaceOperation();
const std::string& pendingWorkspaceName();

// Per-tick editor work (Editor::update).
void update();
void processEvents();
void updateRayTracing();
// Records an undo step when the input shows a release and the scene changed.
void historyCheck(Input& input);
void updateLocatorStatus();
void drawFinished();
// Editor::dropFile. True when taken.
bool dropFile(const char* path);

void checkForUpdates();

}  // namespace EditorServices
}  // namespace qorv
