/*
 * Exercises the preferences record through its text form, its file and its static helpers, mostly
 * by feeding in text and comparing the values or the rewritten text with literal expectations.
 * Most tests build their own records, so values do not leak between them, but the log buffer, the
 * per-user folder and the device memory sizes are shared by the process. Log checks therefore take
 * a snapshot of the buffer before the action and look at what was added after it. The file tests
 * write under the real per-user folder and delete what they wrote there, and the memory test sets
 * the sizes back to zero at its end.
 */
#include "app/Preferences.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/StringParse.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Treats the earlier snapshot as a prefix of the current buffer and returns what follows it, so
// messages of earlier tests are not counted. The start is clamped to the current length because
// substr throws when it begins past the end, which would happen if the buffer had become shorter.
std::string logSinceNow(const std::string& before)
{
    std::string now;
    Log::getBuffer(now, false);
    return now.substr(std::min(before.size(), now.size()));
}

// The search resumes one character after each match, not after its end, so overlapping matches
// count: "aa" is found twice in "aaa".
int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Splits on CR LF only; a lone LF stays inside its line. Text that ends in CR LF yields no empty
// last element, while an unterminated last line gets a visible marker, so "a\r\nb" gives "a" and
// "b<no CR LF>" and a comparison with plain expected lines fails.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(PreferencesTest, DefaultFile)
{
    // The desktop and per-user folders differ between machines, so the expected lines are built
    // from the same lookups instead of fixed paths.
    std::string desktop;
    ASSERT_TRUE(FileSystem::getDesktopDirectory(desktop));
    std::string userFolder;
    ASSERT_TRUE(FileSystem::getUserDirectory(userFolder, FileSystem::AppDirectoryName));
    std::string swatches;
    // 20 slots with red, green and blue make 60 numbers; alpha has no place in the text.
    for (int i = 0; i < 60; ++i)
        swatches += "0.5;";
    // The list is in file order, which is not the declaration order of the members: tabletBackend,
    // for one, comes right after rayTraceMemoryBudget here. Keys with an empty value keep the
    // blank after the key, as in "lastLoadedScene ". A new setting needs its line at the matching
    // position and a new count below.
    const std::vector<std::string> expected = {
        "unsavedChangesPrompts 1", "browseForMissingFiles 1", "browseForMissingMeshes 0",
        "autoTextureReload 1", "updateCheck 1", "updateCheckAllowBeta 0", "displayTooltips 1",
        "tabletCompatibilityMode 0", "defaultWatermark 0", "defaultTangentMethod 1",
        "defaultTangentHandedness 0", "defaultSceneUnit 1", "rayTraceBackend2 0", "rayTraceMemoryBudget 15",
        "tabletBackend 1", "importModelsAsReferences 1", "autoModelReload 1", "autoOpenRenders 1",
        "windowX 100", "windowY 100", "windowWidth 0", "windowHeight 0", "rememberDimensions 1",
        "windowMaximized 0", "windowRestoreX 0", "windowRestoreY 0", "windowRestoreWidth 1024",
        "windowRestoreHeight 768", "sceneStartPref 0", "newScenePref 0", "outputDirectory " + desktop,
        "lastLoadedScene ", "activeWorkspace ", "workspaceOrder ", "workspaceBar 1", "statusBar 1",
        "undoVerificationCheck 0", "useAssetLibraryStagingServer 0", "libraryLocalPath ", "libraryUserPath ",
        "libraryAutoUpdate 0", "autoSaves 1", "autoSaveDuration 2", "autoSaveLocation ", "autoSaveMaxCount 10",
        "autoSaveFolderSize 4", "autoSaveUnits 1", "autoSaveRelativeToMaster 0", "duplicateMaterialImport 0",
        "bakeDefaultSchedule 1", "paint_hideStencilWhenPainting 1", "paint_stencilOpacity 0.5",
        "paint_profileByLayer 0", "paint_profileByChannel 1", "vector.gridOpacity 0.5",
        "vector.gridOpacitySecondary 0.25", "vector.snap.enabled 1", "vector.snap.grid 1", "vector.snap.points 1",
        "vector.snap.splines 1", "vector.snap.symPlane 1", "pickerSwatchCoordX 0", "pickerSwatchCoordY 0",
        "pickerSwatchColors " + swatches, "imageviewer_diffTolerance 0.025", "imageviewer_diffMode 1",
        "importAbcWithMaterials 0", "importFbxWithMaterials 0", "importObjWithMaterials 0",
        "importPlyWithMaterials 0", "importStlWithMaterials 0", "importUsdWithMaterials 1",
        "import8mlWithMaterials 0", "perWindowFrameCount 60", "renderWindowAdded 0",
        "updateServiceHost ", "networkCABundle ", "supportAddress ", "helpTutorialsAddress ", "helpDocsAddress ",
        "helpPythonApiAddress ", "libraryHost ", "libraryStagingHost ",
        "viewerSigningKeys " + userFolder + "/viewer-keys.json",
    };
    ASSERT_EQ(expected.size(), 84u);

    // A fresh record, and one read from an empty file, both write exactly the defaults.
    for (const bool fromEmptyText : {false, true}) {
        SCOPED_TRACE(fromEmptyText ? "empty text" : "constructed");
        Preferences prefs;
        if (fromEmptyText) {
            // A value that is not the default shows that parsing an empty text resets the record
            // first; without the reset the output would say "windowX 7".
            prefs.windowX = 7;
            EXPECT_TRUE(prefs.fromString(""));
        }
        std::string text;
        EXPECT_TRUE(prefs.toString(text));
        // 25 is the 23 characters of the first line plus CR and LF, so this checks the line end
        // literally, apart from the splitting helper.
        EXPECT_EQ(text.compare(0, 25, "unsavedChangesPrompts 1\r\n"), 0);
        EXPECT_EQ(splitLines(text), expected);
    }
}

