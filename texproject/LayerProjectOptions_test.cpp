/*
 * Builds project option blocks in memory, reads them back and checks both the resulting values and
 * the warnings left in the log. written() and readBack() are the two halves of a round trip, while
 * optionsBlock() composes a block by hand, so a test can leave out fields or store values outside
 * the accepted range. Later tests cover hashing per serializer hint, pinned hashes of the
 * performance options, layer ids and the export folder.
 */
#include "texproject/LayerProject.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const MemoryWriteStream& out)
{
    const auto* p = static_cast<const uint8_t*>(out.data);
    return Bytes(p, p + out.length());
}

Bytes written(const LayerProject::ProjectOptions& options)
{
    MemoryWriteStream out(1024, 1024);
    Serializer s(&out);
    options.write(s);
    return bytesOf(out);
}

// Takes the options by value so that a test can preset fields and see whether reading replaces or
// keeps them. "Helmet" is the project name given to the reader, and the tile test recognises
// warnings by it.
LayerProject::ProjectOptions readBack(const Bytes& bytes, LayerProject::ProjectOptions options = {})
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer s(&in);
    options.read(s, "Helmet");
    return options;
}

// An "LProjOpt" block as a hostile or older file may hold it, followed by `tiles`
// "TileOpt" blocks with the given UDIM numbers.
Bytes optionsBlock(const std::function<void(WriteBlock&)>& fields, const std::vector<uint32_t>& tiles = {})
{
    MemoryWriteStream out(1024, 1024);
    Serializer s(&out);
    WriteBlock block("LProjOpt", s);
    fields(block);
    block.commit();
    for (uint32_t udim : tiles) {
        WriteBlock tile("TileOpt", s);
        tile.write("tileIdx", udim);
        tile.commit();
    }
    return bytesOf(out);
}

// Returns what was logged after offset `mark`. The comparison comes first because substr() throws
// for an offset beyond the end; a mark at the end means nothing was added.
std::string logSince(size_t mark)
{
    std::string log;
    Log::getBuffer(log, false);
    return mark < log.size() ? log.substr(mark) : std::string();
}

// A mark is the length of the whole log, so it holds only while the buffer keeps its earlier text
// between the two calls.
size_t logMark() { return logSince(0).size(); }

