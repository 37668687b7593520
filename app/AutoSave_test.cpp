/*
 * Drives the auto-save system through a real editor and real files in a temporary per-user folder,
 * and judges it mostly by which file names remain afterwards. Time is not waited for: tests move
 * nextSaveTime into the past or give files chosen modification times, so that due copies and the
 * oldest copy are known in advance. The tests go from name parsing and scheduling through
 * numbering, the count and size limits and the lock file's bytes to the recovery offer and the
 * choice of folder. Most call generateAutoSave() directly, while the scheduling tests step
 * update() tick by tick.
 */
#include "app/AutoSave.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "scene/Editor.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>

namespace qorv {
namespace {

namespace fs = std::filesystem;

// Each test gets a per-user folder of its own (tests of this binary may run in
// parallel, and the lock file lives in the per-user folder), default auto-save
// preferences pointing into it, and a published editor with an unsaved scene.
class AutoSaveTest : public ::testing::Test {
protected:
    // The order matters: the environment variable must name the new root before the editor is
    // built, and the preferences must be reset before the folder is set, or the reset would
    // discard it.
    void SetUp() override
    {
        const char* base = std::getenv("XDG_DATA_HOME");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/autosave-XXXXXX";
        // When several tests run in one process, XDG_DATA_HOME still names the previous test's
        // root, which TearDown() deleted, so the parent has to be created again.
        fs::create_directories(fs::path(pattern).parent_path());
        // mkdtemp() writes the generated name over the trailing X characters, so it needs a
        // writable, null-terminated buffer.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        mRoot = buffer.data();
        setenv("XDG_DATA_HOME", mRoot.c_str(), 1);
        mUserFolder = mRoot + "/" + FileSystem::AppDirectoryName;
        fs::create_directories(mUserFolder);
        mFolder = mRoot + "/backups";
        fs::create_directories(mFolder);

        Preferences::Global.reset();
        Preferences::Global.autoSaveLocation = mFolder;
        WindowSystem::setHeadless(true);
        mEditor = std::make_unique<Editor>();
        Editor::Main = mEditor.get();
        mEditor->init(3);
    }

    void TearDown() override
    {
        // The editor goes first, while its folder still exists, because destroying its auto-save
        // system deletes the lock file there.
        mEditor.reset();
        Editor::Main = nullptr;
        // With an error code, remove_all() reports a failure there instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(mRoot, ec);
    }

    AutoSaveSystem& system() { return *mEditor->getAutoSaveSystem(); }

    // A file of `megabytes` (sparse) with the given modification time (seconds since 1970).
    void makeFile(const std::string& name, uint64_t megabytes, int64_t seconds, const std::string& folder = "")
    {
        const fs::path path = fs::path(folder.empty() ? mFolder : folder) / name;
        { std::ofstream(path.string(), std::ios::binary).put('x'); }
        // A size of 0 gives a file of one byte, which counts as 0 whole megabytes. The time is set
        // last because resizing would change it.
        fs::resize_file(path, megabytes ? megabytes << 20 : 1);
        setTime(path.string(), seconds);
    }

