// The colour selection layer: adding, matching and deleting entries, the stored blocks
// (damaged counts and indices included) and the hash.
#include "effects/EffectColorMask.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/Slider.h"
#include "image/ColorSpace.h"
#include "image/ImageTestSupport.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qorv {
namespace {

// "EfBase", then "gCLS" with the index and count, then `stored` entries (every other
// one without "srgb").
std::string colorMaskTestBytes(uint32_t index, uint32_t count, uint32_t stored)
{
    EffectColorMask base;
    MemoryWriteStream out(0, 1 << 14);
    Serializer serializer(&out, Serializer::HintSceneFile);
    // The qualified call bypasses the mask's own override, so only the base's part is written here
    // and the test builds the rest by hand.
    base.Effect::write(serializer);
    // Committed before the first entry, so the entries follow as blocks of their own and the
    // stored count is only a claim about them, free to disagree with how many there are.
    WriteBlock block("gCLS", serializer);
    block.write("selindx", index);
    block.write("numclrs", count);
    block.commit();
    for (uint32_t i = 0; i < stored; ++i) {
        WriteBlock color("gCLR", serializer);
        // Red rises by 1/32, about 8 of 255 steps, so no two entries share an 8-bit colour. The
        // threshold 0.75 differs from the 0.5 that addColor gives, which shows later that it came
        // from the bytes.
        const float rgba[4] = {float(i) / 32.0f, 0.25f, 0.5f, 0.75f};
        color.write("color", rgba, 4);
        if (i % 2 == 0)
            color.write("srgb", true);
        color.commit();
    }
    // The length is passed explicitly because binary block data can contain zero bytes, where a
    // plain C string conversion would stop.
    return std::string((const char*)out.data, size_t(out.length()));
}

void colorMaskTestRead(EffectColorMask& effect, const std::string& bytes)
{
    // The stream gets a pointer into the caller's string. A temporary passed as the argument lives
    // until the end of the calling expression, so it outlasts the read.
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&in, Serializer::HintSceneFile);
    effect.read(serializer);
}

TEST(EffectColorMask, EntriesAreAddedOncePerEightBitColourUpToSixteen)
{
    EffectColorMask mask;
    EXPECT_FALSE(mask.relevant(1)) << "Normal";
    EXPECT_FALSE(mask.relevant(16)) << "Anisotropic Dir.";
    EXPECT_TRUE(mask.relevant(2));
    EXPECT_TRUE(mask.addColor(vec4(0.2f, 0.4f, 0.6f, 0.9f)));
    EXPECT_EQ(mask.entries.size(), 1u);
    // The 0.9 passed as w is not taken over: addColor compares and stores the colour, but sets the
    // threshold itself.
    EXPECT_EQ(mask.entries[0].color.w, 0.5f) << "a new colour's threshold is 0.5";
    // True does not mean that an entry was added. 0.2 * 255 is 51 and 0.201 * 255 is about 51.3,
    // the same 8-bit value, so the list stays as it is; only its size tells the two outcomes
    // apart.
    EXPECT_TRUE(mask.addColor(vec4(0.201f, 0.4f, 0.6f, 1.0f))) << "refused quietly";
    EXPECT_EQ(mask.entries.size(), 1u) << "0.001 apart is the same 8-bit colour";
    // The lookup returns the entry's index, or -1 when there is none. It ignores w, since 0.0 is
    // asked for here while the entry holds 0.5.
    EXPECT_EQ(mask.alreadyColorEntry(vec4(0.2f, 0.4f, 0.6f, 0.0f)), 0);
    EXPECT_EQ(mask.alreadyColorEntry(vec4(0.2f + 4.0f / 255.0f, 0.4f, 0.6f, 0.0f)), -1);

    // Starts at 1 because one entry already exists, so 15 more fill the list. Reds 1/20 apart are
    // almost 13 steps apart, and green 0 keeps them all clear of the first entry.
    for (uint32_t i = 1; i < EffectColorMask::kMaxEntries; ++i)
        EXPECT_TRUE(mask.addColor(vec4(float(i) / 20.0f, 0.0f, 0.0f, 0.5f)));
    EXPECT_EQ(mask.entries.size(), 16u);
    // Adding moves the pick to the newest entry.
    EXPECT_EQ(mask.pickedEntry, 15u);
    ::qorv::testing::LogCapture errors(true);
    // This colour is not in the list yet, so the refusal comes from the full list and not from the
    // duplicate check.
    EXPECT_FALSE(mask.addColor(vec4(0.9f, 0.9f, 0.9f, 0.5f)));
    EXPECT_TRUE(errors.contains("EffectColorMask::addColor exceeds max 16 entries")) << errors.text();
    // 16 is one past the last valid index; the call must fail and leave all 16 entries in place.
    EXPECT_FALSE(mask.deleteColor(16));
    EXPECT_TRUE(errors.contains("EffectColorMask::deleteColor 16 exceeds 16 entries")) << errors.text();
    EXPECT_TRUE(mask.deleteColor(15));
    EXPECT_EQ(mask.entries.size(), 15u);
    // The picked entry was the one deleted, so the pick moves back to the new last entry instead
    // of pointing past the end.
    EXPECT_EQ(mask.pickedEntry, 14u);
}

