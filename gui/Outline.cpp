/*
 * Draws and edits a tree read through queries such as getRoot, getChild and getParent. walkShown
 * numbers the shown rows in pre-order on each walk, and hit testing, drawing and neighbour lookup
 * share those numbers, so they agree on which entry sits where. find classifies a press; selection
 * waits for the release or the first drag, and mouseDrag picks the drop target that runDrop uses
 * at release. A rename waits for the delay counted down in animateBy and ends in onRename. Local y
 * grows upward, so row 0 lies at the top.
 */
#include "gui/Outline.h"

#include "app/KeyBind.h"
#include "core/Timer.h"
#include "gui/ContextMenu.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/PrintAt.h"
#include "gui/ScrollBox.h"
#include "gui/TextBox.h"
#include "gui/Theme.h"
#include "gui/Tooltip.h"
#include "rux/src/Mat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace qorv {

namespace {

constexpr KeyBind kLeft("left"), kRight("right"), kOutlineUp("up"), kOutlineDown("down");

// Moves the drawing origin by x, y until the matching popShift. The offsets sit in elements 12 and
// 13, the last column in column-major order.
void pushShift(float x, float y)
{
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(shift);
}

void popShift()
{
    // Selects the model stack again, so the pop hits the stack that pushShift used whatever mode
    // the drawing in between left behind.
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::pop();
}

void drawImage(const GUITexture* texture, const GUIRect& rect)
{
    // Callers may pass a texture that was not loaded; the picture is then left out.
    if (!texture)
        return;
    GUIDraw::begin(texture);
    GUIDraw::rect(rect);
    GUIDraw::end();
}

}  // namespace

// One shown row as a walk meets it.
struct Outline::RowVisit {
    // entry and parent refer to locals of the running walk, so a visitor has to copy what it wants
    // to keep.
    const Entry& entry;
    const Entry* parent;  // null for the root
    bool last;            // the last child of its parent
    int row;              // -1 for an entry that takes no row
    float x;              // tree-line x of the row
    float cellX;          // where the name column starts
    int parentRow;        // row of the nearest shown ancestor, -1 when none
};

Outline::Outline()
{
    mBackground = GUIDraw::createTexture("outlinebackground.tga", 1, 1);
    mVertical = GUIDraw::createTexture("outlinevertical.tga");
    mHorizontal = GUIDraw::createTexture("outlinehorizontal.tga");
    mHorizontalNoRoot = GUIDraw::createTexture("outlinehorizontalnoroot.tga");
    mGroupOpen = GUIDraw::createTexture("outlinegroupopen.tga");
    mGroupClosed = GUIDraw::createTexture("outlinegroupclosed.tga");
    mHighlight = GUIDraw::createTexture("outlinehighlight.tga", 0, 0);
    mHighlightEmpty = GUIDraw::createTexture("outlinehighlightempty.tga");
    mHighlightHover = GUIDraw::createTexture("outlinehighlighthover.tga");
    mSeparator = GUIDraw::createTexture("outlineseparator.tga");
    mColumn = GUIDraw::createTexture("outlinecolumn.tga");
    mVisible = GUIDraw::createTexture("outlinevisibility.tga");
    mHidden = GUIDraw::createTexture("outlinevisibilityhidden.tga");
    mLockIcon = GUIDraw::createTexture("outlinelockicon.tga");
    mUnlockIcon = GUIDraw::createTexture("outlineunlockicon.tga");
    mCheckbox = GUIDraw::createIcon("checkbox.tga");
    mCheckboxChecked = GUIDraw::createIcon("checkboxchecked.tga");
    mCheckboxHover = GUIDraw::createIcon("checkboxhover.tga");
    mCheckboxHoverChecked = GUIDraw::createIcon("checkboxhoverchecked.tga");
    mCheckboxPress = GUIDraw::createIcon("checkboxpress.tga");
    mCheckboxPressChecked = GUIDraw::createIcon("checkboxpresschecked.tga");
    mButton = GUIDraw::createTexture("button.tga");
    mButtonHover = GUIDraw::createTexture("buttonhover.tga");
    mButtonPressed = GUIDraw::createTexture("buttonpressed.tga");
    mListArrow = GUIDraw::createIcon("listboxarrow.tga");
    // The background picture is two rows tall, so a 32-point texture gives 16-point rows. Without
    // the texture the row height stays as it was.
    if (mBackground && mBackground->pointHeight() > 0.0f)
        mRowHeight = mBackground->pointHeight() * 0.5f;
    // One level of indentation is as wide as the vertical tree line, so lines and connectors of
    // nested levels join up.
    if (mVertical && mVertical->pointWidth() > 0.0f)
        mIndent = mVertical->pointWidth();

    // A single text box serves all cells. It stays a hidden child until animateBy shows it over
    // the cell to be renamed.
    mRenameBox = new TextBox();
    mRenameBox->setHidden(true);
    mRenameBox->trackValue(mRenameText);
    // Change, cancel and enter all end in onRename, which ignores calls made while the box is
    // hidden.
    mRenameBox->changeCallback = ControlCallback(&Outline::onRename, this);
    mRenameBox->cancelCallback = ControlCallback(&Outline::onRename, this);
    mRenameBox->enterCallback = ControlCallback(&Outline::onRename, this);
    add(SmartReference<Control>(mRenameBox.get()));

    // Column 0 holds the names. Indentation, the child count and setName are tied to that index.
    Column name;
    name.name = "Name";
    columns.push_back(name);
}

Outline::~Outline() = default;

float Outline::iconWidth(const GUITexture* texture) const { return texture ? texture->pointWidth() : 0.0f; }

// Room the toggle columns take at the right edge, plus extra.
float Outline::toggleMargin(float extra) const
{
    float m = 0.0f;
    if (showVisibilityColumn)
        m += iconWidth(mVisible.get());
    if (showLockColumn)
        m += iconWidth(mLockIcon.get());
    // The extra goes too when no toggle column is shown, so the cells may then use the full width.
    return (showVisibilityColumn || showLockColumn) ? m + extra : 0.0f;
}

// ---- Traversal ----

// Pre-order walk of the shown rows below entry (entry included). visit(RowVisit) returns
// false to stop descending into that entry. Returns the rows the subtree shows.
template <typename F>
int Outline::walkRows(const Entry& entry, const Entry* parent, bool last, int row, float x, float cellX, int parentRow,
                      F&& visit)
{
    const bool isRoot = parent == nullptr;
    // A filter turns the tree into a flat list without its root. An entry without a row can still
    // show its children.
    const bool drawn = !entry.hiddenRow && !(isRoot && filtered);
    RowVisit v{entry, parent, last, drawn ? row : -1, x, cellX, parentRow};
    // Answering false leaves the skipped subtree out of the count, so rows visited later would be
    // numbered too low. find is the one visitor that does so, and once it has its row it ignores
    // the rest.
    if (!visit(v))
        return drawn ? 1 : 0;
    int rows = drawn ? 1 : 0;
    if (!childrenShown(entry))
        return rows;
    // Only a drawn entry in an unfiltered tree indents its children; below an entry without a row
    // they stay at its level.
    const bool moves = drawn && !filtered;
    const float childX = moves ? x + mIndent : x;
    const float childCellX = moves ? cellX + mIndent : cellX;
    // An entry without a row passes on its own parent row, so tree lines reach the nearest
    // ancestor that can be seen.
    const int childParentRow = drawn ? row : parentRow;
    for (unsigned i = 0; i < entry.childCount; ++i) {
        Entry child;
        getChild(entry, i, child);
        // rows holds what this subtree has used so far, this entry included. If the entry is on
        // row 0 and its first child shows three rows (1 to 3), the second child starts at 0 + 4 =
        // 4.
        rows += walkRows(child, &entry, i + 1 == entry.childCount, row + rows, childX, childCellX, childParentRow, visit);
    }
    return rows;
}

