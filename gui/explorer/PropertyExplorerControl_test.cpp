// The property explorer over a small scene: the tree it builds from the selection, the
// position keys, the selection rules, states across rebuilds, locks, icon tints, and
// nodes whose object went away between frames.

#include "gui/explorer/PropertyExplorerControl.h"

#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/ImportedAnimationSet.h"
#include "anim/PropertyGroup.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Object "A" (its own group "Extra" with "R", "G", a hidden "H" and an empty sub-group)
// with child "B"; object "C" beside it. The explorer is built over the selection.
struct ExplorerScene {
    // Everything is registered before the first resetTree, so the first tree built already sees
    // the groups and the hidden flag. Red, green and hidden are passed as the values of R, G and
    // H.
    ExplorerScene()
    {
        scene = new Scene(nullptr, true);
        a = addObject("A", nullptr);
        b = addObject("B", a.get());
        c = addObject("C", nullptr);
        AnimatedPropertySet& set = a->animator->properties;
        extra = set.registerPropertyGroup("Extra", nullptr, ~0u);
        set.registerPropertyGroup("Empty", extra, ~0u);
        set.registerAnimatedProperty("R", red, extra, nullptr);
        set.registerAnimatedProperty("G", green, extra, nullptr);
        set.registerAnimatedProperty("H", hidden, extra, nullptr);
        // H is registered like R and G and hidden afterwards, so its absence from the tree can
        // come from this flag alone.
        set.findAnimatedProperty("H", nullptr, true)->hidden = true;
        explorer = new PropertyExplorerControl();
    }
    // With a parent the object is added below that parent, otherwise to the scene itself. B is
    // therefore reached through A: selecting A is enough to bring B into the tree.
    SmartReference<GroupSceneObject> addObject(const char* name, SceneObject* parent)
    {
        SmartReference<GroupSceneObject> object(new GroupSceneObject(scene.get()));
        object->name = name;
        if (parent)
            parent->addChild(object.get(), false);
        else
            scene->addObject(SmartReference<SceneObject>(object.get()));
        return object;
    }
    // Replaces the selection and rebuilds. The order of `objects` becomes the order of the root's
    // children, which the position keys depend on. Nodes are made anew by the rebuild, so look a
    // node up again with node() instead of keeping a pointer from before this call.
    void selectObjects(std::vector<SceneObject*> objects)
    {
        scene->selection.clear();
        for (SceneObject* object : objects)
            scene->selection.push_back(SmartReference<SceneObject>(object));
        explorer->resetTree(scene.get());
    }
    // The first node of that name in pre-order.
    PropertyExplorerEntry* node(const std::string& name) const
    {
        // The list leaves out the root, so asking for "Keyframes" gives nullptr, as does the name
        // of an object outside the selection.
        for (PropertyExplorerEntry* n : explorer->getNodeList())
            if (n->name == name)
                return n;
        return nullptr;
    }
    // The shown tree, one "name" per node, children in brackets.
    std::string outline() const
    {
        // The lambda calls itself, so it needs a named std::function type to capture. A group with
        // two properties prints as "Extra[R G]", a node without children as its bare name.
        std::function<std::string(const PropertyExplorerEntry*)> walk = [&](const PropertyExplorerEntry* n) {
            std::string out = n->name;
            if (!n->children.empty()) {
                out += "[";
                for (size_t i = 0; i < n->children.size(); ++i)
                    out += (i ? " " : "") + walk(n->children[i]);
                out += "]";
            }
            return out;
        };
        return explorer->getRootNode() ? walk(explorer->getRootNode()) : std::string();
    }
    std::vector<std::string> selectedNames() const
    {
        // Names come in the order of selection, not of the tree, so tests that compare this list
        // also check that order.
        std::vector<std::string> out;
        for (const PropertyExplorerEntry* n : explorer->getSelectionList())
            out.push_back(n->name);
        return out;
    }

    // Members are destroyed in reverse order of declaration. The explorer's reference is released
    // first, while the scene, the objects and these floats still exist; keep the explorer last
    // when adding members.
    float red = 0.0f, green = 0.0f, hidden = 0.0f;
    SmartReference<Scene> scene;
    SmartReference<GroupSceneObject> a, b, c;
    PropertyGroup* extra = nullptr;
    SmartReference<PropertyExplorerControl> explorer;
};