TEST(PreferencesTest, Parsing)
{
    // Each row pairs an input text with a check on the resulting record. Rows about a stopped
    // parse put a valid key after the bad value and expect that key's default, which tells
    // stopping apart from merely skipping the bad value.
    const struct {
        const char* what;
        std::string text;
        std::function<void(const Preferences&)> check;
    } cases[] = {
        {"string with inner and trailing blanks", "autoSaveLocation \t /my backups/scene one  \t\r\nwindowX 3\r\n",
         [](const Preferences& p) {
             // The blanks between key and value and those before the line end are dropped, while
             // the blank inside the path stays. windowX shows that the string took no more than
             // its own line.
             EXPECT_EQ(p.autoSaveLocation, "/my backups/scene one");
             EXPECT_EQ(p.windowX, 3);
         }},
        {"empty string value", "lastLoadedScene \r\nwindowY 9\r\n",
         [](const Preferences& p) {
             // An empty value must end at its own line end; if blank skipping ran across it,
             // "windowY" would become the scene path and windowY would stay 100.
             EXPECT_EQ(p.lastLoadedScene, "");
             EXPECT_EQ(p.windowY, 9);
         }},
        {"string value at the very end", "activeWorkspace Paint",
         [](const Preferences& p) { EXPECT_EQ(p.activeWorkspace, "Paint"); }},
        {"malformed bool stops the parse", "windowX 5\r\nupdateCheck true\r\nwindowY 7\r\nstatusBar 0\r\n",
         [](const Preferences& p) {
             // windowX comes before the bad value and is kept. updateCheck itself and both later
             // keys stay at their defaults, 1, 100 and 1.
             EXPECT_EQ(p.windowX, 5);
             EXPECT_TRUE(p.updateCheck);
             EXPECT_EQ(p.windowY, 100);
             EXPECT_TRUE(p.statusBar);
         }},
        {"bool beyond 0 and 1 stops the parse", "updateCheck 0 displayTooltips 2 windowY 7",
         [](const Preferences& p) {
             // Pairs may also be separated by plain blanks on one line. The 0 is accepted, then
             // the 2 is rejected as a bool instead of being taken as true.
             EXPECT_FALSE(p.updateCheck);
             EXPECT_TRUE(p.displayTooltips);
             EXPECT_EQ(p.windowY, 100);
         }},
        {"int overflow stops the parse", "windowX 99999999999 windowY 7",
         [](const Preferences& p) {
             // 99999999999 is above the 32-bit maximum of 2147483647; the value is refused,
             // neither clamped nor wrapped.
             EXPECT_EQ(p.windowX, 100);
             EXPECT_EQ(p.windowY, 100);
         }},
        {"float that is no number stops the parse", "autoSaveDuration fast autoSaveMaxCount 3",
         [](const Preferences& p) {
             EXPECT_FLOAT_EQ(p.autoSaveDuration, 2.0f);
             EXPECT_EQ(p.autoSaveMaxCount, 10);
         }},
        {"value missing at the end", "windowX",
         [](const Preferences& p) { EXPECT_EQ(p.windowX, 100); }},
        {"unknown keys are skipped word by word", "futureKey 5 windowX 3 another key here windowY 4",
         [](const Preferences& p) {
             // The 5 after futureKey is skipped as one more unknown word, since the type of an
             // unknown key's value cannot be known. This lets a file with unfamiliar settings
             // still be read.
             EXPECT_EQ(p.windowX, 3);
             EXPECT_EQ(p.windowY, 4);
         }},
        {"keys are case-sensitive", "WindowX 3", [](const Preferences& p) { EXPECT_EQ(p.windowX, 100); }},
        {"any order, later wins", "windowY 1\nwindowX 2\nwindowY 3\n",
         [](const Preferences& p) {
             // A bare LF also separates lines on reading, although writing uses CR LF.
             EXPECT_EQ(p.windowX, 2);
             EXPECT_EQ(p.windowY, 3);
         }},
        {"numbers of every type", "autoSaveDuration 0.5 pickerSwatchCoordX 3 windowRestoreX -20 updateCheck 0",
         [](const Preferences& p) {
             EXPECT_FLOAT_EQ(p.autoSaveDuration, 0.5f);
             EXPECT_EQ(p.pickerSwatchCoordX, 3u);
             EXPECT_EQ(p.windowRestoreX, -20);
             EXPECT_FALSE(p.updateCheck);
         }},
        {"dotted keys", "vector.snap.grid 0 vector.gridOpacity 0.75",
         [](const Preferences& p) {
             EXPECT_FALSE(p.vectorSnapGrid);
             EXPECT_FLOAT_EQ(p.vectorGridOpacity, 0.75f);
             EXPECT_TRUE(p.vectorSnapPoints);
         }},
        {"swatch slot outside the grid", "pickerSwatchCoordX 9 pickerSwatchCoordY 2",
         [](const Preferences& p) {
             // Column 9 is outside 0-3. The row given, 2, would be valid by itself, yet slot 0,0
             // is expected, so a bad column does not leave a half-applied position.
             EXPECT_EQ(p.pickerSwatchCoordX, 0u);
             EXPECT_EQ(p.pickerSwatchCoordY, 0u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Preferences prefs;
        // The result is true even for the rows whose parse stops early, so a caller cannot detect
        // a bad value from it; getStoppedAtLine tells that.
        EXPECT_TRUE(prefs.fromString(c.text));
        c.check(prefs);
    }
}

// Cuts a full file after every possible number of bytes, from none to all, so the parser meets
// ends inside keys, numbers, strings and CR LF pairs.
TEST(PreferencesTest, TruncatedFiles)
{
    Preferences changed;
    changed.windowX = 321;
    changed.lastLoadedScene = "/scenes/a b.lqscene";
    changed.renderWindowAdded = true;
    std::string full;
    changed.toString(full);
    // 13 is the length of "windowX 321" plus CR LF, which makes this the offset just past that
    // line. Shorter cuts may leave a valid but different number, such as 32, so the value is
    // checked only from here on.
    const size_t windowXEnd = full.find("windowX 321\r\n") + 13;
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        Preferences prefs;
        // An assertion that ends the test is used because one defect could otherwise fail at
        // nearly every cut; the printed cut tells where.
        ASSERT_TRUE(prefs.fromString(full.substr(0, cut))) << cut;
        // Whatever lay wholly before the cut is read.
        if (cut >= windowXEnd) {
            ASSERT_EQ(prefs.windowX, 321) << cut;
        }
        std::string text;
        prefs.toString(text);
        // Whatever was lost, the record must still write a complete file. A line break caught in a
        // string value would show up here as an extra line.
        ASSERT_EQ(splitLines(text).size(), 84u) << cut;
    }
}

TEST(PreferencesTest, SwatchColors)
{
    // Expected values for the first, second and last slot. Empty pieces between separators are
    // skipped, but a piece that is no number counts as 0 and uses up a channel:
    // ";;0.25;;;0.75;x;0.1" gives slot 0 the values 0.25, 0.75, 0 and puts 0.1 in the red of slot
    // 1. Numbers above 1, like the 2 in the last row, are not clamped.
    const struct {
        const char* what;
        std::string word;
        float slot0[4];
        float slot1[4];
        float slot19[4];
    } cases[] = {
        {"three numbers set one slot", "1;0;0", {1, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}},
        {"runs and ends of separators", ";;0.25;;;0.75;x;0.1", {0.25f, 0.75f, 0, 1}, {0.1f, 0.5f, 0.5f, 1},
         {0.5f, 0.5f, 0.5f, 1}},
        {"a piece with trailing junk keeps its number", "0.5abc;2;3e-1;", {0.5f, 2, 0.3f, 1},
         {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Preferences prefs;
        // The windowX line after the colours shows that odd pieces in the swatch word do not stop
        // the parse as a malformed bool or int does.
        prefs.fromString("pickerSwatchColors " + c.word + "\r\nwindowX 1\r\n");
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_FLOAT_EQ(prefs.pickerSwatchColors.colors[0][ch], c.slot0[ch]);
            EXPECT_FLOAT_EQ(prefs.pickerSwatchColors.colors[1][ch], c.slot1[ch]);
            EXPECT_FLOAT_EQ(prefs.pickerSwatchColors.colors[19][ch], c.slot19[ch]);
        }
        EXPECT_EQ(prefs.windowX, 1);
    }
}

TEST(PreferencesTest, TooManySwatchNumbers)
{
    // 60 numbers fill the grid exactly, 61 is the first excess and 75 is well past it. The last
    // one shows that the message comes once per word and not once per surplus number.
    for (const int count : {60, 61, 75}) {
        SCOPED_TRACE(count);
        std::string word;
        for (int i = 0; i < count; ++i)
            word += std::to_string(i) + ";";
        std::string before;
        Log::getBuffer(before, false);
        Preferences prefs;
        prefs.fromString("pickerSwatchColors " + word + " windowX 2");
        EXPECT_EQ(countOf(logSinceNow(before), "Swatch color index exceeded swatch count"), count > 60 ? 1 : 0);
        // The numbers equal their positions, so the blue of the last slot must hold 19 * 3 + 2 =
        // 59. A surplus number written past the grid or wrapped round would not belong here.
        EXPECT_FLOAT_EQ(prefs.pickerSwatchColors.colors[19][2], 59.0f);
        EXPECT_FLOAT_EQ(prefs.pickerSwatchColors.colors[19][3], 1.0f);
        EXPECT_EQ(prefs.windowX, 2);
    }
}

TEST(PreferencesTest, SwatchStreamOperators)
{
    Preferences::SwatchColor swatches;
    // Colours are multiples of 0.25, which print exactly and so survive the trip through text.
    // Alpha gets a value of its own, 0.2, so that it would be noticed in the output.
    for (uint32_t i = 0; i < Preferences::SwatchColor::kCount; ++i)
        for (int ch = 0; ch < 4; ++ch)
            swatches.colors[i][ch] = ch == 3 ? 0.2f : float(i) + ch * 0.25f;
    std::ostringstream out;
    out << swatches;
    // The 22 characters cover slots 0 and 1. The 1 directly after 0.5 is the red of slot 1, which
    // shows that alpha is left out between slots.
    EXPECT_EQ(out.str().compare(0, 22, "0;0.25;0.5;1;1.25;1.5;"), 0);
    EXPECT_EQ(countOf(out.str(), ";"), 60);

    // Starting from zeros makes untouched alpha recognisable: it must stay 0, not become the 0.2
    // of the source.
    Preferences::SwatchColor back = {};
    StringParse in(out.str());
    in >> back;
    for (uint32_t i = 0; i < Preferences::SwatchColor::kCount; ++i) {
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_FLOAT_EQ(back.colors[i][ch], swatches.colors[i][ch]);
        EXPECT_EQ(back.colors[i][3], 0.0f);  // alpha is not part of the text
    }
}

TEST(PreferencesTest, RoundTripOfChangedValues)
{
    Preferences prefs;
    prefs.updateCheck = false;
    prefs.libraryAutoUpdate = true;
    prefs.windowRestoreY = -40;
    prefs.outputDirectory = "/renders/final cut";
    prefs.workspaceOrder = "Paint,Bake";
    // Floats are written with six significant digits, so this comes back as 1234570. That is why
    // the test compares the two texts below and not this value.
    prefs.autoSaveFolderSize = 1234567.0f;
    prefs.paint_stencilOpacity = 0.125f;
    // Column 3 and row 4 are the highest valid position, slot 3 + 4 * 4 = 19, so the range check
    // must accept both limits.
    prefs.pickerSwatchCoordX = 3;
    prefs.pickerSwatchCoordY = 4;
    prefs.pickerSwatchColors.colors[7][1] = 0.75f;
    prefs.renderWindowAdded = true;
    std::string text;
    prefs.toString(text);
    EXPECT_NE(text.find("autoSaveFolderSize 1.23457e+06\r\n"), std::string::npos);
    EXPECT_NE(text.find("paint_stencilOpacity 0.125\r\n"), std::string::npos);

    Preferences back;
    back.fromString(text);
    std::string again;
    back.toString(again);
    // Writing what was read must give the same text; otherwise repeated loading and saving would
    // let values drift.
    EXPECT_EQ(again, text);
    EXPECT_EQ(back.outputDirectory, "/renders/final cut");
    EXPECT_FALSE(back.updateCheck);
}

TEST(PreferencesTest, FileRoundTripAndTextEndsAtZeroByte)
{
    const std::string path = Preferences::getPreferredPath();
    std::string folder;
    ASSERT_TRUE(FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName));
    EXPECT_EQ(path, folder + "/prefs.txt");
    EXPECT_EQ(Preferences::getTemplateScenePath(), folder + "/default.lqscene");
    // The folder may not exist yet on a fresh machine, and the file below is written into it.
    FileSystem::createFolder(folder.c_str());

    Preferences prefs;
    prefs.windowWidth = 1600;
    ASSERT_TRUE(prefs.toFile(path.c_str()));
    Preferences back;
    ASSERT_TRUE(back.fromFile(path.c_str()));
    EXPECT_EQ(back.windowWidth, 1600);

    {
        // Binary mode keeps the bytes as given, and the enclosing block closes the stream so that
        // the content is on disk before it is read.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // The length is passed explicitly because the text holds a zero byte, at which a C string
        // would end: 13 characters, the zero, then 14 more make 28.
        out.write("windowWidth 5\0windowHeight 6", 28);
    }
    ASSERT_TRUE(back.fromFile(path.c_str()));
    EXPECT_EQ(back.windowWidth, 5);
    // The text after the zero byte is ignored, so windowHeight has its default and not 6.
    EXPECT_EQ(back.windowHeight, 0);

    // A missing file changes nothing.
    FileSystem::deleteFile(path.c_str());
    back.windowWidth = 77;
    // fromFile leaves the record alone when the file is missing. load differs: it resets the
    // values when nothing was read, as the test below expects.
    EXPECT_FALSE(back.fromFile(path.c_str()));
    EXPECT_EQ(back.windowWidth, 77);
}

// The user's file is never lost: a value that does not read is reported with its line
// and the file is kept as ".bak" before the next save replaces it; a file that could
// not be read is not replaced at all.
TEST(PreferencesTest, LoadAndSaveKeepTheUsersFile)
{
    std::string folder;
    ASSERT_TRUE(FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName));
    // A subfolder of its own, emptied first, keeps this test off the regular preferences file and
    // stops a backup left by an interrupted run from upsetting the checks.
    folder += "/keep";
    FileSystem::deleteFolder(folder.c_str());
    ASSERT_TRUE(FileSystem::createFolder(folder.c_str()));
    const std::string path = folder + "/prefs.txt";
    const std::string backup = path + ".bak";
    // Reads in binary, so the comparisons with the backup are byte for byte, CR LF included.
    auto read = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when the function returns.
    auto write = [](const std::string& p, const std::string& text) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    };

    // A file that reads to its end is replaced without a backup.
    write(path, "windowWidth 800\r\n");
    Preferences whole;
    std::string before;
    Log::getBuffer(before, false);
    EXPECT_TRUE(whole.load(path));
    EXPECT_EQ(whole.getStoppedAtLine(), 0u);
    EXPECT_EQ(whole.windowWidth, 800);
    EXPECT_EQ(countOf(logSinceNow(before), "Preferences"), 0);
    whole.windowWidth = 900;
    ASSERT_TRUE(whole.save(path));
    EXPECT_FALSE(FileSystem::fileExists(backup.c_str()));

    // One bad value: the keys after it keep their defaults, the line is named, and the
    // first save keeps the original beside the new file (later saves leave the backup).
    const std::string damaged = "windowWidth 1200\r\nupdateCheck true\r\nlastLoadedScene /work/a.lqscene\r\n";
    write(path, damaged);
    Preferences partly;
    Log::getBuffer(before, false);
    EXPECT_TRUE(partly.load(path));
    EXPECT_EQ(partly.getStoppedAtLine(), 2u);
    EXPECT_EQ(partly.windowWidth, 1200);
    EXPECT_EQ(partly.lastLoadedScene, "");
    EXPECT_EQ(countOf(logSinceNow(before), path + " line 2"), 1) << logSinceNow(before);
    // Saving uses what this same record found when it loaded this path, so load and save must be
    // called on one object for the backup to be made.
    ASSERT_TRUE(partly.save(path));
    EXPECT_EQ(read(backup), damaged);
    Preferences back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.windowWidth, 1200);
    EXPECT_EQ(back.getStoppedAtLine(), 0u);
    partly.windowWidth = 1300;
    ASSERT_TRUE(partly.save(path));
    // A second backup would overwrite the user's original with the file written by the first save,
    // and the unread scene path would be lost.
    EXPECT_EQ(read(backup), damaged);

    // Files that cannot be read are left as they are, whatever the quit writes.
    FileSystem::deleteFile(path.c_str());
    FileSystem::deleteFile(backup.c_str());
    // 2 << 20 is 2097152 bytes, enough to go over the size limit of load.
    const std::string huge(2 << 20, '#');
    for (const bool isFolder : {true, false}) {
        SCOPED_TRACE(isFolder ? "folder" : "huge file");
        // The second pass finds the folder made by the first one, and a file cannot be written at
        // that path until it is gone.
        FileSystem::deleteFolder(path.c_str());
        if (isFolder)
            ASSERT_TRUE(FileSystem::createFolder(path.c_str()));
        else
            write(path, huge);
        Preferences unreadable;
        // The 5 shows that a failed load still resets the record, to the default width of 0.
        unreadable.windowWidth = 5;
        Log::getBuffer(before, false);
        EXPECT_FALSE(unreadable.load(path));
        EXPECT_EQ(unreadable.windowWidth, 0);  // the defaults
        EXPECT_EQ(countOf(logSinceNow(before), isFolder ? "is not a regular file" : "is too large"), 1);
        // After the failed load the same record must refuse to write, or default values would
        // replace content that nobody has read.
        EXPECT_FALSE(unreadable.save(path));
        if (isFolder)
            EXPECT_TRUE(FileSystem::folderExists(path.c_str()));
        else
            EXPECT_EQ(read(path).size(), huge.size());
        EXPECT_FALSE(FileSystem::fileExists(backup.c_str()));
    }
    // A missing file is simply written.
    FileSystem::deleteFile(path.c_str());
    Preferences fresh;
    // load returns false here too, yet the save goes ahead: what blocks a save is an unreadable
    // file at the path, not the false result itself.
    EXPECT_FALSE(fresh.load(path));
    EXPECT_TRUE(fresh.save(path));
    FileSystem::deleteFolder(folder.c_str());
}

