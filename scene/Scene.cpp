/*
 * Keeps a scene's object tree, an id index over it, and flat lists of the renderables, lights and
 * fogs in use. The constructor builds a default tree through reset, and setRoot swaps in another
 * one and works out afresh which document, render, sky and camera objects are current. Lookups
 * walk the tree in pre-order, apart from the id lookup, which tries the index first. Each tick,
 * update runs the objects and settles the material flags, while updateRayTracing hands views of
 * the mesh and hair objects to a traceable scene made on first use. Additions to and removals from
 * the renderable, light and fog lists raise changeCount, so a change there can be noticed without
 * comparing lists.
 */
#include "scene/Scene.h"

#include "anim/Timeline.h"
#include "core/Log.h"
#include "material/Material.h"
#include "render/MeshAccelerationStructure.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceableScene.h"
#include "render/rtao/EmptyTraceableMesh.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/DocumentSceneObject.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/HairSceneObject.h"
#include "scene/MaterialBoundsQuery.h"
#include "scene/MeshSceneObject.h"
#include "scene/RenderSceneObject.h"
#include "scene/SceneObject.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace qorv {

namespace {

// Returns whether the list grew. Callers add the result to changeCount, where true counts as 1 and
// false as 0, so a null or a repeated entry leaves the count alone.
template <class T>
bool addOnce(std::vector<T>& list, T entry)
{
    if (!entry || std::find(list.begin(), list.end(), entry) != list.end())
        return false;
    list.push_back(entry);
    return true;
}

// Erasing keeps the order of the remaining entries. A null or unlisted entry returns false and
// changes nothing.
template <class T>
bool removeOnce(std::vector<T>& list, T entry)
{
    auto found = std::find(list.begin(), list.end(), entry);
    if (!entry || found == list.end())
        return false;
    list.erase(found);
    return true;
}

// Pre-order walk that re-reads the child count as it goes; stops when visit says so.
template <class Visit>
bool walk(const SceneObject* object, const Visit& visit)
{
    if (!object)
        return false;
    if (visit(const_cast<SceneObject*>(object)))
        return true;
    // The size is read on each pass, so children that visit appends to this object are still
    // reached. The recursion goes as deep as the tree is nested.
    for (size_t i = 0; i < object->children.size(); ++i) {
        const SceneObject* child = object->children[i].get();
        if (child && walk(child, visit))
            return true;
    }
    return false;
}

}  // namespace

// The members made here must exist before the body runs, since reset uses the timeline and the
// material bounds cache.
Scene::Scene(TraceBackend* backend, bool isEditor)
    : traceBackend(backend), timeline(std::make_unique<Timeline>()),
      materialBounds(std::make_unique<MaterialBoundsQuery>(this)),
      rayTracingBacking(std::make_unique<MeshAccelerationStructureBacking>()), editor(isEditor)
{
    reset();
}

void Scene::clearMaterialBoundsCache()
{
    if (materialBounds)
        materialBounds->clearCache();
}

Scene::~Scene()
{
    // The traced view goes first: it lets go of the back end's scene structure, which
    // reads the backing.
    if (TraceableScene::editor == traceable.get())
        TraceableScene::editor = nullptr;
    traceable.reset();
    traceViews.clear();
    // Objects that outlive the scene (held by scripts, by a project's mesh links) must
    // not point back at it. The objects that go with it lose nothing by forgetting it
    // first: the lists they would leave go with it too.
    if (root)
        unindexSubtree(root.get(), true);
    // Moving the root out leaves the member null while the tree is released, so a lookup made
    // during that release finds an empty tree and not one half torn down. The shortcuts into the
    // tree and the timeline are dropped before the last line that lets the tree go.
    SmartReference<SceneObject> tree = std::move(root);
    document = nullptr;
    render = nullptr;
    sky = nullptr;
    camera = nullptr;
    timeline.reset();
    tree = nullptr;
    selection.clear();
}

