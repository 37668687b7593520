#include "render/VPGuides.h"

#include "image/texture/TextureResourceSet.h"

namespace qorv {

namespace {
Button* sWatchedButton = nullptr;
}

VPGuide::~VPGuide() = default;

std::vector<SmartReference<VPGuide>>& VPGuide::sceneGuides()
{
    static std::vector<SmartReference<VPGuide>> sGuides;
    return sGuides;
}

void (*VPGuide::MakeSceneGuidesHook)(std::vector<SmartReference<VPGuide>>& guides) = nullptr;

void VPGuide::resetSceneGuides()
{
    std::vector<SmartReference<VPGuide>> guides;
    if (MakeSceneGuidesHook)
        MakeSceneGuidesHook(guides);
    sceneGuides().swap(guides);
}

void VPGuideTexturePreviewBase::clearAllPreviews()
{
    for (const SmartReference<VPGuide>& g : sceneGuides())
        if (auto* preview = dynamic_cast<VPGuideTexturePreviewBase*>(g.get()))
            preview->clearPreview(false);
}

Button* VPGuideTexturePreviewBase::getWatchedButton() { return sWatchedButton; }
void VPGuideTexturePreviewBase::setWatchedButton(Button* button) { sWatchedButton = button; }

void VPGuideTexturePreviewBase::clearPreview(bool)
{
    mMaterial = nullptr;
    mChannel = nullptr;
}

bool VPGuideSingleTexturePreview::compare(const Material* material, const TextureResource* texture) const
{
    return mTexture && mMaterial == material && mTexture.get() == texture;
}

void VPGuideSingleTexturePreview::clearPreview(bool release)
{
    VPGuideTexturePreviewBase::clearPreview(release);
    // Releasing: a pair's texture that only this pair and the registry still hold leaves
    // the registry too, so a preview of a texture nobody keeps frees it.
    if (release)
        for (const SingleTexturePreviewPair& pair : mPairs)
            if (pair.texture && pair.texture->refCount <= 2)
                Resource::remove(pair.texture.get());
    reset();
}

void VPGuideSingleTexturePreview::reset()
{
    mMaterial = nullptr;
    mChannel = nullptr;
    mTexture = nullptr;
    mPairs.clear();
    mLinearGamma = false;
    mAlphaTesting = false;
    mAlphaBackground = true;
}

void VPGuideSingleTexturePreview::previewMaterialTexture(Material* material, TextureResource* texture,
                                                         MatFieldEnum* channel)
{
    reset();
    mMaterial = material;
    mTexture = texture;
    mChannel = channel;
}

bool VPGuideSingleTexturePreview::compare(const std::vector<SingleTexturePreviewPair>& pairs) const
{
    if (pairs.empty())
        return !mPaintingMode;
    if (mPaintingMode || pairs.size() != mPairs.size())
        return false;
    for (size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i].texture.get() != mPairs[i].texture.get() ||
            pairs[i].subMeshObjectIds.size() != mPairs[i].subMeshObjectIds.size())
            return false;
    return true;
}

void VPGuideSingleTexturePreview::previewTexture(const std::vector<SingleTexturePreviewPair>& pairs)
{
    reset();
    mPairs = pairs;
}

void VPGuideSingleTexturePreview::previewPainterTexture(const std::vector<uint64_t>& subMeshObjectIds,
                                                        TextureResource* texture, bool linear)
{
    reset();
    mPairs.push_back({subMeshObjectIds, SmartReference<TextureResource>(texture)});
    mLinearGamma = linear;
}

bool VPGuideTextureSetPreview::compare(const Material* material, const TextureResourceSet* set) const
{
    return mSet && mMaterial == material && mSet.get() == set;
}

void VPGuideTextureSetPreview::clearPreview(bool notify)
{
    VPGuideTexturePreviewBase::clearPreview(notify);
    forget();
}

void VPGuideTextureSetPreview::forget()
{
    mMaterial = nullptr;
    mChannel = nullptr;
    mSet = nullptr;
    mMeshes.clear();
    mPairs.clear();
    mLinearData = false;
}

void VPGuideTextureSetPreview::previewMaterialTextures(Material* material, TextureResourceSet* set,
                                                       MatFieldEnum* channel)
{
    forget();
    mMaterial = material;
    mSet = set;
    mChannel = channel;
}

void VPGuideTextureSetPreview::previewPainterTextures(const std::vector<uint64_t>& meshObjectIds,
                                                      TextureResourceSet* set, bool linearData)
{
    forget();
    mSet = set;
    mMeshes = meshObjectIds;
    mLinearData = linearData;
}

void VPGuideTextureSetPreview::previewTextures(const std::vector<TexturePreviewPair>& pairs)
{
    forget();
    mPairs = pairs;
}

}  // namespace qorv
