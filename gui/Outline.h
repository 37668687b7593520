#pragma once

// The tree and list control: indented rows with expanders and tree lines, an icon and a
// name per row, optional extra columns under a header, lock and visibility toggles at the
// right edge, inline renaming, per-cell editors (menus, buttons, check boxes, numbers),
// mouse and keyboard selection, drag-and-drop reordering and reparenting, and a flat
// filtered mode.
//
// The outline never stores the tree. A subclass answers every structural question by
// filling an Entry from its own model each time it is asked, so the rows always show the
// model as it is now. Entries are compared by userData alone. Entry::text only needs to
// live until the next query; the outline copies what it keeps.
//
// Rows are rowHeight points high (half the background image), laid out from the top
// edge down; children are indented by the width of the tree line image. Main thread only.

#include "core/Vector.h"
#include "gui/Control.h"
#include "gui/GUIDraw.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class ContextMenu;
class Menu;
class TextBox;

class Outline : public Control {
public:
    struct Entry {
        const char* text = nullptr;
        const GUITexture* icon = nullptr;
        vec4 iconColor{1.0f, 1.0f, 1.0f, 1.0f};
        uint64_t userData = 0;  // the item's key in the subclass's model
        uint32_t childCount = 0;
        int16_t count = 0;  // above 0: the name is shown as "name (count)"
        bool selected = false;
        bool collapsed = false;
        bool locked = false;
        bool visible = false;
        bool dimmed = false;
        bool marked = false;  // for subclasses; the outline never reads it
        bool leaf = false;  // cannot take children: drops go before or after it
        bool reorderOnly = false;  // may only move among its current parent's children
        bool notDraggable = false;
        bool notRenamable = false;
        bool hiddenRow = false;  // takes no row; its children stand in its place

        bool sameItem(const Entry& other) const { return userData == other.userData; }
    };

    enum CellKind : int32_t { CellNone = 0, CellText = 1, CellMenu = 2, CellButton = 3, CellCheckBox = 4, CellNumber = 5 };

    struct CellData {
        std::string text;
        const GUITexture* icon = nullptr;
        vec4 iconColor{1.0f, 1.0f, 1.0f, 1.0f};
        vec4 textColor{-1.0f, -1.0f, -1.0f, 1.0f};  // x == -1: the normal colour
        int32_t kind = CellNone;
        bool readOnly = false;
        std::string tooltip;
    };

    struct Column {
        std::string name;
        int32_t minWidth = 120;
        float weight = 1.0f;
        std::string tooltip;
        SmartReference<GUITexture> icon;
        bool iconOnly = false;
        bool hidden = false;
        int32_t width = 0;  // computed; 0 when not shown
        int32_t x = 0;      // computed left edge from the control's left edge

        // Shown: not hidden and not dropped for lack of room.
        bool shown() const { return !hidden && width >= minWidth; }
    };

    // What lies under a point.
    enum Hit : int32_t { HitNothing = 0, HitExpander = 1, HitIcon = 2, HitCell = 3, HitVisibility = 4, HitLock = 5, HitHeader = 6 };
    // Where a drag would drop: into the target (at the start of its children), appended
    // to it (the root), before it, after it.
    enum DropMode : int32_t { DropInto = 0, DropAppend = 1, DropBefore = 2, DropAfter = 3 };

    static constexpr float kRenameDelay = 0.1f;

    Outline();
    ~Outline() override;

    // ---- Control ----
    void setBounds(const GUIRect& rect) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    SmartReference<TooltipString> getTooltip() const override;
    void animateSelf() override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    bool focusedInputKey(const Input& input) override;
    void globalInputKey(const Input& input) override;
    void setFocused(bool focused) override;
    void setMouseOver(bool over) override;

    // ---- The model's side ----
    // Expands the selection's ancestors and scrolls the parent scroll box to it.
    virtual void scrollToSelection();
    virtual bool getRoot(Entry& root) = 0;
    virtual bool getChild(const Entry& parent, unsigned index, Entry& child) = 0;
    virtual bool getParent(const Entry& entry, Entry& parent) = 0;
    // Moves child under parent at index (-1: at the end).
    virtual bool addChild(const Entry& parent, const Entry& child, unsigned index) = 0;
    // Default: every column is text showing the entry's name and icon.
    virtual bool getCell(const Entry& entry, CellData& cell, int column, bool hover, bool pressed);
    virtual bool getSelected(Entry& entry, unsigned index) = 0;
    virtual unsigned getSelectedCount() = 0;
    // Without add the selection is replaced; with add and toggle a selected entry is
    // deselected.
    virtual void select(const Entry& entry, bool add, bool toggle) = 0;
    virtual void deselect(const Entry& entry) = 0;
    virtual void deselectAll() = 0;
    virtual void setCollapsed(const Entry& entry, bool collapsed) = 0;
    virtual void setLocked(const Entry& entry, bool locked) = 0;
    virtual void setVisible(const Entry& entry, bool visible) = 0;
    // Default: column 0 goes to setName.
    virtual void setText(const Entry& entry, int column, const char* text);
    using Control::setText; // the control's own text stays reachable beside the cells'
    virtual void setName(const Entry& entry, const char* text);
    // Button and check-box cells.
    virtual void cellClicked(const Entry& entry, unsigned column);
    virtual void setNumber(const Entry& entry, int column, float value);
    virtual void populateItemEditMenu(Entry& entry, int column, Menu* menu);
    virtual void arrangeColumns();

