/*
 * Builds small layer trees by hand and checks how they are copied, navigated and sent events.
 * copyAttach puts a RecordingEffect into a layer's slot, the test acts on the tree, and the
 * expectations read back what the effects recorded: owner, value, counters or journal entries. The
 * slots hold the effects while the tests keep raw pointers to them, so such a pointer is good for
 * as long as a layer or another reference still holds its effect. In the event test all effects
 * write into one shared journal, which makes the order between them visible.
 */
#include "texproject/Layer.h"

#include "material/Material.h"
#include "scene/History.h"
#include "texproject/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qorv {
namespace {

using testing::RecordingEffect;

constexpr uint32_t kCopyFill = 0x46494c4c;  // 'FILL'

// The slot takes the reference and the returned pointer is only borrowed, for setting up or
// inspecting the effect later. Whatever the slot held before is released by the assignment.
RecordingEffect* copyAttach(SmartReference<LayerEffect>& slot, Layer* owner, uint32_t type, uint32_t value = 0)
{
    auto* e = new RecordingEffect(type);
    e->value = value;
    e->setOwner(owner);
    slot = SmartReference<LayerEffect>(e);
    return e;
}

SmartReference<Layer> layer(const char* name)
{
    SmartReference<Layer> l(new Layer());
    l->name = name;
    return l;
}

// Walks both child lists, so ids inside mask stacks count too. The multiset keeps repeated ids,
// which a plain set would swallow and so hide a duplicate.
void collectIds(const Layer& l, std::multiset<uint64_t>& ids)
{
    ids.insert(l.uid);
    for (const auto* list : {&l.colorChildren, &l.maskChildren})
        for (const SmartReference<Layer>& child : *list)
            collectIds(*child, ids);
}

TEST(LayerCopy, CloneCopiesTheSubtreeButNotIdentity)
{
    SmartReference<Layer> source = layer("group");
    RecordingEffect* mask = copyAttach(source->maskEffect, source.get(), kEffectTypeBaseColor, 2);
    SmartReference<Layer> fill = layer("fill");
    copyAttach(fill->effect, fill.get(), kCopyFill, 7);
    source->addColorChild(fill, nullptr);
    SmartReference<Layer> maskChild = layer("mask child");
    source->addMaskChild(maskChild, nullptr);
    source->maskDisabled = true;
    source->colorTag = 5;
    // One entry of each array gets an unusual value, so a copy that kept its defaults would be
    // noticed.
    source->opacity[4] = 0.25f;
    source->blend[4] = 7;
    source->excludedTiles.insert(UDIMTile{2, 0});

    const SmartReference<Layer> copy = source->clone();
    EXPECT_EQ(copy->name, "group");
    // The source had maskDisabled true and colorTag 5. Finding false and 0 here shows that clone
    // leaves these two at their defaults while it carries over opacity, blend and the excluded
    // tiles.
    EXPECT_FALSE(copy->maskDisabled);
    EXPECT_EQ(copy->colorTag, 0);
    EXPECT_NE(copy->uid, source->uid);
    EXPECT_EQ(copy->opacity[4], 0.25f);
    EXPECT_EQ(copy->blend[4], 7u);
    EXPECT_EQ(copy->excludedTiles, source->excludedTiles);
    ASSERT_TRUE(copy->maskEffect);
    // The mask effect has to be a second object owned by the copy. Were it shared, a change to the
    // mask of one layer would show in the other.
    EXPECT_NE(copy->maskEffect.get(), source->maskEffect.get());
    EXPECT_EQ(static_cast<RecordingEffect*>(copy->maskEffect.get())->owner, copy.get());
    EXPECT_EQ(static_cast<RecordingEffect*>(copy->maskEffect.get())->cloneFinalized, 1);
    // Cloning must not hand the source's own effect to the copy.
    EXPECT_EQ(mask->owner, source.get());
    ASSERT_EQ(copy->colorChildren.size(), 1u);
    ASSERT_EQ(copy->maskChildren.size(), 1u);
    // Parent pointers have to lead to the copy. Walks up the tree, such as the one in getMaskRoot,
    // would otherwise leave it and end in the source.
    EXPECT_EQ(copy->colorChildren[0]->parent, copy.get());
    EXPECT_EQ(copy->maskChildren[0]->parent, copy.get());
    EXPECT_EQ(static_cast<RecordingEffect*>(copy->colorChildren[0]->effect.get())->value, 7u);

    // Fresh ids through the whole copy: no id of the source is used twice.
    copy->regenerateUIDs(true);
    // Each tree has three layers (group, fill, mask child), so six ids come together and each has
    // to occur once.
    std::multiset<uint64_t> ids;
    collectIds(*source, ids);
    collectIds(*copy, ids);
    for (uint64_t id : ids)
        EXPECT_EQ(ids.count(id), 1u) << id;
    EXPECT_EQ(static_cast<RecordingEffect*>(copy->colorChildren[0]->effect.get())->regenerated, 1);
}

TEST(LayerCopy, CopySettingsMovesAnEffectOfTheSameKind)
{
    SmartReference<Layer> target = layer("target");
    RecordingEffect* old = copyAttach(target->effect, target.get(), kCopyFill, 1);
    SmartReference<Layer> source = layer("source");
    RecordingEffect* moved = copyAttach(source->effect, source.get(), kCopyFill, 2);
    source->opacity[3] = 0.5f;
    source->channels = ChannelBitmask(0x6u);
    // The copy replaces the target's effect. This extra reference keeps the old one alive, so the
    // preservedFrom check below compares against an object that still exists.
    SmartReference<LayerEffect> keepOld = target->effect;

    target->copySettings(source.get());
    EXPECT_EQ(target->opacity[3], 0.5f);
    EXPECT_EQ(target->channels.word(), 0x6u);
    // Both effects are of kind 'FILL', so the effect itself changes hands: the target holds the
    // same object, the source's slot is empty, and the owner and the preserved data follow.
    EXPECT_EQ(target->effect.get(), moved);
    EXPECT_FALSE(source->effect);
    EXPECT_EQ(moved->owner, target.get());
    EXPECT_EQ(moved->preservedFrom, old);

    // Another kind stays where it is.
    SmartReference<Layer> other = layer("other");
    copyAttach(other->effect, other.get(), 0x50494e54);  // 'PINT'
    target->copySettings(other.get());
    EXPECT_EQ(target->effect.get(), moved);
    EXPECT_TRUE(other->effect);
    // A null source has to be tolerated. Nothing is expected afterwards; the call just has to
    // return.
    target->copySettings(nullptr);
}

TEST(LayerCopy, NeighboursGroupsAndChannels)
{
    SmartReference<Layer> root = layer("root");
    SmartReference<Layer> group = layer("group");
    SmartReference<Layer> a = layer("a");
    SmartReference<Layer> b = layer("b");
    copyAttach(a->effect, a.get(), kCopyFill);
    copyAttach(b->effect, b.get(), kCopyFill);
    root->addColorChild(group, nullptr);
    group->addColorChild(a, nullptr);
    // The second argument names the sibling to insert after, so the order becomes a, b.
    group->addColorChild(b, a.get());
    EXPECT_EQ(a->getNextSibling(), b.get());
    EXPECT_EQ(b->getPrevSibling(), a.get());
    EXPECT_EQ(b->getNextSibling(), nullptr);
    // The root has no parent and therefore no list in which to look for a neighbour.
    EXPECT_EQ(root->getNextSibling(), nullptr);
    EXPECT_TRUE(a->isPartOfAGroup());
    // Sitting directly below the root does not count as being in a group; a and b, one level
    // deeper, do.
    EXPECT_FALSE(group->isPartOfAGroup());
    // The search goes down the subtree: from the root it reaches b two levels below, while from a
    // it does not look at siblings.
    EXPECT_TRUE(root->findEffect(b->effect.get()));
    EXPECT_FALSE(a->findEffect(b->effect.get()));

    // Channels follow the project's: kept where both have them, all on paint layers.
    static_cast<RecordingEffect*>(b->effect.get())->rasterized = true;
    // Worked through: a has channels 2 and 3 (0x0C) and the project now has 1, 2 and 3 (0x0E), so
    // a keeps the common part, 0x0C. The paint layer b takes the whole 0x0E.
    a->channels = ChannelBitmask(0x0Cu);
    root->projectChannelsChanged(ChannelBitmask(0x0Eu));
    EXPECT_EQ(root->channels.word(), 0x0Eu);
    EXPECT_EQ(a->channels.word(), 0x0Cu);
    EXPECT_EQ(b->channels.word(), 0x0Eu);

    // Mask switches name their undo steps; inside a mask stack the mask root's counts.
    History::getAndClearHint();
    // Reading the hint also empties it. The bare call above drops whatever earlier steps left, so
    // each expectation sees the hint of the switch just before it.
    group->setDisableChildsMask(true);
    EXPECT_EQ(History::getAndClearHint(), "Layer Mask Disabled");
    group->setDisableChildsMask(false);
    EXPECT_EQ(History::getAndClearHint(), "Layer Mask Enabled");
    SmartReference<Layer> m = layer("m");
    group->addMaskChild(m, nullptr);
    group->maskDisabled = true;
    // The flag was set on the group, not on m: a layer in a mask stack answers with its mask
    // root's flag. The colour child a is in no mask stack and answers with its own, which is still
    // false.
    EXPECT_TRUE(m->isDisabled());
    EXPECT_EQ(m->getMaskRoot(), group.get());
    EXPECT_FALSE(a->isDisabled());
}

// The order in which each event reaches the effects of a tree: a root with a mask base
// (RM) and a mask child (M), and a colour child (A) with a mask base (AM).
TEST(LayerEvents, ReachTheSubtreeInOrder)
{
    // Declared before the layers, so it is destroyed after the effects that point to it.
    std::vector<std::string> journal;
    const auto named = [&journal](SmartReference<LayerEffect>& slot, Layer* owner, uint32_t type, const char* name) {
        RecordingEffect* e = copyAttach(slot, owner, type);
        e->name = name;
        e->journal = &journal;
        return e;
    };
    SmartReference<Layer> root = layer("root");
    named(root->maskEffect, root.get(), kEffectTypeBaseColor, "RM");
    SmartReference<Layer> a = layer("a");
    RecordingEffect* aEffect = named(a->effect, a.get(), kCopyFill, "A");
    named(a->maskEffect, a.get(), kEffectTypeBaseColor, "AM");
    SmartReference<Layer> m = layer("m");
    RecordingEffect* mEffect = named(m->effect, m.get(), kCopyFill, "M");
    root->addColorChild(a, nullptr);
    root->addMaskChild(m, nullptr);

    std::vector<SmartReference<TextureResource>> textures;
    std::vector<SmartReference<Material>> materials;
    SmartReference<Material> material(new Material());
    ChannelBitmask changed;
    // The event string serves twice, as the failure message and as the ending of every expected
    // journal entry.
    struct Case {
        const char* event;
        std::function<void()> run;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"readFinalize", [&] { root->readFinalize(); }, {"RM", "M", "AM", "A"}},
        {"sceneReadFinalize", [&] { root->sceneReadFinalize(0); }, {"RM", "M", "AM", "A"}},
        {"hierarchyFinalize", [&] { root->hierarchyFinalize(); }, {"RM", "M", "A", "AM"}},
        {"scaleSceneUnits", [&] { root->scaleSceneUnits(2.0f); }, {"RM", "A", "AM", "M"}},
        {"convertChannelGradients", [&] { root->convertChannelGradients(3, true); }, {"A"}},
        {"collectTextureRefs", [&] { root->collectTextureRefs(textures); }, {"RM", "M", "AM", "A"}},
        {"collectMaterialRefs", [&] { root->collectMaterialRefs(materials, false); }, {"RM", "M", "AM", "A"}},
        {"collectVRAMDetails", [&] { root->collectVRAMDetails(nullptr); }, {"RM", "M", "AM", "A"}},
        {"materialChanged", [&] { changed = root->materialChanged(material.get(), false); }, {"RM", "A", "AM", "M"}},
    };
    // Each name is joined with the event, so "RM" in the first case becomes "RM readFinalize".
    // Clearing the journal first keeps the cases independent of each other.
    for (const Case& c : cases) {
        journal.clear();
        c.run();
        std::vector<std::string> expected;
        for (const std::string& name : c.calls)
            expected.push_back(name + " " + c.event);
        EXPECT_EQ(journal, expected) << c.event;
    }

