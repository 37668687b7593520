/*
 * Turns a scene and its viewer meshes into one animation clip for the viewer archive. The build
 * step indexes the scene, gives every element an ObjectAnimation with property copies, parent,
 * type name and rig number, and renumbers the skinning rigs. It must run first, because the
 * key-frame copy refills those property sets for a frame range and picks its path by the type
 * names. Serialising then expands the tracks into one float per frame behind a small header. The
 * index ties the steps together: element i has the same number in the objects list, the parent
 * links and the virtual file names.
 */
#include "io/viewer/AnimatedSceneExport.h"

#include "anim/AnimationSet.h"
#include "anim/PropertyGroup.h"
#include "anim/Timeline.h"
#include "core/Log.h"
#include "io/ExternalSceneObject.h"
#include "io/viewer/ViewerExport.h"
#include "io/viewer/ViewerExportMesh.h"
#include "material/Material.h"
#include "render/Light.h"
#include "scene/LightSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/TurntableSceneObject.h"
#include "scene/camera/CameraSceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qorv {

namespace {

// Falls back to a function-local default timeline, so callers can read fps and the selected range
// without a null check, even for a null scene. The result is a reference: the scene's timeline has
// to outlive its use.
const Timeline& sceneExportTimeline(const Scene* scene)
{
    static const Timeline sDefault;
    return scene && scene->timeline ? *scene->timeline : sDefault;
}

// The one interpolation style given to keys that are written here from computed values; keys
// copied from existing tracks keep their own.
constexpr KeyFrameInterpolationStyle kSceneExportSampledStyle = KeyFrameInterpolationStyle::Spline;

// Maps the flat channel number to a component: k / 3 picks the group and k % 3 the axis, so k = 5
// writes r[2] to "Rotation Z". The frame counts from the start of the exported range. A channel
// the object lacks is skipped.
void sceneExportSetChannels(AnimatedSceneExport::ObjectAnimation& animation, uint32_t frame, const double t[3],
                            const double r[3], const double s[3])
{
    const double* groups[3] = {t, r, s};
    for (uint32_t k = 0; k < 9; ++k)
        if (AnimatedProperty* channel = animation.channel(k))
            channel->sequence.setValueAtFrameIndex(groups[k / 3][k % 3], frame, kSceneExportSampledStyle);
}

// Called after the last sample is in. Thinning the keys does not thin the archive, because the
// serialiser evaluates the track again for each frame between the first and last key.
void sceneExportReduceChannels(AnimatedSceneExport::ObjectAnimation& animation)
{
    for (uint32_t k = 0; k < 9; ++k)
        if (AnimatedProperty* channel = animation.channel(k))
            channel->sequence.reduceTrack();
}

// Mesh, camera and light objects at or below the object.
void sceneExportCountBelow(const SceneObject& object, uint32_t& meshes, uint32_t& cameras, uint32_t& lights)
{
    // The object counts itself before its children, so a mesh with nothing relevant below gives 1,
    // 0, 0. The counters are added to and never reset here; the caller starts them at zero.
    const uint32_t type = object.getType();
    meshes += type == MeshSceneObject::kType;
    cameras += type == CameraSceneObject::kType;
    lights += type == LightSceneObject::kType;
    for (const SmartReference<SceneObject>& child : object.children)
        sceneExportCountBelow(*child, meshes, cameras, lights);
}

}  // namespace

// The order is a contract: 0 to 2 translation, 3 to 5 rotation, 6 to 8 scale. The strings are also
// lookup keys, both in channel() and in the turntable code that asks for "Rotation Y", so renaming
// one here silently detaches its track.
const char* const AnimatedSceneExport::kChannelNames[9] = {"Translation X", "Translation Y", "Translation Z",
                                                           "Rotation X",    "Rotation Y",    "Rotation Z",
                                                           "Scale X",       "Scale Y",       "Scale Z"};

// Gives null for k of 9 or more and for an object without that property, such as one whose set has
// no transform. Callers test the result before use.
AnimatedProperty* AnimatedSceneExport::ObjectAnimation::channel(uint32_t k) const
{
    return k < 9 ? properties.findAnimatedProperty(kChannelNames[k]) : nullptr;
}

// ---- building the export clip --------------------------------------------------------------

