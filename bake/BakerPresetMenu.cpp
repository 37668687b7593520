// The "Presets" menu of the maps area: the fixed items, then the user's preset files
// from the folder "baker"; choosing one saves, loads or resets the map list.

#include "bake/BakerSceneObjects.h"

#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/FileType.h"

namespace qorv {

// The position of an entry in the returned list is the number choosePreset takes, so the fixed
// entries here and the cases there must change together.
std::vector<std::string> BakerSceneObject::fillPresetMenu() {
    // Cleared before the early return, so a menu built without a preset folder keeps no paths from
    // the last one.
    presetPaths.clear();
    std::vector<std::string> items = {"Set as Default", "Save...", "Load...", "", "Default", "All"};
    std::string folder;
    if (!presetFolder(folder))
        return items;
    std::vector<std::string> files;
    FileSystem::listDirectory(files, folder.c_str(), FileType::TypeList(FileType::TYPE_LQBAKE));
    for (const std::string& path : files) {
        const std::string name = FileSystem::removeFileExtension(FileSystem::removeDirectory(path.c_str()).c_str());
        // The default preset is reached through "Default".
        if (name == "Default")
            continue;
        // Added once, at position 6, so the first preset stands at 7 and its path at
        // presetPaths[0].
        if (presetPaths.empty())
            items.emplace_back();
        items.push_back(name);
        presetPaths.push_back(path);
    }
    return items;
}

// Reads the presetPaths of the latest fillPresetMenu call. Without a preset folder no item does
// anything, the fixed ones included.
void BakerSceneObject::choosePreset(int item) {
    std::string folder;
    if (!presetFolder(folder))
        return;
    const FileType::TypeList types(FileType::TYPE_LQBAKE);
    switch (item) {
    case 0:
        if (WindowSystem::dialogBox(WindowSystem::DIALOG_OK_CANCEL,
                                    "Do you want to set the current bake settings as the default for all new projects?",
                                    "Set Baker Defaults") == WindowSystem::DIALOG_RESULT_AFFIRMATIVE)
            savePreset(folder + "/Default.lqbake");
        return;
    case 1: {
        std::string path;
        if (FileSystem::fileSave(path, types))
            savePreset(path);
        return;
    }
    case 2: {
        std::vector<std::string> paths;
        if (FileSystem::fileOpen(paths, types) && !paths.empty())
            loadPreset(paths.front());
        return;
    }
    case 4:
        loadDefaultConfig();
        return;
    case 5:
        loadAllConfig();
        return;
    default:
        // Item 8 loads presetPaths[1]; positions 3 and 6 and those past the last preset fall
        // through without effect.
        if (item >= 7 && size_t(item - 7) < presetPaths.size())
            loadPreset(presetPaths[size_t(item - 7)]);
    }
}

}  // namespace qorv
