// Pastes arbitrary bytes as a clipboard payload of the material palette: a material, a
// material group, one subroutine's settings or one material layer. Whatever the bytes,
// every material the set holds is held under its own non-empty name, every group
// member is one of them, and the layers editor's rows match the material's layers.
//
// The first byte picks the payload kind (bits 0-1: 0 "Material", 1 "Material-Group",
// 2 "Material-Subroutine", 3 "Material-Layer"); bit 2 pastes a material's or group's
// settings only; bits 4-7 are the subroutine slot. Seeds: the kind byte followed by
// what `xclip -selection clipboard -t application/qorv-lq4-Material -o` (or -Group,
// -Subroutine, -Layer) prints after the program copied one.

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/Log.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/MaterialLayersWindow.h"
#include "scene/MaterialPalette.h"
#include "scene/Scene.h"

#include <cstdint>
#include <cstdlib>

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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    using namespace qorv;
    if (size == 0)
        return 0;
    static const char* const kinds[] = {"Material", "Material-Group", "Material-Subroutine", "Material-Layer"};
    const uint8_t choice = data[0];
    Editor& editor = *setup.editor;
    editor.newScene(true);
    Scene& scene = *editor.getScene();
    SmartReference<Material> target = scene.materials.create("Target", MaterialSet::getDefaultMaterial(), true);
    if (!target)
        std::abort();
    target->addLayer(1);

    WindowSystem::clearClipboard();
    SmartReference<CopyPayload> payload(new CopyPayload(kinds[choice & 3]));
    payload->stream.write(data + 1, (int64_t)size - 1);
    WindowSystem::addPayloadToClipboard(payload);
    {
        SmartReference<MaterialLayersWindow> layers(new MaterialLayersWindow());
        SmartReference<MaterialPalette> palette(new MaterialPalette(&scene));
        palette->layersWindow = layers.get();
        palette->rebuildList(true);
        palette->select(target.get());
        layers->setMaterial(&scene, target.get());
        switch (choice & 3) {
        case 0:
        case 1:
            palette->onPasteMaterial((choice & 4) != 0);
            break;
        case 2:
            palette->onPasteSubroutine(0, uint32_t(choice >> 4));
            break;
        default:
            layers->getStack().pasteItem(1);
            if (layers->getStack().getRowCount() != target->getLayerCount())
                std::abort();
            break;
        }
        layers->setMaterial(&scene, nullptr);
    }

    scene.materials.iterate([&](Material* material) {
        if (!material || material->name.empty() || scene.materials.get(material->name.c_str()) != material)
            std::abort();
    });
    for (const auto& group : scene.materialGroups)
        for (const Material* member : group->members)
            if (!member || scene.materials.get(member->name.c_str()) != member)
                std::abort();
    WindowSystem::clearClipboard();
    EventQueue::clearEvents();
    return 0;
}