bool AnimatedSceneExport::makeSingleAnimation(Scene* newScene, std::vector<ViewerExportMesh>& meshes,
                                              const std::map<std::string, SmartReference<Material>>& materials)
{
    scene = newScene;
    // The index has to be filled before total() is read, since its count fixes the size of the
    // objects list and with it the valid range of all element numbers.
    index.setupSceneIndex(scene, meshes, materials);
    const uint32_t total = index.total();
    const Timeline& timeline = sceneExportTimeline(scene);
    exportSet.setNumAnimations(1);
    const double step = 1.0 / timeline.fps;
    // The end frame is inclusive, hence the + 1: frames 0 to 59 at 30 fps play for 60 / 30 = 2
    // seconds.
    exportSet.getAnimation(0)->setPlaybackTiming(0.0, (timeline.selectedEnd + 1) * step - timeline.selectedStart * step,
                                                 timeline.fps);
    objects.clear();
    // Held by pointer, so an ObjectAnimation keeps its address while the vector grows. Properties
    // registered below point into it.
    for (uint32_t i = 0; i < total; ++i)
        objects.push_back(std::make_unique<ObjectAnimation>());
    // Without a viewport camera the build stops here: the objects exist but have no properties,
    // parents or type names yet, so after false the clip must not be used.
    if (!ViewerExport::CurrentViewportCameraHook || !ViewerExport::CurrentViewportCameraHook())
        return false;

    for (uint32_t i = 0; i < total; ++i) {
        ObjectAnimation& animation = *objects[i];
        if (index.isImportedNode(i)) {
            // The export copy of an imported record: its nine transform channels bound to
            // the copy's values and one property per custom property.
            const ImportedObjectAnimation* record = index.getImportedObjectAnimation(i);
            // An imported node without a record keeps an empty property set and is later written
            // with zero properties.
            if (!record)
                continue;
            for (uint32_t k = 0; k < 9; ++k)
                animation.properties.registerAnimatedProperty(kChannelNames[k], animation.channelValues[k],
                                                              static_cast<PropertyGroup*>(nullptr), kChannelNames[k]);
            for (uint32_t c = 0; c < record->numCustomProperties(); ++c) {
                // All custom properties share one scratch float as their bound value. That is
                // enough because only their key-frame tracks are exported, not the current value.
                AnimatedProperty* copy = new AnimatedPropertyScalar<float>(&animation.customScratch);
                // The name is the link back to the record: the key-frame copy finds this property
                // again by it.
                copy->name = copy->displayName = record->customProperty(c)->name;
                animation.properties.registerAnimatedProperty(copy, nullptr);
            }
            continue;
        }
        // The first match supplies the properties: an additional mesh its own set, then the scene
        // object's, then the material's. The material case is looked up but not cloned here.
        AnimatedPropertySet* source = nullptr;
        if (index.isAdditionalMesh(i))
            source = index.getAdditionalExportedMeshAnimatedProperties(i, false);
        else if (!(source = index.getObjectAnimatedProperties(i, false)))
            source = index.getMaterialAnimatedProperties(i);
        // Materials are cloned afresh for every range by the key-frame copy.
        if (source && !index.isMaterial(i))
            source->cloneExportProperties(animation.properties, false);
    }

    // Parents and names need a second pass over the finished list, after the property sets are in
    // place.
    for (uint32_t i = 0; i < total; ++i) {
        ObjectAnimation& animation = *objects[i];
        // Starts as its own parent, which marks a root. Materials stay that way; for other
        // elements the index may replace it.
        animation.parentIndex = i;
        if (!index.isMaterial(i))
            index.parentIndex(i, animation.parentIndex);
        animation.originalNodeIndex = i;
        animation.originalFPS = timeline.fps;
        animation.originalPartName = index.getOriginalPartName(i);
        // -1 means no skinning rig. It stays so unless the index finds the rig of the scene object
        // or, failing a rig there, of the mesh piece.
        animation.animationDeformerIndex = -1;
        SceneObject* object = index.getSceneObject(i, false);
        if (AnimationDeformerSkeleton* rig = object ? ViewerAnimationLinks::skeleton(*object) : nullptr)
            index.findSkinningRigIndex(rig, animation.animationDeformerIndex);
        else if (ViewerExportMesh* piece = index.getAdditionalExportedMesh(i, false); piece && piece->rig)
            index.findSkinningRigIndex(piece->rig, animation.animationDeformerIndex);
        // Must follow the parent lookup, because an unclassified element that is its own parent is
        // named as a model root.
        animation.typeName = typeNameOf(i, animation.parentIndex);
    }
    // Needs the parent links of all elements, so it comes after the loop. The result is not used:
    // a circular chain is logged and the build goes on.
    checkRecursiveHierarchy();
    copyRigs();
    return true;
}

// Decides the "SO" suffix. A hidden object still counts when it is the viewport camera or when its
// visibility is animated, since it may appear later in the clip. A mesh piece is judged by the
// scene object it came from.
bool AnimatedSceneExport::standsForShownSceneObject(uint32_t i) const
{
    const CameraSceneObject* viewportCamera =
        ViewerExport::CurrentViewportCameraHook ? ViewerExport::CurrentViewportCameraHook() : nullptr;
    // Only free and linked elements are looked up as scene objects; for other kinds the pointer
    // stays null and the mesh piece test below decides.
    const SceneObject* object = index.isFreeObject(i) || index.isLinkedObject(i) ? index.getSceneObject(i, false) : nullptr;
    if (object)
        return !ViewerAnimationLinks::hiddenInTree(*object) || object == viewportCamera ||
               ViewerAnimationLinks::hasDynamicVisibility(*object);
    const ViewerExportMesh* piece = index.getAdditionalExportedMesh(i, false);
    return piece && piece->sceneObject &&
           (!ViewerAnimationLinks::hiddenInTree(*piece->sceneObject) ||
            ViewerAnimationLinks::hasDynamicVisibility(*piece->sceneObject));
}

// The tests run in order and the first match wins. "ImportedModelRoot" and "Node" are what is left
// when no kind matches, told apart only by whether the element is its own parent.
std::string AnimatedSceneExport::typeNameOf(uint32_t i, uint32_t parent) const
{
    std::string name;
    if (index.isMesh(i) || index.isAdditionalMesh(i))
        name = "Mesh";
    else if (index.isSubMeshRenderable(i))
        name = "SubMesh";
    else if (index.isLight(i))
        name = "Light";
    else if (index.isCamera(i))
        name = "Camera";
    else if (index.isBackdrop(i))
        name = "Backdrop";
    else if (index.isFog(i))
        name = "Fog";
    else if (index.isGroup(i))
        name = "Group";
    else if (index.isRenderSettings(i))
        name = "RenderSettings";
    else if (index.isSkyBox(i))
        name = "SkyBox";
    else if (index.isTurnTable(i))
        name = "TurnTable";
    else if (index.isMaterial(i))
        name = "Material";
    else if (index.isAnimatedModelRoot(i))
        name = "AnimatedModelRoot";
    else if (index.isSceneRoot(i))
        name = "SceneRoot";
    else if (parent == i)
        name = "ImportedModelRoot";
    else
        name = "Node";
    // The key-frame copy compares whole names such as "MeshSO" and "TurnTableSO", so the suffix
    // also selects which objects get unit scale and spin handling.
    if (standsForShownSceneObject(i))
        name += "SO";
    return name;
}

