#pragma once

// Where the editor's windows come from, and the editor's calls into the frame layer.
//
// Tool windows are made by the factory their subsystem registers for the id; an id
// without one gets a stand-in window (titled as the real window will be) so the registry, the
// workspace loader and the update run unchanged until the real window arrives.
//
// The frame calls (show, hide, toggle, which frame holds a window, destroy) are kept
// here in one place and go to the frame list: a frame holds a window when its dock
// does; a window shown without a frame gets a floating frame of its own.
//
// Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "gui/GUIDraw.h"  // Window holds texture references
#include "gui/Window.h"
#include "gui/Workspace.h"

#include <string>

namespace qorv {

class Control;
class Editor;
class UIFrame;

// A window that holds an id until its subsystem provides the real one. Its title is
// the real window's title (words, never the id).
class StandInWindow : public Window {
public:
    enum Kind { Plain, ViewportContainer, Library, Update, About };
    StandInWindow(const std::string& id, Kind kind);
    static std::string titleFor(const std::string& id);
    static constexpr float kDefaultWidth = 300.0f;
    static constexpr float kDefaultHeight = 300.0f;
    Kind getKind() const { return mKind; }
    // Viewport containers: back to a single viewport.
    void reset() { ++mResets; }
    int32_t getResetCount() const { return mResets; }

private:
    Kind mKind;
    int32_t mResets = 0;
};

namespace EditorWindows {

using Factory = SmartReference<Window> (*)(Editor& editor);
// The window made for an id; replaces an earlier factory. Register before init.
void setFactory(const std::string& id, Factory factory);
// The registered factory's window, else a stand-in.
SmartReference<Window> create(const std::string& id, Editor& editor);
// The workspace bar and tool bar along the top of the main frame, the status bar at
// its bottom.
void placeBars(Editor& editor);

// The update window comes from the program layer, which registers how to make it and
// how to poll it (one step of its check, then whether it is finished). Without hooks a
// stand-in ends the check at once.
using UpdateWindowFactory = SmartReference<Window> (*)();
using UpdateWindowPoll = bool (*)(Window* window);
void setUpdateWindowHooks(UpdateWindowFactory factory, UpdateWindowPoll poll);
SmartReference<Window> createUpdateWindow();
// Called every tick while the window exists; true once it can go.
bool updateCheckFinished(Window* window);
SmartReference<Window> createAboutWindow();
// A library browser: the window the factory registered as "library" makes, else a stand-in.
SmartReference<Window> createLibraryWindow();
// How a workspace keeps a library browser's state; registered with the browser. Without
// hooks the records a workspace was loaded with are saved again unchanged.
using LibraryWindowSave = bool (*)(const Window& window, Workspace::LibraryDesc& desc);
using LibraryWindowLoad = void (*)(Window& window, const Workspace::LibraryDesc& desc);
void setLibraryWindowStateHooks(LibraryWindowSave save, LibraryWindowLoad load);
LibraryWindowSave libraryWindowSaveHook();
LibraryWindowLoad libraryWindowLoadHook();
SmartReference<Window> createViewportContainer(const std::string& id);

// ---- Frame layer ----
UIFrame* getFrame(const std::string& id);
void showWindow(Window* window);
void showModalWindow(Window* window);
void showOverlayWindow(Window* window);
void hideWindow(const std::string& id);
void toggleWindow(Window* window);
bool frameIsVisible(const std::string& id);
void destroyFrame(const std::string& id);
// Moves the frame of the window id beside the control: its lower-left corner at the
// control's upper-left corner offset by (x, y) points, kept inside the virtual screen.
void repositionRelative(const std::string& id, Control& control, float x, float y);
void openInOwnFrame(Window* window);
// Enables or disables every frame except the one holding the window.
void setOtherFramesEnabled(const std::string& id, bool enabled);
// Destroys every frame but the main one.
void resetUI();

}  // namespace EditorWindows
}  // namespace qorv
