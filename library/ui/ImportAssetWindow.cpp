/*
 * Turns a list of file paths into editable rows and imports each row into the library. The
 * constructor loads the placements, builds and sorts the rows, creates the outline and the panel,
 * and finally selects the first row. The panel's controls hold no row data of their own: they read
 * and write through current, which moves when the outline reports a selection. current, the
 * outline's selected pointer and its entry keys are all addresses into rows, so rows must not be
 * resized or reordered while they are in use. importAll optionally spreads the current row's
 * settings before importAssets picks an importer for each row.
 */
#include "library/ui/ImportAssetWindow.h"

#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/ListBox.h"
#include "gui/ScrollBox.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "library/ui/AssetPlacementLists.h"
#include "scene/Editor.h"

#include <algorithm>
#include <cctype>

namespace qorv {

namespace {

// Also used for the bounds of the two panes: the list ends at 220, and the panel runs from 223 to
// 497.
constexpr float kImportDefaultWidth = 500.0f, kImportDefaultHeight = 320.0f;

// The row's address serves as its identity in the outline. It is never 0 for a real row, which
// leaves 0 free to mark the root.
uint64_t importRowKey(const ImportAssetData* row) { return uint64_t(uintptr_t(row)); }

// The folder a file's extension suggests when the row's own folder is not offered.
const char* importFolderOfExtension(const std::string& path)
{
    // The comparisons below include the leading dot and are exact, so the extension is lower-cased
    // first: "WALL.PNG" gives ".png" and so "Textures".
    std::string ext = FileSystem::getFileExtension(path.c_str());
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* image : {".tga", ".dds", ".psd", ".psb", ".tif", ".png", ".jpg", ".pfm", ".hdr", ".exr", ".qimg"})
        if (ext == image)
            return "Textures";
    if (ext == ".lqmat")
        return "Materials";
    if (ext == ".lqsky")
        return "Skies";
    if (ext == ".smartmat")
        return "Smart Materials";
    if (ext == ".smartmask")
        return "Smart Masks";
    if (ext == ".lqtool")
        return "Brushes";
    if (ext == ".usda" || ext == ".usdc")
        return "Objects";
    return "";
}

void importLabel(AutoWindow& panel, const char* text)
{
    panel.addElement(SmartReference<Control>(new Text(text)));
    panel.addReturn();
}

// Binds a box to a pair of functions instead of a variable, so that one box can serve whichever
// row is current.
template <typename Get, typename Set>
void importTextBox(AutoWindow& panel, Get get, Set set)
{
    SmartReference<TextBox> box(new TextBox());
    box->trackLambda<std::string>(get, set);
    box->setStretchable(true, false);
    panel.addElement(box);
    panel.addReturn();
}

// False for an empty list; the caller tests for that case first because it needs rows.front().
bool importAnyRowLacks(const std::vector<ImportAssetData>& rows, const std::string& folder)
{
    return std::any_of(rows.begin(), rows.end(),
                       [&](const ImportAssetData& r) { return r.details.assetFolder != folder; });
}

}  // namespace

// ---- Outline ----

ImportAssetOutline::ImportAssetOutline(std::vector<ImportAssetData>& list) : rows(list)
{
    // Switched off because the matching overrides, such as setLocked and setVisible, do nothing.
    renameEnabled = false;
    showLockColumn = false;
    showVisibilityColumn = false;
}

// The root is an invisible, expanded parent with key 0, so the files appear as top-level rows.
bool ImportAssetOutline::getRoot(Entry& root)
{
    root = Entry();
    root.userData = 0;
    root.hiddenRow = true;
    root.collapsed = false;
    root.childCount = uint32_t(rows.size());
    return true;
}

bool ImportAssetOutline::getChild(const Entry& parent, unsigned index, Entry& child)
{
    // Only the root has children, which keeps the list one level deep.
    if (parent.userData != 0 || index >= rows.size())
        return false;
    ImportAssetData* row = &rows[index];
    child = Entry();
    child.text = row->fileName.c_str();
    child.userData = importRowKey(row);
    child.selected = row == selected;
    child.leaf = true;
    child.notDraggable = true;
    child.notRenamable = true;
    child.visible = true;
    return true;
}

// There is at most one selected row, so only index 0 can succeed. The stored pointer is searched
// for in rows to recover its index, and getChild then fills the entry.
bool ImportAssetOutline::getSelected(Entry& entry, unsigned index)
{
    if (index != 0 || !selected)
        return false;
    for (unsigned i = 0; i < rows.size(); ++i)
        if (&rows[i] == selected) {
            Entry root;
            getRoot(root);
            return getChild(root, i, entry);
        }
    return false;
}

