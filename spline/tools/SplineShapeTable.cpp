/*
 * Turns the outline's questions about rows into lookups on the spline and its delegate, and the
 * user's edits into calls on them. A row travels as an Entry whose userData is decoded back to a
 * shape index at the start of nearly every method. Rows for children, parents and selected shapes
 * are all built by fillEntry, while getCell supplies what the three columns draw. Lists are shown
 * back to front, so getChild and addChild both have to reverse the spline's order. The delegate
 * and spline are looked up anew on each call, and without them the methods report failure or do
 * nothing.
 */
#include "spline/tools/SplineShapeTable.h"

#include "app/Input.h"
#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"
#include "gui/Menu.h"
#include "scene/History.h"
#include "spline/SplineBase.h"
#include "spline/tools/SplineDelegate.h"

#include <algorithm>
#include <cstdio>

namespace qorv {

namespace {

// Shape ids start at 2, so this value can't collide with one.
constexpr uint64_t kShapeTableRootId = 1;

// Gives the shape index behind a row, or -1 for the root and for an empty entry: userData 7 is
// shape 5, userData 1 is -1. The test comes before the subtraction because the value is unsigned
// and would wrap below 2.
int32_t shapeTableShapeOf(const Outline::Entry& entry)
{
    return entry.userData < 2 ? -1 : int32_t(entry.userData - 2);
}

} // namespace

// Loads the icons once for all rows and sets up the columns. Their order is fixed, since the other
// methods address them by number: 0 the name, 1 the boolean mode, 2 the symmetry switch.
SplineShapeTable::SplineShapeTable(SplineDelegate* d) : delegate(d)
{
    groupIcon = GUIDraw::createIcon("outlineicongroup.tga");
    shapeIcon = GUIDraw::createIcon("outlineiconshape.tga");
    const char* modes[3] = {"normal", "subtract", "intersect"};
    const char* forms[3] = {"", "hover", "click"};
    for (int m = 0; m < 3; ++m)
        for (int f = 0; f < 3; ++f) {
            // The first index follows the numeric value of the boolean mode, the second is plain,
            // hover or click. For m = 1 and f = 2 the name is splineboolsubtractclick.tga.
            const std::string name = std::string("splinebool") + modes[m] + forms[f] + ".tga";
            modeIcons[m][f] = GUIDraw::createIcon(name.c_str());
        }
    symmetryOn = GUIDraw::createIcon("outlinesymmetry.tga");
    symmetryOff = GUIDraw::createIcon("outlinesymmetryoff.tga");
    symmetryOnPressed = GUIDraw::createIcon("outlinesymmetry_press.tga");
    symmetryOffPressed = GUIDraw::createIcon("outlinesymmetryoff_press.tga");
    symmetryOnHover = GUIDraw::createIcon("outlinesymmetry_hover.tga");
    symmetryOffHover = GUIDraw::createIcon("outlinesymmetryoff_hover.tga");

    // The Mode and Sym. columns: narrow, shown by their header icon.
    auto iconColumn = [](const char* name, int32_t width, const char* icon, const char* tooltip) {
        Column c;
        c.name = name;
        c.minWidth = width;
        c.weight = 0.0f;
        c.icon = GUIDraw::createIcon(icon);
        c.iconOnly = true;
        c.tooltip = tooltip;
        return c;
    };
    Column shape;
    shape.name = "Shape";
    Column mode = iconColumn("Mode", 18, "shapeboolean.tga", "Boolean Mode");
    const SplineBase* spline = getSpline();
    // The mode column is shown only for a spline rendered solid. It is hidden and not left out, so
    // that symmetry keeps column number 2.
    mode.hidden = !spline || spline->renderMode != SplineRenderMode::Solid;
    Column sym = iconColumn("Sym.", 24, "outlinesymmetry.tga", "Symmetry Enabled");
    columns = {shape, mode, sym};
    showHeader = true;
    showVisibilityColumn = true;
    // Rows have no lock state, which is why setLocked ignores its arguments.
    showLockColumn = false;
    refreshRowCount();
}

SplineShapeTable::~SplineShapeTable() = default;

// A delegate given to the constructor wins; otherwise the registered callback is asked each time,
// so such a table follows the active layer. The result is null when there is neither.
SplineDelegate* SplineShapeTable::getDelegate() const
{
    if (delegate)
        return delegate;
    return activeDelegate ? activeDelegate() : nullptr;
}

// A spline that is not null implies a delegate, so callers that need only the spline test just
// this result.
SplineBase* SplineShapeTable::getSpline() const
{
    SplineDelegate* d = getDelegate();
    return d ? d->getSpline() : nullptr;
}

std::vector<int32_t> SplineShapeTable::liveChildren(int32_t shape) const
{
    std::vector<int32_t> result;
    const SplineBase* spline = getSpline();
    if (!spline)
        return result;
    // Negative entries are dropped here, so that the child count of a row and the indices getChild
    // accepts come from the same list.
    for (int32_t kid : spline->getShapeChildrenByIndex(shape, false))
        if (kid >= 0)
            result.push_back(kid);
    return result;
}

// Builds the row of one shape from the current state of spline and delegate. The entry's text
// points into mNames and holds until the same shape's row is filled again, because that assigns
// the string anew.
bool SplineShapeTable::fillEntry(Entry& entry, int32_t shape)
{
    const SplineBase* spline = getSpline();
    SplineDelegate* d = getDelegate();
    if (!spline || !d || !spline->shapeExists(shape))
        return false;
    entry = Entry();
    // Has to be set before getColumnText is called below, which finds the shape through it.
    entry.userData = uint64_t(shape) + 2;
    entry.collapsed = spline->shapeIsCollapsedInUI(shape);
    entry.childCount = uint32_t(liveChildren(shape).size());
    entry.visible = spline->shapeIsVisible(shape, false);
    entry.selected = d->shapeOrInstanceIsSelected(shape);
    // A shape without points of its own is shown as a group.
    entry.icon = spline->getPointsInShape(shape) > 0 ? shapeIcon.get() : groupIcon.get();
    if (mNames.size() <= size_t(shape))
        mNames.resize(size_t(shape) + 1);
    mNames[size_t(shape)] = getColumnText(entry, 0);
    entry.text = mNames[size_t(shape)].c_str();
    return true;
}

// The root stands for no shape. Its row is hidden, so the top-level shapes appear as the first
// visible rows, and its children are those listed under index -1.
bool SplineShapeTable::getRoot(Entry& root)
{
    if (!getSpline())
        return false;
    root = Entry();
    root.userData = kShapeTableRootId;
    root.childCount = uint32_t(liveChildren(-1).size());
    root.visible = true;
    root.icon = groupIcon.get();
    root.text = "Root";
    root.hiddenRow = true;
    return true;
}

bool SplineShapeTable::getChild(const Entry& parent, unsigned index, Entry& child)
{
    const std::vector<int32_t> kids = liveChildren(shapeTableShapeOf(parent));
    if (index >= kids.size())
        return false;
    // Counts from the back: with children 4, 7, 9, index 0 gives 9 and index 2 gives 4. The range
    // check above also keeps this unsigned subtraction from wrapping.
    return fillEntry(child, kids[kids.size() - 1 - index]);
}

bool SplineShapeTable::getParent(const Entry& entry, Entry& parent)
{
    const SplineBase* spline = getSpline();
    const int32_t shape = shapeTableShapeOf(entry);
    if (!spline || !spline->shapeExists(shape))
        return false;
    const int32_t up = spline->getShapeParent(shape);
    // A negative parent means a top-level shape, whose parent row is the hidden root.
    return up < 0 ? getRoot(parent) : fillEntry(parent, up);
}

// Moves a dragged shape under the parent at the given row. Rows count from the top while the
// spline's list runs the other way, so the row position is converted before the move.
bool SplineShapeTable::addChild(const Entry& parent, const Entry& child, unsigned index)
{
    SplineBase* spline = getSpline();
    if (!spline)
        return false;
    const int32_t target = shapeTableShapeOf(parent);
    const int32_t moved = shapeTableShapeOf(child);
    // Reversed to match the rows as getChild hands them out.
    const std::vector<int32_t> rows = [&] {
        std::vector<int32_t> kids = liveChildren(target);
        std::reverse(kids.begin(), kids.end());
        return kids;
    }();
    // An index of ~0u stands for the place below the last row.
    int32_t position = index == ~0u ? int32_t(rows.size()) : int32_t(index);
    // Rows are counted with the dragged row still in place; one above the drop point
    // moves it down by one.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == moved && int32_t(i) < position) {
            ++position;
            break;
        }
    // Flips the row position back into list order. For a shape coming from another parent into
    // three rows, row 1 becomes list position 2, and the place below the last row becomes 0, the
    // front of the list.
    spline->addShapeChild(target, moved, int32_t(rows.size()) - position);
    History::setUndoHint("Reparent Spline Shape");
    spline->shapesChanged();
    return true;
}

