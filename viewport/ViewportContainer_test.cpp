// The split tree: splitting, removing, maximizing, popping out and replacing
// viewports, window ids, and the layout's way through workspace descriptions and files.
#include "viewport/ViewportContainer.h"

#include "core/FileSystem.h"
#include "gui/Buttons.h"
#include "gui/Workspace.h"
#include "scene/Event.h"
#include "viewport/ViewportSeparator.h"
#include "viewport/ViewportSettingsWindow.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qorv {
namespace {

// Shared helpers for the layout tests. The tests drive the tree as the interface does, through the
// handlers hung on each viewport, then look windows up again by id, because an id is what tells
// whether a viewport was registered, dropped or replaced. Most sizes are chosen so that the room
// left after a separator of 4 divides evenly: 404 gives 200 + 4 + 200.
class ViewportContainerTest : public test::ViewportFixture {
protected:
    // Read at run time, not kept as a constant, because the thickness is a static of the separator
    // class that the first test checks only after a container has been made.
    static float sep() { return ViewportSeparator::sSeparatorWidth; }
    // Every leaf's rectangle in the container (world) and its viewport's id, depth first.
    static std::vector<std::pair<std::string, GUIRect>> leaves(ViewportNode* node)
    {
        // The pairs hold copies of the id and the rectangle, so a list stays valid after the
        // viewports it describes are gone. The workspace test relies on that when it compares
        // across a reset.
        std::vector<std::pair<std::string, GUIRect>> out;
        // A lambda can't call itself by name, so the recursion goes through a std::function
        // captured by reference. Null children end it, which lets the same code run on leaves and
        // split nodes.
        std::function<void(ViewportNode*)> walk = [&](ViewportNode* n) {
            if (!n)
                return;
            if (n->getViewport())
                out.emplace_back(n->getViewport()->getId(), n->getWorldBounds());
            walk(n->getFirst());
            walk(n->getSecond());
        };
        walk(node);
        return out;
    }
};

// The exact sizes in the tests below rest on this value of 4. With another thickness, rows such as
// 404 to 200 and 200 would no longer hold.
TEST_F(ViewportContainerTest, SeparatorImageSetsTheThickness)
{
    makeContainer(200.0f, 100.0f);
    EXPECT_EQ(ViewportSeparator::sSeparatorWidth, 4.0f);
    EXPECT_EQ(ViewportSeparator::sSeparatorHeight, 4.0f);
}

// When the room can't be halved evenly, the odd point goes to the viewport that was split, not to
// its copy, in both directions.
TEST_F(ViewportContainerTest, OddRoomLeavesTheLargerHalfToTheExistingViewport)
{
    struct Case {
        bool vertical;
        float keep, copy;
    } cases[] = {{true, 199.0f, 198.0f}, {false, 199.0f, 198.0f}};
    for (const Case& c : cases) {
        // 401 in all. Taking off the separator leaves 397, whose half is 198.5, so the original
        // gets 199 and the copy 198. Vertically the copy then starts at 199 + 4 = 203.
        const float extent = 397.0f + sep();
        ViewportContainer* container = c.vertical ? makeContainer(extent, 300.0f) : makeContainer(300.0f, extent);
        Viewport* original = viewport("viewport0");
        ASSERT_NE(original, nullptr);
        (c.vertical ? original->splitVerticalHandler : original->splitHorizontalHandler)();
        ViewportNode* root = container->getRoot();
        ASSERT_TRUE(root->isSplit());
        EXPECT_EQ(root->getFirst()->getViewport(), original) << "the first half keeps the viewport";
        Viewport* copy = root->getSecond()->getViewport();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getId(), "viewport1");
        const GUIRect a = root->getFirst()->getBounds(), b = root->getSecond()->getBounds();
        if (c.vertical) {
            EXPECT_EQ(a.getWidth(), c.keep);
            EXPECT_EQ(b.getWidth(), c.copy);
            EXPECT_EQ(b.getX0(), c.keep + sep());
            EXPECT_EQ(original->getBounds().getWidth(), c.keep);
        } else {
            EXPECT_EQ(a.getHeight(), c.keep);
            EXPECT_EQ(b.getHeight(), c.copy);
            // Y grows upwards, so the first half of a horizontal split is the upper one. It starts
            // at 198 + 4 = 202, while the copy takes the bottom at 0.
            EXPECT_EQ(a.getY0(), c.copy + sep()) << "the kept half moves up";
            EXPECT_EQ(b.getY0(), 0.0f);
        }
        EXPECT_EQ(container->getSeparators().size(), 1u);
        // Frees viewport0 and viewport1 before the second pass, which looks for the same ids in a
        // new container.
        editor->resetViewports();
    }
}

