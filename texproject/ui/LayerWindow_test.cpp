// The layer window headless: which rows a tree gives and where they stand, opacity and
// its link, the blend list, selection by click, drops around and on the rows, the drop
// buttons, and a run of random edits after which the rows still match the tree.
#include "texproject/ui/LayerWindow.h"

#include "gui/GUIDrawRecorder.h"

#include "gui/DragDrop.h"
#include "gui/ListBox.h"
#include "gui/ColorPicker.h"
#include "gui/ContextMenu.h"
#include "gui/Menu.h"
#include "gui/ScrollBox.h"
#include "image/texture/TextureResource.h"
#include "material/DragPayloadMaterial.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "texproject/DragPayloadLayers.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/LayerUtil.h"
#include "texproject/ui/LayerPane.h"
#include "texproject/ui/LayerRowItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include <random>
#include <string>
#include <vector>

namespace qorv {
namespace {

using testing::ScopedRecordingEffects;

// The names come in the order of mRows, bottom row first, so expected lists read from the bottom
// of the window upwards.
std::vector<std::string> rowNames(const LayerWindow& window)
{
    std::vector<std::string> names;
    for (const SmartReference<LayerRowItem>& row : window.getRows())
        names.push_back(row->getLayer()->name);
    return names;
}

// Colour children only, bottom first. A layer that landed in the mask stack by mistake is
// therefore missing here.
std::vector<std::string> childNames(const Layer* layer)
{
    std::vector<std::string> names;
    for (const SmartReference<Layer>& child : layer->colorChildren)
        names.push_back(child->name);
    return names;
}

// Gives each test a project with nothing but the root layer, selected and shown in a window of 306
// by 500. The helpers edit the tree directly and do not rebuild the rows, so a test calls syncUI
// before it looks at them.
class LayerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hint is global state: one left by an earlier test would be read as this test's own.
        History::getAndClearHint();
        project.channels = ChannelBitmask(0x0Eu);  // Albedo, Normal, Roughness-ish: channels 1 to 3
        project.getRootLayer()->channels = project.channels;
        // The window shows the selected project, so the selection is made before the first syncUI.
        LayerProject::setSelectedProject(&project);
        window = new LayerWindow();
        // At this width a top-level row is 306 - 19 = 287 wide, and one inside a group 282.
        window->setBounds(GUIRect(0.0f, 0.0f, 306.0f, 500.0f));
        window->syncUI();
    }
    // The static row list and the selected project outlive the fixture, while the project is a
    // member that dies right after this. The payload, the window, the rows and the selection are
    // therefore let go here, while the layers still exist.
    void TearDown() override
    {
        DragDrop::clear();
        window = nullptr;
        LayerWindow::getItemList().clear();
        LayerProject::setSelectedProject(nullptr);
        History::getAndClearHint();
    }
    // Puts the layer on top of the parent's colour stack, the root's when no parent is given. The
    // hint of the addition is thrown away, so that a later check sees only the hint of the action
    // under test.
    Layer* add(const char* name, Layer* parent = nullptr, uint32_t type = kEffectTypeFill)
    {
        Layer* layer = project.addChild(parent ? parent : project.getRootLayer(), type, false);
        layer->name = name;
        History::getAndClearHint();
        return layer;
    }
    // Type 0 makes the group. The open flag is written after creation, so the caller's value is
    // the one that holds.
    Layer* group(const char* name, bool open)
    {
        Layer* g = project.addChild(project.getRootLayer(), 0, false);
        g->name = name;
        g->groupExpanded = open;
        History::getAndClearHint();
        return g;
    }
    // select adds to the selection, so the old one has to be cleared first.
    void selectOnly(Layer* layer)
    {
        project.clearSelection();
        project.select(layer);
    }
    // Looks among the shown rows only: a layer in a closed group gives null although its row
    // object still exists. With equal names the lowest row wins.
    LayerRowItem* rowOf(const char* name) const
    {
        for (const SmartReference<LayerRowItem>& row : window->getRows())
            if (row->getLayer()->name == name)
                return row.get();
        return nullptr;
    }
    // A layers payload under the pointer at a world point.
    void dragLayers(const std::vector<Layer*>& layers, Control* over, float x, float y)
    {
        // The payload is installed before the pointer moves, because the move is what tells the
        // control under it about the drag. Layers are listed top first, as the drop code reads
        // them.
        SmartReference<DragPayloadLayers> payload(new DragPayloadLayers());
        payload->project = &project;
        for (Layer* l : layers)
            payload->layers.emplace_back(l);
        DragDrop::setPayload(SmartReference<DragPayload>(payload.get()));
        DragDrop::dragMoved(over, x, y);
    }

    // Declared ahead of the project, so it is built first and destroyed last. While it stands,
    // layers get RecordingEffect objects as their effects, which is what the casts in the tests
    // below rely on.
    ScopedRecordingEffects effects{true};
    LayerProject project;
    SmartReference<LayerWindow> window;
};

// The root gets no row of its own, so without other layers there is nothing to place and the
// content height is zero.
TEST_F(LayerWindowTest, AProjectWithOnlyTheRootHasNoRowsAndAnEmptyPane)
{
    EXPECT_EQ(window->getShownProject(), &project);
    EXPECT_TRUE(window->getRows().empty());
    EXPECT_EQ(window->getPaneContentHeight(), 0.0f);
    EXPECT_EQ(window->getLayerPane()->getChildCount(), 0u);
}

TEST_F(LayerWindowTest, AnOpenGroupStandsAboveItsChildrenWithAChinUnderTheLowest)
{
    add("F");
    Layer* g = group("G", true);
    add("A", g);
    add("B", g);
    window->syncUI();
    // The open group's row is taken off the list and put back after its children, which is why G
    // comes last although it was made before A and B.
    EXPECT_EQ(rowNames(*window), (std::vector<std::string>{"F", "A", "B", "G"}));
    const std::vector<int32_t> indents = {rowOf("F")->getIndentLevel(), rowOf("A")->getIndentLevel(),
                                          rowOf("B")->getIndentLevel(), rowOf("G")->getIndentLevel()};
    EXPECT_EQ(indents, (std::vector<int32_t>{0, 1, 1, 0}));
    // Four rows and one chin.
    EXPECT_EQ(window->getPaneContentHeight(), 121.0f);
    // The top row starts at the top of the pane, however tall the scroll box makes it.
    EXPECT_EQ(rowOf("G")->getBounds().getY1(), window->getLayerPane()->getBounds().getHeight() - 1.0f);
    ASSERT_EQ(rowOf("A")->chins.size(), 1u);
    // The link goes both ways: the row above the chin lists it, and the group row knows which row
    // carries it.
    EXPECT_EQ(rowOf("A")->chins[0]->getRow(), rowOf("G"));
    EXPECT_EQ(rowOf("G")->chinCarrier, rowOf("A"));
    // Rows inside the group are 5 narrower; the chin takes the group row's width.
    EXPECT_EQ(rowOf("F")->getBounds().getWidth() - rowOf("A")->getBounds().getWidth(), 5.0f);
    EXPECT_EQ(rowOf("A")->chins[0]->getBounds().getWidth(), rowOf("G")->getBounds().getWidth());
    // Bottom to top: F lowest, G highest; the chin lies right under A.
    EXPECT_LT(rowOf("F")->getBounds().getY0(), rowOf("A")->getBounds().getY0());
    EXPECT_LT(rowOf("B")->getBounds().getY0(), rowOf("G")->getBounds().getY0());
    EXPECT_EQ(rowOf("A")->chins[0]->getBounds().getY1(), rowOf("A")->getBounds().getY0());
    EXPECT_EQ(rowOf("A")->rowBelow, rowOf("F"));
    EXPECT_EQ(rowOf("A")->rowAbove, rowOf("B"));

    // Closing the group hides its children; the rows are kept for when it opens.
    LayerRowItem* keptA = rowOf("A");
    // Writing the flag is enough: the hierarchy checksum covers it, so the next syncUI sees a
    // change and rebuilds.
    g->groupExpanded = false;
    window->syncUI();
    EXPECT_EQ(rowNames(*window), (std::vector<std::string>{"F", "G"}));
    g->groupExpanded = true;
    window->syncUI();
    // The same object, not just an equal one. A closed group's children still belong to the
    // project, so the purge in redoLayout leaves their rows in the list.
    EXPECT_EQ(rowOf("A"), keptA);
}

