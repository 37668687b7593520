#include "texproject/Layer.h"

#include "scene/History.h"
#include "texproject/LayerProject.h"

#include <algorithm>

namespace qorv {

namespace {

// Parent chains longer than this are broken trees (checkIntegrity reports them).
constexpr uint32_t kCopyMaxAncestors = 1000;

const std::vector<SmartReference<Layer>>* listHolding(const Layer* layer)
{
    const Layer* parent = layer->parent;
    if (!parent)
        return nullptr;
    for (const auto* list : {&parent->colorChildren, &parent->maskChildren})
        for (const SmartReference<Layer>& child : *list)
            if (child.get() == layer)
                return list;
    return nullptr;
}

Layer* neighbour(const Layer* layer, int step)
{
    const auto* list = listHolding(layer);
    if (!list)
        return nullptr;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].get() == layer) {
            const ptrdiff_t next = ptrdiff_t(i) + step;
            return next >= 0 && size_t(next) < list->size() ? (*list)[size_t(next)].get() : nullptr;
        }
    return nullptr;
}

SmartReference<LayerEffect> cloneOwned(const SmartReference<LayerEffect>& source, Layer* owner)
{
    if (!source)
        return nullptr;
    SmartReference<LayerEffect> copy = source->clone();
    if (copy)
        copy->setOwner(owner);
    return copy;
}

}  // namespace

uint64_t Layer::generateUID()
{
    uint64_t id = 0;
    LayerProject::generateOrRegisterLayerID(id);
    return id;
}

void Layer::regenerateUIDs(bool recursive)
{
    uid = 0;
    LayerProject::generateOrRegisterLayerID(uid);
    if (effect)
        effect->regenerateUID();
    if (maskEffect)
        maskEffect->regenerateUID();
    if (!recursive)
        return;
    for (const auto* list : {&colorChildren, &maskChildren})
        for (const SmartReference<Layer>& child : *list)
            child->regenerateUIDs(true);
}

SmartReference<Layer> Layer::clone() const
{
    SmartReference<Layer> copy(new Layer());
    copy->cloneFrom(*this);
    return copy;
}

void Layer::cloneFrom(const Layer& source)
{
    name = source.name;
    maskMode = source.maskMode;
    visible = source.visible;
    expand = source.expand;
    groupExpanded = source.groupExpanded;
    std::copy(std::begin(source.blend), std::end(source.blend), blend);
    std::copy(std::begin(source.opacity), std::end(source.opacity), opacity);
    opacityMultiplier = source.opacityMultiplier;
    channels = source.channels;
    excludedTiles = source.excludedTiles;
    carveRegularMask = source.carveRegularMask;
    maskEffect = cloneOwned(source.maskEffect, this);
    effect = cloneOwned(source.effect, this);
    if (source.syncPoint)
        allocSyncPoint();
    for (const auto& [from, to] : {std::pair{&source.colorChildren, &colorChildren},
                                   std::pair{&source.maskChildren, &maskChildren}})
        for (const SmartReference<Layer>& child : *from) {
            SmartReference<Layer> copy = child->clone();
            copy->parent = this;
            to->push_back(copy);
        }
    if (maskEffect)
        maskEffect->cloneFinalize();
    if (source.thumbnail) {
        const rux::TextureDesc& made = source.thumbnail->getTexture().getDesc();
        allocThumbnails(BufferDesc(made.width, made.height, ChannelFormat(made)));
    }
}

void Layer::copySettings(Layer* source)
{
    if (!source)
        return;
    std::copy(std::begin(source->blend), std::end(source->blend), blend);
    std::copy(std::begin(source->opacity), std::end(source->opacity), opacity);
    opacityMultiplier = source->opacityMultiplier;
    channels = source->channels;
    if (effect && source->effect && effect->getType() == source->effect->getType()) {
        const SmartReference<LayerEffect> previous = effect;
        effect = source->effect;
        source->effect = nullptr;
        effect->setOwner(this);
        effect->copyPreservedData(previous.get());
        previous->setOwner(nullptr);
    }
}

bool Layer::allocSyncPoint()
{
    if (!isSyncPoint() || syncPoint)
        return false;
    const LayerEffectFactory& f = getLayerEffectFactory();
    if (f.allocateSyncPoint)
        syncPoint = f.allocateSyncPoint(this);
    return bool(syncPoint);
}

bool Layer::findEffect(const LayerEffect* e) const
{
    if (!e)
        return false;
    if (effect.get() == e || maskEffect.get() == e)
        return true;
    for (const auto* list : {&colorChildren, &maskChildren})
        for (const SmartReference<Layer>& child : *list)
            if (child->findEffect(e))
                return true;
    return false;
}

bool Layer::isPartOfAGroup() const
{
    const Layer* layer = parent;
    uint32_t steps = 0;
    while (layer && layer->parent && layer->effect && steps++ <= kCopyMaxAncestors)
        layer = layer->parent;
    return layer && layer->parent;
}

Layer* Layer::getNextSibling() const { return neighbour(this, 1); }

Layer* Layer::getPrevSibling() const { return neighbour(this, -1); }

bool Layer::isCarveGroupRegularMask() const
{
    return colorChildren.size() == 1 && colorChildren[0]->hasCarveGroupRegularMask();
}

bool Layer::selectedCarveGroupRegularMask() const
{
    return hasCarveGroupRegularMask() && parent && parent->maskMode;
}

bool Layer::isLayerMaskCarveGroup() const
{
    if (!parent || !parent->isCarveGroup())
        return false;
    return std::any_of(parent->maskChildren.begin(), parent->maskChildren.end(),
                       [this](const SmartReference<Layer>& m) { return m->uid == uid; });
}

void Layer::setDisableChildsMask(bool disable)
{
    History::setUndoHint(disable ? "Layer Mask Disabled" : "Layer Mask Enabled");
    maskDisabled = disable;
}

void Layer::projectChannelsChanged(ChannelBitmask projectChannels)
{
    channels = parent ? ChannelBitmask(projectChannels.word() & channels.word()) : projectChannels;
    for (const SmartReference<Layer>& child : colorChildren)
        child->projectChannelsChanged(projectChannels);
    if (effect && effect->isRasterized() && !isMaskDescendant())
        channels = projectChannels;
}

}  // namespace qorv
