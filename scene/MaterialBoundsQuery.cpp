/*
 * Answers a material's world bounds from two parallel arrays, walking the scene on a miss and
 * dropping both arrays once the scene's counter has passed the remembered one.
 */
#include "scene/MaterialBoundsQuery.h"

#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

namespace qorv {

AxisBounds MaterialBoundsQuery::findWorldBounds(const Material* material)
{
    if (!scene || !material)
        return AxisBounds();
    if (scene->changeCount > changeCount) {
        materials.clear();
        bounds.clear();
        changeCount = scene->changeCount;
    } else {
        for (size_t i = 0; i < materials.size(); ++i)
            if (materials[i] == material)
                return bounds[i];
    }
    AxisBounds box;
    scene->forObjectType<SubMeshSceneObject>([&](SubMeshSceneObject* sub) {
        if (sub->getEffectiveMaterial() != material)
            return;
        if (const AxisBounds* world = sub->getBounds())
            box.grow(*world);
    });
    if (box.isValid()) {
        // Index i pairs a material with its box, so both arrays must grow and clear together.
        materials.push_back(material);
        bounds.push_back(box);
    }
    return box;
}

void MaterialBoundsQuery::clearCache()
{
    materials.clear();
    bounds.clear();
    // At zero, any nonzero scene counter counts as newer.
    changeCount = 0;
}

}  // namespace qorv