// Only the name column has text. A shape without a name is shown by its index, such as _Shape 3,
// so that text changes if the shape's index does.
std::string SplineShapeTable::getColumnText(const Entry& entry, int column)
{
    const SplineBase* spline = getSpline();
    if (!spline || column != 0)
        return std::string();
    if (entry.userData < 2)
        return "Root";
    const int32_t shape = shapeTableShapeOf(entry);
    if (!spline->shapeExists(shape))
        return std::string();
    const std::string& name = spline->getShape(shape).name;
    if (!name.empty())
        return name;
    char text[256];
    std::snprintf(text, sizeof(text), "_Shape %i", int(shape));
    return text;
}

// The root can't be edited at all. getCell derives the kind of each cell from this value, so the
// two have to agree on its meaning.
int32_t SplineShapeTable::getEditMethod(const Entry& entry, int column)
{
    if (entry.userData < 2)
        return 0;
    return column == 1 ? 2 : column == 2 ? 4 : 1;
}

bool SplineShapeTable::getCell(const Entry& entry, CellData& cell, int column, bool hover, bool pressed)
{
    const SplineBase* spline = getSpline();
    if (!spline)
        return false;
    const int32_t shape = shapeTableShapeOf(entry);
    const bool isShape = spline->shapeExists(shape);
    cell = CellData();
    cell.text = getColumnText(entry, column);
    const int32_t method = getEditMethod(entry, column);
    cell.kind = method == 1 ? CellText : method == 2 ? CellMenu : method == 4 ? CellButton : CellNone;
    if (column == 0) {
        cell.icon = isShape && spline->getPointsInShape(shape) > 0 ? shapeIcon.get() : groupIcon.get();
        // Instances are drawn in dark gray to set them apart from the shapes they repeat.
        if (isShape && spline->shapeIsInstance(shape))
            cell.textColor = vec4(0.25f, 0.25f, 0.25f, 1.0f);
    } else if (column == 1 && isShape) {
        // Keeps the index inside the three rows of modeIcons whatever value the spline returns.
        const int mode = std::clamp(int(spline->getShapeMode(shape)), 0, 2);
        // The click icon needs hover as well; a press with the mouse off the cell shows the plain
        // one.
        cell.icon = modeIcons[mode][hover ? (pressed ? 2 : 1) : 0].get();
    } else if (column == 2) {
        if (!isShape || !spline->shapeCanHaveSymmetry(shape)) {
            // Takes back the button kind set above. The cell is still answered with true, as a
            // valid but blank one, and cellClicked applies the same test before it toggles.
            cell.kind = CellNone;
            return true;
        }
        const bool on = spline->getShapeSymmetryEnabled(shape);
        // While pressed, the icon previews the state the click will lead to: symmetry that is on
        // shows the pressed off icon.
        if (hover && pressed)
            cell.icon = on ? symmetryOffPressed.get() : symmetryOnPressed.get();
        else if (hover)
            cell.icon = on ? symmetryOnHover.get() : symmetryOffHover.get();
        else
            cell.icon = on ? symmetryOn.get() : symmetryOff.get();
        cell.iconColor = hover ? vec4(1, 1, 1, 1) : vec4(0.7f, 0.7f, 0.7f, 0.7f);
        cell.kind = CellButton;
    }
    return true;
}

