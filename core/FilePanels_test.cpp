/*
 * Tests the open, save and folder panels at two levels. The FilePanels tests install scriptedPanel
 * as the panel function and inspect the request it receives and how its answer reaches the caller.
 * The DesktopPanel tests leave the function null, so the real argument building, process start and
 * output parsing run against a fake zenity found through PATH. Panel function and headless flag
 * are process-wide, so both fixtures set them before each test.
 */
#include "core/FileSystem.h"

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "core/FileSystem_testutil.h"
#include "core/FileType.h"

namespace qorv {
namespace {

using testing::EnvOverride;
using testing::ScratchFolder;
using Kind = FileSystem::PanelRequest::Kind;

// What the stand-in panel saw and what it answers.
struct PanelScript {
    int calls = 0;
    // A copy, so that tests can examine it after the panel call has returned.
    FileSystem::PanelRequest request;
    bool confirm = true;
    std::vector<std::string> answer;
};
// The panel function is a plain function without state of its own, so script and test share this
// global. SetUp resets it before each test.
PanelScript sScript;

// The answer is delivered even when confirm is false, so that tests can check that paths from a
// cancelled panel are dropped.
bool scriptedPanel(const FileSystem::PanelRequest& request, std::vector<std::string>& chosen) {
    ++sScript.calls;
    sScript.request = request;
    chosen.insert(chosen.end(), sScript.answer.begin(), sScript.answer.end());
    return sScript.confirm;
}

class FilePanels : public ::testing::Test {
protected:
    void SetUp() override {
        sScript = PanelScript();
        FileSystem::setPanelFunction(scriptedPanel);
        FileSystem::setHeadless(false);
    }
    void TearDown() override {
        // The settings outlive the fixture, so they are put back for whatever test runs next in
        // the process.
        FileSystem::setPanelFunction(nullptr);
        FileSystem::setHeadless(false);
    }
};

TEST_F(FilePanels, OfferedExtensionsPutTheCustomOneFirstThenPrimaryAndAlternate) {
    FileType::TypeList types;
    ASSERT_TRUE(types.add("tif"));
    ASSERT_TRUE(types.add("png"));
    ASSERT_TRUE(types.add("jpg"));
    types.customExtension = "lqx";
    std::vector<std::string> out;
    sScript.answer = {"/a.png"};
    ASSERT_TRUE(FileSystem::fileOpen(out, types));
    EXPECT_EQ(sScript.request.kind, Kind::Open);
    // Three types give five extensions, because tif and jpg have an alternate and png has none.
    // The custom one comes first although it was set last.
    EXPECT_EQ(sScript.request.extensions, (std::vector<std::string>{"lqx", "tif", "tiff", "png", "jpg", "jpeg"}));

    std::string path;
    ASSERT_TRUE(FileSystem::fileSave(path, FileType::ANY));
    EXPECT_EQ(sScript.request.kind, Kind::Save);
    // ANY offers no extensions, so the panel is asked for no filter at all.
    EXPECT_TRUE(sScript.request.extensions.empty());
}

TEST_F(FilePanels, OpenAppendsTheChosenFiles) {
    // The fields appended and result describe the caller's view, answer and confirm the panel's.
    // The last two cases are confirmed and still count as cancelled, because no usable path
    // remains.
    struct Case {
        const char* what;
        bool allowMultiple;
        bool confirm;
        std::vector<std::string> answer;
        bool result;
        std::vector<std::string> appended;
    } cases[] = {
        {"one file", false, true, {"/a.png"}, true, {"/a.png"}},
        {"several allowed", true, true, {"/a.png", "/b.png"}, true, {"/a.png", "/b.png"}},
        {"several not allowed", false, true, {"/a.png", "/b.png"}, true, {"/a.png"}},
        {"cancelled", true, false, {"/a.png"}, false, {}},
        {"confirmed without a file", false, true, {}, false, {}},
        {"confirmed with an empty path", false, true, {""}, false, {}},
    };
    for (const Case& c : cases) {
        sScript.confirm = c.confirm;
        sScript.answer = c.answer;
        // The entry already present shows that fileOpen adds to the list and does not replace it,
        // and that a cancel leaves it alone.
        std::vector<std::string> out = {"earlier"};
        EXPECT_EQ(FileSystem::fileOpen(out, FileType::IMAGE_ALL, c.allowMultiple), c.result) << c.what;
        EXPECT_EQ(sScript.request.allowMultiple, c.allowMultiple) << c.what;
        std::vector<std::string> expected = {"earlier"};
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(out, expected) << c.what;
    }
}

TEST_F(FilePanels, SaveAndFolderFillThePathOnlyWhenConfirmed) {
    sScript.answer = {"/out/scene.lqscene"};
    std::string path = "unchanged";
    // The last argument has no effect on the request; only the suggested name before it is passed
    // on.
    ASSERT_TRUE(FileSystem::fileSave(path, FileType::TypeList(FileType::TYPE_LQSCENE), "Untitled.lqscene", "ignored"));
    EXPECT_EQ(path, "/out/scene.lqscene");
    EXPECT_EQ(sScript.request.suggestedName, "Untitled.lqscene");
    EXPECT_EQ(sScript.request.extensions, std::vector<std::string>{"lqscene"});

    sScript.answer = {"/chosen/folder"};
    ASSERT_TRUE(FileSystem::folderOpen(path));
    EXPECT_EQ(sScript.request.kind, Kind::Folder);
    EXPECT_EQ(path, "/chosen/folder");

    // The answer still holds the folder from above, so the path can stay unchanged only because
    // the panel was not confirmed.
    sScript.confirm = false;
    path = "unchanged";
    EXPECT_FALSE(FileSystem::fileSave(path, FileType::ANY, nullptr));
    EXPECT_FALSE(FileSystem::folderOpen(path, nullptr, nullptr));
    EXPECT_EQ(path, "unchanged");
}

TEST_F(FilePanels, HeadlessCancelsEveryPanelWithoutShowingIt) {
    FileSystem::setHeadless(true);
    EXPECT_TRUE(FileSystem::isHeadless());
    sScript.answer = {"/a.png"};
    std::vector<std::string> files;
    std::string path;
    EXPECT_FALSE(FileSystem::fileOpen(files, FileType::ANY, true));
    EXPECT_FALSE(FileSystem::fileSave(path, FileType::ANY));
    EXPECT_FALSE(FileSystem::folderOpen(path));
    // Zero calls show that headless mode is decided before the replaced function is reached, not
    // by discarding its answer.
    EXPECT_EQ(sScript.calls, 0);
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(path.empty());
}

// The desktop panel program, replaced on PATH by a stand-in that records its arguments.
class DesktopPanel : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a panel function, showPanel goes on to run the program, which is what these
        // tests need.
        FileSystem::setPanelFunction(nullptr);
        FileSystem::setHeadless(false);
        ASSERT_TRUE(FileSystem::createFolder((mDir / "bin").c_str()));
        testing::writeProgram(mDir / "bin/zenity", testing::recordingProgramScript());
        const char* path = std::getenv("PATH");
        const std::string searchPath = (mDir / "bin") + ":" + (path ? path : "/usr/bin:/bin");
        mPath.emplace("PATH", searchPath.c_str());
        mArgsFile.emplace("FAKE_ARGS_FILE", (mDir / "args").c_str());
    }
    // Must be called before the panel is opened, because the program gets the environment when it
    // starts. Calling it again is fine: emplace destroys the previous override before it builds
    // the new one.
    void answer(const char* output, const char* status) {
        mOutput.emplace("FAKE_OUTPUT", output);
        mStatus.emplace("FAKE_STATUS", status);
    }
    // The arguments of a run, without the program name. They are separated by NUL because an
    // argument may itself contain a line break, as "--separator=\n" does.
    std::vector<std::string> arguments() const { return testing::splitNul(testing::readFile(mDir / "args")); }