// One tree goes through all the sizes in turn and is not rebuilt between them, so a share lost at
// one size would show at the next.
TEST_F(ViewportContainerTest, ResizingKeepsTheSharesAndTheMinimums)
{
    ViewportContainer* container = makeContainer(404.0f, 204.0f);
    viewport("viewport0")->splitVerticalHandler();    // 200 | 200
    viewport("viewport1")->splitHorizontalHandler();  // right: 100 over 100
    ViewportNode* root = container->getRoot();
    // Two minimums of 50 and a separator of 4. The height gives the same sum through the right
    // column, the only part that is split horizontally.
    EXPECT_EQ(container->getMinWidth(), 104.0f);
    EXPECT_EQ(container->getMinHeight(), 104.0f);
    struct Case {
        float w, h;
        float left, upper, lower;
    } cases[] = {{804.0f, 404.0f, 400.0f, 200.0f, 200.0f},
                 {304.0f, 154.0f, 150.0f, 75.0f, 75.0f},
                 {104.0f, 104.0f, 50.0f, 50.0f, 50.0f},
                 {1004.0f, 504.0f, 500.0f, 250.0f, 250.0f}};
    for (const Case& c : cases) {
        container->setBounds(GUIRect(0.0f, 0.0f, c.w, c.h));
        EXPECT_EQ(root->getFirst()->getBounds().getWidth(), c.left) << c.w;
        EXPECT_EQ(root->getSecond()->getBounds().getX0(), c.left + sep()) << c.w;
        EXPECT_EQ(root->getSecond()->getBounds().getWidth(), c.w - c.left - sep()) << c.w;
        EXPECT_EQ(viewport("viewport1")->getBounds().getHeight(), c.upper) << c.h;
        EXPECT_EQ(viewport("viewport2")->getBounds().getHeight(), c.lower) << c.h;
        // The first child of the right column is the upper one, so it starts above the lower half
        // and the separator.
        EXPECT_EQ(root->getSecond()->getFirst()->getBounds().getY0(), c.lower + sep()) << c.h;
        // The left column has no horizontal split and must take the full height whatever happens
        // on the right.
        EXPECT_EQ(viewport("viewport0")->getBounds().getHeight(), c.h);
    }
}

TEST_F(ViewportContainerTest, TooSmallToSplitChangesNothingAndRegistersNoId)
{
    // Two minimums (50) and a separator need 104 points.
    ViewportContainer* container = makeContainer(103.0f, 103.0f);
    Viewport* v = viewport("viewport0");
    v->splitVerticalHandler();
    v->splitHorizontalHandler();
    EXPECT_TRUE(container->getRoot()->isLeaf());
    EXPECT_EQ(editor->getWindow("viewport1"), nullptr);
    // One more point in each direction is enough: 104 = 50 + 4 + 50. The same viewport now splits,
    // so it was the size that stopped it before.
    container->setBounds(GUIRect(0.0f, 0.0f, 104.0f, 104.0f));
    v->splitVerticalHandler();
    EXPECT_TRUE(container->getRoot()->isSplit());
}

// A new id takes the lowest free number. It doesn't count on from the highest one in use.
TEST_F(ViewportContainerTest, NewIdsFillGaps)
{
    makeContainer(800.0f, 400.0f);
    // Registered straight with the editor and in no container, so the search for a free id must go
    // by the window registry and not by the tree.
    editor->registerWindow("viewport1", SmartReference<Window>(new Viewport()));
    editor->registerWindow("viewport3", SmartReference<Window>(new Viewport()));
    viewport("viewport0")->splitVerticalHandler();
    // 0, 1 and 3 are taken, so the copy becomes viewport2, and viewport4 stays unused.
    EXPECT_NE(viewport("viewport2"), nullptr);
    EXPECT_EQ(viewport("viewport4"), nullptr);
}

