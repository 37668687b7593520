/*
 * Runs an editor on real scene files in a temporary folder and checks what loading, saving,
 * dropping and bundle export leave behind. The fixture makes a headless editor for each test and
 * registers it as Editor::Main. Named marker objects tell scenes apart: a test adds one, has
 * writeSceneWith save it and start a new scene, then loads the file and looks the name up.
 * Messages are checked from a mark in the global log buffer, which a test moves when an earlier
 * step could have logged the same text.
 */
#include "scene/Editor.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/FileStream.h"
#include "core/FileSystem.h"
#include "core/FileSystem_testutil.h"
#include "core/Log.h"
#include "gui/GUIDraw.h"
#include "gui/UIFrameHeadless.h"
#include "image/texture/ResourceLocator.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

namespace qorv {
namespace {

// Length of the log buffer at the last mark. What lies before it, such as the messages of
// Editor::init, is left out of later searches.
size_t sDocumentsLogMark = 0;
void documentsMarkLog() { sDocumentsLogMark = Log::getBufferLength(false); }
std::string documentsLogText()
{
    std::string text;
    Log::getBuffer(text, false);
    return text.size() > sDocumentsLogMark ? text.substr(sDocumentsLogMark) : std::string();
}

// Passes the first `budget` bytes to the file, then accepts nothing: a disk that
// fills up in the middle of a save.
class FailingStream : public Stream {
public:
    explicit FailingStream(Stream& target) : mTarget(target) {}
    bool valid() const override { return !mFailed; }
    int64_t read(void*, int64_t) override { return 0; }
    // A write goes through whole or not at all, and the first refusal is final. With a budget of
    // 64, a write of 40 leaves 24, a following 30 is refused, and a later 10 is refused too
    // although it would fit, because mFailed is set.
    int64_t write(const void* source, int64_t n) override
    {
        if (mFailed || n > sBudget) {
            mFailed = true;
            return 0;
        }
        sBudget -= n;
        return mTarget.write(source, n);
    }
    int64_t length() const override { return mTarget.length(); }
    int64_t getPosition() const override { return mTarget.getPosition(); }
    bool setPosition(int64_t position) override { return mTarget.setPosition(position); }
    // Shared by all instances, because the stream is made inside a captureless lambda that carries
    // no limit of its own. Writes use it up and only a test's assignment refills it.
    static inline int64_t sBudget = 0;

private:
    Stream& mTarget;
    bool mFailed = false;
};

class EditorDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences::Global.reset();
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        WindowSystem::setHeadless(true);
        UIFrame::setPlatform(&desktop);
        const char* home = std::getenv("HOME");
        std::string pattern = std::string(home ? home : "/tmp") + "/docsXXXXXX";
        // mkdtemp overwrites the six X characters in place, so afterwards pattern holds the name
        // of a new folder unique to this test.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        editor = std::make_unique<Editor>();
        Editor::Main = editor.get();
        editor->init(3);
        UIFrame::updateAll();
        documentsMarkLog();
    }
    // Hooks, locator list, platform and preferences are global and would leak into the next test.
    // Frames are destroyed while the platform is still set; it is unset afterwards because it
    // points to a member of this fixture.
    void TearDown() override
    {
        Editor::WriteStreamFilter = nullptr;
        Editor::RunPluginHook = nullptr;
        ResourceLocator::reset();
        editor.reset();
        Editor::Main = nullptr;
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
        GUIDraw::destroy();
        WindowSystem::setHeadless(false);
        FileSystem::setProjectDirectory("");
        Preferences::Global.reset();
        FileSystem::deleteFolder(folder.c_str());
    }

