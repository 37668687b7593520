// The recolor layer without a device: a new effect's settings, the colour count's
// clamps and the carrying of slot settings along the group tables, and the stored form
// (a file of 30 channels reads the first 24 in place; out-of-range values clamp).
#include "effects/EffectFactory.h"
#include "effects/EffectRecolor.h"
#include "effects/RecolorPanelControls.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "scene/History.h"
#include "scene/StasisLocker.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qorv {
namespace {

// Group tables as the analysis writes them when `found` colours were detected.
void recolorTestGroups(HistogramRecolor& analysis, uint32_t found)
{
    // The detected count goes into the panel words, then ten tables are filled, groups[m - 1]
    // being the one for m colours. A table has min(m, found) slots in identity order and -1 in the
    // rest: with 5 found, the table for 7 colours holds 0 to 4, then five entries of -1, and its
    // count is 5.
    analysis.uiData.words[CommonRecolor::UIData::kDetected] = found;
    for (uint32_t m = 1; m <= 10; ++m) {
        CommonRecolor::GroupData& g = analysis.groups[m - 1];
        for (uint32_t i = 0; i < 10; ++i) {
            g.sorted[i] = int32_t(i);
            // previous gets the same values as slots, so a count change carries slot i to slot i.
            // A test that needs another route overwrites an entry afterwards.
            g.slots[i] = g.previous[i] = i < std::min(m, found) ? int32_t(i) : -1;
        }
        g.count = int32_t(std::min(m, found));
    }
}

// Starts from the factory, so the type code and the class behind it are checked together. The same
// object then serves for the no-change rule on channel 2 and for the count limits on channel 5,
// which keeps the two parts from disturbing each other.
TEST(EffectRecolor, NewEffectChangesNothingAndCountsClamp)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("RECO"), nullptr);
    ASSERT_TRUE(made);
    auto* effect = dynamic_cast<EffectRecolor*>(made.get());
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->getLayerBaseName(), "Recolor");
    EXPECT_TRUE(effect->isAdjustment());
    for (uint32_t c = 0; c < Effect::kEffectChannels; ++c) {
        const EffectRecolor::Channel& ch = effect->channelSettings(c);
        EXPECT_EQ(ch.mode, EffectRecolor::kSimple);
        EXPECT_EQ(ch.askedCount, 3u);
        EXPECT_EQ(ch.customCount, 0u);
        EXPECT_TRUE(ch.drawerOpen);
        EXPECT_TRUE(effect->isNoTargetColor(c)) << "channel " << c;
    }
    // One global field off its default is enough, as the channel is still in kSimple.
    effect->channelSettings(2).global.contrast = 1.5f;
    EXPECT_FALSE(effect->isNoTargetColor(2));
    // The answer depends on the settings the mode uses: the contrast of 1.5 is still stored in the
    // global setting, but kCustomColors does not look at it.
    effect->channelSettings(2).mode = EffectRecolor::kCustomColors;
    EXPECT_TRUE(effect->isNoTargetColor(2)) << "the custom list changes nothing";
    // customCount is still 0 here, so slot 9 lies past the count and has to be compared all the
    // same.
    effect->channelSettings(2).customColors[9].invert = 1;
    EXPECT_FALSE(effect->isNoTargetColor(2)) << "every setting counts, not only the first count";

    struct CountCase {
        const char* what;
        uint32_t detected;
        uint32_t asked;
        bool autoDetect;
        uint32_t expected;
    };
    // A request is capped by the detected colours, 12 of 5 giving 5, and a manual request of 0 is
    // raised to 1 when there are colours. With nothing detected the cap wins over that lower
    // limit: asking for 4 gives 0, not 1.
    const CountCase counts[] = {
        {"12 of 5 detected", 5, 12, false, 5},
        {"0 with colours detected", 5, 0, false, 1},
        {"auto-detect may propose 0", 0, 0, true, 0},
        {"nothing detected still asks 0", 0, 4, false, 0},
        {"within range", 7, 4, false, 4},
    };
    for (const CountCase& t : counts) {
        // The rows share one channel, so the tables and the detected count are rewritten before
        // the request that is limited by them.
        recolorTestGroups(effect->analysis(5), t.detected);
        effect->setUserMainColorCount(5, t.asked, t.autoDetect);
        EXPECT_EQ(effect->channelSettings(5).askedCount, t.expected) << t.what;
        // Asked and shown counts agree after the call: the request is stored already limited, not
        // as it was passed in.
        EXPECT_EQ(effect->channelSettings(5).shownCount, t.expected) << t.what;
    }
}

