/*
 * Divides 0..1 among the child slots of a layer group and keeps that division attached to the
 * children as they come, go and move. Two lists run in parallel: slot k owns the band between ramp
 * stops k - 1 and k, and layerIds[k] records the layer last seen in slot k, so slot 0 is the base
 * and owns no band. updateGradientData compares the recorded ids with the present children and
 * re-derives the ramp, exchangeLayers swaps children and ids together, and getRange finds a
 * child's band through its id.
 */
#include "effects/EffectCarveGroupMask.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "scene/History.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

CarveGradientData::CarveGradientData()
{
    // Band borders never cross or meet, and the compositor samples the table as a column.
    enforceSpacing = true;
    vertical = true;
    resetToDefault();
}

void CarveGradientData::resetToDefault()
{
    // The lock goes first: under it addColor hands back an existing stop instead of adding one.
    editLock = false;
    resetDefaultColors();
}

vec4 CarveGradientData::evaluateColor(float t, const std::vector<GradientColor>& list) const
{
    vec4 result(0.0f, 0.0f, 0.0f, 1.0f);
    if (list.size() < 2)
        return result;
    for (size_t i = 1; i < list.size(); ++i) {
        const float e = list[i - 1].position;
        const float g = list[i].position;
        if (e <= t && t < g) {
            const float len = std::max(g - e, 0.001f);
            // h is where the bias handle sits in the band, and it sets the exponent 1/l: l runs
            // from 10 at h = 0 over 1 at the middle to 0.01 at h = 1. With h = 0.1, l is 8.2, and
            // r = 0.3 becomes 0.3^(1/8.2), about 0.86; with h = 0.9, l is 0.208 and the result is
            // about 0.003.
            const float h = (list[i].weightPosition - e) / len;
            float l;
            if (h < 0.5f) {
                l = (1.0f - 2.0f * h) * 10.0f + 2.0f * h;
            } else {
                const float hp = (h - 0.5f) * 2.0f;
                l = hp * 0.01f + (1.0f - hp);
            }
            const float r = std::clamp((t - e) / len, 0.0f, 1.0f);
            const float p = l > 0.01f ? std::pow(r, 1.0f / l) : std::pow(r, 100.0f);
            const float v = std::clamp(p * len + e, 0.0f, 1.0f);
            // Bands are half-open, so a border belongs to the band above it and at most one band
            // sets the result. A t outside the stops keeps the opaque black from the start.
            result = vec4(v, v, v, 1.0f);
        } else if (i + 1 == list.size() && t == g) {
            result = vec4(1.0f, 1.0f, 1.0f, 1.0f);
        }
    }
    return result;
}

void CarveGradientData::deleteSelectedColor()
{
    if (!editLock)
        GradientData::deleteSelectedColor();
}

// Under the lock the caller still needs a reference, so it gets the last stop, and whatever it
// writes through it changes that stop. An empty ramp has none to return and takes the new stop
// even when locked.
GradientData::GradientColor& CarveGradientData::addColor(float position, float weight, const vec4& color, bool select)
{
    if (editLock && numColors() > 0)
        return *getColor(numColors() - 1);
    return GradientData::addColor(position, weight, color, select);
}

void CarveGradientData::insertColor(float position, bool srgbBlend)
{
    if (!editLock)
        GradientData::insertColor(position, srgbBlend);
}

EffectCarveGroupMask::EffectCarveGroupMask() = default;

uint32_t EffectCarveGroupMask::getType() const { return effectTypeCode("gCGM"); }

GraphRender::Handle EffectCarveGroupMask::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                                    const PaintingTile& tile, uint32_t channel,
                                                    const LayerBlendStage& stage) const
{
    return Effect::setupTile(context, input, tile, channel, stage);
}

void EffectCarveGroupMask::getChildren(std::vector<SmartReference<Layer>>& out) const
{
    out.clear();
    const Layer* group = getOwner();
    if (!group)
        return;
    // The empty slot shifts every child up by one, which gives the bottom child a band of its own.
    if (invisibleBase)
        out.emplace_back();
    for (const SmartReference<Layer>& child : group->colorChildren)
        out.push_back(child);
}

namespace {

// 0 stands for an empty slot here, and getRange uses the same value for a null child.
uint64_t carveSlotId(const SmartReference<Layer>& slot) { return slot ? slot->uid : 0; }

} // namespace