// Leaves the scene without a root, so document, render, sky and camera are null until reset or
// setRoot supplies a tree. changeCount is raised and not zeroed, because a reader comparing it
// with a remembered value must see a difference.
void Scene::clear()
{
    setRoot(nullptr);
    meshRenderables.clear();
    lights.clear();
    fogs.clear();
    backdrops.clear();
    selection.clear();
    outlineObjects.clear();
    materials.clearCache();
    materialGroups.clear();
    clearMaterialBoundsCache();
    path.clear();
    appVersion = kAppVersion;
    idCounter = 0;
    ++changeCount;
    // With these values the first update still reports materials as unsettled and lowers
    // materialChanged. The second reports them settled, provided nothing raised the flag in
    // between.
    materialsSettled = false;
    materialChanged = true;
    statistics = SceneStatistics();
}

// Puts the root in place directly and fills the shortcuts by hand, because setRoot would search
// for them before the children have been added.
void Scene::reset()
{
    clear();
    SmartReference<DocumentSceneObject> doc(new DocumentSceneObject(this));
    root = doc.get();
    indexSubtree(root.get());
    document = doc.get();
    doc->flags |= SceneObject::FlagFixed;
    doc->name = "Scene";

    SmartReference<RenderSceneObject> renderObject(new RenderSceneObject(this));
    render = renderObject.get();
    renderObject->flags |= SceneObject::FlagFixed;
    renderObject->name = "Render";
    doc->addChild(renderObject.get(), true);

    SmartReference<CameraSceneObject> cameraObject(new CameraSceneObject(this));
    camera = cameraObject.get();
    cameraObject->name = "Main Camera";
    cameraObject->flags |= SceneObject::FlagFixed;
    doc->addChild(cameraObject.get(), true);

    SmartReference<SkyBoxSceneObject> skyObject(new SkyBoxSceneObject(this));
    sky = skyObject.get();
    skyObject->setSkyBox(SkyBoxResource::create(editor ? "data/sky/default.lqsky" : "data/sky/blank.lqsky"), false);
    skyObject->name = "Sky";
    doc->addChild(skyObject.get(), true);

    // Moves the camera by its own third axis, elements 8 to 10, with the position in elements 12
    // to 14. From an identity transform the position goes from (0, 0, 0) to (0, 0, 1), which is
    // backwards, since views look along the negative third axis.
    matrix local = cameraObject->getLocalTransform();
    local[12] += local[8];
    local[13] += local[9];
    local[14] += local[10];
    cameraObject->setLocalTransform(local);

    timeline->setDefaults();
    if (editor)
        materials.create();
    render->postInitialize();
}

// Accepts null, in which case the searches find nothing and only the blank sky resource is set.
// The old tree is unindexed while root still holds it, and the new one is indexed before the
// searches begin.
void Scene::setRoot(const SmartReference<SceneObject>& object)
{
    activeSkyResource = nullptr;
    document = nullptr;
    render = nullptr;
    sky = nullptr;
    camera = nullptr;
    if (root)
        unindexSubtree(root.get());
    root = object;
    if (root)
        indexSubtree(root.get());
    document = static_cast<DocumentSceneObject*>(findObjectByType(DocumentSceneObject::kType));
    render = static_cast<RenderSceneObject*>(findObjectByType(RenderSceneObject::kType));
    std::vector<SceneObject*> skies;
    findObjectsByType(skies, SkyBoxSceneObject::kType);
    // There is no break, so the last sky that isn't hidden wins: with A visible, B hidden and C
    // visible, the result is C.
    for (SceneObject* o : skies) {
        if (!(o->flags & SceneObject::FlagHidden)) {
            sky = static_cast<SkyBoxSceneObject*>(o);
            activeSkyResource = sky->getSkyBox();
        }
    }
    // When all skies are hidden, the first still becomes the current sky object, but its resource
    // isn't taken, so the blank one below is used.
    if (!sky && !skies.empty())
        sky = static_cast<SkyBoxSceneObject*>(skies.front());
    if (!activeSkyResource)
        activeSkyResource = SkyBoxResource::create("data/sky/blank.lqsky");
    std::vector<SceneObject*> cameras;
    findObjectsByType(cameras, CameraSceneObject::kType);
    // The first camera is the fallback and a fixed one replaces it. For the order plain, fixed,
    // plain the fixed camera is chosen; with several fixed ones, the last.
    for (SceneObject* o : cameras)
        if (!camera || (o->flags & SceneObject::FlagFixed))
            camera = static_cast<CameraSceneObject*>(o);
}