TEST_F(LayerWindowTest, NestedOpenGroupsEndingOnOneRowGetAChinEachInnerFirst)
{
    Layer* outer = group("Outer", true);
    Layer* inner = project.addChild(outer, 0, false);
    inner->name = "Inner";
    inner->groupExpanded = true;
    add("Leaf", inner);
    window->syncUI();
    EXPECT_EQ(rowNames(*window), (std::vector<std::string>{"Leaf", "Inner", "Outer"}));
    // Leaf is the lowest shown descendant of both groups. The open groups are closed from the
    // innermost out, which puts Inner's chin first.
    ASSERT_EQ(rowOf("Leaf")->chins.size(), 2u);
    EXPECT_EQ(rowOf("Leaf")->chins[0]->getRow(), rowOf("Inner"));
    EXPECT_EQ(rowOf("Leaf")->chins[1]->getRow(), rowOf("Outer"));
    // y grows upwards, so the greater value is the chin nearer to the row.
    EXPECT_GT(rowOf("Leaf")->chins[0]->getBounds().getY0(), rowOf("Leaf")->chins[1]->getBounds().getY0());
    // Inside two groups: 10 narrower than a top-level row.
    EXPECT_EQ(rowOf("Outer")->getBounds().getWidth() - rowOf("Leaf")->getBounds().getWidth(), 10.0f);
}

TEST_F(LayerWindowTest, AnExpandedLayerListsItsStackAboveItself)
{
    Layer* f = add("F");
    add("Sub", f);
    // Set by hand so that the check does not depend on what adding a child does to the flag.
    f->expand = false;
    window->syncUI();
    EXPECT_EQ(rowNames(*window), (std::vector<std::string>{"F"}));
    f->expand = true;
    window->syncUI();
    EXPECT_EQ(rowNames(*window), (std::vector<std::string>{"F", "Sub"}));
    // Level 0 for F plus one for a plain colour stack; a mask stack would add two.
    EXPECT_EQ(rowOf("Sub")->getIndentLevel(), 1);
}

TEST_F(LayerWindowTest, OpacityFollowsTheLinkAndTheMaskChannel)
{
    Layer* f = add("F");
    selectOnly(f);
    // A value none of the cases writes, so that a linked write reaching channel 0 would show.
    f->opacity[0] = 0.7f;
    project.setActiveChannel(3);
    window->syncUI();
    struct Case {
        int typed;
        int stored;
        float written;
    };
    // The typed number is a percentage and is pulled into 0 to 100 before it is stored: 150
    // becomes 100 and is written as 1.0, -5 becomes 0. The clamped number also goes back into
    // gDummyOpacity, so slider and text box show what was applied.
    for (const Case& c : {Case{40, 40, 0.4f}, Case{150, 100, 1.0f}, Case{-5, 0, 0.0f}}) {
        LayerWindow::gDummyOpacity = c.typed;
        window->setOpacity();
        EXPECT_EQ(LayerWindow::gDummyOpacity, c.stored) << c.typed;
        // The link writes every channel from 1 up, including those the project does not use; it
        // has only 1 to 3.
        for (int32_t ch = 1; ch < kChannelCount; ++ch)
            EXPECT_FLOAT_EQ(f->opacity[ch], c.written) << "channel " << ch;
        EXPECT_FLOAT_EQ(f->opacity[0], 0.7f);
    }
    // Unlinked: only the active channel.
    window->setOpacityLink(LayerWindow::OpacityUnlinked);
    EXPECT_EQ(window->getOpacityLinkMode(), LayerWindow::OpacityUnlinked);
    LayerWindow::gDummyOpacity = 25;
    window->setOpacity();
    EXPECT_FLOAT_EQ(f->opacity[3], 0.25f);
    // Still the zero of the last linked case, -5: the unlinked write of 0.25 went to channel 3
    // alone.
    EXPECT_FLOAT_EQ(f->opacity[2], 0.0f);
    // The mask channel ignores the link.
    window->setOpacityLink(LayerWindow::OpacityLinked);
    f->maskEffect = new testing::RecordingEffect(kEffectTypeFill);
    Layer* m = project.addChild(f, kEffectTypeFill, true);
    selectOnly(m);
    // Selecting a mask child moved the active channel from 3 to 0, which is what makes the next
    // write a mask write.
    ASSERT_EQ(project.getActiveChannel(), 0);
    LayerWindow::gDummyOpacity = 60;
    window->setOpacity();
    EXPECT_FLOAT_EQ(m->opacity[0], 0.6f);
    // Untouched in spite of the link: on channel 0 only that one value is written.
    EXPECT_FLOAT_EQ(m->opacity[3], 1.0f);
    // The display follows the active layer.
    selectOnly(f);
    window->syncUI();
    // 25 can only come from channel 3 of F, so going back to F also brought back the channel
    // active before the mask: channel 0 would show 70 and channel 2 would show 0.
    EXPECT_EQ(LayerWindow::gDummyOpacity, 25);
}