TEST(EffectColorMask, StoredBlocksReadInRange)
{
    // The first three numbers go into the bytes, the next two are what the read must give. A count
    // of 1000000 over 3 blocks yields 3 entries, and an index of 9 comes back as 3. A null message
    // means that the log is not checked, not that it must be empty.
    const struct {
        const char* what;
        uint32_t index, count, stored;
        uint32_t indexAfter, entriesAfter;
        const char* logged;
    } cases[] = {
        {"two entries", 2, 2, 2, 2, 2, nullptr},
        {"a 17th entry is left out", 1, 17, 17, 1, 16, "1 colours beyond the first 16 were left out"},
        {"a count beyond the blocks", 0, 1000000, 3, 0, 3, nullptr},
        {"source index out of range", 9, 0, 0, 3, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::qorv::testing::LogCapture warnings(false);
        EffectColorMask mask;
        colorMaskTestRead(mask, colorMaskTestBytes(c.index, c.count, c.stored));
        EXPECT_EQ(mask.sourceIndex, c.indexAfter);
        // An assertion rather than an expectation, because the checks below index the entries and
        // would run past a list that came out too short.
        ASSERT_EQ(mask.entries.size(), c.entriesAfter);
        if (c.logged) {
            EXPECT_TRUE(warnings.contains(c.logged)) << warnings.text();
        }
        // Needs entry 1 to exist; the even entry 0 was stored with the "srgb" field and the odd
        // entry 1 without it.
        if (c.entriesAfter >= 2) {
            EXPECT_TRUE(mask.entries[0].sRGB);
            EXPECT_FALSE(mask.entries[1].sRGB) << "an entry without \"srgb\" reads false";
            EXPECT_EQ(mask.entries[1].color.w, 0.75f);
        }
    }

    // Without "gCLS": the source index stays, no entries.
    EffectColorMask kept;
    // The mask is filled before the read, so that dropping the entry can be told from never having
    // had one.
    kept.sourceIndex = 2;
    kept.addColor(vec4(1.0f, 0.0f, 0.0f, 0.5f));
    EffectColorMask plain;
    MemoryWriteStream out(0, 1 << 12);
    Serializer serializer(&out, Serializer::HintSceneFile);
    // Again only the base's part, so the bytes end where "gCLS" would begin.
    plain.Effect::write(serializer);
    colorMaskTestRead(kept, std::string((const char*)out.data, size_t(out.length())));
    EXPECT_EQ(kept.sourceIndex, 2u);
    EXPECT_TRUE(kept.entries.empty());

    // Round trip, and what the hash follows.
    EffectColorMask source;
    source.sourceIndex = 3;
    source.addColor(vec4(0.1f, 0.2f, 0.3f, 0.5f));
    source.addColor(vec4(0.7f, 0.2f, 0.3f, 0.5f));
    MemoryWriteStream again(0, 1 << 12);
    Serializer writer(&again, Serializer::HintSceneFile);
    source.write(writer);
    EffectColorMask back;
    colorMaskTestRead(back, std::string((const char*)again.data, size_t(again.length())));
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.getHash(2, UDIMTile{}), source.getHash(2, UDIMTile{}));
    back.entries[1].sRGB = !back.entries[1].sRGB;
    EXPECT_EQ(back.getHash(2, UDIMTile{}), source.getHash(2, UDIMTile{})) << "sRGB flags are not hashed";
    // The sRGB flag is still flipped at this point. As it does not count, the difference must come
    // from the threshold alone.
    back.entries[1].color.w = 0.6f;
    EXPECT_NE(back.getHash(2, UDIMTile{}), source.getHash(2, UDIMTile{})) << "thresholds are";

    // The factory is asked with the same four letters that name the stored block. The cast gives
    // null both for a failed allocation and for another effect type, so one check covers both.
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("gCLS"), nullptr);
    ASSERT_NE(dynamic_cast<EffectColorMask*>(made.get()), nullptr);
    EXPECT_EQ(made->getLayerBaseName(), "Color Selection");
}

