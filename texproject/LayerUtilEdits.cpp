/*
 * Answers questions about the selected project's layers and runs the merge and rasterize commands.
 * Most queries start from LayerProject::selected and give null or false when there is none. The
 * can... methods look at the current selection without changing it, so a caller can ask them
 * first; merging then groups the selected layers, turns the group into a paint layer and leaves it
 * as the selection.
 */
#include "texproject/LayerUtil.h"

#include "scene/History.h"
#include "scene/Scene.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qorv {

namespace {

bool isPaintLayer(const Layer* layer) { return layer->getType() == kEffectTypePaint; }

// The one selected layer of the selected project, or null.
Layer* soleSelectedLayer()
{
    const LayerProject* project = LayerProject::selected;
    if (!project || project->getSelectedLayers().size() != 1)
        return nullptr;
    return project->getSelectedLayers()[0].get();
}

// The layer itself is not counted: a root gives 0, its direct child 1.
uint32_t ancestorCount(const Layer* layer)
{
    uint32_t count = 0;
    for (const Layer* p = layer->parent; p; p = p->parent)
        ++count;
    return count;
}

// Takes the visible adjustments that need their neighbours and come later in the list than "from".
// The flag is updated after the test, so "from" itself is left out; if it is not in the list,
// nothing is added.
void collectNonatomicAbove(const std::vector<SmartReference<Layer>>& list, const Layer* from,
                           std::vector<Layer*>& out)
{
    bool after = false;
    for (const SmartReference<Layer>& sibling : list) {
        // The layer kind is tested before its effect is used, so the effect is touched only on
        // adjustment layers.
        if (after && sibling->isAdjustmentLayer() && sibling->effect->needsNeighbours() && sibling->visible)
            out.push_back(sibling.get());
        after = after || sibling.get() == from;
    }
}

}  // namespace

std::vector<LayerProject*> LayerUtil::getAllProjects(const Scene* scene)
{
    std::vector<LayerProject*> projects;
    if (!scene || !scene->root)
        return projects;
    std::vector<SceneObject*> painters;
    scene->findObjectsByType(painters, PainterSceneObject::kType);
    for (SceneObject* object : painters)
        projects.push_back(static_cast<PainterSceneObject*>(object)->getProject());
    return projects;
}

// One invisible layer on the way up is enough, even if the owner itself is visible. A null owner
// counts as not hidden.
bool LayerUtil::effectIsHidden(const Layer* owner)
{
    for (const Layer* layer = owner; layer; layer = layer->getParent())
        if (!layer->visible)
            return true;
    return false;
}

EffectRasterized* LayerUtil::asRasterizedEffect(LayerEffect* effect) { return effect ? effect->asRasterized() : nullptr; }

// Null until something installs a cast; until then asPaintEffect gives null even for a paint
// effect.
EffectPaint* (*LayerUtil::PaintCastHook)(LayerEffect* effect) = nullptr;

EffectPaint* LayerUtil::asPaintEffect(LayerEffect* effect)
{
    return effect && effect->getType() == kEffectTypePaint && PaintCastHook ? PaintCastHook(effect) : nullptr;
}

Layer* LayerUtil::getEditorLayer()
{
    return LayerProject::selected ? LayerProject::selected->getActiveLayer() : nullptr;
}

LayerEffect* LayerUtil::getEditorEffect()
{
    const LayerProject* project = LayerProject::selected;
    if (!project)
        return nullptr;
    // An effect made active explicitly wins. Otherwise the active layer decides: its mask effect
    // in mask mode or for a carve group, its content effect in the other cases, and either may be
    // null.
    if (LayerEffect* active = project->getActiveEffect())
        return active;
    const Layer* layer = project->getActiveLayer();
    if (!layer)
        return nullptr;
    return layer->maskMode || layer->isCarveGroup() ? layer->maskEffect.get() : layer->effect.get();
}

bool LayerUtil::submeshIsPaintable(uint64_t subMeshId)
{
    return subMeshId && LayerProject::selected && LayerProject::selected->hasMesh(subMeshId);
}

