/*
 * Drives Log through its public functions and compares what reaches standard output, the log file,
 * the two memory buffers and the last error. Level, file and buffers are shared by the whole
 * process, so the fixture sets the level again around each of its tests and remembers the buffer
 * lengths at the start; tests then judge only the text added after that point. Tests that set a
 * log file end by closing it. The last two tests need none of this, since they work on LogBuffer
 * objects of their own.
 */
#include "core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qorv {
namespace {

// The log is process-wide and its buffers only grow, so each test looks at what it added.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLevelFlag("-log-all");
        mLogStart = Log::getBufferLength(false);
        mErrorStart = Log::getBufferLength(true);
    }
    void TearDown() override { setLevelFlag("-log-all"); }

    static void setLevelFlag(const char* flag)
    {
        const char* argv[] = {"lantrix", flag};
        Log::boot(2, argv);
    }

    static std::string bufferFrom(bool errorBuffer, uint32_t start)
    {
        std::string text;
        Log::getBuffer(text, errorBuffer);
        return start < text.size() ? text.substr(start) : std::string();
    }
    std::string newLog() const { return bufferFrom(false, mLogStart); }
    std::string newErrors() const { return bufferFrom(true, mErrorStart); }

    static std::string readFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A new folder of this test's own below its private HOME: tests run side by side,
    // and the same test may run again at the same moment.
    static std::filesystem::path tempFolder(const char* name)
    {
        const char* home = std::getenv("HOME");
        std::string pattern = std::string(home && *home ? home : "/tmp") + "/" + name + "-XXXXXX";
        // mkdtemp writes the chosen characters over the X's in place, hence the mutable data(). An
        // empty path signals failure, which callers check first.
        if (!mkdtemp(pattern.data()))
            return std::filesystem::path();
        return pattern;
    }

    uint32_t mLogStart = 0;
    uint32_t mErrorStart = 0;
};

TEST_F(LogTest, VerbosityDecidesWhichMessagesAreAccepted)
{
    struct Case {
        std::vector<const char*> args;
        bool info, warn, error;
    };
    // The last recognised flag decides and other arguments are passed over: the final row ends at
    // error level although -log-warn comes first and -logwarn looks like a flag.
    const Case cases[] = {
        {{}, true, true, true},
        {{"-log-warn"}, false, true, true},
        {{"-log-error"}, false, false, true},
        {{"-log-none"}, false, false, false},
        {{"-log-all"}, true, true, true},
        {{"-log-none", "-log-all"}, true, true, true},
        {{"-log-all", "-log-none"}, false, false, false},
        {{"-log-warn", "scene.lqscene", "-logwarn", "-log-error"}, false, false, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        // boot changes the level only when it meets a flag, so without this reset a row could
        // start from the level of the row before.
        setLevelFlag("-log-all");
        std::vector<const char*> argv = {"lantrix"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Log::boot(static_cast<int>(argv.size()), argv.data());

        uint32_t logStart = Log::getBufferLength(false);
        uint32_t errorStart = Log::getBufferLength(true);
        ::testing::internal::CaptureStdout();
        Log::info("info %d", round);
        Log::warn("warn %d", round);
        Log::warning("warning %d", round);
        Log::error("error %d", round);
        fflush(stdout);
        std::string out = ::testing::internal::GetCapturedStdout();

        // Built in call order. Round 1, -log-warn, gives "warn 1", "warning 1" and "error 1" on
        // lines of their own, with "error 1" alone in the error buffer.
        std::string expected;
        if (c.info)
            expected += "info " + std::to_string(round) + "\n";
        if (c.warn)
            expected += "warn " + std::to_string(round) + "\nwarning " + std::to_string(round) + "\n";
        std::string expectedErrors = c.error ? "error " + std::to_string(round) + "\n" : "";
        expected += expectedErrors;
        EXPECT_EQ(out, expected) << "case " << round;
        EXPECT_EQ(bufferFrom(false, logStart), expected) << "case " << round;
        EXPECT_EQ(bufferFrom(true, errorStart), expectedErrors) << "case " << round;
        ++round;
    }
}

TEST_F(LogTest, ErrorIsRecordedAsTheLastErrorAndInBothBuffers)
{
    Log::error("x %d", 5);
    std::string last;
    Log::getLastError(last);
    EXPECT_EQ(last, "x 5");
    EXPECT_EQ(newLog(), "x 5\n");
    EXPECT_EQ(newErrors(), "x 5\n");

    Log::warn("not an error");
    Log::getLastError(last);
    EXPECT_EQ(last, "x 5");

    Log::clearLastError();
    Log::getLastError(last);
    EXPECT_EQ(last, "");
}

TEST_F(LogTest, PlainOutputIsUnchangedAndIgnoresTheLevel)
{
    setLevelFlag("-log-none");
    ::testing::internal::CaptureStdout();
    // The plain calls skip both the level check and formatting: no line break is added after
    // "abc", and the "%" in the later text stays an ordinary character.
    Log::plainInfo("abc");
    Log::plainInfo("def\n");
    Log::error("suppressed");
    Log::plainError("100% failed");
    fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "abcdef\n100% failed");
    EXPECT_EQ(newLog(), "abcdef\n100% failed");
    EXPECT_EQ(newErrors(), "100% failed");
    std::string last;
    Log::getLastError(last);
    EXPECT_EQ(last, "100% failed");
}

TEST_F(LogTest, DebugBreakPrintsItsTextLiterally)
{
    // The text may come from anywhere: a '%' in it must not be read as a conversion.
    Log::debugBreak("100%s done %n");
    EXPECT_EQ(newErrors(), "100%s done %n\n");
    std::string last;
    Log::getLastError(last);
    EXPECT_EQ(last, "100%s done %n");
}

TEST_F(LogTest, LongMessagesArePrintedWhole)
{
    // Far longer than the 1024 given to printFormatted's AutoBuffer; the different last character
    // would show up a lost tail.
    std::string text(5000, 'q');
    text.back() = 'z';
    ::testing::internal::CaptureStdout();
    Log::info("%s", text.c_str());
    fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), text + "\n");
    EXPECT_EQ(newLog(), text + "\n");
}

