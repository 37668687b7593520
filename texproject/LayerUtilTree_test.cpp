// Walks of the layer tree: traversal indices, look-ups by index and id, the parents
// among a list, grouping rules and unique names.
#include "texproject/LayerUtil.h"

#include "texproject/LayerProject.h"
#include "texproject/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// root → A, B; A → A1; B edits its mask M1 and holds B1.
class TreeWalks : public ::testing::Test {
protected:
    // A null anchor appends, so A comes before B. With B in mask mode, the indices the tests
    // expect follow from that: root 0, A 1, A1 2, B 3, M1 4.
    void SetUp() override
    {
        root = project.getRootLayer();
        a = child(root, "A", false);
        a1 = child(a, "A1", false);
        b = child(root, "B", false);
        b1 = child(b, "B1", false);
        m1 = child(b, "M1", true);
        b->maskMode = true;
    }
    // Returns a plain pointer. The parent's child list keeps the layer alive once the local
    // reference ends, so the pointer is good for as long as the layer stays in the tree.
    static Layer* child(Layer* parent, const char* name, bool mask)
    {
        SmartReference<Layer> layer(new Layer());
        layer->name = name;
        layer->effect = SmartReference<LayerEffect>(new testing::RecordingEffect(kEffectTypeFill));
        if (mask)
            parent->addMaskChild(layer, nullptr);
        else
            parent->addColorChild(layer, nullptr);
        return layer.get();
    }

    // Declared ahead of the project, so it is constructed before the project and destroyed after
    // it.
    testing::ScopedRecordingEffects effects;
    LayerProject project;
    Layer* root = nullptr;
    Layer *a = nullptr, *a1 = nullptr, *b = nullptr, *b1 = nullptr, *m1 = nullptr;
};

TEST_F(TreeWalks, TraversalIndicesFollowTheListEachLayerShows)
{
    struct WalkCase {
        bool bMaskMode;
        const char* name;
        int32_t index;
    };
    // B shows one list at a time: index 4 is M1 with the mask switch on and B1 with it off, and
    // the layer in the hidden list gets -1.
    const WalkCase cases[] = {
        {true, "Root", 0}, {true, "A", 1},   {true, "A1", 2},  {true, "B", 3},  {true, "M1", 4},
        {true, "B1", -1},  {false, "B1", 4}, {false, "M1", -1}, {false, "B", 3},
    };
    const std::vector<Layer*> all = {root, a, a1, b, b1, m1};
    for (const WalkCase& c : cases) {
        // Set for each case, so the cases do not depend on their order.
        b->maskMode = c.bMaskMode;
        const Layer* layer = nullptr;
        for (const Layer* l : all)
            if (l->name == c.name)
                layer = l;
        ASSERT_NE(layer, nullptr) << c.name;
        EXPECT_EQ(LayerUtil::getTraversalIndex(layer), c.index) << c.name << " mask mode " << c.bMaskMode;
        Layer* found = nullptr;
        // Index 0 is left out because the search does not return the root; the check after the
        // loop asserts that. The search is handed A1, a deep layer, yet the indices still count
        // from the root.
        if (c.index > 0) {
            EXPECT_TRUE(LayerUtil::findFromTraversalIndex(c.index, found, a1));
            EXPECT_EQ(found, layer);
        }
    }
    EXPECT_EQ(LayerUtil::getTraversalIndex(nullptr), -1);
    // Preset to a real layer, so the null below proves that a failed search clears its result.
    Layer* found = a;
    EXPECT_FALSE(LayerUtil::findFromTraversalIndex(0, found, b));
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(LayerUtil::findFromTraversalIndex(9, found, b));
    EXPECT_FALSE(LayerUtil::findFromTraversalIndex(-1, found, b));
    // Starts at 5 to show that a null second argument overwrites the counter with -1.
    int32_t counter = 5;
    EXPECT_FALSE(LayerUtil::getIndex(a, nullptr, counter));
    EXPECT_EQ(counter, -1);
}

TEST_F(TreeWalks, LookUpsAndListsOfLayers)
{
    EXPECT_EQ(LayerUtil::findLayerFromUID(m1->uid, root), m1);
    EXPECT_EQ(LayerUtil::findLayerFromUID(b1->uid, root), b1);  // found whatever the mask switch
    EXPECT_EQ(LayerUtil::findLayerFromUID(~0ull, root), nullptr);
    EXPECT_EQ(LayerUtil::findLayerFromUID(a->uid, nullptr), nullptr);

    // A1 drops out because A is in the list, and M1 because B is. The survivors keep the order of
    // the list, b before a, not that of the tree.
    EXPECT_EQ(LayerUtil::justTheParents({a1, b, a, m1}), (std::vector<Layer*>{b, a}));
    EXPECT_TRUE(LayerUtil::layersCanBeGrouped({a, b}));
    EXPECT_TRUE(LayerUtil::layersCanBeGrouped({}));
    EXPECT_TRUE(LayerUtil::layersCanBeGrouped({a, a1}));  // A1 lies in A
    // A1 sits under A and B1 under B, so there is no common parent to hold a group.
    EXPECT_FALSE(LayerUtil::layersCanBeGrouped({a1, b1}));
    // B expands to itself, its colour child, then its mask child. B1 is listed again in the input
    // but appears once in the result.
    EXPECT_EQ(LayerUtil::alsoTheChildren({b, a1, b1}), (std::vector<Layer*>{b, b1, m1, a1}));
    LayerUtil::setLayerColorRecursively(b, 5);
    EXPECT_EQ(b1->colorTag, 5);
    EXPECT_EQ(m1->colorTag, 5);
    EXPECT_EQ(a->colorTag, 0);

    // A carve group holding a regular mask stands for its hidden parent; its child goes.
    Layer* hidden = child(root, "Hidden", false);
    SmartReference<Layer> carve(new Layer());
    carve->maskEffect = SmartReference<LayerEffect>(new testing::RecordingEffect(kEffectTypeCarveGroupMask));
    carve->carveRegularMask = true;
    hidden->addColorChild(carve, nullptr);
    Layer* k = child(carve.get(), "K", false);
    EXPECT_EQ(LayerUtil::justTheParents({carve.get(), k}), (std::vector<Layer*>{hidden}));
}

TEST_F(TreeWalks, UniqueNamesCountOn)
{
    struct NameCase {
        const char* before;
        const char* after;
    };
    // A1 becomes "A1 2" and not "A2": digits count as a number only after a space. The copies stay
    // in the tree, so later cases meet the names given by earlier ones.
    const NameCase cases[] = {{"Fresh", "Fresh"}, {"A", "A 2"}, {"A1", "A1 2"}, {"B1", "B1 2"}};
    for (const NameCase& c : cases) {
        Layer* layer = child(a1, c.before, false);
        LayerUtil::giveUniqueName(layer);
        EXPECT_EQ(layer->name, c.after);
    }
    // The next copy of "A" counts on from the copy's number.
    Layer* again = child(root, "A 2", false);
    // "A 2" is already held by the copy from the loop, so the result is "A 3" and not "A 2 2".
    LayerUtil::giveUniqueName(again);
    EXPECT_EQ(again->name, "A 3");
}

}  // namespace
}  // namespace qorv