    Scene& scene() { return *editor->getScene(); }
    // Adds a named object so a test can tell this scene from a new one.
    void addMarker(const char* name)
    {
        SmartReference<SceneObject> object(new GroupSceneObject(&scene()));
        object->name = name;
        scene().addObject(object);
    }
    bool hasMarker(const char* name) { return scene().findObjectByName(name) != nullptr; }
    std::string title() const
    {
        return static_cast<UIFrameHeadless*>(UIFrame::getMainFrame())->getTitle();
    }
    std::string file(const char* name) const { return folder + "/" + name; }
    // A scene file holding one marker object.
    std::string writeSceneWith(const char* marker, const char* name)
    {
        // The marker joins whatever the scene already holds, so objects the test added earlier go
        // into the file as well. Detached leaves the scene's path and the last loaded scene alone.
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        addMarker(marker);
        const std::string path = file(name);
        EXPECT_TRUE(editor->writeScene(path.c_str(), Editor::Detached, true));
        editor->newScene(true);
        return path;
    }

    UIFrameHeadlessPlatform desktop;
    std::unique_ptr<Editor> editor;
    std::string folder;
};

TEST_F(EditorDocumentsTest, LoadReplacesTheSceneAndRestartsTheHistory)
{
    scene().materials.create("Wood");
    const std::string path = writeSceneWith("Saved", "saved.lqscene");
    // An edit recorded as a state of its own: the single "Initial State" expected below then shows
    // that the load started a new history instead of adding to the old one.
    addMarker("Unsaved");
    editor->forceHistory();
    ASSERT_TRUE(editor->loadScene(path.c_str(), Editor::Document, true, false));
    EXPECT_TRUE(hasMarker("Saved"));
    EXPECT_FALSE(hasMarker("Unsaved"));
    EXPECT_NE(scene().materials.get("Wood"), nullptr) << "the loaded materials stay";
    EXPECT_EQ(scene().getPath(), path);
    EXPECT_EQ(title(), "saved.lqscene | Quorvane Lantrix 5.02");
    EXPECT_EQ(Preferences::Global.lastLoadedScene, path);
    EXPECT_EQ(editor->getChangeCount(), 0);
    EXPECT_EQ(FileSystem::getProjectDirectory(), folder + "/");
    ASSERT_EQ(editor->getHistory()->getStateCount(), 1u);
    EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "Initial State");

    // A template keeps no path and marks the scene untitled.
    ASSERT_TRUE(editor->loadScene(path.c_str(), Editor::Untitled, true, false));
    EXPECT_TRUE(editor->isUntitled());
    EXPECT_EQ(scene().getPath(), "");
    EXPECT_EQ(title(), "Quorvane Lantrix 5.02");
}

TEST_F(EditorDocumentsTest, UnopenableAndUnreadableFiles)
{
    FileSystem::setProjectDirectory(folder.c_str());
    addMarker("Old");
    // Missing: logged, nothing else changes.
    const std::string missing = file("missing.lqscene");
    EXPECT_FALSE(editor->loadScene(missing.c_str(), Editor::Document, true, false));
    EXPECT_NE(documentsLogText().find("cannot open scene file " + missing), std::string::npos);
    EXPECT_TRUE(hasMarker("Old"));

    // Unreadable: the old scene is gone, a new default one replaces it, and the
    // project folder is the one from before the load.
    const std::string sub = file("sub");
    // The junk lies in a folder of its own, so a project folder left over from its load would show
    // in the last check. It also costs the open scene, unlike the damaged scene files of the next
    // test.
    FileSystem::createFolder(sub.c_str());
    const std::string junk = sub + "/junk.lqscene";
    std::ofstream(junk, std::ios::binary) << "not a scene file at all";
    EXPECT_FALSE(editor->loadScene(junk.c_str(), Editor::Document, true, false));
    EXPECT_FALSE(hasMarker("Old"));
    EXPECT_NE(scene().document, nullptr);
    EXPECT_EQ(scene().getPath(), "");
    EXPECT_EQ(FileSystem::getProjectDirectory(), "") << "a new scene has no project folder";
}

