/*
 * Checks what loading, saving, resetting, creating, renaming and deleting named workspaces do to
 * the files in the workspaces folder. Tests put files there, call one operation on an Editor that
 * was not initialised, then compare file text exactly with what a Workspace writes, along with the
 * active name in Preferences::Global. Those preferences are shared by the whole process, so the
 * fixture resets them before and after each test. Most comparisons use the text of the default
 * layout, and tests that must tell a kept file from a rewritten one use a layout with one column
 * fewer.
 */
#include "scene/Editor.h"

#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/FileSystem_testutil.h"
#include "core/FileType.h"
#include "gui/Workspace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace qorv {
namespace {

std::string readAll(const std::string& path) { return testing::readFile(path); }

class EditorWorkspacesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences::Global.reset();
        mFolder = Workspace::getFolder();
        FileSystem::createFolder(mFolder.c_str());
        Workspace w;
        w.loadDefault();
        // Taken from the writer at run time, so a change to the default layout or to the file
        // format needs no change here.
        mDefault = w.writeText();
    }
    void TearDown() override { Preferences::Global.reset(); }
    // The file a valid name stands for. The kept copy of a damaged file has ".bak" added after the
    // ".json".
    std::string fileOf(const std::string& name) const { return mFolder + "/" + name + ".json"; }

    std::string mFolder, mDefault;
};

TEST_F(EditorWorkspacesTest, UnreadableWorkspacesAreRewrittenAsTheDefault)
{
    Workspace other;
    other.loadDefault();
    // One column fewer makes this text differ from the default; otherwise a kept file and a
    // rewritten one would look alike.
    other.editor.columns.pop_back();
    const std::string good = other.writeText();
    std::string badVersion = good;
    // The pattern is 12 characters long: nine for the quoted key, then colon, tab and digit. If
    // the writer stopped putting a tab after the colon, find would fail and replace would throw,
    // which ends the test loudly.
    badVersion.replace(badVersion.find("\"version\":\t5"), 12, "\"version\":\t4");
    struct Case {
        const char* what;
        std::string text;
        bool keeps;
    };
    // The last case swaps the first width of 300 for 0. It works on a copy because replace changes
    // the string it is called on, and the cases before it need the good text.
    const Case cases[] = {
        {"valid", good, true},
        {"version 4", badVersion, false},
        {"truncated", good.substr(0, 100), false},
        {"empty", "", false},
        {"column width 0", std::string(good).replace(good.find("\"width\":\t300"), 12, "\"width\":\t0"), false},
    };
    Editor editor;
    for (const Case& c : cases) {
        // Written in binary and closed at the end of the statement. The backup of the previous
        // case is removed next, so one found later was made by this load.
        std::ofstream(fileOf("Mine"), std::ios::binary) << c.text;
        ::unlink((fileOf("Mine") + ".bak").c_str());
        // A damaged file is not a failed load: the call succeeds with the default layout under the
        // name asked for.
        ASSERT_TRUE(editor.loadWorkspace("Mine")) << c.what;
        EXPECT_EQ(Preferences::Global.activeWorkspace, "Mine") << c.what;
        EXPECT_EQ(readAll(fileOf("Mine")), c.keeps ? c.text : mDefault) << c.what;
        EXPECT_EQ(editor.getWorkspace().writeText(), c.keeps ? c.text : mDefault) << c.what;
        if (!c.keeps) {
            EXPECT_EQ(readAll(fileOf("Mine") + ".bak"), c.text) << c.what << ": the damaged file is kept";
        }
    }
    // A missing workspace is created.
    ASSERT_TRUE(editor.loadWorkspace("New"));
    EXPECT_EQ(readAll(fileOf("New")), mDefault);
    // A name that cannot be a file changes nothing.
    EXPECT_FALSE(editor.loadWorkspace("../escape"));
    EXPECT_EQ(Preferences::Global.activeWorkspace, "New");

    // Saves the layout now in the editor, which is the default that loading "New" brought in.
    EXPECT_TRUE(editor.saveWorkspace("Copy"));
    EXPECT_EQ(readAll(fileOf("Copy")), mDefault);
}

