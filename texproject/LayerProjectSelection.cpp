/*
 * Keeps a project's layer selection and derives from it the active layer, effect, channel and
 * blend mode; it also holds the pixel selections by tile, finds sync points and checks the layer
 * tree. The front of mSelection decides the active layer, and the other getters build on
 * getActiveLayer, so the order of the selection matters. Selecting, deselecting and clearing mark
 * the UI dirty and then ask for a palette rebuild. The sync-point search and the integrity walk
 * both recurse from mRoot, colour children before mask children, and carry what they have met by
 * reference.
 */
#include "texproject/LayerProject.h"

#include "core/Log.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/LayerUtil.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace qorv {

namespace {

// Without an active layer the blend mode reads as one past the layer blends.
constexpr uint32_t kNoActiveBlend = 17;

// The first holder of an id. The label is a copy, so it still names that holder in a warning about
// a later one.
struct SeenIntegrityId {
    uint64_t id;
    std::string label;
};

// The result points into the vector and lasts only until the next push_back; walkIntegrity uses it
// before anything more is added.
const SeenIntegrityId* findSeenId(const std::vector<SeenIntegrityId>& seen, uint64_t id)
{
    for (const SeenIntegrityId& s : seen)
        if (s.id == id)
            return &s;
    return nullptr;
}

void requestPaletteRebuild()
{
    if (LayerProject::paletteRebuildRequested)
        LayerProject::paletteRebuildRequested();
}

// Each layer, then its colour children, then its mask children. Layer ids and effect
// ids are compared only among themselves.
struct SeenIntegrityIds {
    std::vector<SeenIntegrityId> layers;
    std::vector<SeenIntegrityId> effects;
};

// The first layer or effect met with an id keeps it; with fix set, each later holder gets a new
// one. A conflict is only logged here, nothing is returned to the caller.
void walkIntegrity(Layer* layer, bool fix, SeenIntegrityIds& seen)
{
    // Layers inside a mask carry the single channel 0, which is bit 0 of the word.
    if (fix && layer->isMaskDescendant() && layer->channels.word() != 1u)
        layer->channels = ChannelBitmask(1u);
    const std::pair<LayerEffect*, const char*> effects[] = {{layer->effect.get(), " Color Effect"},
                                                            {layer->maskEffect.get(), " Mask Effect"}};
    for (const auto& [e, suffix] : effects) {
        // Effects with id 0 are passed over, so several of them do not count as a conflict.
        if (!e || e->getUID() == 0)
            continue;
        const std::string label = layer->name + suffix;
        if (const SeenIntegrityId* earlier = findSeenId(seen.effects, e->getUID())) {
            Log::warning("Layer UID conflict!  Effect \"%s\" has same ID as \"%s\":  %llu", earlier->label.c_str(),
                         label.c_str(), (unsigned long long)e->getUID());
            if (fix)
                e->regenerateUID();
        } else {
            seen.effects.push_back({e->getUID(), label});
        }
    }
    if (const SeenIntegrityId* earlier = findSeenId(seen.layers, layer->uid)) {
        Log::warning("Layer UID conflict!  Layer %s has same ID as %s", earlier->label.c_str(), layer->name.c_str());
        if (fix)
            layer->uid = Layer::generateUID();
    } else {
        seen.layers.push_back({layer->uid, layer->name});
    }
    for (const auto* list : {&layer->colorChildren, &layer->maskChildren})
        for (const SmartReference<Layer>& child : *list)
            walkIntegrity(child.get(), fix, seen);
}

// The sync-point search: `met` holds the visible sync-point layers walked so far.
LayerEffect* searchSyncPoint(const Layer* layer, const Layer* target, std::vector<const Layer*>& met)
{
    if (!layer)
        return nullptr;
    // Pushed before the comparison with the target, so a target that is itself a visible sync
    // point is the first candidate for its own search.
    if (layer->isSyncPoint() && layer->visible)
        met.push_back(layer);
    if (layer->uid == target->uid) {
        // The latest layer met is tried first and rejected ones are dropped, so the nearest
        // preceding usable sync point wins.
        while (!met.empty()) {
            const Layer* source = met.back();
            bool inScope = false;
            if (target->parent && source->parent) {
                const Layer* maskRoot = target->isMaskDescendant() ? target->getMaskRoot() : nullptr;
                // In scope means a sibling of the target or, for a target inside a mask, a layer
                // with the same parent as the target's mask root.
                inScope = source->parent->uid == target->parent->uid ||
                          (maskRoot && maskRoot->parent && source->parent->uid == maskRoot->parent->uid);
            }
            LayerEffect* point = source->syncPoint.get();
            // An isolated point serves only targets in its scope; one that is not isolated serves
            // any target walked after it.
            if (point && (inScope || !point->isIsolated()))
                return point;
            met.pop_back();
        }
        return nullptr;
    }
    // Null means either that the target is not below this child or that it has no sync point, so
    // the search simply goes on to the next child.
    LayerEffect* fromColor = nullptr;
    for (const SmartReference<Layer>& child : layer->colorChildren)
        if ((fromColor = searchSyncPoint(child.get(), target, met)))
            break;
    // Mask children are walked even after a colour child answered: the sync points
    // among them are met.
    for (const SmartReference<Layer>& child : layer->maskChildren)
        if (LayerEffect* fromMask = searchSyncPoint(child.get(), target, met))
            return fromMask;
    return fromColor;
}

}  // namespace