TEST_F(LayerWindowTest, BlendListsOfGroupsAndOfTheNormalChannel)
{
    Layer* g = group("G", false);
    Layer* f = add("F");
    // Fetches the menu on each call, since a syncUI after a change of layer or channel may fill
    // the list anew.
    auto items = [this] {
        std::vector<std::string> names;
        const SmartReference<Menu> menu = window->getBlendList()->getMenu();
        for (unsigned i = 0; i < menu->getItemCount(); ++i)
            names.push_back(menu->getItem(int(i))->caption);
        return names;
    };
    auto has = [](const std::vector<std::string>& list, const char* name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    selectOnly(g);
    project.setActiveChannel(2);
    window->syncUI();
    const std::vector<std::string> groupList = items();
    ASSERT_FALSE(groupList.empty());
    // Pass-Thru is offered to groups and heads their list; the fill below must not have it.
    EXPECT_EQ(groupList.front(), "Pass-Thru");

    selectOnly(f);
    project.setActiveChannel(1);  // Normal
    window->syncUI();
    // On the normal channel the list gains an entry of its own, Normal Detail, and loses the two
    // replace modes.
    const std::vector<std::string> normalList = items();
    EXPECT_TRUE(has(normalList, "Normal"));
    EXPECT_TRUE(has(normalList, "Normal Detail"));
    EXPECT_FALSE(has(normalList, "Replace"));
    EXPECT_FALSE(has(normalList, "Fade Replace"));
    EXPECT_FALSE(has(normalList, "Pass-Thru"));
}

// The second argument of selectItem says whether the click may cut down the selection: a press
// passes false, so that several selected rows can still be dragged together, and a release passes
// true.
TEST_F(LayerWindowTest, ClicksSelectByTheModifierRules)
{
    add("A");
    add("B");
    add("C");
    add("D");
    window->syncUI();
    // A plain click on a selected row of a multi-selection keeps it when not toggling.
    project.clearSelection();
    project.select(project.getRootLayer()->colorChildren[0].get());
    project.select(project.getRootLayer()->colorChildren[1].get());
    window->selectItem(rowOf("B"), false);
    EXPECT_EQ(project.getSelectedLayers().size(), 2u);
    window->selectItem(rowOf("B"), true);
    ASSERT_EQ(project.getSelectedLayers().size(), 1u);
    EXPECT_EQ(project.getSelectedLayers()[0]->name, "B");

    // Shift-click with the active row above: every row between, both included.
    selectOnly(project.getRootLayer()->colorChildren[3].get());  // D
    // Stands in for the keyboard: shift held, the add key not.
    window->setModifiers(true, false);
    window->selectItem(rowOf("B"), true);
    std::vector<std::string> selected;
    for (const SmartReference<Layer>& l : project.getSelectedLayers())
        selected.push_back(l->name);
    // Sorted because only the set matters; the order in which a range is selected is not fixed
    // here.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<std::string>{"B", "C", "D"}));

    // The add modifier toggles one row.
    window->setModifiers(false, true);
    // C is in the selection of B, C and D, so it is taken out and two remain. The click on A then
    // adds it, which makes three.
    window->selectItem(rowOf("C"), true);
    EXPECT_EQ(project.getSelectedLayers().size(), 2u);
    window->selectItem(rowOf("A"), true);
    EXPECT_EQ(project.getSelectedLayers().size(), 3u);
    window->setModifiers(false, false);
}

TEST_F(LayerWindowTest, APressSelectsAndTheReleaseKeepsIt)
{
    add("A");
    add("B");
    window->syncUI();
    selectOnly(project.getRootLayer()->colorChildren[0].get());
    LayerRowItem* b = rowOf("B");
    // false is the press and true the release. The press marks the row as just selected, and the
    // release clears the mark and leaves the selection as it is.
    b->select(false);
    EXPECT_TRUE(b->isSelected());
    EXPECT_TRUE(b->getPressSelected());
    b->select(true);
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(b->getPressSelected());
    // While a transfer tool paints, rows never select.
    LayerWindow::transferToolActive = [] { return true; };
    rowOf("A")->select(false);
    rowOf("A")->select(true);
    // The hook is static, so it has to be unset before another test clicks a row.
    LayerWindow::transferToolActive = nullptr;
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(rowOf("A")->isSelected());
}

TEST_F(LayerWindowTest, RowRegionsByHeight)
{
    add("A");
    window->syncUI();
    const LayerRowItem* row = rowOf("A");
    using R = LayerRowItem;
    // Heights are measured from the row's lower edge and count from 0 up to, but not including,
    // 29. The halves meet at 14.5. The near bands are the outer 7.5 and the at bands the outer 7,
    // edges included: 21.5 is near the top, 22 is also at it.
    struct Case {
        float y;
        uint32_t region;
    };
    const float x = 200.0f;  // over the name, clear of the icons
    for (const Case& c : {Case{22.0f, R::ITEM | R::TOP_HALF | R::NEAR_TOP | R::AT_TOP},
                          Case{21.5f, R::ITEM | R::TOP_HALF | R::NEAR_TOP},
                          Case{14.0f, R::ITEM | R::BOTTOM_HALF}, Case{15.0f, R::ITEM | R::TOP_HALF},
                          Case{7.5f, R::ITEM | R::BOTTOM_HALF | R::NEAR_BOTTOM},
                          Case{7.0f, R::ITEM | R::BOTTOM_HALF | R::NEAR_BOTTOM | R::AT_BOTTOM},
                          Case{-1.0f, R::NONE}, Case{29.0f, R::NONE}})
        EXPECT_EQ(row->getRegionMaskLocal(x, c.y), c.region) << c.y;
    const GUIRect icon = row->getContentButton()->getBounds();
    // Height 20 is below the near band, so apart from the icon only the half is reported.
    EXPECT_EQ(row->getRegionMaskLocal(icon.getCenterX(), 20.0f), R::ITEM | R::COLOR_ICON | R::TOP_HALF);
    EXPECT_STREQ(getRegionName(R::NEAR_TOP), "NEAR TOP");
    // Only single regions have names; a combination without one gives an empty string rather than
    // null.
    EXPECT_STREQ(getRegionName(R::ITEM | R::TOP_HALF), "");
}

TEST_F(LayerWindowTest, LayersDroppedAtTheTopStripLeaveTheirGroupInOrder)
{
    add("Base");
    Layer* g = group("G", true);
    Layer* a = add("A", g);
    Layer* b = add("B", g);
    Layer* c = add("C", g);
    window->syncUI();
    // The strip that takes drops lies just above the scroll box, so 4 points over its upper edge
    // is inside the strip.
    const GUIRect box = window->getScrollBox()->getWorldBounds();
    // Payload order is top first.
    dragLayers({c, b, a}, window.get(), box.getCenterX(), box.getY1() + 4.0f);
    EXPECT_TRUE(window->dragDropped(box.getCenterX(), box.getY1() + 4.0f, DragDrop::getPayload()));
    // The payload runs from the top down and the stack from the bottom up, yet A, B and C keep
    // their order. They are put above G, the former top of the root.
    EXPECT_EQ(childNames(project.getRootLayer()), (std::vector<std::string>{"Base", "G", "A", "B", "C"}));
    EXPECT_TRUE(g->colorChildren.empty());
    EXPECT_EQ(History::getAndClearHint(), "Move Layers");
    // No syncUI was called here: the drop itself brought the rows up to date.
    EXPECT_EQ(rowNames(*window), (std::vector<std::string>{"Base", "G", "A", "B", "C"}));

    // One layer below the rows goes to the bottom of the root stack.
    dragLayers({c}, window.get(), box.getCenterX(), box.getY0() + 2.0f);
    // Five rows take 145 points from the top of the box, so a point 2 above its lower edge has no
    // row under it.
    EXPECT_TRUE(window->dragDropped(box.getCenterX(), box.getY0() + 2.0f, DragDrop::getPayload()));
    EXPECT_EQ(childNames(project.getRootLayer()).front(), "C");
    EXPECT_EQ(History::getAndClearHint(), "Move Layer");
}

TEST_F(LayerWindowTest, DropsOnARowPlaceLayersAboveBelowAndIntoGroups)
{
    add("X");
    Layer* g = group("G", false);
    add("Y");
    Layer* moved = add("M");
    window->syncUI();
    selectOnly(moved);
    using R = LayerRowItem;
    struct Case {
        const char* row;
        float y;
        std::vector<std::string> root;
        std::vector<std::string> inGroup;
    };
    // The cases share one tree and each starts from where the one before left M, so the order of
    // the entries matters. X, G, Y, M becomes X, M, G, Y, then X, G, M, Y, then M, X, G, Y, and at
    // last M is inside G.
    const Case cases[] = {
        {"X", 22.0f, {"X", "M", "G", "Y"}, {}},  // above X
        {"Y", 3.0f, {"X", "G", "M", "Y"}, {}},   // below Y
        {"X", 3.0f, {"M", "X", "G", "Y"}, {}},   // below the lowest row: the bottom
        {"G", 14.0f, {"X", "G", "Y"}, {"M"}},    // the middle band of a group: into it
    };
    for (const Case& c : cases) {
        // The previous drop moved rows, and the world position used for the next one has to be the
        // current one.
        window->syncUI();
        LayerRowItem* row = rowOf(c.row);
        ASSERT_NE(row, nullptr) << c.row;
        const GUIRect world = row->getWorldBounds();
        const float wx = world.getX0() + 200.0f, wy = world.getY0() + c.y;
        dragLayers({moved}, row, wx, wy);
        // Emptied first, so that a request found afterwards was made by this very drop.
        LayerProject::clearRecompositePile();
        EXPECT_TRUE(row->dragDropped(wx, wy, DragDrop::getPayload())) << c.row << " " << c.y;
        EXPECT_EQ(childNames(project.getRootLayer()), c.root) << c.row << " " << c.y;
        // The new order shows only through a composite of the whole stack.
        const LayerProject::CompositeRequest* request = LayerProject::findRequest(&project);
        EXPECT_TRUE(request && (request->flags & LayerProject::RequestFull)) << c.row << " " << c.y;
        EXPECT_EQ(childNames(g), c.inGroup) << c.row << " " << c.y;
    }
    EXPECT_TRUE(g->groupExpanded) << "a drop into a closed group opens it";
    // Above the top row: the top of the root's colour stack, never its mask stack.
    window->syncUI();
    // X is the bottom layer again now that M has gone into G, so the move to the top crosses the
    // whole stack.
    Layer* x = project.getRootLayer()->colorChildren[0].get();
    selectOnly(x);
    LayerRowItem* top = window->getRows().back().get();
    const GUIRect topWorld = top->getWorldBounds();
    dragLayers({x}, top, topWorld.getX0() + 200.0f, topWorld.getY0() + 16.0f);
    // Height 16 is in the upper half but outside the near band. On a row that is no group this
    // still means above the row.
    EXPECT_TRUE(top->dragDropped(topWorld.getX0() + 200.0f, topWorld.getY0() + 16.0f, DragDrop::getPayload()));
    EXPECT_EQ(childNames(project.getRootLayer()).back(), "X");
    EXPECT_TRUE(project.getRootLayer()->maskChildren.empty());
    // A group cannot go into itself.
    window->syncUI();
    selectOnly(g);
    LayerRowItem* inside = rowOf("M");
    // M has a row only because the drop opened G.
    ASSERT_NE(inside, nullptr);
    // M lies inside G, so a place beside it would make the group its own ancestor. The call
    // answers null and leaves the tree alone.
    EXPECT_EQ(inside->addChild(g, R::NEAR_TOP, false, false), nullptr);
    EXPECT_EQ(g->getParent(), project.getRootLayer());
}

TEST_F(LayerWindowTest, MaterialsAndLibraryAssetsAroundTheRows)
{
    add("Base");
    window->syncUI();
    SmartReference<Material> material(new Material());
    material->name = "Rust";
    const GUIRect box = window->getScrollBox()->getWorldBounds();
    const float x = box.getCenterX(), top = box.getY1() + 4.0f;
    const SmartReference<DragPayload> drop(new DragPayloadMaterial(material.get()));
    DragDrop::setPayload(drop);
    // tryDrop takes no position: it works from the payload and the pointer that DragDrop holds, so
    // both are set first.
    DragDrop::dragMoved(window.get(), x, top);
    // The first argument asks for a dry run, the question put while the drag is still hovering.
    EXPECT_TRUE(window->tryDrop(true, false));
    EXPECT_EQ(project.getRootLayer()->colorChildren.size(), 1u) << "a dry run adds nothing";
    EXPECT_TRUE(window->dragDropped(x, top, drop));
    ASSERT_EQ(project.getRootLayer()->colorChildren.size(), 2u);
    EXPECT_EQ(project.getRootLayer()->colorChildren.back()->getType(), kEffectTypeFill) << "a fill layer on top";

    // A material linked to the project cannot fill a layer of it.
    project.linkedMaterials = {material.get()};
    // Payload and pointer are unchanged since the accepted drop, so the refusal comes from the
    // link alone.
    EXPECT_FALSE(window->tryDrop(true, false));
    EXPECT_FALSE(window->getLayerPane()->dropMaterial(x, top, drop, true, true));
    project.linkedMaterials.clear();

    // Library textures are refused; below the rows only layers are taken.
    SmartReference<DragPayloadLibrary> texture(new DragPayloadLibrary());
    texture->nodeKind = DragPayloadLibrary::kKindTexture;
    texture->path = "/nowhere/t.png";
    EXPECT_FALSE(window->getLayerPane()->dropMaterial(x, top, SmartReference<DragPayload>(texture.get()), true, true));
    // The payload in the air is still the material, which the strip above took. Below the rows the
    // place itself refuses it.
    DragDrop::dragMoved(window.get(), x, box.getY0() + 2.0f);
    EXPECT_FALSE(window->tryDrop(true, false));
}

TEST_F(LayerWindowTest, DropButtonsRunTheirActionOnDroppedLayers)
{
    Layer* a = add("A");
    add("B");
    window->syncUI();
    selectOnly(a);
    // Controls are found by their tooltip id. The cast tells a plain button from one that takes
    // drops, and gives null for either a missing or a wrong control.
    auto* trash = dynamic_cast<JorDropButton*>(window->findControl("layers_window_trash"));
    ASSERT_NE(trash, nullptr);
    dragLayers({a}, trash, 0.0f, 0.0f);
    EXPECT_TRUE(trash->dragHover(0.0f, 0.0f, DragDrop::getPayload()));
    // A bare payload carries no layers, so the button does not light up for it.
    EXPECT_FALSE(trash->dragHover(0.0f, 0.0f, SmartReference<DragPayload>(new DragPayload())));
    EXPECT_TRUE(trash->dragDropped(0.0f, 0.0f, DragDrop::getPayload()));
    EXPECT_EQ(childNames(project.getRootLayer()), (std::vector<std::string>{"B"}));
    EXPECT_EQ(rowNames(*window), (std::vector<std::string>{"B"}));

    auto* groupButton = dynamic_cast<JorDropButton*>(window->findControl("layers_window_add_group"));
    ASSERT_NE(groupButton, nullptr);
    // The payload still names A, which is gone, while B is the selection. The group is therefore
    // made from what is selected, and the root keeps one child because B leaves it for the group.
    selectOnly(project.getRootLayer()->colorChildren[0].get());
    EXPECT_TRUE(groupButton->dragDropped(0.0f, 0.0f, DragDrop::getPayload()));
    ASSERT_EQ(project.getRootLayer()->colorChildren.size(), 1u);
    EXPECT_TRUE(project.getRootLayer()->colorChildren[0]->isGroup());
}

TEST_F(LayerWindowTest, AChinAnswersAsItsGroupRow)
{
    Layer* g = group("G", true);
    add("A", g);
    Layer* m = add("M");
    window->syncUI();
    selectOnly(m);
    Chin* chin = rowOf("A")->chins.at(0);
    const GUIRect world = chin->getWorldBounds();
    dragLayers({m}, chin, world.getCenterX(), world.getCenterY());
    // The chin is a control of its own but lies outside the group row's bounds; the group row
    // still recognises the point and reports it as its chin region.
    EXPECT_EQ(rowOf("G")->getRegionMaskWorld(world.getCenterX(), world.getCenterY()), LayerRowItem::CHIN);
    EXPECT_TRUE(chin->dragDropped(world.getCenterX(), world.getCenterY(), DragDrop::getPayload()));
    // The chin's drop is the bottom of the group's contents.
    EXPECT_EQ(childNames(g), (std::vector<std::string>{"M", "A"}));
}

TEST_F(LayerWindowTest, RestingOnAClosedGroupOpensItUntilTheDragEnds)
{
    Layer* g = group("G", false);
    add("Inside", g);
    // Closed again by hand, in case adding the child opened it.
    g->groupExpanded = false;
    Layer* m = add("M");
    window->syncUI();
    selectOnly(m);
    double now = 10.0;
    // Replaces the real clock so that the wait costs no time. It refers to a local variable, so it
    // must be replaced before the test returns.
    LayerRowItem::clock = [&now] { return now; };
    LayerRowItem* row = rowOf("G");
    const GUIRect world = row->getWorldBounds();
    const float wx = world.getX0() + 200.0f, wy = world.getY0() + 14.0f;
    // One rest of the pointer: the drag arrives over the row, the hover notes the time, the clock
    // moves on, and one step, otherwise run by the tick, decides whether the wait was long enough.
    auto rest = [&](double seconds) {
        dragLayers({m}, row, wx, wy);
        ASSERT_EQ(DragDrop::getDragTarget(), row);
        row->dragHover(wx, wy, DragDrop::getPayload());
        now += seconds;
        row->hoverExpansionStep();
    };
    rest(0.9);
    EXPECT_FALSE(g->groupExpanded) << "not before a second";
    rest(1.1);
    EXPECT_TRUE(g->groupExpanded);
    // The mark tells a group opened by the drag from one the user opened; only the former is
    // closed when the drag goes elsewhere.
    EXPECT_TRUE(row->autoOpenedGroup);
    // The drag ends elsewhere: the group closes again.
    DragDrop::clear();
    // With no payload left the step sees the drag as over and undoes its own opening.
    row->hoverExpansionStep();
    EXPECT_FALSE(g->groupExpanded);
    // Dropping inside keeps it open.
    rest(1.1);
    ASSERT_TRUE(g->groupExpanded);
    // Inside gets a row only after the group has opened and the rows have been rebuilt.
    window->syncUI();
    LayerRowItem* inside = rowOf("Inside");
    ASSERT_NE(inside, nullptr);
    const GUIRect in = inside->getWorldBounds();
    dragLayers({m}, inside, in.getX0() + 200.0f, in.getY0() + 22.0f);
    EXPECT_TRUE(inside->dragDropped(in.getX0() + 200.0f, in.getY0() + 22.0f, DragDrop::getPayload()));
    DragDrop::clear();
    // The same step that closed the group before leaves it open now, since the drop landed in it.
    row->hoverExpansionStep();
    EXPECT_TRUE(g->groupExpanded);
    EXPECT_EQ(childNames(g), (std::vector<std::string>{"Inside", "M"}));
    LayerRowItem::clock = [] { return 0.0; };
}

// Captions of the menu itself only; the entries of its submenus are not visited.
std::vector<std::string> menuCaptions(const Menu& menu)
{
    std::vector<std::string> captions;
    for (unsigned i = 0; i < menu.getItemCount(); ++i)
        captions.push_back(menu.getItem(int(i))->caption);
    return captions;
}

TEST_F(LayerWindowTest, TheRowMenuFollowsTheRowAndTheSelection)
{
    Layer* a = add("A");
    Layer* g = group("G", false);
    a->colorTag = 3;
    window->syncUI();
    // Another layer is selected first, so that the check below shows the right click on A moving
    // the selection.
    selectOnly(g);
    LayerRowItem* row = rowOf("A");
    const GUIRect world = row->getWorldBounds();
    SmartReference<ContextMenu> menu(row->createContextMenu(world.getX0() + 200.0f, world.getCenterY(), Input()));
    ASSERT_TRUE(menu);
    // The right-clicked row became the selection.
    ASSERT_EQ(project.getSelectedLayers().size(), 1u);
    EXPECT_EQ(project.getSelectedLayers()[0].get(), a);
    const std::vector<std::string> captions = menuCaptions(*menu);
    auto has = [&captions](const char* c) { return std::find(captions.begin(), captions.end(), c) != captions.end(); };
    EXPECT_TRUE(has("Copy Layer"));
    EXPECT_FALSE(has("Copy Mask Stack"));
    EXPECT_FALSE(has("Make Pass-Through Blend")) << "groups only";
    EXPECT_TRUE(has("Add Mask"));
    // The colour submenu checks the row's tag.
    for (unsigned i = 0; i < menu->getItemCount(); ++i)
        if (menu->getItem(int(i))->caption == "Color") {
            // The position in the submenu is the tag number, so with tag 3 exactly the entry at
            // index 3 is checked.
            const Menu& colors = *menu->getItem(int(i))->submenu;
            for (unsigned t = 0; t < colors.getItemCount(); ++t)
                EXPECT_EQ(colors.getItem(int(t))->checked, t == 3) << t;
        }

    // A group's menu offers pass-through, disabled once every channel is.
    LayerRowItem* groupRow = rowOf("G");
    const GUIRect gw = groupRow->getWorldBounds();
    SmartReference<ContextMenu> groupMenu(groupRow->createContextMenu(gw.getX0() + 200.0f, gw.getCenterY(), Input()));
    const std::vector<std::string> groupCaptions = menuCaptions(*groupMenu);
    EXPECT_NE(std::find(groupCaptions.begin(), groupCaptions.end(), "Make Pass-Through Blend"), groupCaptions.end());
    EXPECT_NE(std::find(groupCaptions.begin(), groupCaptions.end(), "Copy Group"), groupCaptions.end());

    // Without a selected project there is nothing to act on, and even a row that still exists
    // answers with null.
    LayerProject::setSelectedProject(nullptr);
    EXPECT_EQ(row->createContextMenu(world.getX0() + 200.0f, world.getCenterY(), Input()), nullptr);
}

// "Save As" stores the selection in the content library through the hook the library
// installs: disabled without it and for a kind the selection does not make; the hook
// hears the kind of the entry.
TEST_F(LayerWindowTest, SaveAsSmartEntriesGoThroughTheLibrarysHook)
{
    add("A");
    window->syncUI();
    LayerRowItem* row = rowOf("A");
    const GUIRect world = row->getWorldBounds();
    // Returns a pointer into the menu's own items, good only while the caller holds that menu.
    auto entry = [&](const Menu& menu, const char* caption) -> const Menu::MenuItem* {
        for (unsigned i = 0; i < menu.getItemCount(); ++i)
            if (menu.getItem(int(i))->caption == caption)
                return menu.getItem(int(i));
        return nullptr;
    };
    // An entry without an enabledFunc counts as enabled, and a missing entry counts as disabled.
    auto enabled = [](const Menu::MenuItem* item) { return item && (!item->enabledFunc || item->enabledFunc(0)); };

    LayerRowItem::saveSmartLayers = nullptr;
    SmartReference<ContextMenu> without(row->createContextMenu(world.getX0() + 200.0f, world.getCenterY(), Input()));
    ASSERT_TRUE(without);
    ASSERT_NE(entry(*without, "Save As Smart Material..."), nullptr);
    EXPECT_FALSE(enabled(entry(*without, "Save As Smart Material..."))) << "no library installed";
    // Export does not go through the hook, so it stays available without a library.
    EXPECT_TRUE(enabled(entry(*without, "Export Smart Material...")));

    // One element per call of the hook: false for the material entry, true for the mask entry.
    std::vector<bool> asked;
    LayerRowItem::saveSmartLayers = [&asked](LayerProject*, bool mask) {
        asked.push_back(mask);
        return true;
    };
    // Made anew with the hook installed, so nothing decided for the first menu can carry over.
    SmartReference<ContextMenu> menu(row->createContextMenu(world.getX0() + 200.0f, world.getCenterY(), Input()));
    ASSERT_TRUE(menu);
    const Menu::MenuItem* material = entry(*menu, "Save As Smart Material...");
    const Menu::MenuItem* mask = entry(*menu, "Save As Smart Mask...");
    ASSERT_TRUE(material && mask);
    EXPECT_TRUE(enabled(material));
    EXPECT_FALSE(enabled(mask)) << "the layer has no mask stack";
    material->callback(nullptr);
    // Calling the callback directly passes by the enabled check, which lets the test see the kind
    // this entry reports although it is greyed out here.
    mask->callback(nullptr);
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));
    LayerRowItem::saveSmartLayers = nullptr;
}

