/*
 * Builds a small texture project in the editor's scene, finds it again by name and advances it one
 * tick at a time. The name given while building is the key for the later lookup, and the project
 * selected at the end of the build is the one each tick checks.
 */
#include "texproject/e2e/LayerSceneE2E.h"

#include "effects/EffectFactory.h"
#include "effects/EffectFill.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"

#include <string>

namespace qorv::e2e {

// The editor must already have a scene here; the other two functions accept none.
PainterSceneObject& addRedGreenProject(Editor& editor, const Function<void(LayerProject&)>& prepare,
                                       const Function<void(PainterSceneObject&)>& link)
{
    Scene& scene = *editor.getScene();
    SmartReference<PainterSceneObject> painter(new PainterSceneObject(&scene, true));
    painter->name = kLayerSceneProject;
    LayerProject* project = painter->getProject();
    project->name = painter->name;
    // Changing a copy keeps the other options as they were.
    LayerProject::ProjectOptions options = project->options;
    options.width = options.height = 64;
    project->setProjectOptions(options);
    // Runs after the size is set, so the callback sees 64 x 64 and can still change it.
    if (prepare)
        prepare(*project);
    scene.addObject(SmartReference<SceneObject>(painter.get()));
    if (link)
        link(*painter);
    const struct {
        const char* name;
        vec4 albedo;
    } fills[] = {{"Red", vec4(1.0f, 0.0f, 0.0f, 1.0f)}, {"Green", vec4(0.0f, 1.0f, 0.0f, 1.0f)}};
    for (const auto& fill : fills) {
        Layer* layer = project->addChild(project->getRootLayer(), kEffectTypeFill, false);
        // A layer that could not be added is skipped, so the project can end up with fewer than
        // two.
        if (!layer)
            continue;
        layer->name = fill.name;
        if (auto* effect = dynamic_cast<EffectFill*>(layer->effect.get()))
            effect->getSurface().setColor(kLayerSceneAlbedo, fill.albedo);
    }
    project->activeChannel = kLayerSceneAlbedo;
    editor.selectObject(painter.get(), false);
    LayerProject::setSelectedProject(project);
    return *painter;
}

PainterSceneObject* findLayerSceneProject(Editor& editor)
{
    Scene* scene = editor.getScene();
    // An object of that name but another type also gives null.
    return scene ? dynamic_cast<PainterSceneObject*>(scene->findObjectByName(kLayerSceneProject)) : nullptr;
}

void tickLayerScene(Editor& editor)
{
    if (LayerProject* project = LayerProject::selected)
        project->requestComposite({4, std::string()}, "Selected Project Automatic Recomposite Check");
    editor.update();
    editor.processEvents();
    LayerProject::processRecompositePile(false);
    editor.processEvents();
    // Fetched after the events, so a scene they replaced is not updated.
    if (Scene* scene = editor.getScene())
        scene->update();
}

}  // namespace qorv::e2e
