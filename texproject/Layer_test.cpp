/*
 * Builds small layer trees, writes them to memory and reads them back under different serializer
 * hints, comparing bytes or single members. Most tests go through the fixture: one helper makes a
 * layer, one turns it into bytes and one reads bytes into a new layer, while another lets a test
 * write blocks by hand that differ from what a layer writes. The layer effect factory is shared
 * state, so the fixture swaps in one that makes recording effects and puts the old one back
 * afterwards. The last tests leave streams aside and check where children are placed, which moves
 * are refused and how broken parent links are reported.
 */
#include "texproject/Layer.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/ImageTestSupport.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <vector>

namespace qorv {
namespace {

using testing::RecordingEffect;

constexpr uint32_t kLayerFill = 0x46494c4c;  // 'FILL'
// The one type for which the fixture's factory returns null, standing for an effect kind this
// program does not know.
constexpr uint32_t kUnknown = 0x3f3f3f3f;

// Installs a factory of recording effects for the test's duration; unknown kinds give null.
class LayerTest : public ::testing::Test {
protected:
    // Must run before a test reads a layer, because reading asks the factory for the effects named
    // in the stream.
    void SetUp() override
    {
        LayerEffectFactory f;
        f.allocateByType = [](uint32_t type, Layer* owner) -> SmartReference<LayerEffect> {
            if (type == kUnknown)
                return nullptr;
            auto* e = new RecordingEffect(type);
            // The owner is set here because the tests check that an effect read from a stream
            // belongs to the new layer.
            e->setOwner(owner);
            return SmartReference<LayerEffect>(e);
        };
        f.allocateSyncPoint = [](Layer* owner) -> SmartReference<LayerEffect> {
            auto* e = new RecordingEffect(0x53505400);
            e->setOwner(owner);
            return SmartReference<LayerEffect>(e);
        };
        // Setting a factory hands back the one it replaces, which is kept for TearDown.
        mPrevious = setLayerEffectFactory(std::move(f));
    }
    // Without this the recording factory would stay in place for tests outside this fixture.
    void TearDown() override { setLayerEffectFactory(std::move(mPrevious)); }

    // With effect type 0 the layer has no effect and so acts as a group. Otherwise the effect is
    // attached as the factory would do it, with an owner and a value that a round trip can be
    // checked by.
    static SmartReference<Layer> make(const char* name, uint32_t effectType = 0, uint32_t value = 0)
    {
        SmartReference<Layer> layer(new Layer());
        layer->name = name;
        if (effectType) {
            auto* e = new RecordingEffect(effectType);
            e->value = value;
            e->setOwner(layer.get());
            layer->effect = SmartReference<LayerEffect>(e);
        }
        return layer;
    }

    // Returns a copy of the bytes, since the stream's buffer does not outlive this call. The hint
    // has to be the one used for reading where a test compares like with like.
    static std::vector<uint8_t> bytesOf(const Layer& layer, Serializer::Hint hint = Serializer::HintSceneFile)
    {
        MemoryWriteStream out(1024, 1024);
        Serializer s(&out, hint);
        layer.write(s);
        return std::vector<uint8_t>(out.data, out.data + out.length());
    }

    // Reads into a newly made layer, so whatever the stream does not hold shows up as a default in
    // the result.
    static SmartReference<Layer> readBytes(const std::vector<uint8_t>& bytes,
                                           Serializer::Hint hint = Serializer::HintSceneFile)
    {
        MemoryReadStream in(bytes.data(), bytes.size());
        Serializer s(&in, hint);
        SmartReference<Layer> layer(new Layer());
        layer->read(s);
        return layer;
    }

    // Lets a test write the blocks itself and so produce streams with missing, old or impossible
    // values that writing a real layer would not give.
    static SmartReference<Layer> readWritten(const std::function<void(Serializer&)>& writer,
                                             Serializer::Hint hint = Serializer::HintSceneFile)
    {
        MemoryWriteStream out(1024, 1024);
        Serializer s(&out, hint);
        writer(s);
        return readBytes(std::vector<uint8_t>(out.data, out.data + out.length()), hint);
    }

