// Separators between split viewports: where they are built, dragging with the
// separators in line, the stop at minimum sizes, and snapping on release.
#include "viewport/ViewportSeparator.h"

#include "app/WindowSystem.h"
#include "gui/GUI.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// Tests call the separator's mouse handlers directly instead of sending events through the GUI. A
// drag that moves something replaces the separator objects, so after one the tests look the
// separator up again, by position or with getActiveSeparator(), and leave the old pointer alone.
class ViewportSeparatorTest : public test::ViewportFixture {
protected:
    // Two rows of 100 points in a 400 x 204 container, each row split into two columns
    // with its vertical separator at topX and bottomX.
    ViewportContainer* twoRows(float topX, float bottomX)
    {
        // The 4 points between the columns must match the separator width. With splitX 150 the
        // left column covers 0 to 150, the separator 150 to 154, and the right column starts at
        // 154 with a width of 246.
        auto row = [](float y, float splitX, const char* leftId, const char* rightId) {
            auto node = std::make_unique<Workspace::ViewportNodeDesc>();
            node->y = int(y), node->width = 400, node->height = 100;
            node->left = std::make_unique<Workspace::ViewportNodeDesc>();
            node->left->width = int(splitX), node->left->height = 100, node->left->id = leftId;
            node->right = std::make_unique<Workspace::ViewportNodeDesc>();
            node->right->x = int(splitX + 4.0f), node->right->width = int(400.0f - splitX - 4.0f);
            node->right->height = 100, node->right->id = rightId;
            return node;
        };
        Workspace::ViewportContainerDesc desc;
        desc.root = std::make_unique<Workspace::ViewportNodeDesc>();
        desc.root->width = 400, desc.root->height = 204;
        // The first half covers y 104 to 204 and the second 0 to 100, which leaves 100 to 104 for
        // the horizontal separator.
        desc.root->left = row(104.0f, topX, "viewport0", "viewport1");
        desc.root->right = row(0.0f, bottomX, "viewport2", "viewport3");
        // This local reference ends on return, so the raw pointer handed back relies on the
        // editor's registration to keep the container alive.
        SmartReference<ViewportContainer> container(new ViewportContainer());
        editor->registerWindow("viewportcontainer0", SmartReference<Window>(container.get()));
        // The qualified call runs the base version, bypassing any override in ViewportContainer,
        // before there is a tree to lay out.
        container->Control::setBounds(GUIRect(0.0f, 0.0f, 400.0f, 204.0f));
        EXPECT_TRUE(container->deserialize(desc));
        return container.get();
    }
    // Null means either no separator at that point or a horizontal one there.
    static ViewportSeparator* verticalAt(ViewportContainer* c, float x, float y)
    {
        ViewportSeparator* s = c->findSeparator(x, y);
        return s && s->isVertical() ? s : nullptr;
    }
    // The position can stay zero because the separator's handlers ignore it.
    static void press(ViewportSeparator* s, MouseButton button = Input::LMB) { s->mouseDown(button, 0, 0, Input()); }
    static void drag(ViewportSeparator* s, float dx, MouseButton button = Input::LMB)
    {
        // The same distance goes in as dx and dy, since the separator picks one of them by its
        // orientation.
        s->mouseDrag(button, 0, 0, dx, dx, Input());
    }
};

TEST_F(ViewportSeparatorTest, OneSeparatorPerSplitBetweenTheHalves)
{
    ViewportContainer* c = twoRows(200.0f, 150.0f);
    // Four viewports need three splits. The root's separator comes first, then the one of its
    // first half, then that of its second.
    ASSERT_EQ(c->getSeparators().size(), 3u);
    const GUIRect across = c->getSeparators()[0]->getBounds();
    EXPECT_FALSE(c->getSeparators()[0]->isVertical());
    EXPECT_EQ(across.getY0(), 100.0f);
    EXPECT_EQ(across.getWidth(), 400.0f);
    EXPECT_EQ(across.getHeight(), 4.0f);
    const GUIRect top = c->getSeparators()[1]->getBounds(), bottom = c->getSeparators()[2]->getBounds();
    EXPECT_EQ(top.getX0(), 200.0f);
    EXPECT_EQ(top.getY0(), 104.0f);
    EXPECT_EQ(top.getHeight(), 100.0f);
    EXPECT_EQ(bottom.getX0(), 150.0f);
    EXPECT_EQ(bottom.getY0(), 0.0f);
    // Separators lie above the tree.
    EXPECT_EQ(c->getChild(c->getChildCount() - 1).get(), static_cast<Control*>(c->getSeparators().back().get()));
}

