// The browser window's commands on its selected tiles, its context menu, the drag of
// several assets and desktop files dropped on it.
#include "library/ui/LibraryWindow.h"

#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "gui/ContextMenu.h"
#include "gui/DragDrop.h"
#include "gui/DragPayloadFiles.h"
#include "gui/GUIDraw.h"
#include "gui/UIFrame.h"
#include "library/LibraryAssetJob.h"
#include "library/LibraryHelper.h"
#include "library/ui/AssetPropertiesWindow.h"
#include "library/ui/CreateAssetWindow.h"
#include "library/ui/LibraryItem.h"
#include "library/ui/LibraryLoad.h"
#include "rux/src/Mat.h"
#include "scene/Editor.h"

#include <cmath>

namespace qorv {

namespace {

constexpr const char* kLibraryUserDeletionText =
    "Are you sure you wish to delete these user assets? This operation cannot be undone.";
constexpr const char* kLibraryCopyDeletionText = "Are you sure you wish to delete the local copies of these items? ";

// The fallback question when AskDeletion is not set. Any answer but OK counts as a refusal.
bool commandsAskUser(const char* title, const char* text)
{
    return WindowSystem::dialogBox(WindowSystem::DIALOG_OK_CANCEL, text, title) ==
           WindowSystem::DIALOG_RESULT_AFFIRMATIVE;
}

// What is drawn under the pointer while several assets are dragged: the first one's
// preview with the number of assets.
class DragImageMulti : public Control {
public:
    DragImageMulti(const SmartReference<GUITexture>& preview, uint64_t count) : mPreview(preview), mCount(count)
    {
        setBounds(GUIRect(0.0f, 0.0f, 96.0f, 96.0f));
        getFont().setColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    void drawSelf() const override
    {
        if (mPreview) {
            GUIDraw::begin(mPreview.get());
            GUIDraw::rect(GUIRect(0.0f, 0.0f, 96.0f, 96.0f));
            GUIDraw::end();
        }
        // Blend 0 is for the shade alone; it goes back to 1 before the number is printed.
        GUIDraw::setBlend(0);
        GUIRect shade(38.0f, 38.0f, 58.0f, 58.0f);
        shade.setColor(0.0f, 0.0f, 0.0f, 0.3f);
        GUIDraw::begin(nullptr);
        GUIDraw::rect(shade);
        GUIDraw::end();
        GUIDraw::setBlend(1);
        const std::string text = std::to_string(mCount);
        // Both floors keep the text on whole units: a width of 15.6 gives 15, then 7.5, then 7, so
        // the number starts at 48 - 7 = 41 and is centred in the 96 wide image.
        const float half = std::floor(std::floor(getFont().getStringWidth(text.c_str())) / 2.0f);
        // An identity matrix with the offset in its last four elements. The push below needs its
        // matching pop, or whatever is drawn next would be shifted too.
        const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 48.0f - half, 41.0f, 0, 1};
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::push(shift);
        getFont().print(text.c_str());
        rux::Mat::pop();
    }

private:
    SmartReference<GUITexture> mPreview;
    uint64_t mCount = 0;
};

// Binds a command to the window for a menu entry. The callback holds a counted reference, so the
// window stays alive for as long as the entry can be chosen.
ControlCallback commandsCallback(LibraryWindow* window, void (LibraryWindow::*command)())
{
    ControlCallback callback;
    SmartReference<LibraryWindow> keep(window);
    callback.action = [keep, command] { (keep.get()->*command)(); };
    return callback;
}

}  // namespace

// Optional replacement for the confirmation dialog. While it is null, onDeleteSelected asks
// through commandsAskUser.
bool (*LibraryWindow::AskDeletion)(const char* title, const char* text) = nullptr;
// Must be set for desktop files to be accepted; dragDropped refuses them while it is null.
bool (*LibraryWindow::OpenImportWindow)(const std::vector<std::string>& paths) = nullptr;

void LibraryWindow::onDownloadSelected()
{
    if (!mLibrary)
        return;
    // The loop runs over a copy, so a change to mSelection during the calls cannot disturb it, and
    // the tiles stay alive until it ends.
    const std::vector<SmartReference<LibraryItem>> chosen = mSelection;
    for (const SmartReference<LibraryItem>& item : chosen) {
        Library::Node* node = item->getNode();
        if (!node)
            continue;
        // An outdated local asset is updated and one that is not local is downloaded. Queued
        // assets and local ones that are up to date are left alone.
        if (node->isLocal && node->isOutdated && !node->isQueued)
            mLibrary->updateLocalAsset(node);
        else if (!node->isLocal && !node->isQueued)
            mLibrary->download(node, Library::AssetJob::Contents, {});
    }
}

void LibraryWindow::onOpenSelected()
{
    const std::vector<SmartReference<LibraryItem>> chosen = mSelection;
    int scenes = 0;
    for (const SmartReference<LibraryItem>& item : chosen)
        if (item->getNode() && item->getNode()->type == Library::AssetType::Scene)
            ++scenes;
    // Two or more scenes stop the whole command, so the other selected assets are not loaded
    // either.
    if (scenes >= 2) {
        Log::error("failed to load as multiple scenes are selected");
        return;
    }
    // Assets that are not local are passed over without a message.
    for (const SmartReference<LibraryItem>& item : chosen)
        if (item->getNode() && item->getNode()->isLocal)
            LibraryLoad::load(item->getNode());
}

void LibraryWindow::onDeleteSelected()
{
    // Copied before the question is asked, so the answer applies to the tiles selected when the
    // command began, even if mSelection changes while the dialog is open.
    const std::vector<SmartReference<LibraryItem>> chosen = mSelection;
    bool anyUser = false, anyLocal = false;
    for (const SmartReference<LibraryItem>& item : chosen) {
        const Library::Node* node = item->getNode();
        anyUser = anyUser || (node && node->isUser);
        anyLocal = anyLocal || (node && node->isLocal);
    }
    if (!anyUser && !anyLocal)
        return;
    // One user asset in a mixed selection is enough for the stronger warning, since its deletion
    // cannot be undone.
    const char* text = anyUser ? kLibraryUserDeletionText : kLibraryCopyDeletionText;
    if (!(AskDeletion ? AskDeletion("Confirm Deletion", text) : commandsAskUser("Confirm Deletion", text)))
        return;
    // The nodes stay alive while the tiles go with the next display.
    std::vector<SmartReference<Library::Node>> nodes;
    for (const SmartReference<LibraryItem>& item : chosen)
        if (item->getNode())
            nodes.emplace_back(item->getNode());
    for (const SmartReference<Library::Node>& node : nodes) {
        // A user asset that goes must not stay on show in its properties (a hidden
        // properties window is destroyed, so it goes at once).
        if (Editor::Main && node->isUser)
            if (auto* properties = Editor::Main->getWindow<AssetPropertiesWindow>(AssetPropertiesWindow::kWindowId))
                if (properties->getCurrentAsset() == node.get())
                    Editor::Main->destroyWindow(AssetPropertiesWindow::kWindowId);
        Library::remove(node.get(), Library::AssetJob::Contents);
    }
}

void LibraryWindow::onViewProperties()
{
    // Works on exactly one tile; with none or several the command does nothing.
    if (mSelection.size() != 1 || !mSelection[0]->getNode() || !Editor::Main)
        return;
    Editor& editor = *Editor::Main;
    auto* properties = editor.getWindow<AssetPropertiesWindow>(AssetPropertiesWindow::kWindowId);
    // A window that exists is brought to the front and given the new asset, so no second one is
    // made under the same id.
    if (properties) {
        if (UIFrame* frame = UIFrame::getFrame(AssetPropertiesWindow::kWindowId))
            frame->setActive();
    } else {
        SmartReference<AssetPropertiesWindow> made(new AssetPropertiesWindow());
        editor.registerWindow(AssetPropertiesWindow::kWindowId, made);
        editor.showWindow(made.get());
        // The local reference ends with this block. The raw pointer used below relies on the
        // editor holding the window since registerWindow.
        properties = made.get();
    }
    properties->setCurrentAsset(mSelection[0]->getNode());
}

void LibraryWindow::onUpdateSelected()
{
    if (!mLibrary)
        return;
    const std::vector<SmartReference<LibraryItem>> chosen = mSelection;
    // In a mixed selection just the outdated assets are updated; the others are skipped.
    for (const SmartReference<LibraryItem>& item : chosen)
        if (item->getNode() && item->getNode()->isOutdated)
            mLibrary->updateLocalAsset(item->getNode());
}

void LibraryWindow::onOpenFolder()
{
    if (mSelection.size() != 1 || !mSelection[0]->getNode())
        return;
    const Library::Node* node = mSelection[0]->getNode();
    std::string path = Library::getAbsolutePath(node);
    // A folder is opened itself, an asset at its files: ".../Wood" becomes ".../Wood/contents".
    // updateSceneFilter relies on the same layout when it cuts that suffix.
    if (node->type != Library::AssetType::Folder)
        path += "/contents";
    FileSystem::launchFile(path.c_str(), false);
}

// Decides which labels the menu offers for the selection. createContextMenu finds the command by
// comparing these texts, so a label changed here has to be changed there as well.
std::vector<std::string> LibraryWindow::contextMenuItems() const
{
    std::vector<std::string> items;
    const size_t count = mSelection.size();
    bool anyDownloadable = false, anyLocal = false, anyOutdated = false;
    int scenes = 0;
    for (const SmartReference<LibraryItem>& item : mSelection) {
        const Library::Node* node = item->getNode();
        if (!node)
            continue;
        anyDownloadable = anyDownloadable || (!node->isLocal && !node->isQueued);
        anyLocal = anyLocal || node->isLocal;
        anyOutdated = anyOutdated || node->isOutdated;
        scenes += node->type == Library::AssetType::Scene ? 1 : 0;
    }
    // Null unless exactly one tile is selected, so each test on it below also means "a single
    // tile".
    const Library::Node* only = count == 1 ? mSelection[0]->getNode() : nullptr;
    const bool onlyFolder = only && only->type == Library::AssetType::Folder;
    if (anyDownloadable)
        items.emplace_back("Download");
    // A single local tile gets Delete unless it is a folder. In a larger selection one local tile
    // is enough: the second half is skipped only when the single tile is local, which keeps a lone
    // folder from slipping through it.
    if ((only && only->isLocal && !onlyFolder) || (!(only && only->isLocal) && anyLocal))
        items.emplace_back("Delete");
    if (anyOutdated)
        items.emplace_back("Update");
    // Two scenes hide both load entries, in line with onOpenSelected, which refuses them.
    if (anyLocal && scenes < 2) {
        // Several tiles can be loaded whatever their types. A single one has to be of a type
        // listed below; a scene is not, and gets "Load Scene" instead.
        bool loadable = count >= 2;
        if (only) {
            switch (only->type) {
            case Library::AssetType::Material:
            case Library::AssetType::Sky:
            case Library::AssetType::Brush:
            case Library::AssetType::Object:
            case Library::AssetType::Unknown:
                loadable = true;
                break;
            default:
                break;
            }
        }
        if (loadable)
            items.emplace_back("Load in Scene");
        if (only && only->type == Library::AssetType::Scene)
            items.emplace_back("Load Scene");
    }
    if (only && !onlyFolder)
        items.emplace_back("Properties...");
    if (only && only->isLocal)
        items.emplace_back("Open Folder");
    return items;
}

ContextMenu* LibraryWindow::createContextMenu(float, float, const Input&)
{
    const std::vector<std::string> items = contextMenuItems();
    // With nothing to offer there is no menu at all rather than an empty one.
    if (items.empty())
        return nullptr;
    auto* menu = new ContextMenu();
    for (const std::string& item : items) {
        void (LibraryWindow::*command)() = nullptr;
        if (item == "Download")
            command = &LibraryWindow::onDownloadSelected;
        else if (item == "Delete")
            command = &LibraryWindow::onDeleteSelected;
        else if (item == "Update")
            command = &LibraryWindow::onUpdateSelected;
        else if (item == "Load in Scene" || item == "Load Scene")
            command = &LibraryWindow::onOpenSelected;
        else if (item == "Open Folder")
            command = &LibraryWindow::onOpenFolder;
        else if (item == "Properties...")
            command = &LibraryWindow::onViewProperties;
        // A label without a command still gets its entry, with an empty callback.
        menu->addItem(item, command ? commandsCallback(this, command) : ControlCallback());
    }
    return menu;
}

// The window starts a drag only for two or more tiles, all of them local. One tile that is not
// local stops the whole drag.
bool LibraryWindow::isDraggable(float, float) const
{
    if (mSelection.size() < 2)
        return false;
    for (const SmartReference<LibraryItem>& item : mSelection)
        if (!item->getNode() || !item->getNode()->isLocal)
            return false;
    return true;
}

SmartReference<DragPayload> LibraryWindow::getDragPayload(float, float)
{
    if (mSelection.empty())
        return {};
    SmartReference<DragPayloadLibraryMulti> payload(new DragPayloadLibraryMulti());
    for (const SmartReference<LibraryItem>& item : mSelection) {
        const Library::Node* node = item->getNode();
        if (!node)
            continue;
        DragPayloadLibraryMulti::Asset& asset = payload->assets.emplace_back();
        // Stored as a number; dragHover compares nodeKind with the type cast in the same way.
        asset.nodeKind = int32_t(node->type);
        LibraryHelper::getLoadPath(node, asset.path);
    }
    // The number shown is that of the selected tiles. It equals the number of assets in the
    // payload when each tile has a node, as isDraggable demands.
    payload->dragImage =
        SmartReference<Control>(new DragImageMulti(mSelection[0]->getPreviewTexture(), uint64_t(mSelection.size())));
    return SmartReference<DragPayload>(payload.get());
}

// Creates the asset, then may set the default folder of an open create window. That happens for a
// material made while a direct child of "Materials" is shown: with Materials/Wood on display the
// default becomes "Wood".
void LibraryWindow::createUserAsset(Library::AssetType type, const std::string& name,
                                    const Library::SerializeFunction& serialize,
                                    const Library::ThumbnailFunction& thumbnail, AutoWindow* extra)
{
    LibraryHelper::createUserAsset(int(type), name, serialize, thumbnail, extra);
    // Each pointer is tested before the next one is reached through it, so the order of these
    // conditions matters.
    if (type != Library::AssetType::Material || !mCurrent || !mCurrent->mNode || !mCurrent->mParent ||
        !mCurrent->mParent->mNode || mCurrent->mParent->mNode->name != "Materials" || !Editor::Main)
        return;
    if (auto* window = Editor::Main->getWindow<CreateAssetWindow>(CreateAssetWindow::kWindowId))
        window->setDefaultFolder(mCurrent->mNode->name);
}

bool LibraryWindow::dragHover(float, float, const SmartReference<DragPayload>& payload)
{
    // A single asset is shown as welcome; the browser takes no asset drops.
    const auto* single = dynamic_cast<const DragPayloadLibrary*>(payload.get());
    // Any other payload, null included, makes the cast give null and is refused. Smart materials
    // are the one kind of asset turned away.
    return single && single->nodeKind != int32_t(Library::AssetType::SmartMaterial);
}

bool LibraryWindow::dragDropped(float, float, const SmartReference<DragPayload>& payload)
{
    const auto* files = dynamic_cast<const DragPayloadFiles*>(payload.get());
    if (!files || !OpenImportWindow)
        return false;
    // One supported path is enough, and the whole list is then handed over, unsupported paths
    // included. The window's own result tells whether the drop was taken.
    for (const std::string& path : files->paths)
        if (LibraryHelper::isSupportedImportType(path))
            return OpenImportWindow(files->paths);
    return false;
}

}  // namespace qorv
