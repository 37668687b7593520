// Adding a smart material or a smart mask from its file to a project, each as one undo
// step.
#include "texproject/LayerProject.h"

#include "scene/History.h"
#include "texproject/Layer.h"
#include "texproject/SmartMaterial.h"

namespace qorv {

SmartReference<Layer> LayerProject::guiAddSmartMaterial(const std::string& path)
{
    SmartReference<Layer> layer = SmartMaterial::importSmartMaterial(path);
    if (!layer)
        return nullptr;
    guiInsertLayer(layer);
    History::forceUndoHint(("Add Smart Material: " + layer->name).c_str());
    return layer;
}

SmartReference<Layer> LayerProject::guiAddSmartMask(const std::string& path, Layer* target, const char* displayName)
{
    if (target == mRoot.get())
        target = nullptr;
    SmartReference<Layer> result = SmartMaterial::importSmartMask(path, SmartReference<Layer>(target));
    if (!result)
        return nullptr;
    if (result.get() != target)
        guiInsertLayer(result);
    if (target) {
        target->maskMode = true;
        target->expand = true;
    }
    History::forceUndoHint((std::string("Add Smart Mask: ") + (displayName ? displayName : "")).c_str());
    return result;
}

}  // namespace qorv