const PaintingTile* LayerUtil::getPaintingTileForUDIM(const LayerProject* project, const UDIMTile& tile)
{
    if (!project || tile == UDIMTile::npos)
        return nullptr;
    for (const PaintingTile& painting : project->getPaintingTiles())
        if (painting.tile == tile)
            return &painting;
    return nullptr;
}

bool LayerUtil::selectedLayersContainsSyncPoints()
{
    const LayerProject* project = LayerProject::selected;
    if (!project)
        return false;
    const auto& selection = project->getSelectedLayers();
    return std::any_of(selection.begin(), selection.end(), [](const auto& l) { return l->isSyncPoint(); });
}

std::vector<Layer*> LayerUtil::getNonatomicAdjustments(const Layer* layer)
{
    std::vector<Layer*> found;
    if (!layer)
        return found;
    const Layer* from = layer;
    bool first = true;
    // Climbs from the layer to the root and searches one sibling list at each level, so the
    // nearest adjustments come first. For the layer itself the list depends on whether it is a
    // mask child; further up it is the colour list.
    for (const Layer* parent = layer->parent; parent; from = parent, parent = parent->parent, first = false)
        collectNonatomicAbove(first && from->isMaskChild() ? parent->maskChildren : parent->colorChildren, from,
                              found);
    return found;
}

bool LayerUtil::canRasterizeSolo()
{
    const Layer* layer = soleSelectedLayer();
    return layer && !isPaintLayer(layer) && !layer->isAdjustmentLayer() && !layer->isGroup() && !layer->isSyncPoint();
}

bool LayerUtil::canRasterizeWithChildren()
{
    const Layer* layer = soleSelectedLayer();
    // Groups are allowed here, unlike in canRasterizeSolo. A paint layer qualifies only with
    // colour children, since alone it is already in the form rasterizing would give.
    return layer && !layer->isAdjustmentLayer() && !layer->isSyncPoint() &&
           !(isPaintLayer(layer) && layer->colorChildren.empty());
}

bool LayerUtil::canMergeSelected()
{
    const LayerProject* project = LayerProject::selected;
    return project && project->getSelectedLayers().size() >= 2 && selectedLayersCanBeGrouped();
}

bool LayerUtil::canRasterizeMask()
{
    const Layer* layer = soleSelectedLayer();
    if (!layer || layer->isSyncPoint() || layer->maskChildren.empty())
        return false;
    // A lone paint mask is already rasterized: [paint] gives false, while [fill] and [paint, fill]
    // give true.
    return !isPaintLayer(layer->maskChildren[0].get()) || layer->maskChildren.size() > 1;
}

Layer* LayerUtil::mergeSelectedLayers()
{
    LayerProject* project = LayerProject::selected;
    History::setUndoHint("Merge Layers");
    if (!project)
        return nullptr;
    std::string name = "Merge Result";
    uint32_t bestDepth = 99;
    for (const SmartReference<Layer>& layer : project->getSelectedLayers()) {
        const uint32_t depth = ancestorCount(layer.get());
        // Strictly less, so the first selected layer wins a tie: depths 3, 1, 1 give the name of
        // the second layer. "Merge Result" stays when nothing shallower than 99 is selected. The
        // name is picked before grouping, while the selection is still the user's.
        if (depth < bestDepth) {
            bestDepth = depth;
            name = layer->name;
        }
    }
    Layer* group = project->guiAddGroup(true, false);
    if (!group)
        return nullptr;
    group->name = name;
    LayerProject::RasterizeOptions withChildren;
    withChildren.includeChildren = true;
    // Includes the children, because the group has no content of its own: the picture comes from
    // the layers inside it.
    project->rasterizeToPaintLayer(group, withChildren);
    project->clearSelection();
    project->select(group);
    return group;
}

void LayerUtil::rasterizeLayerMask(Layer* layer)
{
    if (!layer || layer->maskChildren.empty() || !LayerProject::selected)
        return;
    History::setUndoHint("Rasterize Mask");
    LayerProject::RasterizeOptions asMask;
    asMask.maskOnly = true;
    // The first mask child is passed, not the layer itself; together with maskOnly this aims the
    // work at the mask stack.
    LayerProject::selected->rasterizeToPaintLayer(layer->maskChildren[0].get(), asMask);
}

}  // namespace qorv