// The add and toggle flags are ignored: a click always replaces the selection. An entry that
// matches no row, such as the root with key 0, changes nothing.
void ImportAssetOutline::select(const Entry& entry, bool, bool)
{
    for (ImportAssetData& row : rows)
        if (importRowKey(&row) == entry.userData) {
            selected = &row;
            if (onSelect)
                onSelect(&row);
            return;
        }
}

// ---- Window ----

ImportAssetWindow::ImportAssetWindow(const std::vector<std::string>& paths) : Window("Import Assets")
{
    setId(kWindowId);
    setText("Import Assets");
    setModal();
    setMinimumWidth(700.0f);
    setMinimumHeight(294.0f);
    setDefaultWidth(kImportDefaultWidth);
    setDefaultHeight(kImportDefaultHeight);
    // Needed before initializeAssetData, which looks up each row's first category in placements.
    LibraryHelper::getUserAssetPlacements(Library::AssetType::Unknown, placements);
    // rows must be complete and sorted here, since everything below keeps pointers into it.
    initializeAssetData(paths);

    SmartReference<ImportAssetOutline> list(new ImportAssetOutline(rows));
    list->onSelect = [this](ImportAssetData* row) { handleSelectionChanged(row); };
    outline = list.get();
    SmartReference<ScrollBox> scroll(new ScrollBox());
    scroll->setContainedControl(list);
    scroll->setBounds(GUIRect(3.0f, 3.0f, 220.0f, kImportDefaultHeight - 5.0f));
    add(scroll);

    SmartReference<AutoWindow> right(new AutoWindow());
    right->setPadding(0.0f, 0.0f, 4.0f, 4.0f);
    right->setVisibleFrame(false);
    right->setBounds(GUIRect(223.0f, 3.0f, kImportDefaultWidth - 3.0f, kImportDefaultHeight - 6.0f));
    panel = right.get();
    add(right);
    AutoWindow& p = *panel;
    // Looks up current on every call, so the bound controls follow the selection without being
    // bound again. While there is no current row, reads and writes land in mNoRow.
    auto row = [this]() -> ImportAssetData& { return current ? *current : mNoRow; };

    importLabel(p, "Name: ");
    importTextBox(p, Function<std::string()>([row] { return row().details.name; }),
                  Function<void(std::string)>([row](std::string v) { row().details.name = std::move(v); }));
    importLabel(p, "Type: ");
    SmartReference<ListBox> types(new ListBox());
    types->setStretchable(true, false);
    // The list's own index lives in mTypeIndex; the row stores the folder's name instead, so its
    // choice survives refilling the list.
    types->trackLambda<int>([this] { return mTypeIndex; }, [this](int index) { typeChosen(index); });
    typeList = types.get();
    p.addElement(types);
    p.addReturn();
    importLabel(p, "Category: ");
    SmartReference<ListBox> categories(new ListBox());
    categories->setStretchable(true, false);
    categories->trackLambda<int>([this] { return mCategoryIndex; }, [this](int index) { categoryChosen(index); });
    categoryList = categories.get();
    p.addElement(categories);
    p.addReturn();
    importLabel(p, "Author: ");
    importTextBox(p, Function<std::string()>([row] { return row().details.author; }),
                  Function<void(std::string)>([row](std::string v) { row().details.author = std::move(v); }));
    importLabel(p, "Tags (comma separated):");
    importTextBox(p, Function<std::string()>([row] { return row().details.tags; }),
                  Function<void(std::string)>([row](std::string v) { row().details.tags = std::move(v); }));

    SmartReference<CheckBox> copy(new CheckBox("Copy Dependencies"));
    copy->trackLambda<bool>([row] { return row().copyDependencies; }, [row](bool on) { row().copyDependencies = on; });
    copyDependenciesBox = copy.get();
    p.addElement(copy);
    p.addReturn();
    SmartReference<CheckBox> sky(new CheckBox("Import as Skybox"));
    sky->trackLambda<bool>([row] { return row().importAsSkybox; }, [row](bool on) { row().importAsSkybox = on; });
    importAsSkyboxBox = sky.get();
    p.addElement(sky);
    p.addReturn();

    SmartReference<CheckBox> all(new CheckBox("Apply to all"));
    all->trackValue(mApplyToAll);
    // Offered only if all rows start out with the same folder. Two texture rows qualify, while a
    // texture and a skybox row ("Textures" and "Skies") do not. This is decided once, from the
    // folders set by initializeAssetData.
    all->setHidden(rows.empty() || importAnyRowLacks(rows, rows.front().details.assetFolder));
    applyToAllBox = all.get();
    p.addElement(all);
    p.addStretchSpace();
    SmartReference<Button> cancel(new Button("Cancel"));
    cancel->callback.action = [] {
        if (Editor::Main)
            Editor::Main->destroyWindow(kWindowId);
    };
    p.addElement(cancel);
    SmartReference<Button> import(new Button("Import All"));
    import->callback.action = [this] {
        // Destroying the window would also destroy the button that owns this running callback; the
        // reference delays that until the callback returns.
        SmartReference<ImportAssetWindow> keep(this);
        importAll();
        if (Editor::Main)
            Editor::Main->destroyWindow(kWindowId);
    };
    p.addElement(import);
    p.arrangeElements();
    // Comes last because handleSelectionChanged uses the lists, both check boxes and the panel.
    // Setting selected does not notify by itself, so onSelect is called by hand.
    if (!rows.empty()) {
        outline->selected = &rows.front();
        outline->onSelect(&rows.front());
    }
}