// A single paint layer's menu clears its contents and resets its tool settings through
// the program's hooks, each its own undo step; other layers and a selection of several
// get neither.
TEST_F(LayerWindowTest, APaintLayersMenuClearsItsContentsAndResetsItsTools)
{
    Layer* paint = add("P");
    // This flag is what makes the layer count as a paint layer for the menu.
    static_cast<testing::RecordingEffect*>(paint->effect.get())->rasterized = true;
    Layer* fill = add("F");
    window->syncUI();
    std::vector<std::string> calls;
    // The hooks are static and write to a local list, so they are reset at the end of the test.
    LayerRowItem::rasterizedTools.clearContents = [&calls](Layer& layer) { calls.push_back("clear " + layer.name); };
    LayerRowItem::rasterizedTools.resetTools = [&calls](Layer& layer) { calls.push_back("reset " + layer.name); };
    auto menuOf = [this](const char* name) {
        LayerRowItem* row = rowOf(name);
        const GUIRect world = row->getWorldBounds();
        return SmartReference<ContextMenu>(row->createContextMenu(world.getX0() + 200.0f, world.getCenterY(), Input()));
    };
    auto entry = [](const Menu& menu, const char* caption) -> const Menu::MenuItem* {
        for (unsigned i = 0; i < menu.getItemCount(); ++i)
            if (menu.getItem(int(i))->caption == caption)
                return menu.getItem(int(i));
        return nullptr;
    };
    SmartReference<ContextMenu> menu = menuOf("P");
    ASSERT_TRUE(menu);
    const Menu::MenuItem* clear = entry(*menu, "Clear Contents");
    const Menu::MenuItem* reset = entry(*menu, "Reset Tool Settings");
    ASSERT_TRUE(clear && reset);
    // Opening the menu may have left a hint; from here each entry must set its own.
    History::getAndClearHint();
    clear->callback(nullptr);
    EXPECT_EQ(History::getAndClearHint(), "Clear Layer Contents");
    reset->callback(nullptr);
    EXPECT_EQ(History::getAndClearHint(), "Reset Layer Tool Settings");
    EXPECT_EQ(calls, (std::vector<std::string>{"clear P", "reset P"}));

    SmartReference<ContextMenu> fillMenu = menuOf("F");
    EXPECT_EQ(entry(*fillMenu, "Clear Contents"), nullptr) << "not a paint layer";
    project.clearSelection();
    // P is part of the selection, so the right click keeps both layers selected instead of
    // narrowing to P.
    project.select(paint);
    project.select(fill);
    LayerRowItem* row = rowOf("P");
    const GUIRect world = row->getWorldBounds();
    SmartReference<ContextMenu> both(row->createContextMenu(world.getX0() + 200.0f, world.getCenterY(), Input()));
    EXPECT_EQ(entry(*both, "Reset Tool Settings"), nullptr) << "a selection of two";

    // The layer is found by its id when the entry runs: one deleted meanwhile is not.
    selectOnly(paint);
    SmartReference<ContextMenu> again = menuOf("P");
    const Menu::MenuItem* later = entry(*again, "Clear Contents");
    ASSERT_TRUE(later);
    // The menu is already open when its layer goes. The entry then finds no layer with that id,
    // and the call count stays at two.
    project.getRootLayer()->removeChild(paint);
    later->callback(nullptr);
    EXPECT_EQ(calls.size(), 2u);
    LayerRowItem::rasterizedTools = LayerRowItem::RasterizedLayerTools();
}

