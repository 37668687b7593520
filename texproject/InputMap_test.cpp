/*
 * Checks input maps from text descriptor to finished load result: lookup tables, descriptor
 * parsing, UDIM handling, size choice and the state of a slot. The fixture tests write small real
 * images into a scratch folder, build descriptors around their paths, and look at the jobs that
 * come back or at the log text. Where decoded pixels matter, a test calls loadResource on a map,
 * waits for its jobs on the main queue and only then reads the job's image. The slot and table
 * tests need no files and set the fields by hand.
 */
#include "texproject/InputMap.h"

#include "core/FileSystem.h"
#include "core/JobQueue.h"
#include "core/StreamTestFolder_test.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qorv {
namespace {

using testing::LogCapture;

// Counts how often a phrase occurs, so a test can ask for exactly one warning, which a plain
// contains check cannot. The search resumes one character after each hit, so overlapping hits
// would count too.
int countInputMapLogHits(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Gives each test a folder of its own for image files. mRoot ends in a slash, so file names are
// appended to it directly.
class InputMapFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test writes below an
        // empty root path.
        ASSERT_FALSE(mFolder.path().empty());
        mRoot = mFolder.path() + "/maps/";
        FileSystem::createFolder(mRoot.c_str());
    }
    // The name may contain a subfolder, but the caller must have created it first. EXPECT is used
    // because the ASSERT macros return without a value and so do not compile in a function that
    // returns a string.
    std::string writeMap(const std::string& name, uint32_t size = 8)
    {
        const std::string path = mRoot + name;
        EXPECT_TRUE(ImageLoader::writeFile(testing::makeImage(size, size, ImageFormat::BGRA8).get(), path.c_str()));
        return path;
    }
    // A null job becomes 9999, so it shows up as a mismatch instead of crashing the comparison.
    // The set merges equal numbers, so a caller that cares about duplicates has to check the list
    // size as well.
    static std::set<uint32_t> udimsOf(const InputMapJobList& jobs)
    {
        std::set<uint32_t> out;
        for (const auto& job : jobs)
            out.insert(job ? job->udim : 9999);
        return out;
    }

    testing::StreamTestFolder mFolder;
    std::string mRoot;
};

TEST(InputMapNames, TablesAndOutOfRangeIds)
{
    // One row holds what the four lookups give for the same id. Id 19 shows that they are
    // independent: its display name is the invalid one, yet its define and short name are still
    // there.
    struct Row {
        uint32_t id;
        const char* name;
        const char* define;
        const char* shortName;
        uint32_t category;
    } rows[] = {
        {0, "AO", "INPUT_AO", "ao", 2},
        {1, "Curvature", "INPUT_CURVATURE", "curv", 0},
        {5, "Generic", "INPUT_GENERIC", "generic", 4},
        {15, "Material ID", "INPUT_MATERIAL_ID", "matid", 1},
        {19, "Invalid Input Enum", "INPUT_ALBEDO_METAL_DEPRECATED", "albmetdp", 4},
        {25, "Anisotropic Dir.", "INPUT_ANISO_DIR", "anisodir", 2},
        {29, "Glint Roughness", "INPUT_GLINT_ROUGHNESS", "glrough", 2},
        {30, "Invalid Input Enum", "INPUT_MAP_MAX_ENUM", "maxenum", 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_STREQ(getInputMapName(r.id), r.name);
        EXPECT_STREQ(getInputMapDefineName(r.id), r.define);
        EXPECT_STREQ(getInputMapShortName(r.id), r.shortName);
        EXPECT_EQ(getInputMapCategory(r.id), r.category);
    }
    // Id 31 is one past the last row. Name and category answer as they do for 30, while the define
    // becomes an empty string; EXPECT_STREQ would fail on a null pointer here.
    EXPECT_STREQ(getInputMapName(31), "Invalid Input Enum");
    EXPECT_EQ(getInputMapCategory(31), 5u);
    EXPECT_STREQ(getInputMapDefineName(31), "");
    EXPECT_STREQ(getInputCategoryName(3), "Standard");
    EXPECT_STREQ(getInputCategoryName(5), "");
}

TEST_F(InputMapFiles, LegacyPathAndMissingFiles)
{
    const std::string path = writeMap("ao.png");
    {
        LogCapture log(false);
        SmartReference<InputMapLoadJob> job = InputMap::jobFromDesc(path.c_str(), rux::TextureDesc(), 0, true);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->path, path);
        EXPECT_TRUE(log.contains("Parsing legacy input map string without @Tex tags"));
    }
    // Both forms name a file that was never written. Each must give a null job and an error, and
    // the expected fragment differs because the two forms are reported with different messages.
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"plain path", mRoot + "gone.png", "gone.png' not found"},
        {"tagged", "@Tex file \"" + mRoot + "gone.png\" @EndTex", "Input map file '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture errors;
        EXPECT_FALSE(InputMap::jobFromDesc(c.text.c_str(), rux::TextureDesc(), 0, true));
        EXPECT_TRUE(errors.contains(c.error)) << errors.text();
    }
    // The absolute name is the fallback of a relative one that is not there.
    const std::string text = "@Tex file \"nowhere/ao.png\" fileFull \"" + path + "\" udim 1003 @EndTex";
    SmartReference<InputMapLoadJob> job = InputMap::jobFromDesc(text.c_str(), rux::TextureDesc(), 0, true);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->path, path);
    // The number can only come from the udim tag, since the file is called ao.png and has no
    // digits in its name.
    EXPECT_EQ(job->udim, 1003u);
}

