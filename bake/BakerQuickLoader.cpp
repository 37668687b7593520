// The quick loader: the model files a bake project loads its meshes from, kept with
// their stored paths and modification times, reloaded when they change.

#include "bake/BakerSceneObjects.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/TextBox.h"
#include "scene/TransformSceneObject.h"

#include <algorithm>

namespace qorv {

// Gives an entry a new path and re-points the sources, destinations and cages that came from the
// old one. Nothing is loaded here: the meshes stay as they are until reloadMeshes runs. An index
// past the end is ignored.
void BakerSceneObject::setExternalMesh(size_t index, const std::string& path) {
    if (index >= modelFiles.size())
        return;
    // Copied before the entry is overwritten, because the objects are tied to their entry only by
    // this stored path.
    const std::string old = modelFiles[index].storedPath;
    modelFiles[index].storedPath = path;
    modelFiles[index].path = FileSystem::makeAbsolutePath(path.c_str());
    for (uint32_t kind :
         {BakerSourceSceneObject::kType, BakerDestinationSceneObject::kType, BakerDestinationCageSceneObject::kType})
        visitBelow(*this, [&](SceneObject& object) {
            if (object.getType() != kind)
                return;
            if (std::string* external = externalMeshOf(object); external && *external == old)
                *external = path;
        });
}

// Drops entries with no path or whose file no longer exists. Only the list changes; scene objects
// that came from those files stay. The path is resolved anew from storedPath rather than taken
// from the entry's path field.
void BakerSceneObject::cleanupExternalMeshes() {
    const size_t before = modelFiles.size();
    modelFiles.erase(std::remove_if(modelFiles.begin(), modelFiles.end(),
                                    [](const ModelFile& file) {
                                        return file.storedPath.empty() ||
                                               !FileSystem::fileExists(
                                                   FileSystem::makeAbsolutePath(file.storedPath.c_str()).c_str());
                                    }),
                     modelFiles.end());
    // Comparing sizes gives one warning however many entries went, and none when all stayed.
    if (modelFiles.size() != before)
        Log::warning("Some of the quick Loader files in the Baker could not be found, removing them from the quick "
                     "loader selection.");
}

// Returns the newest modification time of the entries, 0 when none has a path, and refreshes each
// entry's changed flag on the way. The flag tells only of a difference since the previous call: an
// entry at 100 whose file is now at 150 becomes changed, and a second call clears that again. Read
// the flags before calling this once more.
int64_t BakerSceneObject::externalModificationDate() {
    int64_t newest = 0;
    for (ModelFile& file : modelFiles) {
        if (file.storedPath.empty())
            continue;
        // A file that can't be found counts with its last known time, and its changed flag is left
        // alone.
        int64_t time = file.modified;
        const std::string absolute = FileSystem::makeAbsolutePath(file.storedPath.c_str());
        if (FileSystem::fileExists(absolute.c_str())) {
            time = FileSystem::fileModificationTime(absolute.c_str());
            file.changed = time != file.modified;
            file.modified = time;
        }
        newest = std::max(newest, time);
    }
    return newest;
}

// Reloads the changed entries once the newest time differs from modelsModified. With files at 100
// and 120 and modelsModified at 120, touching the second to 220 reloads index 1 alone; the next
// check finds 220 again and returns false.
bool BakerSceneObject::checkExternalsReload() {
    if (!autoReloadModels)
        return false;
    const int64_t newest = externalModificationDate();
    if (newest <= 0 || (uint64_t)newest == modelsModified)
        return false;
    // Stored before the reloads, whose results are not looked at, so a file that fails to load is
    // not tried again on each check.
    modelsModified = (uint64_t)newest;
    for (size_t i = 0; i < modelFiles.size(); ++i) {
        if (!modelFiles[i].changed)
            continue;
        modelFiles[i].changed = false;
        reloadMeshes((int32_t)i);
    }
    return true;
}

void BakerSceneObject::onSmartMeshLoad() {
    std::vector<std::string> paths;
    if (!FileSystem::fileOpen(paths, FileType::MODEL_ALL, true))
        return;
    // Rows without a path are dropped only after the dialog was accepted; cancelling it leaves the
    // list untouched.
    modelFiles.erase(std::remove_if(modelFiles.begin(), modelFiles.end(),
                                    [](const ModelFile& file) { return file.storedPath.empty(); }),
                     modelFiles.end());
    for (const std::string& path : paths)
        addExternalMesh(path);
    reloadMeshes(-1);
    // Records the times just loaded, so the next automatic check does not load the same files
    // again. The clamp keeps a negative time from turning into a huge unsigned one.
    modelsModified = (uint64_t)std::max<int64_t>(externalModificationDate(), 0);
    updateTiles();
}

void BakerSceneObject::onSmartMeshLoadOne(size_t index) {
    std::vector<std::string> paths;
    // The index is tested first, so no dialog opens for a row that is gone.
    if (index >= modelFiles.size() || !FileSystem::fileOpen(paths, FileType::MODEL_ALL, false) || paths.empty())
        return;
    // Must come before the reload, so that the entry and its objects already carry the new path
    // when it runs.
    setExternalMesh(index, FileSystem::makeRelativePath(paths[0].c_str()));
    reloadMeshes((int32_t)index);
    modelsModified = (uint64_t)std::max<int64_t>(externalModificationDate(), 0);
    updateTiles();
}

void BakerSceneObject::onSmartMeshDelete(size_t index) {
    if (index >= modelFiles.size())
        return;
    // Copied before the erase, which also moves every later entry down by one index.
    const std::string old = modelFiles[index].storedPath;
    modelFiles.erase(modelFiles.begin() + (std::ptrdiff_t)index);
    if (!old.empty()) {
        // Cages need no pass of their own where they sit below a destination, as they leave with
        // it.
        for (uint32_t kind : {BakerDestinationSceneObject::kType, BakerSourceSceneObject::kType})
            visitBelow(*this, [&](SceneObject& object) {
                if (object.getType() != kind || !object.parent)
                    return;
                if (const std::string* external = externalMeshOf(object); external && *external == old) {
                    // Holds the object while its parent lets go of it; otherwise that could free
                    // it in the middle of the visit.
                    const SmartReference<SceneObject> keep(&object);
                    object.parent->removeChild(&object);
                }
            });
    }
    // Groups the file's meshes were all that held.
    std::vector<SceneObject*> empty;
    // Collects first and removes afterwards, so the child lists don't change under this walk. Any
    // childless group below the project is taken, whatever emptied it.
    visitBelow(*this, [&](SceneObject& object) {
        if (object.getType() == GroupSceneObject::kType && object.children.empty())
            empty.push_back(&object);
    });
    for (SceneObject* group : empty)
        if (group->parent) {
            const SmartReference<SceneObject> keep(group);
            group->parent->removeChild(group);
        }
    updateTiles();
}

void BakerSceneObject::placeExternalMeshGUI(AutoWindow* window) {
    fillExternalMeshRows(window);
    // Rows change under the user's hand: they are rebuilt on the window's next frame,
    // never inside the handler of a row that goes.
    window->animateCallback = [this](Control* control) {
        if (!mQuickLoaderDirty)
            return;
        // Cleared before refilling, so one change leads to one rebuild.
        mQuickLoaderDirty = false;
        fillExternalMeshRows(static_cast<AutoWindow*>(control));
    };
}

// Builds the whole window anew from modelFiles: a top line, then one row per entry. The row
// handlers capture the entry's index, not the entry, so they are valid only until the list
// changes; handlers that change it set mQuickLoaderDirty.
void BakerSceneObject::fillExternalMeshRows(AutoWindow* window) {
    window->clearElements();
    auto* load = window->emplaceElement<Button>("Load");
    load->setTooltip("baker_externalmeshes", false);
    load->callback = [this] {
        onSmartMeshLoad();
        mQuickLoaderDirty = true;
    };
    window->addStretchSpace();
    auto* autoReload = window->emplaceElement<CheckBox>("Auto-Reload");
    autoReload->trackLambda<bool>([this] { return autoReloadModels; }, [this](bool v) { autoReloadModels = v; });
    autoReload->setTooltip("baker_autoreloadexternals", false);
    window->addReturn();
    for (size_t i = 0; i < modelFiles.size(); ++i) {
        auto* path = window->emplaceElement<TextBox>();
        // The bounds check covers the time between a delete and the rebuild: after one of three
        // entries goes, the last row still asks for index 2 of a list of two and shows an empty
        // text. Typing a path only re-points the entry, without loading it.
        path->trackLambda<std::string>(
            [this, i] { return i < modelFiles.size() ? modelFiles[i].storedPath : std::string(); },
            [this, i](std::string v) { setExternalMesh(i, v); });
        path->setFixedWidth(120);
        auto* choose = window->emplaceElement<Button>("...");
        choose->callback = [this, i] {
            onSmartMeshLoadOne(i);
            mQuickLoaderDirty = true;
        };
        auto* reload = window->emplaceElement<Button>();
        reload->setIcon(GUIDraw::createIcon("bakersmartreload.tga").get());
        reload->setTooltip("baker_reloadexternals", false);
        reload->callback = [this, i] { reloadMeshes((int32_t)i); };
        auto* remove = window->emplaceElement<Button>();
        remove->setIcon(GUIDraw::createIcon("deletecustomanimation.tga").get());
        remove->setTooltip("baker_removeexternals", false);
        remove->callback = [this, i] {
            onSmartMeshDelete(i);
            mQuickLoaderDirty = true;
        };
        window->addReturn();
    }
    window->checkResize();
}

}  // namespace qorv
