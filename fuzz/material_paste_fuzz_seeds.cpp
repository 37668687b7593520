// Writes seed inputs for material_paste_fuzz into a folder: the payloads a copy of a
// material, of a group, of one subroutine and of one material layer puts on the
// clipboard, each behind the first byte that makes the target paste it. Without seeds
// the fuzzer rarely gets past the block headers.
//   build-fuzz/fuzz/material_paste_fuzz_seeds <folder>

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/Log.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/Editor.h"
#include "scene/MaterialLayersWindow.h"
#include "scene/MaterialPalette.h"
#include "scene/Scene.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace qorv;

// Fails without creating a file when the clipboard lacks this kind, so a copy that produced
// something else is noticed here.
bool seedWrite(const std::string& path, uint8_t first, const char* kind)
{
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard(kind);
    if (!payload)
        return false;
    std::vector<uint8_t> bytes(size_t(payload->stream.length()) + 1);
    // The target reads this byte as its choice and pastes everything after it as the payload.
    bytes[0] = first;
    payload->stream.read(bytes.data() + 1, int64_t(bytes.size() - 1));
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const char* logArgs[] = {"seeds", "-log-none"};
    Log::boot(2, logArgs);
    // Headless mode and the preferences are set before Editor::init, in the same order as the
    // target's own setup.
    WindowSystem::setHeadless(true);
    Preferences::Global.autoSaves = false;
    Preferences::Global.updateCheck = false;
    Preferences::Global.libraryAutoUpdate = false;
    Editor* editor = new Editor();
    Editor::Main = editor;
    editor->init(3);
    editor->newScene(true);
    Scene& scene = *editor->getScene();
    SmartReference<Material> wood = scene.materials.create("Wood", MaterialSet::getDefaultMaterial(), true);
    wood->setCompositionMode(LayeringHeight);
    wood->addLayer(1);
    SmartReference<MaterialGroup> metals(new MaterialGroup("Metals"));
    scene.materialGroups.push_back(metals);
    // Puts wood into the group so that the group payload has a material to carry.
    wood->setGroup(metals.get());

    const std::string folder = argv[1];
    // Each && writes a seed only after its copy succeeded, and the first failure skips all later
    // steps. The second file reuses the same copy: 4 & 3 is 0, still a material, while bit 2 asks
    // for a settings-only paste.
    bool ok = MaterialPalette::copyMaterial(wood.get()) && seedWrite(folder + "/material", 0, "Material") &&
              seedWrite(folder + "/material-settings", 4, "Material");
    ok = ok && MaterialPalette::copyGroup(metals.get()) && seedWrite(folder + "/group", 1, "Material-Group");
    // The prefix is 2 | (2 << 4) = 34. The target gets kind 34 & 3 = 2, a subroutine, and slot 34
    // >> 4 = 2, the same slot number that is copied here.
    ok = ok && MaterialPalette::copyMaterialSubroutine(wood.get(), 0, 2) &&
         seedWrite(folder + "/subroutine-albedo", uint8_t(2 | (2 << 4)), "Material-Subroutine");
    {
        // Layer copies go through the window's row stack, so the window must be given wood first.
        // It is detached again before its reference goes out of scope.
        SmartReference<MaterialLayersWindow> layers(new MaterialLayersWindow());
        layers->setMaterial(&scene, wood.get());
        // Prefix 3 leads to the target's default case, which pastes at the same index 1.
        ok = ok && layers->getStack().copyItem(1) && seedWrite(folder + "/layer", 3, "Material-Layer");
        layers->setMaterial(&scene, nullptr);
    }
    if (!ok)
        std::fprintf(stderr, "a seed could not be made\n");
    return ok ? 0 : 1;
}