// One viewport plus 15 splits reaches the limit, and the last 5 of the 20 attempts must change
// nothing. Sixteen leaves in 4000 points are about 246 wide each, well above the 104 a split
// needs, so it is the count that refuses and not the size.
TEST_F(ViewportContainerTest, NoMoreThanSixteenViewportsComeFromSplits)
{
    ViewportContainer* container = makeContainer(4000.0f, 200.0f);
    for (int i = 0; i < 20; ++i) {
        // The widest viewport splits each time.
        Viewport* widest = nullptr;
        for (const auto& [id, window] : editor->getWindowMap())
            if (auto* v = dynamic_cast<Viewport*>(window.get());
                v && (!widest || v->getBounds().getWidth() > widest->getBounds().getWidth()))
                widest = v;
        // The split comes after the walk over the window map has ended, since a successful split
        // adds a window.
        widest->splitVerticalHandler();
    }
    // The tree and the registry are counted separately. A refused split that still registered its
    // copy would show only in the second count.
    EXPECT_EQ(container->getViewportCount(), ViewportNode::kMaxViewports);
    EXPECT_EQ(ViewportNode::countRegisteredViewports(), ViewportNode::kMaxViewports);
}

TEST_F(ViewportContainerTest, RemovingOneOfTwoMakesTheParentALeaf)
{
    ViewportContainer* container = makeContainer(404.0f, 200.0f);
    viewport("viewport0")->splitVerticalHandler();
    Viewport* copy = viewport("viewport1");
    ASSERT_NE(copy, nullptr);
    // The test's own reference keeps the object alive while its own handler takes it out of the
    // tree and the registry.
    SmartReference<Viewport> kept(viewport("viewport0"));
    kept->removeHandler();
    // The root node stays and takes over the sibling's viewport, which then gets the whole width:
    // 200 + 4 + 200 = 404.
    ViewportNode* root = container->getRoot();
    EXPECT_TRUE(root->isLeaf());
    EXPECT_EQ(root->getViewport(), copy);
    EXPECT_EQ(copy->getBounds().getWidth(), 404.0f);
    EXPECT_EQ(editor->getWindow("viewport0"), nullptr);
    EXPECT_TRUE(container->getSeparators().empty());
    // The only viewport left cannot be removed.
    copy->removeHandler();
    EXPECT_EQ(container->getRoot()->getViewport(), copy);
    EXPECT_NE(editor->getWindow("viewport1"), nullptr);
}

// When the sibling of the removed leaf is itself split, the parent takes over that split: its
// direction, its two children and its separator.
TEST_F(ViewportContainerTest, RemovingBesideASplitSiblingMovesItsChildrenUp)
{
    ViewportContainer* container = makeContainer(404.0f, 304.0f);
    viewport("viewport0")->splitVerticalHandler();  // 200 | 200
    viewport("viewport1")->splitHorizontalHandler();  // right column: 150 over 150
    Viewport* upper = viewport("viewport1");
    Viewport* lower = viewport("viewport2");
    ASSERT_NE(lower, nullptr);
    viewport("viewport0")->removeHandler();
    ViewportNode* root = container->getRoot();
    ASSERT_TRUE(root->isSplit());
    EXPECT_EQ(root->getFirst()->getViewport(), upper);
    EXPECT_EQ(root->getSecond()->getViewport(), lower);
    const GUIRect a = root->getFirst()->getBounds(), b = root->getSecond()->getBounds();
    // Across the split both children widen from 200 to 404. Along it nothing changes: 304 is still
    // 150 + 4 + 150, with the upper child starting at 154.
    EXPECT_EQ(a.getWidth(), 404.0f);
    EXPECT_EQ(b.getWidth(), 404.0f);
    EXPECT_EQ(a.getX0(), 0.0f);
    EXPECT_EQ(b.getX0(), 0.0f);
    EXPECT_EQ(a.getHeight(), 150.0f) << "the first keeps its size along the split";
    EXPECT_EQ(b.getHeight(), 150.0f);
    EXPECT_EQ(a.getY0(), 154.0f);
    // There were two separators. The vertical one goes with the removed leaf.
    EXPECT_EQ(container->getSeparators().size(), 1u);
}