void EffectCarveGroupMask::updateGradientData(bool force)
{
    const Layer* group = getOwner();
    if (!group || !group->isCarveGroup()) {
        gradient.resetToDefault();
        return;
    }
    std::vector<SmartReference<Layer>> slots;
    getChildren(slots);
    const size_t n = slots.size();
    const size_t handles = gradient.numColors();
    // A different slot count rebuilds the ramp whatever `force` says. With an equal count and
    // unchanged ids nothing is done, even when forced.
    bool changed = layerIds.size() != n || handles != n;
    if (!changed) {
        const size_t first = invisibleBase ? 1 : 0;
        if (first >= n)
            return;
        bool same = true;
        for (size_t i = first; i < n && same; ++i)
            same = layerIds[i] == carveSlotId(slots[i]);
        if (same)
            return;
    }
    std::vector<uint64_t> ids(n, 0);
    for (size_t i = 0; i < n; ++i)
        ids[i] = carveSlotId(slots[i]);

    struct CarveSlotBand {
        float spacing;
        float fraction;
        bool isNew;
    };
    std::vector<CarveSlotBand> bands;
    float newSum = 0.0f, keptSum = 0.0f;
    // Starts at 1 because slot 0 has no band. The old slot is tried at the same index first, then
    // searched by id from 1 on, so a child that used to be the base counts as new.
    for (size_t i = 1; i < n; ++i) {
        size_t old = SIZE_MAX;
        if (i < layerIds.size() && layerIds[i] == ids[i]) {
            old = i;
        } else {
            for (size_t k = 1; k < layerIds.size(); ++k)
                if (layerIds[k] == ids[i]) {
                    old = k;
                    break;
                }
        }
        if (old == SIZE_MAX || old >= handles) {
            const float spacing = 1.0f / float(n - 1);
            bands.push_back({spacing, 0.5f, true});
            newSum += spacing;
        } else {
            const GradientData::GradientColor* a = gradient.getColor(unsigned(old - 1));
            const GradientData::GradientColor* b = gradient.getColor(unsigned(old));
            // The floor keeps the division for the bias fraction finite when two stops coincide.
            const float d = std::max(b->position - a->position, 0.0001f);
            bands.push_back({d, (b->weightPosition - a->position) / d, false});
            keptSum += d;
        }
    }
    // New bands take their share first and the kept ones are scaled into the rest. Removing the
    // upper of two bands 0.2 and 0.8 leaves 0.2 with the factor 1 / 0.2, so it fills the whole
    // range. With no kept band the sum is 0 and the division is skipped.
    if (handles != n && keptSum > 0.0f)
        for (CarveSlotBand& band : bands)
            if (!band.isNew)
                band.spacing *= (1.0f - newSum) / keptSum;
    // For a mere reorder, `force` decides: forced, the bands travel with their children; otherwise
    // the ramp stays and only the ids below are renewed, so children take the band of their new
    // place.
    if (changed || force) {
        gradient.resetToDefault();
        float p = 0.0f;
        for (size_t k = 0; k + 1 < bands.size(); ++k) {
            p += bands[k].spacing;
            gradient.insertColor(p, bands[k].fraction, false);
        }
        // The reset already supplied the stop at 1, so the loop leaves out the last band and only
        // its bias has to be put on that stop.
        if (!bands.empty() && gradient.numColors() == n) {
            gradient.getColor(unsigned(n - 1))->weightFraction = bands.back().fraction;
            gradient.refreshWeightHandles();
        }
    }
    layerIds = std::move(ids);
    if (LayerProject* project = getProject())
        project->setUIDirty();
}

bool EffectCarveGroupMask::getRange(const Layer* child, float range[3], const std::vector<vec4>** table) const
{
    range[0] = range[1] = range[2] = 0.0f;
    if (table)
        *table = nullptr;
    const Layer* group = getOwner();
    if (group && !group->visible)
        return false;
    if (!group || !group->isCarveGroup())
        return true;
    const uint64_t id = child ? child->uid : 0;
    for (size_t k = 0; k < layerIds.size(); ++k) {
        if (layerIds[k] != id)
            continue;
        // Slot 0 has no stop before it and keeps the zero range. The upper test covers ids that
        // outnumber the stops.
        if (k >= 1 && k < gradient.numColors()) {
            range[0] = gradient.getColor(unsigned(k - 1))->position;
            range[1] = gradient.getColor(unsigned(k))->position;
        }
        break;
    }
    if (table)
        *table = &carveTable();
    return true;
}