TEST(PropertyExplorer, WithoutASelectionOnlyTheKeyframesRowShows)
{
    ExplorerScene s;
    Outline::Entry root;
    EXPECT_FALSE(s.explorer->getRoot(root));  // no tree before the first rebuild
    s.selectObjects({});
    ASSERT_TRUE(s.explorer->getRoot(root));
    EXPECT_STREQ(root.text, "Keyframes");
    EXPECT_EQ(root.childCount, 0u);
    s.explorer->animateSelf();
    // The root counts as a row itself, so a tree without children still has one.
    EXPECT_EQ(s.explorer->getRowCount(), 1);
}

TEST(PropertyExplorer, TheTreeHoldsTheSelectedObjectsGroupsPropertiesAndChildObjects)
{
    ExplorerScene s;
    s.selectObjects({s.a.get(), s.c.get()});
    // Checked by substring, so other groups that an object may bring along do not matter to this
    // test.
    const std::string tree = s.outline();
    // The hidden property and the empty group are left out; the child object follows the
    // object's own groups.
    EXPECT_NE(tree.find("A["), std::string::npos) << tree;
    // The closing bracket right after G matters: it shows that neither H nor Empty follows inside
    // the group, and that the properties keep their registration order.
    EXPECT_NE(tree.find("Extra[R G]"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("Empty"), std::string::npos) << tree;
    // Siblings are separated by a space, so H after G would print as "[R G H]". The search also
    // hits any other name with a word starting in H after a space, which matters when the fixture
    // grows.
    EXPECT_EQ(tree.find(" H"), std::string::npos) << tree;
    ASSERT_NE(s.node("B"), nullptr);
    EXPECT_EQ(s.node("B")->parent, s.node("A"));
    EXPECT_EQ(s.node("A")->children.back(), s.node("B"));
    // A and C. B was not selected itself and hangs below A, so it adds no third subtree.
    EXPECT_EQ(s.explorer->getRootNode()->children.size(), 2u);
    EXPECT_EQ(s.node("A")->objectId, s.a->id);
    EXPECT_EQ(s.node("R")->property, s.a->animator->properties.findAnimatedProperty("R", nullptr, true));
    EXPECT_EQ(s.node("Extra")->group, s.extra);
    // The node list is pre-order, root excluded.
    EXPECT_EQ(s.explorer->getNodeList().front(), s.node("A"));
    // Both iterators come from the same vector, so comparing them compares positions: a group
    // stands before its own properties.
    EXPECT_LT(std::find(s.explorer->getNodeList().begin(), s.explorer->getNodeList().end(), s.node("Extra")),
              std::find(s.explorer->getNodeList().begin(), s.explorer->getNodeList().end(), s.node("R")));
    // Rows are never dragged anywhere.
    Outline::Entry root, child;
    ASSERT_TRUE(s.explorer->getRoot(root));
    ASSERT_TRUE(s.explorer->getChild(root, 0, child));
    EXPECT_FALSE(s.explorer->addChild(root, child, 1));
    // Two objects are selected, so the valid indices are 0 and 1 and 2 is the first one past the
    // end.
    EXPECT_FALSE(s.explorer->getChild(root, 2, child));
    Outline::Entry parent;
    EXPECT_FALSE(s.explorer->getParent(root, parent));
}

TEST(PropertyExplorer, KeysHashThePathOfIndicesFromTheRoot)
{
    // FNV-1 64 over the parent's key, the index and the depth, little-endian (the values
    // come from a separate computation).
    PropertyExplorerEntry root;
    // registerChild takes ownership, so the children are allocated with new and not deleted here,
    // while the root stays a local of the test.
    auto* first = new PropertyExplorerEntry();
    auto* second = new PropertyExplorerEntry();
    auto* grandchild = new PropertyExplorerEntry();
    ASSERT_TRUE(root.registerChild(first));
    ASSERT_TRUE(root.registerChild(second));
    // Parents are registered before their children: a child's key is hashed over its parent's key,
    // so `first` must have its final key by now.
    ASSERT_TRUE(first->registerChild(grandchild));
    // The root is never registered under anything, so it keeps the basis as its key.
    EXPECT_EQ(root.key, 14695981039346656037ull);
    // Path 0: index 0 at depth 1 over the root's key. The next one, `second`, differs in the index
    // alone (1 at depth 1), which is enough for a different key. The nodes all keep the default
    // name, so names play no part in it.
    EXPECT_EQ(first->key, 0x6dbc4ec466a17135ull);
    EXPECT_EQ(second->key, 0x21bbd44eaea546baull);
    EXPECT_EQ(grandchild->index, 0u);
    EXPECT_EQ(grandchild->depth, 2u);
    // Registered as the second child under the first: the path 0, 1.
    PropertyExplorerEntry other;
    auto* a = new PropertyExplorerEntry();
    // Takes index 0 under its parent, so that the node registered after it gets index 1 at depth
    // 2.
    auto* b = new PropertyExplorerEntry();
    auto* c = new PropertyExplorerEntry();
    other.registerChild(a);
    a->registerChild(b);
    a->registerChild(c);
    EXPECT_EQ(c->key, 0x1f70ccff96553560ull);
    // A node never becomes its own descendant.
    EXPECT_FALSE(grandchild->registerChild(&root));
    EXPECT_FALSE(first->registerChild(first));
    EXPECT_EQ(first->children.size(), 1u);
}

TEST(PropertyExplorer, SelectionRules)
{
    // No rebuild happens in this test, so the node pointers taken below stay valid through all the
    // steps.
    ExplorerScene s;
    s.selectObjects({s.a.get()});
    PropertyExplorerEntry* extra = s.node("Extra");
    PropertyExplorerEntry* r = s.node("R");
    PropertyExplorerEntry* g = s.node("G");
    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> selected;
        uint32_t refreshes;
    };
    // The steps build on each other: each starts from the selection the one before left, so their
    // order matters. Selecting a group lists its children before the group itself and refreshes
    // the curves once, not once per node. A plain click refreshes even when the selection ends up
    // the same, whereas adding a row that is already listed does not.
    const Step steps[] = {
        {"a group selects its subtree", [&] { s.explorer->select(extra, false, false); }, {"R", "G", "Extra"}, 1},
        {"deselecting the group keeps the rest", [&] { s.explorer->deselect(extra); }, {"R", "G"}, 1},
        {"a plain click leaves one property", [&] { s.explorer->select(g, false, false); }, {"G"}, 1},
        {"plain click on the selected one again", [&] { s.explorer->select(g, false, false); }, {"G"}, 1},
        {"shift click adds", [&] { s.explorer->select(r, true, false); }, {"G", "R"}, 1},
        {"shift click on a listed row: nothing", [&] { s.explorer->select(r, true, false); }, {"G", "R"}, 0},
        {"command click deselects", [&] { s.explorer->select(g, true, true); }, {"R"}, 1},
        {"deselect all", [&] { s.explorer->deselectAll(); }, {}, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The counter keeps running over the control's life, so a step is judged by the
        // difference.
        const uint32_t before = s.explorer->getSelectionChangeCount();
        step.run();
        EXPECT_EQ(s.selectedNames(), step.selected);
        EXPECT_EQ(s.explorer->getSelectionChangeCount() - before, step.refreshes);
        for (const PropertyExplorerEntry* n : s.explorer->getNodeList()) {
            // The flag on each node must agree with the selection list. Nodes are matched by name,
            // so this needs the names R, G and Extra to be unique in the tree.
            const bool listed = std::find(step.selected.begin(), step.selected.end(), n->name) != step.selected.end();
            EXPECT_EQ(n->selected, listed) << n->name;
        }
    }
    // Selecting opens the node's ancestors.
    extra->collapsed = true;
    // Both levels above R are closed, so the selection has to open the whole chain of parents and
    // not just the nearest one.
    s.node("A")->collapsed = true;
    s.explorer->select(r, false, false);
    EXPECT_FALSE(extra->collapsed);
    EXPECT_FALSE(s.node("A")->collapsed);
    // The curve editor's way in: by property, once.
    AnimatedProperty* green = s.a->animator->properties.findAnimatedProperty("G", nullptr, true);
    EXPECT_FALSE(s.explorer->animatedPropertyIsSelected(green));
    // Adds to the selection instead of replacing it: R stays and G follows. The result tells
    // whether the call selected something new, hence false when it is repeated below.
    EXPECT_TRUE(s.explorer->selectAnimatedProperty(green));
    EXPECT_TRUE(s.explorer->animatedPropertyIsSelected(green));
    EXPECT_FALSE(s.explorer->selectAnimatedProperty(green));
    EXPECT_EQ(s.selectedNames(), (std::vector<std::string>{"R", "G"}));
}

TEST(PropertyExplorer, OpenAndSelectedRowsSurviveARebuildWhenTheyKeepTheirPlace)
{
    ExplorerScene s;
    s.selectObjects({s.a.get(), s.c.get()});
    s.explorer->select(s.node("G"), false, false);
    Outline::Entry entry;
    // The entry carries its node's address in userData, and that is all setCollapsed is given here
    // to find the row.
    entry.userData = reinterpret_cast<uint64_t>(s.node("Extra"));
    s.explorer->setCollapsed(entry, true);
    EXPECT_TRUE(s.extra->uiCollapsed);  // stored in the group too

    std::vector<PropertyExplorerEntryState> states;
    EXPECT_TRUE(s.explorer->gatherEntryStates(states));
    // The rebuild gathers and applies states itself; the vector filled above is not passed to it.
    s.explorer->resetTree(s.scene.get());
    EXPECT_EQ(s.selectedNames(), (std::vector<std::string>{"G"}));
    EXPECT_FALSE(s.node("Extra")->collapsed);  // opened again by the selection below it

    // "C" first: every node of "A" moves to another place, so nothing is selected again.
    s.selectObjects({s.c.get(), s.a.get()});
    EXPECT_TRUE(s.selectedNames().empty());
    // A property inserted before "G" moves it too.
    s.selectObjects({s.a.get()});
    s.explorer->select(s.node("G"), false, false);
    float extraValue = 0.0f;
    s.a->animator->properties.registerAnimatedProperty("Q", extraValue, s.extra, nullptr);
    std::vector<AnimatedProperty*>& shown = s.extra->groupProperties;
    // Moves Q from the end to the front, so the group shows Q R G instead of R G and G goes from
    // index 1 to 2. R now sits at index 1 and has the key G had; it is not selected because the
    // saved state's name must match as well.
    std::rotate(shown.begin(), shown.end() - 1, shown.end());
    s.explorer->resetTree(s.scene.get());
    EXPECT_TRUE(s.selectedNames().empty());
}

TEST(PropertyExplorer, LockingAnObjectLocksItsSubtreeAndAPropertyItsFlag)
{
    ExplorerScene s;
    s.selectObjects({s.a.get()});
    // Fills in userData alone. For a node that was not found it is 0, so the entry then stands for
    // no node.
    auto entryOf = [](PropertyExplorerEntry* n) {
        Outline::Entry e;
        e.userData = reinterpret_cast<uint64_t>(n);
        return e;
    };
    s.explorer->setLocked(entryOf(s.node("A")), true);
    // Masked so that the object's other flags may have any value.
    EXPECT_EQ(s.a->flags & 16u, 16u);
    EXPECT_EQ(s.b->flags & 16u, 16u);
    EXPECT_EQ(s.c->flags & 16u, 0u);
    // Unlocking goes down the subtree and not up: A stays locked above an unlocked B.
    s.explorer->setLocked(entryOf(s.node("B")), false);
    EXPECT_EQ(s.a->flags & 16u, 16u);
    EXPECT_EQ(s.b->flags & 16u, 0u);
    s.explorer->setLocked(entryOf(s.node("R")), true);
    EXPECT_TRUE(s.node("R")->property->locked);
    s.explorer->setLocked(entryOf(s.node("Extra")), true);
    EXPECT_TRUE(s.extra->uiLock);
    s.explorer->setName(entryOf(s.node("C")), "x");  // not in the tree: nothing
    s.explorer->setName(entryOf(s.node("B")), "Renamed");
    EXPECT_EQ(s.b->name, "Renamed");
}

TEST(PropertyExplorer, IconTints)
{
    ExplorerScene s;
    s.selectObjects({s.a.get()});
    vec4 tint;
    const struct {
        const char* name;
        vec4 tint;
    } cases[] = {{"R", {1.0f, 0.3f, 0.3f, 1.0f}}, {"G", {0.3f, 1.0f, 0.3f, 1.0f}}, {"Extra", {1.0f, 1.0f, 1.0f, 1.0f}}};
    // Compares red, green and blue; the alpha in the table is not checked, nor is the icon that
    // iconFor returns.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.explorer->iconFor(s.node(c.name), tint);
        EXPECT_FLOAT_EQ(tint.x, c.tint.x);
        EXPECT_FLOAT_EQ(tint.y, c.tint.y);
        EXPECT_FLOAT_EQ(tint.z, c.tint.z);
    }
    const float white[3] = {1.0f, 1.0f, 1.0f}, orange[3] = {1.0f, 0.5f, 0.0f};
    // Without brightness the colour drops out and each channel rests at the floor of 0.3, so the
    // icon of a dark light stays visible.
    const vec4 dark = PropertyExplorerControl::lightTint(0.0f, white);
    EXPECT_FLOAT_EQ(dark.x, 0.3f);
    EXPECT_FLOAT_EQ(dark.z, 0.3f);
    // b = 1: k = 0.75.
    const vec4 lit = PropertyExplorerControl::lightTint(1.0f, orange);
    // A channel is 0.3 + 0.7 * k * colour. Orange gives 0.825 for red, 0.5625 for green and, with
    // no blue in it, the floor of 0.3 for blue.
    EXPECT_FLOAT_EQ(lit.x, 0.3f + 0.7f * 0.75f);
    EXPECT_FLOAT_EQ(lit.y, 0.3f + 0.7f * 0.75f * 0.5f);
    EXPECT_FLOAT_EQ(lit.z, 0.3f);
}

