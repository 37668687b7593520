/*
 * Imports a model file as a subtree of the scene, reloads it, and carries it through saving and
 * undo. Control nests: checkReload calls onReload, which calls replaceModel, which calls
 * loadModel; on failure loadModel restores the animation set, replaceModel the children and
 * onReload the world transform. They share path, modTime and the animation set: a successful
 * loadModel sets all three, needsReload compares modTime with the disk, and write and read store
 * them. In an undo step stasisGather moves the animation out, and read fetches it under the same
 * key. In read, the path must be settled before attachAnimationArchive runs, since the archive is
 * looked up by it.
 */
#include "io/ExternalSceneObject.h"

#include "anim/Animation.h"
#include "anim/ImportedAnimationSet.h"
#include "anim/Timeline.h"
#include "app/Preferences.h"
#include "core/FileStream.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/Timer.h"
#include "image/texture/ResourceLocator.h"
#include "io/AlembicReader.h"
#include "io/ModelLoader.h"
#include "io/fbx/FBXReader.h"
#include "material/MaterialEvents.h"
#include "material/MaterialTypes.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Event.h"
#include "scene/FindBlock.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/StasisLocker.h"
#include "scene/SubMeshSceneObject.h"

namespace qorv {

namespace {

// The loader's parameters for this object's model: the document's unit settings and the
// object's own options.
ModelLoader::Params externalModelParams(const ExternalSceneObject& object, const DocumentSceneObject* document,
                                        const std::string& file, bool animation)
{
    // Without a document the units are 1 and 1 and the scale is 1.0, with file units in use, so an
    // object outside a document still gets a complete set of parameters.
    ModelLoader::Params params;
    params.scene = object.scene;
    params.parent = const_cast<ExternalSceneObject*>(&object);
    params.tangentMethod = Preferences::Global.defaultTangentMethod;
    params.sceneUnit = document ? document->sceneUnits : 1;
    params.fileUnit = document ? document->importUnits : 1;
    params.scale = document ? document->globalScale : 1.0f;
    params.useFileUnits = document ? document->useFileUnits : true;
    // The two options are opposites: convertUnits set gives absoluteScale false, and the unit
    // fields above then take part in the scale.
    params.absoluteScale = !object.convertUnits;
    params.loadMeshes = object.importMeshes;
    params.loadLights = object.importLights;
    params.loadCameras = object.importCameras;
    params.loadAnimation = animation;
    // Decided from the file name passed here; the object's importMaterials flag is not consulted.
    params.loadMaterials = ModelLoader::shouldLoadMaterials(file.c_str());
    params.loadFullScene = object.fullScene;
    params.ignoreVisibility = false;
    return params;
}

// The document whose units a read object was imported with: the nearest one above it.
const DocumentSceneObject* externalModelDocument(const SceneObject* object)
{
    // The search starts at the parent, so the object itself is not considered. With nested
    // documents the innermost one wins, because its units are the ones that apply to this branch.
    for (const SceneObject* above = object ? object->parent : nullptr; above; above = above->parent)
        if (above->getType() == DocumentSceneObject::kType)
            return static_cast<const DocumentSceneObject*>(above);
    // With no document above, the scene's main document serves. The result is null for a null
    // object or one without a scene, and externalModelParams accepts that.
    return object && object->scene ? object->scene->document : nullptr;
}

// Whether a sub-mesh of the mesh draws with a material whose displacement moves vertices.
bool externalMeshHasDisplacement(const MeshSceneObject* mesh)
{
    // Looks at direct children only and stops at the first material that deforms. A sub-mesh
    // without an effective material is passed over.
    for (const SmartReference<SceneObject>& child : mesh->children)
        if (child->getType() == SubMeshSceneObject::kType)
            if (const Material* material = static_cast<SubMeshSceneObject*>(child.get())->getEffectiveMaterial())
                if (material->hasDeformation())
                    return true;
    return false;
}

}  // namespace

ExternalSceneObject::ExternalSceneObject(Scene* scene) : TransformSceneObject(scene)
{
    // The properties are bound to members of this object, so a value set through the animator
    // lands directly in selectedAnimation, animationProgress or playbackSpeed.
    AnimatedPropertySet& set = animator->properties;
    set.registerAnimatedProperty("CurrentAnimation", animations.selectedAnimation, static_cast<PropertyGroup*>(nullptr),
                                 "Current Animation");
    set.registerAnimatedProperty("AnimationProgress", animationProgress, -1, "Animation Progress");
    set.registerAnimatedProperty("PlaybackSpeed", playbackSpeed, -1, "Playback Speed");
    // Playback moves these two every frame: recording them would key every frame.
    for (const char* name : {"AnimationProgress", "PlaybackSpeed"})
        if (AnimatedPropertySet::Property* property = set.findAnimatedProperty(name))
            property->locked = true;
}

ExternalSceneObject::~ExternalSceneObject() = default;

// Fills this object from the file without removing children that are already there; replaceModel
// clears them first. The path, modification time and lookup mode change only after the reader has
// succeeded, so a failed call leaves them describing the model still in place.
bool ExternalSceneObject::loadModel(const std::string& file, bool animation, std::string* error)
{
    // The readers fill the set afresh; the caller keeps the old one when it wants it back.
    ImportedAnimationSet previous = std::move(animations.importedAnimation);
    // A moved-from set has no guaranteed contents; clearing it gives the reader a definitely empty
    // one.
    animations.importedAnimation.clear();
    const ModelLoader::Params params =
        externalModelParams(*this, scene ? scene->document : nullptr, file, animation);
    // The old set is moved back on failure. On success it is dropped at return, even when no
    // animation was asked for, so that a set never outlives the model it came with.
    if (!ModelLoader::readFile(file.c_str(), params, error)) {
        animations.importedAnimation = std::move(previous);
        return false;
    }
    // Archive parts are found by name on every pose.
    animations.lookupPartsByName = FileType::fileIsOfType(file.c_str(), FileType::TYPE_ABC);
    // The limits depend on the imported clips, so they are set after the reader has filled the
    // set.
    if (animator)
        animations.setUILimits(&animator->properties);
    path = FileSystem::makeRelativePath(file.c_str());
    // Recording the time of the file just read makes needsReload answer false until the file
    // changes again.
    modTime = FileSystem::fileModificationTime(file.c_str());
    // Subdivided meshes refresh theirs once their subdivision is known (onReload).
    if (scene) {
        std::vector<SceneObject*> meshes;
        scene->findObjectsByType(meshes, MeshSceneObject::kType, this);
        for (SceneObject* object : meshes) {
            auto* mesh = static_cast<MeshSceneObject*>(object);
            // Meshes without displacement have no vertex modifiers to refresh here. In a reload,
            // the subdivided ones wait until applyChildSettings has restored their settings.
            if (!(mesh->subdivision && mesh->subdivision->enabled) && externalMeshHasDisplacement(mesh))
                mesh->refreshMaterialVertexModifiers();
        }
    }
    return true;
}

// Swaps the children in three steps: hold the old ones, clear and load, then either put them back
// or unlink them.
bool ExternalSceneObject::replaceModel(const std::string& file, bool animation, std::string* error)
{
    // These counted references keep the old children alive after clearChildren, which makes the
    // way back possible.
    std::vector<SmartReference<SceneObject>> previous = children;
    clearChildren();
    if (!loadModel(file, animation, error)) {
        // The loader left nothing behind; what was here comes back.
        clearChildren();
        // Children return in their former order, because the vector was copied from the child
        // list.
        for (const SmartReference<SceneObject>& child : previous)
            addChild(child.get(), false);
        return false;
    }
    // Other holders may keep the dropped children alive, while the animation set they were linked
    // to has been replaced. Each one is unlinked here by itself, since releaseControllerProperties
    // handles the descendants of its argument but not the argument.
    for (const SmartReference<SceneObject>& child : previous) {
        if (child->animator)
            child->animator->linked = false;
        releaseControllerProperties(child.get());
    }
    return true;
}

// Works on data that read has just restored: the set knows its deformers, but the samples of cache
// deformers stay in the archive and need an open reader.
bool ExternalSceneObject::attachAnimationArchive()
{
    if (!hasAnimationData() || !FileType::fileIsOfType(path.c_str(), FileType::TYPE_ABC))
        return true;
    ImportedAnimationSet& set = animations.importedAnimation;
    bool streamed = false;
    // One vertex or groom cache deformer is enough to need the archive, so the loop ends at the
    // first. A set without either kind holds what it needs and opens nothing.
    for (uint32_t i = 0; i < set.numDeformers() && !streamed; ++i)
        streamed = set.deformer(i)->kind == kVertexCacheDeformer || set.deformer(i)->kind == kGroomCacheDeformer;
    if (!streamed)
        return true;
    // The key imports use, so a file another object imported is found open.
    const std::string absolute = FileSystem::makeAbsolutePath(path.c_str());
    // The handle already in the set is tried first. It counts only if it still resolves and its
    // reader has exactly this absolute path; otherwise the cache is asked, and it fills in a new
    // handle.
    AlembicHandle handle = set.alembicSource;
    AlembicReader* reader = AlembicCache::resolve(handle);
    if (!reader || reader->path != absolute)
        reader = AlembicCache::getAlembicResource(absolute.c_str(), false, &handle);
    if (!reader) {
        // An empty handle replaces the old one, which may still resolve to the reader of a
        // different path.
        set.alembicSource = AlembicHandle();
        Log::warn("ExternalSceneObject::read - Warning: Animated set references alembic resource - file %s was not "
                  "loaed",
                  absolute.c_str());
        return false;
    }
    set.alembicSource = handle;
    // The scale is given to a reader found open as well as to one opened just now. It comes from
    // the nearest document above, so a nested document's units are respected.
    reader->setScaleFactorFromParams(externalModelParams(*this, externalModelDocument(this), absolute, true));
    return true;
}

// Reads the takes into a set of their own and merges them only when the whole read has succeeded,
// so every failure before the merge leaves this object's animation as it was.
bool ExternalSceneObject::importAnimationTakes(const std::string& file)
{
    std::string located = FileSystem::makeAbsolutePath(file.c_str());
    // The locator may rewrite the path to where the file was found. An empty result is tested
    // before opening, and the error messages name the file as the caller gave it.
    ResourceLocator::locateAbsolute(located, FileType::MODEL_ALL, false);
    FileStream stream;
    if (located.empty() || !stream.open(located.c_str(), FileStream::Read)) {
        Log::error("AnimationSet::loadAnimationData can't open file %s", file.c_str());
        Log::error("AnimationSet::loadAnimationData !loaded data from %s", file.c_str());
        return false;
    }
    // The new takes are read with the unit and scale settings this object's model gets, so their
    // movements fit the size of the parts they drive.
    const ModelLoader::Params model = externalModelParams(*this, externalModelDocument(this), located, true);
    FBXImportParams params;
    params.tangentMethod = model.tangentMethod;
    params.sceneUnit = model.sceneUnit;
    params.fileUnit = model.fileUnit;
    params.scale = model.scale;
    params.useFileUnits = model.useFileUnits;
    params.absoluteScale = model.absoluteScale;
    params.loadAnimation = true;
    params.loadFullScene = model.loadFullScene;
    ImportedAnimationSet takes;
    FBXReader reader;
    if (!reader.loadFBXStream(stream, "fbx", &takes, params, false, 1.0f, false) || takes.animations.empty()) {
        Log::error("AnimationSet::loadAnimationData !loaded data from %s", file.c_str());
        return false;
    }
    // Zero means that no take was added. The list is not refreshed and nothing is posed again in
    // that case.
    if (animations.appendMatchedTakes(takes, located) == 0)
        return false;
    // The list has to know the new takes before the parts are posed, since the pose depends on the
    // selected entry.
    animations.refreshAnimationList();
    // The new take is selected: the model and every part show it now.
    const float time = scene && scene->timeline ? scene->timeline->currentTime() : 0.0f;
    // Walks the subtree with its own stack instead of recursion, so a deep hierarchy does not use
    // up the call stack. Each object is posed before its children are pushed.
    std::vector<SceneObject*> pending{this};
    while (!pending.empty()) {
        SceneObject* object = pending.back();
        pending.pop_back();
        if (object->animator)
            object->animator->setCurrentTime(time, true);
        for (const SmartReference<SceneObject>& child : object->children)
            pending.push_back(child.get());
    }
    return true;
}

// Runs after the read because posing needs the whole subtree and the timeline in place.
void ExternalSceneObject::readFinalize(Serializer::Hint hint)
{
    TransformSceneObject::readFinalize(hint);
    // Version 4032 still gets the new pose and 4033 does not. Objects without imported animation
    // have nothing to pose in either case.
    if (!hasAnimationData() || !scene || scene->appVersion > 4032)
        return;
    // Those versions left the imported pose at the time the file was saved.
    const float time = scene->timeline ? scene->timeline->currentTime() : 0.0f;
    std::vector<SceneObject*> pending{this};
    while (!pending.empty()) {
        SceneObject* object = pending.back();
        pending.pop_back();
        if (object->animator)
            object->animator->setCurrentTime(time, false);
        for (const SmartReference<SceneObject>& child : object->children)
            pending.push_back(child.get());
    }
}

// A null path is stored like an empty one, and needsReload answers false for an empty path.
void ExternalSceneObject::setPath(const char* newPath)
{
    path = FileSystem::makeRelativePath(newPath ? newPath : "");
}

bool ExternalSceneObject::needsReload(bool exact) const
{
    if (!autoReload || path.empty())
        return false;
    // The stored path is relative to the project, so it is made absolute before the disk is asked.
    const int64_t time = FileSystem::fileModificationTime(FileSystem::makeAbsolutePath(path.c_str()).c_str());
    // A negative time means that the file's time could not be read. A missing file therefore does
    // not trigger a reload.
    if (time < 0)
        return false;
    // With modTime 1000 and an older copy of time 900 put in place, the exact test asks for a
    // reload and the other does not. At 1100 both do, at 1000 neither.
    return exact ? time != modTime : time > modTime;
}

// True says that a reload was due and attempted, not that it succeeded; onReload reports failures
// in the log alone.
bool ExternalSceneObject::checkReload()
{
    if (!needsReload(false))
        return false;
    onReload(nullptr, this);
    return true;
}

// The imported animation is scaled by the same factor as the object, because its stored movements
// would otherwise no longer match the scaled model. The importOnly choice is passed to the base
// class only.
void ExternalSceneObject::scaleUnits(float factor, bool importOnly)
{
    TransformSceneObject::scaleUnits(factor, importOnly);
    animations.importedAnimation.scaleAnimationData(factor);
}

// The order matters: the file is probed before anything changes, the settings are recorded while
// the old children exist, and they are applied before subdivision and poses are refreshed.
void ExternalSceneObject::onReload(Control*, void* user)
{
    auto* self = static_cast<ExternalSceneObject*>(user);
    if (!self)
        return;
    // Held by count: the panel that called may be rebuilt while the model loads.
    SmartReference<ExternalSceneObject> keep(self);
    // Timer ticks are taken as microseconds: a difference of 2500000 is logged as 2.5 seconds.
    const int64_t started = Timer::now();
    History::setUndoHint(("Reload " + self->name).c_str());

    std::string file = FileSystem::makeAbsolutePath(self->path.c_str());
    // Locating is enabled just for this one search, and the pop must follow on every path, so no
    // return stands between the two calls.
    ResourceLocator::pushEnable();
    ResourceLocator::locateAbsolute(file, FileType::MODEL_ALL, false);
    ResourceLocator::popEnable();
    {
        // The probe lives in its own block and is gone before the loader opens the same file.
        FileStream probe;
        if (file.empty() || !probe.open(file.c_str(), FileStream::Read)) {
            Log::error("Skipping reload - cannot open external model file '%s'", file.c_str());
            return;
        }
    }

    // Asked before the old set is replaced: animation is requested again only if the object has
    // some now.
    const bool hadAnimation = self->hasAnimationData();
    ChildSettingsList records;
    storeChildSettings(self, records);
    // The importer builds the children in the object's own frame. A file the loader
    // cannot read loses none of the user's objects or settings.
    const matrix world = self->getWorldTransform();
    // The world transform is reset to identity for the import and restored before the result is
    // tested, so success and failure both leave the object where it stood.
    self->setWorldTransform(matrix());
    std::string error;
    const bool loaded = self->replaceModel(file, hadAnimation, &error);
    self->setWorldTransform(world);
    if (!loaded) {
        releaseChildSettings(records);
        Log::error("Reload of '%s' failed, the model is kept as it was: %s", file.c_str(), error.c_str());
        return;
    }

    // The flag is inverted on the way: replaceTransforms set means that the file's transforms win
    // and the recorded ones are ignored.
    applyChildSettings(self, self, records, !self->replaceTransforms);
    releaseChildSettings(records);

    if (Scene* scene = self->scene) {
        std::vector<SceneObject*> meshes;
        scene->findObjectsByType(meshes, MeshSceneObject::kType, self);
        for (SceneObject* object : meshes) {
            auto* mesh = static_cast<MeshSceneObject*>(object);
            // These meshes were passed over in loadModel. Their enabled flag and level come from
            // the records just applied, so the subdivision state is rebuilt first and the vertex
            // modifiers after it.
            if (mesh->subdivision && mesh->subdivision->enabled) {
                mesh->refreshSubdivisionState();
                mesh->refreshMaterialVertexModifiers();
            }
        }
    }

    // The new children take the pose of the current time.
    Animation::refreshAnimationStatesForAll(self->scene);
    Log::info("Reload - %f seconds", double(Timer::now() - started) / 1000000.0);
    EventQueue::pushEvent(SmartReference<Event>(new EventSceneChange(false, false)), "ReLoadedModel");
    EventQueue::pushEvent(SmartReference<Event>(new EventUDIMChange()), "UDIM changes due to mesh reload");
}

// The object passed in keeps its own link; a caller that wants it gone must clear it separately,
// as replaceModel does.
void ExternalSceneObject::releaseControllerProperties(SceneObject* parent)
{
    if (!parent)
        return;
    for (const SmartReference<SceneObject>& child : parent->children) {
        releaseControllerProperties(child.get());
        if (child->animator) {
            child->animator->linked = false;
            child->animator->linkIndex = 0;
        }
    }
}

// The labels and the block order form the file format shared with read. The base blocks come
// first, then this block, then the animation set if there is one.
void ExternalSceneObject::write(Serializer& serializer) const
{
    TransformSceneObject::write(serializer);
    {
        WriteBlock block("ExternSO", serializer);
        block.write("path", path);
        block.write("reload", uint8_t(autoReload));
        block.write("repxfrms", uint8_t(replaceTransforms));
        block.write("rlmesh", uint8_t(importMeshes));
        block.write("rtreload", uint8_t(rtreload));
        block.write("rllight", uint8_t(importLights));
        block.write("rlcam", uint8_t(importCameras));
        block.write("rlmat", uint8_t(importMaterials));
        block.write("fullscen", uint8_t(fullScene));
        block.write("modt", modTime);
        // Tells read whether the animation set's blocks follow. It must use the same test as the
        // condition below the block.
        block.write("hasAnims", uint8_t(hasAnimationData()));
        block.write("unitfckd", uint8_t(convertUnits));
        block.commit();
    }
    if (hasAnimationData())
        animations.write(serializer);
}

// Moves the animation out instead of copying it. With the locker off or no animation, the set
// stays where it is and read unpacks the stored bytes.
void ExternalSceneObject::stasisGather()
{
    TransformSceneObject::stasisGather();
    if (!StasisLocker::isEnabled() || !hasAnimationData())
        return;
    // Taking the payload empties the set. If the store refuses it, the exchange puts the contents
    // back, so the animation is not lost.
    SmartReference<ImportedAnimationsStasisPayload> payload = animations.importedAnimation.takeForStasis();
    if (!StasisLocker::store(payload, animationStasisLockerKey()))
        animations.importedAnimation.exchangeWithStasis(*payload);  // not parked: kept
}

void ExternalSceneObject::read(Serializer& serializer)
{
    TransformSceneObject::read(serializer);
    FindBlock block("ExternSO", serializer);
    // Without the block the members keep the values they had, and no animation is read.
    if (!block.found())
        return;
    block.read("path", &path);
    // A label absent from the file leaves the member at its present value, so flags added later
    // keep their defaults for older files.
    const auto readFlag = [&block](const char* label, bool& value) {
        uint8_t stored = 0;
        if (block.read(label, &stored))
            value = stored != 0;
    };
    readFlag("reload", autoReload);
    readFlag("repxfrms", replaceTransforms);
    readFlag("rlmesh", importMeshes);
    readFlag("rtreload", rtreload);
    readFlag("rllight", importLights);
    readFlag("rlcam", importCameras);
    readFlag("rlmat", importMaterials);
    readFlag("fullscen", fullScene);
    block.read("modt", &modTime);
    // Starts at zero, so a file without this label counts as one without animation.
    uint8_t hasAnims = 0;
    block.read("hasAnims", &hasAnims);
    uint8_t unitsConverted = 0;
    // A stored value decides by itself. Without one, versions 2500 to 3032 switch conversion off,
    // both ends included, while 2499 or 3033 keeps the current value.
    if (block.read("unitfckd", &unitsConverted))
        convertUnits = unitsConverted != 0;
    else if (scene && scene->appVersion >= 2500 && scene->appVersion <= 3032)
        // Those versions imported references without unit conversion and did not say so.
        convertUnits = false;

    // The file is searched for only when a scene is opened, when the user may also be asked to
    // browse for it; undo steps keep the stored path. If the search fails the path stays too, so a
    // later reload can try again.
    if (serializer.hint == Serializer::HintSceneFile && !path.empty()) {
        std::string located = FileSystem::makeAbsolutePath(path.c_str());
        if (ResourceLocator::locateRelative(located, FileType::MODEL_ALL, Preferences::Global.browseForMissingMeshes,
                                            false) == ResourceLocator::Located)
            path = located;
    }
    if (hasAnims) {
        // Whatever was parked under this object's key is taken out, used or not: a payload
        // left behind would be dropped with the store anyway.
        SmartReference<ImportedAnimationsStasisPayload> parked;
        // The payload is removed from the store as it is retrieved. If nothing was parked, the
        // pointer stays null and the set is read from the serializer alone.
        if (serializer.hint != Serializer::HintSceneFile && StasisLocker::isEnabled())
            StasisLocker::retrieve(parked, animationStasisLockerKey(), true);
        if (!animations.read(serializer, parked.get()))
            Log::warn("ExternalSceneObject::read - the stored animation of '%s' is missing or damaged; reloading the "
                      "model reads it again",
                      name.c_str());
        // Reading does not pass through loadModel, so the lookup mode and the property limits it
        // would set are set again here.
        animations.lookupPartsByName = FileType::fileIsOfType(path.c_str(), FileType::TYPE_ABC);
        if (animator)
            animations.setUILimits(&animator->properties);
        // The object's own link waited for the set.
        if (animator && animator->linkPending)
            animator->linkToExternalAnimationData(animator->linkIndex);
    } else {
        // An undo state from before the import holds no animation.
        animations.importedAnimation.clear();
    }
    // A set read with its cache deformers streams from the archive, shared with every
    // other object of the same file.
    if (hasAnimationData())
        attachAnimationArchive();
}

}  // namespace qorv