// Cached by the ramp's hash; the test for an empty table forces the first fill even if the hash
// equals the initial 0. Callers of getRange hold a pointer to this one vector, so a later refill
// changes what they see.
const std::vector<vec4>& EffectCarveGroupMask::carveTable() const
{
    // The carve ramp's own texels: the gradient's plain tables blend the stops linearly
    // and would ignore the bias handles.
    const uint64_t h = gradient.getHash(Hash::Basis);
    if (h == mCarveTableHash && !mCarveTable.empty())
        return mCarveTable;
    mCarveTableHash = h;
    const std::vector<uint16_t> texels = gradient.lookUpTexels(false);
    mCarveTable.resize(texels.size() / 4);
    for (size_t i = 0; i < mCarveTable.size(); ++i)
        mCarveTable[i] = vec4(texels[i * 4] / 65535.0f, texels[i * 4 + 1] / 65535.0f, texels[i * 4 + 2] / 65535.0f,
                              texels[i * 4 + 3] / 65535.0f);
    return mCarveTable;
}

void EffectCarveGroupMask::cloneFinalize() { renumberSlots(0); }

void EffectCarveGroupMask::updateLayersId() { renumberSlots(1); }

// The number of ids stays as it is; ids without a slot become 0.
void EffectCarveGroupMask::renumberSlots(size_t first)
{
    std::vector<SmartReference<Layer>> slots;
    getChildren(slots);
    for (size_t i = first; i < layerIds.size(); ++i)
        layerIds[i] = i < slots.size() ? carveSlotId(slots[i]) : 0;
}

void EffectCarveGroupMask::exchangeLayers(uint32_t from, uint32_t to)
{
    Layer* group = getOwner();
    const size_t m = group ? group->colorChildren.size() : 0;
    if (m == 0 || from >= m || to >= m)
        return;
    History::setUndoHint("Move Layers");
    // The name list shows the top child first; the group keeps the bottom child first.
    const size_t a = m - 1 - from, b = m - 1 - to;
    std::swap(group->colorChildren[a], group->colorChildren[b]);
    const size_t shift = invisibleBase ? 1 : 0;
    // Swapping the ids along with the children keeps both lists in step, so the next
    // updateGradientData finds nothing changed and leaves the bands alone.
    if (a + shift < layerIds.size() && b + shift < layerIds.size())
        std::swap(layerIds[a + shift], layerIds[b + shift]);
    if (LayerProject* project = getProject())
        project->setUIDirty();
}

uint64_t EffectCarveGroupMask::getHash(uint32_t, const UDIMTile& tile) const
{
    return Hash(gradient.getHash(0)).mix(invisibleBase).mix(uint32_t(tile.u)).mix(uint32_t(tile.v)).value;
}

void EffectCarveGroupMask::write(Serializer& serializer) const
{
    EffectBaseColor::write(serializer);
    const uint32_t count = gradient.numColors();
    // The ramp's stop count sets the length: missing ids are stored as 0, surplus ones are
    // dropped.
    std::vector<int64_t> ids(count, 0);
    for (uint32_t i = 0; i < count && i < layerIds.size(); ++i)
        ids[i] = int64_t(layerIds[i]);
    {
        WriteBlock block("gCGM", serializer);
        block.write("count", count);
        if (count > 0)
            block.write("lids", ids.data(), count);
        block.write("inv", invisibleBase);
        block.commit();
    }
    gradient.write(serializer);
}

void EffectCarveGroupMask::read(Serializer& serializer)
{
    EffectBaseColor::read(serializer);
    {
        if (!serializer.nextBlockIs("gCGM"))
            return;
        ReadBlock block("gCGM", serializer);
        if (!block.found())
            return;
        uint32_t count = 0;
        block.read("count", &count);
        // The ids are sized only by a field that holds them all: a count of 0xFFFFFFFF
        // would otherwise allocate 32 GiB before anything is read.
        const Serializer::FieldHeader* field = block.findField("lids");
        // The product is taken in 64 bits. In 32 bits a count of 0x20000001 would wrap to 8 bytes
        // and match a field holding a single id.
        if (count == 0) {
            layerIds.clear();
        } else if (field && field->size == uint64_t(count) * 8u) {
            // Read into a local list, so a failed read leaves the previous ids in place.
            std::vector<uint64_t> ids(count, 0);
            if (block.read("lids", ids.data(), count))
                layerIds = std::move(ids);
        } else {
            layerIds.assign(0, 0);
        }
        block.read("inv", &invisibleBase);
    }
    gradient.read(serializer);
}

} // namespace qorv
