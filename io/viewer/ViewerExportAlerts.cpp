#include "io/viewer/ViewerExport.h"

#include "anim/ImportedAnimationSet.h"
#include "io/viewer/AnimatedSceneGlobalIndex.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "material/subroutines/SRTransmission.h"
#include "render/Light.h"
#include "render/SceneRenderTypes.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/ShadowCatcherSceneObject.h"

#include <algorithm>
#include <sstream>

namespace qorv {

namespace {

bool viewerAlertSubroutineIs(const Material& material, uint32_t slot, const char* className)
{
    const MaterialSubroutine* sub = material.getSubroutine(slot);
    return sub && sub->getClassName() == className;
}

}  // namespace

void ViewerExport::checkAlerts(std::vector<Alert>& alerts, const Scene& scene, const CameraSceneObject* camera,
                               const Options& options)
{
    (void)camera;
    uint64_t triangles = 0;
    bool displacement = false, parallax = false, microfiberAndScatter = false, triplanar = false;
    for (const SubMeshRenderable* renderable : scene.meshRenderables) {
        if (!renderable)
            continue;
        triangles += renderable->range.indexCount / 3;
        const Material* material = renderable->material.get();
        if (!material)
            continue;
        displacement |= material->getSubroutine(SlotDisplacement) != nullptr;
        parallax |= viewerAlertSubroutineIs(*material, SlotSurface, "SRDisplacementParallaxMap");
        microfiberAndScatter |= viewerAlertSubroutineIs(*material, SlotDiffusion, "SRDiffusionMicrofiber") &&
                                dynamic_cast<const SRTransmissionSubsurface*>(material->getSubroutine(SlotTransmission));
        triplanar |= material->getTextureMode() == TextureModeTriplanar;
    }
    if (triangles > 500000) {
        std::ostringstream text;
        text << "This scene has a high triangle count ("
             << static_cast<double>(static_cast<uint64_t>(static_cast<double>(triangles) / 1000000.0 * 100.0)) / 100.0
             << " million), which may result in lengthy load times or poor performance on some devices.";
        alerts.emplace_back(0, text.str());
    }
    if (displacement)
        alerts.emplace_back(0, "Displacement shaders are not supported. Materials will export without displacement.");
    if (parallax)
        alerts.emplace_back(
            0, "Parallax mapping shaders are not supported. Materials will export without parallax effects.");
    if (microfiberAndScatter)
        alerts.emplace_back(0, "Simultaneous use of Microfiber and Scatter shaders in one Material is not supported. "
                               "Microfiber settings will be discarded in this case.");
    if (triplanar)
        alerts.emplace_back(1, "Triplanar texture mode is not supported.");

    uint32_t shadowLights = 0, lightCount = 0;
    bool omniShadows = false, gel = false, area = false;
    for (const Light* light : scene.lights) {
        if (!light)
            continue;
        ++lightCount;
        shadowLights += light->castShadows && light->type != Light::Omni ? 1 : 0;
        omniShadows |= light->castShadows && light->type == Light::Omni;
        gel |= light->gel.get() != nullptr;
        area |= light->getShapeSphereDiameter() > 0.0f || light->getShapeRectLengthX() > 0.0f ||
                light->getShapeRectLengthY() > 0.0f;
    }
    if (shadowLights == 0)
        alerts.emplace_back(1, "This scene has no shadow casting lights. No shadows will be visible.");
    else if (shadowLights >= 4)
        alerts.emplace_back(1, "This scene has more than the limit of 3 shadow casting lights. Additional lights will "
                               "not cast shadows.");
    if (omniShadows)
        alerts.emplace_back(1, "Shadows cast from 'Omni' lights are not supported.");
    if (gel)
        alerts.emplace_back(1, "Light gels are not supported.");
    if (area)
        alerts.emplace_back(0, "Area lights are not supported in raster mode.");
    if (lightCount > 8)
        alerts.emplace_back(0, "This scene contains a large number of lights, which may perform poorly.");

    // Morphing meshes: the viewer plays skins, not shapes or vertex caches.
    std::vector<SceneObject*> meshObjects;
    scene.findObjectsByType(meshObjects, MeshSceneObject::kType);
    bool blendShapes = false, vertexCaches = false;
    for (const SceneObject* object : meshObjects) {
        const ImportedAnimationSet* set = ViewerAnimationLinks::parentModelImportedSet(*object);
        if (!set)
            continue;
        blendShapes |= set->getAnimationDeformer(object->animator->linkIndex, kBlendShapeDeformer) != nullptr;
        vertexCaches |= set->getAnimationDeformer(object->animator->linkIndex, kVertexCacheDeformer) != nullptr;
    }
    if (blendShapes)
        alerts.emplace_back(1, "Morphing objects (using blend shapes) will be exported as rigid meshes.");
    if (vertexCaches)
        alerts.emplace_back(1, "Morphing objects (using Alembic vertex cache) will be exported as static meshes.");

    std::vector<const ShadowCatcherSceneObject*> catchers;
    findShadowCatcherExportCandidates(scene, options.exportAnimations, catchers);
    if (catchers.size() >= 2)
        alerts.emplace_back(1, "Only the first visible shadow catcher will be exported");
    if (!catchers.empty()) {
        std::vector<const MeshSceneObject*> meshes;
        exportableMeshesBelow(*catchers.front(), meshes);
        const bool ownPlaneOnly = meshes.size() == 1 && meshes[0]->parent == catchers.front() &&
                                  (meshes[0]->flags & SceneObject::FlagShadowCatcherMesh);
        if (!ownPlaneOnly)
            alerts.emplace_back(1, "Shadow catcher custom meshes will be exported as simple plane mesh");
    }
    if (alerts.empty())
        alerts.emplace_back(0, "(none)");
    std::stable_sort(alerts.begin(), alerts.end(),
                     [](const Alert& a, const Alert& b) { return a.severity > b.severity; });
}

}  // namespace qorv
