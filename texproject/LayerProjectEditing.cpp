/*
 * Carries out the edits of the layer tree: adding, grouping, masking, duplicating, deleting and
 * rasterizing layers. New layers are made detached, put into the tree next to the active layer or
 * under a given parent, then finalized and selected. A carve group uses its own mask slot for
 * carving, so an ordinary mask on it lives on a hidden parent group, and most of the special cases
 * here create, unpack or remove that parent. Parent pointers are raw while child lists hold
 * references, so code that moves or removes a layer and still needs it keeps a reference of its
 * own. Most edits also set an undo hint and mark the UI dirty.
 */
#include "texproject/LayerProject.h"

#include "app/WindowSystem.h"
#include "core/Log.h"
#include "core/Serializer.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "scene/History.h"
#include "texproject/LayerUtil.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace qorv {

namespace {

constexpr uint32_t kLayerPaintTool = 0x4c504e54;  // 'LPNT'
constexpr uint32_t kDecalTool = 0x4445434c;        // 'DECL'

// Null when no factory function is installed or it makes nothing for the type, so callers test the
// result. The effect points back at its owner with a raw pointer, which releaseEditEffect clears
// again.
SmartReference<LayerEffect> makeEditEffect(uint32_t type, Layer* owner)
{
    const LayerEffectFactory& factory = getLayerEffectFactory();
    SmartReference<LayerEffect> e = factory.allocateByType ? factory.allocateByType(type, owner) : nullptr;
    if (e)
        e->setOwner(owner);
    return e;
}

// The busy cursor while a layer is rendered into paint, put back on every way out.
class BusyCursor {
public:
    BusyCursor() : mPushed(WindowSystem::pushMouseCursor(kBusyCursor)) {}
    ~BusyCursor()
    {
        // Popped only if the push succeeded; otherwise someone else's cursor would be taken off
        // the stack.
        if (mPushed)
            WindowSystem::popMouseCursor();
    }
    // A copy would pop the same cursor a second time.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    static constexpr WindowSystem::MouseCursor kBusyCursor = 9;
    bool mPushed;
};

// A layer composited over nothing holds its colour weighed by its coverage (each blend
// moves from the empty backing towards the layer by the layer's weight), while a paint
// surface holds straight alpha: the colour is divided by the coverage before a surface
// takes the picture over, or the coverage would weigh it twice.
SmartReference<TextureResource> straightAlphaPicture(const SmartReference<TextureResource>& rendered)
{
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(rendered.get(), false);
    SmartReference<TextureResource> straight;
    // Example: colour 0.8 at coverage 0.5 arrives as 0.4, and dividing brings back 0.8. Left at
    // 0.4, the paint layer would weigh it again and show 0.2.
    if (image && ImageEditor::predivideAlpha(image.get(), false))
        straight = TextureResource::create(rendered->getTexture().getDesc(), image, 0, rendered->getTile());
    if (!straight)
        Log::warn("Rasterize Layer: tile %u keeps its colour weighed by its coverage", rendered->getTile());
    // If the download, the division or the new texture fails, the undivided picture is used, so
    // the layer still gets its content.
    return straight ? straight : rendered;
}

void releaseEditEffect(SmartReference<LayerEffect>& e)
{
    // The owner is cleared before the reference is dropped, because another holder may keep the
    // effect alive beyond its layer.
    if (e)
        e->setOwner(nullptr);
    e = nullptr;
}

// The mask effect and the mask stack go; the layer shows its colour children again.
void dropMaskOf(Layer* layer)
{
    // The selection or an undo step may still hold a child; without this its parent pointer would
    // keep naming a layer that no longer lists it.
    for (const SmartReference<Layer>& child : layer->maskChildren)
        child->parent = nullptr;
    layer->maskChildren.clear();
    releaseEditEffect(layer->maskEffect);
    layer->maskMode = false;
}

// Moves `from`'s mask children, last first, to the front of `to`'s mask stack, which
// keeps their order.
void moveMaskChildren(Layer* from, Layer* to)
{
    while (!from->maskChildren.empty()) {
        const SmartReference<Layer> child = from->maskChildren.back();
        to->addMaskChild(child, to);
        // A refused child stays at the back of `from`, so without the break the loop would pick it
        // forever.
        if (child->parent != to)
            break;
    }
}

const char* maskKindUndoName(LayerProject::MaskDefault kind)
{
    switch (kind) {
    case LayerProject::kMaskPaintWhite:
    case LayerProject::kMaskPaintBlack:
        return "Add Mask (Paint)";
    case LayerProject::kMaskColorWhite:
    case LayerProject::kMaskColorBlack:
        return "Add Mask (Color)";
    default:
        return "Add Mask (Fill)";
    }
}

}  // namespace