// --- Registries -------------------------------------------------------------------

void Scene::addMeshRenderable(const SubMeshRenderable* r) { changeCount += addOnce(meshRenderables, r); }
// The list holds plain pointers and owns nothing, so a renderable must be removed before it is
// freed, or later passes such as findBounds would read freed memory.
bool Scene::removeMeshRenderable(const SubMeshRenderable* r)
{
    const bool removed = removeOnce(meshRenderables, r);
    changeCount += removed;
    return removed;
}
void Scene::addGuideRenderable(const SubMeshRenderable* r) { changeCount += addOnce(guideRenderables, r); }
bool Scene::removeGuideRenderable(const SubMeshRenderable* r)
{
    const bool removed = removeOnce(guideRenderables, r);
    changeCount += removed;
    return removed;
}
void Scene::addFog(const Fog* fog) { changeCount += addOnce(fogs, fog); }
bool Scene::removeFog(const Fog* fog)
{
    const bool removed = removeOnce(fogs, fog);
    changeCount += removed;
    return removed;
}
// Returns whether the light is listed afterwards, not whether it was added. The duplicate test
// comes before the limit, so a light already listed gets true even when the list is full.
bool Scene::addLight(const Light* light)
{
    if (!light)
        return false;
    if (std::find(lights.begin(), lights.end(), light) != lights.end())
        return true;
    if (lights.size() >= kMaxLights)
        return false;
    lights.push_back(light);
    ++changeCount;
    return true;
}
bool Scene::removeLight(const Light* light)
{
    const bool removed = removeOnce(lights, light);
    changeCount += removed;
    return removed;
}
// Outlines leave changeCount untouched, unlike the renderable, light and fog lists.
void Scene::addObjectOutline(SceneObject* object) { addOnce(outlineObjects, object); }
bool Scene::removeObjectOutline(SceneObject* object) { return removeOnce(outlineObjects, object); }

// Without a root the object is not added, and the caller gets no sign of it.
void Scene::addObject(const SmartReference<SceneObject>& object)
{
    if (object && root)
        root->addChild(object.get(), true);
}

// --- Lookups ----------------------------------------------------------------------

bool Scene::findObject(const SceneObject* object, const SceneObject* start) const
{
    if (!object)
        return false;
    // The object is only compared by address and never read, so this can test whether a pointer
    // still belongs to the tree. It costs a walk of the subtree.
    return walk(start ? start : root.get(), [&](SceneObject* o) { return o == object; });
}

SceneObject* Scene::findObjectByID(uint64_t id, const SceneObject* start) const
{
    const SceneObject* from = start ? start : root.get();
    // Id 0 is never looked up and gives null, even if objects carry it.
    if (id == 0 || !from)
        return nullptr;
    auto [first, last] = idIndex.equal_range(id);
    // The index answers only when the start object is listed here and at most one object holds the
    // id. With ids 5, 7 and 7, a search for 5 or 9 ends here, while 7 needs the walk. The empty
    // range is tested first, since std::next must not step past the end.
    if (from->indexedIn == this && (first == last || std::next(first) == last)) {
        if (first == last)
            return nullptr;
        SceneObject* candidate = first->second;
        // The index covers the whole tree, so a hit counts only if it is the start object or lies
        // below it.
        return candidate->isSelfOrAncestor(from) ? candidate : nullptr;
    }
    // An id held twice (a file before its ids are repaired) goes to the first in
    // pre-order; a subtree outside the tree is not indexed.
    SceneObject* found = nullptr;
    walk(from, [&](SceneObject* o) { return o->id == id && (found = o); });
    return found;
}

// --- Id index ----------------------------------------------------------------------