    static void setTime(const std::string& path, int64_t seconds)
    {
        // The first entry is the access time and the second the modification time; pruning
        // compares the second.
        const timespec times[2] = {{(time_t)seconds, 0}, {(time_t)seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    // A set makes the comparisons independent of the order in which the directory is listed.
    std::set<std::string> files(const std::string& folder = "") const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.empty() ? mFolder : folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Spelled out instead of taken from getLockfilePath(), so the tests also pin down the file's
    // place and name.
    std::string lockPath() const { return mUserFolder + "/lantrix.lock"; }

    static std::vector<uint8_t> readBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    std::string mRoot, mUserFolder, mFolder;
    std::unique_ptr<Editor> mEditor;
};

int64_t nowSeconds() { return Timer::now() / 1000000; }

TEST(AutoSaveNames, CopyNamesAreRecognisedExactly)
{
    // Refused names carry an empty base and 0 as fillers that are not compared. Leading zeros
    // count as digits but not towards the value, so "0042" passes the three-digit rule and yields
    // 42.
    struct Case {
        const char* name;
        bool copy;
        const char* base;
        uint32_t number;
    };
    const Case cases[] = {
        {"Untitled_001.lqscene", true, "Untitled", 1},
        {"wall_final_004.lqscene", true, "wall_final", 4},
        {"wall_1000.lqscene", true, "wall", 1000},
        {"scene_0042.lqscene", true, "scene", 42},
        {"scene_12.lqscene", false, "", 0},          // two digits: a user's name
        {"scene_v2.lqscene", false, "", 0},
        {"scene_001a.lqscene", false, "", 0},
        {"scene_001.lqscene.bak", false, "", 0},
        {"scene_001.LQSCENE", false, "", 0},
        {"_001.lqscene", false, "", 0},
        {"scene.lqscene", false, "", 0},
        {"scene_4294967295.lqscene", false, "", 0},  // the next number would not fit
        {"scene_99999999999999999999.lqscene", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string base;
        uint32_t number = 0;
        EXPECT_EQ(AutoSaveSystem::parseCopyName(c.name, &base, &number), c.copy);
        if (c.copy) {
            EXPECT_EQ(base, c.base);
            EXPECT_EQ(number, c.number);
        }
    }
}

// Walks the states in order: off, queued, saving, done, and off again when the preference is
// cleared. Each update() call is one tick.
TEST_F(AutoSaveTest, FirstChangeSchedulesAndTheCopyFollowsOneTickAfterItIsDue)
{
    AutoSaveSystem& autoSave = system();
    autoSave.update(0);  // unchanged scene
    EXPECT_EQ(autoSave.state, AutoSaveSystem::StateOff);
    EXPECT_EQ(autoSave.getAutoSaveTime(), -1);

    mEditor->forceHistory();
    autoSave.update(mEditor->getChangeCount());
    EXPECT_TRUE(autoSave.getAutoSaveQueued());
    // The expected 120 seconds are the default delay of 2 minutes; the tolerance of 2 absorbs the
    // clock moving between the calls.
    EXPECT_NEAR((double)autoSave.nextSaveTime, (double)(nowSeconds() + 120), 2.0);
    const int64_t due = autoSave.nextSaveTime;

    // Further changes do not push the due time back.
    mEditor->forceHistory();
    autoSave.update(mEditor->getChangeCount());
    EXPECT_EQ(autoSave.nextSaveTime, due);

    // Moves the due time into the past instead of waiting. The remaining time is then reported as
    // 0, since -1 is kept for nothing being scheduled.
    autoSave.nextSaveTime = nowSeconds() - 5;
    EXPECT_EQ(autoSave.getAutoSaveTime(), 0);
    autoSave.update(mEditor->getChangeCount());
    EXPECT_TRUE(autoSave.getAutoSaving());
    // The tick that finds the copy due just changes the state; no file may exist yet.
    EXPECT_TRUE(files().empty());

    autoSave.update(mEditor->getChangeCount());
    EXPECT_TRUE(autoSave.getAutoSaveComplete());
    EXPECT_EQ(files(), std::set<std::string>{"Untitled_001.lqscene"});
    // Two forced history steps give a change count of 2, which the finished copy now covers.
    EXPECT_EQ(autoSave.savedChangeCount, 2);
    EXPECT_EQ(autoSave.nextSaveTime, 0);

    // Nothing new: nothing happens.
    autoSave.update(mEditor->getChangeCount());
    EXPECT_TRUE(autoSave.getAutoSaveComplete());

    Preferences::Global.autoSaves = false;
    // The count is raised by one so that there is a new change, which must not be scheduled while
    // auto-saves are off.
    autoSave.update(mEditor->getChangeCount() + 1);
    EXPECT_EQ(autoSave.state, AutoSaveSystem::StateOff);
    EXPECT_FALSE(autoSave.getAutoSaveEnabled());
}

TEST_F(AutoSaveTest, ResetCancelsOrReschedulesByState)
{
    AutoSaveSystem& autoSave = system();
    // A queued system is rescheduled from now.
    autoSave.update(1);
    // A due time long past, so a value near now + 120 shows that it was computed afresh.
    autoSave.nextSaveTime = 5;
    autoSave.resetAutoSaveTime(false);
    EXPECT_TRUE(autoSave.getAutoSaveQueued());
    EXPECT_NEAR((double)autoSave.nextSaveTime, (double)(nowSeconds() + 120), 2.0);

    // Any other state cancels.
    autoSave.state = AutoSaveSystem::StateDone;
    autoSave.resetAutoSaveTime(false);
    EXPECT_EQ(autoSave.state, AutoSaveSystem::StateOff);
    EXPECT_EQ(autoSave.nextSaveTime, 0);

    // A normal save cancels and forgets the counts.
    autoSave.update(7);
    autoSave.resetAutoSaveTime(true);
    EXPECT_EQ(autoSave.state, AutoSaveSystem::StateOff);
    EXPECT_EQ(autoSave.changeCount, 0);
    EXPECT_EQ(autoSave.savedChangeCount, 0);

    // Saving under the scene's own path goes through the same reset.
    mEditor->forceHistory();
    autoSave.update(mEditor->getChangeCount());
    ASSERT_TRUE(mEditor->writeScene((mRoot + "/mine.lqscene").c_str(), Editor::WriteOwnPath, false));
    EXPECT_EQ(autoSave.state, AutoSaveSystem::StateOff);
    EXPECT_EQ(mEditor->getChangeCount(), 0);
    // Both counts are 0 after the save, so this tick sees no change and must not queue anything.
    autoSave.update(mEditor->getChangeCount());
    EXPECT_EQ(autoSave.state, AutoSaveSystem::StateOff);
}

// Covers the truncation and the floor of one second: 0.03 minutes is 1.8 seconds and gives 1,
// while 0.05 minutes gives 3. Negative, NaN and infinite settings also end at 1.
TEST_F(AutoSaveTest, DelayIsWholeSecondsAndNeverBelowOne)
{
    const struct {
        float minutes;
        int64_t seconds;
    } cases[] = {{0.0f, 1}, {0.01f, 1}, {0.03f, 1}, {0.05f, 3}, {2.0f, 120}, {-4.0f, 1}, {NAN, 1}, {INFINITY, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        Preferences::Global.autoSaveDuration = c.minutes;
        AutoSaveSystem autoSave;
        // Set by hand, because resetAutoSaveTime(false) cancels in any state but this one.
        autoSave.state = AutoSaveSystem::StateQueued;
        const int64_t before = nowSeconds();
        autoSave.resetAutoSaveTime(false);
        const int64_t delay = autoSave.nextSaveTime - before;
        EXPECT_GE(delay, c.seconds);
        // The clock may pass into the next second between reading before and the call, hence the
        // one second of slack.
        EXPECT_LE(delay, c.seconds + 1);
    }
}

// queueAutoSave() stores the complement of the count, here -1 for 0, so update(0) does not stop at
// its test for unchanged scenes.
TEST_F(AutoSaveTest, QueuedCopyIsWrittenAtTheNextUpdateEvenWithoutChanges)
{
    AutoSaveSystem& autoSave = system();
    autoSave.queueAutoSave();
    EXPECT_TRUE(autoSave.getAutoSaving());
    autoSave.update(0);
    EXPECT_TRUE(autoSave.getAutoSaveComplete());
    EXPECT_EQ(files(), std::set<std::string>{"Untitled_001.lqscene"});
}

TEST_F(AutoSaveTest, NumbersContinueAboveTheHighestCopyOfTheSameScene)
{
    struct Case {
        std::vector<std::string> present;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "wall_final_001.lqscene"},
        {{"wall_final_007.lqscene", "wall_final_003.lqscene"}, "wall_final_008.lqscene"},
        {{"wall_final_999.lqscene"}, "wall_final_1000.lqscene"},
        // Other scenes' copies and the user's own files do not count.
        {{"wall_002.lqscene", "wall_final_v9.lqscene", "wall_final_55.lqscene", "wall_final.lqscene"},
         "wall_final_001.lqscene"},
    };
    // Switches the count limit off so that nothing is deleted and each folder ends with exactly
    // one file more.
    Preferences::Global.autoSaveMaxCount = 0;
    // Only the base name matters here: copies go to the shared folder, so the scene's own
    // directory need not exist.
    mEditor->getScene()->setPath("/somewhere/wall_final.lqscene");
    for (const Case& c : cases) {
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        for (const std::string& name : c.present)
            makeFile(name, 0, 1000);
        system().generateAutoSave();
        SCOPED_TRACE(c.expected);
        EXPECT_TRUE(files().count(c.expected));
        EXPECT_EQ(files().size(), c.present.size() + 1);
    }
}

// With ten copies and a limit of 10, one goes before the write: nine old ones, the new one and
// three unrelated files make 13. The unrelated files have older times, so picking by age alone
// would delete them first.
TEST_F(AutoSaveTest, CountLimitRemovesTheOldestCopiesOfThisSceneOnly)
{
    mEditor->getScene()->setPath("/somewhere/wall_final.lqscene");
    Preferences::Global.autoSaveMaxCount = 10;
    // _001 to _010, _004 the oldest; copies of another scene and the user's files are older still.
    for (int i = 1; i <= 10; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "wall_final_%03d.lqscene", i);
        // Giving _004 the oldest time shows that age decides and not the number.
        makeFile(name, 0, i == 4 ? 500 : 1000 + i);
    }
    makeFile("wall_002.lqscene", 0, 10);
    makeFile("wall_final.lqscene", 0, 10);
    makeFile("wall_final_2024-draft.lqscene", 0, 10);

    system().generateAutoSave();
    std::set<std::string> left = files();
    EXPECT_FALSE(left.count("wall_final_004.lqscene"));
    EXPECT_TRUE(left.count("wall_final_011.lqscene"));
    EXPECT_TRUE(left.count("wall_002.lqscene"));
    EXPECT_TRUE(left.count("wall_final.lqscene"));
    EXPECT_TRUE(left.count("wall_final_2024-draft.lqscene"));
    EXPECT_EQ(left.size(), 13u);

    // A lower limit removes several at once, oldest first.
    Preferences::Global.autoSaveMaxCount = 3;
    system().generateAutoSave();
    left = files();
    EXPECT_TRUE(left.count("wall_final_012.lqscene"));
    EXPECT_TRUE(left.count("wall_final_011.lqscene"));
    EXPECT_TRUE(left.count("wall_final_010.lqscene"));
    EXPECT_FALSE(left.count("wall_final_009.lqscene"));
    EXPECT_EQ(left.size(), 6u);
}

// Three copies of 2 MB and a new one below 1 MB are measured against budgets around 3 MB. Where
// the budget applies, the total falls from 6 to 4 to 2, so the two oldest copies go.
TEST_F(AutoSaveTest, SizeBudgetRemovesOldestCopiesAndSparesUserFiles)
{
    struct Case {
        int32_t units;
        float size;
        size_t copiesLeft;
    };
    const Case cases[] = {
        {0, 3.0f, 2},      // 3 MB: two 2 MB copies go, one stays beside the new copy
        {1, 0.003f, 2},    // 0.003 GB = 3.072 MB, truncated to 3
        {0, 0.0f, 4},      // no budget
        {0, 100.0f, 4},
        {7, 0.003f, 2},    // an unknown unit counts as gigabytes
        {0, NAN, 4},
    };
    Preferences::Global.autoSaveMaxCount = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "units " << c.units << " size " << c.size);
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        makeFile("a_001.lqscene", 2, 100);
        makeFile("a_002.lqscene", 2, 200);
        makeFile("b_001.lqscene", 2, 300);
        // The oldest and largest file, but without the copy form: it must neither be deleted nor
        // add its 8 MB to the total.
        makeFile("my own big scene.lqscene", 8, 50);
        Preferences::Global.autoSaveUnits = c.units;
        Preferences::Global.autoSaveFolderSize = c.size;
        system().generateAutoSave();
        const std::set<std::string> left = files();
        EXPECT_TRUE(left.count("my own big scene.lqscene"));
        EXPECT_TRUE(left.count("Untitled_001.lqscene"));
        size_t copies = 0;
        for (const std::string& name : left)
            copies += AutoSaveSystem::parseCopyName(name) ? 1 : 0;
        EXPECT_EQ(copies, c.copiesLeft);
        // The newest of the three old copies is the survivor, although it belongs to another
        // scene: the budget does not look at base names.
        if (c.copiesLeft == 2) {
            EXPECT_TRUE(left.count("b_001.lqscene"));
        }
    }
    // The folder size for display counts every scene file, whole megabytes each
    // (the last case kept every copy).
    EXPECT_EQ(AutoSaveSystem::getAutoSaveFolderSize(), 8 + 3 * 2);
}

// house_001 is the oldest file and has the form of a copy, so only the check against the open
// scene's path saves it. The 1 MB budget must take house_002 instead.
TEST_F(AutoSaveTest, TheOpenSceneIsNeverPruned)
{
    // The user opened a backup as their scene; its name has the copy form.
    makeFile("house_001.lqscene", 2, 100);
    makeFile("house_002.lqscene", 2, 200);
    mEditor->getScene()->setPath((mFolder + "/house_001.lqscene").c_str());
    Preferences::Global.autoSaveUnits = 0;
    Preferences::Global.autoSaveFolderSize = 1.0f;
    system().generateAutoSave();
    const std::set<std::string> left = files();
    EXPECT_TRUE(left.count("house_001.lqscene"));
    // The base is the open file's whole stem, "house_001", so its copy carries two numbers.
    EXPECT_TRUE(left.count("house_001_001.lqscene"));
    EXPECT_FALSE(left.count("house_002.lqscene"));

    // Just house_001_001 is left to clear, as the open scene does not count as a copy.
    EXPECT_EQ(AutoSaveSystem::clearAutoSaves(), 1u);
    EXPECT_EQ(files(), std::set<std::string>{"house_001.lqscene"});
}

// Copies of any scene go. portfolio.lqscene has no number and notes_001.txt is not a scene file,
// so both stay.
TEST_F(AutoSaveTest, ClearDeletesOnlyCopies)
{
    makeFile("a_001.lqscene", 0, 100);
    makeFile("Untitled_012.lqscene", 0, 100);
    makeFile("portfolio.lqscene", 0, 100);
    makeFile("notes_001.txt", 0, 100);
    EXPECT_EQ(AutoSaveSystem::clearAutoSaves(), 2u);
    EXPECT_EQ(files(), (std::set<std::string>{"portfolio.lqscene", "notes_001.txt"}));
}

// The copy lands in the scene's own directory and the shared folder stays empty.
TEST_F(AutoSaveTest, CopiesBesideTheSceneFile)
{
    const std::string projects = mRoot + "/projects";
    fs::create_directories(projects);
    mEditor->getScene()->setPath((projects + "/bike.lqscene").c_str());
    Preferences::Global.autoSaveRelativeToMaster = true;
    EXPECT_EQ(AutoSaveSystem::getAutoSavePath(), projects + "/");
    system().generateAutoSave();
    EXPECT_TRUE(files(projects).count("bike_001.lqscene"));
    EXPECT_TRUE(files().empty());
}

// The folder "gone" is not created, so listing it finds nothing, the number starts at 001 and the
// write fails. The system must still finish the cycle and record the path it tried.
TEST_F(AutoSaveTest, FailedWriteStillEndsDoneAndNamesThePath)
{
    mEditor->getScene()->setPath((mRoot + "/gone/away.lqscene").c_str());
    Preferences::Global.autoSaveRelativeToMaster = true;
    system().generateAutoSave();
    EXPECT_TRUE(system().getAutoSaveComplete());
    EXPECT_EQ(AutoSaveSystem::checkLockfile(), mRoot + "/gone/away_001.lqscene");
    std::string errors;
    Log::getBuffer(errors, true);
    EXPECT_NE(errors.find("Auto save failed to write to: " + mRoot + "/gone/away_001.lqscene"), std::string::npos);
}

// Builds the expected file by hand, byte by byte, so a change in the serializer or in the field
// order shows up even if reading and writing still agree with each other.
TEST_F(AutoSaveTest, LockFileLayout)
{
    AutoSaveSystem& autoSave = system();
    // Eight different byte values, so that any wrong byte order would show in the comparison.
    autoSave.nextSaveTime = 0x0102030405060708ll;
    const std::string path = "/x/y_001.lqscene";
    autoSave.createLockfile(path);

    std::vector<uint8_t> expected;
    // Appends the lowest byte first, which makes the layout little-endian whatever machine runs
    // the test.
    auto put = [&](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            expected.push_back((uint8_t)(value >> (8 * i)));
    };
    auto label = [&](const char* text) {
        // Labels take 8 bytes, with the first character in the lowest byte and zeros after the
        // text.
        uint64_t packed = 0;
        for (int i = 0; text[i]; ++i)
            packed |= (uint64_t)(uint8_t)text[i] << (8 * i);
        put(packed, 8);
    };
    const uint32_t n = (uint32_t)path.size();
    label("Lock");
    // Three fields follow, holding 16 + n bytes of data: 4 for the version, 8 for the time, 4 for
    // the path's length and n for its characters.
    put(3, 4);
    put(16 + n, 4);
    // Each field entry is a label, an offset into the data and a size. The offsets run 0, 4 and
    // 12, each the previous offset plus the previous size.
    label("appVers");
    put(0, 4);
    put(4, 4);
    label("time");
    put(4, 4);
    put(8, 4);
    label("lastAS");
    put(12, 4);
    put(4 + n, 4);
    put(5022, 4);
    put(0x0102030405060708ull, 8);
    put(n, 4);
    expected.insert(expected.end(), path.begin(), path.end());

    EXPECT_EQ(readBytes(lockPath()), expected);
    EXPECT_EQ(AutoSaveSystem::checkLockfile(), path);
    // Only the lock file itself is in the folder: it was renamed into place.
    EXPECT_EQ(files(mUserFolder), std::set<std::string>{"lantrix.lock"});
}

// Starts from a valid lock file and damages it in one way at a time; each result must give an
// empty path rather than a wrong or partial one.
TEST_F(AutoSaveTest, LockFilesThatDoNotNameACopyOfThisVersionOfferNothing)
{
    EXPECT_EQ(AutoSaveSystem::checkLockfile(), "");  // none
    system().createLockfile("/x/y_001.lqscene");
    std::vector<uint8_t> good = readBytes(lockPath());

    auto write = [&](const std::vector<uint8_t>& bytes) {
        std::ofstream(lockPath(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    };
    std::vector<uint8_t> otherVersion = good;
    // The data begins after four 16-byte entries, at byte 64. 5022 is 0x139E, so changing its low
    // byte to 0x9F gives 5023.
    otherVersion[16 * 4] = 0x9F;  // first data byte: appVers 5023
    write(otherVersion);
    EXPECT_EQ(AutoSaveSystem::checkLockfile(), "");

    write({});
    EXPECT_EQ(AutoSaveSystem::checkLockfile(), "");

    // Steps of 3 put cuts inside labels, offsets, sizes and data, from a single byte up to nearly
    // the whole file.
    for (size_t cut = 1; cut < good.size(); cut += 3) {
        write(std::vector<uint8_t>(good.begin(), good.begin() + (ptrdiff_t)cut));
        EXPECT_EQ(AutoSaveSystem::checkLockfile(), "") << "cut at " << cut;
    }

    // A path length that claims more than the field holds.
    std::vector<uint8_t> lying = good;
    // Twelve bytes of version and time precede the path's length, so this raises its low byte from
    // 16 to 255, far beyond the characters present.
    lying[16 * 4 + 12] = 0xFF;
    write(lying);
    EXPECT_EQ(AutoSaveSystem::checkLockfile(), "");
}

// The lock file appears with the first copy, survives until the editor is destroyed, and can be
// deleted twice without an error.
TEST_F(AutoSaveTest, LockFileLivesUntilTheEditorGoes)
{
    EXPECT_FALSE(fs::exists(lockPath()));
    system().queueAutoSave();
    mEditor->updateAutoSaveSystem();
    EXPECT_TRUE(fs::exists(lockPath()));
    AutoSaveSystem::clearLockfile();
    AutoSaveSystem::clearLockfile();  // already gone: no error
    // Queued again because the first copy covered the current change count, so a plain update
    // would write nothing.
    system().queueAutoSave();
    mEditor->updateAutoSaveSystem();
    // Destroys the auto-save system with the editor, and its destructor deletes the lock file.
    // TearDown() can reset the empty pointer again.
    mEditor.reset();
    EXPECT_FALSE(fs::exists(lockPath()));
}

// The same editor plays both runs, because destroying it between them would delete the lock file
// that the offer depends on.
TEST_F(AutoSaveTest, CrashOfferLoadsTheNamedCopyHeadless)
{
    mEditor->getScene()->setPath("/work/tree.lqscene");
    system().queueAutoSave();
    mEditor->updateAutoSaveSystem();
    const std::string copy = mFolder + "/tree_001.lqscene";
    ASSERT_TRUE(fs::exists(copy));

    // The next start: a fresh editor finds the lock file left behind. The copy loads
    // like a document opened by the user.
    mEditor->checkAutoSaveSystem();
    EXPECT_EQ(mEditor->getScene()->getPath(), copy);
    std::string log;
    Log::getBuffer(log, false);
    EXPECT_NE(log.find("Loading most recent autosave."), std::string::npos);
    EXPECT_TRUE(fs::exists(lockPath()));  // the offer does not remove it

    // With auto-saves off there is no offer.
    Preferences::Global.autoSaves = false;
    // The lock file still names the earlier copy, so an unchanged path shows that the preference
    // alone stops the offer.
    mEditor->getScene()->setPath("/work/other.lqscene");
    mEditor->checkAutoSaveSystem();
    EXPECT_EQ(mEditor->getScene()->getPath(), "/work/other.lqscene");
}

// An empty location and any path containing the previous version's folder name are replaced; other
// values stay as they are, even the relative name "short".
TEST_F(AutoSaveTest, BootPicksTheFolder)
{
    const std::string ours = mUserFolder + "/autosave";
    struct Case {
        std::string configured;
        std::string expected;
    };
    const Case cases[] = {
        {"", ours},
        {"/home/me/Library/Quorvane Lantrix 4/autosave", ours},
        {"/data/Quorvane Lantrix 4", ours},
        {"/mnt/backups", "/mnt/backups"},
        {"short", "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        // Removed before each case, so that finding the folder afterwards proves that this call of
        // boot() created it.
        fs::remove_all(ours);
        Preferences::Global.autoSaveLocation = c.configured;
        AutoSaveSystem::boot();
        EXPECT_EQ(Preferences::Global.autoSaveLocation, c.expected);
        EXPECT_EQ(fs::is_directory(ours), c.expected == ours);
    }
}

}  // namespace
}  // namespace qorv