// May stay unset; requestPaletteRebuild tests it before calling.
std::function<void()> LayerProject::paletteRebuildRequested;
std::function<void(uint32_t)> LayerProject::toolRequested;
std::function<void(const Layer&)> LayerProject::layerRemoving;
std::function<void(const LayerProject&)> LayerProject::projectDeleting;
std::function<void(LayerProject&, Layer&, float)> LayerProject::selectionIntoMask;

bool LayerProject::select(Layer* layer)
{
    // Layers are compared by address. Null or an already selected layer returns false without
    // touching the UI.
    if (!layer || std::any_of(mSelection.begin(), mSelection.end(), [layer](const auto& l) { return l.get() == layer; }))
        return false;
    // Appended at the back, so the active layer changes only when the selection was empty.
    mSelection.emplace_back(layer);
    mUIDirty = true;
    requestPaletteRebuild();
    return true;
}

// The order of the rest is kept: removing the front makes the next entry active. The result is
// true and the palette is rebuilt even if the layer was not selected.
bool LayerProject::deselect(Layer* layer)
{
    mSelection.erase(std::remove_if(mSelection.begin(), mSelection.end(),
                                    [layer](const auto& l) { return l.get() == layer; }),
                     mSelection.end());
    mUIDirty = true;
    requestPaletteRebuild();
    return true;
}

void LayerProject::clearSelection()
{
    if (mSelection.empty())
        return;
    mSelection.clear();
    mUIDirty = true;
    requestPaletteRebuild();
}

void LayerProject::sortSelection()
{
    // Highest traversal index first: 2, 7, 5 becomes 7, 5, 2. The front may change, and with it
    // the active layer.
    std::stable_sort(mSelection.begin(), mSelection.end(), [](const auto& a, const auto& b) {
        return LayerUtil::getTraversalIndex(a.get()) > LayerUtil::getTraversalIndex(b.get());
    });
}

Layer* LayerProject::getActiveLayer() const
{
    if (mSelection.empty())
        return nullptr;
    Layer* first = mSelection.front().get();
    // A selected regular mask of a carve group is represented by its parent.
    return first->selectedCarveGroupRegularMask() ? first->parent : first;
}

LayerEffect* LayerProject::getActiveEffect() const
{
    const Layer* active = getActiveLayer();
    if (!active)
        return nullptr;
    return active->maskMode ? active->maskEffect.get() : active->effect.get();
}

int32_t LayerProject::getActiveChannel() const
{
    // The stored activeChannel is left alone, so it applies again once a layer outside a mask is
    // active.
    const Layer* active = getActiveLayer();
    return active && active->isMaskDescendant() ? 0 : activeChannel;
}