// Walks from every element towards its root and reports chains that come back on themselves.
// Elements that merely lead into a loop are reported too, so one loop can produce several
// warnings.
bool AnimatedSceneExport::checkRecursiveHierarchy()
{
    bool ok = true;
    const uint32_t total = uint32_t(objects.size());
    for (const std::unique_ptr<ObjectAnimation>& object : objects) {
        std::vector<uint32_t> visited;
        uint32_t node = object->originalNodeIndex;
        bool failed = false;
        // The walk is bounded twice: no chain without repeats is longer than total, and a parent
        // number outside the list ends it before objects[node] is read.
        for (uint32_t step = 0; step < total && node < total; ++step) {
            const uint32_t parent = objects[node]->parentIndex;
            if (parent == node)
                break;
            visited.push_back(node);
            // With 3 under 5 and 5 under 3, starting at 3: visited becomes {3}, then {3, 5}, and
            // the parent 3 is found in it. The self-parent test above has to come first, or every
            // root would count as a loop.
            if (std::find(visited.begin(), visited.end(), parent) != visited.end()) {
                Log::warn("AnimatedSceneExport::checkRecursiveHierarchyCircular hierarchy found for object %i %s",
                          int(object->originalNodeIndex), object->originalPartName.c_str());
                for (uint32_t v : visited)
                    Log::warn("%i leads to:", int(v));
                Log::warn("%i", int(parent));
                failed = true;
                break;
            }
            node = parent;
        }
        if (failed) {
            Log::warn("AnimatedSceneExport::checkRecursiveHierarchy - Recursive hierarchy for object %i",
                      int(object->originalNodeIndex));
            ok = false;
        }
    }
    return ok;
}

// Copies each indexed rig into the export set with its numbers translated: cluster links go from
// clip-local object numbers to global element numbers, and matrix numbers from the source set's
// table to the export set's. The rigs are added in index order.
void AnimatedSceneExport::copyRigs()
{
    for (size_t k = 0; k < index.rigs.size(); ++k) {
        const AnimationDeformerSkeleton& source = *index.rigs[k];
        // rigSets runs parallel to rigs. A null entry means there is no clip to resolve links
        // against and no matrix table to translate from.
        ImportedAnimationSet* sourceSet = index.rigSets[k];
        const ImportedAnimation* sourceClip = sourceSet ? sourceSet->getAnimation(0) : nullptr;
        auto copy = std::make_unique<AnimationDeformerSkeleton>();
        copy->setNumClusters(source.numClusters());
        copy->objectIndex = source.objectIndex;
        copy->rigid = source.rigid;
        copy->tangentMethod = source.tangentMethod;
        // Rest geometry and per-vertex links are copied for deforming rigs only; a rigid rig keeps
        // them empty, as does one without rest positions.
        if (!source.rigid && !source.restPositions.empty()) {
            copy->restPositions = source.restPositions;
            copy->restNormals = source.restNormals;
            copy->restTangents = source.restTangents;
            copy->restBitangents = source.restBitangents;
            copy->linkStart = source.linkStart;
            copy->linkCluster = source.linkCluster;
            copy->linkWeight = source.linkWeight;
        }
        const std::vector<matrix>* table = sourceSet ? &sourceSet->matrixTable() : nullptr;
        for (uint32_t c = 0; c < source.numClusters(); ++c) {
            const SkinCluster& from = source.clusters[c];
            SkinCluster& to = copy->clusters[c];
            to.vertices = from.vertices;
            to.weights = from.weights;
            to.linkMode = from.linkMode;
            to.name = from.name;
            // Element 0 is the fallback when the source link is negative, out of range or unknown
            // to the index; the last case also logs a warning.
            to.linkIndex = 0;
            to.associateIndex = 0;
            uint32_t number = 0;
            if (sourceClip && from.linkIndex >= 0 && uint32_t(from.linkIndex) < sourceClip->objects.size() &&
                findGlobalIndex(&sourceClip->objects[uint32_t(from.linkIndex)], number))
                to.linkIndex = int32_t(number);
            if (sourceClip && from.associateIndex >= 0 && uint32_t(from.associateIndex) < sourceClip->objects.size() &&
                findGlobalIndex(&sourceClip->objects[uint32_t(from.associateIndex)], number))
                to.associateIndex = int32_t(number);
            // Goes through the matrix value: the source number fetches the matrix, and the export
            // set returns its own number for it. Without a table, or with a number past its end,
            // the number is passed through unchanged.
            auto renumber = [&](uint32_t matrixIndex) {
                return table && matrixIndex < table->size() ? exportSet.getMatrixTableIndex((*table)[matrixIndex])
                                                            : matrixIndex;
            };
            to.worldMatrix = renumber(from.worldMatrix);
            to.baseMatrix = renumber(from.baseMatrix);
            to.associateMatrix = renumber(from.associateMatrix);
        }
        exportSet.addAnimationDeformer(std::move(copy));
    }
}

// ---- key frames ----------------------------------------------------------------------------

bool AnimatedSceneExport::clearAnimationKeyFrames()
{
    // Empties the tracks but leaves the properties registered, so the same sets can be filled
    // again for another range.
    for (const std::unique_ptr<ObjectAnimation>& object : objects)
        object->properties.deleteAllKeyFrames();
    return true;
}

// Refills every element for one range, then applies the two corrections that work on the finished
// copies. Starting from cleared tracks matters: the scale correction divides a key in place, and
// keys left from an earlier range would mix with the new ones.
bool AnimatedSceneExport::copyAnimationKeyFrames(uint32_t start, uint32_t count, float maxLength)
{
    clearAnimationKeyFrames();
    for (uint32_t i = 0; i < objects.size(); ++i) {
        // A range that starts past frame 0 uses the sequenced path for all elements; those without
        // a model, record or clip track fall back to the plain copy there, with the same start.
        bool sequenced = start != 0;
        if (!sequenced && index.getImportedObjectAnimation(i)) {
            const SceneObject* model = index.getModelRoot(i);
            // At start 0 an imported node is sampled frame by frame only if its model switches
            // clips, which takes at least two "CurrentAnimation" keys. A single key is one
            // constant choice and the plain copy is enough.
            const AnimatedProperty* current =
                model && model->animator ? model->animator->properties.findAnimatedProperty("CurrentAnimation") : nullptr;
            sequenced = current && current->sequence.numKeyFrames() >= 2;
        }
        if (sequenced)
            copySequencedAnimationKeyFrames(i, start, count, maxLength);
        else
            copySingleAnimationKeyFrames(i, 0, count, maxLength);

        if (objects[i]->typeName != "MeshSO")
            continue;
        SceneObject* object = index.getLinkedObject(i, false);
        if (!object)
            object = index.getFreeObject(i, false);
        if (!object)
            continue;
        // A deforming rig rules the mesh out of the unit scale step; a rigid rig or none lets it
        // through.
        const AnimationDeformerSkeleton* rig = ViewerAnimationLinks::skeleton(*object);
        if (rig && !rig->rigid)
            continue;
        // The object is itself the one mesh allowed, so any further mesh, camera or light at any
        // depth below leaves the scale keys as they are.
        uint32_t meshes = 0, cameras = 0, lights = 0;
        sceneExportCountBelow(*object, meshes, cameras, lights);
        if (meshes == 1 && cameras == 0 && lights == 0)
            makeUnitScaleKeyFrames(i);
    }
    // Comes last because it fills gaps in the copied colour tracks, which the loop above has to
    // write first.
    verifyInitialDefaultStates();
    return true;
}

