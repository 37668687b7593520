/*
 * Drives a real Outline through its public interface and checks rows, hits, selection, renaming,
 * drops, keys, scrolling and column layout. A small in-memory tree answers the outline's
 * structural queries and carries out its edits, logging moves, numbers and cell clicks so that a
 * test can compare them as strings. The fixture builds the same seven-node tree for each test,
 * lays the control out with its top edge at y 400 and turns row numbers into pointer positions.
 * Input goes straight to the mouse, key and focus handlers, and time passes only through
 * animateBy. After changing nodes, a test calls refreshRowCount or layout before it relies on the
 * row count.
 */
#include "gui/Outline.h"

#include "app/UserKeys.h"
#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/ScrollBox.h"
#include "gui/TextBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qorv {
namespace {

// A tree model: node ids are the userData (0 is never used), children in order.
class TreeOutline : public Outline {
public:
    // The tree is linked both ways: a node's id stands in its parent's children, and parent points
    // back. Parent 0 marks the root. Both sides must change together, as addNode and addChild do.
    struct Node {
        std::string name;
        uint64_t parent = 0;
        std::vector<uint64_t> children;
        bool collapsed = false, locked = false, visible = true, leaf = false, reorderOnly = false,
             notDraggable = false, notRenamable = false, hiddenRow = false;
    };

    TreeOutline()
    {
        // The root takes id 1, which is why nextId starts at 2 and getRoot fills node 1.
        nodes[1].name = "root";
        // The fixtures below compute rows from 200-point controls without toggles unless
        // a test turns them on.
        showLockColumn = showVisibilityColumn = false;
    }

    // Adds a node under parent and returns its id.
    uint64_t addNode(uint64_t parent, const char* name)
    {
        const uint64_t id = nextId++;
        nodes[id].name = name;
        nodes[id].parent = parent;
        // The parent has to be in the map already, because operator[] would otherwise create a
        // nameless node that hangs from nothing.
        nodes[parent].children.push_back(id);
        return id;
    }
    uint64_t idOf(const std::string& name) const
    {
        // The map is walked in ascending id, so the oldest node wins when two share a name. 0
        // stands for not found, as no node has that id.
        for (const auto& [id, n] : nodes)
            if (n.name == name)
                return id;
        return 0;
    }
    // An unknown name becomes id 0, for which fill throws out_of_range, so a typing error in a
    // test stops it at once.
    Entry entryOf(const std::string& name) { return fill(idOf(name)); }
    // How far short of the right edge the rows' names are cut.
    float nameClip() const { return toggleMargin(8.0f); }
    std::vector<std::string> childNames(const std::string& name)
    {
        std::vector<std::string> out;
        for (uint64_t c : nodes[idOf(name)].children)
            out.push_back(nodes[c].name);
        return out;
    }
    // Names come in the order they were selected, not in tree order. Ctrl-clicking A1 after B
    // therefore reads B, A1.
    std::vector<std::string> selectedNames() const
    {
        std::vector<std::string> out;
        for (uint64_t id : selection)
            out.push_back(nodes.at(id).name);
        return out;
    }
    // Writes the model's selection directly, without going through select(), to set a starting
    // state without any mouse or key handling.
    void selectNames(std::initializer_list<const char*> names)
    {
        selection.clear();
        for (const char* n : names)
            selection.push_back(idOf(n));
    }

    // Builds a snapshot: later changes to the node or the selection don't reach an Entry already
    // handed out. Its text points into the node's own name, so it holds until that node is
    // renamed; adding other nodes doesn't disturb it, since a map keeps its elements in place.
    Entry fill(uint64_t id) const
    {
        Entry e;
        const Node& n = nodes.at(id);
        e.text = n.name.c_str();
        e.userData = id;
        e.childCount = unsigned(n.children.size());
        e.selected = std::find(selection.begin(), selection.end(), id) != selection.end();
        e.collapsed = n.collapsed;
        e.locked = n.locked;
        e.visible = n.visible;
        e.leaf = n.leaf;
        e.reorderOnly = n.reorderOnly;
        e.notDraggable = n.notDraggable;
        e.notRenamable = n.notRenamable;
        e.hiddenRow = n.hiddenRow;
        return e;
    }

