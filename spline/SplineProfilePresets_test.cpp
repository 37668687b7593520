/*
 * Exercises the preset store against real files in a temporary program folder. The fixture points
 * both the program folder and the per-user data folder into that temporary place, then puts the
 * old settings back and removes the files. Tests save or plant files, call the store and look at
 * both its answer and what is left on disk. The last test needs no fixture, because it reads the
 * shipped profiles from the source tree.
 */
#include "spline/SplineProfilePresets.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/JSONObject.h"
#include "spline/ContourData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace qorv {
namespace {

namespace presets = SplineProfilePresets;

// A program folder of its own with a shipped preset, restored afterwards; the user's
// folder is the test process's own per-user folder.
struct PresetFolders {
    // The settings changed here belong to the whole process, so two of these objects must not
    // overlap in time.
    PresetFolders()
    {
        const char* home = std::getenv("HOME");
        std::string pattern = std::string(home && *home ? home : "/tmp") + "/presets-XXXXXX";
        // mkdtemp replaces the X characters inside the buffer, so it needs the string's own
        // writable data.
        if (mkdtemp(pattern.data()))
            app = pattern;
        // Has to be read before the next line replaces it.
        saved = FileSystem::getAppDirectory();
        FileSystem::setAppDirectory(app.c_str());
        write(app + "/data/splineProfile/Default.json", profile(0.5f).toJSON(JSONObject()).toString());
        write(app + "/data/splineProfile/Round.json", profile(0.25f).toJSON(JSONObject()).toString());
        // The user's folder inside this test's own folder, whoever runs the test.
        hadDataHome = std::getenv("XDG_DATA_HOME") != nullptr;
        // The value is copied because setenv may invalidate the pointer from getenv. The separate
        // flag tells an unset variable from an empty one, so the destructor can unset it again.
        if (hadDataHome)
            savedDataHome = std::getenv("XDG_DATA_HOME");
        setenv("XDG_DATA_HOME", (app + "/userdata").c_str(), 1);
        // Asked for only after the variable is set, so that the path lies in the temporary folder.
        // This names the folder without creating it; save or write does that later.
        presets::userFolder(user);
    }
    ~PresetFolders()
    {
        FileSystem::setAppDirectory(saved.c_str());
        if (hadDataHome)
            setenv("XDG_DATA_HOME", savedDataHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        // The overload with an error code reports failure without throwing, which matters in a
        // destructor.
        std::filesystem::remove_all(app, ec);
    }
    static void write(const std::string& file, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // write returns.
        std::ofstream(file) << text;
    }
    // Builds a two-point profile whose end height serves as a marker: reading it back tells which
    // file a spline came from.
    static BezierSpline profile(float height)
    {
        BezierSpline spline;
        spline.vertices.push_back({vec2(0.0f, 0.0f), vec2(), vec2(0.1f, 0.0f), true, true});
        spline.vertices.push_back({vec2(1.0f, height), vec2(-0.1f, 0.0f), vec2(), true, true});
        return spline;
    }
    std::string app, user, saved, savedDataHome;
    bool hadDataHome = false;
};

TEST(SplineProfilePresets, OnlyPlainNamesBecomeFilesInTheUsersFolder)
{
    PresetFolders folders;
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {{"My Profile", true}, {"Bump 2", true}, {"../../x", false}, {"a/b", false}, {"\x01", false},
                 {".hidden", false}, {"", false},        {"a\\b", false},    {"..", false},   {"tab\there", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(presets::nameIsSafe(c.name), c.safe) << c.name;
        const std::string path = presets::userPresetPath(c.name);
        EXPECT_EQ(path.empty(), !c.safe) << c.name;
        // Saving is tried with the refused names too, so the file count below would reveal a
        // refusal that still wrote something.
        EXPECT_EQ(presets::save(c.name, PresetFolders::profile(0.3f)), c.safe) << c.name;
        if (c.safe) {
            // getDirectoryOf keeps the trailing slash, hence the one added here.
            EXPECT_EQ(FileSystem::getDirectoryOf(path.c_str()), folders.user + "/");
        }
    }
    // Nothing was written anywhere but the two plain names.
    std::vector<std::string> files;
    ASSERT_TRUE(FileSystem::listDirectory(files, folders.user.c_str(), {}));
    EXPECT_EQ(files.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(folders.app + "/x.json"));
}

TEST(SplineProfilePresets, SavedPresetsListBesideShippedOnesAndHideTheirNamesakes)
{
    PresetFolders folders;
    ASSERT_TRUE(presets::save("My Profile", PresetFolders::profile(0.3f)));
    // The stored form is the profile's JSON.
    const JSONObject stored(presets::userPresetPath("My Profile").c_str());
    ASSERT_TRUE(stored.isValid());
    EXPECT_TRUE(stored.getObject("points").isArray());
    EXPECT_EQ(stored.getObject("points").getChildCount(), 2);
    bool mirrored = false;
    // Only the presence of the key is tested, not its value.
    EXPECT_TRUE(stored.get("mirrored", mirrored));
    EXPECT_TRUE(presets::userPresetExists("my profile"));
    EXPECT_FALSE(presets::userPresetExists("Other"));

    std::vector<presets::Entry> list = presets::list();
    // Two shipped presets and one saved one. Their keys sort as DEFAULT, MY PROFILE, ROUND, which
    // fixes the indices used below; the assertion guards those accesses.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Default");
    EXPECT_FALSE(list[0].deletable);
    EXPECT_EQ(list[1].name, "My Profile");
    EXPECT_TRUE(list[1].deletable);
    EXPECT_EQ(list[2].name, "Round");

    // A user "default.json" takes the shipped "Default.json"'s place.
    ASSERT_TRUE(presets::save("default", PresetFolders::profile(0.9f)));
    list = presets::list();
    // Still three, because "default" and "Default" share the key DEFAULT. The entry shows the
    // user's spelling.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "default");
    EXPECT_TRUE(list[0].deletable);
    BezierSpline read;
    ASSERT_TRUE(presets::load(list[0].path, read));
    // The shipped file has height 0.5, so 0.9 proves that the listed path leads to the user's
    // file.
    EXPECT_FLOAT_EQ(read.vertices[1].pos.y, 0.9f);
}

TEST(SplineProfilePresets, DeletionTakesOnlyTheUsersPresetFiles)
{
    PresetFolders folders;
    ASSERT_TRUE(presets::save("Mine", PresetFolders::profile(0.3f)));
    // A regular file with the right extension, so its location is the only ground for refusing it.
    const std::string outside = folders.app + "/outside.json";
    PresetFolders::write(outside, "{}");
    PresetFolders::write(folders.user + "/notes.txt", "keep");
    std::filesystem::create_directories(folders.user + "/folder.json");
    // The link has a fitting name in the right folder, but resolves to the file outside. Without
    // the assertion, a failed symlink call would turn this into another missing-file case.
    ASSERT_EQ(::symlink(outside.c_str(), (folders.user + "/link.json").c_str()), 0);
    const std::string refused[] = {folders.app + "/data/splineProfile/Default.json",
                                   outside,
                                   folders.user + "/../" + std::filesystem::path(folders.app).filename().string() +
                                       "/outside.json",
                                   folders.user + "/notes.txt",
                                   folders.user + "/folder.json",
                                   folders.user + "/link.json",
                                   folders.user + "/missing.json",
                                   ""};
    for (const std::string& path : refused)
        EXPECT_FALSE(presets::remove(path)) << path;
    // A false return alone would not show that the files survived, so each is looked up on disk.
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::exists(folders.app + "/data/splineProfile/Default.json"));
    EXPECT_TRUE(std::filesystem::exists(folders.user + "/notes.txt"));

    // The counterpart to the refusals: a real preset of the user's does get deleted.
    EXPECT_TRUE(presets::remove(presets::userPresetPath("Mine")));
    EXPECT_FALSE(presets::userPresetExists("Mine"));
}

TEST(SplineProfilePresets, UntrustedFilesApplyNothing)
{
    PresetFolders folders;
    const std::string good = folders.user + "/good.json";
    PresetFolders::write(good, PresetFolders::profile(0.4f).toJSON(JSONObject()).toString());
    const std::string large = folders.user + "/large.json";
    // The file comes to 262147 bytes against a limit of 262144, so it is turned away by size
    // before it is parsed.
    std::string padded(size_t(presets::kMaxPresetBytes) + 1, ' ');
    padded.append("{}");
    PresetFolders::write(large, padded);
    const std::string infinite = folders.user + "/infinite.json";
    // 1e999 is beyond the range of a double; the file must be refused however the parser treats
    // such a number.
    PresetFolders::write(infinite, R"({"points": [{"pos": {"x": 1e999, "y": 0}, "left": {"x": 0, "y": 0},
                                                   "right": {"x": 0, "y": 0}}]})");
    const std::string text = folders.user + "/text.json";
    PresetFolders::write(text, R"({"points": [{"pos": {"x": 0, "y": "a"}, "left": {"x": 0, "y": 0},
                                               "right": {"x": 0, "y": 0}}]})");
    const std::string missing = folders.user + "/missing.json";
    // The point has a position but neither handle.
    PresetFolders::write(missing, R"({"points": [{"pos": {"x": 0.5, "y": 0.5}}]})");
    const std::string wrong = folders.user + "/wrong.json";
    PresetFolders::write(wrong, R"({"points": 3})");
    // A folder named like a preset: load must refuse it and list skips it, so the user's part of
    // the final count is the six files written above.
    std::filesystem::create_directories(folders.user + "/dir.json");

    // The height 0.7 occurs in none of the files, so finding it after each refusal shows that the
    // spline was left alone.
    BezierSpline spline = PresetFolders::profile(0.7f);
    for (const std::string& path :
         {large, infinite, text, missing, wrong, folders.user + "/dir.json", folders.user + "/none.json"}) {
        EXPECT_FALSE(presets::load(path, spline)) << path;
        ASSERT_EQ(spline.vertices.size(), 2u) << path;
        EXPECT_FLOAT_EQ(spline.vertices[1].pos.y, 0.7f) << path;
        // The thumbnail is made from the same path and must come out without an image.
        EXPECT_FALSE(ContourData::generateThumbnailForProfile(path, true).thumbnailImage) << path;
    }
    EXPECT_TRUE(presets::load(good, spline));
    EXPECT_FLOAT_EQ(spline.vertices[1].pos.y, 0.4f);
    // Bad files are still listed, so the user sees and can remove them.
    EXPECT_EQ(presets::list().size(), 2u + 6u);
}

} // namespace
} // namespace qorv