TEST_F(LogTest, UnformattableMessageStillPrintsATerminatedLine)
{
    // One past U+10FFFF, the last Unicode code point, so the %ls conversion fails. The wording
    // left over is not checked, only that a single line break ends it.
    const wchar_t invalid[] = {static_cast<wchar_t>(0x110000), 0};
    Log::warn("bad %ls", invalid);
    std::string added = newLog();
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(added.back(), '\n');
    EXPECT_EQ(added.find('\n'), added.size() - 1);
}

TEST_F(LogTest, GetBufferLeavesTheStringAloneWhenNothingWasWritten)
{
    std::string text = "kept";
    // Other tests in this process may have logged errors, and nothing empties the buffer, so the
    // case can be tested only before the first one.
    if (Log::getBufferLength(true) > 0)
        GTEST_SKIP() << "an error was already logged in this process";
    Log::getBuffer(text, true);
    EXPECT_EQ(text, "kept");
}

TEST_F(LogTest, FileGetsEveryLineAtOnceAndIsReplacedBySetFileOut)
{
    std::filesystem::path folder = tempFolder("log_file_test");
    ASSERT_FALSE(folder.empty());
    std::filesystem::path first = folder / "log.txt";
    std::filesystem::path second = folder / "second.txt";
    {
        std::ofstream stale(first);
        stale << "from the previous run\n";
    }

    ASSERT_TRUE(Log::setFileOut(first.c_str()));
    Log::info("one %d", 1);
    // No line break follows "two", so the error continues on the same line as "twothree".
    Log::plainInfo("two");
    Log::error("three");
    // Flushed per message: readable while the file is still open.
    EXPECT_EQ(readFile(first), "one 1\ntwothree\n");

    ASSERT_TRUE(Log::setFileOut(second.c_str()));
    Log::info("four");
    EXPECT_EQ(readFile(first), "one 1\ntwothree\n");
    EXPECT_EQ(readFile(second), "four\n");

    // A file that cannot be opened turns file output off; the other outputs go on.
    std::filesystem::path missing = folder / "no such folder" / "log.txt";
    // The former file is closed before the new one is tried, so a failed open does not fall back
    // to it: "five" reaches the buffer but not second.txt.
    EXPECT_FALSE(Log::setFileOut(missing.c_str()));
    uint32_t logStart = Log::getBufferLength(false);
    Log::info("five");
    EXPECT_EQ(readFile(second), "four\n");
    EXPECT_EQ(bufferFrom(false, logStart), "five\n");
    EXPECT_FALSE(std::filesystem::exists(missing));

    // The file is process-wide; left open, it would go on receiving the lines of later tests.
    Log::setFileOut(nullptr);
}

