// The workspace check at start-up: a first start gets the shipped workspaces; files of
// an old version reset them all; workspaces saved before the render settings window
// existed gain it beside the material window, once.
#include "lantrix/Lantrix.h"

#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "gui/Workspace.h"
#include "lantrix/LantrixServices.h"

#include <vector>

namespace qorv {

namespace {

// Inserts "rendersettings" after the last "material" window when no "rendersettings"
// window exists anywhere. True when it changed the workspace.
bool addRenderSettingsWindow(Workspace& workspace)
{
    bool hasRenderSettings = false;
    Workspace::StackDesc* materialStack = nullptr;
    size_t materialIndex = 0;
    auto visit = [&](Workspace::FrameDesc& frame) {
        for (Workspace::ColumnDesc& column : frame.columns)
            for (Workspace::RowDesc& row : column.rows)
                for (Workspace::StackDesc& stack : row.stacks)
                    for (size_t i = 0; i < stack.windows.size(); ++i) {
                        const std::string& id = stack.windows[i].id;
                        if (id == "rendersettings")
                            hasRenderSettings = true;
                        else if (id == "material") {
                            materialStack = &stack;
                            materialIndex = i;
                        }
                    }
    };
    visit(workspace.editor);
    for (Workspace::FrameDesc& frame : workspace.frames)
        visit(frame);
    if (!materialStack || hasRenderSettings)
        return false;
    Workspace::WindowDesc renderSettings;
    renderSettings.id = "rendersettings";
    renderSettings.visible = true;
    materialStack->windows.insert(materialStack->windows.begin() + std::ptrdiff_t(materialIndex + 1), renderSettings);
    return true;
}

}  // namespace

bool Lantrix::verifyWorkspaces()
{
    LantrixServices& s = services();
    Preferences& prefs = Preferences::Global;
    const std::string folder = Workspace::getFolder();
    std::vector<std::string> entries;
    if (!folder.empty())
        FileSystem::listDirectory(entries, folder.c_str(), FileType::ANY);

    if (entries.empty()) {
        if (!folder.empty())
            FileSystem::createFolder(folder.c_str());
        s.queueWorkspaceResetDefault();
        prefs.activeWorkspace = "Setup";
        prefs.renderWindowAdded = true;
        return false;
    }

    for (const std::string& entry : entries) {
        if (FileSystem::getFileExtension(entry.c_str()) != ".json")
            continue;
        const std::string name = FileSystem::removeFileExtension(FileSystem::removeDirectory(entry.c_str()).c_str());
        Workspace workspace;
        if (!workspace.loadFromFile(name))
            continue;
        if (workspace.version < Workspace::kVersion) {
            s.queueWorkspaceResetDefault();
            prefs.activeWorkspace = "Setup";
            return false;
        }
        if (prefs.renderWindowAdded)
            continue;
        if (addRenderSettingsWindow(workspace))
            workspace.writeToFile(name);
    }
    prefs.renderWindowAdded = true;
    return true;
}

}  // namespace qorv