namespace qorv {
namespace {

// Every profile the program ships reads as a profile under a name the store accepts:
// points left to right across [0, 1], heights in [0, 1], every number finite.
TEST(SplineProfilePresets, EveryShippedProfileReadsAsAProfile)
{
    const std::string folder = std::string(BEZIER_TEST_SOURCE_DIR) + "/data/splineProfile";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string path = entry.path().string();
        ASSERT_EQ(entry.path().extension(), ".json") << path;
        EXPECT_TRUE(SplineProfilePresets::nameIsSafe(entry.path().stem().string())) << path;
        BezierSpline profile;
        ASSERT_TRUE(SplineProfilePresets::load(path, profile)) << path;
        ASSERT_GE(profile.vertices.size(), 2u) << path;
        // Starts below zero so that a first point at 0 passes the strict comparison. A NaN
        // coordinate fails these checks too, since comparisons with it are false.
        float lastX = -1.0f;
        for (const auto& v : profile.vertices) {
            EXPECT_GT(v.pos.x, lastX) << path;
            lastX = v.pos.x;
            EXPECT_GE(v.pos.y, 0.0f) << path;
            EXPECT_LE(v.pos.y, 1.0f) << path;
        }
        EXPECT_EQ(profile.vertices.front().pos.x, 0.0f) << path;
        EXPECT_EQ(profile.vertices.back().pos.x, 1.0f) << path;
        ++count;
    }
    // Without a minimum, an empty folder would pass the test with the loop never entered.
    EXPECT_GE(count, 5);
}

}  // namespace
}  // namespace qorv