template <typename F>
void Outline::walkShown(F&& visit)
{
    Entry root;
    if (!getRoot(root))
        return;
    const float x = rootDrawn(root) ? 0.0f : -1.0f;
    walkRows(root, nullptr, true, 0, x, mIndent, -1, visit);
}

// Adds the rows of a subtree to n and returns the sum. It uses the same childrenShown test as
// walkRows, and the two must stay in step or the height will not match the rows drawn.
int Outline::countTraverse(const Entry& entry, int n)
{
    n += entry.hiddenRow ? 0 : 1;
    if (!childrenShown(entry))
        return n;
    for (unsigned i = 0; i < entry.childCount; ++i) {
        Entry child;
        getChild(entry, i, child);
        n = countTraverse(child, n);
    }
    return n;
}

// Counts the rows anew, as entries may have changed since the last animation step. A resize is
// asked for only when the number differs and autoResize is on.
void Outline::refreshRowCount()
{
    Entry root;
    int n = 0;
    if (getRoot(root)) {
        n = countTraverse(root, 0);
        if (!rootDrawn(root) && !root.hiddenRow)
            --n;  // a filtered root takes no row
    }
    if (n != mRowCount) {
        mRowCount = n;
        if (autoResize)
            checkResize();
    }
}

void Outline::filterTraverse(const Entry& root, std::vector<Entry>& out)
{
    (void)root;
    // Entries without a row are left out but still walked, as their children may have rows.
    walkShown([&](const RowVisit& v) {
        if (v.row >= 0) {
            out.push_back(v.entry);
            out.back().text = nullptr;  // not kept alive past this walk
        }
        return true;
    });
}

std::vector<Outline::ShownRow> Outline::getShownRows()
{
    std::vector<ShownRow> rows;
    walkShown([&](const RowVisit& v) {
        if (v.row >= 0) {
            rows.push_back({v.entry, v.row, v.x, v.cellX});
            rows.back().entry.text = nullptr;
        }
        return true;
    });
    return rows;
}

// Looks for the entry among the shown rows and returns the one before it. For the first row, or an
// entry that is not shown, it returns false and leaves out alone.
bool Outline::neighborUp(const Entry& entry, Entry& out)
{
    Entry root;
    if (!getRoot(root))
        return false;
    std::vector<Entry> rows;
    filterTraverse(root, rows);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].sameItem(entry)) {
            if (i == 0)
                return false;
            out = rows[i - 1];
            return true;
        }
    return false;
}

bool Outline::neighborDown(const Entry& entry, Entry& out)
{
    Entry root;
    if (!getRoot(root))
        return false;
    std::vector<Entry> rows;
    filterTraverse(root, rows);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].sameItem(entry)) {
            if (i + 1 >= rows.size())
                return false;
            out = rows[i + 1];
            return true;
        }
    return false;
}

// Counts the entries met before target in pre-order, or returns -1 if it is not found. With
// visibleOnly, children that are not shown are skipped; without it collapsed branches count too,
// which gives generateTraversalOrdering a position for each entry.
int Outline::getTraversalIndex(const Entry& target, const Entry& root, bool visibleOnly)
{
    int position = 0;
    bool found = false;
    std::function<void(const Entry&)> walk = [&](const Entry& e) {
        if (found)
            return;
        if (e.sameItem(target)) {
            found = true;
            return;
        }
        ++position;
        if (visibleOnly && !childrenShown(e))
            return;
        for (unsigned i = 0; i < e.childCount && !found; ++i) {
            Entry child;
            getChild(e, i, child);
            walk(child);
        }
    };
    walk(root);
    if (!found)
        return -1;
    // A root that takes no row was counted all the same. In a filtered tree with children A and B,
    // B is found at position 2 and so gets row 1; the root itself gets -1, like an entry that was
    // not found.
    if (visibleOnly && (root.hiddenRow || filtered))
        --position;
    return position;
}

// Follows the parent links upward from entry. An entry is not its own ancestor, so callers that
// care compare with sameItem as well.
bool Outline::isAncestor(const Entry& ancestor, const Entry& entry)
{
    Entry current = entry, parent;
    // A model whose parent links loop must not hang the GUI: a tree deeper than this
    // is not a tree.
    for (int depth = 0; depth < 4096 && getParent(current, parent); ++depth) {
        if (parent.sameItem(ancestor))
            return true;
        current = parent;
    }
    return false;
}

// Position of child among its parent's children, compared with sameItem, or -1 if it is not there.
int Outline::childIndex(const Entry& parent, const Entry& child)
{
    for (unsigned i = 0; i < parent.childCount; ++i) {
        Entry c;
        if (getChild(parent, i, c) && c.sameItem(child))
            return int(i);
    }
    return -1;
}

// ---- Columns ----

void Outline::arrangeColumns()
{
    // Every column starts at its minimum width, and total sums those that are not hidden.
    int total = 0;
    for (Column& c : columns) {
        c.width = c.minWidth;
        if (!c.hidden)
            total += c.minWidth;
    }
    float available = getBounds().getWidth();
    if (showVisibilityColumn)
        available -= iconWidth(mVisible.get()) + 3.0f;
    if (showLockColumn)
        available -= iconWidth(mLockIcon.get()) + 6.0f;
    // Columns are dropped from the right until the rest fit. With 120 points available and
    // minimums of 100 and 50, the second one goes and the first stays.
    for (size_t i = columns.size(); i-- > 0 && available < float(total);) {
        columns[i].width = 0;
        if (!columns[i].hidden)
            total -= columns[i].minWidth;
    }
    const float spare = std::max(0.0f, available - float(total));
    // The small start value keeps the division below from failing when all weights are zero.
    float weightSum = 0.001f;
    bool anyKept = false;
    for (const Column& c : columns)
        if (c.shown())
            weightSum += c.weight, anyKept = true;
    if (!anyKept)
        return;
    int x = 0;
    for (Column& c : columns) {
        if (c.shown()) {
            // Spare room is shared by weight and cut to whole points. With 300 available, minimums
            // 100 and 50 and weights 1 and 0, the spare 150 gives the first column 100 + 149 =
            // 249, and the second starts there.
            c.width = c.minWidth + int(c.weight * spare / weightSum);
            c.x = x;
            x += c.width;
        } else {
            // A column that is not shown takes no width but still gets the running x, the same as
            // the next shown one. The lookup in find depends on that.
            c.width = 0;
            c.x = x;
        }
    }
}

// ---- Cells ----

