#include "render/VPGuides.h"

#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/RenderDevice.h"

#include <algorithm>

namespace qorv {

namespace {

// Counted: the button's window may be rebuilt while the preview still shows. The guides
// let it go when they are destroyed with the editor's scene, and the device's release
// lets go of a button still held then (its icons are device textures). The holder is
// never destroyed itself, so nothing is released at exit after the device is gone.
SmartReference<Button>& watchedButton()
{
    static SmartReference<Button>* sButton = new SmartReference<Button>();
    return *sButton;
}

bool storedUnderItsKey(const Resource& resource)
{
    return resource.getKey() && Resource::get(resource.getKey()) == &resource;
}

// The file holds what the texture shows: the texture tracks its file and the file's time
// is the one it last read or wrote (a bake's write in progress sets -1; an untracked
// texture keeps no time).
bool savedToItsFile(const TextureResource& texture)
{
    const int64_t time = texture.getModificationTime();
    return (texture.getFlags() & TextureFlags::TrackModification) && time > 0 &&
           time == TextureResource::fileModificationTime(texture.getKey());
}

}  // namespace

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

void VPGuideTexturePreviewBase::clearPreviewsOf(const Material* material)
{
    if (!material)
        return;
    for (const SmartReference<VPGuide>& g : sceneGuides())
        if (auto* preview = dynamic_cast<VPGuideTexturePreviewBase*>(g.get()))
            if (preview->mMaterial == material)
                preview->clearPreview(false);
}

Button* VPGuideTexturePreviewBase::getWatchedButton() { return watchedButton().get(); }
void VPGuideTexturePreviewBase::setWatchedButton(Button* button)
{
    if (button)
        RenderDevice::addReleaseHook(&releaseWatchedButton);
    watchedButton() = SmartReference<Button>(button);
}

void VPGuideTexturePreviewBase::releaseWatchedButton() { watchedButton() = nullptr; }

VPGuideTexturePreviewBase::~VPGuideTexturePreviewBase() { unlightWatchedButton(); }

void VPGuideTexturePreviewBase::unlightWatchedButton()
{
    if (mPaintingMode)
        return;
    SmartReference<Button> button = watchedButton();
    watchedButton() = nullptr;
    if (button)
        button->setLit(false);
}

void VPGuideTexturePreviewBase::clearPreview(bool)
{
    unlightWatchedButton();
    mMaterial = nullptr;
    mChannel = nullptr;
}

void VPGuideTexturePreviewBase::releaseShownTextures(std::vector<SmartReference<TextureResource>> textures,
                                                     SmartReference<TextureResourceSet> set)
{
    // Each texture once, so that this call holds one reference to each.
    std::vector<SmartReference<TextureResource>> unique;
    auto listed = [&unique](const TextureResource* t) {
        return std::any_of(unique.begin(), unique.end(),
                           [t](const SmartReference<TextureResource>& r) { return r.get() == t; });
    };
    for (SmartReference<TextureResource>& t : textures)
        if (t && !listed(t.get()))
            unique.push_back(std::move(t));
    textures.clear();
    if (set && set->refCount - 1 - (storedUnderItsKey(*set) ? 1 : 0) == 0) {
        // Nobody else holds the set. A texture only the set holds (no registry entry, no
        // other holder) would die with it, maybe unsaved: the set stays registered then.
        bool safe = true;
        for (const SmartReference<TextureResource>& entry : set->getEntries())
            if (entry && !storedUnderItsKey(*entry) && entry->refCount - 1 - (listed(entry.get()) ? 1 : 0) <= 0)
                safe = false;
        if (safe) {
            for (const SmartReference<TextureResource>& entry : set->getEntries())
                if (entry && !listed(entry.get()))
                    unique.push_back(entry);
            if (storedUnderItsKey(*set))
                Resource::remove(set.get());
            set = nullptr;  // the set goes, and with it its references to the entries
        }
    }
    for (const SmartReference<TextureResource>& texture : unique)
        if (storedUnderItsKey(*texture) && texture->refCount == 2 && savedToItsFile(*texture))
            Resource::remove(texture.get());
}

bool VPGuideSingleTexturePreview::compare(const Material* material, const TextureResource* texture) const
{
    return mTexture && mMaterial == material && mTexture.get() == texture;
}

void VPGuideSingleTexturePreview::clearPreview(bool release)
{
    VPGuideTexturePreviewBase::clearPreview(release);
    // Releasing: a pair's texture that nobody else keeps leaves the registry too, so a
    // preview of a saved texture nobody keeps frees it.
    std::vector<SmartReference<TextureResource>> shown;
    if (release)
        for (const SingleTexturePreviewPair& pair : mPairs)
            shown.push_back(pair.texture);
    reset();
    if (release)
        releaseShownTextures(std::move(shown), nullptr);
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

void VPGuideTextureSetPreview::clearPreview(bool release)
{
    const bool materialMode = mMaterial != nullptr;
    VPGuideTexturePreviewBase::clearPreview(release);
    // Releasing walks the pairs' textures and a painter set's (a material's own set
    // belongs to the material).
    std::vector<SmartReference<TextureResource>> shown;
    SmartReference<TextureResourceSet> painterSet;
    if (release) {
        for (const TexturePreviewPair& pair : mPairs)
            shown.push_back(pair.texture);
        if (!materialMode)
            painterSet = mSet;
    }
    forget();
    if (release)
        releaseShownTextures(std::move(shown), std::move(painterSet));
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