// A file cut short anywhere past its first label, or with a block whose size no
// longer fits, is refused whole: the error names the file and the scene open before
// stays as it was (the reader alone would open part of it and call that success).
TEST_F(EditorDocumentsTest, ASceneFileThatEndsEarlyIsRefusedWhole)
{
    FileSystem::setProjectDirectory(folder.c_str());
    addMarker("Child");
    scene().findObjectByName("Child")->addChild(new GroupSceneObject(&scene()), true);
    const std::string saved = writeSceneWith("Saved", "saved.lqscene");
    std::ifstream in(saved, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 64u);

    // Every block boundary, and a point inside every block's header and body.
    std::set<size_t> cuts;
    // Offset 12 falls into the 16-byte block header, 40 into the body of a block that is long
    // enough: a block at 100 gives 100, 112 and 140. Cuts below 8 would not leave a whole first
    // label, and the set removes duplicates.
    for (const testing::DumpedBlock& b : testing::blocks(good))
        for (size_t at : {(size_t)b.position, (size_t)b.position + 12, (size_t)b.position + 40})
            if (at >= 8 && at < good.size())
                cuts.insert(at);
    cuts.insert(good.size() - 1);
    ASSERT_GT(cuts.size(), 30u);
    const std::string path = file("cut.lqscene");
    for (size_t cut : cuts) {
        // Each cut starts from a fresh scene, so "Open" can only be there because this load left
        // it alone. The temporary stream closes at the end of its statement, so the bytes are in
        // the file before the load reads it.
        editor->newScene(true);
        addMarker("Open");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << good.substr(0, cut);
        documentsMarkLog();
        EXPECT_FALSE(editor->loadScene(path.c_str(), Editor::Document, true, false)) << "cut at " << cut;
        EXPECT_NE(documentsLogText().find("the scene file " + path + " ends early or is damaged"), std::string::npos)
            << "cut at " << cut << ": " << documentsLogText();
        EXPECT_TRUE(hasMarker("Open")) << "cut at " << cut;
        EXPECT_FALSE(hasMarker("Saved")) << "cut at " << cut;
    }

    // A block whose label and size were overwritten: the label is printed escaped.
    std::string flipped = good;
    const testing::DumpedBlock last = testing::blocks(good).back();
    // Bytes 0 to 7 are the label and bytes 12 to 15 the size. With each size byte 0x7F the size
    // reads 0x7F7F7F7F in either byte order, about 2.1 billion, far past the end of the file.
    for (size_t i = 0; i < 8; ++i)
        flipped[(size_t)last.position + i] = i < 2 ? 'Q' : (char)0xF0;
    for (size_t i = 12; i < 16; ++i)
        flipped[(size_t)last.position + i] = (char)0x7F;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << flipped;
    documentsMarkLog();
    EXPECT_FALSE(editor->loadScene(path.c_str(), Editor::Document, true, false));
    EXPECT_NE(documentsLogText().find("the scene file " + path +
                                      " ends early or is damaged (block 'QQ\\xf0\\xf0\\xf0\\xf0\\xf0\\xf0' runs past"),
              std::string::npos)
        << documentsLogText();
    EXPECT_TRUE(hasMarker("Open"));

    // A field of another size inside a whole block: the scene opens, and the last error
    // (the status bar's) names the file.
    std::string resized = good;
    const testing::DumpedBlock header = testing::blocks(good).front();
    ASSERT_EQ(header.label, "SHeader");
    // 16 skips the block header of SHeader, and 12 more lead to the size in the first field's own
    // header. Flipping one bit leaves the file length and the outer block's size untouched, so the
    // check for whole blocks still passes.
    resized[(size_t)header.position + 16 + 12] ^= 1;  // the first field's size
    std::ofstream(path, std::ios::binary | std::ios::trunc) << resized;
    EXPECT_TRUE(editor->loadScene(path.c_str(), Editor::Document, true, false));
    std::string lastError;
    Log::getLastError(lastError);
    EXPECT_NE(lastError.find("the scene file " + path + " opened with read errors"), std::string::npos) << lastError;

    // The whole file still opens, with its nested child.
    ASSERT_TRUE(editor->loadScene(saved.c_str(), Editor::Document, true, false));
    EXPECT_TRUE(hasMarker("Saved"));
    ASSERT_NE(scene().findObjectByName("Child"), nullptr);
    EXPECT_EQ(scene().findObjectByName("Child")->children.size(), 1u);
}

