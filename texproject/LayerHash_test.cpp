/*
 * Checks which layers count for a channel and which changes move a layer's hash. The relevance
 * table applies a single setup to a fresh two-layer tree and asks relevant() once. The hash tests
 * take a hash, change one input in place through a borrowed effect pointer and hash again,
 * expecting a difference where the input counts and equality where it does not. A last test
 * compares tag names and colours with values worked out separately.
 */
#include "texproject/Layer.h"

#include "core/Hash.h"
#include "texproject/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

using testing::RecordingEffect;

constexpr uint32_t kHashFill = 0x46494c4c;  // 'FILL'

// The value is what the tests alter later to make the effect's hash differ. The slot holds the
// effect and the returned pointer is borrowed.
RecordingEffect* hashAttach(SmartReference<LayerEffect>& slot, Layer* owner, uint32_t type, uint32_t value)
{
    auto* e = new RecordingEffect(type);
    e->value = value;
    e->setOwner(owner);
    slot = SmartReference<LayerEffect>(e);
    return e;
}

// root -> layer (a fill); the layer's mask base is attached where a case needs it.
struct SmallTree {
    SmartReference<Layer> root{new Layer()};
    SmartReference<Layer> layer{new Layer()};
    // Borrowed from layer->effect, so it must not be used once a test clears or replaces that
    // slot.
    RecordingEffect* content = nullptr;
    // The layer under test needs a parent: relevant() skips visibility, opacity and mask checks
    // for a layer without one, and most rows of the table would then test nothing.
    SmallTree()
    {
        content = hashAttach(layer->effect, layer.get(), kHashFill, 5);
        root->addColorChild(layer, nullptr);
    }
};

TEST(LayerRelevance, Table)
{
    // The pairs are offsets from tile 1001, so {1, 0} is the next tile along U, 1002.
    const UDIMTile t1001{0, 0};
    const UDIMTile t1002{1, 0};
    // With flags 1 visibility, opacity and a black mask count; with 0 they are left out. The pair
    // of hidden rows shows the difference on the same setup.
    struct Case {
        const char* what;
        std::function<void(SmallTree&)> setup;
        uint32_t channel;
        UDIMTile tile;
        uint32_t flags;
        bool relevant;
    };
    const std::vector<Case> cases = {
        {"a fill on a colour channel", [](SmallTree&) {}, 2, t1001, 1, true},
        {"no mask: channel 0 is not the layer's", [](SmallTree&) {}, 0, t1001, 1, false},
        {"a mask base makes channel 0 relevant",
         [](SmallTree& t) { hashAttach(t.layer->maskEffect, t.layer.get(), kEffectTypeBaseColor, 1); }, 0, t1001, 1,
         true},
        {"hidden", [](SmallTree& t) { t.layer->visible = false; }, 2, t1001, 1, false},
        {"hidden, visibility not asked", [](SmallTree& t) { t.layer->visible = false; }, 2, t1001, 0, true},
        {"hidden, an effect that acts while hidden",
         [](SmallTree& t) {
             // Both settings are needed: the layer has to be hidden for the effect's answer to be
             // asked for at all.
             t.layer->visible = false;
             t.content->relevantHidden = true;
         },
         2, t1001, 1, true},
        {"zero opacity", [](SmallTree& t) { t.layer->opacity[2] = 0; }, 2, t1001, 1, false},
        {"zero multiplier", [](SmallTree& t) { t.layer->opacityMultiplier = 0; }, 2, t1001, 1, false},
        {"an all-black mask",
         [](SmallTree& t) { hashAttach(t.layer->maskEffect, t.layer.get(), kEffectTypeBaseColor, 1)->solidBlack = true; },
         2, t1001, 1, false},
        {"the channel switched off", [](SmallTree& t) { t.layer->channels.set(2, false); }, 2, t1001, 1, false},
        {"the channel switched off on the root", [](SmallTree& t) { t.root->channels.set(2, false); }, 2, t1001, 1,
         false},
        {"an excluded tile", [](SmallTree& t) { t.layer->excludedTiles.insert(UDIMTile{1, 0}); }, 2, t1002, 1, false},
        {"another tile than the excluded one", [](SmallTree& t) { t.layer->excludedTiles.insert(UDIMTile{1, 0}); },
         2, t1001, 1, true},
        {"a channel beyond the 24", [](SmallTree&) {}, 24, t1001, 0, false},
    };
    for (const Case& c : cases) {
        // A new tree for each row, so that no setup leaks into the next.
        SmallTree tree;
        c.setup(tree);
        EXPECT_EQ(tree.layer->relevant(c.channel, c.tile, c.flags), c.relevant) << c.what;
    }
    SmallTree tree;
    // The root has no mask and still counts on channel 0, because a layer without a parent is
    // always relevant there.
    EXPECT_TRUE(tree.root->relevant(0, t1001, 1));
    EXPECT_TRUE(tree.root->hasVisibleChildren(2, t1001));
    tree.layer->visible = false;
    EXPECT_FALSE(tree.root->hasVisibleChildren(2, t1001));
}

