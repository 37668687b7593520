/*
 * Checks Lantrix::verifyWorkspaces against real workspace files: what it returns, which services
 * it calls, which preferences it changes and what it leaves on disk. The fixture moves
 * XDG_DATA_HOME to a new temporary folder before it asks for the workspace folder, so the files
 * land there. The tests write layouts described as lists of window ids, run the check, and turn
 * the files back into such lists to compare. A queued reset is seen as a string in the recording
 * services' call list.
 */
#include "lantrix/Lantrix.h"

#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "gui/Workspace.h"
#include "lantrix/LantrixTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qorv {
namespace {

class VerifyWorkspacesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        std::string pattern = std::string(home ? home : "/tmp") + "/workspacesXXXXXX";
        // mkdtemp replaces the six X's in the buffer it is given, so the pattern has to be a
        // writable string and names the real folder only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mData = pattern;
        const char* old = std::getenv("XDG_DATA_HOME");
        // Copied because setenv below may invalidate the pointer from getenv. An unset variable is
        // remembered as empty, and TearDown sets it back to empty.
        mOldData = old ? old : "";
        setenv("XDG_DATA_HOME", mData.c_str(), 1);
        Preferences::Global.reset();
        // Has to follow the setenv above, or the path would not lie under the temporary folder.
        mFolder = Workspace::getFolder();
    }

    void TearDown() override
    {
        Preferences::Global.reset();
        setenv("XDG_DATA_HOME", mOldData.c_str(), 1);
        FileSystem::deleteFolder(mData.c_str());
    }

    void writeFile(const std::string& name, const std::string& text)
    {
        // SetUp leaves this folder missing, which the first-start test relies on, so it is made
        // with the first file.
        FileSystem::createFolder(mFolder.c_str());
        std::ofstream(mFolder + "/" + name) << text;
    }

    // A file that cannot be opened reads as an empty string.
    std::string readFile(const std::string& name)
    {
        std::ifstream in(mFolder + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A workspace whose main frame has one column and one row whose stacks hold these ids.
    static std::string workspace(int version, const std::vector<std::vector<std::string>>& stacks)
    {
        Workspace w;
        w.loadDefault();
        w.version = version;
        // The default layout supplies the first column and row that are refilled here.
        Workspace::RowDesc& row = w.editor.columns[0].rows[0];
        row.stacks.clear();
        for (const auto& ids : stacks) {
            Workspace::StackDesc& stack = row.stacks.emplace_back();
            stack.width = stack.height = 100;
            for (const std::string& id : ids)
                stack.windows.push_back({id, true, {}});
        }
        // Drops the other default columns, whose windows would otherwise turn up in stacksOf().
        w.editor.columns.resize(1);
        return w.writeText();
    }

    // Gives one inner list per stack of the main frame, in layout order; windows in the other
    // frames are not listed.
    static std::vector<std::vector<std::string>> stacksOf(const std::string& text)
    {
        Workspace w;
        EXPECT_TRUE(w.readText(text.data(), text.size()));
        std::vector<std::vector<std::string>> out;
        for (const auto& column : w.editor.columns)
            for (const auto& row : column.rows)
                for (const auto& stack : row.stacks) {
                    out.emplace_back();
                    for (const auto& window : stack.windows)
                        out.back().push_back(window.id);
                }
        return out;
    }

    test::RecordingServices services;
    std::string mData, mOldData, mFolder;
};

// A missing folder and an empty one both list no entries, so both take the first-start path.
TEST_F(VerifyWorkspacesTest, FirstStartGetsTheShippedWorkspaces)
{
    for (bool folderExists : {false, true}) {
        services.calls.clear();
        Preferences::Global.reset();
        if (folderExists)
            FileSystem::createFolder(mFolder.c_str());
        EXPECT_FALSE(Lantrix::verifyWorkspaces());
        EXPECT_EQ(services.calls, (std::vector<std::string>{"queueWorkspaceResetDefault"}));
        EXPECT_EQ(Preferences::Global.activeWorkspace, "Setup");
        EXPECT_TRUE(Preferences::Global.renderWindowAdded);
        EXPECT_TRUE(FileSystem::folderExists(mFolder.c_str()));
    }
}

// Version 4 is the old one and 5 passes. The check returns at b.json, before the line that sets
// renderWindowAdded. That c.json stays as it was depends on the listing being in name order:
// visited before b.json, it would have gained the window.
TEST_F(VerifyWorkspacesTest, AnOldVersionResetsEverythingAtOnce)
{
    writeFile("a.json", workspace(5, {{"material"}}));
    writeFile("b.json", workspace(4, {{"scene"}}));
    writeFile("c.json", workspace(5, {{"material"}}));
    const std::string before = readFile("c.json");
    Preferences::Global.activeWorkspace = "Classic";
    EXPECT_FALSE(Lantrix::verifyWorkspaces());
    EXPECT_EQ(services.calls, (std::vector<std::string>{"queueWorkspaceResetDefault"}));
    EXPECT_EQ(Preferences::Global.activeWorkspace, "Setup");
    EXPECT_FALSE(Preferences::Global.renderWindowAdded);
    EXPECT_EQ(readFile("c.json"), before);  // entries after the old one are not looked at
}

TEST_F(VerifyWorkspacesTest, RenderSettingsJoinsTheMaterialWindowOnce)
{
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> stacks;
        std::vector<std::vector<std::string>> expected;
    };
    // In the second case both stacks match and the later match wins: index 0 of the second stack,
    // so the insertion at index 1 gives material, rendersettings, x.
    const Case cases[] = {
        {"after material", {{"scene", "material", "layers"}}, {{"scene", "material", "rendersettings", "layers"}}},
        {"after the last material", {{"material"}, {"material", "x"}}, {{"material"}, {"material", "rendersettings", "x"}}},
        {"already there", {{"material"}, {"rendersettings"}}, {{"material"}, {"rendersettings"}}},
        {"no material", {{"scene"}}, {{"scene"}}},
    };
    int index = 0;
    for (const Case& c : cases)
        writeFile("w" + std::to_string(index++) + ".json", workspace(5, c.stacks));
    writeFile("notes.txt", "material");
    // The extension is compared with case, so ".JSON" is skipped like ".txt". The broken file does
    // have the right extension, but it fails to load and is passed over without causing a reset.
    writeFile("upper.JSON", workspace(5, {{"material"}}));
    writeFile("broken.json", "{\"version\": 5, \"frames\": [");

    EXPECT_TRUE(Lantrix::verifyWorkspaces());
    EXPECT_TRUE(services.calls.empty());
    EXPECT_TRUE(Preferences::Global.renderWindowAdded);
    index = 0;
    for (const Case& c : cases)
        EXPECT_EQ(stacksOf(readFile("w" + std::to_string(index++) + ".json")), c.expected) << c.name;
    EXPECT_EQ(stacksOf(readFile("upper.JSON")), (std::vector<std::vector<std::string>>{{"material"}}));

    // The next start finds the flag set and leaves every file alone.
    writeFile("late.json", workspace(5, {{"material"}}));
    EXPECT_TRUE(Lantrix::verifyWorkspaces());
    EXPECT_EQ(stacksOf(readFile("late.json")), (std::vector<std::vector<std::string>>{{"material"}}));
}

}  // namespace
}  // namespace qorv