bool Outline::getCell(const Entry& entry, CellData& cell, int, bool, bool)
{
    // Gives the same name cell whatever the column is, with a null text turned into an empty
    // string.
    cell.kind = CellText;
    cell.text = entry.text ? entry.text : "";
    cell.icon = entry.icon;
    cell.iconColor = entry.iconColor;
    return true;
}

// Only the name column can be changed here; text for other columns is ignored.
void Outline::setText(const Entry& entry, int column, const char* text)
{
    if (column == 0)
        setName(entry, text);
}

// These four do nothing as written, so edits and clicks have no effect. As the menu stays empty,
// selectAt does not open one either.
void Outline::setName(const Entry&, const char*) {}
void Outline::cellClicked(const Entry&, unsigned) {}
void Outline::setNumber(const Entry&, int, float) {}
void Outline::populateItemEditMenu(Entry&, int, Menu*) {}

// Cells of these kinds act on a click instead of selecting the row. mouseDown uses the answer to
// choose between the two.
bool Outline::canEditCellOnClick(const CellData& cell)
{
    return (cell.kind == CellMenu || cell.kind == CellButton || cell.kind == CellCheckBox) && !cell.readOnly;
}

void Outline::makeCheckbox(CellData& cell, bool checked, bool hover, bool pressed, bool enabled) const
{
    cell.kind = CellCheckBox;
    cell.readOnly = !enabled;
    // A disabled box keeps the plain picture even under the pointer, so it does not look
    // clickable.
    if (!hover || !enabled)
        cell.icon = checked ? mCheckboxChecked.get() : mCheckbox.get();
    else if (!pressed)
        cell.icon = checked ? mCheckboxHoverChecked.get() : mCheckboxHover.get();
    else  // the press previews the new state
        cell.icon = checked ? mCheckboxPress.get() : mCheckboxPressChecked.get();
}

void Outline::makeGearMenu(CellData& cell, bool hover, bool, bool enabled) const
{
    cell.kind = CellMenu;
    cell.icon = mGear.get();
    // The icon is drawn at half brightness until the pointer is over it; the alpha already in the
    // cell is kept.
    const float v = hover ? 1.0f : 0.5f;
    cell.iconColor = vec4(v, v, v, cell.iconColor.w);
    cell.readOnly = !enabled;
}

void Outline::makeNumber(CellData& cell, float value, const char* format, bool editable)
{
    char buffer[128];
    // The format must take exactly one double. Longer results are cut to 127 characters.
    std::snprintf(buffer, sizeof buffer, format ? format : "%g", double(value));
    cell.text = buffer;
    // A cell that is not editable keeps the kind it had, so onRename will not treat its text as a
    // number.
    if (editable)
        cell.kind = CellNumber;
}

// ---- Control ----

void Outline::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    if (mBackground)
        getBounds().tileTexCoord(mBackground->pointWidth(), mBackground->pointHeight(), 0);
    // Column widths depend on the control's width, so they are worked out again after each change
    // of bounds.
    arrangeColumns();
}

void Outline::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    stretchX = stretchY = true;
    // Uses the count cached by refreshRowCount: ten rows and a header at 16 points give 176.
    height = float(mRowCount + (showHeader ? 1 : 0)) * mRowHeight;
}

SmartReference<TooltipString> Outline::getTooltip() const
{
    return mHoverTooltip ? mHoverTooltip : Control::getTooltip();
}

void Outline::setFocused(bool focused)
{
    // getFocused has to be read before Control::setFocused changes it. The flag marks the click
    // that brought the focus, so selectAt does not start a rename from it; mouseUp clears it.
    mJustFocused = focused && !getFocused();
    Control::setFocused(focused);
}

void Outline::setMouseOver(bool over)
{
    if (!over)
        mHoverRow = -1;
    Control::setMouseOver(over);
}

void Outline::globalInputKey(const Input& input)
{
    // Toggle-select follows the platform's habit: Ctrl on Linux.
    mCommandHeld = input.isControlModDown(true);
    // With both keys down the toggle key wins and no range is selected.
    mShiftHeld = input.isShiftModDown(true) && !mCommandHeld;
}

void Outline::animateSelf() { animateBy(AppClock::Step); }

void Outline::animateBy(float step)
{
    // A negative delay means that no rename is waiting. If the focus is gone when the time runs
    // out, the rename is dropped without showing the box.
    if (mRenameDelay >= 0.0f) {
        mRenameDelay -= step;
        if (mRenameDelay < 0.0f && getFocused()) {
            mRenameBox->setHidden(false);
            // The box takes over the cell's text before it gets the focus, so that selectAll
            // covers the new text.
            mRenameBox->valueToText();
            GUI::setFocus(SmartReference<Control>(mRenameBox.get()), SmartReference<Control>(this));
            mRenameBox->selectAll();
        }
    }
    refreshRowCount();
}

// ---- Hit test ----

Outline::Hit Outline::find(float x, float y, Entry& entry, float* rowFraction, float* indentX, int* row, int* column)
{
    // x and y are copies, so callers keep their own coordinates and may pass them to another
    // method that converts them again.
    makeLocalSpace(x, y);
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    if (x < 0.0f || y < 0.0f || x > W || y > H)
        return HitNothing;
    // Counts rows downward from the top edge. With a height of 200, 16-point rows and a header, y
    // = 170 gives 1.875: row 0 after the header is taken off, and a row fraction of 0.875, in the
    // lower half.
    const float down = (H - y) / mRowHeight;
    const int r = int(down) - (showHeader ? 1 : 0);
    // Counts the columns that start left of the point. For starts at 0, 100 (hidden), 100 and 250,
    // a point at 120 counts three and gives index 2, the shown one of the pair. Left of all
    // columns it gives -1.
    const auto columnAt = [&](float px) {
        int n = 0;
        for (const Column& c : columns)
            if (float(c.x) < px)
                ++n;
        return n - 1;
    };
    if (r < 0 && showHeader) {
        if (column)
            *column = columnAt(x);
        if (row)
            *row = -1;
        return HitHeader;
    }
    bool found = false;
    float foundIndent = 0.0f;
    walkShown([&](const RowVisit& v) {
        // Once the row is known each further visit is refused, so the remaining branches are not
        // descended into.
        if (found)
            return false;
        if (v.row == r) {
            entry = v.entry;
            foundIndent = v.cellX;
            found = true;
            return false;
        }
        return true;
    });
    if (!found)
        return HitNothing;
    if (rowFraction)
        *rowFraction = down - std::floor(down);
    if (indentX)
        *indentX = foundIndent;
    if (row)
        *row = r;
    // Left of the name, only the last stretch, one row height wide, counts as the expander. entry
    // is already filled in here even when the answer is HitNothing.
    if (x <= foundIndent) {
        if (column)
            *column = -1;
        return x > foundIndent - mRowHeight ? HitExpander : HitNothing;
    }
    float right = W;
    if (showVisibilityColumn) {
        right -= iconWidth(mVisible.get()) + 2.0f;
        // The two toggle results leave column untouched, so callers set it to -1 beforehand.
        if (x > right)
            return HitVisibility;
    }
    if (showLockColumn && x > right - (iconWidth(mLockIcon.get()) + 4.0f))
        return HitLock;
    const int c = columnAt(x);
    if (column)
        *column = c;
    CellData cell;
    // The icon is a zone of its own because mouseDrag always treats it as a drop beside the entry,
    // not into it.
    if (c >= 0 && getCell(entry, cell, c, false, false) && cell.icon && x < foundIndent + iconWidth(cell.icon))
        return HitIcon;
    return HitCell;
}

