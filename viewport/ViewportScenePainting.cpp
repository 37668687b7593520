// The 3D viewport's texture displays: a channel of the selected texture project, or a
// baked map, shown on the meshes in place of the render pass; the steps through them,
// and the project selection's and channel list's effect on them.
#include "viewport/ViewportScene.h"

#include "bake/BakerSceneObjects.h"
#include "gui/ListBox.h"
#include "image/texture/TextureResourceSet.h"
#include "render/VPGuides.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/Scene.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"

#include <algorithm>

namespace qorv {

namespace {

// The scene's selection is exactly one baker object.
bool oneBakerSelected()
{
    if (!Editor::Main)
        return false;
    const std::vector<SceneObject*> selected = Editor::Main->getSelectedObjects();
    // The size test runs first, so selected[0] is never read from an empty selection.
    return selected.size() == 1 && selected[0]->getType() == BakerSceneObject::kType;
}

}  // namespace

// Set and key are dropped as a pair: updatePaintingDisplay hands both to updateDisplayTexture, and
// a key left behind would describe a set no longer held here.
void ViewportScene::releaseDisplayTexture()
{
    mDisplayTextureSet = nullptr;
    mDisplayTextureKey = LayerUtil::kEmptyKey;
}

bool ViewportScene::previewActive() const
{
    if (mTextureSetPreview && mTextureSetPreview->isActive())
        return true;
    const VPGuideTexturePreview* guide = getTexturePreviewGuide();
    return guide && guide->isActive();
}

// Without a selected project nothing changes. Channel 0 is taken without asking the project's
// mask; another channel that the mask lacks becomes -1, which still counts as a painting display,
// unlike kNoChannel.
void ViewportScene::setViewportModeForPainting(int32_t channel)
{
    const LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    mPaintingChannel = channel == 0 || project->channels.has(channel) ? channel : -1;
    mBakerPreviewMap.clear();
    updateViewportModeText();
}

void ViewportScene::setViewportModeForBaking(const std::string& mapName)
{
    // updatePaintingDisplay and updateViewportModeText test the channel before the map name, so a
    // channel left set here would hide the map.
    mPaintingChannel = kNoChannel;
    releaseDisplayTexture();
    mBakerPreviewMap = mapName;
    updateViewportModeText();
}

// Gathers from all bakers in the scene, not just the selected one. A name shared by several bakers
// is listed once, at its first place, and stepBaking walks the list in this order. Without a scene
// the list comes back empty.
void ViewportScene::buildBakerMapList(std::vector<std::string>& names) const
{
    names.clear();
    Scene* s = scene();
    if (!s)
        return;
    s->forObjectType<BakerSceneObject>([&](BakerSceneObject* baker) {
        for (const BakerSceneObject::Map& map : baker->maps)
            if (map.enabled && map.exported && std::find(names.begin(), names.end(), map.name) == names.end())
                names.push_back(map.name);
    });
}

void ViewportScene::updateViewportModeText()
{
    ListBox* list = getViewModeList();
    if (!list)
        return;
    if (mPaintingChannel != kNoChannel)
        list->setText(LayerUtil::getDisplayModeText(mPaintingChannel));
    else if (!mBakerPreviewMap.empty())
        list->setText(mBakerPreviewMap.c_str());
    else
        list->setText(modeName(mViewportMode));
    list->autoSize();
}

// Tries a project channel first, then a baked map, and returns from whichever applies; only when
// neither does is the display state dropped and the preview cleared.
void ViewportScene::updatePaintingDisplay()
{
    const LayerProject* project = LayerProject::selected;
    if (project && mPaintingChannel != kNoChannel) {
        const int32_t channel = LayerUtil::getDisplayChannel(mPaintingChannel);
        // A project with nothing to show keeps whatever the preview shows.
        if (channel == -1 || channel == kNoChannel)
            return;
        LayerUtil::updateDisplayTexture(mDisplayTextureSet, mDisplayTextureKey, channel, mShowComposite, nullptr);
        if (mDisplayTextureSet) {
            // Linear only if both tests agree: the channel is not perceptual colour and its final
            // format is not sRGB.
            const bool linear =
                !channelIsPerceptualColor(channel) && !project->getFinalChannelFormat(channel).srgb;
            mTextureSetPreview->previewPainterTextures(project->meshObjectIds, mDisplayTextureSet.get(), linear);
        } else {
            mTextureSetPreview->clearPreview(false);
        }
        return;
    }
    if (!mBakerPreviewMap.empty()) {
        // Bakers all append to one list, so the meshes of several bakers can show the same map
        // name together.
        std::vector<TexturePreviewPair> pairs;
        if (Scene* s = scene())
            s->forObjectType<BakerSceneObject>(
                [&](BakerSceneObject* baker) { baker->buildTexturePreviewPairs(pairs, mBakerPreviewMap); });
        mTextureSetPreview->previewTextures(pairs);
        mTextureSetPreview->setUseAlphaBackground(false);
        return;
    }
    // The project went before its deselection was reported: keep the channel for its
    // return, as the report would have.
    if (!project && mPaintingChannel != kNoChannel) {
        // Since the channel is reset below, a deselection report arriving later finds kNoChannel
        // and leaves this saved value alone.
        mSavedPaintingChannel = mPaintingChannel;
        mSavedChannelFlag = true;
        updateViewportModeText();
    }
    mPaintingChannel = kNoChannel;
    releaseDisplayTexture();
    mTextureSetPreview->clearPreview(false);
}

void ViewportScene::handleLayerProjectRequest(const EventLayerProjectRequest& request)
{
    LayerProject* project = LayerProject::selected;
    // Only the selected project's channels are shown here.
    const bool ours = request.requester == nullptr || request.requester == project;
    // A shown channel that has been removed from the project falls back to -1, so the painting
    // display stays on. Channel 0 needs no entry in the mask and is exempt.
    if (request.flags[LayerProject::kRequestChannels] && project && ours && mPaintingChannel != 0 &&
        mPaintingChannel != kNoChannel && !project->channels.has(mPaintingChannel)) {
        mPaintingChannel = -1;
        updateViewportModeText();
    }
    if (request.flags[LayerProject::kRequestSelectionChanged]) {
        if (!project) {
            // Saved only while a channel is showing, so a second report without a project cannot
            // overwrite the saved channel with kNoChannel.
            if (mPaintingChannel != kNoChannel) {
                mSavedPaintingChannel = mPaintingChannel;
                mSavedChannelFlag = true;
            }
            mPaintingChannel = kNoChannel;
            releaseDisplayTexture();
        } else if (mSavedChannelFlag) {
            // Goes through the setter, so a returning project without this channel gets -1, and a
            // baked map chosen in the meantime is cleared.
            if (mSavedPaintingChannel != kNoChannel)
                setViewportModeForPainting(mSavedPaintingChannel);
            mSavedChannelFlag = false;
            mSavedPaintingChannel = kNoChannel;
        }
        updateViewportModeText();
    }
}

// Returns false, with nothing changed, only when no project is selected. With channels A and B,
// forward steps run from a render pass to -1, A, B and then back to a pass; backward steps from B
// run to A, -1 and mode 0.
bool ViewportScene::stepPainting(bool forward)
{
    const LayerProject* project = LayerProject::selected;
    if (!project)
        return false;
    const ChannelBitmask& mask = project->channels;
    const int32_t d = mPaintingChannel;
    const uint32_t i = cyclePosition(mViewportMode);
    if (forward) {
        if (d == kNoChannel) {
            mViewportMode = 0;
            setViewportModeForPainting(-1);
            return true;
        }
        // An empty mask gives kNoChannel straight from -1, which ends the painting display at
        // once.
        const int32_t next = d == -1 ? mask.firstOrdered() : mask.nextOrdered(d);
        if (next == kNoChannel) {
            // Past the last channel: back to the pass the display was shown over.
            setViewportMode(mViewportMode);
        } else {
            mViewportMode = 0;
            setViewportModeForPainting(next);
        }
        return true;
    }
    if (d == -1) {
        setViewportMode(0);
    } else if (d != kNoChannel) {
        const int32_t previous = mask.prevOrdered(d);
        mViewportMode = 0;
        setViewportModeForPainting(previous == kNoChannel ? -1 : previous);
    } else if (i == 0) {
        // Stepping back from position 0 enters the channels at their last one; if the project has
        // none, the step stays among the render passes.
        const int32_t last = mask.lastOrdered();
        if (last != kNoChannel) {
            mViewportMode = 0;
            setViewportModeForPainting(last);
        } else {
            setViewportMode(cycleMode(29));
        }
    } else {
        // Position 0 was handled above, so the unsigned i - 1 cannot wrap. Position 5 goes to
        // cycleMode(4), while 31 goes directly to mode 0.
        setViewportMode(i == 31 ? 0 : cycleMode(i - 1));
    }
    return true;
}

// Needs exactly one selected baker, else returns false. With maps "a" and "b", forward goes from
// no map to a, b, then mode 0; backward goes to b, a, then mode 0. With no maps the step still
// returns true and changes nothing.
bool ViewportScene::stepBaking(bool forward)
{
    if (!oneBakerSelected())
        return false;
    std::vector<std::string> names;
    buildBakerMapList(names);
    if (mBakerPreviewMap.empty()) {
        if (!names.empty())
            setViewportModeForBaking(forward ? names.front() : names.back());
        return true;
    }
    const auto it = std::find(names.begin(), names.end(), mBakerPreviewMap);
    // The shown map is gone (renamed, disabled, its baker deleted): stay on it.
    if (it == names.end())
        return true;
    // The end of the list in the step's direction is tested first, so it + 1 and it - 1 below
    // always point at a name.
    if (forward ? it + 1 == names.end() : it == names.begin())
        setViewportMode(0);
    else
        setViewportModeForBaking(forward ? *(it + 1) : *(it - 1));
    return true;
}

}  // namespace qorv