// The layer comes back detached: no parent, no selection and a name that may repeat. Callers
// insert it first and then call hierarchyFinalize or giveUniqueName.
SmartReference<Layer> LayerProject::createLayer(uint32_t type)
{
    SmartReference<Layer> layer(new Layer());
    layer->effect = makeEditEffect(type, layer.get());
    if (!layer->effect)
        return nullptr;
    const std::string base = layer->effect->getLayerBaseName();
    layer->name = type == kEffectTypeSyncPoint ? base : base + " Layer";
    if (type == kEffectTypePaint)
        mUIDirty = true;
    layer->allocThumbnails(getThumbnailBufferDesc(false));
    layer->allocSyncPoint();
    return layer;
}

SmartReference<Layer> LayerProject::createGroup()
{
    SmartReference<Layer> group(new Layer());
    group->name = "Group";
    // Every channel starts as pass-through; rasterizeToPaintLayer takes this setting off again
    // when a group turns into paint.
    std::fill(std::begin(group->blend), std::end(group->blend), uint32_t(Layer::kBlendPassThru));
    group->allocThumbnails(getThumbnailBufferDesc(false));
    mUIDirty = true;
    return group;
}

// The copy goes next to the original, in the mask stack or the colour stack according to where
// that one sits. The root has no parent and gives null.
SmartReference<Layer> LayerProject::duplicateLayer(Layer* layer)
{
    if (!layer || !layer->parent)
        return nullptr;
    SmartReference<Layer> copy = layer->clone();
    Layer* parent = layer->parent;
    if (layer->isMaskChild())
        parent->addMaskChild(copy, layer);
    else
        parent->addColorChild(copy, layer);
    // The parent may refuse the copy, which the unchanged parent pointer shows; the copy is then
    // freed on return.
    if (copy->parent != parent)
        return nullptr;
    LayerUtil::giveUniqueName(copy.get());
    copy->readFinalize();
    copy->sceneReadFinalize(Serializer::HintCopyPaste);
    mUIDirty = true;
    return copy;
}

// `reference` becomes the parent, not a sibling. A type of 0 asks for a group, any other value for
// a layer with that effect. Null means that nothing was added.
Layer* LayerProject::addChild(Layer* reference, uint32_t type, bool asMask)
{
    History::setUndoHint("Add Layer");
    if (!reference)
        return nullptr;
    const SmartReference<Layer> layer = type ? createLayer(type) : createGroup();
    if (!layer)
        return nullptr;
    reference->maskMode = asMask;
    // Two flags open a layer in the tree: groupExpanded for the colour children of an ordinary
    // group, expand for masks, for the root and for layers that are not groups.
    if (!reference->isGroup() || asMask || reference->isRoot())
        reference->expand = true;
    else
        reference->groupExpanded = true;
    if (asMask)
        reference->addMaskChild(layer, nullptr);
    else
        reference->addColorChild(layer, nullptr);
    // A sync-point layer takes no children: nothing was added.
    if (layer->parent != reference)
        return nullptr;
    clearSelection();
    select(layer.get());
    layer->hierarchyFinalize();
    mUIDirty = true;
    return layer.get();
}

Layer* LayerProject::guiAddChild(uint32_t type, bool asMask)
{
    Layer* made = addChild(getActiveLayer(), type, asMask);
    // A new layer changes the stack without any layer's content changing.
    if (made)
        recomposite(true, "layer added");
    return made;
}