// Uses tolerances as markers and steps through 3, 4, 2 and again 3 colours. Where a slot's
// settings come from is read from the group tables, not taken from its index, so the tables must
// be filled before the first count is set.
TEST(EffectRecolor, CountChangeCarriesSlotSettingsAlongTheGroupTables)
{
    EffectRecolor effect;
    recolorTestGroups(effect.analysis(2), 5);
    effect.setUserMainColorCount(2, 3, false);
    EffectRecolor::Channel& ch = effect.channelSettings(2);
    // Slots 0 to 2 get 0.1, 0.2 and 0.3. The values differ from each other and from the default 0,
    // so a setting that lands in the wrong slot or is lost shows up.
    for (uint32_t s = 0; s < 3; ++s)
        ch.mainColors[s].tolerance = 0.1f * float(s + 1);
    effect.setUserMainColorCount(2, 4, false);
    for (uint32_t s = 0; s < 3; ++s)
        EXPECT_FLOAT_EQ(ch.mainColors[s].tolerance, 0.1f * float(s + 1)) << "slot " << s;
    EXPECT_EQ(ch.mainColors[3].tolerance, 0.0f) << "a new slot starts from the defaults";
    // Going down to 2 keeps the first two markers, while the 0.3 in slot 2 is reset at once and
    // cannot come back with a later step up.
    effect.setUserMainColorCount(2, 2, false);
    EXPECT_FLOAT_EQ(ch.mainColors[1].tolerance, 0.2f);
    EXPECT_EQ(ch.mainColors[2].tolerance, 0.0f) << "a slot past the count is dropped";

    // A table word from the device past the ten slots is not followed: that slot starts
    // from the defaults, the others still carry.
    effect.analysis(2).groups[1].previous[0] = 77;
    // The marker of 0.5 makes a fall back to the default 0 visible. The bad word sits in
    // groups[1], the table for two colours, so the step from 2 to 3 reads the table of the count
    // it leaves.
    ch.mainColors[0].tolerance = 0.5f;
    effect.setUserMainColorCount(2, 3, false);
    EXPECT_EQ(ch.mainColors[0].tolerance, 0.0f);
    EXPECT_FLOAT_EQ(ch.mainColors[1].tolerance, 0.2f);
}