// A layer's stack (its clipped children) is joined to it by connector lines: the lower
// child's line runs from the row's top (a sibling lies above) down to the arrow tip over
// the parent's row; the top child's from its middle down to its bottom edge; the parent
// itself, on the root, draws none.
TEST_F(LayerWindowTest, AStacksRowsAreJoinedToTheirParentByConnectors)
{
    Layer* a = add("A");
    add("C1", a);
    add("C2", a);
    a->expand = true;
    window->syncUI();
    ASSERT_EQ(rowNames(*window), (std::vector<std::string>{"A", "C1", "C2"})) << "bottom first";
    // The recorder keeps what would be drawn, so the lines can be checked without a screen.
    // GUIDraw takes ownership of it, and the plain pointer is good until GUIDraw is destroyed at
    // the end.
    auto recorder = std::make_unique<GUIDrawRecorder>();
    GUIDrawRecorder* rec = recorder.get();
    GUIDraw::destroy();
    GUIDraw::setBackend(std::move(recorder));
    GUIDraw::init(1.0f);
    // The vertical one-point quads a row draws at x, as (bottom, top) in the row's frame.
    // Lines are batched until the next begin: a begin and end of nothing hands them over.
    auto flush = [] {
        GUIDraw::begin(nullptr);
        GUIDraw::end();
    };
    // Flushes before clearing, so that lines batched earlier are not counted for this row, and
    // again after drawSelf, since the row's own lines reach the recorder only then.
    auto verticals = [rec, flush](const LayerRowItem& row, float x) {
        GUIDraw::beginScene(false);
        flush();
        rec->draws.clear();
        row.drawSelf();
        flush();
        GUIDraw::endScene();
        const GUIRect& b = row.getBounds();
        std::vector<std::pair<float, float>> found;
        for (const GUIDrawRecorder::Draw& d : rec->draws)
            for (const GUIRect& r : d.rects) {
                // Takes the bounding box of the four corners, because a line may arrive as a quad
                // with its corners in any order.
                float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
                for (int i = 0; i < 4; ++i) {
                    x0 = std::min(x0, r.vertex(i).x), x1 = std::max(x1, r.vertex(i).x);
                    y0 = std::min(y0, r.vertex(i).y), y1 = std::max(y1, r.vertex(i).y);
                }
                // Untextured: a texture bound for the tip would show through the line.
                if (!d.texture && x1 - x0 < 1.5f && std::fabs(0.5f * (x0 + x1) - (b.getX0() + x)) < 0.01f)
                    found.emplace_back(y0 - b.getY0(), y1 - b.getY0());
            }
        return found;
    };
    // h is 29 and m is 14.5 + 0.5 = 15, so the upper child's line is expected from 0 to 16 and the
    // lower one's from 6 to 29.
    const float h = LayerWindow::ROW_HEIGHT, m = 0.5f * h + 0.5f;
    LayerRowItem* lower = rowOf("C1");
    LayerRowItem* upper = rowOf("C2");
    LayerRowItem* parent = rowOf("A");
    ASSERT_TRUE(lower && upper && parent);
    // The connector runs 16 to the left of the content icon, measured from the row's own left
    // edge, so the same x serves all three rows.
    const float x = lower->getContentButton()->getBounds().getX0() - 16.0f;
    EXPECT_EQ(verticals(*lower, x), (std::vector<std::pair<float, float>>{{6.0f, h}})) << "full, tipped";
    EXPECT_EQ(verticals(*upper, x), (std::vector<std::pair<float, float>>{{0.0f, m + 1.0f}})) << "the top child";
    EXPECT_TRUE(verticals(*parent, x).empty());
    // Drops the recorder, so that later drawing cannot reach it.
    GUIDraw::destroy();
}

