#pragma once

// The hotkey editor window ("userkeys_editor", titled "Hotkeys"): a search field, a
// category filter, Collapse All / Expand All, Import..., Export... and Restore Defaults,
// and below them a scrollable tree: first a "Conflicts" group with every command whose
// binding is marked as conflicting, then one collapsible group per command category,
// nested along the category path ("A/B"), with one key-binding row per command.
//
// The tree is built anew by `placeGUI` (windows that register hotkeys call `refresh`).
// A row that changes the tree's membership (ignoring a conflict, restoring a
// conflicting default) asks for the rebuild on the next tick, never inside its own
// callback. At most one row records at a time; hiding or destroying the window drops
// the capture.
//
// Main thread only.

#include "app/UserKeys.h"
#include "gui/AutoWindow.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qorv {

class Button;
class Drawer;
class KeybindView;
class MenuButton;
class ScrollBox;
class SearchBar;

// One node of the editor's tree, made per rebuild.
struct TreeNode {
    enum Kind : uint32_t { Group = 0, Command = 1 };
    uint32_t kind = Group;
    std::string command;      // commands only
    std::string name;         // the path component, or the command's display name
    std::string description;  // commands only
    std::unordered_map<std::string, std::unique_ptr<TreeNode>> children;
    AutoWindow* container = nullptr;
    AutoWindow* content = nullptr;  // groups: the panel inside the drawer
    // Groups before commands, then by name (byte-wise).
    std::vector<TreeNode*> getChildren() const;
};

class UserKeysEditor : public AutoWindow {
public:
    static constexpr const char* kId = "userkeys_editor";

    UserKeysEditor();
    ~UserKeysEditor() override;

    // Rebuilds the tree from the binding tables.
    void placeGUI();
    void refresh() { placeGUI(); }
    // Rebuilds the tree on the next tick.
    void placeGUILater() { mRebuildPending = true; }

    void setBounds(const GUIRect& rect) override;
    void animateSelf() override;
    void onHide() override;
    void onDestroy() override;
    // Drops the recording row's capture.
    void resetChanges();

    // The search text (one term, and the search bar's tags); "" clears.
    void setSearch(const std::string& text);
    // Checks or unchecks a top-level category in the filter.
    void toggleCategory(const std::string& category);
    // The expand toggle's click.
    void toggleExpanded();
    // The file buttons' actions (the panels answer cancel when headless).
    void importHotkeys();
    void exportHotkeys();
    void restoreDefaults();

    KeybindView* getRecordingRow() const { return mRecordingRow; }
    void setRecordingRow(KeybindView* row) { mRecordingRow = row; }
    // The tree as placed: one line per group ("+name") or row ("command"), indented two
    // spaces per level; conflict rows are marked "!".
    const std::vector<std::string>& getLayout() const { return mLayout; }
    const std::vector<Drawer*>& getCategoryDrawers() const { return mCategoryDrawers; }
    // The bindings the category groups list now (filter and search applied).
    const std::vector<KeybindUIData>& getRows() const { return mListed; }
    // The row controls, conflicts first, in placing order.
    const std::vector<KeybindView*>& getRowViews() const { return mRows; }
    Button* getExpandToggle() const { return mExpandToggle; }
    MenuButton* getFilterButton() const { return mFilterButton; }
    SearchBar* getSearchBar() const { return mSearchBar; }

    // Whether a binding passes the category filter and the search terms (lower-cased).
    static bool passes(const KeybindUIData& binding, const std::string& name, const std::string& description,
                       const std::unordered_set<std::string>& categories, const std::vector<std::string>& terms);
    // The pieces between separators, empty pieces included ("" gives one empty piece).
    static std::vector<std::string> split(const std::string& text, char separator);

    // The editor makes this window for its id.
    static void registerWithEditor();
    // Refreshes the editor's hotkey window when it is shown; nothing otherwise.
    static void refreshIfOpen();

private:
    void placeHeaderGUI();
    void placeNodes(std::vector<std::pair<TreeNode*, int>> queue, uint32_t conflictMode);

    SearchBar* mSearchBar = nullptr;
    MenuButton* mFilterButton = nullptr;
    Button* mExpandToggle = nullptr;
    bool mExpanded = true;
    AutoWindow* mTreePanel = nullptr;
    ScrollBox* mScrollBox = nullptr;
    std::vector<Drawer*> mCategoryDrawers;
    KeybindView* mRecordingRow = nullptr;
    std::unordered_set<std::string> mCategoryFilter;
    std::vector<std::string> mSearchTerms;
    std::vector<std::string> mLayout;
    std::vector<KeybindView*> mRows;
    std::vector<KeybindUIData> mListed;
    bool mRebuildPending = false;
};

}  // namespace qorv
