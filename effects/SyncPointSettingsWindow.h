#pragma once
// "Sync Point Settings" (window id "syncpoint"): the selected texture project's sync
// point options, contrast and scale of the derived Curvature, Height and AO maps and
// the AO quality. A change asks for a recomposite that renders the missing input maps
// and brings sync points up to date. With no project selected the window hides.
//
// Main thread only.

#include "gui/AutoWindow.h"

namespace qorv {

class LayerProject;

class SyncPointSettingsWindow : public AutoWindow {
public:
    static constexpr const char* kWindowId = "syncpoint";

    SyncPointSettingsWindow();

    // Rebuilds the rows for the window's project (none: the window stays empty).
    void placeGUI();
    // Follows the selected project: rebuilds for a new one, hides without one.
    void syncUI();
    void onShow() override { syncUI(); }
    // The editor's "syncpoint" window follows the selected project, when there is one.
    static void selectedProjectChanged();

    // The project the rows edit; null when none.
    LayerProject* getProject() const { return mProject; }
    // Back to the defaults, with the same recomposite as a change.
    void resetDefaults();

private:
    void changed(const char* reason);

    LayerProject* mProject = nullptr;
};

}  // namespace qorv