TEST_F(ViewportContainerTest, MaximizeTogglesAndBlocksSplitAndRemoveMeanwhile)
{
    ViewportContainer* container = makeContainer(404.0f, 200.0f);
    Viewport* first = viewport("viewport0");
    first->animate();
    EXPECT_FALSE(first->getMaximizeButton()->getEnabled()) << "one viewport: nothing to maximize";
    // Calling the handler directly passes by the disabled button, so the refusal must also hold
    // behind it.
    first->maximizeHandler();
    EXPECT_FALSE(container->isMaximized());

    first->splitVerticalHandler();
    Viewport* second = viewport("viewport1");
    first->animate();
    second->animate();
    EXPECT_TRUE(first->getMaximizeButton()->getEnabled());
    EXPECT_TRUE(second->getMaximizeButton()->getEnabled());

    second->maximizeHandler();
    ASSERT_TRUE(container->isMaximized());
    // While maximized, the viewport is a direct child of the container and no longer of its node,
    // and the hidden root keeps the rest of the layout out of the way.
    EXPECT_EQ(second->getParent(), static_cast<Control*>(container));
    EXPECT_EQ(second->getBounds().getWidth(), 404.0f);
    EXPECT_EQ(editor->getCurrentViewport(), second);
    EXPECT_TRUE(container->getRoot()->getHidden());
    // None of these menu items may change the layout now: a split would register viewport2, a
    // removal would bring the count down to 1. The count of 2 also shows that the maximized
    // viewport still counts although it has left its node.
    second->runSplitMenuItem(0);
    second->runSplitMenuItem(1);
    second->runSplitMenuItem(2);
    EXPECT_EQ(editor->getWindow("viewport2"), nullptr);
    EXPECT_EQ(container->getViewportCount(), 2);
    second->animate();
    EXPECT_TRUE(second->getMaximizeButton()->getEnabled()) << "the maximized viewport can restore";

    // The same handler restores. The viewport returns to the second half at its old width of 200,
    // not the 404 it had while maximized.
    second->maximizeHandler();
    EXPECT_FALSE(container->isMaximized());
    EXPECT_EQ(container->getRoot()->getSecond()->getViewport(), second);
    EXPECT_EQ(second->getBounds().getWidth(), 200.0f);
    EXPECT_FALSE(container->getRoot()->getHidden());
    // The handlers are back.
    second->runSplitMenuItem(1);
    EXPECT_NE(editor->getWindow("viewport2"), nullptr);
}

// A container must not end up without a viewport, so popping out its only one leaves the original
// in place and puts a copy into the new container. With several, the viewport leaves its old
// container.
TEST_F(ViewportContainerTest, PoppingOutTheOnlyViewportCopiesItAndOneOfSeveralMovesIt)
{
    ViewportContainer* container = makeContainer(404.0f, 200.0f);
    Viewport* only = viewport("viewport0");
    only->popOutHandler();
    auto* popped = editor->getWindow<ViewportContainer>("viewportcontainer1");
    ASSERT_NE(popped, nullptr);
    EXPECT_TRUE(popped->isStackable());
    EXPECT_EQ(container->getRoot()->getViewport(), only) << "a copy: the original stays";
    Viewport* copy = viewport("viewport1");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(popped->getRoot()->getViewport(), copy);
    EXPECT_EQ(editor->getCurrentViewport(), copy);

    // Ids are shared between containers. The popped out copy holds viewport1, so this split yields
    // viewport2.
    only->splitVerticalHandler();
    Viewport* moving = viewport("viewport2");
    ASSERT_NE(moving, nullptr);
    moving->popOutHandler();
    EXPECT_EQ(container->getViewportCount(), 1) << "one of several moves";
    EXPECT_EQ(editor->getWindow("viewport2"), nullptr);
    ASSERT_NE(editor->getWindow<ViewportContainer>("viewportcontainer2"), nullptr);
}

