#pragma once

// The two windows of a bake project's map list: "Configure Maps" ("bakerconfig"), where
// the user chooses which maps the project lists, and "Map Settings"
// ("bakermapsettings"), a map's file suffix and soften override. Their controls point
// into one project's passes: the project clears both when it goes.
//
// Main thread only.

#include "gui/AutoWindow.h"

namespace qorv {

class BakerConfigureWindow : public AutoWindow {
public:
    static constexpr const char* kWindowId = "bakerconfig";
    BakerConfigureWindow();
};

class BakerMapSettingsWindow : public AutoWindow {
public:
    static constexpr const char* kWindowId = "bakermapsettings";
    BakerMapSettingsWindow();
};

// Makes the editor create these two windows and the mask paint window for their ids;
// call before the editor starts.
void registerBakerWindows();

}  // namespace qorv
