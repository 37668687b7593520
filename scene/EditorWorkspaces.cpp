// The editor's workspace files: loading with repair, saving, and installing the
// shipped workspaces.
#include "scene/Editor.h"

#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/Workspace.h"

#include <vector>

namespace qorv {

namespace {
// The shipped workspaces, in the order of the workspace bar.
constexpr const char* kShippedOrder[] = {"Classic", "Setup", "Texture", "Render", "Animate"};
constexpr const char* kDefaultName = "Default";
}  // namespace

bool Editor::loadWorkspace(const std::string& name)
{
    if (!Workspace::isSafeName(name)) {
        Log::warning("Editor::loadWorkspace - refused a workspace name that cannot be a file name");
        return false;
    }
    auto workspace = std::make_unique<Workspace>();
    if (!workspace->loadFromFile(name) || workspace->version != Workspace::kVersion) {
        Log::warning("Editor::loadWorkspace - workspace \"%s\" could not be read; it is reset to the default layout",
                     name.c_str());
        // A damaged file is kept beside the new one for the user to recover from.
        const std::string path = Workspace::makePath(name);
        FileSystem::LiteralPathScope literal;
        if (FileSystem::fileExists(path.c_str()))
            FileSystem::moveFile(path.c_str(), (path + ".bak").c_str());
        workspace = std::make_unique<Workspace>();
        workspace->loadDefault();
        workspace->writeToFile(name);
    }
    mWorkspace = std::move(workspace);
    Preferences::Global.activeWorkspace = name;
    return true;
}

bool Editor::saveWorkspace(const std::string& name) { return mWorkspace->writeToFile(name); }

void Editor::resetDefaultWorkspaces()
{
    const std::string folder = Workspace::getFolder();
    Preferences& prefs = Preferences::Global;
    std::vector<std::string> entries;
    if (!folder.empty()) {
        FileSystem::LiteralPathScope literal;
        FileSystem::listDirectory(entries, folder.c_str(), {});
        for (const std::string& entry : entries)
            if (FileSystem::getFileExtension(entry.c_str()) == ".json")
                FileSystem::deleteFile(entry.c_str());
        FileSystem::createFolder(folder.c_str());
    }
    prefs.workspaceOrder.clear();

    const std::string shipped = FileSystem::joinPath(FileSystem::getAppDirectory(), "data/workspace");
    std::vector<std::string> files;
    {
        FileSystem::LiteralPathScope literal;
        FileSystem::listDirectory(files, shipped.c_str(), {});
    }
    std::erase_if(files, [](const std::string& f) { return FileSystem::getFileExtension(f.c_str()) != ".json"; });
    if (files.empty() || folder.empty()) {
        Workspace workspace;
        workspace.loadDefault();
        workspace.writeToFile(kDefaultName);
        loadWorkspace(kDefaultName);
        return;
    }
    FileSystem::LiteralPathScope literal;
    for (const std::string& file : files) {
        const std::string target = FileSystem::joinPath(folder.c_str(), FileSystem::removeDirectory(file.c_str()).c_str());
        if (!FileSystem::copyFile(file.c_str(), target.c_str()))
            Log::error("Editor::resetDefaultWorkspaces - could not install %s", file.c_str());
    }
    for (const char* name : kShippedOrder)
        prefs.workspaceOrder += std::string(prefs.workspaceOrder.empty() ? "" : ";") + name;
    loadWorkspace(kShippedOrder[0]);
}

}  // namespace qorv