    // ---- Queries and helpers ----
    // Hit test at a world point; the optional outputs describe the row found.
    Hit find(float x, float y, Entry& entry, float* rowFraction, float* indentX, int* row, int* column);
    int countTraverse(const Entry& entry, int n);
    // The rows as shown (navigation order).
    void filterTraverse(const Entry& root, std::vector<Entry>& out);
    // Where each shown row lies, top down: its row number (the header not counted), the
    // tree-line x (the expander's left edge) and where the name column starts, in points
    // from the control's left edge. The entries' texts are not kept.
    struct ShownRow {
        Entry entry;
        int row = 0;
        float x = 0.0f;
        float cellX = 0.0f;
    };
    std::vector<ShownRow> getShownRows();
    bool neighborUp(const Entry& entry, Entry& out);
    bool neighborDown(const Entry& entry, Entry& out);
    // Pre-order position of target under root (root = 0), -1 when absent. visibleOnly
    // skips collapsed subtrees and counts from the first shown row.
    int getTraversalIndex(const Entry& target, const Entry& root, bool visibleOnly);
    // The selection to move: without entries under a selected ancestor, nor entries the
    // drop would move into their own subtree.
    std::vector<Entry> getFilteredSelection();
    // (index in list, pre-order position) sorted by position.
    std::vector<std::pair<unsigned, unsigned>> generateTraversalOrdering(const std::vector<Entry>& list);
    bool selectAt(float x, float y, bool drag);
    void selectRange(const Entry& entry);
    void startRename(int row, int column, float indentX, const Entry& entry);
    void showItemMenu(int row, int column);
    static bool canEditCellOnClick(const CellData& cell);
    void makeCheckbox(CellData& cell, bool checked, bool hover, bool pressed, bool enabled) const;
    void makeGearMenu(CellData& cell, bool hover, bool pressed, bool enabled) const;
    static void makeNumber(CellData& cell, float value, const char* format, bool editable);
    // Recounts the rows; asks for a re-layout when the count changed.
    void refreshRowCount();
    // Runs the rename countdown by step seconds (animateSelf uses the clock's step).
    void animateBy(float step);

    float getRowHeight() const { return mRowHeight; }
    float getIndent() const { return mIndent; }
    int getRowCount() const { return mRowCount; }
    TextBox* getRenameBox() const { return mRenameBox.get(); }
    bool isRenamePending() const { return mRenameDelay >= 0.0f; }
    const Entry& getDropTarget() const { return mDropTarget; }
    // For drops from outside the outline (the internal row drag keeps its own): the row
    // to highlight and how the drop lands on it; an empty entry clears it.
    void setDropTarget(const Entry& entry, DropMode mode)
    {
        mDropTarget = entry;
        mDropMode = mode;
    }
    DropMode getDropMode() const { return mDropMode; }
    ContextMenu* getItemMenu() const { return mItemMenu.get(); }

    Function<void(float, float)> dragCallback;     // pointer position while the selection is dragged
    Function<void(float, float)> releaseCallback;  // pointer position at every left release
    std::vector<Column> columns;
    bool showHeader = false;
    bool renameEnabled = true;
    bool showLockColumn = true;
    bool showVisibilityColumn = true;
    bool autoResize = true;
    bool filtered = false;

protected:
    bool rootDrawn(const Entry& root) const { return !root.hiddenRow && !filtered; }
    bool childrenShown(const Entry& entry) const { return filtered || !entry.collapsed; }
    float iconWidth(const GUITexture* texture) const;
    float toggleMargin(float extra) const;
    static void onRename(Control* sender, void* outline);

    SmartReference<GUITexture> mBackground, mVertical, mHorizontal, mHorizontalNoRoot, mGroupOpen, mGroupClosed,
        mHighlight, mHighlightEmpty, mHighlightHover, mSeparator, mColumn, mVisible, mHidden, mLockIcon, mUnlockIcon;
    SmartReference<GUITexture> mCheckbox, mCheckboxChecked, mCheckboxHover, mCheckboxHoverChecked, mCheckboxPress,
        mCheckboxPressChecked, mButton, mButtonHover, mButtonPressed, mListArrow, mGear;

private:
    struct RowVisit;
    template <typename F>
    int walkRows(const Entry& entry, const Entry* parent, bool last, int row, float x, float cellX, int parentRow,
                 F&& visit);
    template <typename F>
    void walkShown(F&& visit);
    void drawRows(int pass) const;
    void drawCells(int column) const;
    void drawHeader() const;
    void drawInlineButton(float width, const char* text, const GUITexture* icon, bool hover, bool pressed) const;
    bool isAncestor(const Entry& ancestor, const Entry& entry);
    int childIndex(const Entry& parent, const Entry& child);
    void runDrop();

    float mRenameDelay = -1.0f;
    float mRowHeight = 20.0f;
    float mIndent = 16.0f;
    int mRowCount = 0;
    bool mCommandHeld = false;
    bool mShiftHeld = false;
    bool mJustFocused = false;
    bool mClickSelectPending = false;
    bool mEditableCellPressed = false;
    bool mPaintVisible = true;
    float mPressX = 0.0f, mPressY = 0.0f;
    DropMode mDropMode = DropInto;
    bool mDragBlocked = false;
    Entry mDropTarget;
    SmartReference<TextBox> mRenameBox;
    std::string mRenameText;
    int mRenameColumn = 0;
    SmartReference<ContextMenu> mItemMenu;
    SmartReference<TooltipString> mHoverTooltip;
    int mHoverRow = -1, mHoverColumn = -1;
    int mPressRow = -1, mPressColumn = -1;
    int mDragRow = -1, mDragColumn = -1;
};

}  // namespace qorv
