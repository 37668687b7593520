#include "anim/AnimatedPropertyEditor.h"

#include "gui/GUIDraw.h"  // the window's texture references
#include "gui/PropertyExplorerControl.h"

namespace qorv {

AnimatedPropertyEditor::AnimatedPropertyEditor() : Window("Keyframes"), mExplorer(new PropertyExplorerControl())
{
    setId("animprops");
    add(SmartReference<Control>(mExplorer.get()));
}

AnimatedPropertyEditor::~AnimatedPropertyEditor() = default;

}  // namespace qorv
