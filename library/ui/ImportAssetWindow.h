#pragma once

// The modal "Import Assets" window for files dropped on the library browser: the
// importable files as rows on the left (sorted by name), and on the right the selected
// row's name, top-level folder ("Type"), category, author, tags and import flags.
// "Import All" imports every row as a user asset (the file's extension chooses the
// import, the type only the folder) and closes the window; "Cancel" closes it. Registered
// with the editor as "importasset"; hiding it destroys it. Main thread only.

#include "core/Function.h"
#include "gui/AutoWindow.h"
#include "gui/Outline.h"
#include "gui/Window.h"
#include "library/LibraryHelper.h"

#include <string>
#include <vector>

namespace qorv {

class CheckBox;
class ListBox;

// The rows of the import window as a flat list.
class ImportAssetOutline : public Outline {
public:
    explicit ImportAssetOutline(std::vector<ImportAssetData>& rows);

    bool getRoot(Entry& root) override;
    bool getChild(const Entry& parent, unsigned index, Entry& child) override;
    bool getParent(const Entry&, Entry&) override { return false; }
    bool addChild(const Entry&, const Entry&, unsigned) override { return false; }
    bool getSelected(Entry& entry, unsigned index) override;
    unsigned getSelectedCount() override { return selected ? 1u : 0u; }
    void select(const Entry& entry, bool add, bool toggle) override;
    void deselect(const Entry&) override {}
    void deselectAll() override {}
    void setCollapsed(const Entry&, bool) override {}
    void setLocked(const Entry&, bool) override {}
    void setVisible(const Entry&, bool) override {}

    Function<void(ImportAssetData*)> onSelect;
    ImportAssetData* selected = nullptr;
    std::vector<ImportAssetData>& rows;
};

class ImportAssetWindow : public Window {
public:
    static constexpr const char* kWindowId = "importasset";

    explicit ImportAssetWindow(const std::vector<std::string>& paths);
    ~ImportAssetWindow() override;

    // Opens the window for dropped files in the editor (modal); false when none of them
    // can be imported or there is no editor.
    static bool open(const std::vector<std::string>& paths);

    void initializeAssetData(const std::vector<std::string>& paths);
    void handleSelectionChanged(ImportAssetData* row);
    void updateActiveCategories();
    // "Import All": the current row's settings to every row when "Apply to all" is
    // ticked, then every row imported.
    void importAll();
    void importAssets();
    void onHide() override;
    // The file-name order of the rows: upper-cased bytes, then raw bytes ("A" before "a").
    static bool rowBefore(const ImportAssetData& a, const ImportAssetData& b);

    ImportAssetOutline* outline = nullptr;
    AutoWindow* panel = nullptr;
    ListBox* typeList = nullptr;
    ListBox* categoryList = nullptr;
    CheckBox* copyDependenciesBox = nullptr;
    CheckBox* importAsSkyboxBox = nullptr;
    CheckBox* applyToAllBox = nullptr;
    std::vector<ImportAssetData> rows;
    ImportAssetData* current = nullptr;
    LibraryHelper::UserAssetPlacements placements;

private:
    void typeChosen(int index);
    void categoryChosen(int index);
    int mTypeIndex = -1;
    int mCategoryIndex = -1;
    bool mApplyToAll = false;
    // A bound value for the controls while there is no row.
    ImportAssetData mNoRow;
};

}  // namespace qorv
