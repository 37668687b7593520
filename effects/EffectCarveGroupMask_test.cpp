// Carve groups: bands derived from the children, ranges, the carve ramp and the stored
// block with its untrusted id count.
#include "effects/EffectCarveGroupMask.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/Log.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "scene/History.h"
#include "texproject/Layer.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// A group with `children` plain layers, its mask a carve group mask.
struct CarveTestGroup {
    // The mask gets its owner and children before updateGradientData runs, because without a carve
    // group as owner that call only resets the ramp.
    explicit CarveTestGroup(size_t children, bool invisibleBase = false)
    {
        group = SmartReference<Layer>(new Layer);
        mask = SmartReference<EffectCarveGroupMask>(new EffectCarveGroupMask);
        mask->setOwner(group.get());
        mask->invisibleBase = invisibleBase;
        group->maskEffect = SmartReference<LayerEffect>(mask.get());
        for (size_t i = 0; i < children; ++i)
            add();
        mask->updateGradientData(true);
    }
    // Adds on top, as the last entry of colorChildren, and leaves the mask unaware: a test that
    // adds later has to call updateChildrenLayers itself.
    Layer* add()
    {
        SmartReference<Layer> child(new Layer);
        child->parent = group.get();
        group->colorChildren.push_back(child);
        return child.get();
    }
    std::vector<float> positions() const
    {
        std::vector<float> out;
        for (unsigned i = 0; i < mask->gradient.numColors(); ++i)
            out.push_back(mask->gradient.getColor(i)->position);
        return out;
    }
    // `child` is an index into colorChildren, not a slot; the two differ by one with the invisible
    // base. The range starts at 9 so that a value getRange failed to write would show.
    void expectRange(size_t child, float start, float end) const
    {
        float range[3] = {9, 9, 9};
        EXPECT_TRUE(mask->getRange(group->colorChildren[child].get(), range, nullptr));
        EXPECT_NEAR(range[0], start, 1e-5f) << "child " << child;
        EXPECT_NEAR(range[1], end, 1e-5f) << "child " << child;
        EXPECT_EQ(range[2], 0.0f);
    }

    // The group refers to the same mask through maskEffect; this second reference gives the tests
    // its full type without a cast.
    SmartReference<Layer> group;
    SmartReference<EffectCarveGroupMask> mask;
};

// ASSERT_EQ leaves only this helper, which must return void for it, and keeps the loop from
// indexing past the shorter list. The calling test carries on.
void expectCarvePositions(const std::vector<float>& got, const std::vector<float>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << "stop " << i;
}

TEST(EffectCarveGroupMask, BandsFollowTheChildren)
{
    CarveTestGroup three(3);
    ASSERT_TRUE(three.group->isCarveGroup());
    expectCarvePositions(three.positions(), {0.0f, 0.5f, 1.0f});
    three.expectRange(0, 0.0f, 0.0f); // the base layer
    three.expectRange(1, 0.0f, 0.5f);
    three.expectRange(2, 0.5f, 1.0f);

    // The empty slot makes four slots of three children, hence three bands, and even the bottom
    // child has one.
    CarveTestGroup thirds(3, true);
    expectCarvePositions(thirds.positions(), {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f});
    thirds.expectRange(0, 0.0f, 1.0f / 3.0f);

    // Bands 0.2 and 0.8, then a fourth child: 2/15, 8/15 and the new 1/3.
    CarveTestGroup bands(3);
    bands.mask->gradient.getColor(1)->position = 0.2f;
    bands.mask->gradient.refreshWeightHandles();
    bands.add();
    // The new child asks for 1/3, so the kept bands shrink by (1 - 1/3) / 1 = 2/3: 0.2 becomes
    // 2/15 and 0.8 becomes 8/15.
    bands.mask->updateChildrenLayers(false);
    expectCarvePositions(bands.positions(), {0.0f, 2.0f / 15.0f, 10.0f / 15.0f, 1.0f});
    bands.expectRange(3, 10.0f / 15.0f, 1.0f);

    // Reordering keeps the bands; only the ids move.
    std::swap(three.group->colorChildren[1], three.group->colorChildren[2]);
    // `true` turns into force = false: the count is equal and the ids differ, so only layerIds is
    // rewritten. The child now at position 1 is found in slot 1 and gets the lower band.
    three.mask->updateChildrenLayers(true);
    expectCarvePositions(three.positions(), {0.0f, 0.5f, 1.0f});
    three.expectRange(1, 0.0f, 0.5f);

    // A hidden group carves nothing.
    three.group->visible = false;
    // Starting from 9 shows that the range is zeroed even on the path that returns false.
    float range[3] = {9, 9, 9};
    EXPECT_FALSE(three.mask->getRange(three.group->colorChildren[1].get(), range, nullptr));
    EXPECT_EQ(range[1], 0.0f);
}

