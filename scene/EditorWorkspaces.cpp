// The editor's workspace files: loading with repair, saving, reset, delete, rename,
// create, and installing the shipped workspaces.
#include "scene/Editor.h"

#include "scene/EditorViewports.h"
#include "scene/EditorWindows.h"
#include "scene/MaterialWindow.h"

#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/GUI.h"
#include "gui/UIFrame.h"
#include "gui/docking/WindowColumn.h"
#include "gui/docking/WindowDock.h"
#include "gui/docking/WindowRow.h"
#include "gui/docking/WindowStack.h"
#include "gui/Workspace.h"

#include <algorithm>

#include <vector>

namespace qorv {

namespace {
// The name written and loaded when a delete leaves no workspace, or when a reset finds no shipped
// files or no user folder.
constexpr const char* kDefaultName = "Default";

// An unsafe name answers false before any path is made from it. Reset, delete and rename rely on
// this as their gate, so the file helpers below do no name check of their own.
bool workspaceFileExists(const std::string& name)
{
    if (!Workspace::isSafeName(name))
        return false;
    const std::string path = Workspace::makePath(name);
    FileSystem::LiteralPathScope literal;
    return !path.empty() && FileSystem::fileExists(path.c_str());
}

// Precondition: the name has passed workspaceFileExists, since nothing is checked here.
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
            // Cuts the five characters of ".json", so "Workspace 1.json" (16 characters) becomes
            // "Workspace 1" (11).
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

// Largest undocked frame a workspace may restore as stored; bigger ones come from a
// screen that is gone and shrink to their minimum size.
constexpr int kMaxFrameWidth = 3840;
constexpr int kMaxFrameHeight = 2160;

// "viewportcontainer" and decimal digits; nothing else becomes a viewport container.
bool isViewportContainerId(const std::string& id)
{
    constexpr size_t kPrefix = 17;  // "viewportcontainer"
    // One to nine digits must follow the prefix: "viewportcontainer0" (18 characters) passes,
    // while the bare prefix (17) and anything longer than 26 are refused. The rfind from position
    // 0 matches at the start of the id and nowhere else.
    if (id.size() <= kPrefix || id.size() > kPrefix + 9 || id.rfind("viewportcontainer", 0) != 0)
        return false;
    return std::all_of(id.begin() + kPrefix, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Each registered container reads its tree from the workspace; one without a usable
// tree starts with a single viewport.
void loadViewportContainers(Editor& editor, const Workspace& workspace)
{
    const EditorViewports::Hooks& hooks = EditorViewports::hooks();
    if (!hooks.isContainer || !hooks.loadContainer)
        return;
    // The containers are collected before any hook runs, so a hook that registers windows cannot
    // upset a walk over the window map.
    std::vector<Window*> containers;
    for (const auto& [id, window] : editor.getWindowMap())
        if (hooks.isContainer(*window))
            containers.push_back(window.get());
    for (Window* container : containers) {
        const Workspace::ViewportContainerDesc* found = nullptr;
        // There is no break, so if two records carry the same id the last one is used.
        for (const Workspace::ViewportContainerDesc& desc : workspace.viewports)
            if (desc.id == container->getId())
                found = &desc;
        // The stored layout is fitted to the place the dock gave the container (one the
        // dock has not placed keeps the stored sizes).
        const GUIRect placed = container->getBounds();
        // The bounds were read before the load hook runs, because loading may replace them with
        // the stored sizes. A container at 0 by 0 counts as not placed and is left at whatever the
        // load gives it.
        const bool fit = placed.getWidth() > 1.0f && placed.getHeight() > 1.0f;
        if (found && hooks.loadContainer(*container, *found)) {
            if (fit)
                container->setBounds(placed);
            continue;
        }
        // Reached both when no record matches and when the hook refuses the record it was given.
        // The 10 by 10 size is nominal: a placed container is stretched to its dock bounds right
        // after, an unplaced one keeps it.
        Workspace::ViewportContainerDesc fallback;
        fallback.id = container->getId();
        fallback.root = std::make_unique<Workspace::ViewportNodeDesc>();
        fallback.root->width = 10;
        fallback.root->height = 10;
        fallback.root->id = "viewport0";
        fallback.root->cameraName = "Main Camera";
        hooks.loadContainer(*container, fallback);
        if (fit)
            container->setBounds(placed);
    }
}

// Builds live columns, rows and stacks from a frame description. The main frame keeps
// collapse state and the auto stack and drops ids nobody registered; an undocked frame
// never collapses, has no auto stack and gets placeholders for unknown ids.
class LayoutBuilder {
public:
    // Keeps references to the editor and the workspace, so both must outlive the builder. For an
    // undocked frame, set hiddenFrame and singleStack before the first call to column(), because
    // stack() reads them while the column is being built.
    LayoutBuilder(Editor& editor, const Workspace& workspace, float pointToPixel, bool undocked)
        : mEditor(editor), mWorkspace(workspace), mScale(pointToPixel), mUndocked(undocked)
    {
    }

    // The x of the last column holding an auto stack (0 when none): collapsed columns
    // left of it fold towards it from the left.
    static int autoColumnX(const std::vector<Workspace::ColumnDesc>& columns)
    {
        // With columns at x 0, 300 and 1500 and the auto stack in the second, the result is 300:
        // finishColumn then passes true to collapse for the column at 0 and false for the one at
        // 1500.
        int x = 0;
        for (const Workspace::ColumnDesc& column : columns)
            for (const Workspace::RowDesc& row : column.rows)
                for (const Workspace::StackDesc& stack : row.stacks)
                    if (stack.autoResize)
                        x = column.x;
        return x;
    }

    // Null when nothing of the column remains (no row with a visible stack).
    SmartReference<WindowColumn> column(const Workspace::ColumnDesc& d)
    {
        SmartReference<WindowColumn> column(new WindowColumn(mScale));
        // The description stores a size while GUIRect takes edges: x 300 and width 200 become 300
        // to 500. The qualified call bypasses virtual dispatch, so no override of setBounds runs
        // on a column that has no rows yet.
        column->Control::setBounds(GUIRect(float(d.x), float(d.y), float(d.x + d.width), float(d.y + d.height)));
        int rows = 0;
        for (const Workspace::RowDesc& rd : d.rows)
            if (SmartReference<WindowRow> row = this->row(rd)) {
                column->addRow(row);
                // A hidden row is still added, so it can be shown later, but it does not count: a
                // column whose rows are all hidden is dropped. Windows that place() registered on
                // the way stay registered with the editor even then.
                rows += rd.visible ? 1 : 0;
            }
        if (rows == 0)
            return nullptr;
        // Separators sit between rows, so they are made once all rows are in.
        column->createSeparators();
        return column;
    }

    // After the column joined its dock: collapse and visibility, which need the dock's
    // callbacks and place.
    void finishColumn(WindowColumn& column, const Workspace::ColumnDesc& d, int autoX)
    {
        if (!mUndocked && d.collapsed) {
            // The stored expanded width is set after the collapse, so it is the value that stands
            // whatever width collapse() itself noted.
            column.collapse(autoX > d.x);
            column.setExpandedWidth(float(d.expandW));
        }
        column.setHidden(!d.visible);
    }

    bool hiddenFrame = false;     // undocked frame stored hidden
    bool singleStack = false;     // undocked frame of one column, one row, one stack

private:
    // Follows the same rule as column(): hidden stacks are added but not counted, and a row
    // without a visible stack yields null. The calls through "this" are needed because the local
    // variables hide the methods of the same name.
    SmartReference<WindowRow> row(const Workspace::RowDesc& d)
    {
        SmartReference<WindowRow> row(new WindowRow(mScale));
        row->Control::setBounds(GUIRect(0.0f, 0.0f, 0.0f, 0.0f));
        row->Control::setBounds(GUIRect(float(d.x), float(d.y), float(d.x + d.width), float(d.y + d.height)));
        int stacks = 0;
        for (const Workspace::StackDesc& sd : d.stacks)
            if (SmartReference<WindowStack> stack = this->stack(sd)) {
                row->addStack(stack);
                stacks += sd.visible ? 1 : 0;
            }
        if (stacks == 0)
            return nullptr;
        row->createSeparators();
        if (!mUndocked && d.collapsed) {
            row->setExpandedHeight(float(d.expandH));
            row->collapse();
        }
        row->setHidden(!d.visible);
        return row;
    }

    // Builds one tab stack, or returns null if none of its tabs is both available and visible. The
    // tabs go in before the bounds and the active tab are set, since showWindow(d.active) needs
    // the window to be in the stack.
    SmartReference<WindowStack> stack(const Workspace::StackDesc& d)
    {
        SmartReference<WindowStack> stack(new WindowStack());
        int shown = 0;
        bool viewportFound = false;
        for (const Workspace::WindowDesc& wd : d.windows) {
            Window* window = place(wd, d, *stack, viewportFound);
            // A tab counts when place() produced a window and the record says visible. In the main
            // frame, a stack of one unknown id and one hidden window gives 0 and is dropped, and
            // its row may follow.
            shown += window && wd.visible ? 1 : 0;
        }
        if (shown == 0)
            return nullptr;
        stack->setBounds(GUIRect(float(d.x), float(d.y), float(d.x + d.width), float(d.y + d.height)));
        // An undocked stack returns from this branch, so the stored auto-resize, hidden and
        // collapsed states below apply to the main frame alone. In a hidden frame the tab is made
        // active by setActiveWindow instead of being shown, and is picked by its text rather than
        // by d.active; without a match the stack's own choice stands.
        if (mUndocked) {
            if (!hiddenFrame)
                stack->showWindow(d.active);
            else if (Window* tab = findByText(*stack, viewportFound ? "Viewport" : ""))
                stack->setActiveWindow(tab->getId());
            if (singleStack)
                stack->hideUndockButton();
            return stack;
        }
        stack->setAutoResize(d.autoResize);
        stack->showWindow(d.active);
        // The active tab has already been chosen by showWindow above, so a hidden stack still
        // knows its tab; the tab and then the stack are hidden afterwards.
        if (!d.visible) {
            stack->hideWindow(d.active);
            stack->setHidden(true);
        }
        if (d.collapsedV) {
            stack->collapseVertical();
            stack->setExpandedHeight(float(d.expandH));
        }
        if (d.collapsedH)
            stack->collapseHorizontal();
        return stack;
    }

    // Compares the title, not the id, and returns the first match in tab order. It can find a
    // viewport tab because place() gives such containers the title "Viewport" before they join the
    // stack.
    static Window* findByText(const WindowStack& stack, const char* text)
    {
        for (const SmartReference<Window>& window : stack.getWindows())
            if (window->getText() == std::string(text))
                return window.get();
        return nullptr;
    }

    // Finds or makes the window for one tab record, adds it to the stack and, in the main frame,
    // restores its own state. A window already registered under the id is reused, so rebuilding a
    // layout does not create it twice. viewportFound is only ever raised here, which lets it
    // gather over all tabs of a stack.
    Window* place(const Workspace::WindowDesc& wd, const Workspace::StackDesc& sd, WindowStack& stack,
                  bool& viewportFound)
    {
        Window* window = mEditor.getWindow(wd.id);
        if (!window) {
            if (isViewportContainerId(wd.id))
                mEditor.registerWindow(wd.id, EditorWindows::createViewportContainer(wd.id));
            else if (wd.id.rfind("library", 0) == 0) {
                // The test is on the prefix, so "library" and "library2" each get a browser of
                // their own, registered under the full id.
                SmartReference<Window> library = EditorWindows::createLibraryWindow();
                library->setText("Library");
                mEditor.registerWindow(wd.id, library);
            } else if (mUndocked) {
                // The placeholder takes the stored stack size as both minimum and default, so the
                // frame keeps its shape, and shows the id as its title.
                SmartReference<Window> placeholder(new Window());
                placeholder->setMinimumWidth(float(sd.width));
                placeholder->setDefaultWidth(float(sd.width));
                placeholder->setMinimumHeight(float(sd.height));
                placeholder->setDefaultHeight(float(sd.height));
                placeholder->setStackable(true);
                placeholder->setDockable(true);
                placeholder->setResizeable(true);
                placeholder->setText(wd.id.c_str());
                mEditor.registerWindow(wd.id, placeholder);
            }
            // Looked up again so that the pointer is to the window the editor holds. It is still
            // null for an unknown id in the main frame, as no branch above registered one.
            window = mEditor.getWindow(wd.id);
        }
        if (!window)
            return nullptr;  // unknown ids leave the main frame
        const bool container = isViewportContainerId(wd.id);
        // A container in an auto-resizing stack of the main frame keeps its own title and stacking
        // flag; anywhere else it becomes an ordinary tab.
        if (container && (mUndocked || !sd.autoResize)) {
            window->setStackable(true);
            window->setText("Viewport");
        }
        stack.addWindow(SmartReference<Window>(window), wd.visible);
        if (container)
            for (const Workspace::ViewportContainerDesc& vd : mWorkspace.viewports)
                viewportFound = viewportFound || vd.id == wd.id;
        if (!mUndocked) {
            if (auto* materials = wd.id == "material" ? dynamic_cast<MaterialWindow*>(window) : nullptr)
                materials->deserializeLegacyWorkspace(mWorkspace.material);
            window->deserializeWorkspaceAux(wd.aux);
        }
        return window;
    }

    Editor& mEditor;
    const Workspace& mWorkspace;
    float mScale;
    bool mUndocked;
};

// The first load of a run brings back the main frame's maximised state and the
// placement it returns to (a placement never stored stays the frame's own).
void restoreMainPlacement()
{
    UIFrame* main = UIFrame::getMainFrame();
    if (!main)
        return;
    const Preferences& prefs = Preferences::Global;
    // Maximising comes first; the stored placement is then set as the one to return to, not as the
    // current one.
    if (prefs.windowMaximized)
        main->maximize();
    // Width and height must both be positive to count as stored. The position is not tested, since
    // negative coordinates are valid on a screen left of or above the primary one.
    if (prefs.windowRestoreWidth > 0 && prefs.windowRestoreHeight > 0)
        main->setRestorePlacement(prefs.windowRestoreX, prefs.windowRestoreY, prefs.windowRestoreWidth,
                                  prefs.windowRestoreHeight);
}

// The main frame's dock from the description's main part.
void buildMainDock(Editor& editor, const Workspace& workspace)
{
    // Without a frame (a run with no display) the layout is still built, so the
    // windows it names are registered as they would be on screen.
    UIFrame* main = UIFrame::getMainFrame();
    GUIRoot* root = main ? main->getRoot() : nullptr;
    if (main)
        main->setHidden(false);
    const float scale = main ? main->getPointToPixelMultiplier() : 1.0f;
    SmartReference<WindowDock> dock(new WindowDock(scale));
    dock->Control::setBounds(
        GUIRect(0.0f, 0.0f, float(workspace.editor.width), float(workspace.editor.height)));
    const int autoX = LayoutBuilder::autoColumnX(workspace.editor.columns);
    LayoutBuilder builder(editor, workspace, scale, false);
    for (const Workspace::ColumnDesc& d : workspace.editor.columns)
        if (SmartReference<WindowColumn> column = builder.column(d)) {
            // The column must be in the dock before finishColumn collapses or hides it. Columns
            // that came out null are skipped, and the separators are made after the loop for those
            // that remain.
            dock->addColumn(column.get(), float(d.x), float(d.y), float(d.width), float(d.height));
            builder.finishColumn(*column, d, autoX);
        }
    dock->createSeparators();
    // With no root to take it, the dock is torn down at once; the windows registered while
    // building it remain in the editor's map.
    if (root)
        root->setDock(dock.get());
    else
        dock->onDestroy();
}

// One undocked frame; none when every column came out empty.
void buildFloatingFrame(Editor& editor, const Workspace& workspace, const Workspace::FrameDesc& d)
{
    UIFrame* main = UIFrame::getMainFrame();
    const float scale = main ? main->getPointToPixelMultiplier() : 1.0f;
    LayoutBuilder builder(editor, workspace, scale, true);
    builder.hiddenFrame = !d.visible;
    // True for exactly one column, one row and one stack as stored, even if some tabs later turn
    // out hidden. Such a stack already fills its frame, so stack() removes its undock button.
    builder.singleStack = d.columns.size() == 1 && d.columns[0].rows.size() == 1 && d.columns[0].rows[0].stacks.size() == 1;
    UIFrame* frame = nullptr;
    // One side is enough: a frame of 5000 by 1000 is oversized and shrinks in both directions.
    const bool oversized = d.width > kMaxFrameWidth || d.height > kMaxFrameHeight;
    float nextX = 0.0f;
    for (const Workspace::ColumnDesc& cd : d.columns) {
        SmartReference<WindowColumn> column = builder.column(cd);
        if (!column)
            continue;
        // The frame is created at the first column that has something to show, so a description
        // with nothing visible leaves no empty frame behind. A frame stored hidden is hidden
        // before its columns are added.
        if (!frame) {
            UIFrameDesc desc;
            desc.x = d.x;
            desc.y = d.y;
            desc.width = d.width;
            desc.height = d.height;
            desc.activate = false;
            frame = UIFrame::create(desc);
            if (!frame || !frame->getRoot())
                return;
            if (!d.visible)
                frame->setHidden(true);
        }
        if (oversized) {
            // The dock keeps a floating frame's column widths, so its minimum is the
            // stored size: the columns themselves go back to their minimum widths, side
            // by side, for the frame to shrink to.
            const float width = column->getMinWidth();
            frame->getRoot()->addToDock(column.get(), nextX, float(cd.y), width, float(cd.height));
            // With minimum widths 200 and 250 and a separator of s, the columns start at 0 and 200
            // + s.
            nextX += width + WindowDock::separatorWidth();
        } else {
            frame->getRoot()->addToDock(column.get(), float(cd.x), float(cd.y), float(cd.width), float(cd.height));
        }
        // The 0 has no effect here: an undocked column does not collapse, so only its visibility
        // is applied.
        builder.finishColumn(*column, cd, 0);
    }
    if (!frame)
        return;
    GUIRoot* root = frame->getRoot();
    root->createSeparators();
    // These locals follow the frame's final placement, so the virtual-screen test below judges the
    // shrunken rectangle when there is one.
    int32_t x = d.x, y = d.y, width = d.width, height = d.height;
    if (oversized) {
        x = main ? main->getViewPosX() : 0;
        y = main ? main->getViewPosY() : 0;
        width = int32_t(root->getMinWidth(0));
        height = int32_t(root->getMinHeight(0));
        // The root is laid out at the minimum size before the frame takes that size. The hidden
        // state is set again after each setPlacement, so that placing a frame stored hidden does
        // not leave it showing.
        root->resize(GUIRect(0.0f, 0.0f, float(width), float(height)), true, 0);
        frame->setPlacement(x, y, width, height, false);
        frame->setHidden(!d.visible);
    }
    if (!UIFrame::insideVirtualScreen(x, y, width, height)) {
        UIFrame::centerFrameInMain(x, y, width, height);
        frame->setPlacement(x, y, width, height, false);
        frame->setHidden(!d.visible);
    }
}
}  // namespace

// Records the choice and marks the menu for rebuilding; it loads nothing. Callers write the file
// and load it themselves where the layout has to change.
void Editor::workspaceChosen(const std::string& name)
{
    Preferences::Global.activeWorkspace = name;
    mWorkspaceMenuDirty = true;
}

// Returns false only for a refused name, and then before anything on screen is touched. A missing,
// unreadable or wrong-version file is replaced by the default layout and still counts as loaded.
bool Editor::loadWorkspace(const std::string& name)
{
    if (!Workspace::isSafeName(name)) {
        Log::warning("Editor::loadWorkspace - refused a workspace name that cannot be a file name");
        return false;
    }
    EditorWindows::resetUI();
    resetViewports();
    auto workspace = std::make_unique<Workspace>();
    // The version is compared only after a successful read. A missing file also ends up in this
    // branch, where the existence test skips the backup; otherwise the file is moved to its own
    // path plus ".bak" before the new one is written.
    if (!workspace->loadFromFile(name) || workspace->version != Workspace::kVersion) {
        Log::warning("Editor::loadWorkspace - workspace \"%s\" could not be read; it is reset to the default layout",
                     name.c_str());
        // A damaged file is kept beside the new one for the user to recover from.
        const std::string path = Workspace::makePath(name);
        FileSystem::LiteralPathScope literal;
        if (FileSystem::fileExists(path.c_str()))
            FileSystem::moveFile(path.c_str(), (path + ".bak").c_str());
        // Starts from a new object, because the failed read may have left the old one partly
        // filled.
        workspace = std::make_unique<Workspace>();
        workspace->loadDefault();
        workspace->writeToFile(name);
    }
    // Stored before building, since the builders read from *mWorkspace. It also stays as the
    // source of the material and library records for later saves.
    mWorkspace = std::move(workspace);
    Preferences::Global.activeWorkspace = name;

    // The order matters: the main dock and the floating frames register and place the windows, and
    // only then can the viewport containers and library browsers be found and given their state.
    buildMainDock(*this, *mWorkspace);
    if (!mWorkspaceLoaded)
        restoreMainPlacement();
    for (const Workspace::FrameDesc& frame : mWorkspace->frames)
        buildFloatingFrame(*this, *mWorkspace, frame);
    loadViewportContainers(*this, *mWorkspace);
    if (EditorWindows::LibraryWindowLoad load = EditorWindows::libraryWindowLoadHook())
        for (const Workspace::LibraryDesc& desc : mWorkspace->libraries)
            if (Window* window = getWindow(desc.id))
                load(*window, desc);
    // Nothing held before the rebuild may act on the new layout.
    for (UIFrame* frame : UIFrame::getFrames())
        frame->getInput() = Input{};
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
    // Listed after the deletion, so the deleted name cannot be picked. If none are left, a default
    // file is written first, so the load finds a readable workspace.
    const std::vector<std::string> left = listWorkspaces();
    if (left.empty()) {
        writeDefault(kDefaultName);
        workspaceChosen(kDefaultName);
        loadWorkspace(kDefaultName);
    } else {
        loadWorkspace(left.front());
    }
    // Needed for the branch above that goes straight to loadWorkspace, which does not set this
    // flag itself.
    mWorkspaceMenuDirty = true;
}

void Editor::renameWorkspace(const std::string& oldName, const std::string& newName)
{
    if (newName.empty() || !Workspace::isSafeName(newName) || !workspaceFileExists(oldName))
        return;
    // Deleting before saving keeps a rename to the same name harmless: the file is removed and
    // then written again. The new file receives the current layout through saveWorkspace, not a
    // copy of the old file's text.
    deleteWorkspaceFile(oldName);
    saveWorkspace(newName);
    workspaceChosen(newName);
}

// The argument is ignored; the name is generated. The active workspace is saved first so its
// latest changes stay with it, and the new one then starts as a copy of the layout on screen,
// which is why no load follows.
void Editor::createWorkspace(const std::string&)
{
    const std::string active = Preferences::Global.activeWorkspace;
    if (Workspace::isSafeName(active))
        saveWorkspace(active);
    // Takes the lowest free number: with "Workspace 1" and "Workspace 3" present, the new one is
    // "Workspace 2".
    for (int32_t n = 1;; ++n) {
        const std::string name = "Workspace " + std::to_string(n);
        if (workspaceFileExists(name))
            continue;
        saveWorkspace(name);
        workspaceChosen(name);
        return;
    }
}

// Collects the live layout into a new Workspace and writes it; mWorkspace is left as it was
// loaded. Returns false for an unsafe name, otherwise the result of the write.
bool Editor::saveWorkspace(const std::string& name)
{
    if (!Workspace::isSafeName(name))
        return false;
    UIFrame* main = UIFrame::getMainFrame();
    if (!main || !main->getRoot() || !main->getRoot()->getDock())
        return mWorkspace->writeToFile(name);  // no live layout: the loaded one stands
    Workspace workspace;
    workspace.clear();
    main->serialize(workspace.editor);
    const GUIRect dock = main->getRoot()->getDockBounds();
    // The dock's origin is stored as 0, 0 and only its size is taken from the live bounds,
    // matching buildMainDock, which places the dock at the origin.
    workspace.editor.x = workspace.editor.y = 0;
    workspace.editor.width = int(dock.getWidth());
    workspace.editor.height = int(dock.getHeight());
    for (UIFrame* frame : UIFrame::getFrames())
        if (frame != main && frame->getRoot() && frame->getRoot()->isDockable())
            frame->serialize(workspace.frames.emplace_back());
    // The material record travels on unchanged (copied through its text); so do the
    // library records while no browser keeps its own state.
    Workspace loaded;
    // The records are moved out of this copy, so mWorkspace still holds them for the next save. If
    // the text cannot be read back, the new workspace keeps its cleared records.
    const std::string text = mWorkspace->writeText();
    if (loaded.readText(text.data(), text.size())) {
        workspace.material = loaded.material;
        workspace.libraries = std::move(loaded.libraries);
    }
    // Once the browser keeps its own state, the carried-over records are dropped and rebuilt from
    // the registered windows. A window whose hook returns false gets no record.
    if (EditorWindows::LibraryWindowSave save = EditorWindows::libraryWindowSaveHook()) {
        workspace.libraries.clear();
        for (const auto& [id, window] : mWindows) {
            if (id.rfind("library", 0) != 0)
                continue;
            Workspace::LibraryDesc desc;
            desc.id = id;
            if (save(*window, desc))
                workspace.libraries.push_back(std::move(desc));
        }
    }
    const EditorViewports::Hooks& hooks = EditorViewports::hooks();
    if (hooks.isContainer && hooks.saveContainer)
        for (const auto& [id, window] : mWindows)
            if (hooks.isContainer(*window)) {
                // The record is filled in place; the reference is used before the next
                // emplace_back, which may move the vector's elements.
                Workspace::ViewportContainerDesc& desc = workspace.viewports.emplace_back();
                desc.id = id;
                hooks.saveContainer(*window, desc);
            }
    return workspace.writeToFile(name);
}

void Editor::resetDefaultWorkspaces()
{
    const std::string folder = Workspace::getFolder();
    Preferences& prefs = Preferences::Global;
    std::vector<std::string> entries;
    // Only files with the extension ".json" are removed, so the ".json.bak" copies kept by
    // loadWorkspace survive a reset. The folder is then created for the case where it did not
    // exist yet.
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
    // With nothing to install or nowhere to put it, a single default workspace is used, and the
    // order cleared above stays empty.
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
        // One failed copy is logged and the others still go ahead. If the first workspace in the
        // order is the one missing, the load at the end writes a default layout under its name.
        if (!FileSystem::copyFile(file.c_str(), target.c_str()))
            Log::error("Editor::resetDefaultWorkspaces - could not install %s", file.c_str());
    }
    // Joins the names with ";" between them and none at the front: names A, B and C give "A;B;C".
    for (const char* name : Workspace::kShippedOrder)
        prefs.workspaceOrder += std::string(prefs.workspaceOrder.empty() ? "" : ";") + name;
    loadWorkspace(Workspace::kShippedOrder[0]);
    mWorkspaceMenuDirty = true;
}

}  // namespace qorv
