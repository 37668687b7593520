#pragma once

// What the editor and its scene window ask of the viewports, which sit above them: the
// viewport library installs these hooks at start-up (registerViewportServices). Each hook
// left unset answers as if no viewport were open: containers are stand-ins, no window
// is a viewport or a container, no viewport needs ray tracing or looks through a camera.
//
// Main thread only.

#include "core/SmartReference.h"
#include "gui/Workspace.h"

#include <string>
#include <vector>

namespace qorv {

struct AxisBounds;
class SceneObject;
class Viewport;
class Window;

namespace EditorViewports {

struct Hooks {
    // A new viewport container window with the id.
    SmartReference<Window> (*createContainer)(const std::string& id) = nullptr;
    // The window as a viewport, else null.
    Viewport* (*asViewport)(Window* window) = nullptr;
    // Whether the window is a viewport container.
    bool (*isContainer)(const Window& window) = nullptr;
    // A container's split tree read from / written to its workspace record; the read
    // is false (nothing changed) for a record it cannot use.
    bool (*loadContainer)(Window& container, const Workspace::ViewportContainerDesc& desc) = nullptr;
    void (*saveContainer)(const Window& container, Workspace::ViewportContainerDesc& desc) = nullptr;
    // Back to a single viewport.
    void (*resetContainer)(Window& container) = nullptr;
    // Every open viewport drops its render resources (a ray-tracing back end changes).
    void (*releaseAllResources)() = nullptr;
    // Whether any open viewport shows a ray-traced method.
    bool (*anyNeedsRayTracing)() = nullptr;
    // Appends the cameras the open viewports look through.
    void (*appendCameras)(std::vector<const SceneObject*>& cameras) = nullptr;
    // Every open scene viewport frames its current camera on the bounds (the first model
    // imported into an empty scene).
    void (*frameCameras)(const AxisBounds& bounds) = nullptr;
};

// Replaces every hook.
void setHooks(const Hooks& hooks);
const Hooks& hooks();

}  // namespace EditorViewports

}  // namespace qorv
