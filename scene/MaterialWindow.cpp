#include "scene/MaterialWindow.h"

#include "image/Image.h"
#include "material/DragPayloadMaterial.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialFiles.h"
#include "material/MaterialSet.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/Scene.h"

namespace qorv {

bool MaterialPalette::selectByName(const char* name, Material*& out)
{
    const Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    Material* material = scene && name ? scene->materials.get(name) : nullptr;
    if (!material)
        return false;
    mSelected = material;
    out = material;
    return true;
}

Function<SmartReference<Image>(const SmartReference<Material>&, int, int)> MaterialPalette::renderThumbnail;

SmartReference<DragPayload> MaterialPalette::getDragPayload(int32_t, int32_t) const
{
    if (!mSelected)
        return nullptr;
    SmartReference<DragPayloadMaterial> payload(new DragPayloadMaterial(mSelected.get()));
    payload->name = mSelected->name;
    // Each function holds the material: it outlives a palette rebuild during the drag.
    SmartReference<Material> material = mSelected;
    payload->writeToFile = [material](const std::string& folder, const std::string& name,
                                      std::vector<std::string>&) {
        return MaterialFiles::writeToFolder(material.get(), folder, name);
    };
    payload->materialImage = [material](int width, int height) {
        return renderThumbnail ? renderThumbnail(material, width, height) : SmartReference<Image>();
    };
    return SmartReference<DragPayload>(payload.get());
}

bool MaterialPalette::renameMaterial(MaterialSet& materials, Material* material, const char* newName)
{
    if (!material || !newName)
        return false;
    bool blank = true;
    for (const char* c = newName; *c; ++c)
        blank = blank && (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r');
    if (blank || materials.get(newName) || !materials.isCached(material))
        return false;
    History::setUndoHint("Rename Material");
    const std::string previous = material->name;
    materials.rename(material, newName);
    SmartReference<EventMaterialChange> event(new EventMaterialChange());
    event->material = material;
    event->newName = 1;
    event->previousName = previous;
    EventQueue::pushEvent(SmartReference<Event>(event.get()));
    return true;
}

SmartReference<Material> MaterialPalette::duplicateMaterial(MaterialSet& materials, Material* material,
                                                            const char* name)
{
    if (!material)
        return nullptr;
    History::setUndoHint(("Duplicate Material (" + material->name + ")").c_str());
    const std::string text = material->toString();
    std::string chosen;
    if (name) {
        if (!*name || materials.get(name))
            return nullptr;
        chosen = name;
    } else {
        for (int n = 1;; ++n) {
            chosen = material->name + " (" + std::to_string(n) + ")";
            if (!materials.get(chosen.c_str()))
                break;
        }
    }
    SmartReference<Material> copy = materials.create(chosen.c_str(), text.c_str(), true);
    if (copy && material->getGroup())
        copy->setGroup(material->getGroup());
    return copy;
}

bool MaterialPalette::exportMaterial(Material* material, const char* path)
{
    return MaterialFiles::exportMaterial(material, path);
}

MaterialWindow::MaterialWindow() { setText("Material"); }

}  // namespace qorv