TEST_F(ViewportContainerTest, ReplacementWaitsForTheEventQueueAndKeepsTheId)
{
    ViewportContainer* container = makeContainer(404.0f, 200.0f);
    Viewport* old = viewport("viewport0");
    old->splitVerticalHandler();
    // The handler gets a plain pointer, and the test's reference keeps the object alive until the
    // event is delivered.
    SmartReference<Viewport> replacement(new test::CanvasStandIn());
    viewport("viewport1")->setViewportHandler(replacement.get());
    // Until the queue runs, the old viewport is still the one registered under the id.
    EXPECT_NE(editor->getWindow("viewport1"), static_cast<Window*>(replacement.get())) << "nothing before delivery";
    editor->processEvents();
    EXPECT_EQ(editor->getWindow("viewport1"), static_cast<Window*>(replacement.get()));
    EXPECT_EQ(container->getRoot()->getSecond()->getViewport(), replacement.get());
    EXPECT_EQ(replacement->getBounds().getWidth(), 200.0f);

    // Into a maximized slot: the replacement is maximized in its place.
    replacement->maximizeHandler();
    ASSERT_TRUE(container->isMaximized());
    SmartReference<Viewport> scene(new ViewportScene());
    // The same request, made while the node's viewport lies over the container. The new viewport
    // must take over both the id and the maximized place.
    replacement->setViewportHandler(scene.get());
    editor->processEvents();
    EXPECT_EQ(container->getMaximizedViewport(), scene.get());
    EXPECT_EQ(editor->getWindow("viewport1"), static_cast<Window*>(scene.get()));
    EXPECT_EQ(scene->getParent(), static_cast<Control*>(container));
    // At 404 by 200 there is room to split either way, so only the maximized state can prevent it.
    // The block must therefore be set up on the replacement as well.
    scene->runSplitMenuItem(0);
    EXPECT_EQ(editor->getWindow("viewport2"), nullptr) << "the maximized replacement cannot split";
}

TEST_F(ViewportContainerTest, ReplacementOfANodeNoLongerInTheTreeIsIgnored)
{
    ViewportContainer* container = makeContainer(404.0f, 200.0f);
    viewport("viewport0")->splitVerticalHandler();
    SmartReference<Viewport> goner(viewport("viewport1"));
    SmartReference<Viewport> replacement(new ViewportScene());
    goner->setViewportHandler(replacement.get());
    // The order matters: the replacement is already queued when its target leaves the tree.
    // Delivery must then neither register the replacement under viewport1 nor bring the node back.
    goner->removeHandler();
    editor->processEvents();
    EXPECT_EQ(editor->getWindow("viewport1"), nullptr);
    EXPECT_EQ(container->getViewportCount(), 1);
}

TEST_F(ViewportContainerTest, SettingsWindowGoesWithTheViewportItShows)
{
    makeContainer(404.0f, 200.0f);
    viewport("viewport0")->splitVerticalHandler();
    SmartReference<Viewport> shown(viewport("viewport1"));
    shown->toggleSettingsWindow();
    ASSERT_NE(editor->getWindow("vpsettings"), nullptr);
    // The settings window must not outlive the viewport it was opened for, so removing the
    // viewport closes it too.
    shown->removeHandler();
    EXPECT_EQ(editor->getWindow("vpsettings"), nullptr);
}

TEST_F(ViewportContainerTest, TwoLevelTreeSurvivesAWorkspaceFile)
{
    ViewportContainer* container = makeContainer(504.0f, 304.0f);
    viewport("viewport0")->splitVerticalHandler();
    viewport("viewport1")->splitHorizontalHandler();
    SmartReference<Viewport> canvas(new test::CanvasStandIn());
    // Makes one leaf of another kind, so that the trip through the text also has to carry which
    // kind of viewport each leaf holds.
    viewport("viewport2")->setViewportHandler(canvas.get());
    // The replacement takes effect only here, so the snapshot of the leaves has to come after it.
    editor->processEvents();
    const auto before = leaves(container->getRoot());
    ASSERT_EQ(before.size(), 3u);

    Workspace workspace;
    workspace.clear();
    Workspace::ViewportContainerDesc& desc = workspace.viewports.emplace_back();
    desc.id = "viewportcontainer0";
    container->serialize(desc);
    const std::string text = workspace.writeText();

    // Must come before loading: a description's id is taken only when it is free, and with the old
    // viewports still registered the leaves would come back under other ids.
    editor->resetViewports();
    EXPECT_EQ(editor->getWindow("viewport0"), nullptr);
    Workspace read;
    ASSERT_TRUE(read.readText(text.data(), text.size()));
    ASSERT_EQ(read.viewports.size(), 1u);
    // The test gives this container no bounds, so the rectangles compared below come from the
    // description alone.
    SmartReference<ViewportContainer> loaded(new ViewportContainer());
    ASSERT_TRUE(loaded->deserialize(read.viewports[0]));
    const auto after = leaves(loaded->getRoot());
    ASSERT_EQ(after.size(), before.size());
    // Both lists are depth first, so equal positions mean the same place in the tree.
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].first, before[i].first);
        EXPECT_EQ(after[i].second.getX0(), before[i].second.getX0()) << i;
        EXPECT_EQ(after[i].second.getY0(), before[i].second.getY0()) << i;
        EXPECT_EQ(after[i].second.getWidth(), before[i].second.getWidth()) << i;
        EXPECT_EQ(after[i].second.getHeight(), before[i].second.getHeight()) << i;
    }
    EXPECT_FALSE(viewport("viewport0")->isCanvas());
    EXPECT_FALSE(viewport("viewport1")->isCanvas());
    EXPECT_TRUE(viewport("viewport2")->isCanvas());
}