void LayerProject::guiInsertLayer(const SmartReference<Layer>& layer)
{
    if (!layer)
        return;
    Layer* active = getActiveLayer();
    // Three places are tried: beside the active layer, beside its hidden parent if it has one, or
    // under the root. Inserting beside a masked carve group itself would put the new layer inside
    // the hidden parent and so under its mask.
    if (active && active->parent && !active->hasCarveGroupRegularMask())
        active->parent->addChild(layer, active);
    else if (active && active->parent && active->parent->parent)
        // Next to the hidden parent that stands for the carve group in the tree.
        active->parent->parent->addChild(layer, active->parent);
    else
        mRoot->addChild(layer, nullptr);
    // The chosen parent can turn the layer down; the root's colour stack is the fallback.
    if (!layer->parent)
        mRoot->addColorChild(layer, nullptr);
    clearSelection();
    select(layer.get());
    layer->hierarchyFinalize();
    LayerUtil::giveUniqueName(layer.get());
    mUIDirty = true;
}

// The entry point for a new layer with an effect: it makes, inserts, names and recomposites it,
// and for decals and paint also asks for the matching tool if a handler is set.
Layer* LayerProject::guiAddContentLayer(uint32_t type)
{
    const SmartReference<Layer> layer = createLayer(type);
    if (!layer)
        return nullptr;
    History::forceUndoHint(("Add " + layer->effect->getLayerBaseName() + " Layer").c_str());
    guiInsertLayer(layer);
    recomposite(true, "layer added");
    if (toolRequested && (type == kEffectTypeDecal || type == kEffectTypePaint))
        toolRequested(type == kEffectTypeDecal ? kDecalTool : kLayerPaintTool);
    LayerUtil::giveUniqueName(layer.get());
    return layer.get();
}

Layer* LayerProject::guiAddDecalLayer(const std::string& path)
{
    Layer* layer = guiAddContentLayer(kEffectTypeDecal);
    // An unreadable brush is logged, and the layer is still returned; null only means that no
    // layer was made.
    if (layer && layer->effect && !layer->effect->loadFromBrush(path))
        Log::warning("Decal layer: the brush \"%s\" could not be read; the layer keeps the decal's defaults",
                     path.c_str());
    return layer;
}

Layer* LayerProject::guiAddFillLayer(Material* material)
{
    if (!material)
        return nullptr;
    const std::string& materialName = material->name;
    // Materials are matched by name, both among the linked objects and among the names kept as
    // text. A name found in either list means there is nothing to add, and null is returned.
    const bool linked =
        std::any_of(linkedMaterials.begin(), linkedMaterials.end(),
                    [&](const Material* m) { return m && m->name == materialName; }) ||
        std::find(linkedMaterialNames.begin(), linkedMaterialNames.end(), materialName) != linkedMaterialNames.end();
    if (linked)
        return nullptr;
    Layer* layer = guiAddContentLayer(kEffectTypeFill);
    if (!layer)
        return nullptr;
    layer->effect->setMaterial(material);
    layer->name = materialName;
    // Replaces the hint that guiAddContentLayer has already forced for this edit.
    History::forceUndoHint(("Add Fill Layer: " + materialName).c_str());
    return layer;
}

Layer* LayerProject::addGroup(const std::vector<Layer*>& listed, bool moveInto)
{
    // Layers moved into the group keep their order in the tree, not the selection's.
    std::vector<Layer*> layers = listed;
    // Without moveInto the given order stands, and the last layer listed decides where the group
    // goes. With it, the layer that comes last in the tree decides.
    if (moveInto)
        std::stable_sort(layers.begin(), layers.end(), [](const Layer* a, const Layer* b) {
            return LayerUtil::getTraversalIndex(a) < LayerUtil::getTraversalIndex(b);
        });
    const SmartReference<Layer> group = createGroup();
    Layer* last = layers.empty() ? nullptr : layers.back();
    Layer* parent = last ? last->parent : nullptr;
    // Reached with an empty list and also when the last layer is the root, which has no parent to
    // put a sibling into.
    if (!parent)
        mRoot->addChild(group, nullptr);
    else if (last->isMaskChild())
        parent->addMaskChild(group, last);
    else
        parent->addColorChild(group, last);
    if (!group->parent)
        return nullptr;
    if (moveInto)
        // Last first, each to the front: the group holds them in their order.
        for (auto l = layers.rbegin(); l != layers.rend(); ++l)
            if (*l && *l != group.get() && !(*l)->isRoot())
                group->addColorChild(SmartReference<Layer>(*l), group.get());
    group->hierarchyFinalize();
    if (moveInto)
        group->groupExpanded = true;
    LayerUtil::giveUniqueName(group.get());
    return group.get();
}

