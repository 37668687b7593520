/*
 * Shows a browser window's folder tree by answering the base outline's row queries, and turns
 * clicks, keys, drags and menu choices on rows into changes of the user library. A row carries its
 * LibraryEntry as a raw pointer in userData, written by fill() and read back by outlineEntryOf().
 * The open folder is asked for through getCurrentFolder and changed through onSelectFolder. In
 * making, renaming and deleting, the Library is changed first and the entry tree follows only when
 * that worked.
 */
#include "library/ui/LibraryOutline.h"

#include "app/Input.h"
#include "app/KeyBind.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "gui/ContextMenu.h"
#include "gui/DragDrop.h"
#include "gui/GUI.h"
#include "gui/TextBox.h"

#include <algorithm>
#include <climits>

namespace qorv {

namespace {

// Undoes the cast made in fill(). The pointer holds no reference, so the entry must still be
// alive; dragDropped() and createContextMenu() take a SmartReference before they go on using it.
LibraryEntry* outlineEntryOf(const Outline::Entry& entry)
{
    return reinterpret_cast<LibraryEntry*>(uintptr_t(entry.userData));
}

// Only the affirmative result counts as yes; any other answer keeps the folder.
bool outlineAskUser(const std::string& text)
{
    return WindowSystem::dialogBox(WindowSystem::DIALOG_OK_CANCEL, text.c_str(), "Confirm Deletion") ==
           WindowSystem::DIALOG_RESULT_AFFIRMATIVE;
}

// Goes down through folders only, so an asset below the start is not found. The wanted entry is
// compared by address and not dereferenced.
LibraryEntry* outlineFindRow(LibraryEntry& from, const LibraryEntry* wanted)
{
    if (&from == wanted)
        return &from;
    for (const SmartReference<LibraryEntry>& child : from.mChildren)
        if (child->isFolder())
            if (LibraryEntry* found = outlineFindRow(*child, wanted))
                return found;
    return nullptr;
}

// The asset a drag payload's load path names ("%VARIABLE%/Folder/Asset/contents/file"):
// user assets only.
Library::Node* outlineUserAssetOf(const Library* library, const std::string& loadPath)
{
    if (!library)
        return nullptr;
    // "%QORVUSERLIBRARY%/Textures/Mine/contents/Mine.png" is cut to
    // "%QORVUSERLIBRARY%/Textures/Mine". The last "/contents/" is taken, so a folder of that name
    // higher up does not cut the path short. A path without it is looked up whole.
    const size_t contents = loadPath.rfind("/contents/");
    const std::string asset = contents == std::string::npos ? loadPath : loadPath.substr(0, contents);
    Library::Node* node = library->nodeFromPath(asset.c_str(), true);
    return node && node->isUser ? node : nullptr;
}

}  // namespace

bool (*LibraryOutline::AskDeletion)(const std::string& text) = nullptr;

LibraryOutline::LibraryOutline(Library* lib, LibraryEntry* rootEntry) : library(lib), root(rootEntry)
{
    mFolderIcon = GUIDraw::createIcon("outlineicongroup.tga");
    mUserFolderIcon = GUIDraw::createIcon("outlineicongroupsecondary.tga");
    // The overrides behind these two columns, setLocked and setVisible, are empty, so their
    // buttons would do nothing.
    showLockColumn = false;
    showVisibilityColumn = false;
}

// Folders are gone into and add nothing themselves; anything else counts as one. Two assets beside
// a subfolder of three give 5. The sum is kept in 64 bits and clamped on return, so it cannot
// wrap.
int32_t LibraryOutline::countAssets(const Library::Node* node)
{
    if (!node)
        return 0;
    int64_t count = 0;
    for (const SmartReference<Library::Node>& child : node->children)
        count += child->type == Library::AssetType::Folder ? countAssets(child.get()) : 1;
    return int32_t(std::min<int64_t>(count, INT32_MAX));
}

// Counts direct children only, unlike countAssets(): a folder holding one subfolder of ten assets
// asks about "1 item?". deleteUserAsset() asks only when there is at least one child.
std::string LibraryOutline::deletionQuestion(const Library::Node& node)
{
    const size_t n = node.children.size();
    return "Are you sure you want to delete the user asset folder \"" + node.name + "\", containing " +
           std::to_string(n) + (n >= 2 ? " items?" : " item?");
}

// The root, child, parent and selection queries all end here. For null or an asset the result is
// false and out is left untouched.
bool LibraryOutline::fill(LibraryEntry* entry, Entry& out)
{
    if (!entry || !entry->isFolder())
        return false;
    const Library::Node& node = *entry->mNode;
    // The row's text is a bare character pointer, so the string has to live in the outline. The
    // eight slots are used in turn, which means that the eighth fill after this one overwrites the
    // text.
    std::string& name = mNames[mNextName++ % mNames.size()];
    name = node.name.empty() ? "Library" : node.name;
    out = Entry();
    out.text = name.c_str();
    out.icon = node.isUser ? mUserFolderIcon.get() : mFolderIcon.get();
    out.notDraggable = !node.isUser;
    out.notRenamable = !node.isUser;
    out.userData = uint64_t(uintptr_t(entry));
    // This must count with the same folder test as getChild(), or the outline would ask for rows
    // that getChild() cannot give.
    for (const SmartReference<LibraryEntry>& child : entry->mChildren)
        if (child->isFolder())
            ++out.childCount;
    // The outline's count is 16-bit.
    out.count = int16_t(std::min<int32_t>(countAssets(&node), INT16_MAX));
    out.selected = entry == current();
    out.collapsed = entry->mCollapsed;
    out.visible = true;
    return true;
}

bool LibraryOutline::getRoot(Entry& out) { return fill(root.get(), out); }

// The index counts folders only. For the children asset, folder A, folder B, index 1 is B: the &&
// stops before folder++ on an asset, so assets use up no number.
bool LibraryOutline::getChild(const Entry& parent, unsigned index, Entry& child)
{
    LibraryEntry* entry = outlineEntryOf(parent);
    if (!entry)
        return false;
    unsigned folder = 0;
    for (const SmartReference<LibraryEntry>& c : entry->mChildren)
        if (c->isFolder() && folder++ == index)
            return fill(c.get(), child);
    return false;
}

bool LibraryOutline::getParent(const Entry& entry, Entry& parent)
{
    LibraryEntry* e = outlineEntryOf(entry);
    return e && e->mParent && fill(e->mParent, parent);
}

// The drop position is ignored. The move is left to the Library, and nothing here moves the
// LibraryEntry itself.
bool LibraryOutline::addChild(const Entry& parent, const Entry& child, unsigned)
{
    LibraryEntry* p = outlineEntryOf(parent);
    LibraryEntry* c = outlineEntryOf(child);
    return library && p && c && library->moveUserFolder(p->mNode, c->mNode);
}

bool LibraryOutline::getSelected(Entry& entry, unsigned index)
{
    return index == 0 && fill(current(), entry);
}

unsigned LibraryOutline::getSelectedCount() { return current() ? 1u : 0u; }

// One folder is open at a time, so add and toggle have no meaning here. Nothing is recorded
// either: the callback has to change what getCurrentFolder returns for the next query to show the
// new row as selected.
void LibraryOutline::select(const Entry& entry, bool, bool)
{
    if (LibraryEntry* e = outlineEntryOf(entry); e && onSelectFolder)
        onSelectFolder(e);
}

// The entry is looked up below this root before it is passed on, so one from another tree opens
// nothing. Collapsed parents stay collapsed.
void LibraryOutline::selectFolder(LibraryEntry* entry)
{
    if (!root || !entry)
        return;
    if (LibraryEntry* found = outlineFindRow(*root, entry); found && onSelectFolder)
        onSelectFolder(found);
}

void LibraryOutline::setCollapsed(const Entry& entry, bool collapsed)
{
    if (LibraryEntry* e = outlineEntryOf(entry))
        e->mCollapsed = collapsed;
}

// A new name can put the row out of order among its siblings, so the parent sorts its children
// again. A refused rename leaves the order alone.
void LibraryOutline::setName(const Entry& entry, const char* text)
{
    LibraryEntry* e = outlineEntryOf(entry);
    if (!library || !e || !e->mNode || !text)
        return;
    if (library->renameUserAsset(e->mNode.get(), text) && e->mParent)
        e->mParent->alphabetizeChildren(false);
}

bool LibraryOutline::newUserFolder()
{
    LibraryEntry* folder = current();
    if (!library || !folder || !folder->mNode)
        return false;
    // Only a taken name leads to another try: with 1 and 2 in use, the third turn makes "New
    // Folder 3". Any other failure ends the search at once.
    for (int n = 1; n <= kNewFolderAttempts; ++n) {
        SmartReference<Library::Node> made;
        const Library::Result result =
            library->createUserFolder(folder->mNode.get(), "New Folder " + std::to_string(n), made);
        if (result == Library::Result::NameExists)
            continue;
        if (result != Library::Result::Success || !made)
            return false;
        // The new node gets its entry by hand, as the tree is not rebuilt here. The parent is
        // expanded first so that the new row can show when it is opened.
        SmartReference<LibraryEntry> entry(new LibraryEntry(made.get(), false));
        folder->appendChild(entry);
        folder->mCollapsed = false;
        if (onSelectFolder)
            onSelectFolder(entry.get());
        return true;
    }
    return false;
}

bool LibraryOutline::deleteUserAsset(LibraryEntry* entry)
{
    if (!library || !entry || !entry->mNode || !entry->mNode->isUser || !entry->mParent)
        return false;
    // Removing the entry from its parent may drop the last other reference, so one is held until
    // the end.
    SmartReference<LibraryEntry> keep(entry);
    // Read before anything changes, so the test at the end asks whether the entry was the open one
    // before it was deleted.
    LibraryEntry* open = current();
    const std::vector<SmartReference<LibraryEntry>>& siblings = entry->mParent->mChildren;
    // Chooses what to open afterwards: the sibling before, else the one after, else the parent.
    // Among A, B, C, deleting B leads to A and deleting A leads to B; a lone child leads to its
    // parent.
    LibraryEntry* next = entry->mParent;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() != entry)
            continue;
        if (i > 0)
            next = siblings[i - 1].get();
        else if (siblings.size() > 1)
            next = siblings[1].get();
        break;
    }
    SmartReference<LibraryEntry> nextHeld(next);
    // An entry without children goes without a question. A refusal here returns before anything
    // has been changed.
    if (!entry->mNode->children.empty()) {
        const std::string question = deletionQuestion(*entry->mNode);
        if (!(AskDeletion ? AskDeletion(question) : outlineAskUser(question)))
            return false;
    }
    if (!library->deleteUserAsset(entry->mNode.get()))
        return false;
    entry->removeSelf();
    if (entry == open && onSelectFolder)
        onSelectFolder(next);
    return true;
}