TEST(PropertyExplorer, AnObjectDeletedBetweenFramesLeavesNoPointerBehind)
{
    ExplorerScene s;
    s.selectObjects({s.a.get()});
    s.explorer->select(s.node("R"), false, false);
    // These pointers are kept across getRoot on purpose: it clears what the nodes point at but
    // keeps the nodes, so they can still be read afterwards.
    PropertyExplorerEntry* r = s.node("R");
    PropertyExplorerEntry* extra = s.node("Extra");
    // The child object goes: its subtree's references go, "A"'s stay.
    s.a->removeChild(s.b.get());
    Outline::Entry root;
    ASSERT_TRUE(s.explorer->getRoot(root));
    EXPECT_NE(r->property, nullptr);
    // Now "A" itself.
    s.scene->root->removeChild(s.a.get());
    // Cleared after removeChild, which still needs the pointer.
    s.a = nullptr;
    ASSERT_TRUE(s.explorer->getRoot(root));
    EXPECT_EQ(r->property, nullptr);
    EXPECT_EQ(extra->group, nullptr);
    Outline::Entry entry;
    entry.userData = reinterpret_cast<uint64_t>(r);
    s.explorer->setLocked(entry, true);  // touches nothing that is gone
    s.explorer->setCollapsed(entry, true);
    // R was selected and its property is null by now, so a bare comparison of pointers could match
    // null with null. Asking for null must still give false.
    EXPECT_FALSE(s.explorer->animatedPropertyIsSelected(nullptr));
}