TEST(PreferencesTest, RayTraceMemoryBudget)
{
    const uint64_t GiB = 1ull << 30;
    // 15 percent of 8 GiB is 1288490188.8, rounded down. Shared memory counts only when dedicated
    // memory is 0, so the 32 GiB in the second row change nothing. In the last row the result
    // would exceed 64 bits, and the largest value is expected instead of a wrapped one.
    const struct {
        uint64_t dedicated, shared;
        uint32_t percent;
        uint64_t bytes;
    } cases[] = {
        {8 * GiB, 0, 15, 1288490188ull},
        {8 * GiB, 32 * GiB, 15, 1288490188ull},
        {0, 16 * GiB, 15, 2576980377ull},
        {8 * GiB, 0, 100, 8 * GiB},
        {8 * GiB, 0, 0, 0},
        {0, 0, 50, 0},
        {1ull << 62, 0, 4000000000u, UINT64_MAX},
    };
    for (const auto& c : cases) {
        // The sizes are static and shared by all records, so they are set anew for each row.
        Preferences::setDeviceMemory(c.dedicated, c.shared);
        EXPECT_EQ(Preferences::getRayTraceMemoryBudgetBytes(c.percent), c.bytes) << c.dedicated << " " << c.shared;
    }
    Preferences::setDeviceMemory(8 * GiB, 0);
    Preferences prefs;
    EXPECT_EQ(prefs.getRayTraceMemoryBudgetBytes(), 1288490188ull);
    prefs.fromString("rayTraceMemoryBudget -5");
    // A negative percentage from the file must give 0 bytes. Converted straight to unsigned, -5
    // would become 4294967291 percent and yield a huge budget.
    EXPECT_EQ(prefs.getRayTraceMemoryBudgetBytes(), 0u);
    // Puts the shared sizes back to zero so that later tests do not inherit 8 GiB.
    Preferences::setDeviceMemory(0, 0);
}

