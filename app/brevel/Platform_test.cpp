/*
 * Checks the platform layer against the real file system and a stub in place of the desktop's
 * opener. Log lines are captured by a callback that appends to a file-level vector, which the log
 * test clears before each message it inspects. XDG_DATA_HOME and HOME must be set, as std::string
 * cannot be built from the null that getenv returns otherwise.
 */
#include "app/brevel/Platform.h"

#include "tests/net/OpenerStub.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using brevel::Platform;

// The callback is a plain function pointer and cannot carry a capture, so its lines are collected
// here.
std::vector<std::string> sPlatformLines;
void recordPlatformLine(const char* text) { sPlatformLines.push_back(text); }

bool isPlatformFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(BrevelPlatform, InitMakesThePerUserFolder)
{
    const std::string expected = std::string(std::getenv("XDG_DATA_HOME")) + "/Brevel/lantrix5";
    for (int run = 0; run < 2; ++run) {  // also when the folders exist already
        Platform::init("lantrix5");
        EXPECT_TRUE(isPlatformFolder(expected)) << run;
    }
    std::string folder = "untouched";
    ASSERT_TRUE(Platform::getUserDataDirectory(folder));
    EXPECT_EQ(folder, expected);
    std::string same;
    ASSERT_TRUE(Platform::getAppDataDirectory(same));
    EXPECT_EQ(same, expected);
    EXPECT_STREQ(Platform::getAppId(), "lantrix5");
}

TEST(BrevelPlatform, FilesAndNullArguments)
{
    EXPECT_EQ(Platform::fileOpen(nullptr, "rb"), nullptr);
    EXPECT_EQ(Platform::fileOpen("/tmp/x", nullptr), nullptr);
    EXPECT_EQ(Platform::fileClose(nullptr), 0);
    const std::string path = std::string(std::getenv("HOME")) + "/f.txt";
    FILE* file = Platform::fileOpen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("x", file);
    EXPECT_EQ(Platform::fileClose(file), 0);
    EXPECT_EQ(Platform::fileOpen((path + ".missing").c_str(), "rb"), nullptr);
}

TEST(BrevelPlatform, LogLinesReachTheCallbackWhole)
{
    // Has to run before setLogCallback to reach the initial callback that drops lines.
    Platform::log("dropped before a callback is set: %d", 1);
    Platform::setLogCallback(&recordPlatformLine);
    struct Case {
        const char* name;
        size_t length;
    };
    const Case cases[] = {{"fits the fixed buffer", 1023}, {"one beyond", 1024}, {"long", 2000}};
    for (const Case& c : cases) {
        sPlatformLines.clear();
        // The 7 is the length of "-42-end": for 1023 the filler has 1016 characters and the
        // formatted line exactly 1023, the longest that fits the fixed buffer.
        const std::string filler(c.length - 7, 'a');
        Platform::log("%s-%d-%s", filler.c_str(), 42, "end");
        ASSERT_EQ(sPlatformLines.size(), 1u) << c.name;
        EXPECT_EQ(sPlatformLines[0], filler + "-42-end") << c.name;
        EXPECT_EQ(sPlatformLines[0].size(), c.length) << c.name;
    }
    // Text passed as an argument is never read as a format.
    sPlatformLines.clear();
    Platform::log("cannot write file '%s'", "/x/%s%n");
    ASSERT_EQ(sPlatformLines.size(), 1u);
    EXPECT_EQ(sPlatformLines[0], "cannot write file '/x/%s%n'");
    Platform::setLogCallback(nullptr);
    Platform::log("dropped");
    EXPECT_EQ(sPlatformLines.size(), 1u);
}

TEST(BrevelPlatform, LaunchHandsFilesAndUrlsToTheDesktop)
{
    qorv::nettest::OpenerStub opener;
    EXPECT_FALSE(Platform::launchURL(nullptr));
    EXPECT_FALSE(Platform::launchURL("no url at all"));
    // Has a colon with text after it, but a scheme must start with a letter.
    EXPECT_FALSE(Platform::launchURL("-x:y"));
    EXPECT_FALSE(Platform::launchFile(nullptr));
    EXPECT_TRUE(Platform::launchURL("https://example.org/a?b=1"));
    EXPECT_EQ(opener.opened(1), "https://example.org/a?b=1\n");
    EXPECT_TRUE(Platform::launchFile("/tmp/some folder"));
    // The stub's record grows with each launch, so the second check expects both lines; the
    // refused calls above have left none.
    EXPECT_EQ(opener.opened(2), "https://example.org/a?b=1\n/tmp/some folder\n");
}

}  // namespace