// Bakes an imported node whose model may change clips during the range. For each frame it asks
// which clip plays and at what time, takes the node's global transform from that clip and writes
// it as nine channel values. maxLength matters only when it falls back to the plain copy.
bool AnimatedSceneExport::copySequencedAnimationKeyFrames(uint32_t i, uint32_t start, uint32_t count, float maxLength)
{
    SceneObject* model = index.getModelRoot(i);
    const ImportedObjectAnimation* record = index.getImportedObjectAnimation(i, 0);
    AnimatedProperty* current =
        model && model->animator ? model->animator->properties.findAnimatedProperty("CurrentAnimation") : nullptr;
    if (!model || !record || !current)
        return copySingleAnimationKeyFrames(i, start, count, maxLength);

    ObjectAnimation& animation = *objects[i];
    const Timeline& timeline = sceneExportTimeline(scene);
    const double step = 1.0 / timeline.fps;
    // The samples are global transforms that already contain the parents' motion, so the node is
    // put directly under element 0; under its old parent that motion would be applied twice.
    animation.parentIndex = 0;
    animation.length = count * step;
    animation.startTime = 0.0;
    animation.endTime = animation.length;
    animation.totalFrameSamples = count + 1;
    uint32_t cycleStart = 0, cycleEnd = 0;
    double startTime = 0, endTime = 0, fps = 0;
    index.getAnimationCycle(i, cycleStart, cycleEnd, startTime, endTime, fps);
    animation.originalFPS = fps;

    // The cast is unchecked: it relies on the index returning only external models as the root of
    // an imported node.
    const AnimationSet& set = static_cast<ExternalSceneObject*>(model)->animations;
    const ImportedAnimationSet& imported = set.importedAnimation;
    for (uint32_t f = 0; f < count; ++f) {
        // The track is read at the absolute frame, while the keys below are written from 0. With
        // start 30 at 30 fps, f = 15 asks for the state at 1.5 seconds and stores it at frame 15.
        const int clipChoice = int(current->getValueAtFramePercent(float(start + f)));
        int take = -1;
        float takeTime = 0.0f;
        // Identity values, written as they are when no clip plays at this frame or the clip lacks
        // the node. Every frame thus gets a key and the tracks have no holes.
        double t[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {1, 1, 1};
        if (set.queryAnimationState(&model->animator->properties, timeline.fps, float((start + f) * step), take,
                                    takeTime, clipChoice) &&
            take >= 0) {
            const ImportedAnimation* clip = imported.getAnimation(uint32_t(take));
            if (clip && record->nodeIndex < clip->objects.size()) {
                const matrix world = clip->objects[record->nodeIndex].getCachedGlobalTransformAtTime(takeTime, true);
                AnimatedTransform::getComponentsFromMatrix(world, t, r, s);
            }
        }
        sceneExportSetChannels(animation, f, t, r, s);
    }
    sceneExportReduceChannels(animation);
    return true;
}

// Handles three kinds of element in turn: a material, a scene object with its own animator, and an
// imported node. The first match returns; an element that is none of them only gets its timing
// fields set and still counts as success.
bool AnimatedSceneExport::copySingleAnimationKeyFrames(uint32_t i, uint32_t start, uint32_t count, float maxLength)
{
    ObjectAnimation& animation = *objects[i];
    uint32_t cycleStart = 0, cycleEnd = 0;
    double startTime = 0, endTime = 0, fps = 0;
    index.getAnimationCycle(i, cycleStart, cycleEnd, startTime, endTime, fps);
    animation.length = animation.endTime = endTime - startTime;
    animation.startTime = 0.0;
    // The cycle's end frame is included: frames 0 to 30 are 31 samples.
    animation.totalFrameSamples = cycleEnd - cycleStart + 1;
    animation.originalFPS = fps;
    const Timeline& timeline = sceneExportTimeline(scene);
    const double step = 1.0 / timeline.fps;
    // One frame past the range, so the viewer can close the loop onto the last frame.
    const uint32_t span = timeline.selectedEnd >= start ? timeline.selectedEnd - start + 2 : 1;

    if (Material* material = index.getMaterialResource(i)) {
        AnimatedPropertySet& source = material->getAnimator().propertySet();
        // The old properties go first, because cloning adds a full set and a second range would
        // otherwise pile up on the first.
        animation.properties.freeAllData();
        source.cloneExportProperties(animation.properties, false);
        // With selectedEnd 59 and start 0 the span is 61: the 60 frames 0 to 59 and the closing
        // one. A start beyond selectedEnd copies a span of 1.
        source.copyExportPropertiesOverRange(animation.properties, start, span, false);
        std::vector<std::string> paths;
        source.getExportPropertyGroupPaths(animation.properties, paths);
        // Paths start with their layer's group; the viewer's channels are the base
        // layer's, named without it. Other layers keep their whole paths.
        const PropertyGroup* baseLayer = material->getAnimator().layerGroup(0);
        const std::string basePrefix = baseLayer ? baseLayer->name : std::string();
        // paths[k] belongs to property k, so the two lists are walked together and the shorter one
        // ends the loop.
        for (uint32_t k = 0; k < animation.properties.numAnimatedProperties() && k < paths.size(); ++k) {
            // The full path is tried first, then the path with the base layer's name cut off. If
            // that name were "A/", the path "A/Gloss" would be tried again as "Gloss". Without a
            // match the whole path becomes the name, which keeps layers apart.
            const char* viewerName = index.viewerChannelName(paths[k]);
            if (!viewerName && !basePrefix.empty() && paths[k].compare(0, basePrefix.size(), basePrefix) == 0)
                viewerName = index.viewerChannelName(paths[k].substr(basePrefix.size()));
            animation.properties.getAnimatedProperty(k)->name = viewerName ? viewerName : paths[k];
        }
        return true;
    }

    SceneObject* object = index.getFreeObject(i, false);
    if (!object)
        object = index.getLinkedObject(i, false);
    if (object && object->animator) {
        AnimatedPropertySet& own = object->animator->properties;
        own.copyExportPropertiesOverRange(animation.properties, start, span,
                                          ViewerAnimationLinks::hasDynamicVisibility(*object));
        // Only a shown turntable has this type name. The steps below need all four tracks; if one
        // is missing the copies stay as they were.
        if (animation.typeName == "TurnTableSO" && object->getType() == TurntableSceneObject::kType) {
            AnimatedProperty* spinOn = animation.properties.findAnimatedProperty("Enable Spin");
            AnimatedProperty* spinRate = animation.properties.findAnimatedProperty("Spin Rate");
            AnimatedProperty* ownAngle = own.findAnimatedProperty("Rotation Y");
            AnimatedProperty* angle = animation.properties.findAnimatedProperty("Rotation Y");
            if (spinOn && spinRate && ownAngle && angle) {
                // The spin switch, the rate and the authored angle must all be constant for the
                // viewer's own spin to reproduce the motion.
                if (spinOn->sequence.numKeyFrames() > 1 || spinRate->sequence.numKeyFrames() > 1 ||
                    ownAngle->sequence.numKeyFrames() >= 2) {
                    // A spin that changes over time cannot be a constant rate: bake the angle.
                    animation.typeName = "NodeSO";
                    std::vector<double> values(count);
                    // The copies' tracks start at the range's start; the object's own at 0.
                    for (uint32_t f = 0; f < count; ++f) {
                        // The spin adds time since frame 0, not since the range start. With start
                        // 30 at 30 fps and a rate of 90, f = 15 adds 1.5 * 90 = 135 to the
                        // authored angle, so consecutive ranges join up.
                        double value = ownAngle->getValueAtFramePercent(float(start + f));
                        if (spinOn->getValueAtFramePercent(float(f)) != 0.0)
                            value += (start + f) * step * spinRate->getValueAtFramePercent(float(f));
                        values[f] = value;
                    }
                    // The copied keys are dropped before the baked ones go in, or old keys between
                    // or after the sampled frames would still bend the track.
                    angle->sequence.clearKeyFrames();
                    for (uint32_t f = 0; f < count; ++f)
                        angle->sequence.setValueAtFrameIndex(values[f], f, kSceneExportSampledStyle);
                } else if (angle->sequence.numKeyFrames() > 0) {
                    // The viewer spins at a constant rate from the range's start.
                    KeyFrame first = angle->sequence.getKeyFrame(0);
                    // Takes out the turn made between the range's start and the current time: at 2
                    // seconds past the start and a rate of 90 the first key drops by 180.
                    first.value -= (timeline.currentTime() - timeline.selectedStart / timeline.fps) *
                                   spinRate->getValueAtFramePercent(0.0f);
                    angle->sequence.overwriteKeyFrame(0, first);
                }
            }
        }
        // lightScale applies to all light types but directional ones, and to the exported copy
        // only; the scene's own track is not touched.
        if (object->getType() == LightSceneObject::kType &&
            static_cast<LightSceneObject*>(object)->getLight().type != Light::Directional) {
            if (AnimatedProperty* brightness = animation.properties.findAnimatedProperty("Brightness")) {
                KeyFrameSequence& keys = brightness->sequence;
                // A light without brightness keys still needs the scale, so it gets one key at
                // frame 0 from its current value, or the bare scale when it has no such property.
                if (keys.numKeyFrames() == 0)
                    keys.setValueAtFrameIndex(own.findAnimatedProperty("Brightness")
                                                  ? own.findAnimatedProperty("Brightness")->getCurrentValue() * lightScale
                                                  : lightScale,
                                              0, kSceneExportSampledStyle);
                else
                    for (uint32_t k = 0; k < keys.numKeyFrames(); ++k) {
                        // Values are scaled in place and frames and styles stay: with a scale of
                        // 0.5, keys of 2 and 3 become 1 and 1.5.
                        KeyFrame key = keys.getKeyFrame(k);
                        key.value *= lightScale;
                        keys.overwriteKeyFrame(k, key);
                    }
            }
        }
        return true;
    }

    if (index.isImportedNode(i) && index.getModelRoot(i)) {
        const ImportedObjectAnimation* record = index.getImportedObjectAnimation(i);
        if (!record)
            return true;
        const AnimationSet& set = static_cast<ExternalSceneObject*>(index.getModelRoot(i))->animations;
        const double speed = set.speed;
        // Playback speed is expressed through the frame rate and the length. At speed 2, 30 fps
        // and 31 samples over 1 second become 60 fps, 31 * 2 + 1 = 63 samples and 0.5 seconds.
        if (speed != 1.0) {
            animation.originalFPS *= speed;
            if (speed > 1.0)
                animation.totalFrameSamples = uint32_t(animation.totalFrameSamples * speed) + 1;
            // A speed of 0 leaves the length as it is, which avoids a division by zero.
            if (speed != 0.0)
                animation.length /= speed;
        } else if (animation.length > maxLength) {
            // At normal speed a clip longer than maxLength is cut: 5 seconds at 30 fps keep 150 +
            // 1 samples, the extra one being the end frame.
            animation.length = maxLength;
            animation.totalFrameSamples = uint32_t(maxLength * animation.originalFPS) + 1;
        }
        uint32_t first = 0, last = 0;
        set.getSelectedAnimationFrames(int(set.selectedAnimation), first, last);
        // start counts from the selected clip's first frame, so a clip that begins at frame 100
        // with start 0 is read from frame 100.
        const uint32_t samplingStart = start + first;
        // As in the sequenced copy, global transforms are written, so the node goes under element
        // 0.
        animation.parentIndex = 0;
        // A fast playback speed multiplies the samples: past what a track holds there is
        // nothing to sample (the buffer then fails the export, naming the node).
        animation.tooLong = animation.totalFrameSamples > 0x10000;
        if (animation.tooLong)
            return true;
        for (uint32_t f = 0; f < animation.totalFrameSamples; ++f) {
            // The sum is made in 64 bits so that a late start plus a long run cannot wrap round.
            // The sample is read at samplingStart + f and stored at f.
            const matrix world = record->cachedGlobalTransform.getCachedMatrixAtFrameIndex(int64_t(samplingStart) + f);
            double t[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {1, 1, 1};
            AnimatedTransform::getComponentsFromMatrix(world, t, r, s);
            sceneExportSetChannels(animation, f, t, r, s);
        }
        sceneExportReduceChannels(animation);
        for (uint32_t c = 0; c < record->numCustomProperties(); ++c) {
            // Matched by name with the copies registered during the build. An empty source track
            // is left out and its copy stays without keys.
            const AnimatedProperty* custom = record->customProperty(c);
            if (AnimatedProperty* copy = animation.properties.findAnimatedProperty(custom->name.c_str()))
                if (custom->sequence.numKeyFrames() > 0)
                    custom->sequence.copyKeyFramesRange(copy->sequence, samplingStart, animation.totalFrameSamples);
        }
        // Set again because the speed or the maxLength cut may have changed the length since the
        // top of the method.
        animation.endTime = animation.length;
    }
    return true;
}

// Divides each single scale key by the length of the matching axis of the object's world matrix.
// An object scaled by 2 with no scaled parent ends at 2 / 2 = 1. It works in place on fresh
// copies; a second run on the same keys would divide again.
bool AnimatedSceneExport::makeUnitScaleKeyFrames(uint32_t i)
{
    ObjectAnimation& animation = *objects[i];
    AnimatedProperty* scales[3] = {animation.channel(6), animation.channel(7), animation.channel(8)};
    SceneObject* object = index.getFreeObject(i, false);
    if (!object)
        object = index.getLinkedObject(i, false);
    if (!scales[0] || !scales[1] || !scales[2] || !object)
        return false;
    // All three axes are checked before any is changed, so an animated or empty scale track leaves
    // the object wholly untouched instead of half converted.
    for (AnimatedProperty* scale : scales)
        if (scale->sequence.numKeyFrames() != 1)
            return false;
    const matrix world = object->getWorldTransform();
    for (int axis = 0; axis < 3; ++axis) {
        // Each axis takes three floats at a stride of four in the world matrix: m[0..2], m[4..6]
        // and m[8..10].
        const float* column = &world.m[axis * 4];
        const double length = std::sqrt(double(column[0]) * column[0] + double(column[1]) * column[1] +
                                        double(column[2]) * column[2]);
        const KeyFrame key = scales[axis]->sequence.getKeyFrame(0);
        // A flattened axis keeps its key: there is no scale to take out of the vertices.
        if (length > 0.0 && std::isfinite(length))
            scales[axis]->sequence.setValueAtFrameIndex(key.value / length, key.frame, kSceneExportSampledStyle);
    }
    return true;
}

// Gives lights with animated brightness a colour key where the scene has none. It reads the
// scene's own tracks to decide and writes only to the exported copies.
bool AnimatedSceneExport::verifyInitialDefaultStates()
{
    // Only free objects are visited; they fill the element numbers from freeBase up to, but not
    // including, linkedBase.
    for (uint32_t i = index.freeBase(); i < index.linkedBase(); ++i) {
        SceneObject* object = index.getFreeObject(i, false);
        if (!object || object->getType() != LightSceneObject::kType || !object->animator)
            continue;
        const AnimatedPropertySet& own = object->animator->properties;
        const AnimatedProperty* brightness = own.findAnimatedProperty("Brightness");
        // One brightness key or none is not animated, and such a light needs no colour keys from
        // here.
        if (!brightness || brightness->sequence.numKeyFrames() <= 1)
            continue;
        const char* names[3] = {"Red", "Green", "Blue"};
        const float* color = static_cast<LightSceneObject*>(object)->getLight().color;
        for (int c = 0; c < 3; ++c) {
            const AnimatedProperty* component = own.findAnimatedProperty(names[c]);
            AnimatedProperty* exported = objects[i]->properties.findAnimatedProperty(names[c]);
            // Channels are handled one by one: with keys on "Red" only, green and blue get the
            // light's current colour at frame 0 and red keeps its track.
            if (component && exported && component->sequence.numKeyFrames() == 0)
                exported->sequence.setValueAtFrameIndex(color[c], 0, kSceneExportSampledStyle);
        }
    }
    return true;
}

// ---- serialising ---------------------------------------------------------------------------

uint32_t AnimatedSceneExport::getExportKeyFrameStream(KeyFrameSequence& sequence, std::vector<uint8_t>& out, uint32_t,
                                                      uint32_t packingType, uint32_t count)
{
    // Returns the number of bytes appended, so an empty track adds nothing and yields 0. Data
    // already in out stays in front.
    if (count == 0 || sequence.numKeyFrames() == 0)
        return 0;
    const size_t before = out.size();
    auto put = [&out](const void* value, size_t size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(value);
        out.insert(out.end(), bytes, bytes + size);
    };
    // Type 2 holds bare floats, one per frame. The other types hold one record per key: 16 bytes
    // for type 0 with its weights, 8 bytes otherwise.
    if (packingType == 2) {
        const KeyFrame first = sequence.getKeyFrame(0);
        const KeyFrame last = sequence.getKeyFrame(sequence.numKeyFrames() - 1);
        // Both ends count: keys at frames 0 and 59 give 60 values, or 240 bytes, however few keys
        // lie between.
        const uint32_t values = last.frame - first.frame + 1;
        for (uint32_t f = 0; f < values; ++f) {
            double value = 0.0;
            sequence.evaluateKeyFramesAtFramePercent(float(f), &value);
            const float narrowed = float(value);
            put(&narrowed, 4);
        }
    } else {
        for (uint32_t k = 0; k < count && k < sequence.numKeyFrames(); ++k) {
            const KeyFrame key = sequence.getKeyFrame(k);
            const float value = float(key.value);
            put(&value, 4);
            if (packingType == 0) {
                const float weights[2] = {float(key.weighIn), float(key.weighOut)};
                put(weights, 8);
            }
            // Frame and style are stored in 16 bits each, so this form can represent frames up to
            // 65535.
            const uint16_t frame = uint16_t(key.frame), style = uint16_t(key.lerptype);
            put(&frame, 2);
            put(&style, 2);
        }
    }
    return uint32_t(out.size() - before);
}

// Layout: a 32-bit property count, then a 4-byte entry per property, then the values in the same
// order. Two properties spanning frames 0 to 59 take 4 + 8 + 240 + 240 = 492 bytes. On failure
// false is returned and out is empty.
bool AnimatedSceneExport::writeObjectPropertiesToBuffer(uint32_t i, std::vector<uint8_t>& out)
{
    out.clear();
    ObjectAnimation* animation = getObjectAnimation(i);
    if (!animation) {
        Log::warn("AnimatedSceneExport::writeObjectPropertiesToBuffer - no object at %i?", int(i));
        return false;
    }
    if (animation->tooLong) {
        Log::error("ViewerExport - \"%s\" plays %u frames; a track of the archive holds at most 65535",
                   animation->originalPartName.c_str(), animation->totalFrameSamples);
        return false;
    }
    const uint32_t n = animation->properties.numAnimatedProperties();
    // The whole header is reserved first, as the value data is appended behind it while the
    // entries are still being filled in.
    out.resize(4 + 4 * size_t(n), 0);
    std::memcpy(out.data(), &n, 4);
    for (uint32_t k = 0; k < n; ++k) {
        KeyFrameSequence& keys = animation->properties.getAnimatedProperty(k)->sequence;
        const uint32_t keyCount = keys.numKeyFrames();
        uint32_t valueCount = keyCount;
        uint8_t style = 0;
        if (keyCount > 0) {
            const KeyFrame first = keys.getKeyFrame(0), last = keys.getKeyFrame(keyCount - 1);
            // The entry counts frames, not keys, because the stream holds one value per frame. Two
            // keys at 0 and 70000 thus need 70001 values and fail the limit below.
            valueCount = last.frame >= first.frame ? last.frame - first.frame + 1 : 0;
            style = uint8_t(first.lerptype);
        }
        if (valueCount > 0xFFFF) {
            Log::error("ViewerExport - the track \"%s\" of \"%s\" spans %u frames; the archive holds at most 65535",
                       animation->properties.getAnimatedProperty(k)->name.c_str(), animation->originalPartName.c_str(),
                       valueCount);
            out.clear();
            return false;
        }
        const uint16_t count16 = uint16_t(valueCount);
        // Entry k starts at byte 4 + 4 * k: two bytes of count, one of packing type, one of style.
        // It is addressed by index because appending values may move the buffer, and a kept
        // pointer would dangle.
        std::memcpy(&out[4 + 4 * k], &count16, 2);
        out[6 + 4 * k] = 2;
        out[7 + 4 * k] = style;
        // A track without keys keeps its entry with a count of 0 and adds no data, so the entry
        // order still matches the property order.
        if (keyCount == 0)
            continue;
        const uint32_t expected = 4 * valueCount;
        const uint32_t used = getExportKeyFrameStream(keys, out, 0, 2, keyCount);
        if (used != expected) {
            Log::warn("AnimatedSceneExport::writePropsToBuffer - packingType %i prop used %i bytes, saved %i", 2,
                      int(expected), int(used));
            // Pads or cuts to the announced size. The entries carry no offsets, so a wrong length
            // here would shift the values of all later properties.
            out.resize(out.size() - used + expected, 0);
        }
    }
    return true;
}

// ---- lookups and names ---------------------------------------------------------------------

bool AnimatedSceneExport::findGlobalIndex(const ImportedObjectAnimation* animation, uint32_t& out) const
{
    // Null is refused quietly, while a record the index does not know is logged.
    if (!animation)
        return false;
    if (index.findGlobalSceneIndex(animation, out))
        return true;
    Log::warn("AnimatedSceneExport::findGlobalIndex - No match for oa %s", animation->realName.c_str());
    return false;
}

// Null goes on to the index like any pointer; the log line guards against it because it reads the
// name.
bool AnimatedSceneExport::findGlobalIndex(const SceneObject* object, uint32_t& out) const
{
    if (index.findGlobalSceneIndex(object, out))
        return true;
    Log::warn("AnimatedSceneExport::findGlobalIndex - No match for so %s", object ? object->name.c_str() : "(null)");
    return false;
}

bool AnimatedSceneExport::findGlobalIndex(const Material* material, uint32_t& out) const
{
    if (index.findGlobalSceneIndex(material, out))
        return true;
    Log::warn("AnimatedSceneExport::findGlobalIndex - No match for material");
    return false;
}

bool AnimatedSceneExport::findGlobalIndex(const Mesh* mesh, uint32_t& out) const
{
    if (index.findGlobalSceneIndex(mesh, out))
        return true;
    Log::warn("AnimatedSceneExport::findGlobalIndex - No match for mesh");
    return false;
}

// The kind is checked before the cast, so a missing deformer and one of another kind both give
// null.
AnimationDeformerSkeleton* AnimatedSceneExport::getSkinningRig(uint32_t r) const
{
    AnimationDeformer* deformer = exportSet.deformer(r);
    return deformer && deformer->kind == kSkeletonDeformer ? static_cast<AnimationDeformerSkeleton*>(deformer) : nullptr;
}

std::string AnimatedSceneExport::getVirtualFilenameObjectData(uint32_t i)
{
    return "ObjectData" + std::to_string(i) + ".dat";
}

std::string AnimatedSceneExport::getVirtualFilenameSkinningRig(uint32_t r)
{
    return "SkinRig" + std::to_string(r) + ".dat";
}

// One number range covers both kinds of file, elements first and rigs after them: with 10
// elements, 9 is "ObjectData9.dat" and 10 is "SkinRig0.dat".
std::string AnimatedSceneExport::getVirtualFilename(uint32_t j) const
{
    return j < numSceneElements() ? getVirtualFilenameObjectData(j) : getVirtualFilenameSkinningRig(j - numSceneElements());
}

// ---- diagnostics ----------------------------------------------------------------------------

namespace {

void sceneExportLogMatrix(const matrix& m)
{
    for (int row = 0; row < 4; ++row)
        Log::warn("%f %f %f %f", m.m[row * 4], m.m[row * 4 + 1], m.m[row * 4 + 2], m.m[row * 4 + 3]);
}

}  // namespace

// Logs one element, the model part it is linked to, and then its chain of parents. The time
// matters only for imported nodes, whose transform is sampled; scene objects show their current
// world transform.
void AnimatedSceneExport::logObjectInfo(uint32_t i, double time) const
{
    const ObjectAnimation* animation = getObjectAnimation(i);
    Log::warn("AnimatedSceneExport::logObjectInfo %i", int(i));
    if (!animation)
        return;
    matrix world;
    if (index.isImportedNode(i)) {
        Log::warn("imported animation data node");
        if (const ImportedObjectAnimation* record = index.getImportedObjectAnimation(i))
            world = record->getCachedGlobalTransformAtTime(time, true);
    } else {
        Log::warn(index.isLinkedObject(i) ? "scene object linked to model animation" : "free scene object");
        if (const SceneObject* object = index.getSceneObject(i, false))
            world = object->getWorldTransform();
    }
    Log::warn("worldmat");
    sceneExportLogMatrix(world);
    Log::warn("originalNodeIndex %i", int(animation->originalNodeIndex));
    Log::warn("originalPartName %s", animation->originalPartName.c_str());
    Log::warn("typeName %s", animation->typeName.c_str());
    Log::warn("startTime %f", animation->startTime);
    Log::warn("endTime %f", animation->endTime);
    Log::warn("identityRadius %f", 0.0);
    Log::warn("inheritScaleMode %i", 0);
    Log::warn("length %f", animation->length);
    Log::warn("animationDeformerIndex %i", int(animation->animationDeformerIndex));
    Log::warn("originalFPS %f", animation->originalFPS);
    Log::warn("parentIndex %i", int(animation->parentIndex));
    Log::warn("totalFrameSamples %i", int(animation->totalFrameSamples));
    Log::warn("lineage----------------");
    if (const SceneObject* linked = index.getLinkedObject(i, false)) {
        // Starts as the element itself, so an object without a record, or with one the index does
        // not know, does not recurse into itself.
        uint32_t part = i;
        if (const ImportedObjectAnimation* record = ViewerAnimationLinks::importedObjectAnimation(*linked))
            index.findGlobalSceneIndex(record, part);
        Log::warn("model part index %i", int(part));
        Log::warn("Log model part:------------------------------");
        if (part != i)
            logObjectInfo(part, time);
        Log::warn("Done Log model part:------------------------------");
        Log::warn("--------------------------------------------------");
    }
    uint32_t node = i;
    // The step limit ends the walk on a circular parent chain, which the build logs but does not
    // repair.
    for (int step = 0; step < 100; ++step) {
        const ObjectAnimation* at = getObjectAnimation(node);
        if (!at)
            break;
        // Two ends are possible: the element whose part name is "Scene", or below, one that is its
        // own parent.
        if (at->originalPartName == "Scene") {
            Log::warn("SCENE ROOT AT %i", int(node));
            break;
        }
        Log::warn("nodeIndex %i", int(node));
        Log::warn("partName %s", at->originalPartName.c_str());
        Log::warn("parentIndex %i", int(at->parentIndex));
        if (const SceneObject* object = index.getSceneObject(node, false))
            sceneExportLogMatrix(object->getWorldTransform());
        if (at->parentIndex == node)
            break;
        node = at->parentIndex;
    }
    for (int k = 0; k < 3; ++k)
        Log::warn("-------------------------------------------------------------------");
}

void AnimatedSceneExport::logPartInfo(uint32_t i) const
{
    // Iterative: a circular chain ends when it comes back to a part already shown.
    std::vector<uint32_t> shown;
    while (true) {
        Log::warn("AnimatedSceneExport::logPartInfo %i of %i", int(i), int(numSceneElements()));
        if (i >= numSceneElements()) {
            Log::warn("AnimatedSceneExport::logPartInfo %i exceeds %i", int(i), int(numSceneElements()));
            return;
        }
        const ObjectAnimation* animation = getObjectAnimation(i);
        if (!animation) {
            Log::warn("AnimatedSceneExport::logPartInfo %i !oa?", int(i));
            return;
        }
        Log::warn("Type %s PartName %s PartIndex %i ParentIndex %i", animation->typeName.c_str(),
                  animation->originalPartName.c_str(), int(animation->originalNodeIndex), int(animation->parentIndex));
        shown.push_back(i);
        // Stops at a root, which is its own parent, or at a parent already logged. With 3 under 5
        // and 5 under 3, both are shown once and the walk ends.
        if (animation->parentIndex == i ||
            std::find(shown.begin(), shown.end(), animation->parentIndex) != shown.end())
            return;
        i = animation->parentIndex;
    }
}

// ---- the viewer writer's form --------------------------------------------------------------

bool AnimatedSceneViewerExport::prepScene(Scene* newScene, std::vector<ViewerExportMesh>& meshes,
                                          const std::map<std::string, SmartReference<Material>>& materials,
                                          double scale)
{
    // The scale is stored here but used only when light brightness is copied, so this call has to
    // come before the key-frame copy.
    lightScale = scale;
    return makeSingleAnimation(newScene, meshes, materials);
}

// Drops the clip, the element list and the index's lists, and with them the element numbers.
// Numbers and pointers taken from this export are invalid afterwards, and prepScene has to run
// again before the next one.
bool AnimatedSceneViewerExport::freeScene()
{
    exportSet.clear();
    objects.clear();
    index.rigs.clear();
    index.rigSets.clear();
    index.materials.clear();
    index.freeObjects.clear();
    index.linkedObjects.clear();
    index.channelNames.clear();
    return true;
}

}  // namespace qorv
