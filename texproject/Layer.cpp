/*
 * Keeps the layer tree consistent while it is edited, saved and loaded. A layer holds its children
 * through counted references in two lists, one for colour and one for masks, while each child
 * points back through a plain parent pointer, so both sides have to change together. Upward walks
 * are cut off after a fixed number of steps, so a damaged tree cannot hang them. Bit 0 of the
 * channel mask marks layers in a mask stack, and moving a layer between stacks rewrites it. Saving
 * and loading go through the same sequence of blocks: base fields, mask effect, colour effect,
 * sync point, colour children, mask children.
 */
#include "texproject/Layer.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/Stream.h"
#include "material/MaterialSet.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Parent chains longer than this are taken for loops.
constexpr uint32_t kLayerMaxAncestors = 1000;
// Older files hold the blend modes and opacities of the first 21 channels in "blend"
// and "opacity"; the rest follow in "opacity+" and "blend+".
constexpr uint8_t kOlderChannelCount = 21;

// The static inside the function is created on first use, so the factory can be set even while
// other globals are still being constructed.
LayerEffectFactory& factory()
{
    static LayerEffectFactory installed;
    return installed;
}

// Gives null when no factory is installed, so callers have to test the result before using it.
SmartReference<LayerEffect> allocateEffect(uint32_t type, Layer* owner)
{
    const LayerEffectFactory& f = factory();
    return f.allocateByType ? f.allocateByType(type, owner) : SmartReference<LayerEffect>();
}

// Every child takes at least its empty "LyrChild" block: a count beyond that is no count.
uint64_t childBlocksThatFit(const Serializer& serializer)
{
    const Stream* stream = serializer.stream;
    if (!stream)
        return 0;
    // A position at or past the end gives zero or less, which is answered with 0 rather than
    // wrapped into a huge unsigned number.
    const int64_t left = stream->length() - stream->getPosition();
    return left > 0 ? uint64_t(left) / sizeof(Serializer::BlockHeader) : 0;
}

// NaN is caught first because its comparisons are all false and std::clamp would hand it back
// unchanged.
float clampedOpacity(float value) { return std::isnan(value) ? 1.0f : std::clamp(value, 0.0f, 1.0f); }

// Erasing may drop the last reference to the child, so a caller that goes on using it must hold
// one of its own.
bool removeFrom(std::vector<SmartReference<Layer>>& list, const Layer* child)
{
    const auto found = std::find_if(list.begin(), list.end(), [child](const auto& c) { return c.get() == child; });
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

// Inserts after the anchor, first when the anchor is `self`, last when neither the
// child nor the anchor is in the list; a child already there stays.
void insertAfter(std::vector<SmartReference<Layer>>& list, const SmartReference<Layer>& child, const Layer* anchor,
                 const Layer* self)
{
    // With the list A, B and anchor A, a new C goes to index 0 + 1 and gives A, C, B. A null
    // anchor matches no entry and is not `self`, so the child goes last. Both callers take the
    // child out of its old list before coming here.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == child.get())
            return;
        if (list[i].get() == anchor) {
            list.insert(list.begin() + ptrdiff_t(i) + 1, child);
            return;
        }
    }
    if (anchor == self)
        list.insert(list.begin(), child);
    else
        list.push_back(child);
}

}  // namespace

// Hands back the factory that was installed before, so a caller can put it back later.
LayerEffectFactory setLayerEffectFactory(LayerEffectFactory installed)
{
    LayerEffectFactory previous = std::move(factory());
    factory() = std::move(installed);
    return previous;
}

const LayerEffectFactory& getLayerEffectFactory() { return factory(); }

Layer::Layer()
{
    for (int32_t c = 0; c < kChannelCount; ++c) {
        blend[c] = getDefaultLayerBlend(uint32_t(c));
        opacity[c] = 1.0f;
    }
    // read() calls this again once the stored id has replaced the one set here.
    LayerProject::generateOrRegisterLayerID(uid);
}