// The expand arrow points left while the stack is closed and up while it is open, in its
// hover and pressed looks too.
TEST_F(LayerWindowTest, TheExpandArrowShowsTheStacksState)
{
    Layer* a = add("A");
    add("C", a);
    window->syncUI();
    auto* arrow = dynamic_cast<RowExpandArrow*>(rowOf("A")->getExpandBox());
    ASSERT_TRUE(arrow);
    // No syncUI follows the changes of the flag: the arrow reads the layer's state each time it is
    // asked for its image.
    a->expand = false;
    EXPECT_EQ(arrow->imageName(), "materialgroupexpandleft.tga");
    a->expand = true;
    EXPECT_EQ(arrow->imageName(), "materialgroupcollapseup.tga");
    arrow->setMouseOver(true);
    EXPECT_EQ(arrow->imageName(), "materialgroupcollapseuphover.tga");
    // The pointer is still over the arrow, so the pressed look takes precedence over the hover
    // look.
    arrow->mouseDown(Input::LMB, 0.0f, 0.0f, Input());
    EXPECT_EQ(arrow->imageName(), "materialgroupcollapseuppressed.tga");
}

// Library images: on a layer's mask icon a new mask fill with the image; at the centre
// of a fill inside a mask stack its mask image ("Assign Mask Image"); anywhere outside
// mask stacks, or an image that does not read, nothing.
TEST_F(LayerWindowTest, LibraryImagesBecomeMasks)
{
    Layer* f = add("F");
    window->syncUI();
    using R = LayerRowItem;
    // Headless: a texture stands for each read file, its path kept beside it.
    std::map<const TextureResource*, std::string> read;
    // Records which effect was given an image, and as text the channel followed by the path, so
    // one comparison covers both.
    std::vector<std::pair<const LayerEffect*, std::string>> set;
    R::setFillImage = [&set, &read](LayerEffect* fill, int32_t channel, const SmartReference<TextureResource>& image) {
        set.emplace_back(fill, std::to_string(channel) + " " + read[image.get()]);
    };
    // Stands for the file reader: a path containing "broken" gives null, as a file that cannot be
    // read would.
    R::loadImage = [&read](const std::string& path) {
        SmartReference<TextureResource> texture;
        if (path.find("broken") == std::string::npos) {
            texture = SmartReference<TextureResource>(new TextureResource());
            read[texture.get()] = path;
        }
        return texture;
    };
    SmartReference<DragPayloadLibrary> image(new DragPayloadLibrary());
    image->nodeKind = DragPayloadLibrary::kKindTexture;
    image->path = "/library/scratches.png";
    const SmartReference<DragPayload> payload(image.get());
    // Upper half without a near band, which means onto the row and not beside it.
    const uint32_t centre = R::ITEM | R::TOP_HALF;

    EXPECT_FALSE(rowOf("F")->dropMaterial(centre, payload, false, false)) << "no mask stack";
    // Accepted, yet the mask stack stays empty: the dry run only answers whether the drop would be
    // taken.
    ASSERT_TRUE(rowOf("F")->dropMaterial(R::ITEM | R::MASK_ICON, payload, true, false)) << "a dry run";
    EXPECT_TRUE(f->maskChildren.empty());
    ASSERT_TRUE(rowOf("F")->dropMaterial(R::ITEM | R::MASK_ICON, payload, false, false));
    ASSERT_EQ(f->maskChildren.size(), 1u);
    Layer* mask = f->maskChildren.front().get();
    EXPECT_EQ(mask->getType(), kEffectTypeFill);
    EXPECT_TRUE(f->maskMode && f->expand) << "the mask stack shows";
    ASSERT_EQ(set.size(), 1u);
    // The image goes to channel 0, the mask channel, of the effect of the new fill.
    EXPECT_EQ(set[0], (std::pair<const LayerEffect*, std::string>{mask->effect.get(), "0 /library/scratches.png"}));

    window->syncUI();
    // Searched by layer, since the new fill was named by the drop and not by the test.
    LayerRowItem* maskRow = nullptr;
    for (const SmartReference<LayerRowItem>& row : window->getRows())
        maskRow = row->getLayer() == mask ? row.get() : maskRow;
    ASSERT_TRUE(maskRow);
    // The payload refers to this same object, so changing the path changes what is dropped next.
    image->path = "/library/dirt.png";
    History::getAndClearHint();
    ASSERT_TRUE(maskRow->dropMaterial(centre, payload, false, false));
    EXPECT_EQ(History::getAndClearHint(), "Assign Mask Image");
    // The first entry was the new fill; this one sets the image of the fill that was already
    // there, so the stack does not grow.
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[1], (std::pair<const LayerEffect*, std::string>{mask->effect.get(), "0 /library/dirt.png"}));
    image->path = "/library/broken.png";
    EXPECT_FALSE(maskRow->dropMaterial(centre, payload, false, false)) << "does not read";
    EXPECT_EQ(set.size(), 2u);
    // Above a row of the stack: a new mask fill beside it.
    image->path = "/library/edge.png";
    ASSERT_TRUE(maskRow->dropMaterial(R::ITEM | R::TOP_HALF | R::NEAR_TOP, payload, false, false));
    // Beside the row, not onto it: the existing fill keeps its image and a second one is put above
    // it in the same mask stack.
    ASSERT_EQ(f->maskChildren.size(), 2u);
    EXPECT_EQ(f->maskChildren.back()->getType(), kEffectTypeFill);
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set[2], (std::pair<const LayerEffect*, std::string>{f->maskChildren.back()->effect.get(),
                                                                   "0 /library/edge.png"}));
    R::setFillImage = nullptr;
    // Without the hook even the dry run says no, so the pointer never promises a drop that would
    // do nothing.
    EXPECT_FALSE(maskRow->dropMaterial(centre, payload, true, false)) << "no fill to take it";
    R::loadImage = nullptr;
}

