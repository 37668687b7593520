#include "scene/MaterialWindow.h"

#include "material/Material.h"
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

MaterialWindow::MaterialWindow() { setText("Material"); }

}  // namespace qorv