// Effects and children are reference counted and may outlive this layer, so their plain pointers
// back to it are cleared here.
Layer::~Layer()
{
    // Null entries are skipped, since a layer need not have any of the three.
    for (const SmartReference<LayerEffect>& e : {effect, maskEffect, syncPoint})
        if (e)
            e->setOwner(nullptr);
    // A child that already names another parent keeps it.
    for (const auto* list : {&colorChildren, &maskChildren})
        for (const SmartReference<Layer>& child : *list)
            if (child->parent == this)
                child->parent = nullptr;
}

// The project is taken from the topmost layer; a pointer set on a layer further down is not looked
// at.
LayerProject* Layer::getProject() const
{
    const Layer* layer = this;
    for (uint32_t steps = 0; layer->parent && steps <= kLayerMaxAncestors; ++steps)
        layer = layer->parent;
    // A parent still present here means the walk hit the step limit, so the chain is taken for a
    // loop and no project is returned.
    return layer->parent ? nullptr : layer->project;
}

// The parent pointer does not say which list holds the child, so the mask list has to be searched.
bool Layer::isMaskChild() const
{
    if (!parent)
        return false;
    return std::any_of(parent->maskChildren.begin(), parent->maskChildren.end(),
                       [this](const auto& c) { return c.get() == this; });
}

// True for a mask child itself and for whatever hangs below one, so a colour child inside a mask
// group counts as well.
bool Layer::isMaskDescendant() const
{
    uint32_t steps = 0;
    for (const Layer* layer = this; layer && layer->parent && steps <= kLayerMaxAncestors; layer = layer->parent, ++steps)
        if (layer->isMaskChild())
            return true;
    return false;
}

// Strict: in a tree without loops a layer is not its own ancestor. Null gives false. addColorChild
// and addMaskChild rely on this to refuse a move below the moved layer itself.
bool Layer::isAncestorOf(const Layer* other) const
{
    uint32_t steps = 0;
    for (const Layer* p = other ? other->parent : nullptr; p && steps <= kLayerMaxAncestors; p = p->parent, ++steps)
        if (p == this)
            return true;
    return false;
}

// Unlike isAncestorOf, this also accepts the layer itself.
bool Layer::findDescendant(const Layer* other) const { return other == this || isAncestorOf(other); }

// The index counts within the child's own list, so the first colour child and the first mask child
// both give 0. 0xFFFFFFFF stands for a layer without a parent or one its parent does not list.
uint32_t Layer::getChildOrder() const
{
    if (!parent)
        return 0xFFFFFFFFu;
    for (const auto* list : {&parent->colorChildren, &parent->maskChildren})
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i].get() == this)
                return uint32_t(i);
    return 0xFFFFFFFFu;
}

// Returns this layer when its chain is broken and null when it is sound, so a non-null result is
// the failure.
Layer* Layer::checkAncestry()
{
    const Layer* layer = this;
    uint32_t steps = 0;
    for (const Layer* p = parent; p; p = p->parent) {
        // The first test finds a loop that runs through this layer. The step count finds one
        // further up that never comes back here.
        if (p == this || ++steps > kLayerMaxAncestors) {
            Log::error("Layer hierarchy loop detected for layer:  %s", name.c_str());
            return this;
        }
        layer = p;
    }
    // By now `layer` is the root, the one whose project pointer counts.
    if (!layer->project) {
        Log::error("Layer %s not connected to project", name.c_str());
        return this;
    }
    return nullptr;
}

// Goes depth first and returns the first broken layer. The ancestry test comes before the
// children, so a layer whose parent chain loops ends the search instead of being descended into.
// Each layer climbs to the root again, so the cost grows with layers times depth.
Layer* Layer::checkIntegrity()
{
    if (Layer* broken = checkAncestry())
        return broken;
    for (const auto* list : {&colorChildren, &maskChildren})
        for (const SmartReference<Layer>& child : *list)
            if (Layer* broken = child->checkIntegrity())
                return broken;
    return nullptr;
}