// ---- Mouse ----

void Outline::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    // The pressed cell is the one last hovered. The drag position starts out equal to it, so
    // drawCells shows the cell pressed before the pointer moves.
    mPressRow = mDragRow = mHoverRow;
    mPressColumn = mDragColumn = mHoverColumn;
    mEditableCellPressed = false;
    Control::mouseDown(button, x, y, input);
    if (button != Input::LMB)
        return;
    Entry entry;
    int column = -1;
    switch (find(x, y, entry, nullptr, nullptr, nullptr, &column)) {
    case HitExpander:
        setCollapsed(entry, !entry.collapsed);
        mDragBlocked = true;
        break;
    case HitVisibility:
        // Keeps the new state, so that mouseDrag can give it to the other rows whose visibility
        // icon the pointer crosses.
        mPaintVisible = !entry.visible;
        setVisible(entry, mPaintVisible);
        mDragBlocked = true;
        mClickSelectPending = false;
        break;
    case HitLock:
        setLocked(entry, !entry.locked);
        mDragBlocked = true;
        break;
    case HitHeader:
        break;
    default: {
        CellData cell;
        // The check of userData keeps getCell from being asked about an empty entry when the press
        // hit no row.
        mEditableCellPressed = mHoverColumn >= 0 && entry.userData != 0 &&
                               getCell(entry, cell, mHoverColumn, true, false) && canEditCellOnClick(cell);
        mDragBlocked = mEditableCellPressed;
        // Selecting is put off, as the same press may turn into a drag of the entries already
        // selected.
        mClickSelectPending = !mEditableCellPressed;
        // Kept unconverted, because selectAt and find do the conversion themselves.
        mPressX = x, mPressY = y;
        break;
    }
    }
}

void Outline::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseDrag(button, x, y, dx, dy, input);
    Entry entry;
    float fraction = 0.0f;
    int row = -1, column = -1;
    const Hit hit = find(x, y, entry, &fraction, nullptr, &row, &column);
    mDragRow = row, mDragColumn = column;
    if (button != Input::LMB)
        return;
    // Moving with the button down means no rename is wanted, so a waiting one is called off.
    mRenameDelay = -1.0f;
    if (hit == HitVisibility)
        setVisible(entry, mPaintVisible);
    if (mClickSelectPending) {
        // The first movement settles the pending press: the pressed entry is selected if need be,
        // and dragging stays blocked when there was nothing to select.
        mClickSelectPending = false;
        mDragBlocked = !selectAt(mPressX, mPressY, true);
    }
    if (mDragBlocked || getSelectedCount() == 0)
        return;
    if (dragCallback)
        dragCallback(x, y);
    // Cleared on each move, so that every early return below leaves no target and a release there
    // drops nothing.
    mDropTarget = Entry();
    if (hit == HitNothing) {
        if (!getRoot(mDropTarget))
            return;
        // Away from any row the drop goes to the end of the root's children.
        mDropMode = DropAppend;
    } else if (hit == HitHeader) {
        return;
    } else {
        mDropTarget = entry;
        // The expander, the icon and a leaf cannot take a drop inside, so the half of the row
        // decides: the fraction grows downward, and below 0.5 means the upper half. Elsewhere the
        // entry becomes the new parent.
        if (hit == HitExpander || hit == HitIcon || entry.leaf)
            mDropMode = fraction < 0.5f ? DropBefore : DropAfter;
        else
            mDropMode = DropInto;
    }
    Entry targetParent;
    const bool targetHasParent = getParent(mDropTarget, targetParent);
    const unsigned n = getSelectedCount();
    for (unsigned i = 0; i < n; ++i) {
        Entry s;
        if (!getSelected(s, i))
            continue;
        // One selected entry that may not go there cancels the drop for the whole selection.
        bool bad = s.sameItem(mDropTarget) || s.notDraggable;
        if (!bad && s.reorderOnly) {
            Entry sp;
            const bool sHasParent = getParent(s, sp);
            // Into and append make the target the new parent; before and after keep the
            // target's parent.
            const bool sibling = mDropMode == DropBefore || mDropMode == DropAfter;
            const uint64_t newParent = sibling ? (targetHasParent ? targetParent.userData : 0) : mDropTarget.userData;
            // A reorderOnly entry must keep its parent. If the parent's userData is 7, dropping
            // before a sibling under 7 is accepted, while dropping into an entry with userData 9
            // is not. An entry without a parent counts as 0.
            bad = (sHasParent ? sp.userData : 0) != newParent;
        }
        if (bad) {
            mDropTarget = Entry();
            return;
        }
    }
}

void Outline::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseUp(button, x, y, input);
    if (button != Input::LMB)
        return;
    SmartReference<Control> self(this);  // the model may rebuild the panel holding us
    // userData 0 stands for no target; mouseDrag leaves it that way when a drop is refused.
    if (mDropTarget.userData != 0) {
        runDrop();
        mDropTarget = Entry();
    } else if (mClickSelectPending ||
               (mEditableCellPressed && mDragRow == mPressRow && mDragColumn == mPressColumn)) {
        // A plain click is carried out at the place of the press. An editable cell reacts only if
        // the pointer is still over it, so moving off before the release cancels the click.
        selectAt(mPressX, mPressY, false);
    }
    mClickSelectPending = mEditableCellPressed = false;
    mDragBlocked = false;
    mJustFocused = false;
    mPressRow = mPressColumn = mDragRow = mDragColumn = -1;
    if (releaseCallback)
        releaseCallback(x, y);
}

void Outline::mouseMove(float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseMove(x, y, dx, dy, input);
    // A move without a button ends any pressed look that drawCells derives from these fields.
    mDragRow = mDragColumn = mPressRow = -1;
    Entry entry;
    int row = -1, column = -1;
    const Hit hit = find(x, y, entry, nullptr, nullptr, &row, &column);
    // The header has a hover column but no hover row, so no row is highlighted while column
    // tooltips still work.
    mHoverRow = (hit == HitNothing || hit == HitHeader) ? -1 : row;
    mHoverColumn = column;
    std::string tip;
    if ((hit == HitCell || hit == HitIcon) && column >= 0) {
        CellData cell;
        if (getCell(entry, cell, column, true, false))
            tip = cell.tooltip;
    }
    // The cell's own tooltip comes first; the column's is used when the cell has none, and over
    // the header.
    if (tip.empty() && (hit == HitCell || hit == HitIcon || hit == HitHeader) && column >= 0 &&
        column < int(columns.size()))
        tip = columns[size_t(column)].tooltip;
    if (tip.empty())
        mHoverTooltip = nullptr;
    else if (!mHoverTooltip || tip != mHoverTooltip->getText())
        mHoverTooltip = new TooltipString(tip.c_str(), true);
}

// ---- Selection ----

