#include "material/editor/SurfaceEditorPreviews.h"

#include "material/Material.h"
#include "material/editor/MaterialPreviewer.h"
#include "material/editor/MaterialSurfacePreviewer.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "texproject/ui/MaterialSurfaceEditor.h"

namespace qorv {

namespace SurfaceEditorPreviews {

namespace {

// Made on the first draw, when a device runs.
SmartReference<MaterialSurfacePreviewer> sSurfacePreviewer;
SmartReference<MaterialPreviewer> sMaterialPreviewer;

// The editor's preview is wider than the palette's tiles: a narrower field of view
// keeps the ball as large in it.
constexpr float kSurfaceFieldOfView = 40.0f;

}  // namespace

void install()
{
    MaterialSurfaceEditor::previews.drawSurface = [](const MaterialSurface& surface, const LayerProject* project,
                                                     ChannelBitmask channels, SmartReference<TextureResource>& target,
                                                     int32_t frames, bool toneMap) {
        if (!target || !rux::Render::getInitialized())
            return false;
        if (!sSurfacePreviewer) {
            sSurfacePreviewer = new MaterialSurfacePreviewer();
            sSurfacePreviewer->fieldOfView = kSurfaceFieldOfView;
        }
        sSurfacePreviewer->toneMap = toneMap;
        sSurfacePreviewer->updateSurfacePreview(surface, project, channels, target, true, frames);
        return true;
    };
    MaterialSurfaceEditor::previews.drawMaterial = [](const SmartReference<Material>& material,
                                                      SmartReference<TextureResource>& target) {
        if (!material || !target || !rux::Render::getInitialized())
            return false;
        if (!sMaterialPreviewer)
            sMaterialPreviewer = new MaterialPreviewer();
        rux::Output output;
        if (!output.create(&target->getTexture(), nullptr))
            return false;
        sMaterialPreviewer->drawPreview(material, &output, false);
        return true;
    };
}

void remove()
{
    MaterialSurfaceEditor::previews = MaterialSurfaceEditor::Previews();
    sSurfacePreviewer = nullptr;
    sMaterialPreviewer = nullptr;
}

}  // namespace SurfaceEditorPreviews

}  // namespace qorv
