#pragma once

// The modal dialog that chooses which settings of a preset are saved: every named leaf
// of a JSON manifest becomes a check box ticked from the leaf's value, and ticking
// writes back into the window's own copy. Save (or Return) runs the callback, which
// reads the edited copy with getManifest.
//
// Main thread only.

#include "core/JSONObject.h"
#include "gui/GUIDraw.h"
#include "gui/AutoWindow.h"

#include <string>

namespace qorv {

class SavePresetWindow : public AutoWindow {
public:
    explicit SavePresetWindow(bool saveEnabled);

    // Rebuilds the content from a deep copy of manifest; the caller's object stays.
    void setManifest(const JSONObject& manifest);
    // The edited copy.
    const JSONObject& getManifest() const { return manifest; }
    bool focusedInputKey(const Input& input) override;
    void setBounds(const GUIRect& rect) override;

    ControlCallback callback;

private:
    void addElements(const JSONObject& node, const JSONObject& parent);

    JSONObject manifest;
    std::string text;
    bool saveEnabled;
};

}  // namespace qorv