    bool getRoot(Entry& root) override
    {
        if (empty)
            return false;
        root = fill(1);
        return true;
    }
    bool getChild(const Entry& parent, unsigned index, Entry& child) override
    {
        const Node& n = nodes.at(parent.userData);
        if (index >= n.children.size())
            return false;
        child = fill(n.children[index]);
        return true;
    }
    bool getParent(const Entry& entry, Entry& parent) override
    {
        const uint64_t p = nodes.at(entry.userData).parent;
        if (!p)
            return false;
        parent = fill(p);
        return true;
    }
    bool addChild(const Entry& parent, const Entry& child, unsigned index) override
    {
        // The move is logged with the index exactly as the outline passed it, before any clamping,
        // so the tests check the outline's arithmetic and not this model's.
        moves.push_back(nodes[child.userData].name + "->" + nodes[parent.userData].name + "@" +
                        (index == ~0u ? std::string("end") : std::to_string(index)));
        Node& c = nodes[child.userData];
        auto& old = nodes[c.parent].children;
        // The child leaves its old list before the new place is worked out, so an index within the
        // same parent counts the list without it. Moving A to index 1 of [A, B, C] first gives [B,
        // C], then [B, A, C]. The root has no list to leave and must not be passed as the child.
        old.erase(std::find(old.begin(), old.end(), child.userData));
        auto& kids = nodes[parent.userData].children;
        // An index of -1 arrives as the largest unsigned value and so falls under the past-the-end
        // case, which appends. kids may be the same vector as old, so its iterators are taken only
        // after the erase.
        kids.insert(index >= kids.size() ? kids.end() : kids.begin() + index, child.userData);
        c.parent = parent.userData;
        return true;
    }
    bool getCell(const Entry& entry, CellData& cell, int column, bool hover, bool pressed) override
    {
        if (column == 1) {
            cell.text = "x";
            // The kind is read at each query, so a test can turn column 1 into a button, menu,
            // check box or number cell without laying the control out again.
            cell.kind = columnKind;
            return true;
        }
        return Outline::getCell(entry, cell, column, hover, pressed);
    }
    bool getSelected(Entry& entry, unsigned index) override
    {
        if (index >= selection.size())
            return false;
        entry = fill(selection[index]);
        return true;
    }
    unsigned getSelectedCount() override { return unsigned(selection.size()); }
    // Adding an entry that is already selected either removes it (toggle) or changes nothing, so
    // an id doesn't enter the selection twice through here. New entries go to the end, which keeps
    // the order of clicks.
    void select(const Entry& entry, bool add, bool toggle) override
    {
        auto it = std::find(selection.begin(), selection.end(), entry.userData);
        if (!add) {
            selection = {entry.userData};
            return;
        }
        if (it != selection.end()) {
            if (toggle)
                selection.erase(it);
            return;
        }
        selection.push_back(entry.userData);
    }
    void deselect(const Entry& entry) override
    {
        selection.erase(std::remove(selection.begin(), selection.end(), entry.userData), selection.end());
    }
    void deselectAll() override { selection.clear(); }
    void setCollapsed(const Entry& entry, bool collapsed) override { nodes[entry.userData].collapsed = collapsed; }
    void setLocked(const Entry& entry, bool locked) override { nodes[entry.userData].locked = locked; }
    void setVisible(const Entry& entry, bool visible) override { nodes[entry.userData].visible = visible; }
    void setName(const Entry& entry, const char* text) override { nodes[entry.userData].name = text; }
    void setNumber(const Entry& entry, int column, float value) override
    {
        // The value is cut to an integer for the log, so 12 typed into column 1 of C reads
        // "C:1=12".
        numbers.push_back(nodes[entry.userData].name + ":" + std::to_string(column) + "=" + std::to_string(int(value)));
    }
    void cellClicked(const Entry& entry, unsigned column) override
    {
        clicks.push_back(nodes[entry.userData].name + ":" + std::to_string(column));
    }
    void populateItemEditMenu(Entry&, int, Menu* menu) override
    {
        // With menuItems at 0 the menu stays empty, the case in which the outline must not open
        // it.
        for (int i = 0; i < menuItems; ++i)
            menu->addItem("item");
    }