bool LibraryOutline::deleteUserSelection() { return deleteUserAsset(current()); }

bool LibraryOutline::focusedInputKey(const Input& input)
{
    if (Outline::focusedInputKey(input))
        return true;
    static constexpr KeyBind kForwardDelete("forward_delete");
    static constexpr KeyBind kBackspace("backspace");
    if (!input.hasShortcut(kForwardDelete, true, true, true) && !input.hasShortcut(kBackspace, true, true, true))
        return false;
    // The open folder may be null, the root or a library folder; deleteUserAsset() refuses each of
    // these itself.
    deleteUserAsset(current());
    return true;
}

LibraryEntry* LibraryOutline::entryAt(float x, float y)
{
    Entry entry;
    if (find(x, y, entry, nullptr, nullptr, nullptr, nullptr) == HitNothing)
        return nullptr;
    return outlineEntryOf(entry);
}

bool LibraryOutline::dragHover(float x, float y, const SmartReference<DragPayload>& payload)
{
    bool taken = false;
    if (const auto* single = dynamic_cast<const DragPayloadLibrary*>(payload.get())) {
        taken = outlineUserAssetOf(library, single->path) != nullptr;
    } else if (const auto* multi = dynamic_cast<const DragPayloadLibraryMulti*>(payload.get())) {
        // Several assets are taken all or none: a single one from outside the user library refuses
        // the whole drag.
        taken = true;
        for (const DragPayloadLibraryMulti::Asset& asset : multi->assets)
            taken = taken && outlineUserAssetOf(library, asset.path) != nullptr;
    }
    // The mark is set on each hover, and an empty row clears it when the payload is refused or the
    // point is off the rows. The result speaks of the payload only, so it stays true between rows.
    Entry row;
    if (!taken || find(x, y, row, nullptr, nullptr, nullptr, nullptr) == HitNothing)
        row = Entry();
    setDropTarget(row, DropInto);
    return taken;
}