ImportAssetWindow::~ImportAssetWindow() = default;

bool ImportAssetWindow::open(const std::vector<std::string>& paths)
{
    // One importable path is enough, and the others are skipped when the rows are built. For an
    // empty list none_of is true, so nothing opens.
    if (!Editor::Main || std::none_of(paths.begin(), paths.end(), LibraryHelper::isSupportedImportType))
        return false;
    SmartReference<ImportAssetWindow> window(new ImportAssetWindow(paths));
    Editor::Main->registerWindow(kWindowId, window);
    Editor::Main->showModalWindow(kWindowId);
    return true;
}

// Compares position by position, settling case at the first differing byte rather than after the
// whole name: "a.png" comes before "B.png", but "Ab" comes before "aa" because 'A' sorts before
// 'a' at position 0. A shorter name is treated as padded with zero bytes.
bool ImportAssetWindow::rowBefore(const ImportAssetData& a, const ImportAssetData& b)
{
    const std::string& x = a.fileName;
    const std::string& y = b.fileName;
    const size_t n = std::max(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        const char cx = i < x.size() ? x[i] : '\0', cy = i < y.size() ? y[i] : '\0';
        const int ux = std::toupper(static_cast<unsigned char>(cx)), uy = std::toupper(static_cast<unsigned char>(cy));
        if (ux != uy)
            return ux < uy;
        if (cx != cy)
            return static_cast<signed char>(cx) < static_cast<signed char>(cy);
        // Both names have ended or hold the same zero byte here, so they count as equal; std::sort
        // requires false for equal elements.
        if (cx == '\0')
            return false;
    }
    return false;
}

void ImportAssetWindow::initializeAssetData(const std::vector<std::string>& paths)
{
    rows.clear();
    for (const std::string& path : paths) {
        if (!LibraryHelper::isSupportedImportType(path))
            continue;
        ImportAssetData data;
        data.path = path;
        data.copyDependencies = true;
        data.importAsSkybox = false;
        data.fileName = FileSystem::removeDirectory(path.c_str());
        // The proposed asset name is the file name without its extension, so "oak.png" becomes
        // "oak".
        data.details.name = FileSystem::removeFileExtension(data.fileName.c_str());
        std::string& folder = data.details.assetFolder;
        switch (LibraryHelper::getDefaultAssetType(data.fileName)) {
        case Library::AssetType::Material: folder = "Materials"; break;
        case Library::AssetType::Texture:
            // These three formats are taken for skyboxes at first; the user can untick the flag,
            // which sends the file to importTexture instead.
            if (FileType::fileIsOfType(path.c_str(), FileType::TypeList(FileType::TYPE_PFM)) ||
                FileType::fileIsOfType(path.c_str(), FileType::TypeList(FileType::TYPE_HDR)) ||
                FileType::fileIsOfType(path.c_str(), FileType::TypeList(FileType::TYPE_EXR))) {
                data.importAsSkybox = true;
                folder = "Skies";
            } else {
                folder = "Textures";
            }
            break;
        case Library::AssetType::Sky: folder = "Skies"; break;
        case Library::AssetType::SmartMaterial: folder = "Smart Materials"; break;
        case Library::AssetType::SmartMask: folder = "Smart Masks"; break;
        case Library::AssetType::Brush: folder = "Brushes"; break;
        case Library::AssetType::Object: folder = "Objects"; break;
        // The folder stays empty, and handleSelectionChanged then falls back to the extension.
        default: break;
        }
        // Preselects the folder's first sub-folder. The loop stops at the shorter of the two
        // lists, and a folder without sub-folders leaves the category empty.
        for (size_t i = 0; i < placements.folders.size() && i < placements.subfolders.size(); ++i)
            if (placements.folders[i] == folder && !placements.subfolders[i].empty())
                data.details.category = placements.subfolders[i].front();
        rows.push_back(std::move(data));
    }
    std::sort(rows.begin(), rows.end(), &ImportAssetWindow::rowBefore);
    // Taken after the sort, because sorting moves the rows between addresses.
    current = rows.empty() ? nullptr : &rows.front();
}