bool Outline::selectAt(float x, float y, bool drag)
{
    // Does the work of a click, or with drag set prepares the selection for a drag. The result
    // tells mouseDrag whether there is an entry to drag.
    Entry entry;
    float indentX = 0.0f;
    int row = -1, column = -1;
    const Hit hit = find(x, y, entry, nullptr, &indentX, &row, &column);
    {
        // find answers HitNothing both outside the control and on its empty area. This check
        // separates them, so only a click on the empty area clears the selection.
        float lx = x, ly = y;
        makeLocalSpace(lx, ly);
        if (!getBounds().containsLocal(lx, ly))
            return false;
    }
    if (hit == HitNothing) {
        deselectAll();
        return false;
    }
    if (hit != HitIcon && hit != HitCell)
        return false;
    CellData cell;
    if (column < 0 || !getCell(entry, cell, column, mHoverRow == row, true))
        return false;
    // Dragging an entry that is already selected keeps the whole selection, so several entries can
    // be moved at once.
    if (drag && entry.selected)
        return true;
    // The press was on a menu, button or checkbox cell: act on it and leave the selection as it
    // is.
    if (mEditableCellPressed && !drag) {
        if (cell.kind == CellMenu) {
            if (!mItemMenu)
                mItemMenu = new ContextMenu();
            mItemMenu->clearItems();
            populateItemEditMenu(entry, column, mItemMenu.get());
            if (mItemMenu->getItemCount() > 0)
                showItemMenu(row, column);
        } else if (cell.kind == CellButton || cell.kind == CellCheckBox) {
            cellClicked(entry, unsigned(column));
        }
        return true;
    }
    // Taken from the entry as it was before the click, since the rename below is meant for a click
    // on an entry selected earlier.
    const bool wasSelected = entry.selected;
    if (mShiftHeld)
        selectRange(entry);
    else
        select(entry, mCommandHeld, true);
    if (!drag && wasSelected && (cell.kind == CellText || cell.kind == CellNumber) && !mJustFocused &&
        renameEnabled && !cell.readOnly && !entry.notRenamable)
        startRename(row, column, indentX, entry);
    return true;
}

void Outline::selectRange(const Entry& entry)
{
    // The clicked entry is selected first, so that the walk below meets it as one end of the
    // range.
    select(entry, true, false);
    Entry root;
    if (!getRoot(root))
        return;
    std::vector<Entry> pending;
    bool started = false;
    std::function<void(const Entry&)> walk = [&](const Entry& e) {
        // Entries met after a selected one wait in pending and are selected only when another
        // selected one follows. With A selected and D clicked, B and C are filled in at D; E is
        // left waiting and is dropped when the walk ends.
        if (e.selected) {
            for (const Entry& p : pending)
                select(p, true, false);
            pending.clear();
            started = true;
        } else if (started && !e.hiddenRow) {
            pending.push_back(e);
            pending.back().text = nullptr;
        }
        if (e.collapsed)
            return;
        for (unsigned i = 0; i < e.childCount; ++i) {
            Entry child;
            getChild(e, i, child);
            walk(child);
        }
    };
    walk(root);
}

// ---- Drop ----

std::vector<Outline::Entry> Outline::getFilteredSelection()
{
    // Entries to move in a drop, without those that are carried along anyway and those that would
    // end up inside themselves.
    std::vector<Entry> selected, out;
    const unsigned n = getSelectedCount();
    for (unsigned i = 0; i < n; ++i) {
        Entry e;
        if (getSelected(e, i)) {
            e.text = nullptr;
            selected.push_back(e);
        }
    }
    Entry targetParent;
    const bool sibling = mDropMode == DropBefore || mDropMode == DropAfter;
    const bool hasTargetParent = sibling && getParent(mDropTarget, targetParent);
    for (const Entry& e : selected) {
        // If a folder and an entry in it are both selected, only the folder is moved; moving both
        // would pull the entry out of it.
        bool underSelected = false;
        for (const Entry& other : selected)
            if (!other.sameItem(e) && isAncestor(other, e))
                underSelected = true;
        if (underSelected)
            continue;
        if (!sibling && isAncestor(e, mDropTarget))
            continue;
        // For a drop beside the target the new parent is the target's parent, so that one must not
        // be the moved entry or lie below it.
        if (sibling && hasTargetParent && (e.sameItem(targetParent) || isAncestor(e, targetParent)))
            continue;
        out.push_back(e);
    }
    return out;
}

std::vector<std::pair<unsigned, unsigned>> Outline::generateTraversalOrdering(const std::vector<Entry>& list)
{
    std::vector<std::pair<unsigned, unsigned>> order;
    Entry root;
    const bool hasRoot = getRoot(root);
    // Pairs each list index with its place in the whole tree, so a drop keeps tree order and not
    // the order of selection. An entry that is not found gives -1, which as unsigned is the
    // largest value and sorts last.
    for (unsigned i = 0; i < list.size(); ++i)
        order.emplace_back(i, hasRoot ? unsigned(getTraversalIndex(list[i], root, false)) : ~0u);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return order;
}

void Outline::runDrop()
{
    const std::vector<Entry> list = getFilteredSelection();
    const auto order = generateTraversalOrdering(list);
    // A copy, so the target stays the same while the model changes under the loop.
    const Entry target = mDropTarget;
    for (unsigned k = 0; k < order.size(); ++k) {
        const Entry& m = list[order[k].first];
        if (mDropMode == DropInto) {
            // k serves as the index, so the entries become the first children of the target in
            // their tree order.
            addChild(target, m, k);
        } else if (mDropMode == DropAppend) {
            addChild(target, m, ~0u);
        } else {
            Entry p;
            // Parent and positions are read again in each round, because the move before may have
            // shifted them.
            if (!getParent(target, p) || p.childCount == 0)
                continue;
            const int it = childIndex(p, target);
            if (it < 0)
                continue;
            const int found = childIndex(p, m);
            // An entry coming from another parent gets the largest unsigned value and so counts as
            // lying behind the target.
            const unsigned ti = unsigned(it), mi = found < 0 ? ~0u : unsigned(found);
            unsigned index;
            // The index counts the children without the moved entry, so it is one lower if that
            // entry stood in front. Among A B C D, moving A before D gives 3 - 1 = 2. Moving A
            // after C gives 2 + 0 = 2, while an outside entry dropped after C gets 2 + 0 + 1 = 3.
            // For after, k puts each further entry behind the previous one.
            if (mDropMode == DropBefore)
                index = ti - (mi < ti ? 1u : 0u);
            else
                index = ti + k + (ti < mi ? 1u : 0u);
            addChild(p, m, index);
        }
    }
}

// ---- Keyboard ----