TEST_F(EditorWorkspacesTest, ResetInstallsTheShippedWorkspaces)
{
    // Two files to tell apart: the reset clears the workspace that is not shipped but leaves a
    // file with another extension alone.
    std::ofstream(fileOf("Old")) << "{}";
    std::ofstream(mFolder + "/notes.txt") << "kept";
    Editor editor;
    editor.resetDefaultWorkspaces();
    EXPECT_FALSE(FileSystem::fileExists(fileOf("Old").c_str()));
    EXPECT_TRUE(FileSystem::fileExists((mFolder + "/notes.txt").c_str()));
    const char* source = std::getenv("LANTRIX_SOURCE_DIR");
    // The shipped files are read from the source tree named by this variable; building a string
    // from a null pointer would be undefined.
    ASSERT_NE(source, nullptr);
    for (const char* name : {"Classic", "Setup", "Texture", "Render", "Animate"}) {
        const std::string shipped = readAll(std::string(source) + "/data/workspace/" + name + ".json");
        // Two empty texts would compare equal below, so the shipped one has to hold something.
        EXPECT_FALSE(shipped.empty()) << name;
        EXPECT_EQ(readAll(fileOf(name)), shipped) << name;
    }
    EXPECT_EQ(Preferences::Global.workspaceOrder, "Classic;Setup;Texture;Render;Animate");
    EXPECT_EQ(Preferences::Global.activeWorkspace, "Classic");
    // The shipped file must be exactly what the writer makes of it. One edited by hand into the
    // same layout with other spacing fails here.
    EXPECT_EQ(editor.getWorkspace().writeText(), readAll(fileOf("Classic")));
}

TEST_F(EditorWorkspacesTest, ResetWithoutShippedFilesWritesDefault)
{
    // The program's folder is the working folder: one without data/ ships nothing.
    const std::string here = FileSystem::getAppDirectory();
    // A writable array, because mkdtemp replaces the six trailing X in place with the name it
    // chose.
    char pattern[] = "/tmp/lantrix-noship-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    ASSERT_TRUE(FileSystem::setAppDirectory(pattern));
    Editor editor;
    editor.resetDefaultWorkspaces();
    // The application directory belongs to the whole process. It is put back before the folder is
    // removed and before any check runs.
    FileSystem::setAppDirectory(here.c_str());
    FileSystem::deleteFolder(pattern);
    EXPECT_EQ(readAll(fileOf("Default")), mDefault);
    EXPECT_FALSE(FileSystem::fileExists(fileOf("Classic").c_str()));
    EXPECT_EQ(Preferences::Global.activeWorkspace, "Default");
    EXPECT_EQ(Preferences::Global.workspaceOrder, "");
}

TEST_F(EditorWorkspacesTest, CreateTakesTheFirstFreeNumber)
{
    std::ofstream(fileOf("Workspace 1")) << mDefault;
    std::ofstream(fileOf("Workspace 3")) << mDefault;
    // Set directly, with no load, so no file of that name exists until createWorkspace saves the
    // current layout under it.
    Preferences::Global.activeWorkspace = "Mine";
    Editor editor;
    // The argument has no influence on the name: 1 and 3 are taken, so the first gap is 2.
    editor.createWorkspace("ignored");
    EXPECT_EQ(Preferences::Global.activeWorkspace, "Workspace 2");
    EXPECT_EQ(readAll(fileOf("Workspace 2")), mDefault);
    EXPECT_EQ(readAll(fileOf("Mine")), mDefault) << "the current layout is saved under the old name first";
    EXPECT_TRUE(editor.isWorkspaceMenuDirty());
    // Now 1, 2 and 3 all exist, so the next number is 4.
    editor.createWorkspace();
    EXPECT_EQ(Preferences::Global.activeWorkspace, "Workspace 4");
}

TEST_F(EditorWorkspacesTest, DeleteLoadsTheFirstLeftOrWritesDefault)
{
    Editor editor;
    editor.deleteWorkspace("Absent");  // no file: nothing happens
    EXPECT_EQ(Preferences::Global.activeWorkspace, "");

    // Beta is written first, so Alpha cannot be chosen merely for being the older file.
    for (const char* name : {"Beta", "Alpha"})
        std::ofstream(fileOf(name)) << mDefault;
    // This name sorts before "Alpha", so it would be picked next if backups counted as workspaces.
    std::ofstream(fileOf("Aardvark") + ".bak") << "a kept damaged file is not a workspace";
    editor.deleteWorkspace("Beta");
    EXPECT_FALSE(FileSystem::fileExists(fileOf("Beta").c_str()));
    EXPECT_EQ(Preferences::Global.activeWorkspace, "Alpha") << "the first in byte order";

    // With no workspace left to load, a fresh default is written and becomes the active one.
    editor.deleteWorkspace("Alpha");
    EXPECT_EQ(Preferences::Global.activeWorkspace, "Default");
    EXPECT_EQ(readAll(fileOf("Default")), mDefault);
}