// An animated transform's row: its nine channels in order, hidden ones never and, unless
// all are asked for, only those with at least two keys; its open state is the
// transform's own.
TEST(PropertyExplorer, ATransformRowListsItsAnimatedChannels)
{
    AnimatedTransform transform;
    // Together with the next call this gives each translation channel two keys, at frames 0 and
    // 10, which is the least that counts as animated. Scale gets one key per channel and rotation
    // none.
    transform.setTranslationAtFrameIndex(0, 1.0, 2.0, 3.0, KeyFrameInterpolationStyle::Linear);
    transform.setTranslationAtFrameIndex(10, 4.0, 5.0, 6.0, KeyFrameInterpolationStyle::Linear);
    transform.setScaleAtFrameIndex(0, 2.0, 2.0, 2.0, KeyFrameInterpolationStyle::Linear);  // one key each
    transform.channels.property[AnimatedTransform::TY]->hidden = true;
    transform.collapsed = true;
    // Translation Y is hidden and missing from both lists. Without includeAll the single scale key
    // is too few, which leaves X and Z; with it the eight channels that are not hidden appear,
    // even rotation without any key.
    const struct {
        bool includeAll;
        std::string outline;
    } cases[] = {
        {false, "Animated Transform[Translation X Translation Z]"},
        {true, "Animated Transform[Translation X Translation Z Rotation X Rotation Y Rotation Z Scale X Scale Y Scale Z]"},
    };
    for (const auto& c : cases) {
        SmartReference<PropertyExplorerControl> explorer(new PropertyExplorerControl());
        // A node of the test's own, outside the explorer's tree: loadTransform fills whatever node
        // it is given, and setCollapsed below reaches it through the entry's address.
        PropertyExplorerEntry root;
        explorer->loadTransform(&root, &transform, c.includeAll);
        std::string outline = root.name + "[";
        for (size_t i = 0; i < root.children.size(); ++i)
            outline += (i ? " " : "") + root.children[i]->name;
        EXPECT_EQ(outline + "]", c.outline) << c.includeAll;
        EXPECT_EQ(root.transform, &transform);
        EXPECT_TRUE(root.collapsed) << "the transform's flag";
        // Stops the test here when there are no rows, since the next check reads the first one.
        ASSERT_FALSE(root.children.empty());
        EXPECT_EQ(root.children[0]->property, transform.channels.property[AnimatedTransform::TX]);
        Outline::Entry entry;
        entry.userData = reinterpret_cast<uint64_t>(&root);
        explorer->setCollapsed(entry, false);
        EXPECT_FALSE(transform.collapsed) << "opening the row is kept in the transform";
        // Closed again for the next case, which expects to load the row as collapsed.
        transform.collapsed = true;
    }
}

}  // namespace
}  // namespace qorv
