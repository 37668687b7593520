/*
 * Answers the USD writer's question of how a material is painted: it searches the scene's painter
 * objects for a project linked to that material and copies the project's output settings into a
 * plain description. Pixels are not made here; the description carries a callback that composites
 * one map when it is called.
 */
#include "lantrix/USDPaintSource.h"

#include "image/Image.h"
#include "io/export/USDExportScene.h"
#include "scene/Scene.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/ui/PaintExportRun.h"

#include <algorithm>
#include <vector>

namespace qorv {

namespace {

bool usdPaintSourceOf(const Scene& scene, const Material& material, USDPaintSource& source)
{
    std::vector<SceneObject*> painters;
    scene.findObjectsByType(painters, PainterSceneObject::kType);
    for (SceneObject* object : painters) {
        LayerProject* project = static_cast<PainterSceneObject*>(object)->getProject();
        if (!project)
            continue;
        const std::vector<const Material*>& linked = project->getLinkedMaterials();
        // Links are matched by address, not by name. The first painter whose project links the
        // material wins, and source is left untouched when none does.
        if (std::find(linked.begin(), linked.end(), &material) == linked.end())
            continue;
        const PaintExport::Settings& settings = project->getExportSettings();
        source.exportBase = settings.expBase;
        source.channelSet = project->channels.word();
        source.workflow = project->options.wflow;
        source.heightAsParallax = project->options.useh2p;
        source.assets.clear();
        for (const PaintExport::Asset& asset : settings.assets) {
            USDPaintSource::Asset out;
            out.suffix = asset.suffix;
            out.format = asset.format;
            out.type = asset.type;
            // The components the map's type fills; the others read nothing.
            for (uint32_t c = 0; c < 4; ++c)
                out.channels[c] = asset.getChannelByRGBA(c);
            source.assets.push_back(out);
        }
        // At the size the project's own export writes, composited for the call: the
        // viewport's undersampled composite would give the stage smaller images.
        source.assetImage = [project, settings = settings](size_t i) {
            return PaintExportRun::exportAssetImage(*project, settings, i);
        };
        return true;
    }
    return false;
}

}  // namespace

void registerUSDPaintSource() { findUSDPaintSource = usdPaintSourceOf; }

}  // namespace qorv
