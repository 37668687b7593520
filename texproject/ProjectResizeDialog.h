#pragma once

// The modal dialog in which the user enters a new texture size for a texture project.
// It only edits a width and a height, starting from the project's size (each side 1 to
// 8192, the aspect locked, the arrows stepping through powers of two);
// applying them is its creator's action, which reads getWidth and getHeight. Resize
// (or Return) runs the action, composites what it asked for, takes one undo step and
// closes; Cancel (or Escape) closes without resizing. Closing always ends the dialog:
// the editor destroys it under kWindowId after the current frame.
//
// Main thread only.

#include "texproject/SizeDialog.h"

#include <cstdint>

namespace qorv {

class LayerProject;

class ProjectResizeDialog : public SizeDialog {
public:
    static constexpr const char* kWindowId = "projectResize";

    explicit ProjectResizeDialog(LayerProject* project);
    ~ProjectResizeDialog() override;

    // Called with the dialog when Resize is chosen.
    ControlCallback resizeAction;

    LayerProject* getProject() const { return mProject; }

    void goResize();

protected:
    void accept() override { goResize(); }

private:
    LayerProject* mProject;  // not owned
};

}  // namespace qorv