// Splitting 144 points leaves (144 - 4) / 2 = 70 for each side, with the separator at 70.
TEST_F(ViewportSeparatorTest, DragStopsWhereANodeReachesItsMinimum)
{
    // The left viewport is 20 points wider than its minimum of 50.
    makeContainer(144.0f, 100.0f);
    viewport("viewport0")->splitVerticalHandler();
    auto* c = editor->getWindow<ViewportContainer>("viewportcontainer0");
    ViewportSeparator* s = verticalAt(c, 70.0f, 50.0f);
    ASSERT_NE(s, nullptr);
    press(s);
    EXPECT_TRUE(ViewportContainer::isResizingAny());
    // Only 20 of the 30 points are used: the left side stops at 50, the separator covers 50 to 54,
    // and the right side gets 144 - 54 = 90.
    drag(s, -30.0f);
    EXPECT_EQ(c->getRoot()->getFirst()->getBounds().getWidth(), 50.0f);
    EXPECT_EQ(c->getRoot()->getSecond()->getBounds().getX0(), 54.0f);
    EXPECT_EQ(c->getRoot()->getSecond()->getBounds().getWidth(), 90.0f);
    ViewportSeparator* moved = c->getActiveSeparator();
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->getBounds().getX0(), 50.0f);
    EXPECT_EQ(GUI::getMouseDown(Input::LMB).get(), static_cast<Control*>(moved)) << "the drag goes on on the new one";
    moved->mouseUp(Input::LMB, 0, 0, Input());
    EXPECT_FALSE(ViewportContainer::isResizingAny());
    EXPECT_EQ(c->getActiveSeparator(), nullptr);
}

TEST_F(ViewportSeparatorTest, SeparatorsInLineMoveTogetherAndRowsKeepTheirHeights)
{
    ViewportContainer* c = twoRows(200.0f, 200.0f);
    ViewportSeparator* top = verticalAt(c, 201.0f, 150.0f);
    ASSERT_NE(top, nullptr);
    press(top);
    // Both separators stand at x 200, so the press takes in two rects.
    EXPECT_EQ(c->getSavedRects().size(), 2u);
    drag(top, -10.0f);
    ASSERT_NE(verticalAt(c, 191.0f, 150.0f), nullptr);
    ASSERT_NE(verticalAt(c, 191.0f, 50.0f), nullptr);
    // The separators now cover 190 to 194, so a hit at 202 would mean that the lower one had
    // stayed behind.
    EXPECT_EQ(verticalAt(c, 202.0f, 50.0f), nullptr);
    // The helper also sent -10 as dy, which a vertical separator must not pass on.
    for (const char* id : {"viewport0", "viewport1", "viewport2", "viewport3"})
        EXPECT_EQ(viewport(id)->getBounds().getHeight(), 100.0f) << id;
    EXPECT_EQ(viewport("viewport0")->getBounds().getWidth(), 190.0f);
    EXPECT_EQ(viewport("viewport2")->getBounds().getWidth(), 190.0f);
    c->getActiveSeparator()->mouseUp(Input::LMB, 0, 0, Input());
}