TEST_F(InputMapFiles, TexSetKeepsTheLaterOfTwoEqualUDIMs)
{
    const std::string a = writeMap("a.png"), b = writeMap("b.png"), c = writeMap("c.png");
    // The entries are a at 1002, b at 1002, then c and a without a number. Four entries with one
    // clash leave three jobs, and b takes the first place in the list, where a stood.
    const std::string text = "@TexSet\n@Tex file \"" + a + "\" udim 1002 @EndTex\n@Tex file \"" + b +
                             "\" udim 1002 @EndTex\n@Tex file \"" + c + "\" @EndTex\n@Tex file \"" + a +
                             "\" @EndTex\n@EndTexSet\n";
    LogCapture log(false);
    InputMapJobList jobs = InputMap::jobsFromStringDesc(text.c_str(), rux::TextureDesc(), 4, true);
    // The size check is fatal because the lines below index the list.
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0]->path, b);
    EXPECT_EQ(jobs[0]->udim, 1002u);
    EXPECT_EQ(jobs[1]->path, c);  // entries without "udim" are never merged
    EXPECT_EQ(jobs[2]->path, a);
    EXPECT_EQ(countInputMapLogHits(log.text(), "several textures share the same UDIM Index 1002"), 1);
}

TEST_F(InputMapFiles, PatternFallsBackToTheAbsoluteKey)
{
    // The subfolder has to exist before writeMap puts files into it.
    FileSystem::createFolder((mRoot + "set").c_str());
    writeMap("set/rough.1001.png");
    writeMap("set/rough.1012.png");
    writeMap("set/other.1002.png");
    // The folder "moved" is never created, so this pattern matches nothing on disk.
    const std::string gone = mFolder.path() + "/moved/rough.****.png";
    struct Case {
        const char* what;
        std::string pattern, patternAbs;
        // Two matches are expected, 1001 and 1012, because other.1002.png differs from the pattern
        // before the number.
        size_t jobs;
    } cases[] = {
        {"pattern", mRoot + "set/rough.****.png", "", 2},
        {"second path", gone, mRoot + "set/rough.****.png", 2},
        {"none exists", gone, gone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "@TexSet\n@Pattern pattern \"" + c.pattern + "\" patternAbs \"" + c.patternAbs +
                                 "\" srgb 0 @EndPattern\n@EndTexSet\n";
        InputMapJobList jobs = InputMap::jobsFromStringDesc(text.c_str(), rux::TextureDesc(), 4, true);
        // When neither pattern matches, the list is empty and the loop below checks nothing, so
        // the count is the whole test for that row.
        EXPECT_EQ(jobs.size(), c.jobs);
        for (const auto& job : jobs)
            EXPECT_NE(job->path.find("rough.10"), std::string::npos);
    }
}

TEST_F(InputMapFiles, UDIMSiblingsOnDiskLoadOnlyOnTheProjectsTiles)
{
    const std::string first = writeMap("normal.1001.png");
    writeMap("normal.1002.png");
    writeMap("normal.1003.png");  // the project has no such tile
    LayerProject project;
    project.options.tmode = LayerProject::kTileModeUDIM;
    // Tile {0, 0} is UDIM 1001 and {1, 0} is 1002, so the file for 1003 has no tile to go to.
    for (UDIMTile tile : {UDIMTile{0, 0}, UDIMTile{1, 0}}) {
        PaintingTileDesc desc;
        desc.tile = tile;
        desc.width = desc.height = 64;
        project.options.tiles.push_back(desc);
    }
    project.buildPaintingTiles();
    InputMap map;
    map.project = &project;
    map.enabled = map.shown = true;
    map.resourceKey.path = first;
    // The descriptor names 1001 alone. The job for 1002 can therefore only come from looking for
    // sibling files on disk.
    map.resourceKey.descriptor = "@TexSet\n@Tex file \"" + first + "\" udim 1001 @EndTex\n@EndTexSet\n";
    map.loadResource(false);
    ASSERT_EQ(map.loadJobs.size(), 2u);
    EXPECT_EQ(udimsOf(map.loadJobs), (std::set<uint32_t>{1001, 1002}));
    EXPECT_TRUE(map.hasTextureSet());
    // The images are decoded with their mips on the workers; the results take the
    // tiles and the files' times.
    for (auto& job : map.loadJobs)
        JobQueue::Main.wait(job.get());
    for (auto& job : map.loadJobs) {
        ASSERT_TRUE(job->image);
        EXPECT_EQ(job->image->getMipCount(), 4u);  // 8, 4, 2, 1
        InputMapLoadJobResult result = InputMapLoadJobResult::fromJob(*job, map);
        EXPECT_EQ(result.udim, job->udim);
        EXPECT_TRUE(result.dirty);
        EXPECT_EQ(result.modificationTime, TextureResource::fileModificationTime(job->path.c_str()));
    }
    // A second call while jobs are pending submits nothing new.
    map.loadResource(false);
    // The jobs have been waited for, but nothing has taken them out of the list, so they still
    // count as pending.
    EXPECT_EQ(map.loadJobs.size(), 2u);
}

TEST_F(InputMapFiles, ResultTilesComeFromTheFileNameOrTheSingleSet)
{
    const std::string tiled = writeMap("height.1012.png"), plain = writeMap("height.png");
    // The first project keeps its default tile mode and serves as the single set; the second is
    // switched to UDIM and has no tiles.
    LayerProject single, udim;
    udim.options.tmode = LayerProject::kTileModeUDIM;
    struct Case {
        const char* what;
        std::string path;
        LayerProject* project;
        // The number in the file name gives 1012. Without one, the single set falls back to 1001,
        // while a UDIM project gets 0, meaning that no tile is known.
        uint32_t udim;
    } cases[] = {
        {"name", tiled, &udim, 1012}, {"single set", plain, &single, 1001}, {"unknown in UDIM", plain, &udim, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputMap slot;
        slot.project = c.project;
        // The job is made without a project; the slot passed to fromJob supplies it, and so
        // decides the fallback.
        SmartReference<InputMapLoadJob> job = InputMap::jobFromFile(c.path.c_str(), rux::TextureDesc(), 0);
        ASSERT_TRUE(job);
        EXPECT_EQ(InputMapLoadJobResult::fromJob(*job, slot).udim, c.udim);
    }
    EXPECT_FALSE(InputMap::jobFromFile((mRoot + "none.png").c_str(), rux::TextureDesc(), 0));
}

TEST(InputMapSizing, TargetAndFitRows)
{
    struct Case {
        const char* what;
        uint32_t image, lod, tile;  // tile 0: single set, target is `lod`-shifted project size 256
        // Expected side of the square result. In the UDIM rows, 4096 at level 1 would be 2048 but
        // ends at the tile's 1024, while 512 at level 1 gives 256. In the single rows, 1024 comes
        // down to 256, but 1000 keeps its full size.
        uint32_t made;
    } cases[] = {
        {"UDIM 4096 on 1024 at level 1", 4096, 1, 1024, 1024},
        {"UDIM 2048 on 1024 at level 0", 2048, 0, 1024, 1024},
        {"UDIM 512 on 1024 at level 1", 512, 1, 1024, 256},
        {"single 1000 on 256", 1000, 0, 0, 1000},
        {"single 128 on 256", 128, 0, 0, 128},
        {"single 1024 on 256", 1024, 0, 0, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The single-set target is 256 shifted by the level; rows with a tile size replace it with
        // tileTarget's answer.
        std::pair<uint32_t, uint32_t> target{256u >> c.lod, 256u >> c.lod};
        if (c.tile)
            target = InputMapSizing::tileTarget(c.image, c.image, c.lod, c.tile, c.tile);
        const auto made = InputMapSizing::fit(target.first, target.second, c.image, c.image);
        EXPECT_EQ(made.first, c.made);
        EXPECT_EQ(made.second, c.made);
    }
    // A wide image meets the target on one side.
    EXPECT_EQ(InputMapSizing::fit(64, 64, 256, 64), (std::pair<uint32_t, uint32_t>{64, 16}));
    // The width is already 1, and the expected height is 2, one halving of 4.
    EXPECT_EQ(InputMapSizing::fit(1, 1, 1, 4), (std::pair<uint32_t, uint32_t>{1, 2}));
}

TEST(InputMapSlot, ValidityHashesAndClearing)
{
    SmartReference<TextureResource> texture(new TextureResource());
    // UDIM 1002 is tile {1, 0}, the tile asked for below.
    texture->setTile(1002);
    InputMap map;
    map.id = INPUT_NORMAL;
    map.shown = true;
    map.textureSet = TextureResourceSet::create();
    ASSERT_TRUE(map.textureSet->setEntry(texture, 1002));
    map.resourceKey.path = "/maps/normal.1002.png";
    map.resourceKey.flags = 5;
    EXPECT_FALSE(map.valid({1, 0}));  // disabled
    // getLoadedMap finds the texture although the slot is disabled; the enabled flag matters to
    // valid.
    EXPECT_TRUE(map.getLoadedMap({1, 0}));
    map.enabled = true;
    EXPECT_TRUE(map.valid({1, 0}));
    EXPECT_FALSE(map.valid({0, 0}));
    EXPECT_EQ(map.getValidTexture({1, 0}), texture.get());

    InputMap other(map);
    EXPECT_EQ(other.getTileHash({1, 0}), map.getTileHash({1, 0}));
    // Handedness is part of the tile hash, so flipping it on a copy must change the hash although
    // the texture is the same.
    other.leftHanded = true;
    EXPECT_NE(other.getTileHash({1, 0}), map.getTileHash({1, 0}));

    map.clearMap();
    EXPECT_FALSE(map.textureSet);
    EXPECT_TRUE(map.resourceKey.path.empty());
    EXPECT_EQ(map.resourceKey.flags, 0u);
    EXPECT_EQ(map.resourceKey.setHash, InputMap::kHashStart);
    // Clearing drops the texture set and the resource key but leaves the slot's id and its two
    // switches alone.
    EXPECT_EQ(map.id, uint32_t(INPUT_NORMAL));
    EXPECT_TRUE(map.enabled && map.shown);
    EXPECT_TRUE(map.isGenerated());
    EXPECT_FALSE(map.hasTextureSet());
    // 1012 - 1001 = 11, which is column 11 % 10 = 1 and row 11 / 10 = 1. Zero means no number and
    // maps to the first tile.
    EXPECT_EQ(InputMap::tileOfUDIM(1012), (UDIMTile{1, 1}));
    EXPECT_EQ(InputMap::tileOfUDIM(0), (UDIMTile{0, 0}));
}

// A sync point's result of the frame being recorded makes its tile valid (the set may
// have no texture there yet, and then there is none to hand out); copies share it and
// clearing the map lets it go.
TEST(InputMapSlot, SyncAttachmentsStandInForTheirTiles)
{
    // Returns no texture on purpose: the attachment's presence alone has to make the tile valid.
    struct FrameResult : InputMapAttachment {
        const rux::Texture* getTexture() const override { return nullptr; }
    };
    SmartReference<InputMapAttachment> written(new FrameResult());
    InputMap map;
    map.id = INPUT_CURVATURE;
    map.enabled = true;
    EXPECT_FALSE(map.valid({1, 0}));
    map.syncAttachments[UDIMTile{1, 0}] = written;
    EXPECT_TRUE(map.valid({1, 0}));
    EXPECT_FALSE(map.valid({0, 0}));
    EXPECT_EQ(map.getSyncAttachment({1, 0}), written.get());
    EXPECT_EQ(map.getSyncAttachment({0, 0}), nullptr);
    EXPECT_EQ(map.getValidTexture({1, 0}), nullptr) << "no set: nothing to hand out";
    map.enabled = false;
    EXPECT_FALSE(map.valid({1, 0})) << "a disabled slot is never valid";
    map.enabled = true;

    InputMap copy(map);
    EXPECT_EQ(copy.getSyncAttachment({1, 0}), written.get());
    map.clearMap();
    EXPECT_TRUE(map.syncAttachments.empty());
    EXPECT_FALSE(map.valid({1, 0}));
    // Before clearMap there were three holders: the test, the map and the copy.
    EXPECT_EQ(written->refCount, 2) << "held by the copy and the test";
}

TEST_F(InputMapFiles, ReuseHandsTheKeptImagesToTheNewJobs)
{
    const std::string path = writeMap("thick.png");
    LayerProject project;
    InputMap map;
    map.project = &project;
    map.resourceKey.path = path;
    map.resourceKey.descriptor = "@Tex file \"" + path + "\" @EndTex";
    InputMapLoadJobResult kept;
    // The kept image is 2 x 2 while the file on disk is 8 x 8, so a job that read the file would
    // hold a different image.
    kept.image = testing::makeImage(2, 2, ImageFormat::BGRA8);
    map.loadResults.push_back(kept);
    // Passing true asks for reuse; the kept results move into the new jobs, which is why the
    // result list is empty afterwards.
    map.loadResource(true);
    ASSERT_EQ(map.loadJobs.size(), 1u);
    JobQueue::Main.wait(map.loadJobs[0].get());
    // The job skipped reading: it still holds the kept 2 x 2 image.
    EXPECT_EQ(map.loadJobs[0]->image.get(), kept.image.get());
    EXPECT_TRUE(map.loadResults.empty());
    // Flag 4 is added to every load from a descriptor.
    EXPECT_EQ(map.loadJobs[0]->flags & 4u, 4u);
}

}  // namespace
}  // namespace qorv