// Saving while maximized must describe the layout underneath: the viewport appears in the right
// node with that node's width of 200, not the container's 404.
TEST_F(ViewportContainerTest, MaximizedViewportIsWrittenInItsNode)
{
    ViewportContainer* container = makeContainer(404.0f, 200.0f);
    viewport("viewport0")->splitVerticalHandler();
    viewport("viewport1")->maximizeHandler();
    Workspace::ViewportContainerDesc desc;
    container->serialize(desc);
    ASSERT_TRUE(desc.root && desc.root->right);
    EXPECT_EQ(desc.root->right->id, "viewport1");
    EXPECT_EQ(desc.root->right->width, 200);
}

// A row with a null expected id must fail to load. In the others, an id that belongs to another
// window or has no number after "viewport" is dropped for a generated one, and the load still
// succeeds.
TEST_F(ViewportContainerTest, WorkspaceIdsAreTakenOnlyWhenFreeViewportIds)
{
    struct Case {
        const char* id;
        const char* expected;
    } cases[] = {{"viewport7", "viewport7"}, {"scene", "viewport1"}, {"viewportX", "viewport1"},
                 {"viewport", "viewport1"}, {"", nullptr}};
    for (const Case& c : cases) {
        // Taken before loading, so that the comparison afterwards shows that the very same window
        // is still registered.
        Window* scene = editor->getWindow("scene");
        Workspace::ViewportContainerDesc desc;
        desc.root = std::make_unique<Workspace::ViewportNodeDesc>();
        desc.root->width = 300;
        desc.root->height = 200;
        desc.root->id = c.id;
        SmartReference<ViewportContainer> container(new ViewportContainer());
        editor->registerWindow("viewportcontainer0", SmartReference<Window>(container.get()));
        EXPECT_EQ(container->deserialize(desc), c.expected != nullptr) << c.id;
        EXPECT_EQ(editor->getWindow("scene"), scene) << "another window's id is never taken over";
        if (c.expected) {
            ASSERT_NE(container->getRoot()->getViewport(), nullptr) << c.id;
            EXPECT_EQ(container->getRoot()->getViewport()->getId(), c.expected) << c.id;
            EXPECT_EQ(editor->getWindow(c.expected), static_cast<Window*>(container->getRoot()->getViewport()));
        }
        // Frees the ids taken by this row. Otherwise viewport1 would be in use when the next row
        // expects to get it.
        editor->resetViewports();
    }
}