Layer* LayerProject::guiAddGroup(bool moveInto, bool carve)
{
    History::setUndoHint(carve ? "Add Carve Group" : "Add Layer Group");
    const std::vector<Layer*> selection = LayerUtil::selectionOf(*this);
    // The group is built from the filtered list, but whether layers may move into it is asked of
    // the whole selection. If they may not, an empty group is still added.
    Layer* group = addGroup(LayerUtil::justTheParents(selection), moveInto && LayerUtil::layersCanBeGrouped(selection));
    mUIDirty = true;
    checkIntegrity(true);
    return group;
}

Layer* LayerProject::guiAddCarveGroup(bool moveInto)
{
    Layer* group = guiAddGroup(moveInto, true);
    if (!group)
        return nullptr;
    group->name = "Carve Group";
    // guiAddGroup has made an ordinary group; what turns it into a carve group is the effect in
    // its mask slot. Any earlier effect is detached from its owner first.
    releaseEditEffect(group->maskEffect);
    group->maskEffect = makeEditEffect(kEffectTypeCarveGroupMask, group);
    if (group->maskEffect)
        group->maskEffect->updateChildrenLayers(false);
    group->maskMode = true;
    group->expand = true;
    return group;
}

Layer* LayerProject::wrapInCarveParent(Layer* layer)
{
    // The layer alone: a selection spread over several parents would leave it outside.
    Layer* group = addGroup({layer}, true);
    // The group can exist while the layer was refused by it, so the layer's parent is checked as
    // well.
    if (!group || layer->parent != group)
        return nullptr;
    group->name = "HiddenCarveParentGroup";
    // The flag sits on the wrapped layer, not on the group: it says that the layer's ordinary mask
    // is kept by its parent.
    layer->carveRegularMask = true;
    checkIntegrity(true);
    return group;
}

// Gives the active layer a mask of the wanted kind. The two colour kinds add no child and only set
// the base colour, so they return null even when they succeed.
Layer* LayerProject::guiAddMaskChild(MaskDefault kind)
{
    Layer* active = getActiveLayer();
    if (!active || active->isRoot())
        return nullptr;
    History::setUndoHint(maskKindUndoName(kind));
    // The mask slot of a carve group is taken by the carving effect, so an ordinary mask needs the
    // hidden parent. Once that exists, later masks go straight to it.
    if (active->isCarveGroup() && !active->hasCarveGroupRegularMask()) {
        Layer* hidden = wrapInCarveParent(active);
        if (!hidden)
            return nullptr;
        // Mask editing moves from the carve group to the hidden parent, while the selection stays
        // on the layer the user sees.
        active->maskMode = false;
        hidden->maskMode = true;
        clearSelection();
        select(active);
    }
    const bool white = kind == kMaskPaintWhite || kind == kMaskColorWhite || kind == kMaskFillWhite;
    Layer* target = active->hasCarveGroupRegularMask() ? active->parent : active;
    Layer* mask = nullptr;
    if (kind == kMaskPaintWhite || kind == kMaskPaintBlack) {
        mask = addChild(target, kEffectTypePaint, true);
        // A selection made before the mask becomes its paint: black into a white mask,
        // white into a black one.
        if (mask && hasPixelSelection() && selectionIntoMask)
            selectionIntoMask(*this, *mask, kind == kMaskPaintWhite ? 0.0f : 1.0f);
    } else if (kind == kMaskFillWhite || kind == kMaskFillBlack) {
        mask = addChild(target, kEffectTypeFill, true);
        if (mask && mask->effect) {
            const float v = kind == kMaskFillWhite ? 1.0f : 0.0f;
            mask->effect->setColor(0, vec4(v, v, v, 1.0f));
        }
    }
    // An existing mask effect is kept and only recoloured below; the base colour effect is made
    // for a layer that has none.
    if (!target->maskEffect)
        target->maskEffect = makeEditEffect(kEffectTypeBaseColor, target);
    target->maskMode = true;
    if (target->maskEffect) {
        // The base under the mask children gets the same shade as the kind: kMaskFillBlack gives a
        // black fill over a black base.
        const float w = white ? 1.0f : 0.0f;
        target->maskEffect->setColor(0, vec4(w, w, w, 1.0f));
    }
    mUIDirty = true;
    return mask;
}