bool Outline::focusedInputKey(const Input& input)
{
    // Without a selection the key is left to others. The arrow keys below count as handled even
    // when there is nowhere to go.
    if (getSelectedCount() == 0)
        return false;
    Entry first;
    if (!getSelected(first, 0))
        return false;
    // Left closes the parent and selects it, as the first selected entry would otherwise vanish
    // from view.
    if (input.hasNewShortcut(kLeft, false, false, true)) {
        Entry parent;
        if (getParent(first, parent)) {
            setCollapsed(parent, true);
            select(parent, false, false);
            scrollToSelection();
        }
        return true;
    }
    // Right selects the first child, even one in a collapsed entry; inside a ScrollBox,
    // scrollToSelection then opens the entry.
    if (input.hasNewShortcut(kRight, false, false, true)) {
        Entry child;
        if (first.childCount > 0 && getChild(first, 0, child)) {
            select(child, false, false);
            scrollToSelection();
        }
        return true;
    }
    const bool up = input.hasNewShortcut(kOutlineUp, false, false, true);
    if (up || input.hasNewShortcut(kOutlineDown, false, false, true)) {
        Entry next;
        if (up ? neighborUp(first, next) : neighborDown(first, next))
            select(next, false, false);
        scrollToSelection();
        return true;
    }
    return false;
}

void Outline::scrollToSelection()
{
    // Does nothing unless the direct parent is a ScrollBox; in that case the ancestors are not
    // opened either.
    ScrollBox* box = dynamic_cast<ScrollBox*>(Control::getParent());
    const unsigned n = getSelectedCount();
    Entry root;
    if (!box || n == 0 || !getRoot(root))
        return;
    for (unsigned i = 0; i < n; ++i) {
        Entry e, current, parent;
        if (!getSelected(e, i))
            continue;
        current = e;
        // Opens each collapsed ancestor, since an entry below a closed one has no row to scroll
        // to. The limit on the depth guards against looping parent links, as in isAncestor.
        for (int depth = 0; depth < 4096 && getParent(current, parent); ++depth) {
            if (parent.collapsed)
                setCollapsed(parent, false);
            current = parent;
        }
    }
    // Opening entries changes the number of rows, so the height is brought up to date before
    // scrolling. The root is read again, because the earlier copy may be out of date.
    refreshRowCount();
    if (!getRoot(root))
        return;
    int lo = -1, hi = -1, lastRow = -1;
    for (unsigned i = 0; i < n; ++i) {
        Entry e;
        if (!getSelected(e, i) || e.hiddenRow)
            continue;
        const int r = getTraversalIndex(e, root, true);
        if (r < 0)
            continue;
        // -1 marks that no row has been found yet, so the first one sets lo directly.
        lo = lo < 0 ? r : std::min(lo, r);
        hi = std::max(hi, r);
        lastRow = r;
    }
    if (lo < 0)
        return;
    const float header = showHeader ? mRowHeight : 0.0f;
    // Measured downward from the top of the content, unlike the drawing coordinates. Rows 3 to 5
    // with a header and 16-point rows span 16 + 48 = 64 to 16 + 80 + 16 = 112.
    float top = header + float(lo) * mRowHeight, bottom = header + float(hi) * mRowHeight + mRowHeight;
    const float view = box->getBounds().getHeight();
    // If the selection does not fit in the view, only the entry that comes last in the selection
    // is brought in.
    if (bottom - top > view) {
        top = header + float(lastRow) * mRowHeight;
        bottom = top + mRowHeight;
    }
    const float offset = box->getOffset();
    // Scrolls by the least amount: up to the top edge, down until the bottom edge fits, or not at
    // all when both are in view.
    if (top < offset)
        box->scrollTo(top);
    else if (bottom > offset + view)
        box->scrollTo(bottom - view);
}

// ---- Rename ----

void Outline::startRename(int row, int column, float indentX, const Entry& entry)
{
    // Only prepares the box and starts the delay; animateBy shows it later, unless a drag or a
    // loss of focus gets in between.
    mRenameColumn = column;
    mRenameDelay = kRenameDelay;
    CellData cell;
    if (column < 0 || column >= int(columns.size()) || !getCell(entry, cell, column, false, false)) {
        mRenameDelay = -1.0f;
        return;
    }
    mRenameText = cell.text;
    const Column& c = columns[size_t(column)];
    // The left edge follows the text: past the indentation in column 0 and past an icon. The 2
    // points to the left are added back in onRename.
    const float x0 = (column == 0 ? indentX : 0.0f) + float(c.x) + (cell.icon ? mRowHeight : 0.0f) - 2.0f;
    const float x1 = float(c.x + c.width) + 4.0f;
    // Top edge of the row. With a height of 200, 16-point rows and a header, row 2 gives 200 - 3 *
    // 16 = 152, and the box covers 136 to 152.
    const float y1 = getBounds().getHeight() - float((showHeader ? 1 : 0) + row) * mRowHeight;
    mRenameBox->setBounds(GUIRect(x0, y1 - mRowHeight, x1, y1));
    mRenameBox->trackValue(mRenameText);
}

// Hides the box and passes its text to the model. The entry is not remembered from startRename but
// looked up again under the box.
void Outline::onRename(Control*, void* user)
{
    Outline* self = static_cast<Outline*>(user);
    TextBox* box = self->mRenameBox.get();
    if (box->getHidden())
        return;
    SmartReference<Control> keep(self);
    // Hidden before the focus moves, so that a callback set off by losing the focus returns at the
    // check above and the text is not applied twice.
    box->setHidden(true);
    if (box->getFocused())
        GUI::setFocus(SmartReference<Control>(self), SmartReference<Control>(box));
    const GUIRect& b = box->getBounds();
    // Undoes the 2-point offset from startRename. find expects the coordinates that mouse events
    // carry, hence the conversion back.
    float x = b.getX0() + 2.0f, y = b.getCenterY();
    self->makeWorldSpace(x, y);
    Entry entry;
    int column = -1;
    self->find(x, y, entry, nullptr, nullptr, nullptr, &column);
    // The hit kind is not looked at: in column 0 without an icon the point lies on the edge of the
    // indentation, which find reports as the expander although it fills in the entry.
    if (entry.userData == 0)
        return;
    CellData cell;
    if (!self->getCell(entry, cell, self->mRenameColumn, false, false))
        return;
    const std::string text = box->getText();
    // strtof reads the leading number and gives 0 when there is none, so setNumber is called for
    // any text.
    if (cell.kind == CellNumber)
        self->setNumber(entry, self->mRenameColumn, std::strtof(text.c_str(), nullptr));
    else
        self->setText(entry, self->mRenameColumn, text.c_str());
}

// ---- Item menu ----

void Outline::showItemMenu(int row, int column)
{
    if (!mItemMenu || column < 0 || column >= int(columns.size()))
        return;
    const Column& c = columns[size_t(column)];
    float w = 0.0f, h = 0.0f;
    bool sx = false, sy = false;
    // The menu's width is needed first, since it is placed by its right edge.
    mItemMenu->getDesiredSize(w, h, sx, sy);
    const float rowBottom = getBounds().getHeight() - float((showHeader ? 1 : 0) + row + 1) * mRowHeight;
    // The menu hangs below the row with its right edge on the cell's; the menu keeps
    // itself inside the screen.
    mItemMenu->open(float(c.x + c.width) - w, rowBottom, this);
}

// ---- Drawing ----