void Scene::indexSubtree(SceneObject* top)
{
    // With an explicit stack: scripts can nest deeper than the call stack allows.
    std::vector<SceneObject*> pending{top};
    while (!pending.empty()) {
        SceneObject* object = pending.back();
        pending.pop_back();
        if (!object || object->indexedIn == this)
            continue;  // a listed object's subtree is listed with it
        // An object listed by another scene is first taken out there together with its subtree, so
        // no object stands in two indexes. Its children then arrive here unlisted and are added in
        // turn.
        if (object->indexedIn)
            object->indexedIn->unindexSubtree(object);
        object->indexedIn = this;
        // The entry is filed under the id held now. A later change of id must go through reindex,
        // or unindexing would search under the wrong key and leave a pointer behind.
        idIndex.emplace(object->id, object);
        for (const auto& child : object->children)
            pending.push_back(child.get());
    }
}

// Mirror of indexSubtree: it stops at objects this scene doesn't list. With sceneGoing set,
// objects that name this scene as theirs also lose that pointer.
void Scene::unindexSubtree(SceneObject* top, bool sceneGoing)
{
    std::vector<SceneObject*> pending{top};
    while (!pending.empty()) {
        SceneObject* object = pending.back();
        pending.pop_back();
        if (!object || object->indexedIn != this)
            continue;
        unindexOne(object, object->id);
        object->indexedIn = nullptr;
        if (sceneGoing && object->scene == this)
            object->scene = nullptr;
        for (const auto& child : object->children)
            pending.push_back(child.get());
    }
}

// Call it once object->id holds the new value, passing the old one, because the existing entry can
// only be found under the old key.
void Scene::reindex(SceneObject* object, uint64_t oldId)
{
    unindexOne(object, oldId);
    idIndex.emplace(object->id, object);
}

void Scene::unindexOne(SceneObject* object, uint64_t id)
{
    auto [first, last] = idIndex.equal_range(id);
    // Several objects may share an id, so the entry is picked by address and the others stay. The
    // return directly after the erase matters, as the iterator is no longer valid.
    for (auto it = first; it != last; ++it)
        if (it->second == object) {
            idIndex.erase(it);
            return;
        }
}

SceneObject* Scene::findObjectByName(const char* name, const SceneObject* start) const
{
    SceneObject* found = nullptr;
    // The assignment yields the pointer, which is never null here, so the walk stops at the first
    // match in pre-order.
    if (name)
        walk(start ? start : root.get(), [&](SceneObject* o) { return o->name == name && (found = o); });
    return found;
}

SceneObject* Scene::findObjectByType(uint32_t type, const SceneObject* start) const
{
    SceneObject* found = nullptr;
    walk(start ? start : root.get(), [&](SceneObject* o) { return o->getType() == type && (found = o); });
    return found;
}

// Appends in pre-order and doesn't empty the output first, so a caller that reuses a vector must
// clear it.
void Scene::findObjectsByType(std::vector<SceneObject*>& out, uint32_t type, const SceneObject* start) const
{
    walk(start ? start : root.get(), [&](SceneObject* o) {
        if (o->getType() == type)
            out.push_back(o);
        return false;
    });
}

// The function may append children to the object it is given, and they are visited too, because
// walk goes to the children after the call.
void Scene::forObjects(const Function<void(SceneObject*)>& function, const SceneObject* start) const
{
    walk(start ? start : root.get(), [&](SceneObject* o) {
        function(o);
        return false;
    });
}

namespace {
bool componentMatches(const std::string& component, const SceneObject* o)
{
    return component == "*" || component == o->name;
}

// Matches one component per level, depth being the one due at this object. The path {"Scene", "*",
// "Body"} descends from Scene through a child of whatever name to a child called Body. Children
// are searched only below an object that matched, so the first component has to match the start
// object.
SceneObject* matchPath(const std::vector<std::string>& parts, SceneObject* o, size_t depth)
{
    if (componentMatches(parts[depth], o)) {
        if (depth + 1 == parts.size())
            return o;
        for (size_t i = 0; i < o->children.size(); ++i)
            if (SceneObject* child = o->children[i].get())
                if (SceneObject* hit = matchPath(parts, child, depth + 1))
                    return hit;
    }
    // Lets the path begin again at this object when the match in progress failed. For "A/B" on a
    // tree A, A, B, the second A isn't the B that was due, but it matches the first component, and
    // its child B is then found.
    if (componentMatches(parts[0], o)) {
        if (parts.size() == 1)
            return o;
        for (size_t i = 0; i < o->children.size(); ++i)
            if (SceneObject* child = o->children[i].get())
                if (SceneObject* hit = matchPath(parts, child, 1))
                    return hit;
    }
    return nullptr;
}
}  // namespace

