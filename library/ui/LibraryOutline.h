#pragma once

// The folder tree of a library browser window: the window's entry tree, folders only,
// each with the number of assets below it. Clicking a folder opens it in the browser.
// User folders can be renamed in place, deleted (asked first when not empty) and made
// ("New Folder N"); library folders cannot be changed. The outline keeps no state of its
// own: the tree, the open folder and the collapsed flags come from the browser on every
// query. Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "gui/Outline.h"
#include "library/Library.h"
#include "library/ui/LibraryEntry.h"

#include <array>
#include <cstdint>
#include <string>

namespace qorv {

class LibraryOutline : public Outline {
public:
    static constexpr int kNewFolderAttempts = 32;

    LibraryOutline(Library* library, LibraryEntry* root);

    void setRoot(LibraryEntry* entry) { root = SmartReference<LibraryEntry>(entry); }
    // Selects (opens) the row of that entry, found depth first from the root.
    void selectFolder(LibraryEntry* entry);
    // A user folder "New Folder N" (the first free N up to 32) in the current folder,
    // then opened. False without a current folder or when none could be made.
    bool newUserFolder();
    // Deletes a user folder or asset (asking first when it has children), then opens its
    // neighbour when it was the open folder.
    bool deleteUserAsset(LibraryEntry* entry);
    bool deleteUserSelection();
    // There is an open folder, below the root, in the user library.
    bool selectionIsDeletable();
    // The assets below the node, at any depth.
    static int32_t countAssets(const Library::Node* node);
    // The confirmation asked before a folder with children goes.
    static std::string deletionQuestion(const Library::Node& node);
    // Answers the deletion question; null asks the user with an OK/Cancel box.
    static bool (*AskDeletion)(const std::string& text);

    bool getRoot(Entry& out) override;
    bool getChild(const Entry& parent, unsigned index, Entry& child) override;
    bool getParent(const Entry& entry, Entry& parent) override;
    bool addChild(const Entry& parent, const Entry& child, unsigned index) override;
    bool getSelected(Entry& entry, unsigned index) override;
    unsigned getSelectedCount() override;
    void select(const Entry& entry, bool add, bool toggle) override;
    void deselect(const Entry&) override {}
    void deselectAll() override {}
    void setCollapsed(const Entry& entry, bool collapsed) override;
    void setLocked(const Entry&, bool) override {}
    void setVisible(const Entry&, bool) override {}
    void setName(const Entry& entry, const char* text) override;
    // The outline's own keys first; then the delete keys delete the open folder (the key
    // is taken whatever the outcome).
    bool focusedInputKey(const Input& input) override;
    // User assets (one, or several all of the user library) are taken by a folder row,
    // which shows as the drop target.
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    void dragExit(float x, float y, const SmartReference<DragPayload>& payload) override;
    // Moves the dragged user assets into the folder of the row under the point (not the
    // root); a refusal is logged and the rest still move.
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    // Delete, Rename and Open Folder for a user-library folder row; none elsewhere.
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;
    // The entry of the folder row under a point (in the outline's parent space), or null.
    LibraryEntry* entryAt(float x, float y);

    Function<void(LibraryEntry*)> onSelectFolder;
    Function<LibraryEntry*()> getCurrentFolder;
    Library* library = nullptr;
    SmartReference<LibraryEntry> root;

private:
    bool fill(LibraryEntry* entry, Entry& out);
    LibraryEntry* current() const { return getCurrentFolder ? getCurrentFolder() : nullptr; }

    SmartReference<GUITexture> mFolderIcon;
    SmartReference<GUITexture> mUserFolderIcon;
    // Entry texts live until the next query; a few queries may be in use at once.
    std::array<std::string, 8> mNames;
    size_t mNextName = 0;
};

}  // namespace qorv