    // A "LyrBase" block of the older form: 21 channels, optional extras left to `extra`.
    static void writeOlderBase(Serializer& s, const std::function<void(WriteBlock&)>& extra)
    {
        // Leaves out "blend+" and the later channels. Opacity is 0.5 throughout because the
        // default is 1, so a value that was read can be told from one that was not.
        WriteBlock block("LyrBase", s);
        block.write("name", std::string("old"));
        block.write("numC", uint8_t(21));
        uint8_t blends[21] = {};
        float opacities[21];
        for (float& o : opacities)
            o = 0.5f;
        block.write("blend", blends, 21);
        block.write("opacity", opacities, 21);
        // Runs before the commit, so the extra values end up inside this same block.
        extra(block);
        block.commit();
    }

private:
    LayerEffectFactory mPrevious;
};

TEST_F(LayerTest, NewLayerDefaults)
{
    const SmartReference<Layer> a = make("a");
    const SmartReference<Layer> b = make("b");
    // Needed beside the other two because make() overwrites the name, which would hide the
    // default.
    Layer fresh;
    EXPECT_EQ(fresh.name, "Untitled Layer");
    EXPECT_TRUE(fresh.visible);
    EXPECT_TRUE(fresh.isGroup());
    // 24 channels with bits 1 to 23 set and bit 0 clear; channel 0 is the one that mask children
    // use.
    EXPECT_EQ(fresh.channels.word(), 0xFFFFFEu);
    for (int32_t c = 0; c < kChannelCount; ++c) {
        // Channel 1 starts with mode 1, channel 16 with mode 15, and the remaining ones with 0.
        EXPECT_EQ(fresh.blend[c], c == 1 ? 1u : c == 16 ? 15u : 0u) << "channel " << c;
        EXPECT_EQ(fresh.opacity[c], 1.0f);
    }
    EXPECT_NE(a->uid, 0u);
    EXPECT_NE(a->uid, b->uid);
    // Ids grow with each call, so the one drawn now is above those of the layers made earlier.
    const uint64_t next = Layer::generateUID();
    EXPECT_GT(next, b->uid);
    EXPECT_GT(Layer::generateUID(), next);
}

// A tree with every stored member away from its default writes, reads and writes again
// to the same bytes, and reads back the same tree.
TEST_F(LayerTest, RoundTripIsByteIdentical)
{
    SmartReference<Layer> root = make("root");
    SmartReference<Layer> group = make("group");
    SmartReference<Layer> fill = make("fill", kLayerFill, 7);
    SmartReference<Layer> maskChild = make("mask paint", kLayerFill, 9);
    SmartReference<Layer> sync = make("sync", kEffectTypeSyncPoint, 3);
    root->addColorChild(group, nullptr);
    group->addColorChild(fill, nullptr);
    // The anchor puts the new child right after fill, so the order in the group is fill, then
    // sync. The checks further down rely on it.
    group->addColorChild(sync, fill.get());
    fill->addMaskChild(maskChild, nullptr);
    // No mask effect was assigned by hand; adding the first mask child creates it.
    ASSERT_TRUE(fill->maskEffect);
    sync->syncPoint = getLayerEffectFactory().allocateSyncPoint(sync.get());
    fill->blend[3] = Layer::kBlendPassThru;
    // Channels 22 and 23 lie beyond the 21 that the older form of the block holds, so these values
    // test the newer part.
    fill->blend[22] = 5;
    fill->opacity[2] = 0.25f;
    fill->opacity[23] = 0.75f;
    fill->opacityMultiplier = 0.5f;
    fill->colorTag = 4;
    fill->visible = false;
    fill->maskMode = true;
    fill->expand = true;
    fill->maskDisabled = true;
    fill->carveRegularMask = true;
    fill->excludedTiles = {UDIMTile{1, 0}, UDIMTile{1, 1}};
    group->groupExpanded = true;

    // Scene files, undo steps and the secondary history all hold the whole tree.
    for (Serializer::Hint hint :
         {Serializer::HintSceneFile, Serializer::HintUndoHistory, Serializer::HintSecondaryHistoryB}) {
        // Written and read under the same hint, then written again. Comparing the bytes catches a
        // member that is stored but not restored.
        const std::vector<uint8_t> bytes = bytesOf(*root, hint);
        EXPECT_EQ(bytesOf(*readBytes(bytes, hint), hint), bytes) << "hint " << hint;
    }
    // Pasting properties onto a layer of the same name gives the same bytes.
    {
        const std::vector<uint8_t> bytes = bytesOf(*fill, Serializer::HintCopyPaste);
        MemoryReadStream in(bytes.data(), bytes.size());
        Serializer s(&in, Serializer::HintCopyPaste);
        Layer target;
        // Reading under the paste hint leaves the name alone, so the target needs the source's
        // name in advance for the bytes to agree.
        target.name = "fill";
        target.read(s);
        ASSERT_EQ(target.maskChildren.size(), 1u);
        // The mask child is created during the read and, for the same reason, does not receive its
        // stored name. It is set here before the comparison.
        target.maskChildren[0]->name = "mask paint";
        EXPECT_EQ(bytesOf(target, Serializer::HintCopyPaste), bytes);
    }

    // Equal bytes alone would not reveal a member that is neither written nor read, so the members
    // are now checked one by one.
    const std::vector<uint8_t> first = bytesOf(*root);
    const SmartReference<Layer> read = readBytes(first);

    ASSERT_EQ(read->colorChildren.size(), 1u);
    const Layer* g = read->colorChildren[0].get();
    // The parent link is a pointer and has to be set anew while reading.
    EXPECT_EQ(g->parent, read.get());
    EXPECT_TRUE(g->groupExpanded);
    ASSERT_EQ(g->colorChildren.size(), 2u);
    const Layer* f = g->colorChildren[0].get();
    EXPECT_EQ(f->name, "fill");
    // The id comes back from the stream and is not drawn afresh, so look-ups by id still work
    // after loading.
    EXPECT_EQ(f->uid, fill->uid);
    EXPECT_EQ(f->blend[3], 14u);
    EXPECT_EQ(f->blend[22], 5u);
    EXPECT_EQ(f->opacity[23], 0.75f);
    EXPECT_EQ(f->excludedTiles, fill->excludedTiles);
    ASSERT_TRUE(f->effect);
    EXPECT_EQ(static_cast<const RecordingEffect*>(f->effect.get())->value, 7u);
    // The owner must be the layer just read, not the one that was written.
    EXPECT_EQ(static_cast<const RecordingEffect*>(f->effect.get())->owner, f);
    ASSERT_EQ(f->maskChildren.size(), 1u);
    // Only bit 0 is set, the mark of a layer in a mask stack.
    EXPECT_EQ(f->maskChildren[0]->channels.word(), 1u);
    EXPECT_EQ(static_cast<const RecordingEffect*>(f->maskChildren[0]->effect.get())->value, 9u);
    EXPECT_TRUE(g->colorChildren[1]->syncPoint);
}

// The older form of "LyrBase", a Pass-Thru blend, the property-paste hint and values no
// writer makes.
TEST_F(LayerTest, ReadsOlderAndDamagedBlocks)
{
    {
        // 21 channels only: the three later ones keep full opacity and their default.
        const SmartReference<Layer> l = readWritten([](Serializer& s) { writeOlderBase(s, [](WriteBlock&) {}); });
        // Channel 20 is the last of the 21 stored, so it shows the stored 0.5, while 21 to 23 show
        // the default of 1.
        EXPECT_EQ(l->opacity[20], 0.5f);
        for (int32_t c = 21; c < kChannelCount; ++c) {
            EXPECT_EQ(l->opacity[c], 1.0f);
            EXPECT_EQ(l->blend[c], 0u);
        }
    }
    {
        // Pass-Thru survives in "blend+" only.
        SmartReference<Layer> l = make("pass");
        l->blend[3] = Layer::kBlendPassThru;
        const SmartReference<Layer> read = readBytes(bytesOf(*l), Serializer::HintUndoHistory);
        EXPECT_EQ(read->blend[3], 14u);
        const std::vector<uint8_t> bytes = bytesOf(*l);
        MemoryReadStream raw(bytes.data(), bytes.size());
        Serializer rs(&raw);
        // Opens the block directly to look at the older list: it holds 0 for channel 3, although
        // the layer itself reads back as 14.
        ReadBlock block("LyrBase", rs);
        uint8_t older[21] = {};
        ASSERT_TRUE(block.read("blend", older, 21));
        EXPECT_EQ(older[3], 0u);
    }
    {
        // No "grpExp": one flag meant both lists.
        const SmartReference<Layer> l = readWritten([](Serializer& s) {
            writeOlderBase(s, [](WriteBlock& b) {
                // The single flag is set while mask mode is off, so it is taken for the colour
                // list: groupExpanded becomes true and expand stays false.
                b.write("expand", uint8_t(1));
                b.write("maskMode", uint8_t(0));
            });
        });
        EXPECT_TRUE(l->groupExpanded);
        EXPECT_FALSE(l->expand);
    }
    {
        // Pasting properties keeps the name.
        MemoryWriteStream out(256, 256);
        Serializer s(&out, Serializer::HintCopyPaste);
        writeOlderBase(s, [](WriteBlock&) {});
        MemoryReadStream in(out.data, out.length());
        Serializer rs(&in, Serializer::HintCopyPaste);
        Layer l;
        // Set before the read; the block holds the name "old", which must not replace it.
        l.name = "mine";
        l.read(rs);
        EXPECT_EQ(l.name, "mine");
        // Shows that the block was really read, so the kept name is not just the result of a read
        // that did nothing.
        EXPECT_EQ(l.opacity[0], 0.5f);
    }

    struct OpacityCase {
        float stored;
        float read;
    };
    // NaN falls back to full opacity, values outside 0 to 1 are moved to the nearer end, and a
    // value inside passes unchanged.
    for (const OpacityCase& c : std::vector<OpacityCase>{{std::numeric_limits<float>::quiet_NaN(), 1.0f},
                                                         {2.0f, 1.0f},
                                                         {-1.0f, 0.0f},
                                                         {0.3f, 0.3f}}) {
        const SmartReference<Layer> l = readWritten([&](Serializer& s) {
            WriteBlock block("LyrBase", s);
            // With one channel, the lists can be written as single values, and only channel 0 is
            // affected.
            block.write("numC", uint8_t(1));
            block.write("blend", uint8_t(200));
            block.write("opacity", c.stored);
            block.commit();
        });
        EXPECT_EQ(l->opacity[0], c.read) << c.stored;
        EXPECT_EQ(l->blend[0], 0u) << "a blend byte above 16 reads as the default";
    }

    {
        // More channels than a layer has: the lists are not read.
        testing::LogCapture log(false);
        const SmartReference<Layer> l = readWritten([](Serializer& s) {
            WriteBlock block("LyrBase", s);
            block.write("numC", uint8_t(30));
            // The values 5 and 0.5 differ from the defaults, so a list read in spite of its length
            // would show in the checks below.
            std::vector<uint8_t> blends(30, 5);
            std::vector<float> opacities(30, 0.5f);
            block.write("blend", blends.data(), 30);
            block.write("opacity", opacities.data(), 30);
            // An impossible length for the extended list as well; it gets a message of its own in
            // the log.
            block.write("numB+", uint8_t(255));
            block.commit();
        });
        EXPECT_EQ(l->opacity[0], 1.0f);
        EXPECT_EQ(l->blend[2], 0u);
        EXPECT_TRUE(log.contains("30 channel blend modes"));
        EXPECT_TRUE(log.contains("255 extended blend modes"));
    }
}

// Scene files replace a blend mode the channel cannot use by the channel's default;
// undo snapshots keep what they hold.
TEST_F(LayerTest, SceneFilesMendBlendsAChannelCannotUse)
{
    struct Case {
        uint32_t channel;
        uint8_t stored;
        Serializer::Hint hint;
        uint32_t read;
    };
    // Each row gives channel, stored mode, hint and expected mode. Mode 0 on channel 1 turns into
    // that channel's default 1 in a scene file but stays 0 in an undo snapshot. Mode 15 is refused
    // on channel 3, where 14 is allowed. Mode 16 on channel 22 becomes 0 in a scene file and
    // survives a paste.
    const Case cases[] = {
        {1, 0, Serializer::HintSceneFile, 1},   {1, 0, Serializer::HintUndoHistory, 0},
        {1, 3, Serializer::HintSceneFile, 3},   {16, 2, Serializer::HintSceneFile, 15},
        {3, 15, Serializer::HintSceneFile, 0},  {3, 14, Serializer::HintSceneFile, 14},
        {22, 16, Serializer::HintSceneFile, 0}, {22, 16, Serializer::HintCopyPaste, 16},
    };
    for (const Case& c : cases) {
        SmartReference<Layer> l = make("blend");
        l->blend[c.channel] = c.stored;
        // The same hint serves both directions, so the result shows what that kind of stream does
        // to the mode.
        const SmartReference<Layer> read = readBytes(bytesOf(*l, c.hint), c.hint);
        EXPECT_EQ(read->blend[c.channel], c.read) << "channel " << c.channel << " mode " << int(c.stored)
                                                  << " hint " << c.hint;
    }
}

// Excluded tiles are stored as UDIM numbers; 0 is the first tile.
TEST_F(LayerTest, ExcludedTileNumbers)
{
    // A UDIM number is 1001 + u + 10v: 1012 gives 11, so (1, 1); 1100 gives 99, so (9, 9); 1002
    // gives (1, 0).
    const uint32_t numbers[] = {0, 1012, 1100, 1002};
    const SmartReference<Layer> l = readWritten([&](Serializer& s) {
        writeOlderBase(s, [&](WriteBlock& b) {
            // This flag decides whether the list counts at all; the second half of the test leaves
            // it out and expects no tiles.
            b.write("tilesel", uint8_t(1));
            b.write("unatilsz", uint32_t(4));
            b.write("unatiles", numbers, 4);
        });
    });
    const std::set<UDIMTile> expected = {UDIMTile{0, 0}, UDIMTile{1, 1}, UDIMTile{9, 9}, UDIMTile{1, 0}};
    EXPECT_EQ(l->excludedTiles, expected);

    // Without "tilesel" the list is not the layer's.
    const SmartReference<Layer> none = readWritten([&](Serializer& s) {
        writeOlderBase(s, [&](WriteBlock& b) {
            b.write("unatilsz", uint32_t(4));
            b.write("unatiles", numbers, 4);
        });
    });
    EXPECT_TRUE(none->excludedTiles.empty());
}

// Counts and kinds from a file that the rest of the file cannot back.
TEST_F(LayerTest, HostileCountsAndKinds)
{
    // One count that is merely far too large and one at the top of the 32-bit range, where adding
    // to it or multiplying it would wrap.
    for (uint32_t count : {70000u, 0xFFFFFFFFu}) {
        testing::LogCapture log(false);
        const SmartReference<Layer> l = readWritten([&](Serializer& s) {
            writeOlderBase(s, [&](WriteBlock& b) {
                b.write("tilesel", uint8_t(1));
                b.write("unatilsz", count);
                // A single number follows a count of at least 70000. The list is refused as a
                // whole, so not even this one tile is kept.
                b.write("unatiles", uint32_t(1002));
            });
            WriteBlock kids("colrKids", s);
            kids.write("count", count);
            kids.commit();
            // One real child marker is present, and still no child is added, because the announced
            // count is rejected before the markers are used.
            WriteBlock marker("LyrChild", s);
            marker.commit();
        });
        EXPECT_TRUE(l->colorChildren.empty()) << count;
        EXPECT_TRUE(l->excludedTiles.empty()) << count;
        EXPECT_TRUE(log.contains("child layers announced")) << count;
    }
    {
        // An unknown effect kind leaves a group; its blocks are skipped.
        const SmartReference<Layer> l = readWritten([](Serializer& s) {
            writeOlderBase(s, [](WriteBlock& b) {
                b.write("hasColor", uint8_t(1));
                // The factory returns null for this type, so the layer is left without an effect
                // and counts as a group.
                b.write("colrType", kUnknown);
            });
        });
        EXPECT_TRUE(l->isGroup());
    }
    {
        // A "LyrChild" count with the markers missing adds no layers.
        const SmartReference<Layer> l = readWritten([](Serializer& s) {
            writeOlderBase(s, [](WriteBlock&) {});
            WriteBlock kids("colrKids", s);
            kids.write("count", uint32_t(2));
            kids.commit();
            // Bytes do follow the count, but under another block name, so the reader finds no
            // marker where it expects the first child.
            WriteBlock filler("Other", s);
            filler.write("x", uint64_t(0));
            filler.write("y", uint64_t(0));
            filler.commit();
        });
        EXPECT_TRUE(l->colorChildren.empty());
    }
}

// Counts the links along the first colour children: a single layer gives 0 and three nested ones
// give 2. It loops and does not recurse, so a very deep tree costs no stack.
uint32_t depthOf(const Layer& layer)
{
    uint32_t depth = 0;
    for (const Layer* l = &layer; !l->colorChildren.empty(); l = l->colorChildren[0].get())
        ++depth;
    return depth;
}

// 100,000 nested layers read to the depth cap, with one warning, and free without
// running out of stack.
TEST_F(LayerTest, DeepTreeFromFileIsCapped)
{
    MemoryWriteStream out(1 << 20, 1 << 20);
    Serializer s(&out);
    constexpr uint32_t kLevels = 100000;
    // The stream is flat: each round writes a layer's base, a count of one child and the child's
    // marker, and the next round's base is then that child. The last child is announced with
    // nothing behind it.
    for (uint32_t i = 0; i < kLevels; ++i) {
        {
            // The inner scope ends the base block before the next block is opened on the same
            // serializer.
            WriteBlock base("LyrBase", s);
            base.write("UID", uint64_t(i + 1));
            base.commit();
        }
        WriteBlock kids("colrKids", s);
        kids.write("count", uint32_t(1));
        kids.commit();
        WriteBlock marker("LyrChild", s);
        marker.commit();
    }
    testing::LogCapture log(false);
    MemoryReadStream in(out.data, out.length());
    Serializer rs(&in);
    SmartReference<Layer> root(new Layer());
    root->read(rs);
    // The cap counts layers while depthOf counts the links between them, so a chain of
    // kMaxReadDepth layers has one less.
    EXPECT_EQ(depthOf(*root), Layer::kMaxReadDepth - 1);
    EXPECT_TRUE(log.contains("deeper than 256 levels"));
}

// A tree cut at every byte and with flipped bytes reads without a crash.
TEST_F(LayerTest, DamagedStreamsReadWithoutCrash)
{
    SmartReference<Layer> root = make("root");
    SmartReference<Layer> fill = make("fill", kLayerFill, 1);
    root->addColorChild(fill, nullptr);
    fill->addMaskChild(make("m", kLayerFill, 2), nullptr);
    fill->excludedTiles = {UDIMTile{2, 3}};
    const std::vector<uint8_t> bytes = bytesOf(*root);
    // Starts at 0, so the empty stream is covered too, and stops one byte short of the whole tree.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + ptrdiff_t(cut));
        const SmartReference<Layer> l = readBytes(part);
        // The source has one colour child, so a shortened copy may lose it but can never show
        // more.
        EXPECT_LE(l->colorChildren.size(), 1u);
    }
    // A fixed seed and plain unsigned arithmetic, which wraps by definition, repeat the same
    // damage in each run, so a failure can be reproduced.
    uint32_t state = 12345;
    for (int flip = 0; flip < 3000; ++flip) {
        std::vector<uint8_t> damaged = bytes;
        state = state * 1103515245u + 12345u;
        // Flips exactly one bit: the bits from 8 upwards pick the byte and bits 4 to 6 pick the
        // bit within it.
        damaged[(state >> 8) % damaged.size()] ^= uint8_t(1u << ((state >> 4) & 7));
        const SmartReference<Layer> l = readBytes(damaged);
        // Whatever the damage, an opacity must come out between 0 and 1. NaN would fail as well,
        // since its comparisons are false.
        for (float o : l->opacity)
            EXPECT_TRUE(o >= 0.0f && o <= 1.0f);
    }
}

TEST_F(LayerTest, ChildPlacement)
{
    SmartReference<Layer> parent = make("parent");
    SmartReference<Layer> a = make("a", kLayerFill);
    SmartReference<Layer> b = make("b", kLayerFill);
    SmartReference<Layer> c = make("c", kLayerFill);
    Layer stranger;
    // The list grows as a, then b a, then b a c.
    parent->addColorChild(a, nullptr);
    parent->addColorChild(b, parent.get());    // the parent as anchor: first
    parent->addColorChild(c, &stranger);       // an anchor not in the list: last
    ASSERT_EQ(parent->colorChildren.size(), 3u);
    EXPECT_EQ(parent->colorChildren[0].get(), b.get());
    EXPECT_EQ(parent->colorChildren[1].get(), a.get());
    EXPECT_EQ(parent->colorChildren[2].get(), c.get());
    EXPECT_EQ(c->getChildOrder(), 2u);
    // All bits set stands for "no position", so callers must test for it before using the result
    // as an index.
    EXPECT_EQ(parent->getChildOrder(), 0xFFFFFFFFu) << "no parent";
    // A colour child loses channel 0, which belongs to masks.
    EXPECT_FALSE(a->channels.has(0));

    // Moving a child to the mask stack: channel 0 only, a mask base made, index in the mask list.
    SmartReference<Layer> m = make("m", kLayerFill);
    parent->addMaskChild(m, nullptr);
    // The layer is still in the colour list at this point. Adding it to the mask stack takes it
    // out there, leaving two colour children, and puts it after m at index 1.
    parent->addMaskChild(a, m.get());
    EXPECT_EQ(parent->colorChildren.size(), 2u);
    EXPECT_EQ(a->getChildOrder(), 1u);
    EXPECT_EQ(a->channels.word(), 1u);
    EXPECT_TRUE(a->isMaskChild());
    ASSERT_TRUE(parent->maskEffect);
    // The mask effect was not set by the test; the parent made this base when its first mask child
    // arrived.
    EXPECT_EQ(parent->maskEffect->getType(), kEffectTypeBaseColor);

    // A layer inside a mask stack takes only channel 0 for its colour children.
    SmartReference<Layer> inner = make("inner", kLayerFill);
    // Here a is itself a mask child, so the limit to channel 0 is passed on to what is placed
    // beneath it.
    a->addColorChild(inner, nullptr);
    EXPECT_EQ(inner->channels.word(), 1u);
    EXPECT_TRUE(inner->isMaskDescendant());

    // A layer never goes below itself: the tree would loop.
    parent->addColorChild(parent, nullptr);
    a->addColorChild(parent, nullptr);
    inner->addMaskChild(parent, nullptr);
    EXPECT_EQ(parent->parent, nullptr);
    EXPECT_TRUE(inner->colorChildren.empty() && inner->maskChildren.empty());
    // Only inner is left here, so the refused call added nothing.
    EXPECT_EQ(a->colorChildren.size(), 1u);

    // A sync-point layer takes no children.
    SmartReference<Layer> sync = make("sync", kEffectTypeSyncPoint);
    sync->addColorChild(make("x"), nullptr);
    // The general add method must refuse as well, not just the one for colour children.
    sync->addChild(make("y"), nullptr);
    EXPECT_TRUE(sync->colorChildren.empty());

    // A removed colour child tells the mask; a child freed with its parent loses its link.
    const int before = static_cast<RecordingEffect*>(parent->maskEffect.get())->childUpdates;
    parent->removeChild(b.get());
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(static_cast<RecordingEffect*>(parent->maskEffect.get())->childUpdates, before + 1);
    // Drops the test's only reference to the parent and so frees it. The child c lives on through
    // its own reference, and its parent link must be cleared or it would point at freed memory.
    parent = nullptr;
    EXPECT_EQ(c->parent, nullptr);
}

TEST_F(LayerTest, IntegrityReportsLoopsAndDetachedTrees)
{
    // Declared before the layers, so it is still there when they are destroyed.
    LayerProject project;
    SmartReference<Layer> root = make("root");
    // This root is not the project's own, so the connection is made by hand.
    root->project = &project;
    SmartReference<Layer> child = make("child", kLayerFill);
    root->addColorChild(child, nullptr);
    {
        testing::LogCapture log(false);
        // Null means that nothing was found; a fault is reported by returning the layer concerned.
        EXPECT_EQ(root->checkIntegrity(), nullptr);
        EXPECT_EQ(log.text(), "");
    }
    root->project = nullptr;
    {
        testing::LogCapture log(false);
        EXPECT_EQ(root->checkIntegrity(), root.get());
        EXPECT_TRUE(log.contains("Layer root not connected to project"));
    }
    root->project = &project;
    // A parent chain that comes back to the layer.
    SmartReference<Layer> x = make("x");
    SmartReference<Layer> y = make("y");
    // The links are set directly because the add methods refuse to build a loop. Going up from x
    // leads to y and back to x.
    x->parent = y.get();
    y->parent = x.get();
    {
        testing::LogCapture log(false);
        EXPECT_EQ(x->checkIntegrity(), x.get());
        const std::string text = log.text();
        const std::string message = "Layer hierarchy loop detected for layer:  x";
        ASSERT_NE(text.find(message), std::string::npos);
        // Searches again from just past the first hit. A walk that kept circling would log the
        // message more than once.
        EXPECT_EQ(text.find(message, text.find(message) + 1), std::string::npos) << "logged once";
    }
    // Breaks the loop before the layers are destroyed, so neither goes with a parent link to the
    // other.
    x->parent = nullptr;
    y->parent = nullptr;
}

}  // namespace
}  // namespace qorv