TEST(PreferencesTest, EnumerationNames)
{
    using P = Preferences;
    // One row per enumeration: its two conversion functions and its names, listed so that a name's
    // index is its value.
    const struct {
        const char* (*name)(int32_t);
        int32_t (*fromName)(const char*);
        std::vector<const char*> names;
    } tables[] = {
        {P::getTabletModeName, P::getTabletModeFromName, {"Windows Pointer", "WinTab"}},
        {P::getStartScenePreferenceName, P::getStartScenePreferenceFromName, {"Empty", "Last Opened", "Template"}},
        {P::getNewScenePreferenceName, P::getNewScenePreferenceFromName, {"Empty", "Template"}},
        {P::getAutoSaveUnitName, P::getAutoSaveUnitFromName, {"MBs", "GBs"}},
    };
    for (const auto& t : tables) {
        // The number of names must equal the enumeration's count, which the from-name functions
        // return for failure; a value added without its name here makes the checks below fail.
        const int32_t count = static_cast<int32_t>(t.names.size());
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_STREQ(t.name(i), t.names[i]);
            EXPECT_EQ(t.fromName(t.names[i]), i);
        }
        EXPECT_STREQ(t.name(count), "");
        EXPECT_STREQ(t.name(-1), "");
        EXPECT_EQ(t.fromName(nullptr), count);
        // Lower-case "empty" must not match the "Empty" that two of the enumerations have, since
        // the comparison is exact.
        EXPECT_EQ(t.fromName("empty"), count);
        EXPECT_EQ(t.fromName("Misspelt"), count);
    }
}

}  // namespace
}  // namespace qorv