TEST_F(EditorDocumentsTest, LocatorFlowWaitsForTheUser)
{
    const std::string path = writeSceneWith("Located", "located.lqscene");
    const std::string before = FileSystem::getProjectDirectory();
    struct Case {
        bool accept;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        // The list is filled by hand in place of a file the load could not find. Since it is not
        // empty when the load ends, the locator opens; both answers must empty it, or the next
        // round would start with a stale entry.
        ResourceLocator::getMissingResources().push_back({"/gone/wood.png", FileType::IMAGE_ALL, "", false});
        // The load returns at once although it finishes only when the locator answers.
        ASSERT_TRUE(editor->loadScene(path.c_str(), Editor::Document, true, false));
        ASSERT_TRUE(editor->isLocatorOpen());
        EXPECT_TRUE(hasMarker("Located")) << "the partly loaded scene shows";
        EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "Initial State");
        if (c.accept) {
            // A new location reloads from disk with the locator off: a second missing
            // file cannot reopen it.
            ResourceLocator::getMissingResources().front().newPath = "/found/wood.png";
            editor->locatorAccepted(false);
            EXPECT_TRUE(hasMarker("Located"));
            EXPECT_EQ(scene().getPath(), path);
        } else {
            // Cancelling gives up the load: the partly loaded scene goes and the project folder is
            // cleared, where accepting keeps the scene and its path.
            editor->locatorCancelled();
            EXPECT_FALSE(hasMarker("Located"));
            EXPECT_EQ(FileSystem::getProjectDirectory(), "");
        }
        EXPECT_FALSE(editor->isLocatorOpen());
        EXPECT_TRUE(ResourceLocator::getMissingResources().empty());
        editor->updateLocatorStatus();
    }
    (void)before;
}

