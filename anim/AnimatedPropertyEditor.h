#pragma once

// The animated-property window (registered as "animprops"). Stand-in until the
// animation subsystem provides it: a window holding the property explorer, nothing
// else.
//
// Main thread only.

#include "core/SmartReference.h"
#include "gui/Window.h"

namespace qorv {

class PropertyExplorerControl;

class AnimatedPropertyEditor : public Window {
public:
    AnimatedPropertyEditor();
    ~AnimatedPropertyEditor() override;

    // Never null.
    PropertyExplorerControl* getPropertyExplorerControl() const { return mExplorer.get(); }

private:
    SmartReference<PropertyExplorerControl> mExplorer;
};

}  // namespace qorv
