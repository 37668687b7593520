// Runs arbitrary sequences of the material palette's commands over a small scene:
// selecting (by index, by keys, groups), renaming (to empty, blank, taken and
// path-like names), duplicating, deleting with or without a group's materials,
// grouping, copy and paste, view modes in and out of range, rebuilds, a delete behind
// the palette's back and the periodic check. After every command each material the set holds is held under its own
// non-empty name, every group member is one of them, and the palette's selection is
// null or held by the set.
//
// Each byte is one command: the low four bits pick it, the high four are its argument.
// No seeds needed: every byte sequence is a command list.

#include "app/Preferences.h"
#include "app/WindowSystem.h"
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
#include <vector>

namespace {
// Every look at the clock is a second later, so each animation step runs the check.
double fakeClock()
{
    static double now = 0.0;
    return now += 1.0;
}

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
        qorv::MaterialPalette::clock = fakeClock;
    }
    qorv::Editor* editor = nullptr;
};

void checkScene(const qorv::Scene& scene, const qorv::MaterialPalette& palette)
{
    using namespace qorv;
    scene.materials.iterate([&](Material* material) {
        if (!material || material->name.empty() || scene.materials.get(material->name.c_str()) != material)
            std::abort();
    });
    for (const auto& group : scene.materialGroups)
        for (const Material* member : group->members)
            if (!member || scene.materials.get(member->name.c_str()) != member)
                std::abort();
    const Material* selected = palette.getSelected();
    if (selected && scene.materials.get(selected->name.c_str()) != selected)
        std::abort();
}

qorv::Material* nth(const qorv::MaterialSet& materials, unsigned n)
{
    std::vector<qorv::Material*> all;
    materials.iterate([&](qorv::Material* material) { all.push_back(material); });
    return all.empty() ? nullptr : all[n % all.size()];
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    using namespace qorv;
    static const char* const names[] = {"", "  ", "Wood", "Stone", "a/b", "..", "B", "b", "NewMat01", "\t"};
    Editor& editor = *setup.editor;
    editor.newScene(true);
    Scene& scene = *editor.getScene();
    for (const char* name : {"Wood", "Stone", "Gold"})
        scene.materials.create(name, MaterialSet::getDefaultMaterial(), true);
    SmartReference<MaterialGroup> metals(new MaterialGroup("Metals"));
    scene.materialGroups.push_back(metals);
    if (Material* gold = scene.materials.get("Gold"))
        gold->setGroup(metals.get());
    WindowSystem::clearClipboard();
    {
        SmartReference<MaterialLayersWindow> layers(new MaterialLayersWindow());
        SmartReference<MaterialPalette> palette(new MaterialPalette(&scene));
        palette->layersWindow = layers.get();
        palette->rebuildList(true);
        for (size_t i = 0; i < size && i < 64; ++i) {
            const unsigned command = data[i] & 15u, argument = data[i] >> 4;
            Material* selected = palette->getSelected();
            switch (command) {
            case 0:
                palette->select(nth(scene.materials, argument));
                break;
            case 1:
                palette->selectNeighborHorizontal(argument & 1 ? 1 : -1);
                break;
            case 2:
                palette->selectNeighborVertical(argument & 1 ? 1 : -1);
                break;
            case 3:
                if (selected)
                    MaterialPalette::duplicateMaterial(scene.materials, selected,
                                                       argument & 1 ? names[argument % 10] : nullptr);
                palette->rebuildList(true);
                break;
            case 4:
                palette->deleteSelected(argument & 1);
                break;
            case 5:
                MaterialPalette::renameMaterial(scene.materials, selected, names[argument % 10]);
                palette->rebuildList(true);
                break;
            case 6: {
                SmartReference<MaterialGroup> group(new MaterialGroup(names[argument % 10]));
                scene.materialGroups.push_back(group);
                palette->assignSelectedToGroup(group.get());
                break;
            }
            case 7:
                palette->assignSelectedToGroup(argument < scene.materialGroups.size()
                                                   ? scene.materialGroups[argument].get()
                                                   : nullptr);
                break;
            case 8:
                if (selected)
                    MaterialPalette::copyMaterial(selected);
                break;
            case 9:
                if (!scene.materialGroups.empty())
                    MaterialPalette::copyGroup(scene.materialGroups[argument % scene.materialGroups.size()].get());
                break;
            case 10:
                palette->onPasteMaterial(argument & 1);
                break;
            case 11:
                palette->setViewMode(int32_t(argument) - 4);
                break;
            case 12:
                if (argument & 1)
                    palette->clearList();
                palette->rebuildList(true);
                break;
            case 13:
                // The scripts' delete behind the palette's back, then its periodic check.
                if (selected && (argument & 1))
                    MaterialPalette::deleteMaterial(scene, selected);
                palette->animateSelf();
                break;
            case 14:
                if (!scene.materialGroups.empty())
                    palette->selectGroup(scene.materialGroups[argument % scene.materialGroups.size()].get());
                else
                    palette->deSelect();
                break;
            default:
                palette->editSelected();
                break;
            }
            checkScene(scene, *palette);
        }
        layers->setMaterial(&scene, nullptr);
    }
    WindowSystem::clearClipboard();
    EventQueue::clearEvents();
    return 0;
}