SceneObject* Scene::findObjectInHierarchy(const char* pathText, const SceneObject* start) const
{
    if (!pathText)
        return nullptr;
    std::vector<std::string> parts;
    std::string current;
    // Both slashes separate and empty pieces are dropped, so "/Scene//Car\Body" gives Scene, Car,
    // Body. The terminating zero is treated as a separator too, which stores the last piece before
    // the loop ends.
    for (const char* c = pathText;; ++c) {
        if (*c == '/' || *c == '\\' || *c == 0) {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
            if (*c == 0)
                break;
        } else {
            current += *c;
        }
    }
    if (parts.empty())
        return nullptr;
    // A single component is searched by name through the whole subtree, whereas a longer path is
    // anchored at the start object.
    if (parts.size() == 1)
        return findObjectByName(parts[0].c_str(), start);
    const SceneObject* from = start ? start : root.get();
    return from ? matchPath(parts, const_cast<SceneObject*>(from), 0) : nullptr;
}

// --- Per tick ---------------------------------------------------------------------

void Scene::update()
{
    statistics.meshTriangles = 0;
    statistics.hairTriangles = 0;
    statistics.meshMemory = 0;
    statistics.meshVideoMemory = 0;
    forObjects([](SceneObject* o) { o->update(); });
    // Read after the objects have run, so a material change raised during their updates already
    // counts for this tick. Materials are settled only after a full interval without a change.
    materialsSettled = !materialChanged;
    materialChanged = false;
}

namespace {

// A mesh or hair object as the traceable scene lists it.
template <class Object>
class SceneTraceView : public TraceableMesh {
public:
    // Keeps a reference and no ownership, so the view must not be used once its object is gone.
    explicit SceneTraceView(const Object& object) : mObject(object) {}
    const MeshRenderable* getRenderable() const override { return &mObject.getRenderable(); }
    void getSubmeshRenderables(std::vector<const SubMeshRenderable*>& out, bool includeHidden) const override
    {
        mObject.getSubmeshRenderables(out, includeHidden);
    }
    const Mesh* getMesh() const override { return mObject.getMesh().get(); }
    uint64_t computeHash(bool includeHidden) const override { return mObject.computeHash(includeHidden); }
    bool getHiddenForTrace() const override { return mObject.getHiddenForTrace(); }
    const SceneObject* getObject() const { return &mObject; }

private:
    const Object& mObject;
};

}  // namespace