// A fill's content effect that keeps the name of the material it was given.
struct MaterialTakingEffect : testing::RecordingEffect {
    MaterialTakingEffect() : testing::RecordingEffect(kEffectTypeFill) {}
    // A null material is written as "-", so an empty string means that the method was not called
    // at all.
    void setMaterial(Material* material) override { taken = material ? material->name : "-"; }
    std::string taken;
};

// A material file from the library: at a fill's centre its material becomes the fill's
// ("Assign Fill Material"), beside a row a new fill of it; the scene's set keeps neither;
// a file that does not read changes nothing.
TEST_F(LayerWindowTest, LibraryMaterialFilesFillLayers)
{
    // The scene is there so that its material set can be checked. Editor::Main is a plain global
    // pointer to this local editor and is cleared before the editor goes.
    auto editor = std::make_unique<Editor>();
    Editor::Main = editor.get();
    editor->newScene(false);
    const char* home = std::getenv("HOME");
    const std::string file = std::string(home ? home : "/tmp") + "/Brass.lqmat";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // anything reads it. The content is the default material, so the name Brass comes from the
    // file name.
    std::ofstream(file) << MaterialSet::getDefaultMaterial();
    Layer* f = add("F");
    auto* taking = new MaterialTakingEffect();
    // The layer's reference owns the new effect, and the plain pointer stays good while the layer
    // keeps it. The owner has to be set by hand after the exchange.
    f->effect = SmartReference<LayerEffect>(taking);
    taking->setOwner(f);
    window->syncUI();
    using R = LayerRowItem;
    SmartReference<DragPayloadLibrary> asset(new DragPayloadLibrary());
    asset->nodeKind = DragPayloadLibrary::kKindMaterial;
    asset->path = file;
    const SmartReference<DragPayload> payload(asset.get());

    History::getAndClearHint();
    ASSERT_TRUE(rowOf("F")->dropMaterial(R::ITEM | R::TOP_HALF, payload, false, false));
    EXPECT_EQ(taking->taken, "Brass");
    EXPECT_EQ(History::getAndClearHint(), "Assign Fill Material");
    // The name is not in the scene's set: dropping a file on a layer must not add a material the
    // user did not ask for.
    EXPECT_EQ(editor->getScene()->materials.get("Brass"), nullptr) << "read for the layer alone";

    ASSERT_TRUE(rowOf("F")->dropMaterial(R::ITEM | R::TOP_HALF | R::NEAR_TOP, payload, false, false));
    ASSERT_EQ(project.getRootLayer()->colorChildren.size(), 2u);
    EXPECT_EQ(project.getRootLayer()->colorChildren.back()->name, "Brass") << "a new fill above";

    asset->path = file + ".missing";
    // Emptied so that any call, even with null, would show after the failed drop.
    taking->taken.clear();
    EXPECT_FALSE(rowOf("F")->dropMaterial(R::ITEM | R::TOP_HALF, payload, false, false));
    EXPECT_TRUE(taking->taken.empty());

    // Several assets at once: one fill each beside the row; a file that does not read
    // makes none.
    const std::string copper = std::string(home ? home : "/tmp") + "/Copper.lqmat";
    std::ofstream(copper) << MaterialSet::getDefaultMaterial();
    SmartReference<DragPayloadLibraryMulti> several(new DragPayloadLibraryMulti());
    // The unreadable file stands in the middle, so the test also shows that it does not stop the
    // assets after it.
    several->assets = {{DragPayloadLibrary::kKindMaterial, file},
                       {DragPayloadLibrary::kKindMaterial, file + ".missing"},
                       {DragPayloadLibrary::kKindMaterial, copper}};
    window->syncUI();
    ASSERT_TRUE(rowOf("F")->dropMaterial(R::ITEM | R::TOP_HALF | R::NEAR_TOP,
                                         SmartReference<DragPayload>(several.get()), false, false));
    std::vector<std::string> names;
    for (const SmartReference<Layer>& child : project.getRootLayer()->colorChildren)
        names.push_back(child->name);
    std::sort(names.begin(), names.end());
    // F, the Brass of the earlier drop, and one new fill each for Brass and Copper. They are
    // sorted because the order is not checked here.
    EXPECT_EQ(names, (std::vector<std::string>{"Brass", "Brass", "Copper", "F"}));

    // At a group's centre the fill goes on top of the group's contents.
    Layer* g = group("G", true);
    add("Inside", g);
    window->syncUI();
    asset->path = copper;
    // The same region that replaces a fill's material adds a layer on a group, which has no
    // content of its own to fill.
    ASSERT_TRUE(rowOf("G")->dropMaterial(R::ITEM | R::TOP_HALF, payload, false, false));
    ASSERT_EQ(g->colorChildren.size(), 2u);
    EXPECT_EQ(g->colorChildren.back()->name, "Copper");
    EXPECT_EQ(g->colorChildren.back()->getParent(), g);
    // Counted by name: the drop of several assets left one Copper on the root, and a second would
    // mean that the group's fill had landed beside the group.
    size_t copperOnRoot = 0;
    for (const SmartReference<Layer>& child : project.getRootLayer()->colorChildren)
        copperOnRoot += child->name == "Copper" ? 1u : 0u;
    EXPECT_EQ(copperOnRoot, 1u) << "only the earlier one";
    Editor::Main = nullptr;
    editor.reset();
}