void Layer::addChild(const SmartReference<Layer>& child, Layer* anchor)
{
    if (isSyncPoint())
        return;
    // Without an anchor, maskMode picks the list; with one, the child goes wherever the anchor's
    // own kind belongs.
    if (!anchor ? maskMode : anchor->isMaskChild())
        addMaskChild(child, anchor);
    else
        addColorChild(child, anchor);
}

void Layer::addColorChild(const SmartReference<Layer>& child, Layer* anchor)
{
    // A layer placed below itself would make the tree a loop.
    if (!child || child.get() == this || isSyncPoint() || child->isAncestorOf(this))
        return;
    // Worked out once, as it decides the channels in two places below.
    const bool inMaskStack = isMaskDescendant();
    // Bit 0 means the child comes from a mask stack, so its old channels say nothing about colour.
    // The whole colour subtree gets new ones: bit 0 alone if it stays in a mask stack, otherwise
    // the project's channels, or a default mask when no project is reachable.
    if (child->channels.has(0)) {
        const LayerProject* owner = getProject();
        updateChannelMasks(child.get(), inMaskStack ? ChannelBitmask(1u) : owner ? owner->channels : ChannelBitmask());
    }
    // Read before the removal, which sets child->parent to null; the last step still needs it.
    Layer* oldParent = child->parent;
    // Keep the child alive while it moves between lists.
    const SmartReference<Layer> keep = child;
    // For a move within the same parent, the flag holds back the notice to the mask effect here,
    // so it hears of the move once, at the end.
    if (oldParent)
        oldParent->removeChild(child.get(), oldParent == this);
    // A layer in a mask stack works on bit 0 alone, and outside one that bit must be off.
    if (inMaskStack)
        child->channels = ChannelBitmask(1u);
    else
        child->channels.set(0, false);
    child->parent = this;
    insertAfter(colorChildren, keep, anchor, this);
    if (maskEffect)
        maskEffect->updateChildrenLayers(oldParent == this);
}

void Layer::addMaskChild(const SmartReference<Layer>& child, Layer* anchor)
{
    if (!child || child.get() == this || isSyncPoint() || child->isAncestorOf(this))
        return;
    // A sync point is accepted as a mask child only when this layer has no parent.
    if (child->isSyncPoint() && parent)
        return;
    const SmartReference<Layer> keep = child;
    if (child->parent)
        child->parent->removeChild(child.get(), false);
    child->parent = this;
    // The child and its colour descendants now work on bit 0 alone, whatever channels they had
    // before.
    updateChannelMasks(child.get(), ChannelBitmask(1u));
    // The first mask child also gives the layer its mask effect. With no factory installed it
    // stays null, and write() then stores hasMask as 0.
    if (!maskEffect)
        maskEffect = allocateEffect(kEffectTypeBaseColor, this);
    insertAfter(maskChildren, keep, anchor, this);
}

// `reinserting` only holds back the notice to the mask effect; the child is detached either way. A
// child in neither list is left as it was.
void Layer::removeChild(Layer* child, bool reinserting)
{
    if (!child)
        return;
    // The list may own the last reference, and the child's parent is still written after the
    // erase.
    const SmartReference<Layer> keep(child);
    if (removeFrom(colorChildren, child)) {
        child->parent = nullptr;
        if (!reinserting && maskEffect)
            maskEffect->updateChildrenLayers(false);
    } else if (removeFrom(maskChildren, child)) {
        child->parent = nullptr;
    }
}

// Follows colour children only. Mask children further down are not touched, as addMaskChild has
// already put them on bit 0.
void Layer::updateChannelMasks(Layer* layer, ChannelBitmask mask)
{
    if (!layer)
        return;
    layer->channels = mask;
    for (const SmartReference<Layer>& child : layer->colorChildren)
        updateChannelMasks(child.get(), mask);
}

