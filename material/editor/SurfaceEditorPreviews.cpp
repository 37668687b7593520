/*
 * Plugs three drawing callbacks into MaterialSurfaceEditor::previews: a surface on the ball, a
 * material's thumbnail and one channel's picture. The first two draw into the caller's texture and
 * return whether they ran; the third returns a texture, or null. They share renderers kept at
 * namespace scope, each made by the first draw that passes its checks, so installing needs no
 * running device.
 */
#include "material/editor/SurfaceEditorPreviews.h"

#include "material/Material.h"
#include "material/editor/MaterialPreviewer.h"
#include "material/editor/MaterialSurfacePreviewer.h"
#include "material/editor/SurfacePreviewFill.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "texproject/LayerProject.h"
#include "texproject/ui/MaterialSurfaceEditor.h"

#include <memory>

namespace qorv {

namespace SurfaceEditorPreviews {

namespace {

// Made on the first draw, when a device runs.
SmartReference<MaterialSurfacePreviewer> sSurfacePreviewer;
SmartReference<MaterialPreviewer> sMaterialPreviewer;
// The material-mode slots' pictures: one fill kept between them (its material paint is
// reused while the surface stays).
std::unique_ptr<SurfacePreviewFill> sChannelFill;

// The editor's preview is wider than the palette's tiles: a narrower field of view
// keeps the ball as large in it.
constexpr float kSurfaceFieldOfView = 40.0f;

}  // namespace

void install()
{
    MaterialSurfaceEditor::previews.drawSurface = [](const MaterialSurface& surface, const LayerProject* project,
                                                     ChannelBitmask channels, SmartReference<TextureResource>& target,
                                                     int32_t frames, bool toneMap) {
        // Tested before the previewer is made, so a draw that comes too early creates nothing and
        // a later one still can.
        if (!target || !rux::Render::getInitialized())
            return false;
        if (!sSurfacePreviewer) {
            sSurfacePreviewer = new MaterialSurfacePreviewer();
            sSurfacePreviewer->fieldOfView = kSurfaceFieldOfView;
        }
        // Set on every draw: the previewer is shared, and the last caller's choice would otherwise
        // carry over.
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
    MaterialSurfaceEditor::previews.drawChannel = [](const MaterialSurface& surface, const LayerProject* project,
                                                     uint32_t channel, uint32_t size) {
        // Unsigned, so a negative index fails too: -1 arrives as 4294967295. The cast to int32_t
        // below then stays in range.
        if (!rux::Render::getInitialized() || channel >= uint32_t(kChannelCount))
            return SmartReference<TextureResource>();
        if (!sChannelFill)
            sChannelFill = std::make_unique<SurfacePreviewFill>();
        const int32_t c = int32_t(channel);
        const ChannelFormat format =
            project ? project->getFinalChannelFormat(c) : LayerProject::getDefaultFinalChannelFormat(c);
        // One frame leaves a Fit To Brush projector's UV scale undivided, so a sprite sheet shows
        // whole; 4 would cut X to a quarter.
        return sChannelFill->render(surface, channel, format, size, 1);
    };
}

void remove()
{
    // Callbacks go first, since one called after the releases would make its renderer again.
    MaterialSurfaceEditor::previews = MaterialSurfaceEditor::Previews();
    sSurfacePreviewer = nullptr;
    sMaterialPreviewer = nullptr;
    sChannelFill.reset();
}

}  // namespace SurfaceEditorPreviews

}  // namespace qorv