    ScratchFolder mDir;
    // Optional because the values depend on mDir and are set only in SetUp. Declared after mDir,
    // they are destroyed before it, so the overrides are gone before the scratch folder is.
    std::optional<EnvOverride> mPath, mArgsFile, mOutput, mStatus;
};

TEST_F(DesktopPanel, OpenPanelFiltersAllOfferedExtensionsAtOnceInAnyCase) {
    // Two lines must give two paths, and the space in the second must not split it.
    answer("/home/u/a.TIFF\n/home/u/b with space.png\n", "0");
    FileType::TypeList types;
    ASSERT_TRUE(types.add("tif"));
    ASSERT_TRUE(types.add("png"));
    std::vector<std::string> out;
    ASSERT_TRUE(FileSystem::fileOpen(out, types, true));
    EXPECT_EQ(out, (std::vector<std::string>{"/home/u/a.TIFF", "/home/u/b with space.png"}));
    EXPECT_EQ(arguments(), (std::vector<std::string>{
                               "--file-selection", "--multiple", "--separator=\n",
                               "--file-filter=tif, tiff, png | *.[tT][iI][fF] *.[tT][iI][fF][fF] *.[pP][nN][gG]"}));
}

TEST_F(DesktopPanel, SavePanelOffersOneFilterPerExtension) {
    answer("/home/u/scene.lqscene\n", "0");
    std::string path;
    FileType::TypeList types(FileType::TYPE_LQSCENE);
    ASSERT_TRUE(types.add("jpg"));
    ASSERT_TRUE(FileSystem::fileSave(path, types, "Untitled.lqscene"));
    EXPECT_EQ(path, "/home/u/scene.lqscene");
    // Two types give three filters, because jpg also brings its alternate jpeg. In the open panel
    // the same extensions would share one filter.
    EXPECT_EQ(arguments(), (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                                     "--filename=Untitled.lqscene",
                                                     "--file-filter=lqscene | *.[lL][qQ][sS][cC][eE][nN][eE]",
                                                     "--file-filter=jpg | *.[jJ][pP][gG]",
                                                     "--file-filter=jpeg | *.[jJ][pP][eE][gG]"}));
}

