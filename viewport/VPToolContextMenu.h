#pragma once

// The viewport tools' right-click menu. In a 2D canvas: "Frame All" and "Frame
// Selection". In a 3D viewport it first settles the selection on the object under the
// cursor (unless a texture project is selected, which keeps the selection and makes the
// project's own object the subject), then offers either the object commands (Hide,
// Duplicate, Group, Delete, Frame, Select Material, then the object's own entries),
// named after the labelled object (the subject, or the parent it stands for), or, when
// no object is concerned, the commands that add objects.
//
// Actions keep object ids (Hide keeps the objects selected when the menu was built) and
// look the editor's windows up when they run; one whose object is gone does nothing.
//
// Main thread only.

namespace qorv {

class ContextMenu;
class SceneObject;
class Viewport;

// The menu for a right click at (x, y) in the viewport's coordinates, which the caller
// takes over; null without a viewport.
ContextMenu* buildViewportToolContextMenu(float x, float y, Viewport* viewport);
// The 3D viewport's menu with the object under the cursor already found (null: none).
// sceneViewport adds the viewport-only entries.
ContextMenu* buildViewportObjectContextMenu(Viewport* viewport, bool sceneViewport, SceneObject* hit);

}  // namespace qorv
