// The desktop's message box (zenity) with a stand-in program on PATH: the arguments it
// gets, and how what it prints and its status become an answer.
#include "platform/linux/DesktopBox.h"

#include "core/FileSystem_testutil.h"

#include <gtest/gtest.h>

#include <optional>

namespace qorv::platform {
namespace {

using qorv::testing::EnvOverride;
using qorv::testing::ScratchFolder;

const char* const kYesNoCancel[] = {"Yes", "No", "Cancel"};

class DesktopBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, mkdir((mDir / "bin").c_str(), 0755));
        qorv::testing::writeProgram(mDir / "bin/zenity", qorv::testing::recordingProgramScript());
        const char* path = std::getenv("PATH");
        mPath.emplace("PATH", ((mDir / "bin") + ":" + (path ? path : "/usr/bin:/bin")).c_str());
        mArgs.emplace("FAKE_ARGS_FILE", (mDir / "args").c_str());
    }
    int32_t show(const char* printed, const char* status)
    {
        EnvOverride output("FAKE_OUTPUT", printed), exit("FAKE_STATUS", status);
        return showDesktopBox("Model Import Error", "Cannot import <b>x</b>: short", kYesNoCancel, 3, 2);
    }

    ScratchFolder mDir;
    std::optional<EnvOverride> mPath, mArgs;
};

TEST_F(DesktopBoxTest, TheBoxGetsTheTextAsItIsAndOneExtraButtonPerAnswer)
{
    show("Yes\n", "1");
    const std::vector<std::string> args = qorv::testing::splitNul(qorv::testing::readFile(mDir / "args"));
    const std::vector<std::string> want = {"--question", "--switch", "--no-wrap", "--no-markup", "--icon-name",
                                           "dialog-information", "--title", "Model Import Error", "--text",
                                           "Cannot import <b>x</b>: short", "--extra-button", "Yes",
                                           "--extra-button", "No", "--extra-button", "Cancel"};
    EXPECT_EQ(want, args);
}

TEST_F(DesktopBoxTest, WhatTheBoxPrintsIsTheAnswer)
{
    struct Case {
        const char* printed;
        const char* status;
        int32_t answer;
    };
    const Case cases[] = {
        {"Yes\n", "1", 0}, {"No\n", "1", 1}, {"Cancel", "1", 2},  // a button, with or without the newline
        {"", "1", 2},                                              // Escape or the window closed
        {"Maybe\n", "1", 2},                                       // no button of ours
        {"", "5", -1}, {"", "127", -1},                            // it never showed: SDL's box instead
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, show(c.printed, c.status)) << "'" << c.printed << "' status " << c.status;
}

TEST_F(DesktopBoxTest, WithoutTheProgramThereIsNoAnswer)
{
    EnvOverride none("PATH", (mDir / "empty").c_str());
    EXPECT_EQ(-1, showDesktopBox("t", "x", kYesNoCancel, 1, 0));
}

}  // namespace
}  // namespace qorv::platform