TEST_F(EditorDocumentsTest, WriteModes)
{
    const std::string templatePath = writeSceneWith("Template", "template.lqscene");
    FileSystem::createFolder(file("project").c_str());
    struct Case {
        const char* what;
        int32_t mode;
        bool scripted;
        bool adoptsPath;  // the scene's path, title, "lastLoadedScene" and change count follow the file
        // Whether the write ends the untitled state. A detached write does so although the scene
        // still has no path, so this does not follow from adoptsPath.
        bool clearsUntitled;
    };
    const Case cases[] = {
        {"document", Editor::Document, false, true, true},
        {"scripted document", Editor::Document, true, true, true},
        {"auto-save", Editor::AutoSave, false, false, false},
        {"detached", Editor::Detached, false, false, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(editor->loadScene(templatePath.c_str(), Editor::Untitled, false, false)) << c.what;
        // Both values are set after the load, so the checks below compare against known ones:
        // "before" must survive a write that does not adopt the path.
        FileSystem::setProjectDirectory(file("project/").c_str());
        Preferences::Global.lastLoadedScene = "before";
        addMarker("Edited");
        editor->forceHistory();  // two recorded changes
        addMarker("Edited again");
        editor->forceHistory();
        const std::string titleBefore = title();
        const std::string path = file((std::string(c.what) + ".lqscene").c_str());

        ASSERT_TRUE(editor->writeScene(path.c_str(), c.mode, c.scripted)) << c.what;
        EXPECT_EQ(scene().getPath(), c.adoptsPath ? path : "") << c.what;
        EXPECT_EQ(Preferences::Global.lastLoadedScene, c.adoptsPath ? path : "before") << c.what;
        EXPECT_EQ(editor->getChangeCount(), c.adoptsPath ? 0 : 2) << c.what;
        EXPECT_EQ(title(), c.adoptsPath ? std::string(c.what) + ".lqscene | Quorvane Lantrix 5.02" : titleBefore)
            << c.what;
        EXPECT_EQ(editor->isUntitled(), !c.clearsUntitled) << c.what;
        if (c.clearsUntitled) {
            EXPECT_EQ(editor->getHistory()->getStateCount(), 1u) << c.what << ": the history restarts";
        }
        // The folder goes into the auto-save's file only; the live scene's own field is empty once
        // the write returns.
        EXPECT_TRUE(scene().pathPrev.empty()) << c.what;
        // Auto-saves record the project folder in use; other files record none.
        Scene written(nullptr, true);
        FileStream in(path.c_str(), FileStream::Read);
        ASSERT_TRUE(written.read(in)) << c.what;
        EXPECT_EQ(written.pathPrev, c.mode == Editor::AutoSave ? file("project/") : "") << c.what;
        EXPECT_NE(written.findObjectByName("Edited"), nullptr) << c.what;
        EXPECT_EQ(FileSystem::getProjectDirectory(), c.mode == Editor::Document ? folder + "/" : file("project/"))
            << c.what;
    }
}

TEST_F(EditorDocumentsTest, AFailedWriteLeavesThePreviousFile)
{
    addMarker("First");
    const std::string path = file("keep.lqscene");
    ASSERT_TRUE(editor->writeScene(path.c_str(), Editor::Document, false));
    const std::string before = testing::readFile(path);
    ASSERT_FALSE(before.empty());
    // Recorded after the save, which makes the change count 1; a failed write that reset it would
    // show 0. "Second" is added later, so the scene differs from the saved file.
    editor->forceHistory();
    addMarker("Second");

    // Zero refuses the first write that carries bytes, 64 allows only a short beginning, and half
    // the old size stops midway: for a file of 1000 bytes that is 500.
    for (int64_t budget : {int64_t(0), int64_t(64), int64_t(before.size() / 2)}) {
        // Set once for three modes: AutoSave and Detached start with whatever the Document write
        // left of the budget.
        FailingStream::sBudget = budget;
        Editor::WriteStreamFilter = [](Stream& file) -> Stream* { return new FailingStream(file); };
        for (int32_t mode : {Editor::Document, Editor::AutoSave, Editor::Detached}) {
            documentsMarkLog();
            EXPECT_FALSE(editor->writeScene(path.c_str(), mode, false)) << budget << "/" << mode;
            EXPECT_NE(documentsLogText().find("error while writing scene file '" + path + "'"), std::string::npos);
            EXPECT_EQ(testing::readFile(path), before) << budget << "/" << mode;
            EXPECT_EQ(scene().getPath(), path);
            EXPECT_EQ(editor->getChangeCount(), 1);
            EXPECT_EQ(FileSystem::getProjectDirectory(), folder + "/");
        }
    }
    Editor::WriteStreamFilter = nullptr;
    std::vector<std::string> entries;
    FileSystem::listDirectory(entries, folder.c_str(), {});
    EXPECT_EQ(entries.size(), 1u) << "no temporary file is left behind";
}

TEST_F(EditorDocumentsTest, DroppedFiles)
{
    // Static, so that the hook can reach it without a capture.
    static std::string ran;
    Editor::RunPluginHook = [](const char* path) {
        ran = path;
        return true;
    };
    const std::string path = writeSceneWith("Dropped", "dropped.lqscene");
    struct Case {
        std::string path;
        bool taken;
    };
    // "Taken" reports that the type is handled, not that the work succeeded. The scene file comes
    // last, since its load replaces the scene and the marker is looked up after the loop.
    const Case cases[] = {
        {"/models/x.usdz", false},  // not a model type of the drop list
        {"/notes/readme.txt", false},
        {"/models/x.obj", true},  // taken although the import fails
        {"/models/x.usda", true},
        {"/scripts/tool.py", true},
        {path, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editor->dropFile(c.path.c_str()), c.taken) << c.path;
    EXPECT_EQ(ran, "/scripts/tool.py");
    EXPECT_TRUE(hasMarker("Dropped"));
    EXPECT_FALSE(editor->dropFile(""));
}

TEST_F(EditorDocumentsTest, BundleExportNeedsASceneExtension)
{
    // The extension has to name a scene type; .zip does not, so the call returns false and logs
    // why.
    EXPECT_FALSE(editor->exportSceneBundle("/out/bundle.zip"));
    EXPECT_NE(documentsLogText().find("Export Scene Bundle failed, cannot determine filetype of extension: "),
              std::string::npos);
}

}  // namespace
}  // namespace qorv
