#include "texproject/MaterialEventLookup.h"

#include "material/MaterialEvents.h"
#include "material/MaterialSet.h"
#include "scene/Editor.h"
#include "scene/Scene.h"

namespace qorv {

Material* getMaterialFromEvent(const EventMaterialChange* event, const Scene* scene)
{
    if (!scene && Editor::Main)
        scene = Editor::Main->getScene();
    if (!event || !event->material || !scene)
        return nullptr;
    // Compared by identity, never dereferenced: a material gone from the set may be gone.
    SmartReference<SmartReferenceObject> cursor;
    while (Material* material = scene->materials.iterate(cursor))
        if (material == event->material)
            return material;
    return nullptr;
}

}  // namespace qorv