TEST(EffectCarveGroupMask, ExchangingChildrenSwapsTheirBands)
{
    // from and to are panel rows counted from the top, a and b the matching places in
    // colorChildren: with three children row 0 is place 2, as 3 - 1 - 0. The first two cases move
    // the base layer or leave it out; the third shifts the ids by the empty slot.
    const struct {
        bool invisibleBase;
        uint32_t from, to;
        size_t a, b;  // the group positions swapped
    } cases[] = {{false, 0, 2, 2, 0}, {false, 1, 0, 1, 2}, {true, 0, 1, 2, 1}};
    for (const auto& c : cases) {
        CarveTestGroup three(3, c.invisibleBase);
        // Uneven bands give every slot a different end, here 0, 0.2 and 1 without the invisible
        // base, so comparing range[1] alone tells which slot a child is in.
        three.mask->gradient.getColor(1)->position = 0.2f;  // uneven bands
        const std::vector<Layer*> before = {three.group->colorChildren[0].get(), three.group->colorChildren[1].get(),
                                            three.group->colorChildren[2].get()};
        float rangeA[3], rangeB[3];
        three.mask->getRange(before[c.a], rangeA, nullptr);
        three.mask->getRange(before[c.b], rangeB, nullptr);
        const std::vector<float> positions = three.positions();
        // Drops a hint left by earlier work, so the one checked below can only come from
        // exchangeLayers.
        History::getAndClearHint();
        three.mask->exchangeLayers(c.from, c.to);
        EXPECT_EQ(History::getAndClearHint(), "Move Layers");
        EXPECT_EQ(three.group->colorChildren[c.a].get(), before[c.b]);
        EXPECT_EQ(three.group->colorChildren[c.b].get(), before[c.a]);
        float range[3];
        // In the first case the former top child now ends at 0, as the base does, and the former
        // base ends at 1.
        three.mask->getRange(before[c.a], range, nullptr);
        EXPECT_EQ(range[1], rangeB[1]) << "each takes the other's band; " << c.from << " " << c.to;
        three.mask->getRange(before[c.b], range, nullptr);
        EXPECT_EQ(range[1], rangeA[1]);
        EXPECT_EQ(three.positions(), positions) << "the ramp is not touched";
    }

    CarveTestGroup three(3);
    const std::vector<uint64_t> ids = three.mask->layerIds;
    // Three children allow rows 0 to 2. The bounds are tested before m - 1 - from is formed, since
    // that unsigned subtraction would wrap for 3 or 0xFFFFFFFF.
    for (auto [from, to] : {std::pair<uint32_t, uint32_t>{3, 0}, {0, 3}, {0xFFFFFFFFu, 1}}) {
        three.mask->exchangeLayers(from, to);
        EXPECT_EQ(three.mask->layerIds, ids) << from << " " << to;
    }
    // Without children even row 0 is out of range.
    CarveTestGroup none(0);
    none.mask->exchangeLayers(0, 0);
    EXPECT_TRUE(none.mask->layerIds.empty());
}