// Turns a carve group into an ordinary group or the other way round. In both directions an
// ordinary mask has to change places, because only the hidden parent can hold it while the group
// carves.
void LayerProject::guiConvertGroup(Layer* layer)
{
    if (!layer || !layer->isGroup() || layer->isRoot())
        return;
    if (layer->isCarveGroup()) {
        // These children belong to the carving, not to an ordinary mask, and have to be gone
        // before the hidden parent's mask moves in.
        while (!layer->maskChildren.empty())
            layer->removeChild(layer->maskChildren.back().get());
        releaseEditEffect(layer->maskEffect);
        layer->maskMode = false;
        if (layer->carveRegularMask) {
            Layer* hidden = layer->parent;
            layer->carveRegularMask = false;
            if (hidden && hidden->parent) {
                // The hidden parent's mask becomes the group's own again.
                Layer* above = hidden->parent;
                // Holds the hidden parent through removeChild below, where the tree may drop its
                // last reference.
                const SmartReference<Layer> keepHidden(hidden);
                // Mask first, then the group, then the empty parent: removing the hidden parent
                // any earlier would take the group and its mask along with it.
                moveMaskChildren(hidden, layer);
                above->addChild(SmartReference<Layer>(layer), hidden);
                deselect(hidden);
                above->removeChild(hidden);
            }
            layer->maskMode = !layer->maskChildren.empty();
        }
        layer->carveRegularMask = false;
        History::setUndoHint("Convert to Group");
    } else {
        releaseEditEffect(layer->maskEffect);
        const bool hadMask = !layer->maskChildren.empty();
        std::vector<SmartReference<Layer>> maskStack;
        if (hadMask) {
            // Wrapped before the carving effect is set, so the ordinary mask has somewhere to go.
            // If wrapping fails, the mask children are let go and the conversion carries on
            // without them.
            Layer* hidden = wrapInCarveParent(layer);
            if (hidden) {
                moveMaskChildren(layer, hidden);
                hidden->maskMode = true;
            } else {
                for (const SmartReference<Layer>& child : layer->maskChildren)
                    child->parent = nullptr;
                layer->maskChildren.clear();
            }
        }
        layer->maskEffect = makeEditEffect(kEffectTypeCarveGroupMask, layer);
        layer->maskMode = true;
        if (layer->maskEffect)
            layer->maskEffect->updateGradientData(true);
        History::setUndoHint("Convert to Carve Group");
    }
    mUIDirty = true;
}