// A second running copy must not truncate the first one's live log: the file held by
// another process's lock is left alone and the next free name is used.
TEST_F(LogTest, ALogHeldByAnotherProcessIsLeftAlone)
{
    std::filesystem::path folder = tempFolder("log_lock_test");
    ASSERT_FALSE(folder.empty());
    const std::string live = (folder / "log.txt").string();
    const std::string second = (folder / "log-2.txt").string();
    // Stands in for the first copy: its own open file with the lock held.
    const int first = ::open(live.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(first, 0);
    // A flock lock belongs to the open file, not to the process, so this descriptor blocks
    // setFileOut's own open just as another process would.
    ASSERT_EQ(::flock(first, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::write(first, "first copy\n", 11), 11);

    std::string used;
    // Slot 1 is locked, so openLockedLog moves on to slot 2, and the number goes before the
    // extension: log.txt becomes log-2.txt.
    ASSERT_TRUE(Log::setFileOut(live.c_str(), &used));
    EXPECT_EQ(used, second);
    Log::info("second copy");
    EXPECT_EQ(readFile(live), "first copy\n");
    EXPECT_EQ(readFile(second), "second copy\n");

    // Once the first copy has ended, its file is the one used again, from empty.
    ::close(first);
    // log-2.txt is closed first; the search then starts at slot 1 again, finds it free and cuts
    // the old text.
    ASSERT_TRUE(Log::setFileOut(live.c_str(), &used));
    EXPECT_EQ(used, live);
    Log::info("next start");
    EXPECT_EQ(readFile(live), "next start\n");

    // Names without an extension, and a folder with a dot, get the number at the end.
    const std::string plain = (folder / "d.x" / "log").string();
    std::filesystem::create_directories(folder / "d.x");
    const int holder = ::open(plain.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE(Log::setFileOut(plain.c_str(), &used));
    // The dot in d.x stands before the last slash and so does not count as an extension: d.x/log
    // becomes d.x/log-2, not d-2.x/log.
    EXPECT_EQ(used, plain + "-2");
    ::close(holder);
    Log::setFileOut(nullptr);
}

TEST_F(LogTest, LinesOfDifferentThreadsNeverInterleave)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    ::testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Both levels go through one lock to one output. Even i, 0 to 298, gives 150
                // errors per thread, 1200 in all.
                if (i % 2)
                    Log::info("thread %d line %d %s", t, i, "payload-payload-payload");
                else
                    Log::error("thread %d line %d %s", t, i, "payload-payload-payload");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    fflush(stdout);
    std::string out = ::testing::internal::GetCapturedStdout();

    for (const std::string& text : {newLog(), out}) {
        std::istringstream lines(text);
        std::string line;
        // Threads may mix in any order, but the line numbers of one thread must rise by one from
        // 0; next holds the number due for each.
        std::vector<int> next(kThreads, 0);
        int count = 0;
        while (std::getline(lines, line)) {
            int t = -1, i = -1;
            char payload[32] = {};
            ASSERT_EQ(sscanf(line.c_str(), "thread %d line %d %31s", &t, &i, payload), 3) << line;
            // Must stop on failure, since t indexes next below.
            ASSERT_TRUE(t >= 0 && t < kThreads) << line;
            EXPECT_EQ(i, next[t]) << "lines of one thread out of order";
            EXPECT_STREQ(payload, "payload-payload-payload");
            next[t] = i + 1;
            ++count;
        }
        EXPECT_EQ(count, kThreads * kLines);
    }
    std::string errors = newErrors();
    EXPECT_EQ(static_cast<int>(std::count(errors.begin(), errors.end(), '\n')), kThreads * kLines / 2);
}

TEST(LogBuffer, GrowsInFixedStepsAndStaysTerminated)
{
    Log::LogBuffer buffer;
    EXPECT_EQ(buffer.text, nullptr);

    // With the terminator this fills one growth step exactly, 32767 + 1 = 32768, so no second step
    // is taken.
    std::string text(32767, 'a');
    const char* held = buffer.append(text.c_str());
    EXPECT_EQ(held, buffer.text);
    EXPECT_EQ(buffer.length, 32767u);
    EXPECT_EQ(buffer.capacity, 32768u);
    EXPECT_EQ(strlen(buffer.text), 32767u);

    // The character fits at index 32767, over the old terminator; the new terminator needs a
    // 32769th byte, which brings the second step.
    buffer.append("b");
    EXPECT_EQ(buffer.length, 32768u);
    EXPECT_EQ(buffer.capacity, 65536u);
    EXPECT_EQ(buffer.text[32767], 'b');
    EXPECT_EQ(buffer.text[32768], '\0');

    buffer.append("");
    EXPECT_EQ(buffer.length, 32768u);
}

TEST(LogBuffer, EmptyAppendToAFreshBufferAllocatesATerminatedBlock)
{
    Log::LogBuffer buffer;
    // No character is copied, yet the terminator needs room: 0 + 1 exceeds capacity 0, so the
    // first step is allocated.
    buffer.append("");
    ASSERT_NE(buffer.text, nullptr);
    EXPECT_EQ(buffer.length, 0u);
    EXPECT_EQ(buffer.capacity, 32768u);
    EXPECT_STREQ(buffer.text, "");
}

} // namespace
} // namespace qorv