TEST_F(LayerWindowTest, AMiddlePressOnAFillPicksTheColourOfItsChannel)
{
    Layer* f = add("F");
    f->maskEffect = new testing::RecordingEffect(kEffectTypeFill);
    Layer* m = project.addChild(f, kEffectTypeFill, true);
    m->name = "M";
    // Both flags are needed for a row of M: maskMode picks the mask stack as the one listed, and
    // expand opens it.
    f->expand = true;
    f->maskMode = true;
    window->syncUI();
    // Stands for reading the fill's colour, so the picker's starting value is known.
    LayerRowItem::fillColor = [](LayerEffect*, int32_t) { return vec4(0.2f, 0.4f, 0.6f, 1.0f); };
    LayerRowItem* row = rowOf("M");
    ASSERT_NE(row, nullptr);
    row->pickFillColor();
    ColorPicker* picker = LayerRowItem::getFillColorPicker();
    // The green part of the hook's answer, so the picker was started from the fill and not from an
    // earlier colour.
    EXPECT_NEAR(picker->getColor().y, 0.4f, 1e-6f);
    EXPECT_TRUE(picker->getGrayscale()) << "a mask layer's colour is grey";
    const float picked[3] = {0.5f, 0.5f, 0.5f};
    History::getAndClearHint();
    // The true makes the picker report the change as if the user had made it, and that report is
    // what writes to the layer.
    picker->setColor(picked, true);
    // Inside a mask stack the fill's mask channel takes the colour.
    EXPECT_FLOAT_EQ(static_cast<testing::RecordingEffect*>(m->effect.get())->color0.x, 0.5f);
    EXPECT_EQ(History::getAndClearHint(), "Change Fill Layer Color");
    // A layer deleted meanwhile is not found: nothing happens.
    f->removeChild(m);
    // Different from the first colour, so that a write reaching the removed layer would be seen.
    const float other[3] = {0.9f, 0.9f, 0.9f};
    picker->setColor(other, true);
    EXPECT_FLOAT_EQ(static_cast<testing::RecordingEffect*>(m->effect.get())->color0.x, 0.5f);
    EXPECT_TRUE(History::getAndClearHint().empty());
    LayerRowItem::fillColor = nullptr;
}

TEST_F(LayerWindowTest, WithoutAProjectTheWindowShowsTheSelectorAndRefusesDrops)
{
    add("A");
    window->syncUI();
    LayerProject::setSelectedProject(nullptr);
    // Goes through update, as a frame would, and not through syncUI directly.
    window->update();
    EXPECT_EQ(window->getShownProject(), nullptr);
    EXPECT_TRUE(window->getRows().empty());
    // The kept rows go too, not just the shown ones, so no row is left pointing into a project
    // that is no longer shown.
    EXPECT_TRUE(LayerWindow::getItemList().empty());
    // Without a project the window holds a single element, the case that setBounds stretches over
    // the whole window.
    ASSERT_EQ(window->getElementCount(), 1u);
    EXPECT_NE(window->getElement(0).get(), window->getMainPanel());
    EXPECT_EQ(window->createContextMenu(0.0f, 0.0f, Input()), nullptr);
    EXPECT_FALSE(window->tryDrop(true, false));
}

TEST_F(LayerWindowTest, RandomEditsKeepTheRowsEqualToTheTree)
{
    // The seed is fixed, so a failing step number can be reached again by running the test once
    // more.
    std::mt19937 random(55);
    for (int step = 0; step < 120; ++step) {
        // Gathered anew in each step, since the previous edit may have deleted or moved layers.
        // Only colour stacks are walked, as none of the edits here makes a mask.
        std::vector<Layer*> all;
        std::function<void(Layer*)> walk = [&](Layer* l) {
            for (const SmartReference<Layer>& c : l->colorChildren) {
                all.push_back(c.get());
                walk(c.get());
            }
        };
        walk(project.getRootLayer());
        const uint32_t op = random() % 6;
        // Null while the tree is empty, for instance before the first layer; the edits that need a
        // layer then do nothing.
        Layer* pick = all.empty() ? nullptr : all[random() % all.size()];
        switch (op) {
        case 0: add("L"); break;
        case 1: group("G", random() % 2 == 0); break;
        case 2:
            if (pick && pick->isGroup())
                pick->groupExpanded = !pick->groupExpanded;
            break;
        case 3:
            if (pick) {
                selectOnly(pick);
                window->syncUI();
                // The picked layer may be hidden in a closed group; getItemForLayer gives it a row
                // all the same, while the target is drawn from the shown rows.
                if (LayerRowItem* row = LayerWindow::getItemForLayer(pick); row && !window->getRows().empty()) {
                    LayerRowItem* target = window->getRows()[random() % window->getRows().size()].get();
                    const GUIRect world = target->getWorldBounds();
                    // 0 to 28 covers the full height of a row, so each vertical drop band can come
                    // up. The target may be the layer itself or lie inside it; the result is
                    // ignored, since a refused drop is as good a step as any.
                    const float wy = world.getY0() + float(random() % 29);
                    dragLayers({pick}, target, world.getX0() + 200.0f, wy);
                    target->dragDropped(world.getX0() + 200.0f, wy, DragDrop::getPayload());
                    // Lets go of the layers the payload refers to before the next step may delete
                    // them.
                    DragDrop::clear();
                }
            }
            break;
        case 4:
            if (pick) {
                selectOnly(pick);
                // The same call the window's own delete uses, so groups go together with their
                // contents.
                project.guiDeleteSelection();
            }
            break;
        case 5:
            if (pick && !pick->isGroup())
                pick->expand = !pick->expand;
            break;
        }
        window->syncUI();
        std::vector<LayerRowItem*> expected;
        // Collects a second time from the tree. It works outside redoLayout because sRowIndent is
        // back at -1 after each collection, and the pointers can be compared because a layer keeps
        // one row object.
        LayerWindow::collectRows(project.getRootLayer(), expected);
        ASSERT_EQ(window->getRows().size(), expected.size()) << "step " << step;
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(window->getRows()[i].get(), expected[i]) << "step " << step << " row " << i;
        // Equal rows alone would not reveal a damaged tree, since both lists are read from it.
        ASSERT_TRUE(project.checkIntegrity(false)) << "step " << step;
    }
}

}  // namespace
}  // namespace qorv