    std::map<uint64_t, Node> nodes;
    std::vector<uint64_t> selection;
    std::vector<std::string> moves, numbers, clicks;
    uint64_t nextId = 2;
    bool empty = false;
    int32_t columnKind = CellText;
    int menuItems = 0;
};

// root
//   A
//     A1
//     A2
//   B
//     B1
//   C
class OutlineTest : public ::testing::Test {
protected:
    // With everything expanded the rows are root 0, A 1, A1 2, A2 3, B 4, B1 5 and C 6, and the
    // tests use these numbers directly. Table-driven tests also call this within their loops to
    // get a fresh tree; assigning o drops the fixture's hold on the previous outline.
    void SetUp() override
    {
        UserKeys::clear();
        UserKeys::registerCommonHotkeys();
        o = new TreeOutline();
        const uint64_t a = o->addNode(1, "A");
        o->addNode(a, "A1");
        o->addNode(a, "A2");
        const uint64_t b = o->addNode(1, "B");
        o->addNode(b, "B1");
        o->addNode(1, "C");
        layout(200.0f);
    }
    void TearDown() override
    {
        // The outline holds references to its textures, so it is let go before the drawing layer
        // is destroyed.
        o = nullptr;
        UserKeys::clear();
        GUIDraw::destroy();
    }
    void layout(float width)
    {
        // The rows are counted before the bounds are set. The rectangle runs from y 0 to 400, and
        // rowY depends on that top edge.
        o->refreshRowCount();
        o->setBounds(GUIRect(0, 0, width, 400));
    }
    // Centre of a row (0 = top row) at x.
    float rowY(int row) const
    {
        // y grows upwards, so lower rows have smaller values. With 20-point rows, row 4 is centred
        // at 400 - 4.5 * 20 = 310; a shown header pushes it down one row to 290.
        return 400.0f - (float(row + (o->showHeader ? 1 : 0)) + 0.5f) * o->getRowHeight();
    }
    std::vector<std::string> rows()
    {
        Outline::Entry root;
        std::vector<Outline::Entry> list;
        o->getRoot(root);
        o->filterTraverse(root, list);
        std::vector<std::string> names;
        // Names are looked up by id because an Entry's text need only live until the next query,
        // and the traversal has made many since.
        for (const auto& e : list)
            names.push_back(o->nodes[e.userData].name);
        return names;
    }
    // Returns an empty string when the hit test leaves the entry without a key, so a miss can be
    // compared like a name.
    std::string nameAt(float x, int row, Outline::Hit* hit = nullptr, float* indent = nullptr)
    {
        Outline::Entry e;
        const Outline::Hit h = o->find(x, rowY(row), e, nullptr, indent, nullptr, nullptr);
        if (hit)
            *hit = h;
        return e.userData ? o->nodes[e.userData].name : "";
    }
    // A move precedes the press, as with a real pointer, so the outline has seen the position
    // before the button goes down. No drag is sent, which makes this a plain click.
    void click(float x, float y, const Input& in = Input())
    {
        o->mouseMove(x, y, 0, 0, in);
        o->mouseDown(Input::LMB, x, y, in);
        o->mouseUp(Input::LMB, x, y, in);
    }
    // The handler's result is dropped here; a test that needs to know whether the key was consumed
    // has to build its own Input.
    void key(Input::Key k)
    {
        Input in;
        in.keys[k].down = true;
        in.finalize(0.0);
        o->focusedInputKey(in);
    }
    SmartReference<TreeOutline> o;
};

TEST_F(OutlineTest, RowsInPreOrderWithCollapsedAndHiddenRows)
{
    EXPECT_EQ(o->getRowCount(), 7);
    EXPECT_EQ(rows(), (std::vector<std::string>{"root", "A", "A1", "A2", "B", "B1", "C"}));

    // Collapsing A takes away A1 and A2 but leaves A itself, so seven rows become five.
    o->nodes[o->idOf("A")].collapsed = true;
    o->refreshRowCount();
    EXPECT_EQ(o->getRowCount(), 5);
    EXPECT_EQ(rows(), (std::vector<std::string>{"root", "A", "B", "B1", "C"}));
    float w, h;
    bool sx, sy;
    o->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(h, 5 * o->getRowHeight());
    o->showHeader = true;
    o->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(h, 6 * o->getRowHeight()) << "the header takes a row";
    o->showHeader = false;

    // A hidden root: its children are the top rows, at the first indent.
    o->nodes[1].hiddenRow = true;
    // A is still collapsed, so hiding the root leaves A, B, B1 and C. They also move one indent to
    // the left, since the hidden root no longer takes a level.
    o->refreshRowCount();
    EXPECT_EQ(o->getRowCount(), 4);
    float indent = 0;
    EXPECT_EQ(nameAt(100, 0, nullptr, &indent), "A");
    EXPECT_EQ(indent, o->getIndent());
    EXPECT_EQ(nameAt(100, 2), "B1");
    EXPECT_EQ(nameAt(100, 2, nullptr, &indent), "B1");
    EXPECT_EQ(indent, 2 * o->getIndent());
    Outline::Entry root;
    o->getRoot(root);
    EXPECT_EQ(o->getTraversalIndex(o->entryOf("B"), root, true), 1);
    // The full count includes the hidden root and what lies under collapsed A: root 0, A 1, A1 2,
    // A2 3, B 4. The visible count starts at A, which puts B at 1.
    EXPECT_EQ(o->getTraversalIndex(o->entryOf("B"), root, false), 4) << "collapsed subtrees count without visibleOnly";
    EXPECT_EQ(o->getTraversalIndex(o->entryOf("A1"), root, true), -1);

    // A failing root shows nothing, hits nothing and takes no keys.
    o->empty = true;
    o->refreshRowCount();
    EXPECT_EQ(o->getRowCount(), 0);
    Outline::Hit hit;
    EXPECT_EQ(nameAt(100, 0, &hit), "");
    EXPECT_EQ(hit, Outline::HitNothing);
}

TEST_F(OutlineTest, FilteredModeListsEveryEntryFlat)
{
    // Both parents are collapsed on purpose: the filtered list has to show their children all the
    // same.
    o->nodes[o->idOf("A")].collapsed = true;
    o->nodes[o->idOf("B")].collapsed = true;
    o->filtered = true;
    o->refreshRowCount();
    EXPECT_EQ(rows(), (std::vector<std::string>{"A", "A1", "A2", "B", "B1", "C"}));
    EXPECT_EQ(o->getRowCount(), 6) << "the root is not drawn in filtered mode";
    // No indentation: a deep row's name is hit at the first indent.
    float indent = 0;
    Outline::Hit hit;
    // In tree mode this x would fall left of A2's name, which starts at three indents. A cell hit
    // here shows that the depth is ignored.
    EXPECT_EQ(nameAt(o->getIndent() + 4, 2, &hit, &indent), "A2");
    EXPECT_EQ(hit, Outline::HitCell);
    EXPECT_EQ(indent, o->getIndent());

    // Arrow keys walk exactly the listed rows.
    o->selectNames({"A"});
    key(Input::Down);
    EXPECT_EQ(o->selectedNames(), std::vector<std::string>{"A1"});
    o->selectNames({"B1"});
    key(Input::Up);
    EXPECT_EQ(o->selectedNames(), std::vector<std::string>{"B"});
}

TEST_F(OutlineTest, ColumnsShareSpareWidthAndDropFromTheRight)
{
    struct Case {
        float width;
        bool toggles;
        std::vector<int> minWidths;
        std::vector<float> weights;
        // A dropped column is expected with width 0, and its x is where the shown columns end, as
        // with the 199 in the third case.
        std::vector<int> widths, xs;
    };
    // In the first case 400 - 220 leaves 180 points to spare; each share is 180 / 2.001 = 89.96,
    // cut to 89, which gives 209 and 189. In the last case the toggles take 19 + 22 = 41 of 241
    // points, so the columns get the same 200 as in the third case.
    const Case cases[] = {
        // Spare width by weight (0.001 keeps the division defined, so shares round down).
        {400, false, {120, 100}, {1, 1}, {209, 189}, {0, 209}},
        {400, false, {120, 100}, {1, 0}, {299, 100}, {0, 299}},
        // Too narrow for both: the right one is dropped, the left takes everything.
        {200, false, {120, 100}, {1, 1}, {199, 0}, {0, 199}},
        // A single column wider than the control is dropped too.
        {100, false, {120}, {1}, {0}, {0}},
        // The toggles take their icons' room (16 + 3 and 16 + 6 with the generated art).
        {241, true, {120, 100}, {1, 1}, {199, 0}, {0, 199}},
    };
    for (const Case& c : cases) {
        o->columns.clear();
        for (size_t i = 0; i < c.minWidths.size(); ++i) {
            Outline::Column col;
            col.minWidth = c.minWidths[i];
            col.weight = c.weights[i];
            o->columns.push_back(col);
        }
        o->showLockColumn = o->showVisibilityColumn = c.toggles;
        // The columns are new and have no widths until the bounds are set. The first two cases
        // share a rectangle, so the layout must run even when the bounds stay the same.
        o->setBounds(GUIRect(0, 0, c.width, 400));
        for (size_t i = 0; i < c.widths.size(); ++i) {
            EXPECT_EQ(o->columns[i].width, c.widths[i]) << "width " << c.width << " column " << i;
            EXPECT_EQ(o->columns[i].x, c.xs[i]) << "width " << c.width << " column " << i;
        }
    }
    // A hidden column takes no room and is skipped by the layout.
    o->columns.clear();
    Outline::Column a, b, h;
    h.hidden = true;
    o->columns = {a, h, b};
    o->showLockColumn = o->showVisibilityColumn = false;
    // 240 points are exactly two default minimums of 120, so nothing is left to share out and the
    // third column starts right where the first one ends.
    o->setBounds(GUIRect(0, 0, 240, 400));
    EXPECT_EQ(o->columns[0].width, 120);
    EXPECT_EQ(o->columns[1].width, 0);
    EXPECT_EQ(o->columns[2].x, 120);
}

// Each toggle that is shown gets its column rule left of its icons; a toggle that is off
// leaves neither rule nor room, so the rows' names reach the right edge.
TEST_F(OutlineTest, ColumnRulesFollowTheShownToggles)
{
    auto recorder = std::make_unique<GUIDrawRecorder>();
    // The pointer is taken before ownership moves to GUIDraw, and it is good only while this
    // recorder stays the backend.
    GUIDrawRecorder* rec = recorder.get();
    GUIDraw::setBackend(std::move(recorder));
    const float W = 200.0f;
    // The generated art: 16-point visibility and lock icons.
    const struct {
        bool visibility, lock;
        // The order matters, as the lists are compared whole: the visibility rule is drawn first,
        // 20 points from the right edge, then the lock rule at 38.
        std::vector<float> rules;  // left edges, from the right edge
        float nameClip;            // how far short of the right edge the names are cut
    } cases[] = {
        {true, true, {16 + 4, 2 * 16 + 6}, 16 + 16 + 8},
        {true, false, {16 + 4}, 16 + 8},
        {false, true, {16 + 6}, 16 + 8},
        {false, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "visibility " << c.visibility << " lock " << c.lock);
        o->showVisibilityColumn = c.visibility;
        o->showLockColumn = c.lock;
        layout(W);
        // Draws left from the previous case are thrown away, so that only this pass is measured.
        rec->draws.clear();
        GUIDraw::beginScene(false);
        o->drawSelf();
        GUIDraw::endScene();
        std::vector<float> rules;
        for (const GUIDrawRecorder::Draw& d : rec->draws)
            if (d.texture && d.texture->name.find("outlinecolumn") != std::string::npos)
                for (const GUIRect& r : d.rects)
                    rules.push_back(W - r.getX0());
        // Subtracting from the control's width turns each rule's left edge into a distance from
        // the right edge. The control starts at x 0, so no further offset is needed.
        EXPECT_EQ(rules, c.rules);
        // With both toggles the clip is 16 + 16 + 8 = 40. The extra 8 passed to toggleMargin
        // counts only while a toggle is shown, hence 0 with none.
        EXPECT_EQ(o->nameClip(), c.nameClip);
    }
}

TEST_F(OutlineTest, HitCodes)
{
    o->showLockColumn = o->showVisibilityColumn = true;
    o->showHeader = true;
    layout(200);
    Outline::Hit hit;
    const float indent = o->getIndent();
    // Row 1 is A, whose name starts at two indents.
    nameAt(2 * indent - 4, 1, &hit);
    EXPECT_EQ(hit, Outline::HitExpander);
    nameAt(2 * indent + 4, 1, &hit);
    EXPECT_EQ(hit, Outline::HitCell);
    nameAt(199, 1, &hit);
    EXPECT_EQ(hit, Outline::HitVisibility);
    // 172 lies 28 points from the right edge, between the visibility rule at 20 and the lock rule
    // at 38.
    nameAt(200 - 18 - 10, 1, &hit);
    EXPECT_EQ(hit, Outline::HitLock);
    Outline::Entry e;
    // Starts at a value that can't be right, so the 0 checked below must have been written by
    // find.
    int column = 5;
    EXPECT_EQ(o->find(50, 395, e, nullptr, nullptr, nullptr, &column), Outline::HitHeader);
    EXPECT_EQ(column, 0);
    // The header and seven rows end at 400 - 8 * 20 = 240, far above y 10.
    EXPECT_EQ(o->find(50, 10, e, nullptr, nullptr, nullptr, nullptr), Outline::HitNothing) << "below the last row";
    EXPECT_EQ(o->find(250, 300, e, nullptr, nullptr, nullptr, nullptr), Outline::HitNothing) << "outside";
}

TEST_F(OutlineTest, ClickSelectionWithControlAndShift)
{
    const float x = 100;
    click(x, rowY(1));  // A
    EXPECT_EQ(o->selectedNames(), std::vector<std::string>{"A"});
    click(x, rowY(4));  // B replaces
    EXPECT_EQ(o->selectedNames(), std::vector<std::string>{"B"});

    Input ctrl;
    ctrl.keys[Input::Ctrl].down = true;
    // The held key is reported through globalInputKey as well as with the click itself, since the
    // outline keeps its own record of held modifiers between events.
    o->globalInputKey(ctrl);
    click(x, rowY(2), ctrl);  // Ctrl-click adds A1
    EXPECT_EQ(o->selectedNames(), (std::vector<std::string>{"B", "A1"}));
    click(x, rowY(4), ctrl);  // and toggles B off
    EXPECT_EQ(o->selectedNames(), std::vector<std::string>{"A1"});

    Input shift;
    shift.keys[Input::Shift].down = true;
    o->globalInputKey(shift);
    click(x, rowY(5), shift);  // Shift-click B1: every row between becomes selected
    // Sorted before comparing, because the order in which a range is added isn't part of what is
    // tested.
    std::vector<std::string> s = o->selectedNames();
    std::sort(s.begin(), s.end());
    EXPECT_EQ(s, (std::vector<std::string>{"A1", "A2", "B", "B1"}));

    // Shift under Ctrl toggles rather than extends.
    Input both;
    both.keys[Input::Shift].down = both.keys[Input::Ctrl].down = true;
    o->globalInputKey(both);
    click(x, rowY(6), both);
    // C joins the four rows already selected.
    EXPECT_EQ(o->getSelectedCount(), 5u);

    // An Input with no keys down releases the modifiers; otherwise the next click would still
    // count as a Ctrl and Shift click.
    o->globalInputKey(Input());
    click(x, 20);  // empty space below the rows
    EXPECT_EQ(o->getSelectedCount(), 0u);
}

TEST_F(OutlineTest, RenameOpensAfterTheDelayOnlyForASecondClick)
{
    o->setFocused(true);
    o->setFocused(true);  // focus already held: this is not the focusing click
    const float x = 100;
    click(x, rowY(1));  // selects A: no rename
    EXPECT_FALSE(o->isRenamePending());
    click(x, rowY(1));  // a click on the selected name
    EXPECT_TRUE(o->isRenamePending());
    // Half of the 0.1 s delay has passed, so the box exists but stays hidden. The next step brings
    // the total to 0.11 s and opens it.
    o->animateBy(0.05f);
    EXPECT_TRUE(o->getRenameBox()->getHidden());
    o->animateBy(0.06f);
    EXPECT_FALSE(o->getRenameBox()->getHidden()) << "shown 0.1 s later";
    EXPECT_STREQ(o->getRenameBox()->getText(), "A");
    // Committing renames the entry under the box.
    o->getRenameBox()->setText("Apple");
    // Calling the callback directly commits the text without sending a key to the box.
    o->getRenameBox()->enterCallback(o->getRenameBox());
    EXPECT_TRUE(o->getRenameBox()->getHidden());
    // Finding the node under its new name with both children shows that A was renamed in place.
    // Had the rename failed, the lookup would give id 0 and an empty node, and the count would not
    // match.
    EXPECT_EQ(o->nodes[o->idOf("Apple")].children.size(), 2u);

    struct Case {
        const char* what;
        bool justFocused, drag, notRenamable, renameEnabled;
    };
    // Each case breaks a single condition and leaves the others in order, so the box staying
    // hidden can be put down to that condition.
    const Case cases[] = {
        {"the focusing click", true, false, false, true},
        {"a drag", false, true, false, true},
        {"a not renamable entry", false, false, true, true},
        {"renaming off", false, false, false, false},
    };
    for (const Case& c : cases) {
        // B is selected beforehand, so the press lands on a selected name and would normally start
        // the countdown. It is still row 4, as renaming A moved nothing.
        o->selectNames({"B"});
        o->nodes[o->idOf("B")].notRenamable = c.notRenamable;
        o->renameEnabled = c.renameEnabled;
        o->setFocused(false);
        o->setFocused(true);
        // Gaining focus marks the next click as the focusing one, and a second call clears the
        // mark. Leaving it out is what makes the first case different.
        if (!c.justFocused)
            o->setFocused(true);
        o->mouseMove(x, rowY(4), 0, 0, Input());
        o->mouseDown(Input::LMB, x, rowY(4), Input());
        if (c.drag)
            o->mouseDrag(Input::LMB, x, rowY(4) - 3, 0, -3, Input());
        o->mouseUp(Input::LMB, x, rowY(4), Input());
        o->animateBy(0.2f);
        EXPECT_TRUE(o->getRenameBox()->getHidden()) << c.what;
    }
}

TEST_F(OutlineTest, NumberCellsCommitThroughSetNumber)
{
    Outline::Column second;
    // A small minimum keeps the second column from being dropped for lack of room in the 200-point
    // control.
    second.minWidth = 40;
    o->columns.push_back(second);
    o->columnKind = Outline::CellNumber;
    layout(200);
    o->setFocused(true);
    o->setFocused(true);
    // C has to be selected before the click, because only a click on a selected row starts the
    // delay that opens the number editor.
    o->selectNames({"C"});
    const float x = float(o->columns[1].x) + 10;
    click(x, rowY(6));
    o->animateBy(0.2f);
    // The steps below commit through the box, so there is no point in going on if it didn't open.
    ASSERT_FALSE(o->getRenameBox()->getHidden());
    o->getRenameBox()->setText("12");
    o->getRenameBox()->enterCallback(o->getRenameBox());
    EXPECT_EQ(o->numbers, std::vector<std::string>{"C:1=12"});
}

TEST_F(OutlineTest, EditableCellsClickButtonsAndOpenMenusOnlyWithItems)
{
    Outline::Column second;
    second.minWidth = 40;
    o->columns.push_back(second);
    layout(200);
    const float x = float(o->columns[1].x) + 10;

    o->columnKind = Outline::CellButton;
    click(x, rowY(6));
    EXPECT_EQ(o->clicks, std::vector<std::string>{"C:1"});
    EXPECT_EQ(o->getSelectedCount(), 0u) << "a button press does not select";

    o->columnKind = Outline::CellMenu;
    o->menuItems = 0;
    click(x, rowY(6));
    // The menu object is made even when it ends up empty. Checking the pointer first keeps the
    // next line from dereferencing null.
    ASSERT_NE(o->getItemMenu(), nullptr);
    EXPECT_FALSE(o->getItemMenu()->isOpen()) << "no items, no menu";

    // A press that slides to another row before release does nothing.
    o->columnKind = Outline::CellCheckBox;
    // The button click logged above has to go, or the list could not be empty at the end.
    o->clicks.clear();
    o->mouseMove(x, rowY(6), 0, 0, Input());
    o->mouseDown(Input::LMB, x, rowY(6), Input());
    o->mouseDrag(Input::LMB, x, rowY(5), 0, 20, Input());
    o->mouseUp(Input::LMB, x, rowY(5), Input());
    EXPECT_TRUE(o->clicks.empty());
}

TEST_F(OutlineTest, Drops)
{
    struct Case {
        const char* what;
        std::vector<const char*> selection;
        int row;        // where the drag ends (-1: empty space)
        float xOffset;  // from the row's name start (negative: on the expander)
        float yOffset;  // within the row, from its centre (positive: upper half)
        // Empty means that the drop must be refused without a single addChild call.
        std::vector<std::string> moves;
        std::function<void(TreeOutline&)> prepare;
    };
    const float indent = 16.0f;
    // Row 4 is B, row 1 is A, row 2 is A1 and row 3 is A2. Expected indices count the list after
    // the dragged entry has left it: A dropped after B gives 1 and not 2, because [A, B, C] is [B,
    // C] by then. In the first case C is selected before A2, yet A2 must move first, since tree
    // order decides.
    const Case cases[] = {
        {"into a row's name: at the start of its children, in tree order", {"C", "A2"}, 4, 10, 0,
         {"A2->B@0", "C->B@1"}, nullptr},
        {"onto empty space: appended to the root", {"A1"}, -1, 0, 0, {"A1->root@end"}, nullptr},
        {"onto the expander, upper half: before", {"C"}, 4, -4, 4, {"C->root@1"}, nullptr},
        {"onto the expander, lower half: after", {"A"}, 4, -4, -4, {"A->root@1"}, nullptr},
        {"onto a leaf's name: before or after", {"C"}, 1, 10, 4, {"C->root@0"},
         [](TreeOutline& t) { t.nodes[t.idOf("A")].leaf = true; }},
        {"the target itself is selected", {"B", "C"}, 4, 10, 0, {}, nullptr},
        {"a not draggable entry", {"C"}, 4, 10, 0, {},
         [](TreeOutline& t) { t.nodes[t.idOf("C")].notDraggable = true; }},
        {"a reorder-only entry leaving its parent", {"A1"}, 4, -4, 4, {},
         [](TreeOutline& t) { t.nodes[t.idOf("A1")].reorderOnly = true; }},
        {"a reorder-only entry among its siblings", {"A1"}, 3, -4, -4, {"A1->A@1"},
         [](TreeOutline& t) { t.nodes[t.idOf("A1")].reorderOnly = true; }},
        {"an entry under a selected ancestor moves with it", {"A", "A1"}, 4, 10, 0, {"A->B@0"}, nullptr},
        {"never into its own subtree", {"A"}, 2, 10, 0, {}, nullptr},
    };
    for (const Case& c : cases) {
        // Drops rearrange the tree and cases alter node flags, so each case starts from a new
        // model.
        SetUp();
        if (c.prepare)
            c.prepare(*o);
        o->refreshRowCount();
        std::vector<uint64_t> sel;
        for (const char* n : c.selection)
            sel.push_back(o->idOf(n));
        o->selection = sel;
        // The press lands on the first selected row's name, so the drag keeps the selection.
        const std::vector<std::string> shown = rows();
        const int pressRow = int(std::find(shown.begin(), shown.end(), c.selection[0]) - shown.begin());
        const float pressX = 150, pressY = rowY(pressRow);
        o->mouseMove(pressX, pressY, 0, 0, Input());
        o->mouseDown(Input::LMB, pressX, pressY, Input());
        // Used as they are when the case has no target row: the seven rows end at y 260, so y 30
        // is empty space.
        float x = 100, y = 30;
        if (c.row >= 0) {
            float rowIndent = 0;
            // The hit test itself reports where the row's name starts, so the offsets hold at any
            // depth: -4 lands on the expander and 10 on the name.
            nameAt(100, c.row, nullptr, &rowIndent);
            x = rowIndent + c.xOffset;
            y = rowY(c.row) + c.yOffset;
        }
        // The step is given as zero, so the outline has to take the drop spot from the pointer
        // position.
        o->mouseDrag(Input::LMB, x, y, 0, 0, Input());
        o->mouseUp(Input::LMB, x, y, Input());
        EXPECT_EQ(o->moves, c.moves) << c.what;
        // The highlight must be gone after the release, for refused drops as well as for those
        // that moved something.
        EXPECT_EQ(o->getDropTarget().userData, 0u) << c.what;
    }
    (void)indent;
}

TEST_F(OutlineTest, VisibilityPaintsAlongADrag)
{
    o->showVisibilityColumn = true;
    layout(200);
    o->nodes[o->idOf("A1")].visible = false;  // painting copies the first row's new value
    o->mouseMove(198, rowY(1), 0, 0, Input());
    o->mouseDown(Input::LMB, 198, rowY(1), Input());
    // The toggle acts on the press itself, before any drag or release.
    EXPECT_FALSE(o->nodes[o->idOf("A")].visible);
    // The drag crosses A1, A2 and B. A1 was already hidden, so flipping each row instead of
    // copying A's new value would show it again.
    for (int r = 2; r <= 4; ++r)
        o->mouseDrag(Input::LMB, 198, rowY(r), 0, -20, Input());
    o->mouseUp(Input::LMB, 198, rowY(4), Input());
    for (const char* n : {"A", "A1", "A2", "B"})
        EXPECT_FALSE(o->nodes[o->idOf(n)].visible) << n;
    EXPECT_TRUE(o->nodes[o->idOf("C")].visible);
    EXPECT_EQ(o->getSelectedCount(), 0u) << "toggling does not select";
    EXPECT_TRUE(o->moves.empty());

    // The expander collapses without selecting.
    click(2 * o->getIndent() - 4, rowY(1));
    EXPECT_TRUE(o->nodes[o->idOf("A")].collapsed);
    EXPECT_EQ(o->getSelectedCount(), 0u);
}

TEST_F(OutlineTest, KeyboardNavigation)
{
    struct Case {
        const char* start;
        Input::Key key;
        const char* after;
        bool collapsesParent;
    };
    // The cases at the ends (root Up, C Down, C Right, root Left) keep the selection where it is.
    // Left on the leaf A1 does two things: it selects the parent A and collapses it.
    const Case cases[] = {
        {"A", Input::Down, "A1", false}, {"A2", Input::Down, "B", false}, {"C", Input::Down, "C", false},
        {"root", Input::Up, "root", false}, {"B", Input::Up, "A2", false}, {"A1", Input::Left, "A", true},
        {"root", Input::Left, "root", false}, {"B", Input::Right, "B1", false}, {"C", Input::Right, "C", false},
    };
    for (const Case& c : cases) {
        // Left collapses a node, so without a new tree the later cases would walk different rows.
        SetUp();
        o->selectNames({c.start});
        key(c.key);
        EXPECT_EQ(o->selectedNames(), std::vector<std::string>{c.after}) << c.start << " key " << c.key;
        if (c.collapsesParent) {
            EXPECT_TRUE(o->nodes[o->idOf(c.after)].collapsed);
        }
    }
    // Nothing selected: the key is not consumed.
    o->selection.clear();
    Input in;
    in.keys[Input::Down].down = true;
    in.finalize(0.0);
    EXPECT_FALSE(o->focusedInputKey(in));
}

TEST_F(OutlineTest, ScrollToSelectionExpandsAndScrollsTheLeastAmount)
{
    // A long list inside a 100-point scroll box (5 rows).
    for (int i = 0; i < 30; ++i)
        o->addNode(o->idOf("C"), ("C" + std::to_string(i)).c_str());
    // Collapsed at first, so that C20 has no row until scrollToSelection opens C.
    o->nodes[o->idOf("C")].collapsed = true;
    SmartReference<ScrollBox> box(new ScrollBox());
    o->refreshRowCount();
    box->setContainedControl(SmartReference<Control>(o.get()));
    box->setBounds(GUIRect(0, 0, 200, 100));
    const float rh = o->getRowHeight();

    o->selectNames({"C20"});
    o->scrollToSelection();
    EXPECT_FALSE(o->nodes[o->idOf("C")].collapsed) << "the ancestors open";
    // C20 is row 27: its bottom (28 rows) meets the view's bottom.
    EXPECT_EQ(box->getOffset(), 28 * rh - 100);

    o->selectNames({"A1"});  // row 2, above the view: scroll up to its top
    o->scrollToSelection();
    // The top of row 2 is at 2 * 20 = 40. The view then covers 40 to 140, and A2, at 60 to 80,
    // needs no scrolling.
    EXPECT_EQ(box->getOffset(), 2 * rh);
    o->selectNames({"A2"});  // already visible: no scrolling
    o->scrollToSelection();
    EXPECT_EQ(box->getOffset(), 2 * rh);
    // A selection taller than the view: the last selected row alone.
    o->selectNames({"C25", "A"});
    o->scrollToSelection();
    EXPECT_EQ(box->getOffset(), 1 * rh);

    // "up" on the first row keeps the selection but scrolls it into view.
    box->scrollTo(300);
    o->selectNames({"root"});
    key(Input::Up);
    EXPECT_EQ(o->selectedNames(), std::vector<std::string>{"root"});
    EXPECT_EQ(box->getOffset(), 0.0f);
}

TEST_F(OutlineTest, CellBuilders)
{
    Outline::CellData cell;
    o->makeCheckbox(cell, true, true, true, true);
    EXPECT_EQ(cell.kind, Outline::CellCheckBox);
    EXPECT_FALSE(cell.readOnly);
    EXPECT_TRUE(Outline::canEditCellOnClick(cell));
    // Only the enabled argument differs from the call above. The cell stays a check box but
    // becomes read-only, and that alone stops it from taking clicks.
    o->makeCheckbox(cell, true, true, true, false);
    EXPECT_TRUE(cell.readOnly);
    EXPECT_FALSE(Outline::canEditCellOnClick(cell));

    Outline::CellData n;
    Outline::makeNumber(n, 2.5f, "%.2f", false);
    EXPECT_EQ(n.text, "2.50");
    // A number that can't be edited keeps its text but gets no editor kind.
    EXPECT_EQ(n.kind, Outline::CellNone);
    Outline::makeNumber(n, 3.0f, "%.0f", true);
    EXPECT_EQ(n.kind, Outline::CellNumber);
    // An editable number still doesn't react to the press like a button or check box; its editor
    // opens through the delayed rename path.
    EXPECT_FALSE(Outline::canEditCellOnClick(n));

    Outline::CellData g;
    o->makeGearMenu(g, false, false, true);
    EXPECT_EQ(g.kind, Outline::CellMenu);
    // Enabled but neither hovered nor pressed, the gear is drawn at half brightness.
    EXPECT_EQ(g.iconColor.x, 0.5f);
}

}  // namespace
}  // namespace qorv