void Outline::drawSelf() const
{
    const GUIRect& b = getBounds();
    const float W = b.getWidth(), H = b.getHeight();
    // From here on positions are relative to the control's own corner. popShift at the end has to
    // match this.
    pushShift(b.getX0(), b.getY0());
    if (mBackground) {
        GUIRect bg = GUIRect::fromXYWH(0.0f, 0.0f, W, H);
        bg.tileTexCoord(mBackground->pointWidth(), mBackground->pointHeight(), 0);
        drawImage(mBackground.get(), bg);
    }
    // A toggle that is off takes no room, so its column rule is not drawn either; the
    // lock's rule moves to the edge when it stands alone.
    if (mColumn) {
        const float cw = mColumn->pointWidth();
        if (showVisibilityColumn)
            drawImage(mColumn.get(), GUIRect::fromXYWH(W - iconWidth(mVisible.get()) - 4.0f, 0.0f, cw, H));
        if (showLockColumn) {
            // The lock icon sits one icon width further left when the visibility column takes the
            // edge.
            const float k = showVisibilityColumn ? 2.0f : 1.0f;
            drawImage(mColumn.get(), GUIRect::fromXYWH(W - k * iconWidth(mLockIcon.get()) - 6.0f, 0.0f, cw, H));
        }
    }
    const float header = showHeader ? mRowHeight : 0.0f;
    if (mHoverRow >= 0 && mHighlightHover) {
        const float top = H - header - float(mHoverRow) * mRowHeight;
        GUIDraw::frame(mHighlightHover.get(), GUIRect(0.0f, top - mRowHeight, W, top));
    }
    if (showHeader)
        drawHeader();
    Outline* self = const_cast<Outline*>(this);  // the model's queries are not const
    // The layers go in this order: tree lines, then connectors and highlights, then toggles, then
    // cells on top. The scissor ends before the toggle columns, so long names and highlights
    // cannot run into them.
    self->drawRows(0);
    // Scissors are world points.
    const GUIRect wb = getWorldBounds();
    GUIDraw::pushScissor(GUIRect(wb.getX0(), wb.getY0(), wb.getX1() - toggleMargin(8.0f), wb.getY1()), true);
    self->drawRows(1);
    GUIDraw::popScissor();
    self->drawRows(2);
    GUIDraw::pushScissor(GUIRect(wb.getX0(), wb.getY0(), wb.getX1() - toggleMargin(10.0f), wb.getY1()), true);
    for (size_t c = 0; c < columns.size(); ++c)
        if (columns[c].shown())
            self->drawCells(int(c));
    GUIDraw::popScissor();
    popShift();
}

void Outline::drawRows(int pass) const
{
    Outline* self = const_cast<Outline*>(this);
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    const float top = H - (showHeader ? mRowHeight : 0.0f);
    Entry root;
    if (!self->getRoot(root))
        return;
    const bool noRoot = !rootDrawn(root);
    const float firstWidth = columns.empty() ? W : float(columns[0].width);
    // Rows are placed downward from top, so the bottom of row r lies r + 1 row heights below it.
    self->walkShown([&](const RowVisit& v) {
        if (v.row < 0)
            return true;
        const float bottom = top - float(v.row + 1) * mRowHeight;
        if (pass == 0) {
            const bool parentDrawn = v.parent && v.parentRow >= 0;
            // The last child draws one line from the middle of its own row up to the bottom of its
            // parent's row, which serves all its siblings. This happens before the visibility
            // test, as the line can cross the view while its row lies outside.
            if (!filtered && v.last && parentDrawn && mVertical) {
                const float parentBottom = top - float(v.parentRow + 1) * mRowHeight;
                drawImage(mVertical.get(), GUIRect(v.x, bottom + mRowHeight * 0.5f, v.x + mIndent, parentBottom));
            }
            return true;
        }
        if (!GUIDraw::rectIsVisible(GUIRect(0.0f, bottom, W, bottom + mRowHeight)))
            return true;
        if (pass == 1) {
            if (!filtered) {
                const GUITexture* connector = v.entry.childCount > 0
                                                  ? (v.entry.collapsed ? mGroupClosed.get() : mGroupOpen.get())
                                                  : (noRoot && v.parentRow < 0 ? mHorizontalNoRoot.get() : mHorizontal.get());
                if (connector)
                    drawImage(connector, GUIRect::fromXYWH(v.x, bottom, connector->pointWidth(), connector->pointHeight()));
            }
            if (v.entry.selected) {
                // The empty variant shows that the selection does not have the keyboard focus.
                const GUITexture* hl = hasFocus(false) ? mHighlight.get() : mHighlightEmpty.get();
                GUIDraw::frame(hl, GUIRect(0.0f, bottom, firstWidth, bottom + mRowHeight));
            }
            CellData cell;
            if (mDropTarget.userData != 0 && v.entry.sameItem(mDropTarget) && mSeparator &&
                self->getCell(v.entry, cell, 0, false, false)) {
                const float sw = mSeparator->pointWidth(), sh = mSeparator->pointHeight();
                float cy = bottom;
                // The marker sits on the lower edge of the row for a drop after or into it, and on
                // the upper edge for one before it.
                if (mDropMode == DropBefore)
                    cy += mRowHeight;
                else if (mDropMode == DropAppend)
                    cy -= float(mRowCount - 1) * mRowHeight;
                float cx = v.x + mIndent - 2.0f;
                if (mDropMode == DropBefore || mDropMode == DropAfter)
                    cx -= v.entry.icon ? v.entry.icon->pointWidth() : 6.0f;
                if (cell.icon)
                    cx += cell.icon->pointWidth();
                drawImage(mSeparator.get(), GUIRect::fromXYWH(cx, cy - sh * 0.5f, sw, sh));
            }
            return true;
        }
        // Pass 2: the toggles.
        if (showVisibilityColumn) {
            const GUITexture* t = v.entry.visible ? mVisible.get() : mHidden.get();
            if (t) {
                // Centred in the row and rounded down to whole points.
                GUIRect r = GUIRect::fromXYWH(W - t->pointWidth() - 2.0f, bottom + std::floor((mRowHeight - t->pointHeight()) * 0.5f),
                                              t->pointWidth(), t->pointHeight());
                r.setColor(0.22f, 0.22f, 0.22f, 1.0f);
                drawImage(t, r);
            }
        }
        if (showLockColumn && mUnlockIcon) {
            const GUITexture* t = v.entry.locked ? mLockIcon.get() : mUnlockIcon.get();
            const float k = showVisibilityColumn ? 2.0f : 1.0f;
            const float uw = mUnlockIcon->pointWidth(), uh = mUnlockIcon->pointHeight();
            drawImage(t, GUIRect::fromXYWH(W - k * uw - 4.0f, bottom + std::floor((mRowHeight - uh) * 0.5f), uw, uh));
        }
        return true;
    });
    // Appending to a root that takes no row: the marker goes below the last row.
    if (pass == 1 && noRoot && mDropMode == DropAppend && mSeparator && mDropTarget.sameItem(root)) {
        // The visitor above is not called with a row for such a root, so its marker cannot be
        // drawn there.
        const float sh = mSeparator->pointHeight();
        const float bottom = top - float(mRowCount) * mRowHeight;
        drawImage(mSeparator.get(), GUIRect::fromXYWH(mIndent - 2.0f, bottom - sh * 0.5f, mSeparator->pointWidth(), sh));
    }
}