int32_t LayerProject::getActiveChannelOrMask() const
{
    // The active effect's layer is the active layer whenever there is an effect.
    const Layer* owner = getActiveLayer();
    // With activeChannel 3, an ordinary layer in mask mode gives 0 here but 3 from
    // getActiveChannel. A carve group keeps activeChannel whatever its mask mode.
    if (!owner || owner->isCarveGroup() || (!owner->isMaskDescendant() && !owner->maskMode))
        return activeChannel;
    return 0;
}

uint32_t LayerProject::getActiveBlendMode() const
{
    const Layer* active = getActiveLayer();
    const int32_t channel = getActiveChannelOrMask();
    // The range is tested before blend is indexed, so a negative or too large channel reads as
    // kNoActiveBlend.
    if (!active || channel < 0 || channel >= kChannelCount)
        return kNoActiveBlend;
    return active->blend[channel];
}

void LayerProject::setActiveBlendMode(uint32_t mode)
{
    Layer* active = getActiveLayer();
    const int32_t channel = getActiveChannel();
    if (active && channel >= 0 && channel < kChannelCount)
        active->blend[channel] = mode;
}

void LayerProject::setActiveChannel(int32_t channel)
{
    // Channel 0 and the channel already active store nothing and render no thumbnail, but still
    // mark the UI dirty.
    if (channel != 0 && channel != activeChannel) {
        activeChannel = channel;
        if (mFinalCompositor)
            mFinalCompositor->renderThumb(mRoot->uid, channel, Compositor::Config());
    }
    mUIDirty = true;
}

bool LayerProject::hasPixelSelection() const
{
    // Cleared tiles stay in the map with a null texture, so a map with entries does not by itself
    // mean a selection.
    return std::any_of(pixelSelections.begin(), pixelSelections.end(), [](const auto& p) { return bool(p.second); });
}

TextureResource* LayerProject::getPixelSelection(const UDIMTile& tile) const
{
    // Null stands both for a tile that was never listed and for one that was cleared.
    const auto found = pixelSelections.find(tile);
    return found != pixelSelections.end() ? found->second.get() : nullptr;
}

void LayerProject::setPixelSelection(const UDIMTile& tile, const SmartReference<TextureResource>& texture)
{
    SmartReference<TextureResource>& entry = pixelSelections[tile];
    entry = texture;
    if (!texture) {
        // The tile stays listed with nothing stored for it.
        mSparseSelections[tile] = SparseImage();
        return;
    }
    texture->setTile(tile.toUDIMIndex());
    pixelSelectionChanged = true;
}

SmartReference<TextureResourceSet> LayerProject::getPixelSelectionSet() const
{
    TextureResourceSet::TextureList textures;
    for (const auto& [tile, texture] : pixelSelections) {
        const PaintingTile* painting = LayerUtil::getPaintingTileForUDIM(this, tile);
        if (!texture || !painting)
            continue;
        // The stored texture itself is given the tile index, even though this method is const; the
        // set shares these textures.
        texture->setTile(painting->getUITile().toUDIMIndex());
        textures.push_back(texture);
    }
    return TextureResourceSet::create(textures);
}

LayerEffect* LayerProject::getSyncPointForLayer(const Layer* layer) const
{
    if (!layer)
        return nullptr;
    std::vector<const Layer*> met;
    return searchSyncPoint(mRoot.get(), layer, met);
}

bool LayerProject::hasActiveSyncPoint() const
{
    if (!mRoot)
        return false;
    // Only direct colour children of the root count; nested sync points and those in masks are not
    // looked at.
    for (const SmartReference<Layer>& child : mRoot->colorChildren)
        if (child && child->isSyncPoint() && child->visible)
            return true;
    return false;
}

bool LayerProject::checkIntegrity(bool fix)
{
    // A selected layer outside the tree ends the check before the walk, so nothing is repaired in
    // that case.
    for (const SmartReference<Layer>& layer : mSelection)
        if (!mRoot->findDescendant(layer.get())) {
            Log::error("Project %s has an invalid layer (%s) selected", name.c_str(), layer->name.c_str());
            return false;
        }
    SeenIntegrityIds seen;
    walkIntegrity(mRoot.get(), fix, seen);
    // Runs after the walk and so sees the repaired tree. Id conflicts found by the walk do not
    // themselves make the result false.
    return mRoot->checkIntegrity() == nullptr;
}

}  // namespace qorv