// Moves the children of a group out to its own level and leaves them selected. An ordinary group
// is then deleted, whereas a carve group with a hidden parent stays, emptied, and only the parent
// goes.
void LayerProject::ungroup(Layer* group)
{
    if (!group || !group->isGroup() || group->isRoot())
        return;
    History::setUndoHint("Ungroup Layers");
    clearSelection();
    Layer* destination = group->parent;
    Layer* anchor = group;
    Layer* source = group;
    // The pair can be named from either side. Given the hidden parent, the children come from the
    // carve group inside it; given the carve group, they must land outside the hidden parent, so
    // anchor and destination move one level up.
    const bool hiddenParent = group->isCarveGroupRegularMask();
    const bool carveInHidden = !hiddenParent && group->hasCarveGroupRegularMask();
    if (hiddenParent) {
        source = group->colorChildren[0].get();
    } else if (carveInHidden) {
        anchor = group->parent;
        destination = destination ? destination->parent : nullptr;
    }
    if (!destination)
        return;
    // The carve group is moved further down and an ordinary group is deleted, so it is held until
    // the end.
    const SmartReference<Layer> keepSource(source);
    const bool asMask = source->isMaskChild();
    while (!source->colorChildren.empty()) {
        const SmartReference<Layer> child = source->colorChildren.back();
        select(child.get());
        if (asMask)
            destination->addMaskChild(child, anchor);
        else
            destination->addColorChild(child, anchor);
        // A refused child would come up as the last one again and the loop would not end.
        if (child->parent == source)
            break;
    }
    if (hiddenParent || carveInHidden) {
        // Read before the next call, which changes source->parent to the destination.
        Layer* hidden = source->parent;
        destination->addColorChild(keepSource, anchor);
        source->carveRegularMask = false;
        if (hidden && hidden != destination) {
            // With mask mode on, guiRemoveLayer could delete just the mask; switched off, it
            // removes the layer itself.
            hidden->maskMode = false;
            guiRemoveLayer(hidden);
        }
    } else {
        // The group goes whole, even while its mask is under edit.
        source->maskMode = false;
        guiRemoveLayer(source);
    }
    mUIDirty = true;
}

// Removes either the layer or just its mask. In mask mode the mask goes and the layer stays,
// except for carve groups and their hidden parents, which go whole. The root has no parent and is
// left alone.
void LayerProject::guiRemoveLayer(Layer* layer)
{
    if (!layer || !layer->parent)
        return;
    // Called while the tree is still intact, and before a mask deletion as well.
    if (layerRemoving)
        layerRemoving(*layer);
    if (!layer->maskMode || layer->isCarveGroup() || layer->isCarveGroupRegularMask()) {
        History::setUndoHint(("Delete Layer (" + layer->name + ")").c_str());
        // Nothing inside the removed subtree stays selected.
        const std::vector<Layer*> selection = LayerUtil::selectionOf(*this);
        for (Layer* selected : selection)
            if (layer->findDescendant(selected))
                deselect(selected);
        // May release the last reference to the layer, so callers that still need it must hold
        // one.
        layer->parent->removeChild(layer);
    } else {
        History::setUndoHint("Delete Mask");
        dropMaskOf(layer);
    }
    mUIDirty = true;
}

// Works on every selected layer, not on the active one alone.
void LayerProject::guiDeleteMaskStack()
{
    History::setUndoHint("Delete Mask");
    // A copy with references: ungroup clears the selection and selects other layers while this
    // loop runs.
    const std::vector<SmartReference<Layer>> selection = mSelection;
    for (const SmartReference<Layer>& layer : selection) {
        if (layer->hasCarveGroupRegularMask()) {
            layer->carveRegularMask = false;
            Layer* hidden = layer->parent;
            ungroup(hidden);
            guiRemoveLayer(hidden);
        } else {
            dropMaskOf(layer.get());
        }
    }
    // The selection is rebuilt from the copy, leaving out layers that are no longer in the tree.
    mSelection.clear();
    for (const SmartReference<Layer>& layer : selection)
        if (mRoot->findDescendant(layer.get()))
            select(layer.get());
    mUIDirty = true;
}

void LayerProject::guiDuplicateSelection()
{
    History::setUndoHint("Duplicate Layer");
    // Copies are gathered before the selection is touched. If none could be made, the old
    // selection stays as it was.
    std::vector<SmartReference<Layer>> copies;
    for (Layer* layer : LayerUtil::justTheParents(LayerUtil::selectionOf(*this)))
        if (SmartReference<Layer> copy = duplicateLayer(layer))
            copies.push_back(copy);
    if (!copies.empty()) {
        clearSelection();
        for (const SmartReference<Layer>& copy : copies)
            select(copy.get());
    }
    checkIntegrity(true);
}