TEST(ProjectOptions, DefaultsAndLevelsOfDetail)
{
    const LayerProject::ProjectOptions o;
    EXPECT_EQ(o.width, 4096u);
    EXPECT_EQ(o.usampL, 2u);
    EXPECT_EQ(o.usampP, 1u);
    EXPECT_EQ(o.uvpad, 16u);
    EXPECT_TRUE(o.useb2n && o.thicc && !o.useh2p);
    EXPECT_FLOAT_EQ(o.b2nwt, 20.0f);
    EXPECT_FLOAT_EQ(o.methc, 0.9f);
    EXPECT_FLOAT_EQ(o.methr, 0.1f);
    EXPECT_EQ(o.tmode, LayerProject::kTileModeSingle);
    EXPECT_TRUE(o.tiles.empty());
    for (int32_t c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(o.finalFormats[c], LayerProject::getDefaultFinalFormat(c)) << c;

    // The level is the base-two logarithm rounded up: 3 lies between 2 and 4 and gives 2, 5 gives
    // 3. Factors 0 and 1 give 0, and so does 0x80000001, whose next power of two, 2^32, does not
    // fit in 32 bits.
    struct Case {
        uint32_t factor, lod;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {8, 3}, {0x80000001u, 0}};
    for (const Case& c : cases) {
        LayerProject::ProjectOptions x;
        x.usampL = x.usampP = c.factor;
        EXPECT_EQ(x.getLiveLOD(), c.lod) << c.factor;
        EXPECT_EQ(x.getViewportLOD(), c.lod) << c.factor;
    }
}

// Comparing bytes catches a field that is written but not restored, because the second write would
// then carry the default instead. A field missing from both directions would still pass, so some
// values are also compared directly.
TEST(ProjectOptions, RoundTripIsByteIdentical)
{
    LayerProject::ProjectOptions o;
    o.width = 2048;
    o.height = 1024;
    o.usampP = 2;
    o.usampL = 4;
    o.uvpad = 8;
    o.useb2n = false;
    o.b2nwt = 3.5f;
    o.useh2p = true;
    o.thicc = false;
    o.wflow = 1;
    o.thands = 1;
    o.methc = 0.5f;
    o.methr = 0.25f;
    o.tmode = LayerProject::kTileModeUDIM;
    o.finalFormats[2] = LayerProject::kColor16Linear;
    for (int32_t i = 0; i < 3; ++i) {
        PaintingTileDesc d;
        d.tile = {i, i};
        d.width = 512u << i;
        d.matname = "Mat" + std::to_string(i);
        o.tiles.push_back(d);
    }
    const Bytes first = written(o);
    const LayerProject::ProjectOptions back = readBack(first);
    EXPECT_EQ(written(back), first);
    ASSERT_EQ(back.tiles.size(), 3u);
    EXPECT_EQ(back.tiles[2].tile, (UDIMTile{2, 2}));
    EXPECT_EQ(back.tiles[2].matname, "Mat2");
    EXPECT_EQ(back.finalFormats[2], uint32_t(LayerProject::kColor16Linear));
    EXPECT_EQ(back.tmode, LayerProject::kTileModeUDIM);
}

TEST(ProjectOptions, OlderFilesAndStoredFormats)
{
    // These presets differ from what the read must give, so the checks show that a missing "tmode"
    // resets the mode instead of keeping it, and that "usemet" 1 turns workflow 1 into 0.
    LayerProject::ProjectOptions udim;
    udim.tmode = LayerProject::kTileModeUDIM;
    udim.wflow = 1;
    // No "tmode": single set, whatever the project was; "usemet" names the workflow.
    const LayerProject::ProjectOptions old =
        readBack(optionsBlock([](WriteBlock& b) { b.write("usemet", uint8_t(1)); }), udim);
    EXPECT_EQ(old.tmode, LayerProject::kTileModeSingle);
    EXPECT_EQ(old.wflow, 0u);

    uint8_t all3[24];
    std::fill(std::begin(all3), std::end(all3), uint8_t(3));
    const LayerProject::ProjectOptions stored = readBack(optionsBlock([&](WriteBlock& b) {
        b.write("numChan", uint32_t(24));
        b.write("finForm", all3, 24);
    }));
    // Channel 0 comes back as 7 although the block stores 3 for it; the other channels take the
    // stored byte.
    EXPECT_EQ(stored.finalFormats[0], 7u);
    for (int32_t c = 1; c < 24; ++c)
        EXPECT_EQ(stored.finalFormats[c], 3u) << c;

    struct Case {
        const char* name;
        uint32_t numChan;
        std::vector<uint8_t> formats;
        uint32_t albedo;
    } cases[] = {
        {"fewer channels", 3, {1, 1, 2}, 2},
        {"size differs from the count", 24, {1, 1, 2}, 0},
        {"more channels than known", 30, std::vector<uint8_t>(30, 2), 0},
        {"no such format", 3, {1, 1, 200}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerProject::ProjectOptions changed;
        // 6 is neither the stored 2 nor the expected 0, so finding it afterwards would mean that a
        // refused list had left the old format in place. Only the first case, whose three bytes
        // match its count and name known formats, yields the stored 2.
        changed.finalFormats[2] = 6;
        const LayerProject::ProjectOptions o = readBack(optionsBlock([&](WriteBlock& b) {
                                                            b.write("numChan", c.numChan);
                                                            b.write("finForm", c.formats.data(),
                                                                    uint32_t(c.formats.size()));
                                                        }),
                                                        changed);
        EXPECT_EQ(o.finalFormats[2], c.albedo);
        EXPECT_EQ(o.finalFormats[0], 7u);
    }
}

TEST(ProjectOptions, HostileValuesSizeNothing)
{
    // Each row stores one field and lists all four results, so a bad value is also seen not to
    // disturb the others. An out-of-range size or factor returns to its default with a warning
    // (usampL 9 becomes 2), a factor of 0 becomes 1 silently, and too large a padding is cut to
    // 64.
    struct Case {
        const char* label;
        uint32_t value;
        uint32_t width, usampP, usampL, uvpad;
        const char* warning;  // null: none expected
    } cases[] = {
        {"width", 0, 4096, 1, 2, 16, "width 0"},
        {"width", 70000, 4096, 1, 2, 16, "width 70000"},
        {"width", 0xFFFFFFFFu, 4096, 1, 2, 16, "width 4294967295"},
        {"width", 8192, 8192, 1, 2, 16, nullptr},
        {"usampP", 0, 4096, 1, 2, 16, nullptr},
        {"usampP", 70000, 4096, 1, 2, 16, "usampP 70000"},
        {"usampL", 0, 4096, 1, 1, 16, nullptr},
        {"usampL", 9, 4096, 1, 2, 16, "usampL 9"},
        {"usampL", 8, 4096, 1, 8, 16, nullptr},
        {"uvpad", 64, 4096, 1, 2, 64, nullptr},
        {"uvpad", 0xFFFFFFFFu, 4096, 1, 2, 64, "uvpad 4294967295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.label << " " << c.value);
        const size_t mark = logMark();
        const LayerProject::ProjectOptions o =
            readBack(optionsBlock([&](WriteBlock& b) { b.write(c.label, c.value); }));
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.usampP, c.usampP);
        EXPECT_EQ(o.usampL, c.usampL);
        EXPECT_EQ(o.uvpad, c.uvpad);
        const std::string log = logSince(mark);
        if (c.warning)
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
    // The padding limit follows the size read before it.
    const LayerProject::ProjectOptions small = readBack(optionsBlock([](WriteBlock& b) {
        b.write("width", uint32_t(256));
        b.write("height", uint32_t(128));
        b.write("uvpad", uint32_t(16));
    }));
    // The limit works out as 256 / 64 = 4, in the proportion that gives 4096 / 64 = 64 in the
    // table above; the height of 128 does not bring it down to 2.
    EXPECT_EQ(small.uvpad, 4u);
}

TEST(ProjectOptions, TileCountsAndAddressesFromFiles)
{
    // A number is 1001 + u + 10 * v, so 1012 is {1, 1}, while 1000 and 1 lie below the first tile.
    // The results fit a limit of 256 cells counted from {0, 0}: 1260 is {9, 25}, and ten columns
    // by 26 rows would need 260, whereas a single column may reach row 255. A dropped tile leaves
    // the others in place, but a count the stream cannot hold yields no tiles.
    struct Case {
        const char* name;
        uint32_t toptsz;
        std::vector<uint32_t> udims;
        std::vector<UDIMTile> expected;
        bool warns;
    } cases[] = {
        {"as written", 2, {1001, 1012}, {{0, 0}, {1, 1}}, false},
        {"count 0", 0, {1001}, {}, false},
        {"count beyond the stream", 70000, {1001}, {}, true},
        {"count at the maximum", 0xFFFFFFFFu, {1001}, {}, true},
        {"unaddressable numbers", 3, {1000, 1, 1002}, {{1, 0}}, true},
        {"past the grid", 2, {1010, 1001 + 9 + 250}, {{9, 0}}, true},
        {"a single column of 256", 2, {1001, 1001 + 2550}, {{0, 0}, {0, 255}}, false},
        {"a single column of 257", 2, {1001, 1001 + 2560}, {{0, 0}}, true},
        {"the grid's last row", 2, {1001, 1001 + 250}, {{0, 0}, {0, 25}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = logMark();
        const LayerProject::ProjectOptions o =
            readBack(optionsBlock([&](WriteBlock& b) { b.write("toptsz", c.toptsz); }, c.udims));
        std::vector<UDIMTile> tiles;
        for (const PaintingTileDesc& d : o.tiles)
            tiles.push_back(d.tile);
        EXPECT_EQ(tiles, c.expected);
        const std::string log = logSince(mark);
        EXPECT_EQ(log.find("Helmet") != std::string::npos, c.warns) << log;
    }
}

TEST(CompositeOptions, HashingIsAlwaysOnInSceneFiles)
{
    // A scene file stores hashing as on even when it is off in memory; the undo row shows that
    // another hint can keep it off.
    struct Case {
        Serializer::Hint hint;
        bool hashing, stored, readsAs;
    } cases[] = {
        {Serializer::HintSceneFile, false, true, true},
        {Serializer::HintSceneFile, true, true, true},
        {Serializer::HintUndoHistory, false, false, false},
        {Serializer::HintCopyPaste, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hint " << c.hint << " hashing " << c.hashing);
        LayerProject::CompositeOptions o;
        o.hashing = c.hashing;
        o.refrsync = true;
        MemoryWriteStream out(256, 256);
        Serializer ws(&out, c.hint);
        o.write(ws);

        MemoryReadStream in(out.data, out.length());
        Serializer peek(&in, c.hint);
        ReadBlock block("CompoOpt", peek);
        // Starts at 2, which is neither flag value, so a read that stored nothing could not pass
        // for 0 or 1.
        uint8_t hashing = 2, live = 2;
        ASSERT_TRUE(block.read("hashing", &hashing));
        ASSERT_TRUE(block.read("liveprog", &live));
        EXPECT_EQ(hashing, c.stored ? 1 : 0);
        EXPECT_EQ(live, 0);

        MemoryReadStream again(out.data, out.length());
        Serializer rs(&again, c.hint);
        LayerProject::CompositeOptions back;
        back.hashing = !c.readsAs;
        rs.hint = c.hint;
        back.read(rs);
        EXPECT_EQ(back.hashing, c.readsAs);
        EXPECT_TRUE(back.refrsync);
    }
    // No block: nothing changes.
    MemoryReadStream empty(nullptr, 0);
    Serializer s(&empty);
    LayerProject::CompositeOptions kept;
    kept.hashing = false;
    kept.read(s);
    EXPECT_FALSE(kept.hashing);
}

TEST(PerfOptions, StartValuesPresetsAndHash)
{
    // Expected values from texproject/tools/hash_oracle.py.
    const LayerProject::PerfOptions start;
    // The constants pin both the start values and the hash function, so changing either breaks
    // these checks. The comparison with the shared `perf` object also assumes that nothing earlier
    // in the process has altered it.
    EXPECT_EQ(start.hash(), 0xc99421947e0fd29bull);
    EXPECT_EQ(LayerProject::perf.hash(), start.hash());
    EXPECT_EQ(LayerProject::PerfOptions::V404().hash(), 0xe7f71b377b4c4e6aull);
    EXPECT_EQ(LayerProject::PerfOptions::V405Classic().hash(), 0xb0aafb2a010434a8ull);
    EXPECT_EQ(start[13], 1);
    EXPECT_EQ(start[6], 0);
}

TEST(LayerProject, UndersampleSettersAndLayerIds)
{
    LayerProject project;
    project.setLiveUndersample(0);
    project.setViewportUndersample(0);
    EXPECT_EQ(project.options.usampL, 1u);
    EXPECT_EQ(project.options.usampP, 1u);
    project.setViewportUndersample(4);
    EXPECT_EQ(project.options.usampP, 4u);

    // Ids are process-wide: start above whatever the tests before this one made.
    uint64_t before = 0;
    // An id of 0 asks for a new one, written back through the argument; a non-zero id is
    // registered as it stands.
    LayerProject::generateOrRegisterLayerID(before);
    const uint64_t high = before + (uint64_t(1) << 40);
    uint64_t registered = high;
    LayerProject::generateOrRegisterLayerID(registered);
    EXPECT_EQ(registered, high);
    // Registering a lower id must not move the counter back. If `before` were 7, the next id would
    // be 2^40 + 8, one above the highest registered, and not 501.
    uint64_t lower = 500;
    LayerProject::generateOrRegisterLayerID(lower);
    uint64_t fresh = 0;
    LayerProject::generateOrRegisterLayerID(fresh);
    EXPECT_EQ(fresh, high + 1);
    uint64_t next = 0;
    LayerProject::generateOrRegisterLayerID(next);
    EXPECT_EQ(next, fresh + 1);
}

// The export folder is held as a folder: with its trailing '/', whatever the caller gave,
// and setting it leaves the rest of what an export writes alone.
TEST(LayerProject, TheExportPathIsHeldAsAFolder)
{
    LayerProject project;
    project.getExportSettings().expBase = "kept";
    struct Case {
        const char* given;
        const char* held;
    };
    // An empty path stays empty; appending '/' would turn it into the root of the file system.
    const Case cases[] = {{"/tmp/out", "/tmp/out/"}, {"/tmp/out/", "/tmp/out/"}, {"", ""}, {"rel dir", "rel dir/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        project.setExportPath(c.given);
        EXPECT_EQ(project.getExportPath(), c.held);
        EXPECT_EQ(project.getExportSettings().expPath, c.held) << "what an export reads";
        EXPECT_EQ(project.getExportSettings().expBase, "kept");
    }
}

}  // namespace
}  // namespace qorv