TEST(EffectColorMask, PicksSnapToThePaletteWithinThreeSteps)
{
    // One step of an 8-bit channel, the unit in which the distances below are counted.
    const float step = 1.0f / 255.0f;
    const std::vector<vec4> primary = {vec4(1.0f, 0.0f, 0.0f, 0.0f), vec4(0.0f, 1.0f, 0.0f, 0.0f),
                                       vec4(100 * step, 100 * step, 100 * step, 0.0f)};
    const std::vector<vec4> minor = {vec4(40 * step, 40 * step, 200 * step, 0.0f)};
    // The index counts within the list that matched, so the last row expects 0 with fromMinor set.
    // Its distances to (40, 40, 200) are 1, 0 and 2 steps. The limit holds per channel: 3 steps
    // off in all three still match the grey at 100, while 104 in red alone does not.
    const struct {
        const char* what;
        vec4 color;
        int32_t index;
        bool fromMinor;
    } cases[] = {
        {"exact", vec4(1.0f, 0.0f, 0.0f, 0.3f), 0, false},
        {"3 steps in every channel", vec4(97 * step, 103 * step, 103 * step, 0.3f), 2, false},
        {"4 steps in one channel", vec4(104 * step, 100 * step, 100 * step, 0.3f), -1, false},
        {"a minor colour", vec4(41 * step, 40 * step, 198 * step, 0.3f), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vec4 color = c.color;
        // Starts as true so that the check below proves the call wrote false, rather than left the
        // variable untouched.
        bool converted = true, fromMinor = false;
        EXPECT_EQ(EffectColorMask::matchPaletteColor(primary, minor, color, false, false, converted, fromMinor), c.index);
        EXPECT_FALSE(converted);
        EXPECT_EQ(color.w, 0.3f) << "the threshold stays";
        if (c.index >= 0) {
            // Checked only on a match; without one the flag has no palette entry to describe.
            EXPECT_EQ(fromMinor, c.fromMinor);
            const vec4& match = (c.fromMinor ? minor : primary)[size_t(c.index)];
            // Exact comparison is right here, because a match replaces the colour with the
            // palette's own values instead of moving it closer.
            EXPECT_EQ(color.x, match.x);
            EXPECT_EQ(color.y, match.y);
            EXPECT_EQ(color.z, match.z);
        } else {
            EXPECT_EQ(color.x, c.color.x) << "no match leaves the colour";
        }
    }
    // A colour taken from an sRGB view matches the linear map through conversion.
    vec4 seen(0.5f, 0.5f, 0.5f, 0.5f);
    float linear[3];
    // Reads three floats starting at x, so it relies on x, y and z lying next to each other in the
    // vector.
    ColorSpace::sRGBToLinear(linear, &seen.x);
    // 0.5 in sRGB is about 0.214 linear, or 55 steps against 128. That is far beyond three steps,
    // so only the converted colour can match this palette.
    const std::vector<vec4> greys = {vec4(linear[0], linear[1], linear[2], 0.0f)};
    bool converted = false, fromMinor = false;
    EXPECT_EQ(EffectColorMask::matchPaletteColor(greys, {}, seen, true, false, converted, fromMinor), 0);
    EXPECT_TRUE(converted);
    EXPECT_EQ(seen.x, linear[0]);
}

TEST(EffectColorMask, TileRefreshSnapsEntriesAndRecordsTheTile)
{
    LayerProject project;
    SmartReference<Layer> layer(new Layer);
    SmartReference<EffectColorMask> mask(new EffectColorMask());
    // updatePrimaryColors receives only a tile, so the mask is first tied to the project through
    // its owner layer, and that layer to the root.
    mask->setOwner(layer.get());
    layer->effect = mask;
    layer->parent = project.getRootLayer();
    project.getRootLayer()->colorChildren.push_back(layer);
    const float step = 1.0f / 255.0f;
    const UDIMTile tile{0, 0};
    project.inputMapColors[INPUT_MATERIAL_ID][tile].colors = {vec4(10 * step, 20 * step, 30 * step, 1.0f)};

    mask->addColor(vec4(12 * step, 20 * step, 30 * step, 0.5f));  // 2 steps off
    mask->addColor(vec4(14 * step, 20 * step, 30 * step, 0.5f));  // 4 steps off
    // Set after adding, because addColor would have stored 0.5. The odd value shows that the
    // refresh leaves an unmatched entry's threshold alone.
    mask->entries[1].color.w = 0.8f;
    mask->addColor(EffectColorMask::sDefaultColor);
    mask->updatePrimaryColors(tile);
    EXPECT_EQ(mask->entries[0].color.x, 10 * step) << "snapped to the palette";
    EXPECT_EQ(mask->entries[0].tiles.count(tile), 1u);
    EXPECT_EQ(mask->entries[1].color.x, 14 * step) << "4 steps away: not matched";
    EXPECT_EQ(mask->entries[1].color.w, 0.8f);
    EXPECT_TRUE(mask->entries[1].tiles.empty());
    EXPECT_TRUE(mask->entries[2].tiles.empty()) << "an entry without a colour is skipped";

    // Unchanged hash: the refresh is skipped (a tile set emptied by hand stays empty).
    mask->entries[0].tiles.clear();
    // The tile set does not count towards the hash, so clearing it by hand leaves the hash as the
    // first call recorded it.
    mask->updatePrimaryColors(tile);
    EXPECT_TRUE(mask->entries[0].tiles.empty());
    // Thresholds are hashed, so changing entry 1 reopens the refresh for the whole mask, and entry
    // 0 gets its tile back as well.
    mask->entries[1].color.w = 0.7f;  // a new hash
    mask->updatePrimaryColors(tile);
    EXPECT_EQ(mask->entries[0].tiles.count(tile), 1u);
}

// Clustering: near colours (3 steps or less in every channel) chain into one region that
// takes its most frequent member; whatever order the device listed them in, the result
// is the same.
TEST(EffectColorMask, NearColoursClusterIntoTheirMostFrequentMember)
{
    using C = EffectColorMask::InputMapColor;
    // The fourth number is the texel count. In the chain, 0 and 6 are six steps apart but join
    // through 3. The result keeps the winner's own count, 20, not the sum of 35.
    const struct {
        const char* name;
        std::vector<C> records;
        std::vector<C> clusters;
    } cases[] = {
        {"apart", {{0, 0, 0, 10}, {4, 0, 0, 5}}, {{0, 0, 0, 10}, {4, 0, 0, 5}}},
        {"three steps", {{10, 20, 30, 4}, {13, 17, 33, 9}}, {{13, 17, 33, 9}}},
        {"a chain of three", {{0, 0, 0, 10}, {3, 0, 0, 5}, {6, 0, 0, 20}}, {{6, 0, 0, 20}}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EffectColorMask::clusterColors(c.records), c.clusters);
        // Feeding the same records backwards must give equal lists, which covers the order of the
        // clusters as well as their colours.
        std::vector<C> reversed(c.records.rbegin(), c.records.rend());
        EXPECT_EQ(EffectColorMask::clusterColors(reversed), c.clusters);
    }
}

// A colour is a region when it covers more than 0.003 % of the map: 30 texels of a
// 1000 x 1000 map are minor, 31 are a region.
TEST(EffectColorMask, RareColoursAreMinor)
{
    InputMap::InputMapColors palette;
    EffectColorMask::splitPalette({{255, 0, 0, 31}, {0, 255, 0, 30}}, 1000, 1000, palette);
    ASSERT_EQ(palette.colors.size(), 1u);
    EXPECT_EQ(palette.colors[0].x, 1.0f);
    // In a palette, w carries the texel count, here 31, and not an alpha or a threshold.
    EXPECT_EQ(palette.colors[0].w, 31.0f);
    ASSERT_EQ(palette.minor.size(), 1u);
    EXPECT_EQ(palette.minor[0].y, 1.0f);
    palette.reset(true);
    EXPECT_TRUE(palette.colors.empty() && palette.minor.empty());
}

// The panel: a row per entry (well, pick, threshold, delete) and "Add New". A new entry
// waits for its colour: "Add New" again adds no second one. A colour another entry has
// empties the entry instead of doubling it; the threshold goes through the slider.
TEST(EffectColorMask, PanelRowsAddOnlyOneWaitingEntryAndNeverDoubleAColour)
{
    EffectColorMask effect;
    ASSERT_TRUE(effect.addColor(vec4(1.0f, 0.0f, 0.0f, 1.0f)));
    // Builds a fresh panel on each call, so the result shows the entries as they are now. The
    // returned references keep the controls alive after the local panel is gone. Only controls
    // inside a drawer's window are collected.
    const auto controls = [&effect]() {
        SmartReference<AutoWindow> panel(new AutoWindow());
        effect.placeGUI(panel.get(), 0xFFFFFFu);
        std::vector<SmartReference<Control>> found;
        for (size_t i = 0; i < panel->getElementCount(); ++i)
            if (auto* drawer = dynamic_cast<Drawer*>(panel->getElement(i).get()))
                if (auto* window = dynamic_cast<AutoWindow*>(drawer->getContainedWindow()))
                    for (size_t j = 0; j < window->getElementCount(); ++j)
                        found.push_back(window->getElement(j));
        return found;
    };
    const auto count = [](const std::vector<SmartReference<Control>>& list, auto predicate) {
        return std::count_if(list.begin(), list.end(), [&](const SmartReference<Control>& c) { return predicate(c.get()); });
    };
    std::vector<SmartReference<Control>> list = controls();
    EXPECT_EQ(count(list, [](Control* c) { return dynamic_cast<ColorPicker*>(c) != nullptr; }), 1);
    EXPECT_EQ(count(list, [](Control* c) { return dynamic_cast<Slider*>(c) != nullptr; }), 1);
    Button* add = nullptr;
    for (const SmartReference<Control>& c : list)
        if (auto* b = dynamic_cast<Button*>(c.get()); b && b->getText() && std::string(b->getText()) == "Add New")
            add = b;
    ASSERT_TRUE(add);

    ::qorv::testing::LogCapture log(false);
    // The handler is called directly; the button above is only checked for being there.
    EXPECT_TRUE(effect.onAddColor());
    EXPECT_FALSE(effect.onAddColor()) << "the waiting entry is picked again";
    ASSERT_EQ(effect.entries.size(), 2u);
    EXPECT_EQ(effect.pickedEntry, 1u);
    EXPECT_EQ(count(controls(), [](Control* c) { return dynamic_cast<ColorPicker*>(c) != nullptr; }), 2);

    const struct {
        const char* name;
        vec4 chosen;
        vec4 expected;
    } picks[] = {
        {"a colour of its own", vec4(0.0f, 0.0f, 1.0f, 1.0f), vec4(0.0f, 0.0f, 1.0f, 0.5f)},
        {"the same again", vec4(0.0f, 0.0f, 1.0f, 1.0f), vec4(0.0f, 0.0f, 1.0f, 0.5f)},
        {"the other entry's", vec4(1.0f, 0.0f, 0.0f, 1.0f), EffectColorMask::sDefaultColor},
    };
    // The rows run in order on the same entry. The second sets the blue the entry already has, so
    // an entry must not count as its own duplicate. The third asks for entry 0's red and empties
    // entry 1. The chosen w of 1.0 never becomes the threshold, which stays 0.5.
    for (const auto& p : picks) {
        SCOPED_TRACE(p.name);
        effect.setEntryColor(1, p.chosen);
        const vec4& c = effect.entries[1].color;
        EXPECT_TRUE(c.x == p.expected.x && c.y == p.expected.y && c.z == p.expected.z && c.w == p.expected.w);
    }
    effect.setEntryColor(7, vec4(0.0f, 1.0f, 0.0f, 1.0f));  // no such entry: nothing

    // The panel is built again to get sliders for the current entries. The button found earlier
    // belonged to the old list and must not be used from here on.
    list = controls();
    for (const SmartReference<Control>& c : list)
        if (auto* slider = dynamic_cast<Slider*>(c.get())) {
            // The first slider found belongs to the first row, so its value lands in entry 0's
            // threshold; the loop stops before it reaches entry 1's slider.
            slider->setValue(0.25f);
            break;
        }
    EXPECT_EQ(effect.entries[0].color.w, 0.25f);
}

}  // namespace
}  // namespace qorv