void Outline::drawCells(int column) const
{
    Outline* self = const_cast<Outline*>(this);
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    const float top = H - (showHeader ? mRowHeight : 0.0f);
    const Column& c = columns[size_t(column)];
    // Cells are drawn column by column, and each call walks the shown rows again.
    self->walkShown([&](const RowVisit& v) {
        if (v.row < 0)
            return true;
        const float bottom = top - float(v.row + 1) * mRowHeight;
        if (!GUIDraw::rectIsVisible(GUIRect(0.0f, bottom, W, bottom + mRowHeight)))
            return true;
        const bool hover = mHoverRow == v.row && mHoverColumn == column;
        // Press and drag position must both be this cell, so the pressed look goes away while the
        // pointer is dragged off it and returns when it comes back.
        const bool pressed = mPressRow == v.row && mDragRow == v.row && mPressColumn == column && mDragColumn == column;
        CellData cell;
        if (!self->getCell(v.entry, cell, column, hover, pressed))
            return true;
        // Only the first column is indented; the indentation is taken off its width, so the right
        // edge stays in place.
        const float ox = float(c.x) + (column == 0 ? v.cellX : 0.0f);
        const float width = float(c.width) - (column == 0 ? v.cellX : 0.0f);
        pushShift(ox, bottom);
        const Font& font = getFont();
        vec4 color = font.getColor();
        if (v.entry.selected && !cell.readOnly)
            color = vec4(1.0f, 1.0f, 1.0f, 1.0f);
        else if (mHoverRow == v.row && !cell.readOnly)
            color = vec4(0.9f, 0.9f, 0.9f, 1.0f);
        // A first component of -1 means that the cell sets no text colour. A set colour overrides
        // the ones for selection and hover.
        if (cell.textColor.x != -1.0f)
            color = cell.textColor;
        // Comes last, so dimming halves whatever colour was chosen above.
        if (v.entry.dimmed)
            color = vec4(color.x * 0.5f, color.y * 0.5f, color.z * 0.5f, 1.0f);
        std::string text = cell.text;
        // An entry named Props with a count of 3 is shown as "Props (3)". The suffix is only drawn
        // and never reaches the rename box.
        if (column == 0 && v.entry.count > 0)
            text += " (" + std::to_string(v.entry.count) + ")";
        Font f = font;
        f.setColor(color);
        if (cell.kind == CellButton) {
            drawInlineButton(width, text.c_str(), cell.icon, hover && !cell.readOnly, pressed && !cell.readOnly);
        } else if (cell.kind == CellMenu && !cell.icon) {
            const float aw = iconWidth(mListArrow.get());
            const float ax = column == 0 ? width - aw : width - 1.0f - aw;
            if (mListArrow)
                drawImage(mListArrow.get(), GUIRect::fromXYWH(ax, std::floor((mRowHeight - mListArrow->pointHeight()) * 0.5f), aw,
                                                              mListArrow->pointHeight()));
            // The text of a menu cell is aligned to the right, ending 2 points before the arrow. A
            // menu cell with an icon takes the next branch and has no arrow.
            printAt(f, text.c_str(), ax - 2.0f - f.getStringWidth(text.c_str()), 3.0f);
        } else if (cell.icon) {
            const float iw = cell.icon->pointWidth(), ih = cell.icon->pointHeight();
            float ix = column == 0 ? 0.0f : 1.0f;
            // An icon without text is centred, except in the name column, where it stays next to
            // the tree.
            if (column != 0 && text.empty())
                ix = std::floor((width - iw) * 0.5f);
            GUIRect r = GUIRect::fromXYWH(ix, column == 0 ? 0.0f : std::floor((mRowHeight - ih) * 0.5f), iw, ih);
            r.setColor(cell.iconColor);
            drawImage(cell.icon, r);
            printAt(f, text.c_str(), iw + 2.0f, 3.0f);
        } else {
            printAt(f, text.c_str(), 0.0f, 3.0f);
        }
        // Covers a read-only cell with the row background at half strength, so that it looks
        // faded. This needs straight alpha; premultiplied blending is restored right after, for
        // the cells that follow.
        if (cell.readOnly && mBackground) {
            GUIRect veil(0.0f, 0.0f, float(c.x + c.width) - ox, mRowHeight);
            veil.setColor(1.0f, 1.0f, 1.0f, 0.5f);
            GUIDraw::setBlend(GUIDraw::BlendStraight);
            drawImage(mBackground.get(), veil);
            GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
        }
        popShift();
        return true;
    });
}

void Outline::drawInlineButton(float width, const char* text, const GUITexture* icon, bool hover, bool pressed) const
{
    const GUITexture* frame = hover && pressed ? mButtonPressed.get() : hover ? mButtonHover.get() : mButton.get();
    GUIDraw::frame(frame, GUIRect::fromXYWH(2.0f, 1.0f, width - 4.0f, mRowHeight - 2.0f));
    const Font& font = getFont();
    const float tw = font.getStringWidth(text);
    const float gap = text && text[0] ? 4.0f : 0.0f;
    const float space = icon ? icon->pointWidth() + gap : 0.0f;
    // Centres icon and text as one block. With width 100, text 40 wide and an icon of 12 plus the
    // gap of 4, the text starts at 50 - 12 = 38 and the icon at 22, which leaves 22 points free on
    // both sides.
    const float tx = std::floor(width * 0.5f - (tw - space) * 0.5f);
    const float ty = std::floor(mRowHeight * 0.5f - font.getSize() * 0.5f + 1.0f);
    const vec4 color = hover && pressed ? Theme::textPressedColor : hover ? Theme::textHoverColor : font.getColor();
    Font f = font;
    f.setColor(color);
    printAt(f, text, tx, ty);
    if (icon) {
        GUIRect r = GUIRect::fromXYWH(tx - space, std::floor(mRowHeight * 0.5f - icon->pointHeight() * 0.5f), icon->pointWidth(),
                                      icon->pointHeight());
        r.setColor(color);
        drawImage(icon, r);
    }
}

void Outline::drawHeader() const
{
    const float H = getBounds().getHeight();
    const Font& font = getFont();
    const bool toggles = showLockColumn || showVisibilityColumn;
    // Finds the last shown column; its separator is drawn only if toggle columns follow it.
    size_t lastShown = columns.size();
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].shown())
            lastShown = i;
    float x = 0.0f;
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        if (!c.shown())
            continue;
        const float w = float(c.width);
        if (i != lastShown || toggles)
            GUIDraw::line(x + w, H - mRowHeight, x + w, H, 1.0f, 0.1f, 0.1f, 0.1f, 1.0f);
        float textX = 2.0f;
        if (c.icon) {
            const float iw = c.icon->pointWidth(), ih = c.icon->pointHeight();
            // An icon that stands alone is centred, one with a name starts 4 points in.
            const float ix = (c.name.empty() || c.iconOnly) ? x + std::floor((w - iw) * 0.5f) : x + 4.0f;
            drawImage(c.icon.get(), GUIRect::fromXYWH(ix, H - mRowHeight + std::floor((mRowHeight - ih) * 0.5f), iw, ih));
            // Turned back into an offset from the column's left edge, so that the name begins
            // where the icon ends.
            textX = ix - x + iw;
        }
        if (!c.iconOnly)
            printAt(font, c.name.c_str(), x + textX, H - mRowHeight + 3.0f);
        x += w;
    }
}

}  // namespace qorv