// The objects' own ray tracing updates run even without a back end; the result is then false and
// no traceable scene is made.
bool Scene::updateRayTracing(bool showProgress, bool enforceBudget)
{
    statistics.rayTracingVideoMemory = 0;
    forObjects([](SceneObject* o) { o->updateRayTracing(); });
    if (!traceBackend)
        return false;
    if (!traceable) {
        // The callbacks capture this scene and are handed to the traceable scene, which therefore
        // must not outlive it. They are set up once and read the current lists at each call.
        TraceableScene::SceneSource source;
        source.collectMeshes = [this](std::vector<TraceableMesh*>& out) {
            // Views of objects no longer listed go: a view never outlives the update
            // that stops listing its object. A view is kept by object and type, so an
            // object made at a freed one's address gets a view of its own type.
            std::unordered_map<const SceneObject*, std::unique_ptr<TraceableMesh>> kept;
            forObjects([&](SceneObject* o) {
                const uint32_t type = o->getType();
                if (type != MeshSceneObject::kType && type != HairSceneObject::kType)
                    return;
                auto it = traceViews.find(o);
                // The address alone doesn't prove that it is the same object, so the view's type
                // is checked against the object's type before it is reused.
                const bool sameType =
                    it != traceViews.end() &&
                    (type == MeshSceneObject::kType
                         ? dynamic_cast<SceneTraceView<MeshSceneObject>*>(it->second.get()) != nullptr
                         : dynamic_cast<SceneTraceView<HairSceneObject>*>(it->second.get()) != nullptr);
                std::unique_ptr<TraceableMesh> view;
                if (sameType)
                    view = std::move(it->second);
                else if (type == MeshSceneObject::kType)
                    view = std::make_unique<SceneTraceView<MeshSceneObject>>(*static_cast<MeshSceneObject*>(o));
                else
                    view = std::make_unique<SceneTraceView<HairSceneObject>>(*static_cast<HairSceneObject*>(o));
                // The raw pointer is taken before the move, which empties view. It stays valid
                // afterwards, because moving a unique_ptr into the map doesn't move the view
                // itself.
                out.push_back(view.get());
                kept.emplace(o, std::move(view));
            });
            // Replaces the old map, destroying the views still in it. Entries that were reused are
            // already empty there.
            traceViews = std::move(kept);
        };
        source.hasBackdrops = [this] { return !backdrops.empty(); };
        source.makePlaceholder = [](bool hardware) -> std::unique_ptr<TraceableMesh> {
            return std::make_unique<EmptyTraceableMesh>(hardware, SmartReference<Material>());
        };
        source.materialBounds = [this](const Material* material) {
            return materialBounds ? materialBounds->findWorldBounds(material) : AxisBounds::INVALID;
        };
        source.clearMaterialBounds = [this] { clearMaterialBoundsCache(); };
        traceable = std::make_unique<TraceableScene>(std::move(source), traceBackend, rayTracingBacking.get());
        // Publishes the view of an editor scene in a global pointer. A later editor scene takes it
        // over, which is why the destructor clears it only if it still points to its own view.
        if (editor)
            TraceableScene::editor = traceable.get();
    }
    return traceable->update(showProgress, enforceBudget);
}

// Drops the structures held by mesh and hair objects and marks those objects dirty. The traceable
// scene is emptied but kept, so the next updateRayTracing goes on with the same one and its
// callbacks.
void Scene::clearRayTracing()
{
    forObjects([](SceneObject* o) {
        if (o->getType() == MeshSceneObject::kType) {
            auto* mesh = static_cast<MeshSceneObject*>(o);
            mesh->getRenderable().accelerationStructure = nullptr;
            mesh->dirtyFlags |= MeshSceneObject::DirtyVisibility;
        } else if (o->getType() == HairSceneObject::kType) {
            auto* hair = static_cast<HairSceneObject*>(o);
            hair->getRenderable().accelerationStructure = nullptr;
            hair->dirtyMask |= HairSceneObject::DirtyRefresh;
        }
    });
    if (traceable)
        traceable->clear();
}

// --- Bounds and views -------------------------------------------------------------

void Scene::findBounds(AxisBounds& box) const
{
    AxisBounds total;
    for (const SubMeshRenderable* r : meshRenderables)
        if (r && r->meshRenderable)
            total.grow(r->meshRenderable->worldBounds);
    // An empty list gives a zero-size box at the origin and not the box that was never grown.
    box = meshRenderables.empty() ? AxisBounds(vec3(0, 0, 0), vec3(0, 0, 0)) : total;
}

