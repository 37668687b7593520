/*
 * Flattens the tree below a root into an indexed array of nodes, then decides by the options which
 * nodes are exported and in what order. generateExportMap lays the nodes out in pre-order;
 * identifyUsedNodes then marks them and fills the child lists and the export order, so it has to
 * run second, as init does. The other methods answer questions about the finished arrays. Because
 * a parent's index is lower than its children's, a state can be passed down the tree in one
 * forward loop.
 */
#include "io/export/SceneExportMap.h"

#include "core/Log.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

namespace qorv {

namespace {

// Whether the map exports an object of this type under the options. The root is never
// asked: it becomes part of the export only as an ancestor.
bool exportMapWantsType(const SceneObject& object, const SceneExportMapOptions& options)
{
    // A type that is not listed is not exported for its own sake, but the parent chain of an
    // exported object can still bring it in.
    switch (object.getType()) {
    case fourCC("EXTO"):
    case fourCC("FOGO"):
    case fourCC("TTBL"):
    case fourCC("GRPO"):
    case fourCC("BDRO"): return true;
    case fourCC("CAMO"): return options.cameras;
    case fourCC("LITO"): return options.lights;
    // The cast relies on the type tag just matched. A mesh object whose mesh is null is left out.
    case fourCC("MSHO"): return options.models && static_cast<const MeshSceneObject&>(object).getMesh();
    case fourCC("SCAO"): return options.models;
    case fourCC("SKYO"): return options.skies;
    default: return false;
    }
}

}  // namespace

bool SceneExportMap::init(const SmartReference<SceneObject>& root)
{
    // A null root leaves nodes empty, which identifyUsedNodes reports as false; this is why the
    // warning below has to test root before reading its name.
    generateExportMap(root);
    if (!identifyUsedNodes()) {
        Log::warning("SceneExportMap::init !identifyUsedNodes with root object %s", root ? root->name.c_str() : "");
        return false;
    }
    return true;
}

void SceneExportMap::generateExportMap(const SmartReference<SceneObject>& root)
{
    // Dropping the old nodes also drops their flags and child lists, so the map can be built again
    // from another root.
    nodes.clear();
    exportIndices.clear();
    if (!root)
        return;
    // Two passes with explicit stacks: deep hierarchies never recurse.
    size_t count = 0;
    std::vector<SceneObject*> stack{root.get()};
    while (!stack.empty()) {
        SceneObject* object = stack.back();
        stack.pop_back();
        ++count;
        // Children are pushed last to first because the stack reverses them: for children A and B,
        // B goes in first, so A and all below it are visited before B.
        for (auto child = object->children.rbegin(); child != object->children.rend(); ++child)
            if (*child)
                stack.push_back(child->get());
    }
    // Sizing the array once after counting means no node is moved while the second pass fills it.
    // Both passes must skip the same null children, or the count would not match.
    nodes.resize(count);
    // Runs in step with the object stack: each entry is the index of the parent of the object at
    // the same depth. The starting 0 makes the root its own parent, which is how the upward walks
    // recognise the top.
    std::vector<uint32_t> parents{0};
    stack.assign(1, root.get());
    uint32_t i = 0;
    while (!stack.empty()) {
        SceneObject* object = stack.back();
        stack.pop_back();
        const uint32_t parent = parents.back();
        parents.pop_back();
        SceneExportNode& node = nodes[i];
        node.object = SmartReference<SceneObject>(object);
        node.worldTransform = object->getWorldTransform();
        node.parent = parent;
        node.exportIndex = i;
        for (auto child = object->children.rbegin(); child != object->children.rend(); ++child)
            if (*child) {
                stack.push_back(child->get());
                parents.push_back(i);
            }
        ++i;
    }
}

bool SceneExportMap::nodeHidden(uint32_t index) const
{
    // Its own choice or the state the tree handed down; ancestors are added by the caller.
    const SceneObject* object = nodes[index].object.get();
    return object->hidden || (object->flags & SceneObject::FlagHidden);
}

// Appends to the child lists and the export order without clearing them, so it may run once per
// generateExportMap.
bool SceneExportMap::identifyUsedNodes()
{
    const uint32_t n = (uint32_t)nodes.size();
    if (n == 0)
        return false;

    bool selection = false;
    if (options.selectedOnly) {
        const Scene* scene = nodes[0].object->scene;
        const std::vector<SmartReference<SceneObject>>* selected = scene ? &scene->selection : nullptr;
        // An empty selection, or a root without a scene, counts as no selection, and everything
        // the options allow is exported.
        if (selected && !selected->empty()) {
            selection = true;
            for (const SmartReference<SceneObject>& object : *selected)
                for (uint32_t k = 0; k < n; ++k)
                    if (nodes[k].object.get() == object.get()) {
                        nodes[k].selected = true;
                        // A sub-mesh is not exported by itself, so selecting one selects the mesh
                        // object above it.
                        if (options.models && object->getType() == fourCC("SMHO"))
                            nodes[nodes[k].parent].selected = true;
                        break;
                    }
            // One pass is enough: the parent comes earlier in the array, so its mark is final when
            // the child reads it.
            for (uint32_t k = 1; k < n; ++k)
                if (nodes[nodes[k].parent].selected)
                    nodes[k].selected = true;
        }
    }

    // Hidden by its own flag or below a hidden node.
    std::vector<char> hidden(n, 0);
    hidden[0] = nodeHidden(0);
    for (uint32_t k = 1; k < n; ++k)
        hidden[k] = nodeHidden(k) || hidden[nodes[k].parent];

    // Starts below the root, which can be flagged only by the walk up from an exported object.
    // That walk also flags ancestors whose type the options leave out.
    for (uint32_t k = 1; k < n; ++k) {
        if (!options.includeHidden && hidden[k])
            continue;
        if (selection && !nodes[k].selected)
            continue;
        if (!exportMapWantsType(*nodes[k].object, options))
            continue;
        nodes[k].flaggedForExport = true;
        // Without a selection every exported object keeps its parent chain; with one, a
        // selected object hangs below its nearest exported ancestor.
        if (!selection)
            flagNodeToRootForExport(k);
    }

    // Needs its own loop after all flags are final, since getNextValidParent stops at flagged
    // nodes. Nodes that are not exported are listed too, and those without an exported ancestor
    // land in the root's list even if the root is not exported.
    for (uint32_t k = 1; k < n; ++k) {
        nodes[nodes[k].parent].children.push_back(k);
        nodes[getNextValidParent(nodes[k].parent)].exportChildren.push_back(k);
    }

    // Nodes that are not exported keep their node index in exportIndex, so check flaggedForExport
    // before reading it as an export position.
    for (uint32_t k = 0; k < n; ++k)
        if (nodes[k].flaggedForExport) {
            nodes[k].exportIndex = (uint32_t)exportIndices.size();
            exportIndices.push_back(k);
        }
    return true;
}

void SceneExportMap::flagNodeToRootForExport(uint32_t index)
{
    const uint32_t n = (uint32_t)nodes.size();
    if (index < n) {
        // At most n steps: a parent chain that loops cannot hang the walk.
        for (uint32_t step = 0; step < n; ++step) {
            nodes[index].flaggedForExport = true;
            if (nodes[index].parent == index)
                return;
            index = nodes[index].parent;
        }
    }
    Log::warning("SceneExportMap::flagNodeToRootForExport - circular hierarchy exceeds max steps %u", n);
}

// A result of 0 is ambiguous: the root may be exported or nothing was found. Where that matters,
// check the root's flag.
uint32_t SceneExportMap::getNextValidParent(uint32_t index) const
{
    const uint32_t n = (uint32_t)nodes.size();
    for (uint32_t step = 0; index < n && step < n; ++step) {
        if (nodes[index].flaggedForExport)
            return index;
        if (nodes[index].parent == index)
            return 0;
        index = nodes[index].parent;
    }
    return 0;
}

// Unlike reading the transform of the node getNextValidParent returns, this never yields the
// transform of a root that is not exported.
matrix SceneExportMap::getNextParentTransform(uint32_t index) const
{
    const uint32_t n = (uint32_t)nodes.size();
    for (uint32_t step = 0; index < n && step < n; ++step) {
        if (nodes[index].flaggedForExport)
            return nodes[index].worldTransform;
        if (nodes[index].parent == index)
            return matrix();
        index = nodes[index].parent;
    }
    return matrix();
}

matrix SceneExportMap::getLocalTransform(uint32_t index) const
{
    if (index >= nodes.size()) {
        Log::warning("SceneExportMap::getLocalTransform - index exceeds total %u", index);
        return matrix();
    }
    // The root's parent is itself: the search then finds the root (when exported) and
    // its local transform is the identity relative to itself. Any node without an
    // exported ancestor keeps its world transform.
    matrix parent = getNextParentTransform(nodes[index].parent);
    // Parent at (10, 0, 0) and node at (10, 2, 0) in the world: the inverse moves by -10 in x,
    // leaving (0, 2, 0) as the local position.
    parent.invert();
    return parent.mul44(nodes[index].worldTransform);
}

SceneObject* SceneExportMap::requestSceneObject(uint32_t exportPosition) const
{
    if (exportPosition >= exportIndices.size()) {
        Log::warning("SceneExportMap::requestSceneObject - export index %u exceeds total %zu", exportPosition,
                     exportIndices.size());
        return nullptr;
    }
    const uint32_t node = exportIndices[exportPosition];
    // Both arrays are public, so the stored index is checked as well before it is used.
    if (node >= nodes.size()) {
        Log::warning("SceneExportMap::requestSceneObject - index %u exceeds total %zu", node, nodes.size());
        return nullptr;
    }
    return nodes[node].object.get();
}

}  // namespace qorv
