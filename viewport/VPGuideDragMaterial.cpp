/*
 * Hands a texture set and the ids of the selected project's meshes to an internal drawer, then
 * forwards the per-frame calls only while a set is held. Whether a drag is pending is read
 * separately from MaterialAssignment, so the two states can differ.
 */
#include "viewport/VPGuideDragMaterial.h"

#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "viewport/MaterialAssignment.h"
#include "viewport/VPGuideTexturePreviewDraw.h"

namespace qorv {

VPGuideDragMaterial::VPGuideDragMaterial() : mDrawer(new VPGuideTextureSetPreviewOnMeshes()) {}

// Defined here because the header only forward-declares the drawer's class.
VPGuideDragMaterial::~VPGuideDragMaterial() = default;

bool VPGuideDragMaterial::isActive() const { return MaterialAssignment::getScenePreviewViewport() != nullptr; }

void VPGuideDragMaterial::previewPaintTextures(TextureResourceSet* set)
{
    mPreviewTextures = set;
    if (!set) {
        mDrawer->clearPreview(false);
        return;
    }
    // Ids are gathered afresh on each call, so a later change of project or links needs another
    // call. Without a selected project the list is empty, yet the set stays held.
    std::vector<uint64_t> meshes;
    if (const LayerProject* project = LayerProject::selected)
        for (const SubMeshSceneObject* sub : project->linkedMeshes.meshes)
            if (sub)
                meshes.push_back(sub->id);
    // ID colours are pictures: shown decoded, without the transparency checker.
    mDrawer->setUseAlphaBackground(false);
    mDrawer->previewPainterTextures(meshes, set, false);
}

const std::vector<uint64_t>& VPGuideDragMaterial::getPreviewMeshes() const { return mDrawer->getPreviewedMeshes(); }

bool VPGuideDragMaterial::interfaceNeedsAccurateDepth(const VPDrawParams& params) const
{
    return mPreviewTextures && mDrawer->interfaceNeedsAccurateDepth(params);
}

void VPGuideDragMaterial::drawInterface(const VPDrawParams& params)
{
    if (mPreviewTextures)
        mDrawer->drawInterface(params);
}

// Unlike drawInterface, this does not depend on a set being held.
uint32_t VPGuideDragMaterial::getLastDrawCount() const { return mDrawer->getLastDrawCount(); }

}  // namespace qorv
