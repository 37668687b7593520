// Pastes arbitrary bytes as a clipboard payload of scene objects, of their
// dependencies, or of one object's settings. Whatever the bytes, the scene stays one
// tree: every child names its parent, the document stays the root, ids stay unique,
// and no object keeps the flag that is set only while objects are copied.
//
// The first byte picks the payload kind (0 objects, 1 dependencies, 2 settings; bit 2
// pastes in front of an object). Seeds: a byte of 0 followed by what
// `xclip -selection clipboard -t application/qorv-lq4-SceneObjects -o` prints after
// the program copied objects.

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/Log.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/Scene.h"
#include "scene/TransformSceneObject.h"

#include <cstdint>
#include <cstdlib>
#include <unordered_set>

namespace {
// One editor for the whole run, started as the program starts it; each input gets
// a new scene.
struct Setup {
    Setup()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
        qorv::WindowSystem::setHeadless(true);
        qorv::Preferences::Global.autoSaves = false;
        qorv::Preferences::Global.updateCheck = false;
        qorv::Preferences::Global.libraryAutoUpdate = false;
        editor = new qorv::Editor();
        qorv::Editor::Main = editor;
        editor->init(3);
    }
    qorv::Editor* editor = nullptr;
};

void checkTree(const qorv::SceneObject* object, std::unordered_set<uint64_t>& ids)
{
    if (!ids.insert(object->id).second)
        std::abort();  // two objects with one id
    for (const auto& child : object->children) {
        if (!child || child->parent != object || (child->flags & qorv::SceneObject::FlagWriteWithoutId))
            std::abort();
        checkTree(child.get(), ids);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    using namespace qorv;
    if (size == 0)
        return 0;
    static const char* const kinds[] = {"SceneObjects", "SceneObject-Deps", "SceneObject-Props"};
    const char* kind = kinds[data[0] % 3];
    Editor& editor = *setup.editor;
    editor.newScene(true);
    Scene* scene = editor.getScene();
    SmartReference<GroupSceneObject> target(new GroupSceneObject(scene));
    target->name = "Target";
    scene->addObject(target);
    editor.selectObject(target.get(), false);

    WindowSystem::clearClipboard();
    SmartReference<CopyPayload> payload(new CopyPayload(kind));
    payload->stream.write(data + 1, (int64_t)size - 1);
    WindowSystem::addPayloadToClipboard(payload);
    if (data[0] % 3 == 2)
        editor.pasteObjectProperties();
    else
        editor.pasteSelection(data[0] & 4 ? target.get() : nullptr);

    if (!scene->root || scene->root.get() != (SceneObject*)scene->document || scene->root->parent)
        std::abort();
    std::unordered_set<uint64_t> ids;
    checkTree(scene->root.get(), ids);
    WindowSystem::clearClipboard();
    EventQueue::clearEvents();
    return 0;
}