TEST_F(ViewportContainerTest, DeepOrCrowdedDescriptionsAreCutToWhatAWorkspaceMayHold)
{
    // A 10,000-deep chain of first halves: cut at the depth bound, nothing is left.
    Workspace::ViewportContainerDesc deep;
    deep.root = std::make_unique<Workspace::ViewportNodeDesc>();
    Workspace::ViewportNodeDesc* node = deep.root.get();
    for (int i = 0; i < 10000; ++i) {
        node->width = 100, node->height = 100;
        node->left = std::make_unique<Workspace::ViewportNodeDesc>();
        // Steps down to the new child, so after the loop the pointer stands on the innermost node,
        // which becomes the only leaf.
        node = node->left.get();
    }
    node->id = "viewport0";
    node->width = 100, node->height = 100;
    SmartReference<ViewportContainer> container(new ViewportContainer());
    EXPECT_FALSE(container->deserialize(deep));
    EXPECT_EQ(container->getViewportCount(), 0);

    // A shallow chain with the viewport at its end collapses into one leaf.
    Workspace::ViewportContainerDesc shallow;
    shallow.root = std::make_unique<Workspace::ViewportNodeDesc>();
    shallow.root->width = 300, shallow.root->height = 200;
    shallow.root->left = std::make_unique<Workspace::ViewportNodeDesc>();
    shallow.root->left->width = 300, shallow.root->left->height = 200;
    shallow.root->left->id = "viewport0";
    ASSERT_TRUE(container->deserialize(shallow));
    // A node with a single child needs no split, so the child's viewport ends up in the root
    // itself.
    EXPECT_TRUE(container->getRoot()->isLeaf());
    EXPECT_EQ(container->getRoot()->getViewport()->getBounds().getWidth(), 300.0f);
    editor->resetViewports();
    // The test never registered this container with the editor, so it is also emptied through its
    // own reset before the ids are used again.
    container->reset();

    // Twenty leaves side by side: sixteen viewports.
    Workspace::ViewportContainerDesc crowded;
    crowded.root = std::make_unique<Workspace::ViewportNodeDesc>();
    node = crowded.root.get();
    for (int i = 0; i < 20; ++i) {
        // Each level puts a leaf of 100 on the left and leaves the rest to the right child, 104
        // further on. The widths run from 2080 at the first level to 104 at the last, exactly one
        // leaf and a separator.
        node->x = i * 104, node->width = 2080 - i * 104, node->height = 100;
        node->left = std::make_unique<Workspace::ViewportNodeDesc>();
        node->left->x = i * 104, node->left->width = 100, node->left->height = 100;
        node->left->id = "viewport" + std::to_string(i);
        node->right = std::make_unique<Workspace::ViewportNodeDesc>();
        node = node->right.get();
    }
    node->id = "viewport99";
    node->width = 100, node->height = 100;
    SmartReference<ViewportContainer> many(new ViewportContainer());
    ASSERT_TRUE(many->deserialize(crowded));
    // The surplus leaves are dropped and the load still succeeds, unlike the chain that was too
    // deep and left nothing.
    EXPECT_EQ(many->getViewportCount(), ViewportNode::kMaxViewports);
}

