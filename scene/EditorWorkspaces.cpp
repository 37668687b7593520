// The editor's workspace files: loading with repair, saving, reset, delete, rename,
// create, and installing the shipped workspaces.
#include "scene/Editor.h"

#include "scene/EditorWindows.h"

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

bool workspaceFileExists(const std::string& name)
{
    if (!Workspace::isSafeName(name))
        return false;
    const std::string path = Workspace::makePath(name);
    FileSystem::LiteralPathScope literal;
    return !path.empty() && FileSystem::fileExists(path.c_str());
}

void deleteWorkspaceFile(const std::string& name)
{
    const std::string path = Workspace::makePath(name);
    FileSystem::LiteralPathScope literal;
    FileSystem::deleteFile(path.c_str());
}

// The workspace names of the user's folder: its ".json" files, in listing order.
std::vector<std::string> listWorkspaces()
{
    std::vector<std::string> names, entries;
    const std::string folder = Workspace::getFolder();
    if (folder.empty())
        return names;
    FileSystem::LiteralPathScope literal;
    FileSystem::listDirectory(entries, folder.c_str(), {});
    for (const std::string& entry : entries)
        if (FileSystem::getFileExtension(entry.c_str()) == ".json") {
            std::string name = FileSystem::removeDirectory(entry.c_str());
            name.resize(name.size() - 5);
            if (Workspace::isSafeName(name))
                names.push_back(name);
        }
    return names;
}

void writeDefault(const std::string& name)
{
    Workspace workspace;
    workspace.loadDefault();
    workspace.writeToFile(name);
}

// Every window a description names: viewport containers and library windows are made
// when missing; unknown ids in undocked frames get placeholders.
void collectWindowIds(const Workspace::FrameDesc& frame, std::vector<std::string>& out)
{
    for (const Workspace::ColumnDesc& column : frame.columns)
        for (const Workspace::RowDesc& row : column.rows)
            for (const Workspace::StackDesc& stack : row.stacks)
                for (const Workspace::WindowDesc& window : stack.windows)
                    out.push_back(window.id);
}
}  // namespace

void Editor::workspaceChosen(const std::string& name)
{
    Preferences::Global.activeWorkspace = name;
    mWorkspaceMenuDirty = true;
}

bool Editor::loadWorkspace(const std::string& name)
{
    if (!Workspace::isSafeName(name)) {
        Log::warning("Editor::loadWorkspace - refused a workspace name that cannot be a file name");
        return false;
    }
    EditorWindows::resetUI();
    resetViewports();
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

    // Frames are built from the description once they hold docks; the windows it
    // names are registered now so lookups by id find them.
    std::vector<std::string> docked, undocked;
    collectWindowIds(mWorkspace->editor, docked);
    for (const Workspace::FrameDesc& frame : mWorkspace->frames)
        collectWindowIds(frame, undocked);
    auto ensure = [this](const std::string& id, bool placeholder) {
        if (getWindow(id))
            return;
        if (id.rfind("viewportcontainer", 0) == 0)
            registerWindow(id, EditorWindows::createViewportContainer(id));
        else if (id.rfind("library", 0) == 0)
            registerWindow(id, EditorWindows::createLibraryWindow());
        else if (placeholder)
            registerWindow(id, SmartReference<Window>(new StandInWindow(id, StandInWindow::Plain)));
    };
    for (const std::string& id : docked)
        ensure(id, false);
    for (const std::string& id : undocked)
        ensure(id, true);
    mWorkspaceLoaded = true;
    return true;
}

void Editor::resetWorkspace(const std::string& name)
{
    if (!workspaceFileExists(name))
        return;
    deleteWorkspaceFile(name);
    writeDefault(name);
    workspaceChosen(name);
    loadWorkspace(name);
}

void Editor::deleteWorkspace(const std::string& name)
{
    if (!workspaceFileExists(name))
        return;
    deleteWorkspaceFile(name);
    const std::vector<std::string> left = listWorkspaces();
    if (left.empty()) {
        writeDefault(kDefaultName);
        workspaceChosen(kDefaultName);
        loadWorkspace(kDefaultName);
    } else {
        loadWorkspace(left.front());
    }
    mWorkspaceMenuDirty = true;
}

void Editor::renameWorkspace(const std::string& oldName, const std::string& newName)
{
    if (newName.empty() || !Workspace::isSafeName(newName) || !workspaceFileExists(oldName))
        return;
    deleteWorkspaceFile(oldName);
    saveWorkspace(newName);
    workspaceChosen(newName);
}

void Editor::createWorkspace(const std::string&)
{
    const std::string active = Preferences::Global.activeWorkspace;
    if (Workspace::isSafeName(active))
        saveWorkspace(active);
    for (int32_t n = 1;; ++n) {
        const std::string name = "Workspace " + std::to_string(n);
        if (workspaceFileExists(name))
            continue;
        saveWorkspace(name);
        workspaceChosen(name);
        return;
    }
}

bool Editor::saveWorkspace(const std::string& name)
{
    if (!Workspace::isSafeName(name))
        return false;
    return mWorkspace->writeToFile(name);
}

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
        mWorkspaceMenuDirty = true;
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
    mWorkspaceMenuDirty = true;
}

}  // namespace qorv
