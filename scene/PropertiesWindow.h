#pragma once

// The settings panel of the scene window (and of the material windows): either a
// centred note ("No Selection", "Multiple Selections") or the panel the first selected
// object builds for all the selected objects.
//
// Main thread only.

#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"

#include <vector>

namespace qorv {

class SceneObject;

class PropertiesWindow : public AutoWindow {
public:
    PropertiesWindow();

    // The note alone: "No Selection" when noSelection, "Multiple Selections" otherwise.
    void clearProperties(bool noSelection);
    // first builds one panel bound to every object of the list; null: "No Selection".
    void setProperties(SceneObject* first, const std::vector<SceneObject*>& objects);
    // The note shown, empty while a panel is shown.
    const std::string& getNote() const { return mNote; }

private:
    SmartReference<GUITexture> mBackgroundImage;
    std::string mNote;
};

}  // namespace qorv