void LibraryOutline::dragExit(float, float, const SmartReference<DragPayload>&) { setDropTarget(Entry(), DropInto); }

// False only for a payload of another kind. A library payload counts as handled even when it lands
// on no row or on the root, where nothing is moved.
bool LibraryOutline::dragDropped(float x, float y, const SmartReference<DragPayload>& payload)
{
    std::vector<std::string> paths;
    if (const auto* single = dynamic_cast<const DragPayloadLibrary*>(payload.get()))
        paths.push_back(single->path);
    else if (const auto* multi = dynamic_cast<const DragPayloadLibraryMulti*>(payload.get()))
        for (const DragPayloadLibraryMulti::Asset& asset : multi->assets)
            paths.push_back(asset.path);
    else
        return false;
    setDropTarget(Entry(), DropInto);
    LibraryEntry* target = entryAt(x, y);
    if (!library || !target || !target->mParent)
        return true;
    // The target is used again after each move, so it is held for the whole loop.
    SmartReference<LibraryEntry> keep(target);
    for (const std::string& path : paths) {
        // Each path is looked up just before its own move, because an earlier move may have
        // changed what it names. One that no longer leads to a user asset is skipped.
        SmartReference<Library::Node> node(outlineUserAssetOf(library, path));
        if (!node)
            continue;
        if (!library->moveUserFolder(target->mNode, node))
            Log::error("failed to move user asset \"%s\"", node->name.c_str());
    }
    return true;
}

