// Copy and paste of scene objects and of one object's settings through the system
// clipboard, duplication in place, and grouping. Objects travel as the records the
// scene file writes; what is pasted may come from another program and is read with
// the bounded scene reader: every record from its own region, counts checked against
// what the payload really holds.
//
// None of these push an undo state: the next history check records the change under
// the label set here.

#include "scene/Editor.h"

#include "anim/Timeline.h"
#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/StringFormat.h"
#include "image/texture/TextureResource.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/TransformSceneObject.h"

#include <algorithm>
#include <cstdio>

namespace qorv {

namespace {

constexpr const char* kObjectsKind = "SceneObjects";
constexpr const char* kDepsKind = "SceneObject-Deps";
constexpr const char* kPropsKind = "SceneObject-Props";
constexpr uint32_t kMaterialType = fourCC("MATL");
constexpr uint32_t kSkyType = fourCC("SKYO");
constexpr WindowSystem::MouseCursor kClipboardWaitCursor = (WindowSystem::MouseCursor)9;
// Duplication writes one object at a time into memory: a small start, big steps.
constexpr int64_t kDuplicateInitial = 65536;
constexpr int64_t kDuplicateGrowStep = 8388608;
constexpr size_t kNameBuffer = 512;
// Appended at the end of the parent's children.
constexpr uint32_t kAppendIndex = 99999;

bool eligible(const SceneObject* object)
{
    return object && !(object->flags & SceneObject::FlagNoCopy) && object->parent;
}

// Writes one object's record without ids: the flag is on every object of the scene
// for the length of the write only.
void writeWithoutIds(Scene& scene, Serializer& serializer, SceneObject* object)
{
    scene.forObjects([](SceneObject* o) { o->flags |= SceneObject::FlagWriteWithoutId; });
    scene.writeObject(serializer, SmartReference<SceneObject>(object));
    scene.forObjects([](SceneObject* o) { o->flags &= ~SceneObject::FlagWriteWithoutId; });
}

// A name no object of the scene carries, made from the object's own name.
void giveDuplicateName(Scene& scene, SceneObject* object)
{
    char name[kNameBuffer];
    StringFormat::makeDuplicateName(
        object->name.c_str(), name, sizeof name,
        [&scene](const char* candidate) { return scene.findObjectByName(candidate) == nullptr; }, true);
    object->name = name;
}

uint32_t indexInParent(const SceneObject* object)
{
    const SceneObject* parent = object->parent;
    for (uint32_t i = 0; parent && i < parent->children.size(); ++i)
        if (parent->children[i].get() == object)
            return i;
    return parent ? (uint32_t)parent->children.size() : 0;
}

// Pasted and duplicated meshes show their subdivision and deformation at the current
// time. Subdivision and material deformation arrive with their subsystems; the
// animator takes the time now.
void refreshMeshes(Scene& scene, SceneObject* top)
{
    const float time = scene.timeline ? scene.timeline->currentTime() : 0.0f;
    scene.forObjectType<MeshSceneObject>(
        [time](MeshSceneObject* mesh) {
            if (mesh->animator)
                mesh->animator->setCurrentTime(time, true);
        },
        top);
}

// Every object of a pasted or duplicated subtree gets a new id: the records carry
// none, and ids that a foreign payload carries anyway must not collide with the
// scene's own.
void giveNewIds(Scene& scene, SceneObject* top)
{
    scene.forObjects([&scene](SceneObject* o) { o->setID(scene.generateID()); }, top);
}

// Reads one object record from the serializer under parent; null when the record's
// kind is unknown. `more` turns false once no further record can be found.
SmartReference<SceneObject> readRecord(Scene& scene, Serializer& serializer, SceneObject* parent, bool& more)
{
    const int64_t before = serializer.stream->getPosition();
    SmartReference<SceneObject> object = scene.readObject(serializer, SmartReference<SceneObject>(parent), false);
    more = !serializer.stream->reachedEnd() && serializer.stream->getPosition() > before;
    if (object)
        giveNewIds(scene, object.get());
    return object;
}

}  // namespace

// ---- Selection ------------------------------------------------------------------

std::vector<SceneObject*> Editor::getSelectedObjects() const
{
    std::vector<SceneObject*> objects;
    if (!mScene)
        return objects;
    for (uint64_t id : mSelection)
        if (SceneObject* object = mScene->findObjectByID(id))
            objects.push_back(object);
    return objects;
}

void Editor::selectObject(SceneObject* object, bool add)
{
    if (!add) {
        mSelection.clear();
        if (mScene)
            mScene->selection.clear();
    }
    if (!object || !mScene)
        return;
    if (std::find(mSelection.begin(), mSelection.end(), object->id) == mSelection.end())
        mSelection.push_back(object->id);
    auto& list = mScene->selection;
    if (std::find(list.begin(), list.end(), SmartReference<SceneObject>(object)) == list.end())
        list.push_back(SmartReference<SceneObject>(object));
}

// ---- Copy -----------------------------------------------------------------------

void Editor::copySelection()
{
    Scene* scene = mScene.get();
    const std::vector<SceneObject*> selection = getSelectedObjects();
    if (!scene || selection.empty())
        return;
    WindowSystem::clearClipboard();

    // An object whose ancestor is selected too is written twice: inside the ancestor
    // and on its own.
    std::vector<SceneObject*> collected;
    for (SceneObject* object : selection)
        if (eligible(object))
            collected.push_back(object);

    SmartReference<CopyPayload> objects(new CopyPayload(kObjectsKind));
    {
        Serializer serializer(&objects->stream, Serializer::HintSceneFile);
        WriteBlock meta("Meta", serializer);
        meta.write("count", (uint32_t)collected.size());
        meta.commit();
        for (SceneObject* object : collected)
            writeWithoutIds(*scene, serializer, object);
    }
    WindowSystem::addPayloadToClipboard(objects);

    // Every material the objects use travels with them, also those this scene lists by
    // name: the scene they are pasted into may lack them, and paste skips the names it
    // has.
    std::vector<SceneObject::Dependency> dependencies;
    for (SceneObject* object : collected)
        object->collectDeps(dependencies);
    std::vector<TextureResource*> textures;
    std::vector<Material*> materials;
    for (const SceneObject::Dependency& d : dependencies) {
        if (d.texture && std::find(textures.begin(), textures.end(), d.texture) == textures.end())
            textures.push_back(d.texture);
        if (d.material && std::find(materials.begin(), materials.end(), d.material) == materials.end())
            materials.push_back(d.material);
    }
    SmartReference<CopyPayload> deps(new CopyPayload(kDepsKind));
    {
        Serializer serializer(&deps->stream, Serializer::HintSceneFile);
        WriteBlock head("Deps", serializer);
        head.write("count", (uint32_t)(textures.size() + materials.size()));
        head.commit();
        for (TextureResource* texture : textures) {
            WriteBlock dep("dep", serializer);
            dep.write("str", texture->toStringDesc(true));
            dep.write("name", texture->getKey() ? texture->getKey() : "");
            dep.write("type", texture->getType());
            dep.commit();
        }
        for (Material* material : materials) {
            WriteBlock dep("dep", serializer);
            dep.write("str", material->toString(Serializer::HintSceneFile));
            dep.write("name", material->name);
            dep.write("type", kMaterialType);
            dep.commit();
        }
    }
    WindowSystem::addPayloadToClipboard(deps);
}

void Editor::copyProperties(SceneObject* object)
{
    if (!object || getSelectedObjects().empty())
        return;
    WindowSystem::clearClipboard();
    SmartReference<CopyPayload> payload(new CopyPayload(kPropsKind));
    {
        Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
        WriteBlock meta("Meta", serializer);
        meta.write("type", object->getType());
        meta.commit();
        object->write(serializer);
    }
    WindowSystem::addPayloadToClipboard(payload);
}

// ---- Paste ----------------------------------------------------------------------

void Editor::pasteSelection(SceneObject* target)
{
    Scene* scene = mScene.get();
    if (!scene || !scene->root)
        return;
    const bool cursorPushed = WindowSystem::pushMouseCursor(kClipboardWaitCursor);
    // Relative texture paths resolve next to the copying scene once the resource
    // locator exists (the payload's project folder is its alternate path).

    if (SmartReference<PastePayload> deps = WindowSystem::getPayloadFromClipboard(kDepsKind)) {
        Serializer serializer(&deps->stream, Serializer::HintSceneFile);
        uint32_t count = 0;
        {
            ReadBlock head("Deps", serializer);
            head.read("count", &count);
        }
        // The count is only a promise: reading stops at the first entry not there.
        for (uint32_t i = 0; i < count; ++i) {
            ReadBlock dep("dep", serializer);
            if (!dep.found())
                break;
            std::string text, name;
            uint32_t type = 0;
            dep.read("str", &text);
            dep.read("name", &name);
            dep.read("type", &type);
            if (type == kMaterialType && !text.empty() && !name.empty() && !scene->materials.get(name.c_str()))
                scene->materials.create(name.c_str(), text.c_str());
        }
    }

    std::vector<SmartReference<SceneObject>> pasted;
    if (SmartReference<PastePayload> objects = WindowSystem::getPayloadFromClipboard(kObjectsKind)) {
        Serializer serializer(&objects->stream, Serializer::HintSceneFile);
        uint32_t count = 0;
        {
            ReadBlock meta("Meta", serializer);
            meta.read("count", &count);
        }
        SceneObject* parent = scene->root.get();
        if (target && target != scene->root.get() && target->parent)
            parent = target->parent;
        bool more = true;
        for (uint32_t i = 0; i < count && more; ++i) {
            SmartReference<SceneObject> object = readRecord(*scene, serializer, parent, more);
            if (!object)
                continue;
            giveDuplicateName(*scene, object.get());
            // Each lands in front of the target, so the copies keep their order.
            const uint32_t index = target && target->parent == parent ? indexInParent(target) : kAppendIndex;
            parent->addChildAtIndex(object.get(), index, true);
            pasted.push_back(object);
        }
    }

    if (!pasted.empty()) {
        refreshMeshes(*scene, pasted.front().get());
        // A camera among them refreshes the render object's panel once panels exist.
        for (size_t i = 0; i < pasted.size(); ++i)
            selectObject(pasted[i].get(), i > 0);
        for (const auto& object : pasted)
            if (object->getType() == kSkyType) {
                object->setHidden(false, true);
                object->hideChanged();
            }
    }
    if (cursorPushed)
        WindowSystem::popMouseCursor();
}

void Editor::pasteObjectProperties()
{
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard(kPropsKind);
    if (!payload)
        return;
    Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
    uint32_t type = 0;
    {
        ReadBlock meta("Meta", serializer);
        meta.read("type", &type);
    }
    const int64_t settings = payload->stream.getPosition();
    const std::vector<SceneObject*> selection = getSelectedObjects();
    for (SceneObject* object : selection) {
        if (object->getType() != type)
            continue;
        payload->stream.setPosition(settings);
        object->read(serializer);
    }
    // Selecting again makes the panels show the new values.
    for (size_t i = 0; i < selection.size(); ++i)
        selectObject(selection[i], i > 0);
}

// ---- Group and duplicate --------------------------------------------------------

void Editor::groupSelection()
{
    Scene* scene = mScene.get();
    if (!scene || !scene->root)
        return;
    History::setUndoHint("Add Group");
    std::vector<SceneObject*> groups;
    scene->findObjectsByType(groups, GroupSceneObject::kType);
    SmartReference<GroupSceneObject> group(new GroupSceneObject(scene));
    group->name = groups.empty() ? std::string("Group") : "Group " + std::to_string(groups.size());
    scene->addObject(group);

    // The editor's list: the one the outline shows and scripts set.
    const std::vector<SceneObject*> selection = getSelectedObjects();
    auto selected = [&](const SceneObject* o) { return std::find(selection.begin(), selection.end(), o) != selection.end(); };
    for (SceneObject* object : selection) {
        if (!object || (object->flags & SceneObject::FlagNoReparent) || !object->parent)
            continue;
        bool ancestorSelected = false;
        for (const SceneObject* a = object->parent; a && !ancestorSelected; a = a->parent)
            ancestorSelected = selected(a);
        if (!ancestorSelected)
            group->addChild(object, true);
    }
    selectObject(group.get(), false);
}

SmartReference<SceneObject> Editor::duplicateObject(SceneObject* object)
{
    Scene* scene = mScene.get();
    if (!scene || !eligible(object))
        return nullptr;
    MemoryWriteStream bytes(kDuplicateInitial, kDuplicateGrowStep);
    {
        Serializer writer(&bytes, Serializer::HintSceneFile);
        writeWithoutIds(*scene, writer, object);
    }
    MemoryReadStream source(bytes.data, bytes.length());
    Serializer reader(&source, Serializer::HintSceneFile);
    SmartReference<SceneObject> copy =
        scene->readObject(reader, SmartReference<SceneObject>(object->parent), false);
    if (!copy)
        return nullptr;
    // As for a duplicated selection: the read objects derive what they keep besides
    // their stored fields (a camera's view from its transform, a mesh's buffers).
    scene->forObjects([](SceneObject* o) { o->readFinalize(Serializer::HintSceneFile); }, copy.get());
    copy->name = object->name + " Copy";
    object->parent->addChildAtIndex(copy.get(), indexInParent(object) + 1, true);
    if (copy->animator)
        copy->animator->setCurrentTime(scene->timeline ? scene->timeline->currentTime() : 0.0f, true);
    copy->duplicateFinalize();
    return copy;
}

void Editor::duplicateSelection()
{
    Scene* scene = mScene.get();
    if (!scene)
        return;
    const bool cursorPushed = WindowSystem::pushMouseCursor(kClipboardWaitCursor);
    const std::vector<SceneObject*> selection = getSelectedObjects();
    if (selection.size() == 1) {
        char label[kNameBuffer];
        std::snprintf(label, sizeof label, "Duplicate Object %s", selection[0]->name.c_str());
        History::setUndoHint(label);
    } else if (selection.size() > 1) {
        History::setUndoHint("Duplicate Objects");
    }

    std::vector<SmartReference<SceneObject>> copies;
    for (SceneObject* object : selection) {
        if (!eligible(object))
            continue;
        MemoryWriteStream bytes(kDuplicateInitial, kDuplicateGrowStep);
        {
            Serializer writer(&bytes, Serializer::HintSceneFile);
            writeWithoutIds(*scene, writer, object);
        }
        MemoryReadStream source(bytes.data, bytes.length());
        Serializer reader(&source, Serializer::HintSceneFile);
        SmartReference<SceneObject> copy =
            scene->readObject(reader, SmartReference<SceneObject>(object->parent), false);
        if (!copy)
            continue;
        scene->forObjects([](SceneObject* o) { o->readFinalize(Serializer::HintSceneFile); }, copy.get());
        giveDuplicateName(*scene, copy.get());
        object->parent->addChildAtIndex(copy.get(), indexInParent(object) + 1, true);
        copies.push_back(copy);
    }
    if (!copies.empty())
        refreshMeshes(*scene, copies.front().get());
    for (size_t i = 0; i < copies.size(); ++i)
        selectObject(copies[i].get(), i > 0);
    for (const auto& copy : copies) {
        if (copy->getType() == kSkyType) {
            copy->setHidden(false, true);
            copy->hideChanged();
        }
        copy->duplicateFinalize();
    }
    if (cursorPushed)
        WindowSystem::popMouseCursor();
}

}  // namespace qorv
