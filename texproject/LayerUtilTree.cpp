/*
 * Walks layer trees to number layers, find them, collect them and give them unique names. Two
 * kinds of walk are used and must not be mixed up. The traversal index follows only the list a
 * layer currently shows, masks or colours, so it changes with maskMode. Searches by UID or name,
 * collecting and colour tagging go through both lists and ignore maskMode. The recursive helpers
 * borrow raw pointers from a tree that must not change meanwhile.
 */
#include "texproject/LayerUtil.h"

#include "texproject/Layer.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qorv {

namespace {

const std::vector<SmartReference<Layer>>& walkedChildren(const Layer* layer)
{
    return layer->maskMode ? layer->maskChildren : layer->colorChildren;
}

const Layer* treeRootOf(const Layer* layer)
{
    while (layer->parent)
        layer = layer->parent;
    return layer;
}

// Counts down through the tree, parent before children. With root children A (holding B) and C,
// index 3 drops to 2 at A, 1 at B and 0 at C, which is the layer found.
bool findFromWalkIndex(Layer*& out, const Layer* node, int32_t& counter)
{
    for (const SmartReference<Layer>& child : walkedChildren(node)) {
        if (--counter == 0) {
            out = child.get();
            return true;
        }
        if (findFromWalkIndex(out, child.get(), counter))
            return true;
    }
    return false;
}

// Only the excepted layer's own name is skipped; its children are still compared.
bool treeHoldsName(const Layer* node, const Layer* except, const std::string& name)
{
    if (node != except && node->name == name)
        return true;
    for (const auto* list : {&node->colorChildren, &node->maskChildren})
        for (const SmartReference<Layer>& child : *list)
            if (treeHoldsName(child.get(), except, name))
                return true;
    return false;
}

// A layer already listed is not added twice, so passing both a group and its child is fine.
void gatherLayerWithChildren(std::vector<Layer*>& list, Layer* layer)
{
    if (std::find(list.begin(), list.end(), layer) == list.end())
        list.push_back(layer);
    for (const auto* children : {&layer->colorChildren, &layer->maskChildren})
        for (const SmartReference<Layer>& child : *children)
            gatherLayerWithChildren(list, child.get());
}

}  // namespace

// The counter goes up by one for each layer visited, parent before children, and stops at the
// match. After a failed search it holds the number of layers passed, so it means something only
// when true is returned.
bool LayerUtil::getIndex(const Layer* layer, const Layer* node, int32_t& counter)
{
    if (!layer || !node) {
        counter = -1;
        return false;
    }
    for (const SmartReference<Layer>& child : walkedChildren(node)) {
        ++counter;
        if (child.get() == layer || getIndex(layer, child.get(), counter))
            return true;
    }
    return false;
}

int32_t LayerUtil::getTraversalIndex(const Layer* layer)
{
    if (!layer)
        return -1;
    if (!layer->parent)
        return 0;
    int32_t counter = 0;
    // A layer in a list its parent does not currently show, such as a mask child while maskMode is
    // off, is not reached and gives -1.
    return getIndex(layer, treeRootOf(layer), counter) ? counter : -1;
}

bool LayerUtil::findFromTraversalIndex(int32_t index, Layer*& outLayer, const Layer* anyLayer)
{
    outLayer = nullptr;
    if (index < 0 || !anyLayer)
        return false;
    int32_t counter = index;
    return findFromWalkIndex(outLayer, treeRootOf(anyLayer), counter);
}

Layer* LayerUtil::findLayerFromUID(uint64_t uid, Layer* layer)
{
    if (!layer)
        return nullptr;
    if (layer->uid == uid)
        return layer;
    for (const auto* list : {&layer->colorChildren, &layer->maskChildren})
        for (const SmartReference<Layer>& child : *list)
            if (Layer* found = findLayerFromUID(uid, child.get()))
                return found;
    return nullptr;
}

// Drops layers that an ancestor in the list already covers: a group, its child and an unrelated
// layer give the group and the unrelated layer. A carve group's regular mask is replaced by its
// parent first, so the parent is what gets tested.
std::vector<Layer*> LayerUtil::justTheParents(const std::vector<Layer*>& layers)
{
    std::vector<Layer*> result;
    for (size_t i = 0; i < layers.size(); ++i) {
        Layer* layer = layers[i];
        if (!layer)
            continue;
        if (layer->hasCarveGroupRegularMask() && layer->parent)
            layer = layer->parent;
        bool contained = false;
        for (size_t j = 0; j < layers.size() && !contained; ++j)
            contained = j != i && layers[j] && layers[j]->isAncestorOf(layer);
        if (!contained)
            result.push_back(layer);
    }
    return result;
}

// Layers can be grouped when those left by justTheParents share one parent. An empty list gives
// true, and front() is then never reached because all_of has nothing to call the lambda on.
bool LayerUtil::layersCanBeGrouped(const std::vector<Layer*>& layers)
{
    const std::vector<Layer*> parents = justTheParents(layers);
    return std::all_of(parents.begin(), parents.end(),
                       [&](const Layer* l) { return l->parent == parents.front()->parent; });
}

bool LayerUtil::selectedLayersCanBeGrouped()
{
    return LayerProject::selected && layersCanBeGrouped(selectionOf(*LayerProject::selected));
}

std::vector<Layer*> LayerUtil::alsoTheChildren(const std::vector<Layer*>& layers)
{
    std::vector<Layer*> list;
    for (Layer* layer : layers)
        if (layer)
            gatherLayerWithChildren(list, layer);
    return list;
}

void LayerUtil::setLayerColorRecursively(Layer* layer, uint8_t colorTag)
{
    if (!layer)
        return;
    layer->colorTag = colorTag;
    for (const auto* list : {&layer->colorChildren, &layer->maskChildren})
        for (const SmartReference<Layer>& child : *list)
            setLayerColorRecursively(child.get(), colorTag);
}

void LayerUtil::giveUniqueName(Layer* layer)
{
    if (!layer)
        return;
    const Layer* root = treeRootOf(layer);
    if (!treeHoldsName(root, layer, layer->name))
        return;
    // "Fill Layer 3" counts on from 3; "Fill Layer" starts at 2.
    std::string base = layer->name;
    uint32_t number = 2;
    const size_t space = base.find_last_of(' ');
    // The suffix must be one to eight digits, which always fits 32 bits. A longer number counts as
    // part of the name and gets a new suffix after it.
    if (space != std::string::npos && space + 1 < base.size() && space + 10 > base.size() &&
        std::all_of(base.begin() + ptrdiff_t(space) + 1, base.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        number = uint32_t(std::stoul(base.substr(space + 1))) + 1;
        base.resize(space);
    }
    std::string candidate;
    // Tries numbers upwards until one is free: with "Fill Layer 3" and "Fill Layer 4" both taken,
    // the layer becomes "Fill Layer 5".
    do
        candidate = base + " " + std::to_string(number++);
    while (treeHoldsName(root, layer, candidate));
    layer->name = candidate;
}

// Copies the selection in its order as borrowed pointers, so the list does not keep the layers
// alive.
std::vector<Layer*> LayerUtil::selectionOf(const LayerProject& project)
{
    std::vector<Layer*> layers;
    for (const SmartReference<Layer>& layer : project.getSelectedLayers())
        layers.push_back(layer.get());
    return layers;
}

}  // namespace qorv