TEST_F(DesktopPanel, FolderPanelAndPatternCharacters) {
    answer("/home/u/My Folder\n", "0");
    std::string path;
    ASSERT_TRUE(FileSystem::folderOpen(path));
    EXPECT_EQ(path, "/home/u/My Folder");
    EXPECT_EQ(arguments(), (std::vector<std::string>{"--file-selection", "--directory"}));

    // Row 0's extension is made of pattern characters; they must match only themselves.
    std::vector<std::string> out;
    ASSERT_TRUE(FileSystem::fileOpen(out, FileType::TypeList(FileType::TYPE_UNKNOWN)));
    EXPECT_EQ(arguments().back(), "--file-filter=??? | *.[?][?][?]");
}

// The failed case prints a path along with its status 255, and that path must be ignored. The case
// confirmed without output passes the status check and is refused only because no path is left.
TEST_F(DesktopPanel, ExitStatusDecidesBetweenChoiceCancelAndFailure) {
    struct Case {
        const char* what;
        const char* output;
        const char* status;
        bool result;
    } cases[] = {
        {"confirmed", "/x.png\n", "0", true},
        {"cancelled", "", "1", false},
        {"failed", "/x.png\n", "255", false},
        {"confirmed without output", "", "0", false},
    };
    for (const Case& c : cases) {
        answer(c.output, c.status);
        std::vector<std::string> out;
        EXPECT_EQ(FileSystem::fileOpen(out, FileType::ANY), c.result) << c.what;
        EXPECT_EQ(out.size(), c.result ? 1u : 0u) << c.what;
    }
}

TEST_F(DesktopPanel, MissingPanelProgramCancels) {
    mPath.emplace("PATH", (mDir / "empty").c_str());
    std::string path;
    EXPECT_FALSE(FileSystem::folderOpen(path));
    EXPECT_TRUE(path.empty());
}

}  // namespace
}  // namespace qorv