TEST(EffectCarveGroupMask, PlacedLayersTakeTheSlotIdsAboveTheBase)
{
    CarveTestGroup three(3);
    // Taken before the layers are replaced, as the id of a layer that is about to leave the group.
    const uint64_t baseId = three.mask->layerIds[0];
    // An import placed fresh layers in the group after the ids were read.
    for (SmartReference<Layer>& child : three.group->colorChildren) {
        SmartReference<Layer> fresh(new Layer);
        fresh->parent = three.group.get();
        child = fresh;
    }
    // Renumbers from slot 1, so slot 0 still names the replaced layer; cloneFinalize below starts
    // at slot 0 and renews that one too.
    three.mask->updateLayersId();
    EXPECT_EQ(three.mask->layerIds[0], baseId) << "the base slot keeps its id";
    EXPECT_EQ(three.mask->layerIds[1], three.group->colorChildren[1]->uid);
    EXPECT_EQ(three.mask->layerIds[2], three.group->colorChildren[2]->uid);
    three.mask->cloneFinalize();
    EXPECT_EQ(three.mask->layerIds[0], three.group->colorChildren[0]->uid);

    CarveGradientData ramp;
    EXPECT_TRUE(ramp.enforceSpacing) << "band borders keep their spacing";
    EXPECT_TRUE(ramp.vertical);
}

TEST(EffectCarveGroupMask, TheRampIsTheIdentityWithACentredBias)
{
    CarveGradientData ramp;
    // The default handle sits at the band's middle, which makes the exponent 1, so each value
    // comes back as it went in.
    for (float t : {0.0f, 0.1f, 0.37f, 0.5f, 0.99f})
        EXPECT_NEAR(ramp.evaluateColor(t).x, t, 1e-5f);
    // 1 lies outside the half-open band and is answered by the separate case for the last stop.
    EXPECT_EQ(ramp.evaluateColor(1.0f).x, 1.0f);
    // A bias near the band's start rises faster, near its end slower.
    ramp.getColor(1)->weightPosition = 0.1f;
    // A handle at 0.1 gives the exponent 1 / 8.2, which lifts 0.3 to about 0.86.
    EXPECT_GT(ramp.evaluateColor(0.3f).x, 0.3f);
    ramp.getColor(1)->weightPosition = 0.9f;
    // A handle at 0.9 gives an exponent of about 4.8, which presses 0.3 down to about 0.003.
    EXPECT_LT(ramp.evaluateColor(0.3f).x, 0.3f);

    ramp.editLock = true;
    // This is the form with a colour-blend flag, which obeys the lock; the three-argument form
    // with a fraction does not.
    ramp.insertColor(0.5f, false);
    ramp.deleteSelectedColor();
    EXPECT_EQ(ramp.numColors(), 2u) << "locked: stops move but are not added or removed";
}

