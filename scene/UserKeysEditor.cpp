/*
 * Builds a window whose tree of key-binding rows is derived from the UserKeys tables and replaced
 * whole when something changes. placeGUI reads the bindings, sorts them into temporary TreeNodes
 * and hands these to placeNodes, which creates the drawers and rows; search, filter, import and
 * restore alter state and then call placeGUI again. mRows, mCategoryDrawers and mRecordingRow are
 * plain pointers to controls inside mTreePanel, so they are reset in the same call that empties
 * it. The constructor creates mTreePanel and mScrollBox before the first placeGUI, and a row that
 * needs a rebuild sets mRebuildPending, which animateSelf picks up.
 */
#include "scene/UserKeysEditor.h"

#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/MenuButton.h"
#include "gui/ScrollBox.h"
#include "gui/SearchBar.h"
#include "gui/SearchTag.h"
#include "scene/Editor.h"
#include "scene/EditorWindows.h"
#include "scene/KeybindView.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <set>

namespace qorv {

namespace {

std::string lowerHotkeyText(std::string text)
{
    // The cast is needed because tolower is undefined for negative char values, which bytes above
    // 127 can have.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const char* kHotkeysFileType = "json";

}  // namespace

std::vector<TreeNode*> TreeNode::getChildren() const
{
    std::vector<TreeNode*> out;
    out.reserve(children.size());
    for (const auto& entry : children)
        out.push_back(entry.second.get());
    // The map has no order of its own, so this sort makes the tree repeatable. Group (0) sorts
    // below Command (1). The returned pointers stay owned by the map.
    std::sort(out.begin(), out.end(), [](const TreeNode* a, const TreeNode* b) {
        if (a->kind != b->kind)
            return a->kind < b->kind;
        return a->name < b->name;
    });
    return out;
}

std::vector<std::string> UserKeysEditor::split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // "A/B" finds the separator at 1, pushes "A", restarts at 2 and pushes "B" when no further
    // separator is found. The last piece is pushed before returning, so the result has at least
    // one element and callers may use front() without a check.
    for (;;) {
        const size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

bool UserKeysEditor::passes(const KeybindUIData& binding, const std::string& name, const std::string& description,
                            const std::unordered_set<std::string>& categories, const std::vector<std::string>& terms)
{
    const std::vector<std::string> path = split(binding.category, '/');
    // The filter compares the first path component alone: with "A" checked, a binding in "A/B"
    // passes. An empty set means no filter.
    if (!categories.empty() && !categories.count(path.front()))
        return false;
    if (terms.empty())
        return true;
    const std::string lowerName = lowerHotkeyText(name), lowerDescription = lowerHotkeyText(description);
    // One matching term is enough, so more terms widen the result. Terms must arrive in lower
    // case, since just the binding's own texts are lowered here.
    for (const std::string& term : terms) {
        if (term.empty() || lowerName.find(term) != std::string::npos ||
            lowerDescription.find(term) != std::string::npos)
            return true;
        for (const std::string& component : path)
            if (lowerHotkeyText(component).find(term) != std::string::npos)
                return true;
    }
    return false;
}

UserKeysEditor::UserKeysEditor() : AutoWindow("Hotkeys")
{
    setId(kId);
    setStackable(false);
    setDockable(false);
    setMinimumWidth(800);
    setMinimumHeight(420);
    setDefaultWidth(800);
    setDefaultHeight(720);
    setPadding(0, 6, 4, 4);

    auto* panel = new AutoWindow("Client Rect");
    panel->setDefaultWidth(800);
    panel->setDefaultHeight(720);
    panel->setStretchable(true, true);
    mTreePanel = panel;
    auto* scroll = new ScrollBox();
    scroll->setContainedControl(SmartReference<Control>(panel));
    scroll->setStretchable(true, true);
    mScrollBox = scroll;

    // The header goes in before the scroll box so that it sits above it, and placeGUI comes after
    // both because it uses mTreePanel and mScrollBox unchecked.
    placeHeaderGUI();
    addElement(SmartReference<Control>(scroll));
    placeGUI();
    arrangeElements();
    autoSize();
}

// placeNodes gave the rows a pointer to this window. It is cut here, while mRows still exists, so
// that rows torn down later with the child list have no window to call.
UserKeysEditor::~UserKeysEditor()
{
    // The rows outlive this object's members (the child list goes last).
    for (KeybindView* row : mRows)
        row->detachEditor();
}

void UserKeysEditor::placeHeaderGUI()
{
    auto* search = new SearchBar();
    search->splitWords = false;
    search->typedTextFunction = [this](const std::string&) {
        std::string text = mSearchBar->getText();
        mSearchTerms.clear();
        mSearchTerms.push_back(lowerHotkeyText(text));
        for (const SearchTag* tag : mSearchBar->getTags())
            mSearchTerms.push_back(lowerHotkeyText(tag->getText()));
        placeGUI();
    };
    search->changeFunction = [this] {
        mSearchTerms.clear();
        const std::string text = mSearchBar->getText();
        // An empty text is left out because passes lets an empty term match everything, which
        // would cancel the narrowing by tags.
        if (!text.empty())
            mSearchTerms.push_back(lowerHotkeyText(text));
        for (const SearchTag* tag : mSearchBar->getTags())
            mSearchTerms.push_back(lowerHotkeyText(tag->getText()));
        placeGUI();
    };
    search->escapeFunction = [this] { setSearch(""); };
    mSearchBar = search;
    addElement(SmartReference<Control>(search));

    auto* filter = new MenuButton();
    filter->setIcon(GUIDraw::createIcon("filter.tga").get());
    filter->setTooltip("outline_filter", false);
    mFilterButton = filter;
    SmartReference<ContextMenu> menu = filter->getMenu();
    menu->setHideLeftGutter(true);
    menu->setCheckMarkMode(Menu::Independent);
    menu->setCloseOnSelect(false);
    // The set sorts and drops repeats: "A" and "A/B" give one "A" item. It is filled when the
    // window is built; placeGUI does not touch the menu.
    std::set<std::string> categories;
    for (const KeybindUIData& binding : UserKeys::getAllKeybinds())
        categories.insert(split(binding.category, '/').front());
    for (const std::string& category : categories) {
        ControlCallback toggle;
        // The category is captured by copy because the set it comes from is gone when the item is
        // clicked.
        toggle = [this, category] { toggleCategory(category); };
        menu->addItem(category, toggle, KeyBind(), true);
    }
    menu->uncheckAll();
    menu->onClose = [this] { mFilterButton->setLit(mFilterButton->getMenu()->anySelected()); };
    addElement(SmartReference<Control>(filter));
    addStretchSpace();

    auto button = [this](const char* caption, void (UserKeysEditor::*action)()) {
        auto* b = new Button(caption);
        b->callback = [this, action] { (this->*action)(); };
        addElement(SmartReference<Control>(b));
        return b;
    };
    mExpandToggle = button("Collapse All", &UserKeysEditor::toggleExpanded);
    button("Import...", &UserKeysEditor::importHotkeys);
    button("Export...", &UserKeysEditor::exportHotkeys);
    button("Restore Defaults", &UserKeysEditor::restoreDefaults);
    addReturn();
}

void UserKeysEditor::setSearch(const std::string& text)
{
    mSearchTerms.clear();
    if (!text.empty())
        mSearchTerms.push_back(lowerHotkeyText(text));
    placeGUI();
}

void UserKeysEditor::toggleCategory(const std::string& category)
{
    // erase returns 0 when the category was not in the set, and then it is inserted. Toggling "Z"
    // twice goes from {} to {"Z"} and back to {}, which is no filter again.
    if (!mCategoryFilter.erase(category))
        mCategoryFilter.insert(category);
    placeGUI();
}

void UserKeysEditor::toggleExpanded()
{
    mExpanded = !mExpanded;
    mExpandToggle->setText(mExpanded ? "Collapse All" : "Expand All");
    // The Conflicts drawer is not in this list, so it keeps its state.
    for (Drawer* drawer : mCategoryDrawers)
        drawer->setOpen(mExpanded);
}

void UserKeysEditor::importHotkeys()
{
    std::vector<std::string> chosen;
    FileType::TypeList types(FileType::TYPE_JSON);
    types.customExtension = kHotkeysFileType;
    // A cancelled panel ends here without a message; the check for an empty list also guards
    // front() below.
    if (!FileSystem::fileOpen(chosen, types, false) || chosen.empty())
        return;
    std::string error;
    if (!UserKeys::importUserHotkeys(chosen.front(), error)) {
        Log::error("Hotkeys not imported: %s", error.c_str());
        WindowSystem::dialogBox(WindowSystem::DIALOG_OK, error.c_str(), "Hotkeys not imported");
        return;
    }
    placeGUI();
}

void UserKeysEditor::exportHotkeys()
{
    std::string path;
    FileType::TypeList types(FileType::TYPE_JSON);
    types.customExtension = kHotkeysFileType;
    if (!FileSystem::fileSave(path, types, "userHotkeys"))
        return;
    if (!UserKeys::saveUserHotkeys(path))
        WindowSystem::dialogBox(WindowSystem::DIALOG_OK, path.c_str(), "Hotkeys not exported");
}

void UserKeysEditor::restoreDefaults()
{
    // This comes first because stopRecording needs the row alive, and placeGUI drops the rows.
    resetChanges();
    UserKeys::restoreDefault();
    placeGUI();
}

// Walks the nodes breadth first. The caller must set the container of the start nodes; deeper
// nodes get theirs when their parent is handled. With "t_top" in "A" and "t_nested" in "A/B", the
// queue yields A, B, t_top, t_nested at depths 0, 1, 1, 2.
void UserKeysEditor::placeNodes(std::vector<std::pair<TreeNode*, int>> start, uint32_t conflictMode)
{
    std::deque<std::pair<TreeNode*, int>> queue(start.begin(), start.end());
    while (!queue.empty()) {
        // The pair is copied out, since pop_front destroys the element.
        auto [node, depth] = queue.front();
        queue.pop_front();
        const std::string indent(size_t(depth) * 2, ' ');
        if (node->kind == TreeNode::Group) {
            Drawer* drawer = nullptr;
            node->content = node->container->placeGUIDrawer(node->name.c_str(), nullptr, nullptr, &drawer);
            if (drawer) {
                drawer->setOpen(true);
                if (conflictMode == 0)
                    mCategoryDrawers.push_back(drawer);
            }
            mLayout.push_back(indent + "+" + node->name);
        } else {
            auto* row = new KeybindView(node->command, node->name, node->description, this, conflictMode);
            node->container->addElement(SmartReference<Control>(row));
            node->container->addReturn();
            mRows.push_back(row);
            mLayout.push_back(indent + (conflictMode ? "!" : "") + node->command);
        }
        // The container is set before the child is queued, so the drawer's panel exists by the
        // time the child is placed. Commands have no children and end the walk here.
        for (TreeNode* child : node->getChildren()) {
            child->container = node->content;
            queue.emplace_back(child, depth + 1);
        }
    }
}

void UserKeysEditor::placeGUI()
{
    // A direct rebuild also settles a pending one, so the next tick does not repeat it.
    mRebuildPending = false;
    mCategoryDrawers.clear();
    mRows.clear();
    mListed.clear();
    mLayout.clear();
    mTreePanel->clearElements();
    mRecordingRow = nullptr;
    const std::vector<KeybindUIData> bindings = UserKeys::getAllKeybinds();

    // The conflicts first, whatever the filter and the search say.
    TreeNode conflicts;
    conflicts.name = "Conflicts";
    conflicts.container = mTreePanel;
    for (const KeybindUIData& binding : bindings) {
        if (!binding.metadata.conflict)
            continue;
        const KeyBind bind(binding.id.c_str());
        // Keyed by id, so repeated entries for one command share a node. The command is listed
        // again under its category below if it passes the filter.
        std::unique_ptr<TreeNode>& node = conflicts.children[binding.id];
        if (!node)
            node = std::make_unique<TreeNode>();
        node->kind = TreeNode::Command;
        node->command = binding.id;
        node->name = UserKeys::getName(bind);
        node->description = UserKeys::getDescription(bind);
    }
    if (!conflicts.children.empty())
        placeNodes({{&conflicts, 0}}, 1);

    // An ordered map puts the top groups in byte order, with the empty category first. Groups are
    // made on demand for bindings that pass, so a group without a listed command does not appear.
    std::map<std::string, std::unique_ptr<TreeNode>> top;
    for (const KeybindUIData& binding : bindings) {
        const KeyBind bind(binding.id.c_str());
        const std::string name = UserKeys::getName(bind), description = UserKeys::getDescription(bind);
        if (!passes(binding, name, description, mCategoryFilter, mSearchTerms))
            continue;
        mListed.push_back(binding);
        const std::vector<std::string> path = split(binding.category, '/');
        std::unique_ptr<TreeNode>& root = top[path.front()];
        if (!root) {
            root = std::make_unique<TreeNode>();
            root->name = path.front();
        }
        TreeNode* group = root.get();
        // Descends from the root along the rest of the path: for "A/B", root is A, the loop runs
        // once and ends in B, which then takes the command.
        for (size_t i = 1; i < path.size(); ++i) {
            std::unique_ptr<TreeNode>& child = group->children[path[i]];
            if (!child) {
                child = std::make_unique<TreeNode>();
                child->name = path[i];
            }
            group = child.get();
        }
        std::unique_ptr<TreeNode>& command = group->children[binding.id];
        if (!command)
            command = std::make_unique<TreeNode>();
        command->kind = TreeNode::Command;
        command->command = binding.id;
        command->name = name;
        command->description = description;
    }
    std::vector<std::pair<TreeNode*, int>> start;
    for (auto& entry : top) {
        // The nodes die when this function returns; what remains is the controls, the layout lines
        // and mListed.
        entry.second->container = mTreePanel;
        start.emplace_back(entry.second.get(), 0);
    }
    placeNodes(start, 0);

    // Laid out from the inside out: the panel, the scroll box around it, then the window.
    mTreePanel->arrangeElements();
    mTreePanel->autoSize();
    mScrollBox->autoSize();
    arrangeElements();
}

void UserKeysEditor::setBounds(const GUIRect& rect)
{
    AutoWindow::setBounds(rect);
    // The pointers are null until the constructor has placed the controls, so bounds set earlier
    // reach the base class alone.
    if (mSearchBar) {
        GUIRect search = mSearchBar->getBounds();
        search.setWidth(380.0f);
        mSearchBar->setBounds(search);
    }
    // A height of 720 leaves 690 for the tree; a window lower than 30 gives 0, not a negative
    // height.
    if (mScrollBox)
        mScrollBox->setBounds(GUIRect(0.0f, 0.0f, std::max(0.0f, rect.getWidth()),
                                      std::max(0.0f, rect.getHeight() - 6.0f - 20.0f - 4.0f)));
}

void UserKeysEditor::animateSelf()
{
    AutoWindow::animateSelf();
    // Runs outside the row callbacks that asked for it, so a row is not removed under its own
    // call. Several requests before a tick cost one rebuild.
    if (mRebuildPending)
        placeGUI();
}

void UserKeysEditor::onHide()
{
    AutoWindow::onHide();
    resetChanges();
}

void UserKeysEditor::onDestroy()
{
    AutoWindow::onDestroy();
    resetChanges();
}

void UserKeysEditor::resetChanges()
{
    // Makes a second call harmless, as when the window is hidden and then destroyed.
    if (!mRecordingRow)
        return;
    mRecordingRow->stopRecording();
    mRecordingRow = nullptr;
}

void UserKeysEditor::registerWithEditor()
{
    EditorWindows::setFactory(kId, [](Editor&) { return SmartReference<Window>(new UserKeysEditor()); });
}

void UserKeysEditor::refreshIfOpen()
{
    Editor* editor = Editor::Main;
    if (!editor || !editor->isWindowVisible(kId))
        return;
    // The cast yields null for a missing window or one of another type, and nothing is refreshed.
    if (auto* window = dynamic_cast<UserKeysEditor*>(editor->getWindow(kId)))
        window->refresh();
}

}  // namespace qorv