bool SplineShapeTable::getSelected(Entry& entry, unsigned index)
{
    SplineDelegate* d = getDelegate();
    if (!d || !getSpline())
        return false;
    const std::unordered_set<int32_t> set = d->getSelectedShapes(true);
    std::vector<int32_t> sorted(set.begin(), set.end());
    // The set has no order of its own. Sorting by shape index gives a fixed order, so that asking
    // for index 0, 1, 2 in turn visits each selected shape once.
    std::sort(sorted.begin(), sorted.end());
    if (index >= sorted.size())
        return false;
    return fillEntry(entry, sorted[index]);
}

// Asks with the same argument as getSelected, so the count matches the indices that method
// accepts.
unsigned SplineShapeTable::getSelectedCount()
{
    SplineDelegate* d = getDelegate();
    return d && getSpline() ? unsigned(d->getSelectedShapes(true).size()) : 0u;
}

// The selection lives in the delegate, so the table has nothing of its own to update here or in
// the deselect methods.
void SplineShapeTable::select(const Entry& entry, bool add, bool toggle)
{
    if (SplineDelegate* d = getDelegate())
        d->selectShape(shapeTableShapeOf(entry), add, toggle);
}

void SplineShapeTable::deselect(const Entry& entry)
{
    if (SplineDelegate* d = getDelegate())
        d->deselectShape(shapeTableShapeOf(entry));
}

void SplineShapeTable::deselectAll()
{
    if (SplineDelegate* d = getDelegate())
        d->clearShapeSelection();
}

void SplineShapeTable::setCollapsed(const Entry& entry, bool collapsed)
{
    if (SplineBase* spline = getSpline())
        spline->setShapeCollapsedInUI(shapeTableShapeOf(entry), collapsed);
}

void SplineShapeTable::setLocked(const Entry& entry, bool locked)
{
    (void)entry, (void)locked;
}

void SplineShapeTable::setVisible(const Entry& entry, bool visible)
{
    SplineBase* spline = getSpline();
    const int32_t shape = shapeTableShapeOf(entry);
    if (!spline || shape >= spline->getShapeCount())
        return;
    History::setUndoHint(visible ? "Show Spline Shape" : "Hide Spline Shape");
    spline->setShapeVisible(shape, visible);
}

