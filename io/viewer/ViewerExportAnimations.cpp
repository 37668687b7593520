// The animation step of the viewer archive: "AnimData" in the scene document, the export
// matrix table, the skinning rigs and one key-frame entry per animated object and
// animation, as one scene playback or as the showcase of the main animated model.
#include "io/viewer/ViewerExport.h"

#include "anim/AnimationSet.h"
#include "anim/Timeline.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Units.h"
#include "io/ExternalSceneObject.h"
#include "io/viewer/AnimatedSceneExport.h"
#include "material/Material.h"
#include "scene/DocumentSceneObject.h"
#include "scene/LightSceneObject.h"
#include "scene/Scene.h"
#include "scene/camera/CameraSceneObject.h"

#include <cstdio>

namespace qorv {

namespace {

// The fallback is a function-local static, so the returned reference stays valid for as long as a
// caller holds it, both without a scene and for a scene that has no timeline.
const Timeline& viewerAnimationTimeline(const Scene* scene)
{
    static const Timeline sDefault;
    return scene && scene->timeline ? *scene->timeline : sDefault;
}

// Writes one block as a named archive entry. A failed write sets state.failed, which is what stops
// the loops of this step; the skinning rig loop ignores the returned bool and relies on that flag.
bool viewerAnimationEntry(ViewerExport::ExportState& state, const std::string& name, const char* mime,
                          const void* data, uint64_t size)
{
    ViewerExport::ExportFile file{name, mime, 0};
    if (file.write(state.stream, data, size, false, false))
        return true;
    state.failed = true;
    return false;
}

// {"partIndex": n} with 0 for an element the index does not know.
void viewerAnimationPartIndex(JSONWrite& json, bool found, uint32_t number)
{
    json.beginObject();
    json.value("partIndex", found ? number : 0u);
    json.end();
}

// The animation object's head: name, timing and the object count.
void viewerAnimationHead(JSONWrite& json, const std::string& name, double length, uint32_t totalFrames, double fps,
                         uint32_t objects)
{
    // The caller has opened the object and closes it later, because viewerAnimationObjects still
    // adds the "animatedObjects" array to it.
    json.value("name", name);
    json.value("length", length);
    json.value("totalFrames", totalFrames);
    json.value("originalFPS", fps);
    json.value("numAnimatedObjects", objects);
}

// Every animated object of the current key frames under animation number a.
bool viewerAnimationObjects(ViewerExport::ExportState& state, AnimatedSceneViewerExport& scene, uint32_t a)
{
    state.json.beginArray("animatedObjects", true);
    // A missing element only makes writeObjectAnimationData warn and return false, and the loop
    // goes on. A buffer or an entry that fails sets state.failed and ends it, so the loop tests
    // the flag and not the return value.
    for (uint32_t j = 0; j < scene.numSceneElements() && !state.failed; ++j)
        ViewerExport::writeObjectAnimationData(state, &scene, j, a);
    state.json.end();
    return !state.failed;
}

}  // namespace

std::string ViewerExport::animationEntryName(uint32_t animation, uint32_t object)
{
    // The names the viewer looks up: a precision of zero prints object 0 as nothing.
    char name[64];
    // The conversion is "%.d" and the "at" after it is plain text: animation 0 with object 5 gives
    // "Anim0Obj5at", with object 0 "Anim0Objat".
    std::snprintf(name, sizeof name, "Anim%iObj%.dat", int(animation), int(object));
    return name;
}

// Runs in a fixed order: prepare the elements, correct the camera names, write the shared tables,
// then the key frames. The shared part leaves "AnimData" open and the playback or showcase part
// closes it, so the two must stay paired. Failures are recorded in state.failed; the return value
// is true even then.
bool ViewerExport::writeAnimations(ExportState& state)
{
    if (!state.options.exportAnimations)
        return true;
    const uint32_t units = state.scene->document ? state.scene->document->sceneUnits : 2u;
    const double metres = double(Units::getConversionFactor(2, units)) * state.sceneScale;
    AnimatedSceneViewerExport scene;
    // The length factor goes in squared, because the brightness of a spot light changes with the
    // square of the scene's scale. A factor of 0.01 becomes 0.0001.
    scene.prepScene(state.scene, state.meshes, state.materials, metres * metres);

    std::vector<CameraSceneObject*> cameras;
    std::vector<std::string> labels;
    getExportCameras(state, cameras, labels);
    for (size_t c = 0; c < cameras.size(); ++c) {
        uint32_t number = 0;
        // Cameras that share a name get distinct labels. The label has to replace the part name
        // before the objects are written, since writeObjectAnimationData takes "partName" from
        // there.
        if (cameras[c]->name != labels[c] && scene.index.findGlobalSceneIndex(cameras[c], number))
            if (AnimatedSceneExport::ObjectAnimation* animation = scene.getObjectAnimation(number))
                animation->originalPartName = labels[c];
    }

    writeSharedAnimationInfo(state, scene);
    if (state.options.exportModelShowcase)
        writeModelShowcase(state, scene);
    else
        writeScenePlayback(state, scene);
    scene.freeScene();
    return true;
}

// Writes what the animations have in common: playback settings, tables of element numbers,
// matrices and rigs. Each number table follows the order of its source list, so entry i belongs to
// mesh, light or material i.
bool ViewerExport::writeSharedAnimationInfo(ExportState& state, AnimatedSceneViewerExport& scene)
{
    JSONWrite& json = state.json;
    const Timeline& timeline = viewerAnimationTimeline(state.scene);
    json.beginObject("AnimData", true);
    json.value("hasAnimData", true);
    json.value("sceneScale", state.sceneScale);
    json.value("scenePlaybackSpeed", timeline.speed);
    json.value("autoPlayAnims", state.options.autoPlayAnimations);
    json.value("showPlayControls", state.options.showPlaybackControls);
    uint32_t camera = 0;
    const bool cameraFound = state.camera && scene.findGlobalIndex(state.camera, camera);
    // -1 stands for no camera, or for one without an element, because 0 is a valid element number.
    json.value("selectedCamera", cameraFound ? int64_t(camera) : int64_t(-1));

    json.beginArray("meshIDs", true);
    for (const ViewerExportMesh& mesh : state.meshes) {
        uint32_t number = 0;
        // A mesh with a borrowed rig is looked up by its scene object. The others are looked up by
        // their own mesh, so that several pieces of one object get separate numbers.
        const bool found = mesh.rigBorrowed ? scene.findGlobalIndex(mesh.sceneObject, number)
                                            : scene.findGlobalIndex(mesh.mesh.get(), number);
        viewerAnimationPartIndex(json, found, number);
    }
    json.end();

    std::vector<const LightSceneObject*> lights;
    getSortedLights(*state.scene, lights);
    json.beginArray("lightIDs", true);
    for (const LightSceneObject* light : lights) {
        uint32_t number = 0;
        const bool found = scene.findGlobalIndex(light, number);
        viewerAnimationPartIndex(json, found, number);
    }
    json.end();

    json.beginArray("materialIDs", true);
    for (const auto& [name, material] : state.materials) {
        uint32_t number = 0;
        const bool found = scene.findGlobalIndex(material.get(), number);
        viewerAnimationPartIndex(json, found, number);
    }
    json.end();

    const std::vector<matrix>& table = scene.exportSet.matrixTable();
    json.value("numMatrices", uint32_t(table.size()));
    if (!table.empty()) {
        std::vector<float> values;
        values.reserve(table.size() * 16);
        // Sixteen floats per matrix in element order, without a header; the count is in
        // "numMatrices". Two matrices give 32 floats, or 128 bytes.
        for (const matrix& m : table)
            for (int k = 0; k < 16; ++k)
                values.push_back(m[k]);
        if (!viewerAnimationEntry(state, "MatTable.bin", "animData/qorv", values.data(), values.size() * sizeof(float)))
            return true;
    }

    const uint32_t rigs = scene.numSkinningRigs();
    // Without rigs both rig keys are left out, not written as zero and an empty array.
    if (rigs == 0)
        return true;
    json.value("numSkinningRigs", rigs);
    json.beginArray("skinningRigs", true);
    for (uint32_t r = 0; r < rigs && !state.failed; ++r) {
        const AnimationDeformerSkeleton* rig = scene.getSkinningRig(r);
        if (!rig)
            continue;
        MemoryWriteStream bytes(4096, 4096);
        // The rig is packed in memory first, so one that cannot be packed adds neither a record to
        // the document nor an entry to the archive.
        if (!rig->writeViewerExport(bytes)) {
            Log::error("ViewerExport - cannot pack the skinning rig %u", r);
            state.failed = true;
            break;
        }
        const std::string name = AnimatedSceneExport::getVirtualFilenameSkinningRig(r);
        json.beginObject();
        json.value("file", name);
        json.end();
        viewerAnimationEntry(state, name, "skinrig/qorv", bytes.data, uint64_t(bytes.length()));
    }
    json.end();
    return true;
}

// Exports the selected timeline range as a single animation with number 0. The range includes both
// ends and the length runs to the end of the last frame: frames 10 to 40 at 30 fps are 31 frames
// and 41/30 - 10/30 = 1.0333 seconds.
bool ViewerExport::writeScenePlayback(ExportState& state, AnimatedSceneViewerExport& scene)
{
    JSONWrite& json = state.json;
    const Timeline& timeline = viewerAnimationTimeline(state.scene);
    const uint32_t start = timeline.selectedStart, end = timeline.selectedEnd;
    const uint32_t totalFrames = end - start + 1;
    const double step = 1.0 / timeline.fps;
    const double length = (end + 1) * step - start * step;
    Log::info("Exporting scene playback frames %i to %i", int(start), int(end));
    Log::info("Saving scene playback for %i animations", 1);
    json.value("numAnimations", 1);
    json.value("selectedAnimation", 0);
    json.beginArray("animations", true);
    json.beginObject(nullptr, true);
    viewerAnimationHead(json, "Scene Playback", length, totalFrames, timeline.fps, scene.numSceneElements());
    // Has to come before viewerAnimationObjects, which writes whatever key frames were copied
    // last.
    scene.copyAnimationKeyFrames(start, totalFrames, float(length));
    viewerAnimationObjects(state, scene, 0);
    // Three levels close here: the animation, the "animations" array and the "AnimData" object
    // opened by writeSharedAnimationInfo.
    json.end();
    json.end();
    json.end();
    return true;
}

// Exports each take and each custom clip of one model as its own animation. Without an animated
// model, or with one that has no element number, it hands over to the scene playback, which then
// also closes "AnimData".
bool ViewerExport::writeModelShowcase(ExportState& state, AnimatedSceneViewerExport& scene)
{
    std::vector<SceneObject*> models;
    state.scene->findObjectsByType(models, ExternalSceneObject::kType);
    ExternalSceneObject* main = nullptr;
    // The loop does not stop at a match, so the last animated model in the list becomes the main
    // one.
    for (SceneObject* model : models)
        if (static_cast<ExternalSceneObject*>(model)->animations.hasAnimationData())
            main = static_cast<ExternalSceneObject*>(model);
    if (!main)
        return writeScenePlayback(state, scene);
    uint32_t mainNumber = 0;
    if (!scene.index.findGlobalSceneIndex(main, mainNumber)) {
        Log::warn("ViewerExport::writeModelShowcase - Main model \"%s\" not registered? - saving scene playback "
                  "instead",
                  main->name.c_str());
        return writeScenePlayback(state, scene);
    }

    JSONWrite& json = state.json;
    const Timeline& timeline = viewerAnimationTimeline(state.scene);
    AnimationSet& set = main->animations;
    const uint32_t takes = set.importedAnimation.getNumAnimations();
    const uint32_t customs = uint32_t(set.customClips.size());
    const uint32_t count = takes + customs;
    const uint32_t selected = set.selectedAnimation;
    // The model's list has the base pose between its takes and its clips; the viewer's not.
    const uint32_t viewerSelected = selected > takes ? selected - 1 : selected;
    Log::info("Saving model playback for %i animations", int(count));
    json.value("numAnimations", count);
    json.value("selectedAnimation", viewerSelected);
    json.beginArray("animations", true);
    for (uint32_t a = 0; a < count && !state.failed; ++a) {
        // The reverse of the step above: with 2 takes, the viewer's animation 2 is entry 3 of the
        // model's list, past the base pose.
        const uint32_t setIndex = a < takes ? a : a + 1;
        std::string name;
        double length = 0.0;
        uint32_t totalFrames = 0;
        if (a < takes) {
            const ImportedAnimation* clip = set.importedAnimation.getAnimation(a);
            const ImportedObjectAnimation* first = clip && !clip->objects.empty() ? &clip->objects[0] : nullptr;
            if (clip && first) {
                name = clip->name;
                length = clip->length;
                // The record counts samples, so 31 samples span 30 frames. A take without objects
                // keeps an empty name and zero timing.
                totalFrames = first->frameCount > 0 ? first->frameCount - 1 : 0;
            }
        } else {
            const CustomAnimationEntry& custom = set.customClips[a - takes];
            name = custom.name;
            // The difference leaves out one end: frames 2 to 11 give 9, which is 0.3 seconds at 30
            // fps. A clip that ends before it starts gets 0 instead of a wrapped count.
            totalFrames = custom.lastFrame >= custom.firstFrame ? custom.lastFrame - custom.firstFrame : 0;
            length = totalFrames / double(timeline.fps);
        }
        // The selection decides which clip the model plays, so it is set before the key frames are
        // copied.
        set.selectedAnimation = setIndex;
        scene.copyAnimationKeyFrames(timeline.selectedStart, totalFrames, float(length));
        // A custom clip has no take of its own, so the test looks at take 0 for it.
        if (!set.importedAnimation.getAnimation(a < takes ? a : 0))
            continue;
        json.beginObject(nullptr, true);
        viewerAnimationHead(json, name, length, totalFrames, timeline.fps, scene.numSceneElements());
        // Number 0 is the scene playback's, so the model's animations are stored from 1 on.
        viewerAnimationObjects(state, scene, a + 1);
        json.end();
    }
    json.end();
    json.end();
    // The loop changed the selection of the live model. It has no early return, so the old value
    // comes back after a failure too.
    set.selectedAnimation = selected;
    return true;
}

// Writes one element in two parts: its description in the scene document, and its key frames as an
// archive entry under the name given in "file".
bool ViewerExport::writeObjectAnimationData(ExportState& state, AnimatedSceneViewerExport* scene, uint32_t j,
                                            uint32_t a)
{
    if (!scene) {
        Log::warn("ViewerExport::writeObjectAnimationData no vxscene?");
        return false;
    }
    AnimatedSceneExport::ObjectAnimation* animation = scene->getObjectAnimation(j);
    if (!animation) {
        Log::warn("ViewerExport::writeObjectAnimationData Invalid object index %i fo\tr animation %i", int(j), int(a));
        return false;
    }
    const AnimatedSceneGlobalIndex& index = scene->index;
    const std::string file = animationEntryName(a, j);
    uint32_t modelPartIndex = j;
    double modelPartScale = 1.0;
    // The object linked to the element comes first, then the owner of an additional exported mesh.
    // It leads to the imported record that moves it; an element with neither keeps its own number
    // and a scale of 1.
    SceneObject* driven = index.getLinkedObject(j, false);
    if (!driven)
        if (const ViewerExportMesh* piece = index.getAdditionalExportedMesh(j, false))
            driven = piece->sceneObject;
    if (driven) {
        if (const ImportedAnimationSet* set = ViewerAnimationLinks::parentModelImportedSet(*driven))
            modelPartScale = set->scale;
        if (const ImportedObjectAnimation* record = ViewerAnimationLinks::importedObjectAnimation(*driven))
            scene->findGlobalIndex(record, modelPartIndex);
    }

    JSONWrite& json = state.json;
    json.beginObject(nullptr, true);
    json.value("file", file);
    json.value("partName", animation->originalPartName);
    json.value("parentIndex", animation->parentIndex);
    json.value("startTime", animation->startTime);
    json.value("endTime", animation->endTime);
    json.value("modelPartIndex", modelPartIndex);
    json.value("modelPartFPS", animation->originalFPS);
    json.value("modelPartScale", modelPartScale);
    json.value("skinningRigIndex", animation->animationDeformerIndex);
    json.value("totalFrames", animation->totalFrameSamples);
    json.value("sceneObjectType", animation->typeName);
    // The pivot has a different second choice from the lookup above: the element's plain scene
    // object. With neither, zeros are written so that the keys are still present.
    const SceneObject* pivotObject = index.getLinkedObject(j, false);
    if (!pivotObject)
        pivotObject = index.getSceneObject(j, false);
    if (pivotObject) {
        const vec4 pivot = pivotObject->getLocalPivot();
        json.value("pivotx", pivot.x);
        json.value("pivoty", pivot.y);
        json.value("pivotz", pivot.z);
    } else {
        json.value("pivotx", 0);
        json.value("pivoty", 0);
        json.value("pivotz", 0);
    }
    const uint32_t n = animation->properties.numAnimatedProperties();
    json.value("numAnimatedProperties", n);
    json.beginArray("animatedProperties", true);
    // The headers in the key-frame buffer hold no names, so the order of this list is what ties a
    // name to its values.
    for (uint32_t k = 0; k < n; ++k) {
        json.beginObject();
        json.value("name", animation->properties.getAnimatedProperty(k)->name);
        json.end();
    }
    json.end();
    json.end();

    std::vector<uint8_t> buffer;
    // The buffer is refused when a property has more values than its two-byte count can hold. That
    // fails the whole export, even though the description is already in the document.
    if (!scene->writeObjectPropertiesToBuffer(j, buffer)) {
        state.failed = true;
        return false;
    }
    return viewerAnimationEntry(state, file, "keyframes/qorv", buffer.data(), buffer.size());
}

}  // namespace qorv