void ImportAssetWindow::handleSelectionChanged(ImportAssetData* row)
{
    current = row;
    if (!row)
        return;
    // Refilling the list chooses nothing, which would clear the row's folder: keep it.
    const std::string folder = row->details.assetFolder;
    const std::string category = row->details.category;
    // With current null, typeChosen and categoryChosen only record the index, so the refill cannot
    // write into the row.
    current = nullptr;
    fillAssetTypeList(*typeList, placements);
    current = row;
    importAsSkyboxBox->setHidden(!FileType::fileIsOfType(row->path.c_str(), FileType::IMAGE_ALL));
    copyDependenciesBox->setHidden(!FileType::fileIsOfType(row->path.c_str(), FileType::TypeList(FileType::TYPE_LQMAT)));
    // Restored before the type is selected, since that selection runs updateActiveCategories,
    // which reads the row's category to find it again.
    row->details.category = category;
    // A negative result means the folder is not among the types offered, so the extension suggests
    // another one.
    if (typeList->selectItemByName(folder.c_str(), true) < 0)
        typeList->selectItemByName(importFolderOfExtension(row->path), true);
    panel->arrangeElements();
}

void ImportAssetWindow::typeChosen(int index)
{
    mTypeIndex = index;
    if (!current)
        return;
    // An index without a menu item, such as -1, leaves the row's folder as it was.
    if (const Menu::MenuItem* item = typeList->getMenu()->getItem(index)) {
        current->details.assetFolder = item->caption;
        updateActiveCategories();
    }
}

void ImportAssetWindow::categoryChosen(int index)
{
    mCategoryIndex = index;
    if (!current)
        return;
    const Menu::MenuItem* item = categoryList->getMenu()->getItem(index);
    current->details.category = (index > 0 && item) ? item->caption : std::string();
}

// Refills the categories for the row's folder with current set to null, so the refill cannot
// overwrite the row. The old category is kept if the new folder has one of the same name;
// otherwise the first sub-folder is chosen, and failing that the entry at index 0.
void ImportAssetWindow::updateActiveCategories()
{
    if (!current)
        return;
    ImportAssetData* row = current;
    const std::string category = row->details.category;
    current = nullptr;
    fillAssetCategoryList(*categoryList, placements, row->details.assetFolder);
    current = row;
    if (categoryList->selectItemByName(category.c_str(), true) < 0 && !categoryList->selectItem(1, true))
        categoryList->selectItem(0, true);
}

void ImportAssetWindow::importAll()
{
    if (mApplyToAll && current) {
        // Only the shared settings are copied below; name, path and file name remain each row's
        // own.
        const ImportAssetData model = *current;
        for (ImportAssetData& row : rows) {
            row.details.assetFolder = model.details.assetFolder;
            row.details.category = model.details.category;
            row.details.author = model.details.author;
            row.details.tags = model.details.tags;
            row.copyDependencies = model.copyDependencies;
            row.importAsSkybox = model.importAsSkybox;
        }
    }
    importAssets();
}

void ImportAssetWindow::importAssets()
{
    const bool pushed = WindowSystem::pushMouseCursor(WindowSystem::MouseCursor(9));
    for (ImportAssetData& row : rows) {
        LibraryHelper::Importer importer = nullptr;
        // The importer follows from the file name alone, so changing a row's type changes where
        // the asset goes and not how it is read.
        switch (LibraryHelper::getDefaultAssetType(row.fileName)) {
        case Library::AssetType::Material: importer = LibraryHelper::importMaterial; break;
        case Library::AssetType::Texture:
            if (!row.importAsSkybox) {
                LibraryHelper::importTexture(row);
                // Continues the loop over the rows, not the switch: the texture has already been
                // imported, so the common call below is skipped.
                continue;
            }
            importer = LibraryHelper::importSkyBox;
            break;
        case Library::AssetType::Sky: importer = LibraryHelper::importSkyBox; break;
        case Library::AssetType::SmartMaterial:
        case Library::AssetType::SmartMask: importer = LibraryHelper::importSmartLayer; break;
        case Library::AssetType::Brush: importer = LibraryHelper::importBrush; break;
        case Library::AssetType::Object: importer = LibraryHelper::importUsdObject; break;
        default: continue;
        }
        // An importer can be null; that row is logged and the loop carries on with the next one.
        if (importer)
            importer(row);
        else
            Log::error("importing \"%s\" into the library is not available in this build", row.fileName.c_str());
    }
    // Popped only if the push succeeded, which keeps the cursor stack balanced.
    if (pushed)
        WindowSystem::popMouseCursor();
}

void ImportAssetWindow::onHide()
{
    if (Editor::Main)
        Editor::Main->destroyWindow(kWindowId);
}

}  // namespace qorv