// The order of the blocks is part of the format: read() asks for them in this same order, and the
// has flags in the base block tell it which effects follow.
void Layer::write(Serializer& serializer) const
{
    {
        WriteBlock block("LyrBase", serializer);
        block.write("name", name);
        block.write("viz", uint8_t(visible));
        block.write("numC", kOlderChannelCount);
        uint8_t older[kOlderChannelCount];
        // The older array gets the default in place of modes from kBlendPassThru upward; the true
        // modes follow in "blend+".
        for (uint32_t c = 0; c < kOlderChannelCount; ++c)
            older[c] = uint8_t(blend[c] >= kBlendPassThru ? getDefaultLayerBlend(c) : blend[c]);
        block.write("blend", older, kOlderChannelCount);
        block.write("opacity", opacity, kOlderChannelCount);
        block.write("numC+", uint8_t(kChannelCount));
        // Opacities continue where the older array stops, so this count covers the remainder,
        // while "blend+" repeats the modes of all channels from 0.
        block.write("numO+", uint8_t(kChannelCount - kOlderChannelCount));
        block.write("opacity+", opacity + kOlderChannelCount, uint32_t(kChannelCount - kOlderChannelCount));
        block.write("numB+", uint8_t(kChannelCount));
        uint8_t all[kChannelCount];
        for (int32_t c = 0; c < kChannelCount; ++c)
            all[c] = uint8_t(blend[c]);
        block.write("blend+", all, uint32_t(kChannelCount));
        block.write("hilite", colorTag);
        block.write("opmult", opacityMultiplier);
        block.write("maskMode", uint8_t(maskMode));
        block.write("actChan", channels.word());
        block.write("hasMask", uint8_t(bool(maskEffect)));
        block.write("hasColor", uint8_t(bool(effect)));
        block.write("hasSync", uint8_t(bool(syncPoint)));
        block.write("carve", uint8_t(isCarveGroup()));
        // Tells the reader that the two excluded-tile fields are present; without it they are not
        // looked at.
        block.write("tilesel", uint8_t(1));
        block.write("carvem", uint8_t(carveRegularMask));
        // The type has to be known before the effect's own block is read, because the factory
        // allocates by type.
        if (effect)
            block.write("colrType", effect->getType());
        block.write("expand", uint8_t(expand));
        block.write("grpExp", uint8_t(groupExpanded));
        block.write("UID", uid);
        block.write("dischmsk", uint8_t(maskDisabled));
        block.write("unatilsz", uint32_t(excludedTiles.size()));
        std::vector<uint32_t> numbers;
        // Tiles are stored as UDIM numbers, {1, 1} as 1012 for example, and turned back into
        // columns and rows on reading.
        for (const UDIMTile& tile : excludedTiles)
            numbers.push_back(tile.toUDIMIndex());
        block.write("unatiles", numbers.data(), uint32_t(numbers.size()));
        block.commit();
    }
    if (maskEffect)
        maskEffect->write(serializer);
    if (effect)
        effect->write(serializer);
    if (syncPoint)
        syncPoint->write(serializer);
    writeChildren(colorChildren, serializer, "colrKids");
    writeChildren(maskChildren, serializer, "maskKids");
}

// An empty list still writes its count of 0. The empty marker before each child lets the reader
// notice a child that is not there.
void Layer::writeChildren(const std::vector<SmartReference<Layer>>& children, Serializer& serializer,
                          const char* label) const
{
    {
        WriteBlock block(label, serializer);
        block.write("count", uint32_t(children.size()));
        block.commit();
    }
    for (const SmartReference<Layer>& child : children) {
        WriteBlock marker("LyrChild", serializer);
        marker.commit();
        child->write(serializer);
    }
}

void Layer::read(Serializer& serializer) { read(serializer, 0); }

