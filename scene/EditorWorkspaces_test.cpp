#include "scene/Editor.h"

#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/FileSystem_testutil.h"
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
        mDefault = w.writeText();
    }
    void TearDown() override { Preferences::Global.reset(); }
    std::string fileOf(const std::string& name) const { return mFolder + "/" + name + ".json"; }

    std::string mFolder, mDefault;
};

TEST_F(EditorWorkspacesTest, UnreadableWorkspacesAreRewrittenAsTheDefault)
{
    Workspace other;
    other.loadDefault();
    other.editor.columns.pop_back();
    const std::string good = other.writeText();
    std::string badVersion = good;
    badVersion.replace(badVersion.find("\"version\":\t5"), 12, "\"version\":\t4");
    struct Case {
        const char* what;
        std::string text;
        bool keeps;
    };
    const Case cases[] = {
        {"valid", good, true},
        {"version 4", badVersion, false},
        {"truncated", good.substr(0, 100), false},
        {"empty", "", false},
        {"column width 0", std::string(good).replace(good.find("\"width\":\t300"), 12, "\"width\":\t0"), false},
    };
    Editor editor;
    for (const Case& c : cases) {
        std::ofstream(fileOf("Mine"), std::ios::binary) << c.text;
        ::unlink((fileOf("Mine") + ".bak").c_str());
        ASSERT_TRUE(editor.loadWorkspace("Mine")) << c.what;
        EXPECT_EQ(Preferences::Global.activeWorkspace, "Mine") << c.what;
        EXPECT_EQ(readAll(fileOf("Mine")), c.keeps ? c.text : mDefault) << c.what;
        EXPECT_EQ(editor.getWorkspace().writeText(), c.keeps ? c.text : mDefault) << c.what;
        if (!c.keeps)
            EXPECT_EQ(readAll(fileOf("Mine") + ".bak"), c.text) << c.what << ": the damaged file is kept";
    }
    // A missing workspace is created.
    ASSERT_TRUE(editor.loadWorkspace("New"));
    EXPECT_EQ(readAll(fileOf("New")), mDefault);
    // A name that cannot be a file changes nothing.
    EXPECT_FALSE(editor.loadWorkspace("../escape"));
    EXPECT_EQ(Preferences::Global.activeWorkspace, "New");

    EXPECT_TRUE(editor.saveWorkspace("Copy"));
    EXPECT_EQ(readAll(fileOf("Copy")), mDefault);
}

TEST_F(EditorWorkspacesTest, ResetInstallsTheShippedWorkspaces)
{
    std::ofstream(fileOf("Old")) << "{}";
    std::ofstream(mFolder + "/notes.txt") << "kept";
    Editor editor;
    editor.resetDefaultWorkspaces();
    EXPECT_FALSE(FileSystem::fileExists(fileOf("Old").c_str()));
    EXPECT_TRUE(FileSystem::fileExists((mFolder + "/notes.txt").c_str()));
    const char* source = std::getenv("LANTRIX_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    for (const char* name : {"Classic", "Setup", "Texture", "Render", "Animate"}) {
        const std::string shipped = readAll(std::string(source) + "/data/workspace/" + name + ".json");
        EXPECT_FALSE(shipped.empty()) << name;
        EXPECT_EQ(readAll(fileOf(name)), shipped) << name;
    }
    EXPECT_EQ(Preferences::Global.workspaceOrder, "Classic;Setup;Texture;Render;Animate");
    EXPECT_EQ(Preferences::Global.activeWorkspace, "Classic");
    EXPECT_EQ(editor.getWorkspace().writeText(), readAll(fileOf("Classic")));
}

TEST_F(EditorWorkspacesTest, ResetWithoutShippedFilesWritesDefault)
{
    // The program's folder is the working folder: one without data/ ships nothing.
    const std::string here = FileSystem::getAppDirectory();
    char pattern[] = "/tmp/lantrix-noship-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    ASSERT_TRUE(FileSystem::setAppDirectory(pattern));
    Editor editor;
    editor.resetDefaultWorkspaces();
    FileSystem::setAppDirectory(here.c_str());
    FileSystem::deleteFolder(pattern);
    EXPECT_EQ(readAll(fileOf("Default")), mDefault);
    EXPECT_FALSE(FileSystem::fileExists(fileOf("Classic").c_str()));
    EXPECT_EQ(Preferences::Global.activeWorkspace, "Default");
    EXPECT_EQ(Preferences::Global.workspaceOrder, "");
}

}  // namespace
}  // namespace qorv
