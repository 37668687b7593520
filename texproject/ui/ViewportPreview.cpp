/*
 * Turns a request to look at a texture or a set into a toggle on the matching scene guide. Both
 * toggles gather the selected project's mesh ids, ask the guide whether it shows the same entries
 * on the same meshes, and then clear or replace its preview. The texture box entry picks a slot
 * and ends in one of these two. What is showing is remembered by the guides, not here.
 */
#include "texproject/ui/ViewportPreview.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "image/ui/TextureBox.h"
#include "render/VPGuides.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"

#include <vector>

namespace qorv {

namespace {

// Skips null meshes and keeps the lookup's order, which matters because previewViewportSet
// compares the id lists element by element.
std::vector<uint64_t> viewportPreviewMeshIds(LayerProject& project)
{
    std::vector<uint64_t> ids;
    for (const SubMeshSceneObject* subMesh : LinkedMeshes::getPaintableMeshes(project))
        if (subMesh)
            ids.push_back(subMesh->id);
    return ids;
}

}  // namespace

void previewViewportTexture(SmartReference<TextureResource> texture, bool linear)
{
    LayerProject* project = LayerProject::selected;
    auto* guide = project ? VPGuide::findFirst<VPGuideTexturePreview>() : nullptr;
    if (!guide)
        return;
    SingleTexturePreviewPair pair;
    pair.subMeshObjectIds = viewportPreviewMeshIds(*project);
    pair.texture = texture;
    if (guide->compare(std::vector<SingleTexturePreviewPair>{pair}))
        guide->clearPreview(false);
    else
        guide->previewPainterTexture(pair.subMeshObjectIds, texture.get(), linear);
}

void previewViewportSet(SmartReference<TextureResourceSet> set, bool linear)
{
    LayerProject* project = LayerProject::selected;
    auto* guide = project ? VPGuide::findFirst<VPGuideTextureSetPreview>() : nullptr;
    if (!guide)
        return;
    const std::vector<uint64_t> ids = viewportPreviewMeshIds(*project);
    if (!set || (guide->getPreviewedTextures() == set.get() && guide->getPreviewedMeshes() == ids))
        guide->clearPreview(false);
    else
        guide->previewPainterTextures(ids, set.get(), linear);
}

void previewViewportTextureBox(TextureBox* box)
{
    if (!box)
        return;
    TextureBox::SetRef provided;
    // Without a provider, or with one that refuses or hands out a null set, the box's own slot is
    // used.
    if (box->setCheck && box->setCheck(provided) && provided) {
        previewViewportSet(provided);
        return;
    }
    if (box->isSet)
        previewViewportSet(box->getTextures());
    else
        previewViewportTexture(box->getTexture());
}

}  // namespace qorv
