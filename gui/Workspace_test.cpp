#include "gui/Workspace.h"

#include "core/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qorv {
namespace {

const char* kSample = R"({"version": 5, "frames": [
  {"columns": [{"rows": [{"stacks": [
     {"windows": [{"id": "scene", "visible": true, "aux": {"split": 0.5}},
                  {"id": "material", "visible": false}]},
     {"windows": [{"id": "layers"}]}]}]}]},
  {"columns": [{"rows": [{"stacks": [{"windows": [{"id": "timeline"}]}]}]}]}]})";

TEST(WorkspaceTest, ReadsAndWritesTheTree)
{
    Workspace w;
    ASSERT_TRUE(w.fromJSON(kSample));
    EXPECT_EQ(w.version, 5);
    ASSERT_EQ(w.frames.size(), 2u);
    const auto& stack = w.frames[0].columns[0].rows[0].stacks[0];
    ASSERT_EQ(stack.windows.size(), 2u);
    EXPECT_EQ(stack.windows[0].id, "scene");
    EXPECT_EQ(stack.windows[0].aux, "{\"split\":0.5}");
    EXPECT_FALSE(stack.windows[1].visible);
    EXPECT_TRUE(w.frames[0].columns[0].rows[0].stacks[1].windows[0].visible);  // absent: visible

    Workspace again;
    ASSERT_TRUE(again.fromJSON(w.toJSON()));
    EXPECT_EQ(again.toJSON(), w.toJSON());
    EXPECT_EQ(again.frames[0].columns[0].rows[0].stacks[0].windows[0].aux, "{\"split\":0.5}");
}

TEST(WorkspaceTest, DamagedFilesAreRefusedOrSkippedPiecewise)
{
    const std::string sample = kSample;
    // Every cut of the file is either refused or read without a crash.
    for (size_t cut = 0; cut < sample.size(); cut += 7) {
        Workspace w;
        if (!w.fromJSON(sample.substr(0, cut))) {
            EXPECT_TRUE(w.frames.empty());
        }
    }
    struct Case {
        const char* text;
        bool ok;
        size_t windows;
    };
    const Case cases[] = {
        {"[]", false, 0},
        {"not json", false, 0},
        {R"({"version": "5", "frames": {}})", true, 0},  // wrong types: nothing taken
        {R"({"version": 5, "frames": [{"columns": [{"rows": [{"stacks": [{"windows": [{"id": 7}, {"id": "ok"}, 3]}]}]}]}]})",
         true, 1},
    };
    for (const Case& c : cases) {
        Workspace w;
        EXPECT_EQ(w.fromJSON(c.text), c.ok) << c.text;
        size_t windows = 0;
        for (const auto& f : w.frames)
            for (const auto& col : f.columns)
                for (const auto& row : col.rows)
                    for (const auto& stack : row.stacks)
                        windows += stack.windows.size();
        EXPECT_EQ(windows, c.windows) << c.text;
    }
}

TEST(WorkspaceTest, NamesNeverLeaveTheWorkspaceFolder)
{
    const std::string folder = Workspace::getFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(Workspace::getPath("Classic"), folder + "/Classic.json");
    for (const char* name : {"", "../prefs", "a/b", ".hidden", "tab\there", "back\\slash"}) {
        EXPECT_EQ(Workspace::getPath(name), "") << name;
        Workspace w;
        EXPECT_FALSE(w.loadFromFile(name));
        EXPECT_FALSE(w.writeToFile(name));
    }
}

TEST(WorkspaceTest, FileRoundTrip)
{
    FileSystem::createFolder(Workspace::getFolder().c_str());
    Workspace w;
    ASSERT_TRUE(w.fromJSON(kSample));
    ASSERT_TRUE(w.writeToFile("RoundTrip"));
    Workspace read;
    ASSERT_TRUE(read.loadFromFile("RoundTrip"));
    EXPECT_EQ(read.toJSON(), w.toJSON());
    EXPECT_FALSE(read.loadFromFile("Missing"));
    EXPECT_TRUE(read.frames.empty());
    FileSystem::deleteFile(Workspace::getPath("RoundTrip").c_str());
}

}  // namespace
}  // namespace qorv
