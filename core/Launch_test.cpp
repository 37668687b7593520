/*
 * Starts programs and checks what reaches them, what is reported back and what is left behind.
 * Some launch tests put small recording programs first on PATH and read back the argument file
 * these write. A launch returns without waiting for the program, so its effects are polled for
 * with a time limit. ChildProcess::run does wait, so its output and status are compared at once.
 */
#include "core/FileSystem.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "core/ChildProcess.h"
#include "core/FileSystem_testutil.h"

namespace qorv {
namespace {

using testing::EnvOverride;
using testing::ScratchFolder;

// Waits (bounded) until no child of ours is left unreaped.
bool noZombieWithin(int milliseconds) {
    // Polls every 10 ms, so 5000 allows up to 500 sleeps; the check after the loop catches a child
    // reaped during the last one.
    for (int waited = 0; waited < milliseconds; waited += 10) {
        if (!testing::hasZombieChild())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !testing::hasZombieChild();
}

TEST(Launch, FinishedProgramsAreReaped) {
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(FileSystem::launchProgram("/bin/true", {}));
    // A program that ends with a failure status still counts as launched: the result tells only
    // whether it could be started.
    ASSERT_TRUE(FileSystem::launchProgram("/bin/false", {"ignored"}));
    // Give the children time to end; a reaped child disappears from the process table,
    // an unreaped one stays there as a zombie for good.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(noZombieWithin(5000));
    for (const auto& child : testing::childProcesses())
        EXPECT_NE(child.second, "true");
}

TEST(Launch, ProgramThatCannotStartIsReported) {
    EXPECT_FALSE(FileSystem::launchProgram("/nonexistent/program", {}));
    EXPECT_FALSE(FileSystem::launchProgram("", {}));
    EXPECT_FALSE(FileSystem::launchProgram(nullptr, {}));
    EXPECT_FALSE(ChildProcess::startDetached({}));
}

// Stand-in programs that record the arguments they were given.
class LaunchWithStandIns : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FileSystem::createFolder((mDir / "bin").c_str()));
        testing::writeProgram(mDir / "bin/xdg-open", testing::recordingProgramScript());
        testing::writeProgram(mDir / "bin/tool", testing::recordingProgramScript());
        const char* path = std::getenv("PATH");
        const std::string searchPath = (mDir / "bin") + ":" + (path ? path : "/usr/bin:/bin");
        mPath.emplace("PATH", searchPath.c_str());
        mArgsFile.emplace("FAKE_ARGS_FILE", (mDir / "args").c_str());
    }
    // Arguments of the last stand-in run, once it has finished writing them.
    std::vector<std::string> arguments() {
        const std::string file = mDir / "args";
        EXPECT_TRUE(testing::waitForFile(file));
        std::vector<std::string> args = testing::splitNul(testing::readFile(file));
        // Removed so that the next call waits for the next run's file instead of reading this one
        // again.
        std::remove(file.c_str());
        return args;
    }

    // Declared first, hence destroyed last: it outlives the two overrides, whose values name paths
    // inside it.
    ScratchFolder mDir;
    std::optional<EnvOverride> mPath, mArgsFile;
};

TEST_F(LaunchWithStandIns, ArgumentsReachTheProgramVerbatim) {
    // A shell would split, expand, run or drop these; arriving unchanged, the empty one included,
    // shows that none is involved.
    const std::vector<std::string> args = {"a b", "$(touch injected)", "; rm -rf x", "'quoted'", "", "*"};
    ASSERT_TRUE(FileSystem::launchProgram("tool", args));
    EXPECT_EQ(arguments(), args);
    EXPECT_FALSE(FileSystem::fileExists("injected"));
    EXPECT_FALSE(FileSystem::fileExists((mDir / "injected").c_str()));
}

TEST_F(LaunchWithStandIns, FilesAndAddressesGoToTheOpener) {
    if (!FileSystem::changePathVariable("ZARUDIDEDIZ", "/lib")) {
        ASSERT_TRUE(FileSystem::addPathVariable("ZARUDIDEDIZ", "/lib"));
    }

    struct Case {
        const char* what;
        bool (*launch)(const char*);
        const char* input;
        const char* opened;
    } cases[] = {
        {"file", [](const char* p) { return FileSystem::launchFile(p, true); }, "/home/u/a b.png", "/home/u/a b.png"},
        {"variable", [](const char* p) { return FileSystem::launchFile(p); }, "%ZARUDIDEDIZ%/m.png", "/lib/m.png"},
        {"dash file", [](const char* p) { return FileSystem::launchFile(p); }, "-rf", "./-rf"},
        {"address", FileSystem::launchURL, "https://example.org/?a=1&b=$(x)", "https://example.org/?a=1&b=$(x)"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.launch(c.input)) << c.what;
        EXPECT_EQ(arguments(), std::vector<std::string>{c.opened}) << c.what;
    }
    EXPECT_FALSE(FileSystem::launchURL("--help"));
    EXPECT_FALSE(FileSystem::launchURL(""));
    EXPECT_FALSE(FileSystem::launchFile(nullptr));
    EXPECT_TRUE(noZombieWithin(5000));
}

TEST(ChildProcessRun, CollectsOutputAndExitStatus) {
    struct Case {
        std::vector<std::string> argv;
        bool started;
        std::string output;
        int status;
    } cases[] = {
        {{"printf", "%s|%s", "a b", "c"}, true, "a b|c", 0},
        {{"false"}, true, "", 1},
        {{"/nonexistent/program"}, false, "", -1},
        {{}, false, "", -1},
    };
    for (const Case& c : cases) {
        std::string output;
        // A value run is not expected to produce, so the -1 for a program that did not start must
        // have been written by run.
        int status = 12345;
        EXPECT_EQ(ChildProcess::run(c.argv, output, status), c.started);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(status, c.status);
    }
    EXPECT_FALSE(testing::hasZombieChild());
}

TEST(ChildProcessRun, ChildStartsWithDefaultSignalHandling) {
    // The program may ignore SIGPIPE and block signals on its threads; a started
    // program must not inherit either.
    struct sigaction ignore = {}, saved = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved);
    sigset_t block, savedMask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &savedMask);

    std::string output;
    int status = -1;
    // /proc/self is grep itself here, so the lines it prints describe the signal state of the
    // started program.
    const bool started = ChildProcess::run({"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}, output, status);

    // Restored before the first ASSERT, which leaves the function on failure and would carry the
    // changed signal state into later tests.
    pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    sigaction(SIGPIPE, &saved, nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ(status, 0);
    // "SigBlk:\t<hex>\nSigIgn:\t<hex>\n"; bit n-1 stands for signal n.
    unsigned long long blocked = ~0ull, ignored = ~0ull;
    ASSERT_EQ(std::sscanf(output.c_str(), "SigBlk: %llx SigIgn: %llx", &blocked, &ignored), 2) << output;
    EXPECT_EQ(blocked, 0ull);
    // SIGPIPE is signal 13 on Linux, so its bit is 12, mask 0x1000. Only this bit is tested; other
    // ignored signals do not fail the test.
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0ull);
}

}  // namespace
}  // namespace qorv