TEST_F(ViewportSeparatorTest, NearbyParallelSeparatorShowsTheSnapAndCatchesTheRelease)
{
    ViewportContainer* c = twoRows(100.0f, 106.0f);
    ViewportSeparator* top = verticalAt(c, 101.0f, 150.0f);
    ASSERT_NE(top, nullptr);
    press(top);
    EXPECT_EQ(c->getSavedRects().size(), 1u) << "the lower one is not in line";
    // This leaves the separator at 101, 5 points from the lower one at 106: near enough to
    // highlight, but it does not jump before the release.
    drag(top, 1.0f);
    ViewportSeparator* active = c->getActiveSeparator();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->getBounds().getX0(), 101.0f);
    EXPECT_TRUE(active->getSnapHighlight());
    active->mouseUp(Input::LMB, 0, 0, Input());
    // x 107 lies within 106 to 110 but outside 101 to 105, so the lookup finds nothing in the
    // upper row unless the release snapped.
    ViewportSeparator* snapped = verticalAt(c, 107.0f, 150.0f);
    ASSERT_NE(snapped, nullptr);
    EXPECT_EQ(snapped->getBounds().getX0(), 106.0f);
    EXPECT_FALSE(snapped->getSnapHighlight());
    EXPECT_EQ(verticalAt(c, 107.0f, 50.0f)->getBounds().getX0(), 106.0f) << "the lower one stays";
    EXPECT_EQ(viewport("viewport0")->getBounds().getWidth(), 106.0f);

    // Far apart: no snap on release.
    ViewportContainer* far = nullptr;
    // twoRows() registers the same window name and viewport ids again, so the first layout is
    // cleared beforehand.
    editor->resetViewports();
    far = twoRows(100.0f, 150.0f);
    ViewportSeparator* s = verticalAt(far, 101.0f, 150.0f);
    press(s);
    drag(s, 1.0f);
    // The other separator is 49 points away, so the release leaves this one at 101.
    EXPECT_FALSE(far->getActiveSeparator()->getSnapHighlight());
    far->getActiveSeparator()->mouseUp(Input::LMB, 0, 0, Input());
    EXPECT_NE(verticalAt(far, 102.0f, 150.0f), nullptr);
    EXPECT_EQ(verticalAt(far, 102.0f, 150.0f)->getBounds().getX0(), 101.0f);
}

TEST_F(ViewportSeparatorTest, RightButtonAndTinyDragsMoveNothing)
{
    ViewportContainer* c = twoRows(200.0f, 200.0f);
    ViewportSeparator* top = verticalAt(c, 201.0f, 150.0f);
    // Holding references keeps the old objects alive, so a rebuilt separator could not reuse an
    // address and pass for the same one.
    const std::vector<SmartReference<ViewportSeparator>> before = c->getSeparators();
    press(top, Input::RMB);
    // mouseDown() does not look at the button, so a right press starts resizing too; only
    // mouseDrag() filters.
    EXPECT_TRUE(ViewportContainer::isResizingAny());
    drag(top, -20.0f, Input::RMB);
    // This one passes the button check and reaches the callback, but 200 + 1e-8 is still 200 as a
    // float.
    drag(top, 1e-8f);
    EXPECT_EQ(c->getSeparators(), before) << "the same separator objects";
    top->mouseUp(Input::RMB, 0, 0, Input());
    EXPECT_FALSE(ViewportContainer::isResizingAny());
    EXPECT_EQ(viewport("viewport0")->getBounds().getWidth(), 200.0f);
}

TEST_F(ViewportSeparatorTest, HoverShowsTheResizeCursorOfItsDirection)
{
    ViewportContainer* c = twoRows(200.0f, 200.0f);
    // Paired with the pop at the end, so that the cursors set here do not outlast the test.
    WindowSystem::pushMouseCursor(0);
    c->getSeparators()[1]->setMouseOver(true);
    EXPECT_EQ(WindowSystem::getMouseCursor(), 4);
    // Entering the second separator without leaving the first is enough, as each call sets the
    // cursor outright.
    c->getSeparators()[0]->setMouseOver(true);
    EXPECT_EQ(WindowSystem::getMouseCursor(), 5);
    c->getSeparators()[0]->setMouseOver(false);
    EXPECT_EQ(WindowSystem::getMouseCursor(), 0);
    WindowSystem::popMouseCursor();
}

}  // namespace
}  // namespace qorv
