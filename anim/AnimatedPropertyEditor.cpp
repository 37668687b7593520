#include "anim/AnimatedPropertyEditor.h"

#include "gui/GUIDraw.h"  // the window's texture references
#include "gui/PropertyExplorerControl.h"

namespace qorv {

AnimatedPropertyEditor::AnimatedPropertyEditor() : Window("animprops"), mExplorer(new PropertyExplorerControl())
{
    add(SmartReference<Control>(mExplorer.get()));
}

AnimatedPropertyEditor::~AnimatedPropertyEditor() = default;

}  // namespace qorv