ContextMenu* LibraryOutline::createContextMenu(float x, float y, const Input&)
{
    Entry row;
    float indent = 0.0f;
    int rowIndex = -1, column = -1;
    if (find(x, y, row, nullptr, &indent, &rowIndex, &column) == HitNothing)
        return nullptr;
    LibraryEntry* entry = outlineEntryOf(row);
    if (!entry || !entry->mNode || !entry->mNode->isUser || !entry->mParent)
        return nullptr;
    // The menu's actions run after this call has returned, so they hold references to the entry
    // and the outline.
    SmartReference<LibraryEntry> held(entry);
    SmartReference<LibraryOutline> self(this);
    auto* menu = new ContextMenu();
    ControlCallback remove, rename, openFolder;
    remove.action = [self, held] { self->deleteUserAsset(held.get()); };
    rename.action = [self, row, rowIndex, column, indent] {
        // The column starts at -1 and can stay there; the rename box then opens on column 0.
        self->startRename(rowIndex, std::max(column, 0), indent, row);
        if (TextBox* box = self->getRenameBox()) {
            GUI::setFocus(SmartReference<Control>(box), nullptr);
            box->selectAll();
        }
    };
    openFolder.action = [held] {
        FileSystem::launchFile(Library::getAbsolutePath(held->mNode.get()).c_str(), false);
    };
    menu->addItem("Delete", remove);
    menu->addItem("Rename", rename);
    menu->addItem("Open Folder", openFolder);
    return menu;
}

// Repeats the checks at the top of deleteUserAsset(), apart from the library pointer; keep the two
// in step.
bool LibraryOutline::selectionIsDeletable()
{
    const LibraryEntry* folder = current();
    return folder && folder->mParent && folder->mNode && folder->mNode->isUser;
}

}  // namespace qorv
