/*
 * Pairs mesh objects by the endings of their names and turns the pairs into input for the bake
 * engine. groups() runs first: it indexes the "_high" objects by base name, then walks the "_low"
 * ones and builds a group for those with both a partner and sub-meshes. Its result goes to desc(),
 * which joins the world bounds of the paired objects and fills in the output settings. Both read
 * the scene's traceable scene, so that has to be up to date before either call.
 */
#include "bake/BakerSceneHarness.h"

#include "core/AxisBounds.h"
#include "core/Log.h"
#include "render/TraceableMesh.h"
#include "render/TraceableScene.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <map>

namespace qorv {

namespace {

// The strict comparison rejects a text that is nothing but the ending, so an object named just
// "_low" never yields an empty base name.
bool bakerHarnessEndsWith(const std::string& text, const char* ending) {
    const size_t n = std::char_traits<char>::length(ending);
    return text.size() > n && text.compare(text.size() - n, n, ending) == 0;
}

// The traced view of the object in the scene's traceable scene, or null.
const TraceableMesh* bakerHarnessTraceView(const Scene& scene, const MeshSceneObject& object) {
    const TraceableScene* traced = scene.getTraceableScene();
    if (!traced)
        return nullptr;
    for (size_t i = 0; i < traced->meshCount(); ++i) {
        const TraceableMesh* view = traced->getMesh(i).mesh;
        // The match is by the address of the renderable, so two objects of the same name are not
        // confused here.
        if (view && view->getRenderable() == &object.getRenderable())
            return view;
    }
    return nullptr;
}

}  // namespace

std::vector<BakerGroup> BakerSceneHarness::groups(const Scene& scene, float offsetMin, float offsetMax) {
    std::vector<SceneObject*> meshes;
    scene.findObjectsByType(meshes, MeshSceneObject::kType);
    // Keyed by base name: "Rock_high" loses its 5 last characters and is stored as "Rock". If two
    // objects share a name, the later one in the scene's order replaces the earlier.
    std::map<std::string, MeshSceneObject*> highs;
    for (SceneObject* object : meshes)
        if (bakerHarnessEndsWith(object->name, "_high"))
            highs[object->name.substr(0, object->name.size() - 5)] = static_cast<MeshSceneObject*>(object);
    std::vector<BakerGroup> groups;
    for (SceneObject* object : meshes) {
        if (!bakerHarnessEndsWith(object->name, "_low"))
            continue;
        auto* low = static_cast<MeshSceneObject*>(object);
        const std::string base = object->name.substr(0, object->name.size() - 4);
        auto high = highs.find(base);
        if (high == highs.end()) {
            Log::warn("bake: \"%s\" has no \"%s_high\" to bake from", object->name.c_str(), base.c_str());
            continue;
        }
        BakerGroup group;
        group.offsetMin = offsetMin;
        group.offsetMax = offsetMax;
        for (const auto& child : low->children)
            if (child && child->getType() == SubMeshSceneObject::kType)
                group.destinations.push_back(static_cast<SubMeshSceneObject*>(child.get()));
        // A low object without sub-meshes has nothing to receive a map and is dropped without a
        // warning, unlike one without a partner.
        if (group.destinations.empty())
            continue;
        // A partner that has no traced view still leaves a group, with its source list empty.
        if (const TraceableMesh* view = bakerHarnessTraceView(scene, *high->second))
            group.sources.push_back(view);
        // The mask lists run parallel to the destinations, one entry each, and hold no masks here.
        group.offsetMasks.resize(group.destinations.size());
        group.directionMasks.resize(group.destinations.size());
        groups.push_back(std::move(group));
    }
    return groups;
}

BakerDesc BakerSceneHarness::desc(const Scene& scene, const std::vector<BakerGroup>& groups,
                                  const std::string& outputPath, uint32_t width, uint32_t height) {
    BakerDesc desc;
    desc.traceScene = scene.getTraceableScene();
    desc.outputPath = outputPath;
    desc.width = width;
    desc.height = height;
    AxisBounds bounds;
    // Marks whether bounds holds a real box yet. The first box is taken as it is, so the default
    // value of AxisBounds never widens the result.
    bool any = false;
    auto grow = [&](const AxisBounds& b) {
        bounds = any ? AxisBounds(vec3(std::min(bounds.min.x, b.min.x), std::min(bounds.min.y, b.min.y),
                                       std::min(bounds.min.z, b.min.z)),
                                  vec3(std::max(bounds.max.x, b.max.x), std::max(bounds.max.y, b.max.y),
                                       std::max(bounds.max.z, b.max.z)))
                     : b;
        any = true;
    };
    for (const BakerGroup& group : groups) {
        // An object with several sub-meshes is added once for each, which does not change the
        // union.
        for (SubMeshSceneObject* destination : group.destinations)
            if (const MeshSceneObject* parent = destination->getParentMesh())
                grow(parent->getRenderable().worldBounds);
        for (const TraceableMesh* source : group.sources)
            if (const MeshRenderable* renderable = source->getRenderable())
                grow(renderable->worldBounds);
    }
    if (any) {
        // Minimum corner first, then maximum, so index 3 is the largest x. Without a paired object
        // desc.bounds keeps its default.
        const float values[6] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z};
        std::copy(values, values + 6, desc.bounds);
    }
    return desc;
}

}  // namespace qorv