void Layer::read(Serializer& serializer, uint32_t depth)
{
    bool hasMask = false;
    bool hasColor = false;
    bool hasSync = false;
    bool carve = false;
    uint32_t colorType = 0;
    bool groupExpandedRead = false;
    {
        ReadBlock block("LyrBase", serializer);
        // Without a base block the layer stays as it was, and neither effects nor children are
        // looked for.
        if (!block.found())
            return;
        // A pasted layer keeps the name it already has.
        if (serializer.hint != Serializer::HintCopyPaste)
            block.read("name", &name);
        uint8_t flag = 0;
        if (block.read("viz", &flag))
            visible = flag != 0;

        uint8_t numC = 0;
        block.read("numC", &numC);
        // The count sizes reads into fixed arrays, so one that is too large is dropped to 0
        // instead of being trusted.
        if (numC > kChannelCount) {
            Log::warn("Layer '%s': %u channel blend modes, at most %d are read; none were", name.c_str(), numC,
                      kChannelCount);
            numC = 0;
        }
        for (float& o : opacity)
            o = 1.0f;
        float scratchOpacity[kChannelCount];
        uint8_t scratchBlend[kChannelCount];
        // Filled beforehand, so a channel the file does not cover ends with full opacity and the
        // blend mode it already had.
        for (int32_t c = 0; c < kChannelCount; ++c) {
            scratchOpacity[c] = 1.0f;
            scratchBlend[c] = uint8_t(blend[c]);
        }
        if (numC > 0) {
            block.read("blend", scratchBlend, numC);
            block.read("opacity", scratchOpacity, numC);
        }
        // Runs twice, after the older fields and again after the extended ones. Values from the
        // file reach the layer only through here, where unknown modes become the channel's default
        // and opacities are limited to 0 to 1.
        const auto apply = [&](uint32_t count) {
            for (uint32_t c = 0; c < std::min<uint32_t>(count, kChannelCount); ++c) {
                blend[c] = scratchBlend[c] > kLastBlend ? getDefaultLayerBlend(c) : scratchBlend[c];
                opacity[c] = clampedOpacity(scratchOpacity[c]);
            }
        };
        apply(numC);

        uint8_t numCp = 0;
        block.read("numC+", &numCp);
        uint8_t numOp = 0;
        block.read("numO+", &numOp);
        // The opacities are read in behind the first numC, so numC + numOp must not exceed the
        // array. numC is at most kChannelCount here, so the difference cannot go negative.
        numOp = uint8_t(std::min<uint32_t>(numOp, uint32_t(kChannelCount - numC)));
        if (numOp > 0)
            block.read("opacity+", scratchOpacity + numC, numOp);
        uint8_t numBp = 0;
        block.read("numB+", &numBp);
        if (numBp > kChannelCount) {
            Log::warn("Layer '%s': %u extended blend modes, at most %d are read; none were", name.c_str(), numBp,
                      kChannelCount);
            numBp = 0;
        }
        // Starts again at channel 0, which brings back the modes up to kLastBlend that the older
        // array had replaced by defaults.
        if (numBp > 0)
            block.read("blend+", scratchBlend, numBp);
        // An older file has no "numC+", so the count is 0 and the result of the first pass stands.
        apply(numCp);

        // For scene files a mode must also be allowed on its channel: bit blend[c] of the
        // channel's mask decides, otherwise the default is taken.
        if (serializer.hint == Serializer::HintSceneFile)
            for (uint32_t c = 0; c < uint32_t(kChannelCount); ++c)
                if (!((getValidLayerBlends(c) >> blend[c]) & 1u))
                    blend[c] = getDefaultLayerBlend(c);

        block.read("hilite", &colorTag);
        block.read("opmult", &opacityMultiplier);
        if (block.read("maskMode", &flag))
            maskMode = flag != 0;
        uint32_t word = 0;
        // Only the low 24 bits of the stored word are kept.
        if (block.read("actChan", &word))
            channels = ChannelBitmask(word & 0xFFFFFFu);
        // A field that is missing reads as false, the same as a stored 0.
        const auto readFlag = [&block](const char* label) {
            uint8_t value = 0;
            return block.read(label, &value) && value != 0;
        };
        hasMask = readFlag("hasMask");
        hasColor = readFlag("hasColor");
        hasSync = readFlag("hasSync");
        carve = readFlag("carve");
        const bool tileSelection = readFlag("tilesel");
        if (block.read("carvem", &flag))
            carveRegularMask = flag != 0;
        if (hasColor)
            block.read("colrType", &colorType);
        if (block.read("expand", &flag))
            expand = flag != 0;
        // Cleared first, so a file without "UID" registers 0 and not the id the constructor set.
        uid = 0;
        block.read("UID", &uid);
        if (block.read("dischmsk", &flag))
            maskDisabled = flag != 0;
        LayerProject::generateOrRegisterLayerID(uid);
        if (block.read("grpExp", &flag)) {
            groupExpanded = flag != 0;
            groupExpandedRead = true;
        }

        if (tileSelection) {
            uint32_t count = 0;
            const Serializer::FieldHeader* field = block.findField("unatiles");
            // The field's real size is compared with the announced count before the vector is
            // made, so a damaged count cannot cause a huge allocation.
            if (block.read("unatilsz", &count) && count > 0 && field && field->size / sizeof(uint32_t) >= count) {
                std::vector<uint32_t> numbers(count);
                if (block.read("unatiles", numbers.data(), count))
                    for (uint32_t n : numbers) {
                        // 1012 gives 11, so column 1 and row 1. Zero is taken as the first tile,
                        // since subtracting 1001 would wrap around.
                        const uint32_t index = n == 0 ? 0 : n - 1001u;
                        excludedTiles.insert(UDIMTile{int32_t(index % 10), int32_t(index / 10)});
                    }
            } else if (count > 0) {
                Log::warn("Layer '%s': %u excluded tiles announced, the file holds fewer; none were read",
                          name.c_str(), count);
            }
        }
    }

    if (hasMask) {
        // The carve flag picks the kind of mask effect, so it had to be read from the base block
        // first.
        maskEffect = allocateEffect(carve ? kEffectTypeCarveGroupMask : kEffectTypeBaseColor, this);
        if (maskEffect)
            maskEffect->read(serializer);
    }
    if (hasColor) {
        effect = allocateEffect(colorType, this);
        if (effect)
            effect->read(serializer);
    }
    if (hasSync && allocSyncPoint())
        syncPoint->read(serializer);
    readChildren(colorChildren, serializer, "colrKids", depth);
    readChildren(maskChildren, serializer, "maskKids", depth);

    // Older files kept one expand flag for both lists.
    if (!groupExpandedRead) {
        // groupExpanded is set first because the next line overwrites `expand`. With expand on and
        // maskMode off, groupExpanded becomes true and `expand` false.
        groupExpanded = expand && !maskMode;
        expand = expand && maskMode;
    }
    // Across an undo step the measured mask caches come back.
    stasisRetrieve();
}

