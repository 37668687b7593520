#pragma once

// For device tests that a picture does not depend on how many threads the CPU device
// runs: the running test starts itself again in a child process of the same program
// under LP_NUM_THREADS=1, and the child hands its bytes back through a file in a
// temporary folder of its own, named by an environment variable.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace qorv::testing {

// In the child: when `variable` names a file, writes the bytes there and returns true;
// the test then ends without judging.
inline bool handPictureToParent(const char* variable, const void* data, size_t bytes)
{
    const char* out = std::getenv(variable);
    if (!out)
        return false;
    std::ofstream(out, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(bytes));
    return true;
}

// In the parent: runs the current test again under LP_NUM_THREADS=1 with `variable`
// naming the file the child writes, and reads `bytes` of it into `out`. A child that
// fails, or hands back less, is a test failure.
inline void rerunOnOneDeviceThread(const char* variable, void* out, size_t bytes)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_NE(test, nullptr);
    char folder[] = "/tmp/one_thread_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string path = std::string(folder) + "/picture.bin";
    const std::string assign = std::string(variable) + "=";
    // The child runs this one test: a shard of a sharded run (GTEST_SHARD_INDEX) past
    // the first would run none of it.
    const auto inherited = [&](const char* e) {
        for (const char* dropped : {"LP_NUM_THREADS=", "GTEST_SHARD_INDEX=", "GTEST_TOTAL_SHARDS=",
                                    "GTEST_SHARD_STATUS_FILE="})
            if (std::strncmp(e, dropped, std::strlen(dropped)) == 0)
                return false;
        return std::strncmp(e, assign.c_str(), assign.size()) != 0;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (inherited(*e))
            env.emplace_back(*e);
    env.emplace_back("LP_NUM_THREADS=1");
    env.emplace_back(assign + path);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()));
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(path, std::ios::binary);
    in.read(static_cast<char*>(out), std::streamsize(bytes));
    EXPECT_TRUE(bool(in));
    in.close();
    std::remove(path.c_str());
    rmdir(folder);
}

}  // namespace qorv::testing