void LayerProject::guiDeleteSelection()
{
    // The references keep the layers alive after they leave the tree; their names are still read
    // for the undo hints.
    std::vector<SmartReference<Layer>> listed;
    for (Layer* layer : LayerUtil::justTheParents(LayerUtil::selectionOf(*this)))
        if (!layer->isRoot())
            listed.emplace_back(layer);
    if (listed.empty())
        return;
    const auto isSelected = [this](const Layer* l) {
        return std::any_of(mSelection.begin(), mSelection.end(), [l](const auto& s) { return s.get() == l; });
    };
    SmartReference<Layer> next;
    // A single layer in mask mode normally loses just its mask, so it stays the selected one. If
    // it is removed after all, the check after the removal drops it.
    if (listed.size() == 1 && listed[0]->maskMode) {
        next = listed[0];
    } else {
        // Looks for the layer to select afterwards: the first unselected neighbour of a deleted
        // layer, the previous one before the next, and failing that an unselected parent.
        for (const SmartReference<Layer>& layer : listed) {
            Layer* prev = layer->getPrevSibling();
            Layer* after = layer->getNextSibling();
            if (prev && !isSelected(prev)) {
                next = SmartReference<Layer>(prev);
                break;
            }
            if (after && !isSelected(after)) {
                next = SmartReference<Layer>(after);
                break;
            }
        }
        for (size_t i = 0; !next && i < listed.size(); ++i)
            if (listed[i]->parent && !isSelected(listed[i]->parent))
                next = SmartReference<Layer>(listed[i]->parent);
    }
    for (const SmartReference<Layer>& layer : listed) {
        // With several layers selected whole layers are meant, so mask mode is switched off to
        // keep guiRemoveLayer from deleting only masks.
        if (listed.size() > 1)
            layer->maskMode = false;
        if (layer->isCarveGroupRegularMask()) {
            const SmartReference<Layer> carve = layer->colorChildren[0];
            // Asked before the flag is cleared and the hidden parent taken apart. It decides
            // whether the carve group itself goes or merely its mask.
            const bool maskWasSelected = carve->selectedCarveGroupRegularMask();
            carve->carveRegularMask = false;
            ungroup(layer.get());
            guiRemoveLayer(layer.get());
            if (maskWasSelected) {
                History::forceUndoHint("Delete Mask");
            } else {
                guiRemoveLayer(carve.get());
                // Forced after the removal, because ungroup and guiRemoveLayer set hints of their
                // own.
                History::forceUndoHint(("Delete Carve Group (" + carve->name + ")").c_str());
            }
            // The candidate may have been inside what was just removed; the carve group takes its
            // place if it survived.
            if (next && !mRoot->findDescendant(next.get()))
                next = mRoot->findDescendant(carve.get()) ? carve : nullptr;
        } else {
            const bool carve = layer->isCarveGroup();
            guiRemoveLayer(layer.get());
            if (carve)
                History::forceUndoHint(("Delete Carve Group (" + layer->name + ")").c_str());
            if (next && !mRoot->findDescendant(next.get()))
                next = nullptr;
        }
    }
    clearSelection();
    // Checked once more, since a later removal can take the candidate away. The root is not
    // selected as a replacement.
    if (next && !next->isRoot() && mRoot->findDescendant(next.get()))
        select(next.get());
    checkIntegrity(true);
    mUIDirty = true;
}