TEST(EffectCarveGroupMask, StoredIdsAreSizedOnlyByIdsThatAreThere)
{
    CarveTestGroup source(3);
    {
        MemoryWriteStream out(4096, 4096);
        Serializer writer(&out, Serializer::HintSceneFile);
        source.mask->write(writer);
        // This mask has no owner, so its ids and stops can only come from the stream.
        EffectCarveGroupMask back;
        MemoryReadStream in(out.data, out.length());
        Serializer reader(&in, Serializer::HintSceneFile);
        back.read(reader);
        EXPECT_EQ(back.layerIds, source.mask->layerIds);
        EXPECT_EQ(back.gradient.numColors(), 3u);
        // Equal hashes cover the ramp and the invisible-base flag; the slot ids are not part of
        // the hash and are compared on their own above.
        EXPECT_EQ(back.getHash(2, UDIMTile{}), source.mask->getHash(2, UDIMTile{}));
    }
    struct IdCase {
        const char* what;
        uint32_t count;
        uint32_t stored;
        size_t expectIds;
    };
    // The field must be exactly count * 8 bytes long. Two ids are 16 bytes, which fits a count of
    // 2, while 4294967295 would need 34359738360 bytes and so drops the ids.
    const IdCase cases[] = {
        {"count 0 holds no ids", 0, 0, 0},
        {"two of two", 2, 2, 2},
        {"4294967295 claimed, two stored", 0xFFFFFFFFu, 2, 0},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryWriteStream out(1024, 1024);
        Serializer writer(&out, Serializer::HintSceneFile);
        // read() takes the base colour's blocks first, so they have to precede the hand-made
        // block. No ramp is written after it; only the ids and the flag are checked.
        EffectCarveGroupMask().EffectBaseColor::write(writer);
        WriteBlock block("gCGM", writer);
        block.write("count", c.count);
        std::vector<int64_t> ids(c.stored, 77);
        if (c.stored)
            block.write("lids", ids.data(), c.stored);
        block.write("inv", true);
        block.commit();
        EffectCarveGroupMask back;
        // Three ids are set beforehand, a size no case expects, so ids left untouched by read()
        // would fail the comparison.
        back.layerIds = {5, 6, 7};
        MemoryReadStream in(out.data, out.length());
        Serializer reader(&in, Serializer::HintSceneFile);
        back.read(reader);
        EXPECT_EQ(back.layerIds.size(), c.expectIds);
        // The flag is read even when the ids were refused.
        EXPECT_TRUE(back.invisibleBase);
    }
    // "count" 0 writes no "lids".
    EffectCarveGroupMask empty;
    empty.gradient.resetToDefault();
    // The loop ends only because the reset above lifted the edit lock; with the lock on,
    // deleteSelectedColor does nothing and the count would never reach 0.
    while (empty.gradient.numColors())
        empty.gradient.deleteSelectedColor();
    MemoryWriteStream out(1024, 1024);
    Serializer writer(&out, Serializer::HintSceneFile);
    empty.write(writer);
    MemoryReadStream in(out.data, out.length());
    Serializer reader(&in, Serializer::HintSceneFile);
    // The blocks are opened in the order they were written, to bring the reader to the third one.
    ReadBlock skipBase("EfBase", reader);
    ReadBlock skipColours("EfBsClr", reader);
    ReadBlock carve("gCGM", reader);
    ASSERT_TRUE(carve.found());
    EXPECT_EQ(carve.findField("lids"), nullptr);
}

TEST(EffectCarveGroupMask, TheRangeTableIsTheCarveRampWithItsBias)
{
    CarveTestGroup two(2);
    // Position and fraction are set together by hand. They are equal here because the only band
    // runs from 0 to 1.
    two.mask->gradient.getColor(1)->weightPosition = 0.1f; // rises fast
    two.mask->gradient.getColor(1)->weightFraction = 0.1f;
    float range[3];
    const std::vector<vec4>* table = nullptr;
    ASSERT_TRUE(two.mask->getRange(two.group->colorChildren[1].get(), range, &table));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->size(), size_t(GradientData::kTableSize));
    // The table has 512 texels from 0 to 1, so texel 153 stands for 153 / 511, about 0.2994.
    const size_t at = 153; // t = 0.3
    // The table went through 16-bit texels, so one step of 1/65535 is allowed on top of the
    // rounding of floats.
    EXPECT_NEAR((*table)[at].x, two.mask->gradient.evaluateColor(float(at) / 511.0f).x, 1.0f / 65535.0f + 1e-6f);
    EXPECT_GT((*table)[at].x, 0.8f) << "the bias bends the band";

    // A moved bias is seen by the next request.
    two.mask->gradient.getColor(1)->weightPosition = 0.5f;
    two.mask->gradient.getColor(1)->weightFraction = 0.5f;
    // The changed handle changes the ramp's hash, which makes getRange refill the table. With the
    // bias centred the texel returns to its own position, about 0.3.
    two.mask->getRange(two.group->colorChildren[1].get(), range, &table);
    EXPECT_NEAR((*table)[at].x, 0.3f, 0.002f);
}

