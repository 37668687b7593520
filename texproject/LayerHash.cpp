/*
 * Decides whether a layer counts for a channel on a tile, and condenses what it contributes into a
 * hash that changes with its inputs. relevant() is the gate: getHash returns the bare starting
 * value for a layer it rejects, and getHierarchyMaskHash then skips that layer's own part. Outside
 * a mask stack channel 0 stands for the layer's mask; inside one it carries the content that makes
 * up the mask. Mixing depends on order, so moving a step changes the resulting hashes. The colours
 * and names of the layer tags are kept here too.
 */
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"

#include "core/Hash.h"
#include "core/StringFormat.h"
#include "image/ColorSpace.h"

namespace qorv {

namespace {

// Parent chains longer than this are broken trees (checkIntegrity reports them).
constexpr uint32_t kHashMaxAncestors = 1000;

bool excluded(const Layer& layer, const UDIMTile& tile) { return layer.excludedTiles.count(tile) != 0; }

}  // namespace

// The search starts at the layer itself and stops at the nearest mask child, so with nested masks
// the innermost root is found. The step limit ends the loop even if the parent chain runs in a
// circle.
Layer* Layer::getMaskRoot() const
{
    uint32_t steps = 0;
    for (const Layer* layer = this; layer && steps <= kHashMaxAncestors; layer = layer->parent, ++steps)
        if (layer->isMaskChild())
            return layer->parent;
    return nullptr;
}

bool Layer::isDisabled() const
{
    const Layer* root = getMaskRoot();
    return root ? root->maskDisabled : maskDisabled;
}

bool Layer::relevant(uint32_t channel, const UDIMTile& tile, uint32_t flags) const
{
    // Has to come first: the channel is used below as an array index and as a shift count.
    if (channel >= uint32_t(kChannelCount))
        return false;
    uint32_t mask = channels.word();
    if (parent) {
        if (flags & kRelevanceVisibility) {
            // On channel 0 a hidden layer is dropped without asking its effect.
            if (!visible && (channel == 0 || !effect || !effect->isRelevantWhenHidden(channel, tile, flags)))
                return false;
            if (opacity[channel] * opacityMultiplier <= 0.0f)
                return false;
            // Mask children can paint over a black base, so the base alone settles the matter only
            // when there are none.
            if (maskEffect && maskEffect->isSolidBlack() && maskChildren.empty())
                return false;
        }
        // A group returns here, before the channel masks and the excluded tiles are looked at.
        if (!effect && channel == 0)
            return true;
        uint32_t steps = 0;
        // A channel has to be on in the whole chain: 0x0E here under a parent with 0x0A leaves
        // 0x0A.
        for (const Layer* a = parent; a && steps <= kHashMaxAncestors; a = a->parent, ++steps)
            mask &= a->channels.word();
        const bool masked = maskEffect || !maskChildren.empty();
        // Bit 0 is decided by the layer itself, so no ancestor can switch its mask off: 0x0A
        // becomes 0x0B once it has a mask base or a mask child.
        mask = (mask & ~1u) | (masked ? 1u : channels.word() & 1u);
    } else if (channel == 0) {
        return true;
    }
    return ((mask >> channel) & 1u) && !excluded(*this, tile);
}

bool Layer::hasVisibleChildren(uint32_t channel, const UDIMTile& tile) const
{
    for (const SmartReference<Layer>& child : colorChildren)
        if (child->relevant(channel, tile, kRelevanceVisibility))
            return true;
    return false;
}

uint64_t Layer::getHash(const HashOptions& o) const
{
    Hash h;
    // The parent still mixes this starting value in, so an irrelevant child leaves a trace in the
    // parent's hash. A child left out through skipLayer leaves none.
    if (!relevant(o.channel, o.tile, o.ignoreVisibility ? 0 : kRelevanceVisibility))
        return h.value;
    // LayerHash.WhatMovesTheHash repeats these values with the same types and order, so the two
    // have to change together.
    h.mix(uint8_t(visible));
    h.mix(uint8_t(isDisabled()));
    h.mix(opacity[o.channel]);
    h.mix(opacityMultiplier);
    h.mix(uint32_t(blend[o.channel]));
    h.mix(uint8_t(channels.has(int32_t(o.channel))));
    h.mix(uint8_t(!excluded(*this, o.tile)));

    const bool inMaskStack = isMaskDescendant();
    // Outside a mask stack channel 0 is the layer's own mask alone.
    const bool content = inMaskStack || o.channel != 0;
    if (content) {
        if (effect && (inMaskStack || channels.has(int32_t(o.channel))))
            h.mix(effect->getHash(o.channel, o.tile));
        for (const SmartReference<Layer>& child : colorChildren)
            if (child.get() != o.skipLayer)
                h.mix(child->getHash(o));
    }
    if ((o.channel == 0 || o.withMasks) && maskEffect) {
        h.mix(maskEffect->getHash(0, o.tile));
        // Works on a copy because the switch to channel 0 concerns the mask children alone; the
        // caller's options still apply to the rest.
        HashOptions maskOptions = o;
        maskOptions.channel = 0;
        maskOptions.withMasks = true;
        for (const SmartReference<Layer>& child : maskChildren)
            h.mix(child->getHash(maskOptions));
    }
    // What the layer reads through its sync point changes it as its own content does.
    if (o.withSyncPoint)
        if (const LayerProject* project = getProject())
            if (const LayerEffect* sync = project->getSyncPointForLayer(this))
                h.mix(sync->getHash(0, o.tile));  // a hidden sync point is never found
    return h.value;
}

// Looks at channel 0 whatever channel the options name. Colour children are visited even when this
// layer is not relevant, since they may have masks of their own.
uint64_t Layer::getHierarchyMaskHash(const HashOptions& o) const
{
    Hash h;
    if (relevant(0, o.tile, o.ignoreVisibility ? 0 : kRelevanceVisibility)) {
        h.mix(uint8_t(visible));
        h.mix(opacity[0]);
        h.mix(opacityMultiplier);
        h.mix(uint32_t(blend[0]));
        h.mix(uint8_t(!excluded(*this, o.tile)));
        if (maskEffect)
            h.mix(maskEffect->getHash(0, o.tile));
        if (effect && isMaskDescendant())
            h.mix(effect->getHash(0, o.tile));
        for (const SmartReference<Layer>& child : maskChildren)
            h.mix(child->getHierarchyMaskHash(o));
    }
    for (const SmartReference<Layer>& child : colorChildren)
        h.mix(child->getHierarchyMaskHash(o));
    return h.value;
}

vec3 Layer::getColor(uint8_t tag, bool light)
{
    // Converted once, on the first call. The inner array is static as well, so the pointer the
    // lambda returns stays valid.
    static const vec3* const table = [] {
        static const char* const hex[16] = {"#4D4D4D", "#404040", "#5E5050", "#524545", "#5E564E", "#524B45",
                                            "#5e5c50", "#525045", "#505e50", "#455245", "#505e5d", "#455251",
                                            "#50505e", "#454552", "#5c505e", "#4f4552"};
        static vec3 colors[16];
        for (int i = 0; i < 16; ++i) {
            float rgba[4] = {0, 0, 0, 1};
            StringFormat::scanHexColor(hex[i], rgba);
            float linear[3];
            ColorSpace::sRGBToLinear(linear, rgba);
            colors[i] = vec3(linear[0], linear[1], linear[2]);
        }
        return colors;
    }();
    // Tags beyond the named ones are the gray pair.
    const uint32_t index = tag <= 7 ? 2u * tag : 0u;
    // Light and dark alternate in the table: tag 1 gives index 2, "#5E5050" when light and
    // "#524545" when dark.
    return table[light ? index : index + 1];
}

const char* Layer::getColorName(uint8_t tag)
{
    static const char* const names[8] = {"Gray", "Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Purple"};
    return tag <= 7 ? names[tag] : names[0];
}

}  // namespace qorv
