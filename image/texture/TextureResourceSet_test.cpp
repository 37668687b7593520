/*
 * Runs UDIM texture sets against small PNG files written into a test project folder, and checks
 * which files a set takes, where each tile lands in the grid, what the scene text holds and how
 * rescans follow the folder. Most tests write files, build a set with createFromPath or
 * createAndScan, then look at its key, entries and tile map. Textures and sets live on in a
 * registry that outlasts local references, so a test that wants a real load from disk first drops
 * its references and clears the cache. Counts of log lines serve as proof of how often a file was
 * opened.
 */
#include "image/texture/TextureResourceSet.h"

#include "core/FileSystem.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureTestSupport_test.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qorv {
namespace {

using testing::countOf;
using testing::LogCapture;

class TextureSetTest : public testing::TextureProjectTest {
protected:
    // Writes a 4 x 4 picture at a path relative to the project and returns the absolute path. A
    // failed write is reported with EXPECT because the fatal ASSERT form cannot be used in a
    // function that returns a value.
    std::string write(const std::string& relative)
    {
        const std::string path = mProject + relative;
        EXPECT_TRUE(ImageLoader::writeFile(testing::makeImage(4, 4, ImageFormat::BGRA8).get(), path.c_str()));
        return path;
    }
    // Loading by path hands back whatever resource is registered under it, so the type is compared
    // before the cast. Another kind of resource or a failed load both give null.
    SmartReference<TextureResource> texture(const std::string& path)
    {
        SmartReference<Resource> r = TextureResource::create(path.c_str(), rux::TextureDesc(), 0, true);
        return r && r->getType() == TextureResource::kType ? static_cast<TextureResource*>(r.get()) : nullptr;
    }

};

TEST_F(TextureSetTest, PatternSetShapeAndTileMap)
{
    const std::string a = write("folder/wood.1001.png");
    write("folder/wood.1012.png");
    // Has a valid tile number but another base name, so the pattern made from wood.1001.png must
    // not take it.
    write("folder/other.1002.png");
    LogCapture log(false);
    SmartReference<TextureResourceSet> set = TextureResourceSet::createFromPath(a.c_str(), rux::TextureDesc(), 0);
    ASSERT_TRUE(set);
    EXPECT_EQ(mProject + "folder/wood.****.png", set->getKey());
    ASSERT_EQ(2u, set->getEntries().size());
    EXPECT_EQ(1001u, set->getEntries()[0]->getTile());
    EXPECT_EQ(1012u, set->getEntries()[1]->getTile());
    EXPECT_EQ(2, set->getRows());
    EXPECT_EQ(2, set->getColumns());
    // Cells run row by row and hold the entry index plus one, with 0 for an empty cell. Tile 1012
    // is 11 past 1001, so u = 1 and v = 1, which is cell 1 * 2 + 1 = 3 and holds 2 for entry 1.
    EXPECT_EQ((std::vector<int32_t>{1, 0, 0, 2}), set->getTileMap());
    EXPECT_EQ(set->getEntries()[1].get(), set->at(UDIMTile{1, 1}));
    // The first pair is an empty cell inside the 2 x 2 shape, the next two lie just past its last
    // row and column, and the last is negative.
    for (auto [v, u] : {std::pair{0, 1}, {2, 0}, {0, 2}, {-1, 0}})
        EXPECT_EQ(nullptr, set->at(v, u)) << v << "," << u;

    // A second call returns the registered set without listing the folder again.
    EXPECT_EQ(set.get(), TextureResourceSet::createFromPath(a.c_str(), rux::TextureDesc(), 0).get());
    // One opening for each of the two wood files: neither the second call nor the file with the
    // other name added one.
    EXPECT_EQ(2, countOf(log.text(), "opening image"));

    // The same set from one texture of the pattern.
    EXPECT_EQ(set.get(), TextureResourceSet::createAndScan(set->getEntries()[1]).get());
    // Scanning again from the 1012 texture adds no duplicate of a known file and leaves the order
    // by tile, not by which texture was passed in.
    EXPECT_EQ(2u, set->getEntries().size());
    EXPECT_EQ(1001u, set->getEntries()[0]->getTile());
}

TEST_F(TextureSetTest, NamesWithoutOneTileNumber)
{
    // Two separate four-digit runs, either of which could be the tile, so no pattern can be chosen
    // from the name alone.
    const std::string twice = write("folder/tex_1001_1002.png");
    const std::string none = write("folder/plain.png");
    LogCapture log(false);
    for (const std::string& path : {twice, none}) {
        SmartReference<TextureResourceSet> set = TextureResourceSet::createFromPath(path.c_str(), rux::TextureDesc(), 0);
        ASSERT_EQ(1u, set->getEntries().size()) << path;
        EXPECT_EQ(nullptr, set->getKey()) << path;
        // Starting from the loaded texture follows the same rule as starting from its path:
        // without exactly one number there is no key.
        SmartReference<TextureResourceSet> scanned = TextureResourceSet::createAndScan(set->getEntries()[0]);
        EXPECT_EQ(nullptr, scanned->getKey());
    }
    EXPECT_TRUE(log.contains("Ambiguous UDIM tile id found in filename - " ));
    EXPECT_TRUE(log.contains(("No UDIM tile id found in filename when creating a set - " + none).c_str()));

    // A texture made from pixels has no file and so no folder to scan; it still ends up in a set
    // of one.
    SmartReference<TextureResource> memory =
        TextureResource::create(rux::TextureDesc(), testing::makeImage(1, 1, ImageFormat::BGRA8), 0, 0);
    EXPECT_EQ(1u, TextureResourceSet::createAndScan(memory)->getEntries().size());
    EXPECT_TRUE(log.contains("Cannot register a set created out of a TextureResource without a resource key"));

    // A list whose entries do not share the pattern stays a plain list.
    const std::string w1 = write("folder/wood.1001.png");
    // The first texture alone would give the pattern wood.****.png. The second does not fit it,
    // and a keyed set would lose that entry on a rescan, so the set gets no key and keeps both.
    SmartReference<TextureResourceSet> mixed = TextureResourceSet::createAndScan({texture(w1), texture(none)});
    EXPECT_EQ(nullptr, mixed->getKey());
    EXPECT_EQ(2u, mixed->getEntries().size());
    EXPECT_TRUE(log.contains("did not match the pattern while creating a set"));
}

TEST_F(TextureSetTest, TileBelow1001AndUnloadableFiles)
{
    // Four digits are enough to match the stars, even though 0999 is below the first tile number.
    write("folder/tex.0999.png");
    const std::string t1001 = write("folder/tex.1001.png");
    // Matches the pattern by name but holds plain text, so it fails only when it is decoded.
    std::ofstream(mProject + "folder/tex.1002.png") << "not a picture";
    LogCapture log(false);
    SmartReference<TextureResourceSet> set = TextureResourceSet::createFromPath(t1001.c_str(), rux::TextureDesc(), 0);
    // 0999 has no tile number (it sits on 1001 too); the broken 1002 is left out.
    ASSERT_EQ(2u, set->getEntries().size());
    EXPECT_EQ(0u, set->getEntries()[0]->getTile());
    EXPECT_EQ(1001u, set->getEntries()[1]->getTile());
    // Tile 0 is placed in the first cell, where 1001 belongs as well. Entries are sorted by tile,
    // so 1001 comes second and its value 2 (index 1 plus one) overwrites the 1.
    EXPECT_EQ((std::vector<int32_t>{2}), set->getTileMap()); // the later entry wins the cell
    EXPECT_TRUE(log.contains("tex.1002.png' matches the pattern but could not be loaded"));

    // setEntry: tiles below 1001 other than 0 are refused.
    SmartReference<TextureResource> extra = set->getEntries()[0];
    EXPECT_FALSE(set->setEntry(extra, 999));
    EXPECT_TRUE(set->setEntry(extra, 1023));
    // Tile 1023 is 22 past 1001, so u = 2 and v = 2, and the grid has to grow to 3 x 3 to hold it.
    EXPECT_EQ(3, set->getRows());
    EXPECT_EQ(3, set->getColumns());
    EXPECT_EQ(extra.get(), set->at(2, 2));
    set->eraseEntry(1023);
    // Erasing works the shape out again from the entries that remain, so the grid shrinks and does
    // not keep its largest size.
    EXPECT_EQ(1, set->getRows());
}

TEST_F(TextureSetTest, PatternTextRoundTripAndDeletedFiles)
{
    const std::string a = write("folder/wood.1001.png");
    const std::string b = write("folder/wood.1002.png");
    rux::TextureDesc desc;
    // A value other than the default, so the test can tell that sampler options reach the text and
    // come back from it.
    desc.sampler.maxAnisotropy = 4;
    SmartReference<TextureResourceSet> set = TextureResourceSet::createFromPath(a.c_str(), desc, 1);
    const std::string text = set->toStringDesc(0, desc, 1, true);
    // A keyed set is written as one pattern relative to the project, not as a list of tiles. The
    // search is for a part of the text because the first entry's own line stands before the block.
    EXPECT_NE(std::string::npos,
              text.find("@TexSet\n@Pattern pattern \"folder/wood.****.png\" srgb 0 filter 1 mip 1 aniso 4 wrap 1 "
                        "visible 1 @EndPattern\n@EndTexSet\n"));

    rux::TextureDesc readDesc;
    TextureResourceSet::JobList jobs = TextureResourceSet::fromStringDesc(text.c_str(), readDesc, 0, true);
    ASSERT_EQ(2u, jobs.size());
    TextureResourceSet::TextureList textures;
    // The jobs are not run here: the set still holds both textures and they are registered, so
    // finishing a job returns the loaded one.
    for (auto& job : jobs)
        textures.push_back(TextureResource::createFromJob(job.get()));
    SmartReference<TextureResourceSet> again = TextureResourceSet::createAndScan(textures);
    EXPECT_EQ(set.get(), again.get());
    EXPECT_EQ(text, again->toStringDesc(0, readDesc, 1, true));
    EXPECT_EQ(4, readDesc.sampler.maxAnisotropy);

    // Keyless: one descriptor per entry.
    set->stopScanning();
    EXPECT_EQ(nullptr, set->getKey());
    const std::string list = set->toStringDesc(0, desc, 1, true);
    EXPECT_EQ(3, countOf(list, "@Tex file")); // the first entry's line, then each entry
    // Three descriptors give two jobs, since the line in front of the set block only repeats the
    // first entry.
    EXPECT_EQ(2u, TextureResourceSet::fromStringDesc(list.c_str(), readDesc, 0, true).size());
    // The key was dropped by stopScanning, so it has to be worked out again from the entries, and
    // comes out the same.
    set->resumeScanning();
    EXPECT_EQ(mProject + "folder/wood.****.png", set->getKey());

    EXPECT_EQ("nil\n@TexSet\nnil\n@EndTexSet\n", TextureResourceSet::toStringDesc(0, nullptr, desc, 0, true));

    // The files are gone: no jobs, and a rescan empties the set.
    Resource::clearCache(TextureResource::kType);
    // With both files deleted the saved pattern matches nothing, which gives an empty job list and
    // not a job that fails later.
    FileSystem::deleteFile(a.c_str());
    FileSystem::deleteFile(b.c_str());
    EXPECT_TRUE(TextureResourceSet::fromStringDesc(text.c_str(), readDesc, 0, true).empty());
    // A rescan also removes entries whose files are gone. The set object stays usable with no
    // entries and a 0 x 0 shape.
    EXPECT_TRUE(set->reloadIfModified());
    EXPECT_TRUE(set->getEntries().empty());
    EXPECT_EQ(0, set->getRows());
    // With no entry to mix in, the hash stays at its start value, the same one getTileHash gives
    // for a tile without a texture.
    EXPECT_EQ(0xcbf29ce484222325ull, set->getHash());
}

// A base name with a four-digit number of its own ("crate2048", as an export writes it)
// has two runs: entries that know their tiles say which run is the tile, so the set gets
// a pattern and reads back with every tile, where a plain list would put them all at 0.
TEST_F(TextureSetTest, ANameWithTwoNumbersKeepsItsTilesThroughTheSceneText)
{
    const std::string a = write("folder/crate2048_rough_1001.png");
    const std::string b = write("folder/crate2048_rough_1002.png");
    LogCapture log(false);
    SmartReference<TextureResource> ta = texture(a), tb = texture(b);
    ASSERT_TRUE(ta && tb);
    EXPECT_EQ(0u, ta->getTile()) << "the name alone gives no tile";
    // The tile set here equals the second run in the name, which tells the set to put the stars
    // over 1001 and leave 2048 alone.
    ta->setTile(1001);
    tb->setTile(1002);
    SmartReference<TextureResourceSet> set = TextureResourceSet::createAndScan({ta, tb});
    ASSERT_TRUE(set->getKey());
    EXPECT_EQ(mProject + "folder/crate2048_rough_****.png", set->getKey());
    const std::string text = set->toStringDesc(0, rux::TextureDesc(), 0, true);
    // Nothing of the first set may survive, or the tiles checked below could come from the objects
    // that had them set by hand.
    set = nullptr;
    ta = tb = nullptr;
    Resource::clearCache(TextureResource::kType);
    Resource::clearCache(TextureResourceSet::kType);

    // Read back as a scene file would be: each tile where it was.
    rux::TextureDesc desc;
    TextureResourceSet::TextureList textures;
    for (auto& job : TextureResourceSet::fromStringDesc(text.c_str(), desc, 0, true)) {
        // The registry is empty now, so each job has to read its picture before createFromJob can
        // make a texture of it.
        job->execute();
        textures.push_back(TextureResource::createFromJob(job.get()));
    }
    SmartReference<TextureResourceSet> again = TextureResourceSet::createAndScan(textures);
    ASSERT_TRUE(again->getKey());
    std::vector<uint32_t> tiles;
    for (const SmartReference<TextureResource>& entry : again->getEntries())
        tiles.push_back(entry->getTile());
    EXPECT_EQ((std::vector<uint32_t>{1001, 1002}), tiles);

    // A file added beside them is found by the pattern with its tile.
    write("folder/crate2048_rough_1011.png");
    // One texture that knows its tile is enough to rebuild the pattern; the other two files are
    // then found in the folder.
    SmartReference<TextureResource> first = again->getEntries()[0];
    again = nullptr;
    Resource::clearCache(TextureResourceSet::kType);
    SmartReference<TextureResourceSet> rescanned = TextureResourceSet::createAndScan({first});
    ASSERT_EQ(3u, rescanned->getEntries().size());
    EXPECT_EQ(1011u, rescanned->getEntries()[2]->getTile());
}

TEST_F(TextureSetTest, SharedTilesInTexEntries)
{
    const std::string t1005 = write("folder/a.1005.png");
    const std::string t1005b = write("folder/b.1005.png");
    const std::string plainA = write("folder/x.png");
    const std::string plainB = write("folder/y.png");
    // Loads all four so that they are registered. The jobs below then carry their texture already,
    // which the check of the resource's name relies on.
    for (const std::string& p : {t1005, t1005b, plainA, plainB})
        texture(p);
    // Builds scene text the way a keyless set writes it: the first texture's line, then the block
    // with both entries.
    auto setText = [](const std::string& first, const std::string& second) {
        return "@Tex file \"folder/" + first + "\" @EndTex\n@TexSet\n@Tex file \"folder/" + first +
               "\" @EndTex @Tex file \"folder/" + second + "\" @EndTex\n@EndTexSet\n";
    };
    rux::TextureDesc desc;
    LogCapture log(false);
    TextureResourceSet::JobList shared = TextureResourceSet::fromStringDesc(setText("a.1005.png", "b.1005.png").c_str(), desc, 0, true);
    // Two different files claim tile 1005, and only one can have it: the later entry in the text
    // wins.
    ASSERT_EQ(1u, shared.size());
    EXPECT_STREQ(t1005b.c_str(), shared[0]->resource->getName());
    EXPECT_TRUE(log.contains("several textures share the same UDIM Index 1005, auto-fixing."));
    // Textures without a tile number do not compete for a tile, so both are kept.
    EXPECT_EQ(2u, TextureResourceSet::fromStringDesc(setText("x.png", "y.png").c_str(), desc, 0, true).size());

    // Rescans pick up a new tile once.
    SmartReference<TextureResourceSet> set = TextureResourceSet::createFromPath(t1005.c_str(), desc, 0);
    // The set has just been filled from the folder, so there is nothing to report until a.1006.png
    // is written.
    EXPECT_FALSE(set->reloadIfModified());
    write("folder/a.1006.png");
    EXPECT_TRUE(set->reload());
    EXPECT_EQ(2u, set->getEntries().size());
    EXPECT_FALSE(set->reloadIfModified());
    const uint64_t hash = set->getHash();
    // Tiles 1005 and 1006 are u = 4 and u = 5 in row 0. Tile (9, 9) lies outside the shape and
    // gives the bare start value.
    EXPECT_NE(set->getTileHash(UDIMTile{4, 0}), set->getTileHash(UDIMTile{5, 0}));
    EXPECT_EQ(0xcbf29ce484222325ull, set->getTileHash(UDIMTile{9, 9}));
    set->eraseEntry(1006);
    EXPECT_NE(hash, set->getHash());
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Both "@Pattern" readers (texture sets and input maps) try the same keys in one order.
TEST(TextureSetPatternFallbacks, KeysInOrderUntilOneLoads)
{
    const struct {
        const char* what;
        std::string pattern, patternAbs;
        int acceptAt;  // the call that loads, -1 none
        size_t calls;
    } cases[] = {
        {"the pattern itself", "/a/wood.****.png", "/b/wood.****.png", 0, 1},
        {"then the absolute one", "/a/wood.****.png", "/b/wood.****.png", 1, 2},
        {"nothing loads (the locator finds no such file)", "/a/wood.****.png", "/b/wood.****.png", -1, 2},
        {"empty keys are not tried", "", "", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> keys;
        // Records each key and accepts the call whose index is acceptAt. The size is at least 1
        // after the push, so an acceptAt of -1 never matches.
        const bool loaded = TextureResourceSet::loadPatternFallbacks(c.pattern, c.patternAbs, [&](const std::string& k) {
            keys.push_back(k);
            return int(keys.size()) - 1 == c.acceptAt;
        });
        EXPECT_EQ(loaded, c.acceptAt >= 0);
        // Fatal, because the checks below index the recorded keys. When nothing loads there are
        // still two calls, as the locator step adds one only if it finds a file.
        ASSERT_EQ(keys.size(), c.calls);
        if (c.calls > 0) {
            EXPECT_EQ(keys[0], c.pattern);
        }
        if (c.calls > 1) {
            EXPECT_EQ(keys[1], c.patternAbs);
        }
    }
}

// A texture or set kept in the registry over a device restart would hand out images of
// the old device: both leave it as the device goes, and are loaded again for the new one.
TEST_F(TextureSetTest, ADeviceRestartTakesRegisteredTexturesAndSetsOut)
{
    const std::string a = write("folder/stone.1001.png");
    write("folder/stone.1002.png");
    LogCapture log(false);
    std::string setKey;
    {
        // The inner scope lets go of the texture and the set, so only the registry keeps them
        // alive when the device restarts.
        ASSERT_TRUE(texture(a));
        SmartReference<TextureResourceSet> set = TextureResourceSet::createFromPath(a.c_str(), rux::TextureDesc(), 0);
        ASSERT_TRUE(set);
        setKey = set->getKey();
    }
    // Confirms that both are still registered without outside references; otherwise the checks
    // after the restart would prove nothing.
    ASSERT_TRUE(Resource::get(a.c_str()));
    ASSERT_TRUE(Resource::get(setKey.c_str()));
    // A fatal failure inside a called function returns only from that function, so the macro is
    // needed to stop this test as well.
    ASSERT_NO_FATAL_FAILURE(rux::test::restartDevice());
    EXPECT_FALSE(Resource::get(a.c_str())) << "the texture";
    EXPECT_FALSE(Resource::get(setKey.c_str())) << "the set";

    SmartReference<TextureResourceSet> again = TextureResourceSet::createFromPath(a.c_str(), rux::TextureDesc(), 0);
    ASSERT_TRUE(again);
    ASSERT_EQ(2u, again->getEntries().size());
    // The entries must hold live textures of the new device, not just be present in the list.
    for (const SmartReference<TextureResource>& entry : again->getEntries())
        EXPECT_TRUE(entry && entry->getTexture().valid(false)) << entry->getTile();
}

}  // namespace
}  // namespace qorv