TEST(EffectCarveGroupMask, TheSliderGrowsWithTheBands)
{
    // One handle makes no band and no height. Two make one band of 180 points, three two of 160,
    // six five of 100, and eleven ten of 100, so a band gets no lower than that.
    const struct {
        unsigned handles;
        float height;
    } cases[] = {{1, 0.0f}, {2, 180.0f}, {3, 320.0f}, {6, 500.0f}, {11, 1000.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(EffectCarveGroupMask::sliderHeightForHandles(c.handles), c.height) << c.handles;
}

// A carve group's panel placed into a window without a screen.
struct CarvePanelTestGroup : CarveTestGroup {
    // The base class has built group and mask, and the window member its AutoWindow, before this
    // body runs, so placeGUI finds all three ready.
    explicit CarvePanelTestGroup(size_t children, bool invisibleBase = false) : CarveTestGroup(children, invisibleBase)
    {
        mask->placeGUI(window.get());
    }
    // Needs a placed panel. The square sits inside one of the panel's columns, so the search goes
    // one window deeper than the panel itself.
    bool hasBaseSquare() const
    {
        for (size_t i = 0; i < mask->carveBlendingPanel->getElementCount(); ++i)
            if (auto* column = dynamic_cast<AutoWindow*>(mask->carveBlendingPanel->getElement(i).get()))
                for (size_t k = 0; k < column->getElementCount(); ++k)
                    if (dynamic_cast<BaseMaterialImage*>(column->getElement(k).get()))
                        return true;
        return false;
    }
    SmartReference<AutoWindow> window{new AutoWindow()};
};

TEST(EffectCarveGroupMask, ThePanelShowsOneRowPerBandTopChildFirst)
{
    // A single child is the base slot: there is no band to slide, yet it still has its row and its
    // bracket.
    CarvePanelTestGroup one(1);
    EXPECT_FALSE(one.mask->carveSlider) << "one child: no slider";
    EXPECT_TRUE(one.hasBaseSquare());
    ASSERT_TRUE(one.mask->nameList);
    EXPECT_EQ(one.mask->nameList->getRowCount(), 1u);
    EXPECT_EQ(one.mask->rangeColumn->getElementCount(), 2u) << "one bracket and its break";

    CarvePanelTestGroup three(3);
    ASSERT_TRUE(three.mask->carveSlider);
    EXPECT_TRUE(three.mask->gradient.editLock) << "handles move but are not added";
    EXPECT_FLOAT_EQ(three.mask->sliderHeight, 320.0f);
    // Stops may not come closer than 26 points; on a slider 320 points high that is 26 / 320 =
    // 0.08125 of the range.
    EXPECT_FLOAT_EQ(three.mask->gradient.minSpacing, 26.0f / 320.0f);
    EXPECT_TRUE(three.hasBaseSquare());
    ASSERT_EQ(three.mask->nameList->getRowCount(), 3u);
    EXPECT_EQ(three.window->getElementCount(), 4u) << "two drawers, each with a break";

    CarvePanelTestGroup hidden(2, true);
    EXPECT_FALSE(hidden.hasBaseSquare());
    ASSERT_TRUE(hidden.mask->carveSlider);
    ASSERT_NE(hidden.mask->gradient.getColor(0)->handle, nullptr);
    EXPECT_TRUE(hidden.mask->gradient.getColor(0)->handle->getHidden()) << "the invisible base has no border";
    // The empty slot gets no row, so the two rows are the two children with their bands.
    EXPECT_EQ(hidden.mask->nameList->getRowCount(), 2u);

    // "Normalize" evens the bands.
    three.mask->gradient.editLock = false;
    three.mask->gradient.getColor(1)->position = 0.2f;
    three.mask->carveSlider->normalize();
    // Two bands evened out put the middle stop back from 0.2 to 0.5.
    EXPECT_FLOAT_EQ(three.mask->gradient.getColor(1)->position, 0.5f);

    EffectCarveGroupMask unplaced;
    // Clears an earlier error, so the text found below must come from this refreshUI call.
    Log::clearLastError();
    unplaced.refreshUI();
    std::string error;
    Log::getLastError(error);
    EXPECT_NE(error.find("EffectCarveGroupMask::refreshUI"), std::string::npos);
}

TEST(EffectCarveGroupMask, DroppingARowOnAnotherSwapsTheTwoLayers)
{
    CarvePanelTestGroup three(3);
    MaterialNameList* list = three.mask->nameList.get();
    ASSERT_NE(list, nullptr);
    // Rows of 26 (slot 0) and 160 (two bands of 0.5 at 320 points) stacked from the top.
    const float height = 320.0f + 26.0f;
    list->setBounds(GUIRect(0.0f, 0.0f, 100.0f, height));
    const Layer* top = three.group->colorChildren[2].get();
    const Layer* bottom = three.group->colorChildren[0].get();
    // The top row spans 186 to 346, so 80 below the upper edge is its middle; 13 is the middle of
    // the lowest row, which spans 0 to 26.
    const float topRowY = height - 80.0f;
    const float bottomRowY = 13.0f;
    Input input;

    // Within 4 points of the press: no drag, nothing swapped.
    list->mouseDown(Input::LMB, 50.0f, topRowY, input);
    list->mouseDrag(Input::LMB, 50.0f, topRowY - 3.0f, 0.0f, -3.0f, input);
    // -1 means that no row is being dragged.
    EXPECT_EQ(list->dragged, -1);
    list->mouseUp(Input::LMB, 50.0f, topRowY - 3.0f, input);
    EXPECT_EQ(three.group->colorChildren[2].get(), top);

    // Dropped on itself: nothing.
    list->mouseDown(Input::LMB, 50.0f, topRowY, input);
    list->mouseDrag(Input::LMB, 50.0f, topRowY - 20.0f, 0.0f, -20.0f, input);
    // 20 points exceed the threshold and start a drag of row 0, but the pointer at 246 is still
    // over that same row, so the drop changes nothing.
    EXPECT_EQ(list->dragged, 0);
    list->mouseUp(Input::LMB, 50.0f, topRowY - 20.0f, input);
    EXPECT_EQ(three.group->colorChildren[2].get(), top);

    // Dragged onto the bottom row: the top and bottom children swap.
    list->mouseDown(Input::LMB, 50.0f, topRowY, input);
    list->mouseDrag(Input::LMB, 50.0f, bottomRowY, 0.0f, bottomRowY - topRowY, input);
    EXPECT_EQ(list->dropIndex, 2);
    // Row 0 dropped on row 2 swaps places 2 and 0 of colorChildren, since the rows count from the
    // top and the group from the bottom.
    list->mouseUp(Input::LMB, 50.0f, bottomRowY, input);
    EXPECT_EQ(three.group->colorChildren[0].get(), top);
    EXPECT_EQ(three.group->colorChildren[2].get(), bottom);

    // A tall row is dragged by its middle 52 points only.
    EXPECT_EQ(list->draggableRowAt(50.0f, height - 2.0f), -1);
    // The middle of the top row is at 266, so 240 to 292 can be grabbed; 344, tried above, lies
    // outside.
    EXPECT_EQ(list->draggableRowAt(50.0f, height - 80.0f), 0);
    // Dropping is more lenient than grabbing: positions beyond the list are clamped to the nearest
    // row.
    EXPECT_EQ(list->dropRowAt(height + 50.0f), 0) << "above every row: the top row";
    EXPECT_EQ(list->dropRowAt(-50.0f), 2) << "below every row: the bottom row";
}

} // namespace
} // namespace qorv