// Replaces the layer's effect by paint that looks the same, in three steps: render each channel
// with the old content, swap the effect, then copy the pictures in. Afterwards, as the options
// ask, children, masks or the rest of the mask stack are removed. Returns the same layer, or null
// if nothing was done.
Layer* LayerProject::rasterizeToPaintLayer(Layer* layer, const RasterizeOptions& options)
{
    if (!layer || layer->isRoot())
        return nullptr;
    if (options.maskOnly && !layer->isMaskDescendant())
        return nullptr;
    const BusyCursor busy;
    History::setUndoHint("Rasterize Layer");
    // Made before anything is changed, so a missing paint effect leaves the layer untouched.
    SmartReference<LayerEffect> paint = makeEditEffect(kEffectTypePaint, layer);
    if (!paint)
        return nullptr;
    const bool asMask = options.maskOnly || layer->isMaskDescendant();
    // Inside a mask stack only channel 0 is rendered; elsewhere it is every channel of the
    // project.
    const ChannelBitmask rendered = asMask ? ChannelBitmask(1u) : channels;
    // Every channel is rendered while the layer still has its content; the paint effect
    // takes the pictures over once it replaces that content.
    std::vector<std::pair<uint32_t, SmartReference<TextureResourceSet>>> pictures;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        if (!rendered.has(c))
            continue;
        Compositor::Config config;
        // The two bits are independent: channel 0 without the mask gives 1 | 2 = 3, any other
        // channel with the mask gives 0.
        config.flags = (options.includeMask ? 0u : 1u) | (c == 0 ? 2u : 0u);
        config.usePaintFormat = 0;
        SmartReference<TextureResourceSet> picture;
        bool made = false;
        if (mFinalCompositor) {
            // A layer of a mask stack rasterized by itself is its own picture: the whole
            // mask in it would count the stack's other layers and its base twice.
            const bool alone = c == 0 && asMask && !options.maskOnly;
            if (alone)
                config.isolateLayer = layer;
            if (c != 0 || alone) {
                // Rendered at full opacity: the paint layer keeps the layer's opacity and
                // applies it once more where it is composited.
                const float opacity = layer->opacity[c];
                layer->opacity[c] = 1.0f;
                made = mFinalCompositor->renderLayer(paintingTiles, nullptr, picture, *layer, uint32_t(c), config);
                // Put back whether or not the render succeeded. At opacity 0.5, a picture rendered
                // with it would end up at 0.25 once composited.
                layer->opacity[c] = opacity;
            } else if (layer->parent) {
                // Channel 0 outside the isolated case is the whole mask of the parent, rendered
                // from the parent rather than from this layer.
                made = mFinalCompositor->renderMask(paintingTiles, picture, *layer->parent, config);
            }
        }
        // A channel that could not be rendered is skipped, and the paint effect receives no
        // picture for it.
        if (made && picture)
            pictures.emplace_back(uint32_t(c), picture);
        // Pass-through is the group setting from createGroup; it is replaced even where no picture
        // was made.
        if (layer->blend[c] == Layer::kBlendPassThru)
            layer->blend[c] = 0;
    }
    releaseEditEffect(layer->effect);
    layer->effect = paint;
    layer->hierarchyFinalize();
    for (const auto& [channel, picture] : pictures)
        for (const SmartReference<TextureResource>& texture : picture->getEntries()) {
            // Textures carry their UDIM number; 0 is the first tile.
            const uint32_t number = !texture ? 0u : texture->getTile() == 0 ? 1001u : texture->getTile();
            if (number < 1001u)
                continue;
            // UDIM numbers count ten tiles to a row: 1012 - 1001 = 11 gives u = 1 and v = 1. The
            // check above keeps smaller numbers from wrapping round in this unsigned subtraction.
            const UDIMTile tile{int32_t((number - 1001u) % 10u), int32_t((number - 1001u) / 10u)};
            paint->copyBufferToChannel(channel, tile, channel == 0 ? texture : straightAlphaPicture(texture));
        }
    if (options.includeChildren) {
        const std::vector<Layer*> selection = LayerUtil::selectionOf(*this);
        for (Layer* selected : selection)
            if (selected != layer && layer->findDescendant(selected))
                deselect(selected);
        // The pictures were rendered while the children were still there, so they can go now.
        // Without includeChildren they stay below the paint layer.
        while (!layer->colorChildren.empty())
            layer->removeChild(layer->colorChildren.back().get());
    }
    if (options.includeMask)
        guiDeleteMaskStack();
    if (options.maskOnly && layer->parent) {
        Layer* parent = layer->parent;
        // A copy, because removeChild changes the parent's list while the loop walks it.
        const std::vector<SmartReference<Layer>> stack = parent->maskChildren;
        for (const SmartReference<Layer>& other : stack)
            if (other.get() != layer) {
                deselect(other.get());
                parent->removeChild(other.get());
            }
        layer->blend[0] = 0;
        // The picture is the whole stack, this layer's own weight in it included.
        layer->opacity[0] = 1.0f;
        // The base colour is already part of the picture, so the parent's mask effect goes back to
        // its reset colours.
        if (parent->maskEffect)
            parent->maskEffect->resetColors();
    }
    if (paletteRebuildRequested)
        paletteRebuildRequested();
    mUIDirty = true;
    return layer;
}

}  // namespace qorv