    // The last case of the table stored its result in this variable.
    EXPECT_EQ(changed.word(), 0xFFFFFFu);
    journal.clear();
    // A null material returns before any effect is asked, hence the empty journal.
    EXPECT_EQ(root->materialChanged(nullptr, false).word(), 0u);
    EXPECT_TRUE(journal.empty());
    // With the flag, paint content has no materials to give.
    aEffect->rasterized = true;
    // The journal is still empty from the null check above, so it holds just the calls of this
    // collection.
    root->collectMaterialRefs(materials, true);
    EXPECT_EQ(journal, (std::vector<std::string>{"RM collectMaterialRefs", "M collectMaterialRefs",
                                                 "AM collectMaterialRefs"}));
    aEffect->rasterized = false;

    // The colour tag comes down from the parent.
    root->colorTag = 6;
    // The tag is copied from parent to child during this walk, so setting it on the root alone is
    // enough.
    root->hierarchyFinalize();
    EXPECT_EQ(a->colorTag, 6);

    // Geometry: any visible layer of the subtree whose effect reads it.
    EXPECT_FALSE(root->dependsOnMesh());
    mEffect->readsMesh = true;
    EXPECT_TRUE(root->dependsOnMesh());
    mEffect->readsMesh = false;
    aEffect->readsMesh = true;
    EXPECT_TRUE(root->dependsOnMesh());
    // Hiding a layer takes its effect out of the answer although that effect still reads the mesh.
    a->visible = false;
    EXPECT_FALSE(root->dependsOnMesh());
}

}  // namespace
}  // namespace qorv
