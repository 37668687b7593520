#include "effects/BrushPresetExport.h"

#include "core/Log.h"
#include "effects/EffectRasterized.h"
#include "paint/BrushExport.h"
#include "paint/BrushStamp.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PainterSceneObject.h"

#include <vector>

namespace qorv {

namespace BrushExport {

namespace {

EffectRasterized* brushPresetEditedPaintEffect()
{
    LayerEffect* effect = LayerUtil::getEditorEffect();
    return effect && effect->isRasterized() ? dynamic_cast<EffectRasterized*>(effect) : nullptr;
}

// A script run with no project chosen works on the scene's first one, chosen as the user
// would in the outline (or directly when no outline is shown).
void brushPresetSelectFirstProject()
{
    if (LayerProject::selected || !Editor::Main || !Editor::Main->getScene())
        return;
    std::vector<SceneObject*> painters;
    Editor::Main->getScene()->findObjectsByType(painters, PainterSceneObject::kType);
    if (painters.empty())
        return;
    auto* painter = static_cast<PainterSceneObject*>(painters.front());
    SceneWindow* window = Editor::Main->getWindow<SceneWindow>("scene");
    if (SceneOutline* outline = window ? window->getOutline() : nullptr) {
        outline->select(painter, false, false);
        outline->scrollToSelection();
    }
    if (!LayerProject::selected && painter->getProject())
        LayerProject::setSelectedProject(painter->getProject());
}

}  // namespace

bool saveBrushPreset(const EffectRasterized* effect, bool toLibrary)
{
    if (!effect)
        return false;
    const PaintToolSettings settings = effect->getToolPalette().getSettings();
    // Vector layers keep their widths relative to a spline; paint layers have none.
    const JSONObject vector = buildVectorObject(settings.vector, settings.brush, false, 0.0f);
    return saveBrushPreset(settings.surface, settings.brush, effect->getPaintChannelMask(), vector, toLibrary);
}

bool exportBrushPresetFullManifest(EffectRasterized* effect, const char* presetPath, const char* assetBase)
{
    if (!effect)
        return false;
    return exportFullManifest(effect->getToolPalette().getSettings(), presetPath, assetBase);
}

bool loadStampFromDirectory(const char* folder)
{
    EffectRasterized* effect = brushPresetEditedPaintEffect();
    if (!effect)
        return false;
    loadStampIntoPalette(folder, effect->getToolPalette());
    return true;
}

bool readAndExportStamp(const char* stampFolder, const char* presetPath, const char* assetBase)
{
    brushPresetSelectFirstProject();
    if (!brushPresetEditedPaintEffect())
        Log::error("Don't forget to select a paint layer!");
    if (!loadStampFromDirectory(stampFolder))
        return false;
    // The stamp went into the first tool: export that one, whichever tool the layer last
    // painted with.
    return exportFullManifest(brushPresetEditedPaintEffect()->getToolPalette().getSettings(PaintToolBrush), presetPath,
                              assetBase);
}

}  // namespace BrushExport

}  // namespace qorv