// A stored effect of `channels` channels: channel i's global tolerance is i / 100, its
// main-colour slot s has tolerance 1 + 10 i + s, its custom colour 1000 + 10 i + s, its
// stored mean red i.
std::vector<uint8_t> recolorTestFile(uint32_t channels, uint32_t mode, uint32_t colcount, uint32_t cuscount,
                                     uint32_t trigger)
{
    // The stream is built by hand in the order read expects: the base effect, the settings block,
    // one global record per channel, ten main-colour records per channel, ten custom ones per
    // channel, then one analysis record per channel. Changing the order here changes the file
    // format under test.
    EffectRecolor base;
    MemoryWriteStream out(1 << 20, 1 << 20);
    Serializer writer(&out, Serializer::HintSceneFile);
    // The qualified call writes the base part alone. A plain write would go to the class under
    // test and add its own 24 channels.
    base.Effect::write(writer);
    {
        WriteBlock block("EfRecol", writer);
        block.write("chanmax", channels);
        // A bool array is used because std::vector<bool> has no contiguous bools to hand out. The
        // trailing parentheses set them to false, so the drawers are stored closed, the opposite
        // of a new effect's default.
        const std::unique_ptr<bool[]> open(new bool[channels]());
        block.write("openui", open.get(), channels);
        const std::vector<uint32_t> modes(channels, mode), counts(channels, colcount), custom(channels, cuscount),
            triggers(channels, trigger);
        block.write("mode", modes.data(), channels);
        block.write("colcount", counts.data(), channels);
        block.write("cuscount", custom.data(), channels);
        block.write("trigger", triggers.data(), channels);
        block.commit();
    }
    // One record is reused and only its tolerance changes; the other fields keep their defaults
    // throughout.
    CommonRecolor::ColorData d;
    for (uint32_t i = 0; i < channels; ++i) {
        d.tolerance = float(i) / 100.0f;
        d.write(writer);
    }
    // The main-colour records of all channels come before the first custom one. Channel 23
    // therefore ends its main colours with 1 + 239 = 240 and starts its custom ones with 1000 +
    // 230 = 1230.
    for (float list : {1.0f, 1000.0f})
        for (uint32_t i = 0; i < channels; ++i)
            for (uint32_t s = 0; s < 10; ++s) {
                d.tolerance = list + float(10 * i + s);
                d.write(writer);
            }
    for (uint32_t i = 0; i < channels; ++i) {
        CommonRecolor::MeanColor mean;
        mean.rgb[0] = float(i);
        std::array<CommonRecolor::MainColor, 10> main{};
        CommonRecolor::writeAnalysis(writer, mean, main);
    }
    // A marker block behind the effect: if read consumes too few or too many records, the next
    // block is not this one.
    WriteBlock after("Next", writer);
    after.write("x", 42u);
    after.commit();
    // The bytes are copied into the result because the stream ends with this function.
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(EffectRecolor, StoredChannelsBeyond24AreReadAndDroppedInPlace)
{
    struct FileCase {
        const char* what;
        uint32_t channels, mode, colcount, cuscount, trigger;
        uint32_t wantMode, wantCount, wantCustom, wantTrigger;
    };
    // In the second row the mode 7 stops at 3 and both counts stop at 10, but the trigger wraps at
    // 1000: 2500 becomes 500, while 999 in the third row stays. A stored main-colour count of 0 is
    // raised to 1, whereas a custom count of 0 is valid and stays.
    const FileCase cases[] = {
        {"24 channels as written", 24, 0, 4, 2, 17, 0, 4, 2, 17},
        {"30 channels, values past their ranges", 30, 7, 50, 99, 2500, 3, 10, 10, 500},
        {"count 0 reads as 1", 24, 1, 0, 0, 999, 1, 1, 0, 999},
    };
    for (const FileCase& t : cases) {
        SCOPED_TRACE(t.what);
        const std::vector<uint8_t> bytes = recolorTestFile(t.channels, t.mode, t.colcount, t.cuscount, t.trigger);
        EffectRecolor effect;
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer reader(&in, Serializer::HintSceneFile);
        effect.read(reader);
        // First, middle and last of the 24 channels that are kept. With 30 stored, the six extra
        // records have to be consumed in every list; stopping after 24 globals would make channel
        // 0's main colours begin at the global record of channel 24.
        for (uint32_t c : {0u, 5u, 23u}) {
            const EffectRecolor::Channel& ch = effect.channelSettings(c);
            EXPECT_EQ(ch.mode, t.wantMode);
            EXPECT_EQ(ch.askedCount, t.wantCount);
            EXPECT_EQ(ch.customCount, t.wantCustom);
            EXPECT_EQ(ch.trigger, t.wantTrigger);
            EXPECT_FALSE(ch.drawerOpen);
            EXPECT_FLOAT_EQ(ch.global.tolerance, float(c) / 100.0f) << "channel " << c;
            // For channel 5 this is 1 + 59 = 60, and its first custom colour below is 1050. Slot 9
            // is checked although the stored count is lower, since all ten slots are in the file
            // whatever the count.
            EXPECT_FLOAT_EQ(ch.mainColors[9].tolerance, 1.0f + float(10 * c + 9)) << "channel " << c;
            EXPECT_FLOAT_EQ(ch.customColors[0].tolerance, 1000.0f + float(10 * c)) << "channel " << c;
            EXPECT_EQ(effect.analysis(c).meanColor.rgb[0], float(c));
            // Type 3 marks an analysis that came from stored records; chooseUpdateType then keeps
            // that type when it finds it as the previous one.
            EXPECT_EQ(effect.analysis(c).updateType, 3u);
        }
        // What follows the effect is still there to read.
        ASSERT_TRUE(reader.nextBlockIs("Next"));
        ReadBlock next("Next", reader);
        uint32_t x = 0;
        EXPECT_TRUE(next.read("x", &x));
        EXPECT_EQ(x, 42u);
    }
    // Without "EfRecol" the defaults stay.
    EffectRecolor plain;
    MemoryWriteStream out(4096, 4096);
    Serializer writer(&out, Serializer::HintSceneFile);
    plain.Effect::write(writer);
    EffectRecolor effect;
    // The mode is moved off its default before reading. A read without the block must leave the
    // current value alone; had it reset the channel, this would come back as kSimple.
    effect.channelSettings(3).mode = EffectRecolor::kPrimaryColor;
    MemoryReadStream in(out.data, int64_t(out.length()));
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
    EXPECT_EQ(effect.channelSettings(3).mode, EffectRecolor::kPrimaryColor);
}

// The snapshot bytes are written once, before the analysis words change, and are then read into
// four successors. The bytes are the same each time, so a difference between successors can come
// only from the store.
TEST(EffectRecolor, AnalysisRecordsSurviveAnUndoStepInTheStasisStore)
{
    // The value of an untouched record is taken from a new object, so the checks below do not
    // depend on what that default is.
    const uint32_t kFresh = CommonRecolor::UIData().words[CommonRecolor::UIData::kDetected];
    EffectRecolor before;
    MemoryWriteStream out(1 << 16, 1 << 16);
    {
        Serializer writer(&out, Serializer::HintUndoHistory);
        before.write(writer);
    }
    // A read-back collected after the snapshot was written: only the store carries it.
    before.analysis(5).uiData.words[CommonRecolor::UIData::kDetected] = 6;
    // 0.25 has an exact binary form, which allows the plain equality check after the float has
    // gone through the word array.
    before.analysis(5).uiData.setFloat(CommonRecolor::UIData::kSwatches, 0.25f);
    // Channel 23 is the last one, so this shows that the store carries the whole range and not
    // just the channel changed first.
    before.analysis(23).uiData.words[CommonRecolor::UIData::kProposed] = 7;
    const auto readBack = [&](EffectRecolor& after) {
        MemoryReadStream in(out.data, int64_t(out.length()));
        Serializer reader(&in, Serializer::HintUndoHistory);
        after.read(reader);
        after.readFinalize();
    };

    StasisLocker::enable();
    // Gathering has to happen after enable and before the successor reads; the store must already
    // hold the records when the read looks for them.
    before.stasisGather();
    EffectRecolor after;
    readBack(after);
    // The successor takes over the identity of the effect it replaces, as the UID comes back with
    // the snapshot.
    EXPECT_EQ(after.getUID(), before.getUID());
    EXPECT_EQ(after.analysis(5).uiData.words[CommonRecolor::UIData::kDetected], 6u);
    EXPECT_EQ(after.analysis(5).uiData.getFloat(CommonRecolor::UIData::kSwatches), 0.25f);
    EXPECT_EQ(after.analysis(23).uiData.words[CommonRecolor::UIData::kProposed], 7u);

    // Taken once: a second successor finds nothing and keeps what its read gave it.
    EffectRecolor second;
    readBack(second);
    EXPECT_EQ(second.analysis(5).uiData.words[CommonRecolor::UIData::kDetected], kFresh);

    // Another owner's payload under the key is logged and left alone.
    StasisLocker::store(uint32_t(7), EffectRecolor::stasisKey(before.getEffectStasisToken()));
    // A plain integer now sits under the key made from the token of the first effect. The
    // successor must notice that the payload has another type and keep the records its read
    // produced.
    EffectRecolor third;
    readBack(third);
    EXPECT_EQ(third.analysis(5).uiData.words[CommonRecolor::UIData::kDetected], kFresh);
    StasisLocker::disable();

    // Outside an undo step the store refuses everything.
    before.stasisGather();
    // The gathering just above ran with the store disabled, so nothing was kept, and the snapshot
    // itself predates the detected count of 6.
    EffectRecolor fourth;
    readBack(fourth);
    EXPECT_EQ(fourth.analysis(5).uiData.words[CommonRecolor::UIData::kDetected], kFresh);
}

// commitAnalysisSnapshot compares the channel with the settings last stored and leaves an undo
// hint only when they differ. Three things refresh that stored state here: a commit that gave a
// hint, a write and a read.
TEST(EffectRecolor, AnAnalysisThatMovesTheStoredColoursAsksForItsOwnUndoStep)
{
    EffectRecolor effect;
    // The hint is shared by the whole process, so one left by an earlier test is cleared first.
    // Reading it clears it too, which is why each check below starts from an empty hint.
    History::getAndClearHint();
    effect.commitAnalysisSnapshot(4);
    EXPECT_EQ(History::getAndClearHint(), "") << "a new effect stores what it was made with";

    // The analysis carried the main colours along to other slots.
    effect.channelSettings(4).mainColors[2].hasTarget = 1;
    // The changed target flag gives one hint, and the same call takes the new state as stored, so
    // the next call finds no difference.
    effect.commitAnalysisSnapshot(4);
    EXPECT_EQ(History::getAndClearHint(), "Modify Layer (Recolor Layer)");
    effect.commitAnalysisSnapshot(4);
    EXPECT_EQ(History::getAndClearHint(), "") << "one step for one change";

    // An edit the panel stores itself: the snapshot written takes it, no second step.
    effect.channelSettings(4).askedCount = 5;
    MemoryWriteStream out(1 << 16, 1 << 16);
    Serializer writer(&out, Serializer::HintUndoHistory);
    // Writing for the undo history counts as storing: the new count of 5 goes into the snapshot
    // and becomes the state to compare with.
    effect.write(writer);
    effect.commitAnalysisSnapshot(4);
    EXPECT_EQ(History::getAndClearHint(), "");

    // Held back while a colour drag runs; the drag's end lets the next analysis commit.
    effect.editInProgress = true;
    // The trigger is part of the compared state as well. While the edit runs, the call must
    // neither hint nor take this value as stored, or the commit after the drag would find nothing
    // to report.
    effect.channelSettings(4).trigger = 3;
    effect.commitAnalysisSnapshot(4);
    EXPECT_EQ(History::getAndClearHint(), "");
    effect.editInProgress = false;
    effect.commitAnalysisSnapshot(4);
    EXPECT_EQ(History::getAndClearHint(), "Modify Layer (Recolor Layer)");

    // A read stores what it read.
    EffectRecolor back;
    // The bytes still hold the snapshot with a count of 5, while the new effect was made with 3.
    // Without a refresh of the stored state during read, the commit below would report that
    // difference as an edit.
    MemoryReadStream in(out.data, int64_t(out.length()));
    Serializer reader(&in, Serializer::HintUndoHistory);
    back.read(reader);
    back.commitAnalysisSnapshot(4);
    EXPECT_EQ(History::getAndClearHint(), "");
}

// getHash does more than return a value: it remembers the last hash of the channel and sets dirty
// when the new one differs. Calls therefore have an effect on later ones, and their order in this
// test matters.
TEST(EffectRecolor, HashFollowsSettingsAndTrigger)
{
    EffectRecolor a;
    const UDIMTile tile{0, 0};
    const uint64_t first = a.getHash(2, tile);
    EXPECT_TRUE(a.channelSettings(2).dirty) << "first computation";
    // The same settings give the same hash, and this second call is what clears dirty.
    EXPECT_EQ(a.getHash(2, tile), first);
    EXPECT_FALSE(a.channelSettings(2).dirty);
    a.channelSettings(2).mode = EffectRecolor::kMultipleColors;
    const uint64_t multiple = a.getHash(2, tile);
    EXPECT_NE(multiple, first);
    // The request raises the trigger from 0 to 1. No colour setting changes, so the trigger has to
    // be in the hash for the tile to be composited again.
    a.requestUpdateColors(2);
    EXPECT_EQ(a.channelSettings(2).trigger, 1u);
    EXPECT_NE(a.getHash(2, tile), multiple) << "a manual update recomposites";
    // The trigger runs from 0 to 999 and then starts over, the same range that a read enforces.
    a.channelSettings(2).trigger = 999;
    a.requestUpdateColors(2);
    EXPECT_EQ(a.channelSettings(2).trigger, 0u);
    // Channel 5 was not touched, so a separate new effect must agree with it; equal settings give
    // equal hashes whichever effect holds them.
    EXPECT_EQ(a.getHash(5, tile), EffectRecolor().getHash(5, tile)) << "the id is not hashed";
}

// Every control of type T in a window tree, in element order.
template <class T>
void recolorPanelFind(Control* root, std::vector<T*>& found)
{
    // The control itself is tested before its children, so a parent comes ahead of its descendants
    // in the result. A match does not end the descent, and a null root fails both casts and adds
    // nothing.
    if (auto* t = dynamic_cast<T*>(root))
        found.push_back(t);
    if (auto* window = dynamic_cast<AutoWindow*>(root))
        for (size_t i = 0; i < window->getElementCount(); ++i)
            if (SmartReference<Control> e = window->getElement(i))
                recolorPanelFind(e.get(), found);
}

// The result holds plain pointers that do not keep the controls alive. Collect again after
// anything that rebuilds the content, as the tests below do.
template <class T>
std::vector<T*> recolorPanelAll(const SmartReference<AutoWindow>& root)
{
    std::vector<T*> found;
    recolorPanelFind(root.get(), found);
    return found;
}

Button* recolorPanelButton(const SmartReference<AutoWindow>& root, const char* caption)
{
    // The caption is turned into a std::string so that characters are compared and not addresses.
    // The first match in element order wins, and no match gives null.
    for (Button* b : recolorPanelAll<Button>(root))
        if (b->getText() == std::string(caption))
            return b;
    return nullptr;
}

// How much an analysis runs, from the channel's state (update types of the analyser:
// 2 the pixel shader's records only, 1 and 4-6 with a scan of the inputs, 3 from the
// stored analysis).
TEST(EffectRecolor, TheUpdateTypeFollowsWhatMoved)
{
    struct Case {
        const char* name;
        bool live, multiple, dirty, inputsSame, immediate, noTarget, switched;
        uint32_t prev;
        bool skip;
        uint32_t type;
        bool recreate;
    };
    // In the non-live rows with several colours, a switch comes first and even overrides a
    // previous 6; it recreates the buffers and picks 3, or 4 without a target. Previous types 6
    // and 3 are kept otherwise. Then an immediate request gives 5, no target 4, a changed or
    // unknown input 1, and settings alone 2. Live rows use 4 where the inputs must be scanned.
    const Case cases[] = {
        {"live, nothing moved", true, true, false, true, false, false, false, 0, true, 0, false},
        {"live, settings only", true, true, true, true, false, false, false, 0, false, 2, false},
        {"live, input changed", true, true, false, false, false, false, false, 0, false, 4, false},
        {"live, input unknown and settings", true, true, true, false, false, false, false, 0, false, 4, false},
        {"live, immediate", true, true, true, true, true, false, false, 0, false, 4, false},
        {"live, everything asked", true, true, true, true, false, false, false, 6, false, 6, false},
        {"live, simple, settings only", true, false, true, true, false, false, false, 0, false, 2, false},
        {"simple", false, false, true, true, false, false, false, 0, false, 4, false},
        {"just switched", false, true, true, false, false, false, true, 6, false, 3, true},
        {"just switched, no target", false, true, true, false, false, true, true, 0, false, 4, true},
        {"immediate", false, true, true, true, true, false, false, 0, false, 5, false},
        {"no target", false, true, true, true, false, true, false, 0, false, 4, false},
        {"settings only", false, true, true, true, false, false, false, 0, false, 2, false},
        {"settings and a changed input", false, true, true, false, false, false, false, 0, false, 1, false},
        {"input changed", false, true, false, false, false, false, false, 0, false, 1, false},
        {"read from a file", false, true, false, false, false, false, false, 3, false, 3, false},
        {"requested in full", false, true, true, true, false, false, false, 6, false, 6, false},
    };
    for (const Case& c : cases) {
        const EffectRecolor::UpdateChoice got = EffectRecolor::chooseUpdateType(
            c.live, c.multiple, c.dirty, c.inputsSame, c.immediate, c.noTarget, c.switched, c.prev);
        EXPECT_EQ(got.skip, c.skip) << c.name;
        // A skipped analysis has no meaningful type, so the 0 in that row is a filler and is not
        // compared.
        if (!c.skip) {
            EXPECT_EQ(got.type, c.type) << c.name;
        }
        EXPECT_EQ(got.recreateBuffers, c.recreate) << c.name;
    }
}

// A change that needs the groups again at once: the count, or a slot's visible or target
// flag, or for a slot without a target its invert flag or whether its contrast is 1.
TEST(EffectRecolor, ImmediateUpdatesFollowTheSnapshot)
{
    struct Case {
        const char* name;
        void (*edit)(EffectRecolor::Channel&);
        bool immediate, countChanged;
    };
    // The edits are lambdas without captures, which convert to the plain function pointer in Case.
    // The hidden-slot row changes slot 4 while the count is 3, so slots past the count are
    // compared too. A contrast of 1.00005 is 0.00005 away from 1, inside the band of 0.0001, and
    // still counts as 1.
    const Case cases[] = {
        {"nothing", [](EffectRecolor::Channel&) {}, false, false},
        {"count", [](EffectRecolor::Channel& ch) { ch.askedCount = 5; }, true, true},
        {"hidden slot", [](EffectRecolor::Channel& ch) { ch.mainColors[4].visible = 0; }, true, false},
        {"target", [](EffectRecolor::Channel& ch) { ch.mainColors[0].hasTarget = 1; }, true, false},
        {"target colour only",
         [](EffectRecolor::Channel& ch) {
             // The flag is set in the snapshot as well, so the target's colour is the one
             // difference left.
             ch.mainColors[0].hasTarget = ch.snapshotColors[0].hasTarget = 1;
             ch.mainColors[0].target[0] = 0.1f;
         },
         false, false},
        {"invert", [](EffectRecolor::Channel& ch) { ch.mainColors[2].invert = 1; }, true, false},
        {"contrast off 1", [](EffectRecolor::Channel& ch) { ch.mainColors[2].contrast = 1.5f; }, true, false},
        {"contrast within 1e-4 of 1", [](EffectRecolor::Channel& ch) { ch.mainColors[2].contrast = 1.00005f; }, false,
         false},
    };
    for (const Case& c : cases) {
        EffectRecolor effect;
        EffectRecolor::Channel& ch = effect.channelSettings(2);
        // The snapshot of a new effect matches its settings, so the edit that follows is the sole
        // cause of the answer.
        ch.mode = EffectRecolor::kMultipleColors;
        c.edit(ch);
        // Starts as the opposite of the expected value, so the check fails if the call leaves the
        // output parameter unwritten.
        bool countChanged = !c.countChanged;
        EXPECT_EQ(effect.needImmediateUpdate(2, countChanged), c.immediate) << c.name;
        EXPECT_EQ(countChanged, c.countChanged) << c.name;
    }
    EffectRecolor simple;
    simple.channelSettings(2).askedCount = 7;
    // Set to true beforehand because the call must write false even when the mode makes it answer
    // no; the count did move from 3 to 7 here.
    bool countChanged = true;
    EXPECT_FALSE(simple.needImmediateUpdate(2, countChanged)) << "only \"Multiple Colors\" asks";
    EXPECT_FALSE(countChanged);
}

TEST(EffectRecolorPanel, ChannelDrawersRememberTheirStateAndNameTheStep)
{
    EffectRecolor effect;
    SmartReference<AutoWindow> panel(new AutoWindow());
    // The second argument is a mask with one bit per channel; bit 2 alone gives the single drawer
    // expected below.
    effect.placeGUI(panel.get(), 1u << 2);
    const std::vector<Drawer*> drawers = recolorPanelAll<Drawer>(panel);
    ASSERT_EQ(drawers.size(), 1u);
    History::getAndClearHint();
    for (bool open : {true, false}) {
        drawers[0]->setOpen(open);
        // The callback is called by hand in place of a click. It reads the drawer's state, so
        // setOpen has to come first.
        drawers[0]->callback(drawers[0]);
        EXPECT_EQ(effect.channelSettings(2).drawerOpen, open);
        EXPECT_EQ(History::getAndClearHint(), open ? "Open Channel Panel" : "Close Channel Panel");
    }
}

// Tables, swatches and count are prepared before placeGUI, so the first content built already
// shows them. Lists of controls are collected anew after each step that rebuilds the content.
TEST(EffectRecolorPanel, SwatchesRowsAndCountFollowTheAnalysis)
{
    EffectRecolor effect;
    const uint32_t c = 2;
    recolorTestGroups(effect.analysis(c), 5);
    CommonRecolor::UIData& ui = effect.analysis(c).uiData;
    ui.setFloat(CommonRecolor::UIData::kSwatches, 1.0f); // slot 0 red
    ui.setFloat(CommonRecolor::UIData::kSwatches + 1, 0.0f);
    ui.setFloat(CommonRecolor::UIData::kSwatches + 2, 0.0f);
    // Marks the analysis of slot 1 as out of date; the square for that slot then reports obsolete
    // while its neighbours do not.
    ui.words[CommonRecolor::UIData::kSlotFresh + 1] = 0;
    EffectRecolor::Channel& ch = effect.channelSettings(c);
    ch.mode = EffectRecolor::kMultipleColors;
    effect.setUserMainColorCount(c, 3, false);
    SmartReference<AutoWindow> panel(new AutoWindow());
    effect.placeGUI(panel.get(), 1u << c);
    ASSERT_TRUE(ch.content);

    const std::vector<MainColorSquare*> squares = recolorPanelAll<MainColorSquare>(ch.content);
    ASSERT_EQ(squares.size(), 3u) << "the shown count of swatches";
    EXPECT_EQ(squares[0]->slot, 2u) << "highest slot first";
    EXPECT_EQ(squares[2]->slot, 0u);
    EXPECT_TRUE(squares[1]->obsolete) << "slot 1's analysis is stale";
    EXPECT_FALSE(squares[0]->obsolete);
    EXPECT_EQ(recolorPanelAll<MainColorRow>(ch.content).size(), 3u);
    EXPECT_EQ(recolorPanelAll<MainColorsContainer>(ch.content).size(), 1u);

    // The source well of slot 0 (the last row) shows the detected colour; picking it
    // again sets no target, another colour does.
    std::vector<ColorPicker*> wells = recolorPanelAll<ColorPicker>(ch.content);
    ASSERT_EQ(wells.size(), 3u);
    // The rows run from the highest slot to the lowest like the squares, so the last well belongs
    // to slot 0.
    ColorPicker* slot0 = wells.back();
    EXPECT_EQ(slot0->getColor().x, 1.0f);
    // The first colour equals the detected red and must not become a target, or simply confirming
    // the picker would start a recolouring. Cyan differs, sets the flag, and its green of 1
    // arrives in target[1].
    const float same[3] = {1.0f, 0.0f, 0.0f}, cyan[3] = {0.0f, 1.0f, 1.0f};
    slot0->setColor(same, true);
    EXPECT_EQ(ch.mainColors[0].hasTarget, 0u);
    slot0->setColor(cyan, true);
    EXPECT_EQ(ch.mainColors[0].hasTarget, 1u);
    EXPECT_EQ(ch.mainColors[0].target[1], 1.0f);
    EXPECT_FALSE(effect.isNoTargetColor(c));

    // The count steps rebuild the content; a step down at 0 does nothing.
    effect.stepColorCount(c, true);
    EXPECT_EQ(ch.shownCount, 4u);
    EXPECT_EQ(recolorPanelAll<MainColorSquare>(ch.content).size(), 4u);
    recolorTestGroups(effect.analysis(c), 0);
    // With no colours detected the count becomes 0. The step down that follows must stop there,
    // since an unsigned count would otherwise wrap to a huge number.
    effect.setUserMainColorCount(c, 0, true);
    EXPECT_EQ(ch.shownCount, 0u);
    effect.stepColorCount(c, false);
    EXPECT_EQ(ch.shownCount, 0u);
    EXPECT_TRUE(recolorPanelAll<MainColorSquare>(ch.content).empty());

    // Choosing "Simple" in the mode list leaves one row for the global setting.
    ASSERT_TRUE(ch.modeList);
    ch.modeList->selectItemByID(EffectRecolor::kSimple, true);
    EXPECT_EQ(ch.mode, EffectRecolor::kSimple);
    const std::vector<MainColorRow*> rows = recolorPanelAll<MainColorRow>(ch.content);
    ASSERT_EQ(rows.size(), 1u);
    // The global setting belongs to no list of slots, so its row carries a null list.
    EXPECT_FALSE(rows[0]->list);
}

// The channel drawer follows its content: more colour rows make it taller and move the
// next channel's drawer down; fewer make it shorter again.
TEST(EffectRecolorPanel, TheDrawerFollowsItsContentsHeight)
{
    EffectRecolor effect;
    const uint32_t c = 2, next = 5;
    // Six detected colours leave room for the four steps from 1 to 5; with fewer, the cap would
    // stop the count early.
    recolorTestGroups(effect.analysis(c), 6);
    EffectRecolor::Channel& ch = effect.channelSettings(c);
    ch.mode = EffectRecolor::kMultipleColors;
    effect.setUserMainColorCount(c, 1, false);
    SmartReference<AutoWindow> panel(new AutoWindow());
    // The test compares positions, so the panel gets real bounds, tall enough for both drawers to
    // grow.
    panel->setBounds(GUIRect(0, 0, 400, 2000));
    effect.placeGUI(panel.get(), (1u << c) | (1u << next));
    const std::vector<Drawer*> drawers = recolorPanelAll<Drawer>(panel);
    ASSERT_GE(drawers.size(), 2u);
    Drawer* first = drawers[0];
    Drawer* second = drawers[1];
    const float firstHeight = first->getBounds().getHeight();
    // Y grows upwards: getY1 is the top edge and getY0 the bottom one. A drawer that moves down
    // therefore has a smaller Y1, and the first drawer's Y0 must stay at or above the second's Y1.
    const float secondTop = second->getBounds().getY1();

    for (int i = 0; i < 4; ++i)
        effect.stepColorCount(c, true);
    ASSERT_EQ(ch.shownCount, 5u);
    const float grown = first->getBounds().getHeight();
    EXPECT_GT(grown, firstHeight + 50.0f) << "four more rows";
    EXPECT_LT(second->getBounds().getY1(), secondTop - 50.0f) << "the next drawer moved down";
    EXPECT_GE(first->getBounds().getY0(), second->getBounds().getY1()) << "the drawers do not overlap";

    for (int i = 0; i < 4; ++i)
        effect.stepColorCount(c, false);
    // The layout must return to where it began, within half a unit for float rounding; height left
    // over from removed rows would show here.
    EXPECT_NEAR(first->getBounds().getHeight(), firstHeight, 0.5f) << "back to one row";
    EXPECT_NEAR(second->getBounds().getY1(), secondTop, 0.5f);
}

// Drives the custom list through the button and the direct calls. Contrasts serve as name tags for
// the colours, so moves and deletions can be followed by value.
TEST(EffectRecolorPanel, CustomColoursAddDeleteAndMove)
{
    EffectRecolor effect;
    const uint32_t c = 2;
    EffectRecolor::Channel& ch = effect.channelSettings(c);
    ch.mode = EffectRecolor::kCustomColors;
    SmartReference<AutoWindow> panel(new AutoWindow());
    effect.placeGUI(panel.get(), 1u << c);
    Button* add = recolorPanelButton(ch.content, "Add Custom Color");
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->getEnabled());
    // The button's own press rebuilds the content it sits in; it outlives the rebuild.
    add->callback(add);
    // Reading the caption after the press touches the button again, which works only if the
    // rebuild did not destroy it during its own callback.
    EXPECT_STREQ(add->getText(), "Add Custom Color");
    EXPECT_FALSE(ch.customColorAdded) << "the rebuilt row took the request";
    EXPECT_TRUE(effect.customPicking) << "the new colour's picker opened at once";
    effect.customPicking = false;
    for (int i = 0; i < 2; ++i)
        effect.addCustomColor(c);
    EXPECT_EQ(ch.customCount, 3u);
    EXPECT_FALSE(ch.customColorAdded);
    EXPECT_EQ(recolorPanelAll<MainColorRow>(ch.content).size(), 3u);
    // The three colours are tagged 2, 3 and 4, none of them the default contrast of 1.
    for (uint32_t s = 0; s < 3; ++s)
        ch.customColors[s].contrast = float(s + 2);

    // True moves towards the higher index. Slot 2 is the last of three and slot 0 the first, so
    // both calls do nothing.
    effect.moveCustomColor(c, 2, true);
    effect.moveCustomColor(c, 0, false);
    EXPECT_EQ(ch.customColors[0].contrast, 2.0f) << "the ends do not move";
    EXPECT_EQ(ch.customColors[2].contrast, 4.0f);
    // Swaps slots 0 and 1, giving 3, 2, 4; the second identical call below swaps them back to 2,
    // 3, 4 before the deletion.
    effect.moveCustomColor(c, 0, true);
    EXPECT_EQ(ch.customColors[0].contrast, 3.0f);
    effect.moveCustomColor(c, 0, true);

    // Removing slot 0 shifts the rest down to 3, 4. The freed slot 2 returns to the custom list's
    // own defaults, whose tolerance is 0.2 where a main colour has 0.
    effect.deleteCustomColor(c, 0);
    EXPECT_EQ(ch.customCount, 2u);
    EXPECT_EQ(ch.customColors[0].contrast, 3.0f) << "the former slot 1 moved to 0";
    EXPECT_EQ(ch.customColors[1].contrast, 4.0f);
    EXPECT_EQ(ch.customColors[2].contrast, 1.0f) << "the freed slot is reset";
    EXPECT_FLOAT_EQ(ch.customColors[2].tolerance, 0.2f);
    EXPECT_EQ(recolorPanelAll<MainColorRow>(ch.content).size(), 2u);
    effect.deleteCustomColor(c, 7);
    EXPECT_EQ(ch.customCount, 2u) << "a slot past the count deletes nothing";

    ch.customCount = 10;
    // The count was written directly, which updates no control, so the content is rebuilt by hand
    // to give the button its new state.
    effect.addUIChannelContent(c);
    add = recolorPanelButton(ch.content, "Add Custom Color");
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->getEnabled()) << "ten custom colours are the most";
    // The limit holds in the call as well as in the button: a direct request at ten leaves the
    // count unchanged.
    effect.addCustomColor(c);
    EXPECT_EQ(ch.customCount, 10u);
}

} // namespace
} // namespace qorv
