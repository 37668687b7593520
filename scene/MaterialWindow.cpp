#include "scene/MaterialWindow.h"

#include "image/Image.h"
#include "material/DragPayloadMaterial.h"
#include "material/Material.h"
#include "material/MaterialFiles.h"
#include "scene/Editor.h"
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

bool MaterialPalette::exportMaterial(Material* material, const char* path)
{
    return MaterialFiles::exportMaterial(material, path);
}

MaterialWindow::MaterialWindow() { setText("Material"); }

}  // namespace qorv