TEST_F(EditorWorkspacesTest, ResetAndRename)
{
    Workspace other;
    other.loadDefault();
    other.editor.columns.pop_back();
    const std::string custom = other.writeText();
    std::ofstream(fileOf("Mine")) << custom;
    Editor editor;
    editor.resetWorkspace("Absent");
    EXPECT_FALSE(FileSystem::fileExists(fileOf("Absent").c_str()));
    editor.resetWorkspace("Mine");
    EXPECT_EQ(readAll(fileOf("Mine")), mDefault);
    EXPECT_EQ(Preferences::Global.activeWorkspace, "Mine");

    // The reset has just overwritten the file. The custom text is put back, so the rename can be
    // seen to move the contents and not write a default.
    std::ofstream(fileOf("Mine"), std::ios::trunc) << custom;
    ASSERT_TRUE(editor.loadWorkspace("Mine"));
    editor.renameWorkspace("Mine", "");
    EXPECT_EQ(readAll(fileOf("Mine")), custom) << "an empty name changes nothing";
    editor.renameWorkspace("Absent", "Other");
    EXPECT_FALSE(FileSystem::fileExists(fileOf("Other").c_str()));
    editor.renameWorkspace("Mine", "Yours");
    EXPECT_FALSE(FileSystem::fileExists(fileOf("Mine").c_str()));
    EXPECT_EQ(readAll(fileOf("Yours")), custom);
    EXPECT_EQ(Preferences::Global.activeWorkspace, "Yours");
}

TEST_F(EditorWorkspacesTest, HostileNamesNeverBecomePaths)
{
    // A file beside the workspaces folder that a name could reach.
    const std::string outside = mFolder + "/../victim.json";
    std::ofstream(outside) << "precious";
    std::ofstream(fileOf("Mine")) << mDefault;
    // The explicit length of 5 keeps the zero byte inside the string; without it the name would
    // end at "nul", an ordinary one. The run of 300 letters is longer than the 255 bytes common
    // Linux file systems allow for a name.
    const std::string hostile[] = {
        "", "..", "../victim", "a/b", "a\\b", ".hidden", std::string("nul\0x", 5), "tab\there", "del\x7f",
        std::string(300, 'w'), "/etc/passwd",
    };
    Editor editor;
    // A valid workspace is active first, so that a refused call has something to disturb.
    ASSERT_TRUE(editor.loadWorkspace("Mine"));
    for (const std::string& name : hostile) {
        EXPECT_FALSE(editor.loadWorkspace(name)) << name;
        EXPECT_FALSE(editor.saveWorkspace(name)) << name;
        // These calls return nothing to check, so their effect is read from the active name and
        // the files below. The rename is tried both ways, with the bad name as target and as
        // source.
        editor.deleteWorkspace(name);
        editor.resetWorkspace(name);
        editor.renameWorkspace("Mine", name);
        editor.renameWorkspace(name, "Renamed");
        EXPECT_EQ(Preferences::Global.activeWorkspace, "Mine") << name;
        EXPECT_EQ(readAll(fileOf("Mine")), mDefault) << name;
        EXPECT_FALSE(FileSystem::fileExists(fileOf("Renamed").c_str())) << name;
    }
    EXPECT_EQ(readAll(outside), "precious");
    std::vector<std::string> entries;
    FileSystem::listDirectory(entries, mFolder.c_str(), {});
    // The one entry is Mine.json. This also catches a file made under some cleaned-up form of a
    // bad name, and it needs the folder to hold nothing else when the test starts.
    EXPECT_EQ(entries.size(), 1u);
    ::unlink(outside.c_str());
}

TEST_F(EditorWorkspacesTest, LoadingRegistersTheWindowsItNames)
{
    Workspace layout;
    layout.loadDefault();
    Workspace::StackDesc& stack = layout.editor.columns.front().rows.front().stacks.front();
    // Copies the first window so that the new entry has sensible fields, then changes its id. A
    // vector may be given its own element to push back, even if it has to grow.
    stack.windows.push_back(stack.windows.front());
    stack.windows.back().id = "viewportcontainer7";
    stack.windows.push_back(stack.windows.front());
    stack.windows.back().id = "library";
    stack.windows.push_back(stack.windows.front());
    stack.windows.back().id = "nosuchwindow";
    ASSERT_TRUE(layout.writeToFile("Named"));
    Editor editor;
    ASSERT_TRUE(editor.loadWorkspace("Named"));
    EXPECT_NE(editor.getWindow("viewportcontainer7"), nullptr);
    EXPECT_NE(editor.getWindow("library"), nullptr);
    EXPECT_EQ(editor.getWindow("nosuchwindow"), nullptr) << "unknown ids of the main frame are dropped";
    // Containers are recreated by every load.
    Window* container = editor.getWindow("viewportcontainer7");
    // Takes the container out of the editor, so finding it after the next load shows that the load
    // made it again.
    editor.resetViewports();
    EXPECT_EQ(editor.getWindow("viewportcontainer7"), nullptr);
    ASSERT_TRUE(editor.loadWorkspace("Named"));
    EXPECT_NE(editor.getWindow("viewportcontainer7"), nullptr);
    (void)container;
}

}  // namespace
}  // namespace qorv