// Fits the near and far planes to the contents, and in the orthographic case also moves the eye.
// With neither meshes nor lights, only the minimum orthographic height is applied.
void Scene::findOptimalZPlanes(View& view) const
{
    if (!meshRenderables.empty() || !lights.empty()) {
        const matrix& t = view.transform;
        const vec3 right(t[0], t[1], t[2]);
        const vec3 up(t[4], t[5], t[6]);
        const vec3 back(t[8], t[9], t[10]);
        const vec3 position(t[12], t[13], t[14]);
        std::vector<SceneObject*> cameras;
        findObjectsByType(cameras, CameraSceneObject::kType);

        if (view.isOrthographic()) {
            AxisBounds b;
            findBounds(b);
            float r = 0.0f;
            // Only a box whose maximum isn't below its minimum gives a radius. It is half the
            // diagonal: sides of 2, 2 and 2 give sqrt(12 * 0.25), about 1.73.
            if (b.max.x >= b.min.x && b.max.y >= b.min.y && b.max.z >= b.min.z) {
                const vec3 d = b.max - b.min;
                r = std::sqrt(dot(d, d) * 0.25f);
            }
            const vec3 c = (b.min + b.max) * 0.5f;
            // Widens the sphere around the centre to take in each light with its size. A light 10
            // away with a 4 by 2 rectangle and a sphere diameter of 1 needs 10 + 4 + 1 = 15.
            for (const Light* light : lights)
                r = std::max(r, length(light->getPosition() - c) +
                                    std::max(0.5f, std::max(light->getShapeRectLengthX(), light->getShapeRectLengthY())) +
                                    light->getShapeSphereDiameter());
            for (SceneObject* o : cameras) {
                const matrix w = o->getWorldTransform();
                r = std::max(r, length(vec3(w[12], w[13], w[14]) - c) + 0.5f);
            }
            // A sphere of radius r around c lies within length(c) + r of the origin. With the eye
            // moved back by h from the origin's plane, the contents lie between depths 0 and 2h,
            // inside the far plane at 3.5h.
            const float h = length(c) + r;
            view.farPlane = 3.5f * h;
            view.nearPlane = 0.0f;
            // Keeps the eye's position along right and up, so the picture doesn't shift sideways,
            // and replaces only its depth.
            const vec3 placed = right * dot(position, right) + up * dot(position, up) + back * h;
            view.transform[12] = placed.x;
            view.transform[13] = placed.y;
            view.transform[14] = placed.z;
        } else {
            vec3 v = -back;
            const float len = length(v);
            if (len > 0.0f)
                v = v / len;
            // The eye's own depth along the view direction. The extents below are measured from
            // the world origin, so s is subtracted to turn them into distances from the eye.
            const float s = dot(v, position);
            float farExtent = -std::numeric_limits<float>::infinity();
            float nearExtent = std::numeric_limits<float>::infinity();
            for (const SubMeshRenderable* r : meshRenderables) {
                if (!r || !r->meshRenderable)
                    continue;
                float lo = 0.0f, hi = 0.0f;
                r->meshRenderable->worldBounds.getExtents(v, lo, hi);
                farExtent = std::max(farExtent, hi);
                nearExtent = std::min(nearExtent, lo);
            }
            // Lights can only pull the near plane closer; the far plane follows the meshes alone.
            // A light wholly behind the eye is ignored.
            for (const Light* light : lights) {
                const float p = dot(v, light->getPosition());
                const float e = (std::max(light->getShapeRectLengthX(), light->getShapeRectLengthY()) + light->getShapeSphereDiameter()) * 0.5f;
                if (p - e - s > 0.0f || p + e - s > 0.0f)
                    nearExtent = std::min(nearExtent, p - e);
            }
            for (SceneObject* o : cameras) {
                const matrix w = o->getWorldTransform();
                // Skips a camera whose transform equals the view's, normally the one being looked
                // through.
                if (w == view.transform)
                    continue;
                const float q = dot(v, vec3(w[12], w[13], w[14]));
                if (q - s > 0.0f)
                    nearExtent = std::min(nearExtent, q);
            }
            const float farDistance = farExtent - s;
            // If the meshes are all behind the eye, or there are none and the extent is still
            // minus infinity, the view keeps its planes.
            if (farDistance > 0.0f) {
                view.farPlane = farDistance;
                // Places the near plane at just under half the nearest distance, but at least a
                // hundredth of the far distance. Near 20 and far 100 give 9.99; an eye inside the
                // meshes, with a near distance of -5, gives 1.
                view.nearPlane = std::max((nearExtent - s) * 0.999f * 0.5f, 0.01f * farDistance);
            }
        }
    }
    // Applies to perspective views too, and keeps the height above zero for anything that divides
    // by it.
    view.orthoHeight = std::max(view.orthoHeight, 0.0001f);
}

}  // namespace qorv