TEST(LayerHash, WhatMovesTheHash)
{
    SmallTree tree;
    Layer::HashOptions o;
    o.channel = 2;
    const uint64_t before = tree.layer->getHash(o);
    // The starting value would mean that the layer was judged irrelevant, and the comparisons
    // below would then prove little.
    EXPECT_NE(before, Hash::Basis);

    // The header bytes and the content's hash, fed the way the FNV-1 accumulator does.
    Hash expected;
    // In order: visible, mask not disabled, opacity, multiplier, blend mode 0, channel on, tile
    // not excluded. The types matter as much as the values, since a uint32_t feeds four bytes
    // where a uint8_t feeds one.
    expected.mix(uint8_t(1)).mix(uint8_t(0)).mix(1.0f).mix(1.0f).mix(uint32_t(0)).mix(uint8_t(1)).mix(uint8_t(1));
    expected.mix(tree.content->getHash(2, UDIMTile{}));
    EXPECT_EQ(before, expected.value);

    tree.layer->opacity[2] = 0.5f;
    EXPECT_NE(tree.layer->getHash(o), before);
    // Opacity goes back to its old value first, so the next difference can come from the content
    // alone.
    tree.layer->opacity[2] = 1.0f;
    tree.content->value = 6;
    EXPECT_NE(tree.layer->getHash(o), before);

    // Excluded on 1002: every channel hashes like an irrelevant layer there.
    tree.layer->excludedTiles.insert(UDIMTile{1, 0});
    // Channel 0 is among them: this layer has no mask, so it is irrelevant there as well.
    for (uint32_t c = 0; c < 24; ++c) {
        o.channel = c;
        o.tile = UDIMTile{1, 0};
        EXPECT_EQ(tree.layer->getHash(o), Hash::Basis) << c;
    }
}

TEST(LayerHash, MaskChannelTakesOnlyTheMaskPart)
{
    SmallTree tree;
    hashAttach(tree.layer->maskEffect, tree.layer.get(), kEffectTypeBaseColor, 1);
    SmartReference<Layer> child(new Layer());
    hashAttach(child->effect, child.get(), kHashFill, 8);
    // With a mask of its own the child counts on channel 0, through its mask alone.
    RecordingEffect* childMask = hashAttach(child->maskEffect, child.get(), kEffectTypeBaseColor, 2);
    tree.layer->effect = nullptr;  // a group, so colour children count
    tree.layer->addColorChild(child, nullptr);
    SmartReference<Layer> maskChild(new Layer());
    RecordingEffect* maskPaint = hashAttach(maskChild->effect, maskChild.get(), kHashFill, 3);
    tree.layer->addMaskChild(maskChild, nullptr);

    Layer::HashOptions mask;
    const uint64_t h0 = tree.layer->getHash(mask);
    // The child's content and its mask change together, and neither may reach the parent's mask
    // hash.
    static_cast<RecordingEffect*>(child->effect.get())->value = 9;
    childMask->value = 3;
    EXPECT_EQ(tree.layer->getHash(mask), h0) << "colour children do not change channel 0";
    maskPaint->value = 4;
    const uint64_t h1 = tree.layer->getHash(mask);
    EXPECT_NE(h1, h0) << "a mask child's content does";

    // A colour channel carries the mask part only when asked.
    Layer::HashOptions colour;
    colour.channel = 2;
    // Taken without withMasks, so the change to the mask child on the next line must leave it as
    // it is.
    const uint64_t plain = tree.layer->getHash(colour);
    maskPaint->value = 5;
    EXPECT_EQ(tree.layer->getHash(colour), plain);
    colour.withMasks = true;
    const uint64_t withMasks = tree.layer->getHash(colour);
    maskPaint->value = 6;
    EXPECT_NE(tree.layer->getHash(colour), withMasks);

    // Leaving the only colour child out is the hash of the group without it.
    colour.withMasks = false;
    // Skipping has to mix nothing at all for the child. Mixing even a starting value would make
    // this hash differ from the one after the removal.
    colour.skipLayer = child.get();
    const uint64_t skipped = tree.layer->getHash(colour);
    // The local reference keeps the child alive after it leaves the tree.
    tree.layer->removeChild(child.get());
    colour.skipLayer = nullptr;
    EXPECT_EQ(tree.layer->getHash(colour), skipped);

    // The mask hierarchy follows mask children, not colour content.
    Layer::HashOptions any;
    // Asked at the root, while the change happens in a mask child of the layer below, so the walk
    // has to pass through the colour children to notice it.
    const uint64_t hierarchy = tree.root->getHierarchyMaskHash(any);
    maskPaint->value = 7;
    EXPECT_NE(tree.root->getHierarchyMaskHash(any), hierarchy);
}

TEST(LayerColorTag, NamesAndColors)
{
    // Entries 8 and 9 are beyond the eight named tags and have to fall back to the first name.
    const char* const names[] = {"Gray", "Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Purple", "Gray", "Gray"};
    for (uint8_t tag = 0; tag < 10; ++tag)
        EXPECT_STREQ(Layer::getColorName(tag), names[tag]) << int(tag);
    // "#4D4D4D" and "#404040" to linear; tags beyond 7 are that pair.
    const auto linear = [](float srgb) {
        // The standard sRGB decoding, written out here so that the table is checked against an
        // independent calculation: 0x4D is 77, and 77 / 255 = 0.302 gives about 0.074.
        return srgb <= 0.04045f ? srgb / 12.92f : std::pow((srgb + 0.055f) / 1.055f, 2.4f);
    };
    // Doubling 9 or 200 would index past the sixteen table entries, so these tags check the
    // fallback to index 0.
    for (uint8_t tag : {0, 9, 200}) {
        EXPECT_NEAR(Layer::getColor(tag, true).x, linear(0x4D / 255.0f), 1e-4f) << int(tag);
        EXPECT_NEAR(Layer::getColor(tag, false).z, linear(0x40 / 255.0f), 1e-4f) << int(tag);
    }
    // Red, light: "#5E5050".
    const vec3 red = Layer::getColor(1, true);
    // Red and green differ in this colour, so swapped components would be caught, which the grays
    // above cannot do.
    EXPECT_NEAR(red.x, linear(0x5E / 255.0f), 1e-4f);
    EXPECT_NEAR(red.y, linear(0x50 / 255.0f), 1e-4f);
}

}  // namespace
}  // namespace qorv