// Three stages: bad values are corrected while the text is read, a foreign window id is refused
// while the layout is built, and a file nested too deeply is rejected as a whole.
TEST_F(ViewportContainerTest, HostileWorkspaceFileLoadsSafely)
{
    Workspace layout;
    layout.loadDefault();
    Workspace::ViewportNodeDesc& root = *layout.viewports[0].root;
    root.id = "scene";
    root.renderPass = 30;
    root.channelID = 1000;
    root.camOrthoScale = 1e9f;
    root.camOrbitRadius = -5.0f;
    root.canvasZoom = -2.0f;
    root.resolutionMode = 99;
    std::string text = layout.writeText();
    // What no writer of ours produces: a render pass of 31.
    const size_t at = text.find("\"renderPass\":\t30");
    ASSERT_NE(at, std::string::npos);
    // The 16 characters are the quoted key (12), the colon, the tab and two digits. The new text
    // has the same length, so the rest of the file is unchanged.
    text.replace(at, 16, "\"renderPass\":\t31");
    Workspace hostile;
    ASSERT_TRUE(hostile.readText(text.data(), text.size()));
    const Workspace::ViewportNodeDesc& read = *hostile.viewports[0].root;
    // Some values fall back to a default (31 to 0, 1000 to -1, a zoom of -2 to 1), others go to
    // the nearest limit (1e9 to 100000, -5 to 0, 99 to 2).
    EXPECT_EQ(read.renderPass, 0);
    EXPECT_EQ(read.channelID, -1);
    EXPECT_EQ(read.camOrthoScale, 100000.0f);
    EXPECT_EQ(read.camOrbitRadius, 0.0f);
    EXPECT_EQ(read.canvasZoom, 1.0f);
    EXPECT_EQ(read.resolutionMode, 2);
    ASSERT_TRUE(hostile.writeToFile("Hostile"));

    Window* scene = editor->getWindow("scene");
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(editor->loadWorkspace("Hostile"));
    EXPECT_EQ(editor->getWindow("scene"), scene);
    auto* container = editor->getWindow<ViewportContainer>("viewportcontainer0");
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(container->getViewportCount(), 1);
    // The id "scene" passes through the file but is not taken over, since that window exists. The
    // viewport gets a generated id instead.
    EXPECT_EQ(container->getRoot()->getViewport()->getId(), "viewport1");

    // A 10,000-deep split chain in the file: the file is refused and the default layout
    // takes its place, with one viewport.
    std::string deep = layout.writeText();
    const std::string key = "\"viewportcontainer0\":\t{";
    const size_t open = deep.find(key);
    ASSERT_NE(open, std::string::npos);
    std::string chain;
    for (int i = 0; i < 10000; ++i)
        chain += "\"left\":{\"x\":0,\"y\":0,\"width\":10,\"height\":10,\"id\":\"\",";
    chain += "\"id\":\"viewport0\"";
    for (int i = 0; i < 10000; ++i)
        chain += "}";
    // The trailing comma joins the chain to the members that already follow the opening brace, so
    // the braces and commas stay in order and the depth is what gets the text refused.
    chain += ",";
    deep.insert(open + key.size(), chain);
    Workspace refused;
    EXPECT_FALSE(refused.readText(deep.data(), deep.size()));
    const std::string path = Workspace::makePath("Deep");
    ASSERT_FALSE(path.empty());
    {
        FileSystem::LiteralPathScope literal;
        // Written by hand, in binary so that the bytes arrive unchanged. The block closes the file
        // and ends the path scope before the editor loads it.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(deep.data(), 1, deep.size(), f);
        std::fclose(f);
    }
    // Loading reports success although the text itself was refused, because the default layout
    // stands in for it.
    ASSERT_TRUE(editor->loadWorkspace("Deep"));
    container = editor->getWindow<ViewportContainer>("viewportcontainer0");
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->getViewportCount(), 1);
    EXPECT_NE(editor->getWindow("viewport0"), nullptr);
}

TEST_F(ViewportContainerTest, SplitLayoutRoundTripsThroughTheEditorsWorkspace)
{
    FileSystem::createFolder(Workspace::getFolder().c_str());
    Workspace layout;
    layout.loadDefault();
    ASSERT_TRUE(layout.writeToFile("Split"));
    ASSERT_TRUE(editor->loadWorkspace("Split"));
    auto* container = editor->getWindow<ViewportContainer>("viewportcontainer0");
    ASSERT_NE(container, nullptr);
    ASSERT_NE(viewport("viewport0"), nullptr);
    // Fixes the size before splitting, so both splits have room whatever size the loaded layout
    // had: 200 and 200 across, then 150 over 150 on the right.
    container->setBounds(GUIRect(0.0f, 0.0f, 404.0f, 304.0f));
    viewport("viewport0")->splitVerticalHandler();
    viewport("viewport1")->splitHorizontalHandler();
    const auto before = leaves(container->getRoot());
    ASSERT_TRUE(editor->saveWorkspace("Split"));

    // Reads the file without the editor, so a fault in saving can be told from one in loading.
    Workspace saved;
    ASSERT_TRUE(saved.loadFromFile("Split"));
    ASSERT_EQ(saved.viewports.size(), 1u);
    ASSERT_TRUE(saved.viewports[0].root && saved.viewports[0].root->right);
    // The description says left and right for horizontal splits too, so the lower half of the
    // right column is right, then right.
    EXPECT_EQ(saved.viewports[0].root->right->right->id, "viewport2");

    ASSERT_TRUE(editor->loadWorkspace("Split"));
    container = editor->getWindow<ViewportContainer>("viewportcontainer0");
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->getViewportCount(), 3);
    const auto after = leaves(container->getRoot());
    ASSERT_EQ(after.size(), before.size());
    // Only the ids and their order are compared here. The rectangles are covered by the two-level
    // test above.
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].first, before[i].first);
}

}  // namespace
}  // namespace qorv
