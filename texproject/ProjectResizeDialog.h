#pragma once

// The modal dialog in which the user enters a new texture size for a texture project.
// It only edits a width and a height, starting from the project's size (at most
// 8192 x 8192, the aspect locked, the arrows stepping through powers of two);
// applying them is its creator's action, which reads getWidth and getHeight. Resize
// (or Return) runs the action, composites what it asked for, takes one undo step and
// closes; Cancel (or Escape) closes without resizing. Closing always ends the dialog:
// the editor destroys it under kWindowId after the current frame.
//
// Main thread only.

#include "gui/AutoWindow.h"

#include <cstdint>

namespace qorv {

class LayerProject;
class SizeEditor;

class ProjectResizeDialog : public AutoWindow {
public:
    static constexpr const char* kWindowId = "projectResize";

    explicit ProjectResizeDialog(LayerProject* project);
    ~ProjectResizeDialog() override;

    // Called with the dialog when Resize is chosen.
    ControlCallback resizeAction;

    uint32_t getWidth() const { return mWidth; }
    uint32_t getHeight() const { return mHeight; }
    SizeEditor* getSizeEditor() const { return mSizeEditor; }
    LayerProject* getProject() const { return mProject; }
    // Set once the dialog was hidden (it is then on its way out).
    bool isClosed() const { return mClosed; }

    void goResize();
    void onHide() override;
    // Escape hides the dialog, Return resizes; both are consumed.
    bool focusedInputKey(const Input& input) override;

private:
    LayerProject* mProject;  // not owned
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    SizeEditor* mSizeEditor = nullptr;  // held as an element
    bool mClosed = false;
};

}  // namespace qorv