// Only the name column takes text; other columns and a null text are ignored.
void SplineShapeTable::setText(const Entry& entry, int column, const char* text)
{
    SplineBase* spline = getSpline();
    if (spline && column == 0 && text)
        spline->renameShape(shapeTableShapeOf(entry), text);
}

void SplineShapeTable::cellClicked(const Entry& entry, unsigned column)
{
    SplineBase* spline = getSpline();
    const int32_t shape = shapeTableShapeOf(entry);
    if (!spline || column != 2 || !spline->shapeExists(shape) || !spline->shapeCanHaveSymmetry(shape))
        return;
    spline->setShapeSymmetryEnabled(shape, !spline->getShapeSymmetryEnabled(shape));
    History::setUndoHint("Toggle Shape Symmetry");
    // Runs after the switch, so that the layer is processed with the new symmetry state. Without a
    // registered callback only the flag changes.
    if (reprocess)
        reprocess(getDelegate());
}

void SplineShapeTable::populateItemEditMenu(Entry& entry, int column, Menu* menu)
{
    SplineBase* spline = getSpline();
    const int32_t shape = shapeTableShapeOf(entry);
    if (!spline || !menu || column != 1 || !spline->shapeExists(shape))
        return;
    // Held by uid: the menu outlives this call and the shape list may change meanwhile.
    const uint64_t uid = spline->getShapeUID(shape);
    for (int mode = 0; mode < 3; ++mode) {
        ControlCallback choose;
        // The action also holds the table itself, which must therefore still exist when an item is
        // chosen. The spline is asked for again at that time, and a shape deleted meanwhile makes
        // the choice do nothing.
        choose = [this, uid, mode]() {
            SplineBase* s = getSpline();
            if (s && s->findShapeFromUID(uid) >= 0)
                s->setShapeMode(s->findShapeFromUID(uid), SplineBooleanMode(mode));
        };
        const unsigned item = menu->addItem(nameForSplineBoolMode(SplineBooleanMode(mode)), choose, KeyBind(), true,
                                            modeIcons[mode][0]);
        // The check mark is set once, from the mode the shape has as the menu is filled.
        if (int(spline->getShapeMode(shape)) == mode)
            menu->checkItem(int(item), true);
    }
    menu->setPreferredWidth(120.0f);
}

ContextMenu* SplineShapeTable::createContextMenu(float x, float y, const Input& input)
{
    (void)input;
    SplineDelegate* d = getDelegate();
    const SplineBase* spline = getSpline();
    if (!d || !spline)
        return nullptr;
    Entry entry;
    const Hit hit = find(x, y, entry, nullptr, nullptr, nullptr, nullptr);
    if (hit == HitNothing || hit == HitHeader)
        return nullptr;
    // A click on an unselected row selects that row first, while a click on a selected one keeps
    // the whole selection for the menu's items to act on. The entry isn't read again afterwards;
    // its shape index still holds.
    if (!entry.selected)
        selectAt(x, y, false);
    const int32_t shape = shapeTableShapeOf(entry);
    // The root and instances get no menu, though the row under the mouse has been selected by
    // then.
    if (!spline->shapeExists(shape) || spline->shapeIsInstance(shape))
        return nullptr;
    ContextMenu* menu = new ContextMenu();
    SplineSubPoint whole;
    whole.shape = shape;
    d->populateContextMenuForShape(menu, whole);
    return menu;
}

void SplineShapeTable::mouseMove(float x, float y, float dx, float dy, const Input& input)
{
    Outline::mouseMove(x, y, dx, dy, input);
    if (!hoverShape)
        return;
    Entry entry;
    const Hit hit = find(x, y, entry, nullptr, nullptr, nullptr, nullptr);
    // Reported on each move, also within the same row. Empty space, the header and the root all
    // give -1, which clears the highlight.
    hoverShape(hit == HitNothing || hit == HitHeader ? -1 : shapeTableShapeOf(entry));
}

void SplineShapeTable::setMouseOver(bool over)
{
    Outline::setMouseOver(over);
    // Once the mouse has left, no further move over the table would clear the highlight, so it is
    // done here.
    if (!over && hoverShape)
        hoverShape(-1);
}

// Takes Backspace and Del before the outline sees them and runs the same deletion as the shape
// menu's Delete item. The key counts as handled even with nothing selected; without a spline it
// goes on to the outline.
bool SplineShapeTable::focusedInputKey(const Input& input)
{
    SplineDelegate* d = getDelegate();
    if (d && getSpline() && (input.keys[Input::Backspace].pressed || input.keys[Input::Del].pressed)) {
        d->deleteSelection(false);
        return true;
    }
    return Outline::focusedInputKey(input);
}

} // namespace qorv