void Layer::readChildren(std::vector<SmartReference<Layer>>& children, Serializer& serializer, const char* label,
                         uint32_t depth)
{
    children.clear();
    uint32_t count = 0;
    {
        ReadBlock block(label, serializer);
        block.read("count", &count);
    }
    if (count == 0)
        return;
    // Each level of layers is one more recursion, so this bounds the stack. With a limit of 3,
    // depths 0, 1 and 2 are read, and the children of depth 2 are not.
    if (depth + 1 >= kMaxReadDepth) {
        Log::warn("Layer '%s': the layer tree is deeper than %u levels; the layers below were not read",
                  name.c_str(), kMaxReadDepth);
        return;
    }
    const uint64_t fit = childBlocksThatFit(serializer);
    if (count > fit) {
        Log::warn("Layer '%s': %u child layers announced, at most %llu can be read; none were", name.c_str(), count,
                  (unsigned long long)fit);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        bool present = false;
        {
            ReadBlock marker("LyrChild", serializer);
            present = marker.found();
        }
        // A missing marker skips that child, so the list can end up shorter than the count.
        if (!present)
            continue;
        SmartReference<Layer> child(new Layer());
        // The parent is set before the child reads itself, so walks up the tree already work
        // during its read.
        child->parent = this;
        children.push_back(child);
        child->read(serializer, depth + 1);
    }
}

}  // namespace qorv
