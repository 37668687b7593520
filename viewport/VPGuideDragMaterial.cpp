#include "viewport/VPGuideDragMaterial.h"

#include "gui/DragDrop.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Mat.h"
#include "texproject/LayerProject.h"
#include "viewport/MaterialAssignment.h"
#include "viewport/QuickDraw.h"
#include "viewport/ViewportCanvasParams.h"

namespace qorv {

bool (*VPGuideDragMaterial::DrawPreviewMeshHook)(LayerProject*, const TextureResourceSet&) = nullptr;

bool VPGuideDragMaterial::isActive() const { return MaterialAssignment::getScenePreviewViewport() != nullptr; }

bool VPGuideDragMaterial::showing() const
{
    return DragDrop::isDragging() && mPreviewTextures && LayerProject::selected;
}

bool VPGuideDragMaterial::interfaceNeedsAccurateDepth(const VPDrawParams&) const
{
    return DragDrop::isDragging() && mPreviewTextures;
}

void VPGuideDragMaterial::drawInterface(const VPDrawParams&)
{
    if (!showing() || !DrawPreviewMeshHook)
        return;
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push();
    rux::Mat::loadIdentity();
    DrawPreviewMeshHook(LayerProject::selected, *mPreviewTextures);
    rux::Mat::pop();
}

bool VPGuideDragMaterial::canvasTileOf(const TextureResourceSet& set, size_t index, const LayerProject& project,
                                       float& u, float& v)
{
    const TextureResourceSet::TextureList& entries = set.getEntries();
    if (index >= entries.size() || !entries[index])
        return false;
    const uint32_t t = entries[index]->getTileIndex();
    UDIMTile placed;
    if (!UDIMTileToRenderUDIMTile(int32_t(index), UDIMTile{int32_t(t % 10), int32_t(t / 10)}, int32_t(entries.size()),
                                  project.options.tmode, placed))
        return false;
    u = float(placed.u);
    v = float(placed.v);
    return true;
}

void VPGuideDragMaterial::drawCanvasOverlay(const CanvasDrawParams& params)
{
    if (!showing() || !params.viewport)
        return;
    // In the canvas's UV space a tile is the unit square at its place; each texture
    // goes over black, so its transparent texels show as the black they mask with.
    QuickDraw draw = QuickDraw::fromCanvasUVSpace(params.viewport);
    const TextureResourceSet::TextureList& entries = mPreviewTextures->getEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
        float u = 0.0f, v = 0.0f;
        if (!canvasTileOf(*mPreviewTextures, i, *LayerProject::selected, u, v))
            continue;
        draw.texture = nullptr;
        draw.setColor(0.0f, 0.0f, 0.0f, 1.0f);
        draw.drawXYRect(u, v, 1.0f, 1.0f, true);
        draw.setColor(1.0f, 1.0f, 1.0f, 1.0f);
        draw.texture = entries[i];
        draw.drawXYRect(u, v, 1.0f, 1.0f, true);
    }
    draw.texture = nullptr;
}

}  // namespace qorv
