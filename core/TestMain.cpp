// Entry point of every test program. CTest runs each test case as its own process,
// many at once, all given the same folder (LANTRIX_TEST_HOME_BASE, the target's folder
// under the build's testhome/); each process makes a private per-user folder below it
// (unique even when the same test runs again at the same moment) and points HOME and
// XDG_DATA_HOME at it, so no two test processes share a file. Run by hand, the folder
// goes below $TMPDIR (or /tmp), never into the real home. The folder is removed when
// every test passed and kept, with its path printed, when one failed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace {

// Set to the private folder, so programs a test starts (which inherit it) keep using
// the folder of the test that started them.
constexpr const char* kPrivateHome = "LANTRIX_TEST_PRIVATE_HOME";

// CTest's discovered tests take only the first entry of an ENVIRONMENT list, so the
// build hands the test main its folders as compile definitions instead.
void setBuildDefaults(const char* program)
{
#ifdef LANTRIX_TEST_SOURCE_DIR
    setenv("LANTRIX_SOURCE_DIR", LANTRIX_TEST_SOURCE_DIR, 0);
#endif
#ifdef LANTRIX_TEST_HOME_ROOT
    if (program && program[0]) {
        const std::string name = std::filesystem::path(program).filename().string();
        const std::string base = std::string(LANTRIX_TEST_HOME_ROOT) + "/" + name;
        std::error_code ec;
        std::filesystem::create_directories(base, ec);
        if (!ec)
            setenv("LANTRIX_TEST_HOME_BASE", base.c_str(), 0);
    }
#else
    (void)program;
#endif
}

std::string makePrivateHome()
{
    const char* home = std::getenv("HOME");
    const char* own = std::getenv(kPrivateHome);
    if (own && home && std::string(own) == home)
        return std::string();
    const char* base = std::getenv("LANTRIX_TEST_HOME_BASE");
    if (!base || base[0] != '/')
        base = std::getenv("TMPDIR");
    if (!base || base[0] != '/')
        base = "/tmp";
    std::string pattern = std::string(base) + "/test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("test main: cannot create a private home folder");
        std::exit(1);
    }
    const std::string dataHome = pattern + "/.local/share";
    std::error_code ec;
    std::filesystem::create_directories(dataHome, ec);
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    setenv(kPrivateHome, pattern.c_str(), 1);
    return pattern;
}

// "--lantrix_test_sources=a/One_test.cpp:Two_test.cpp" keeps the run to the cases
// defined in those files (matched by file name): a test program holds the cases of
// several groups, and a run of one group (the validation runs) must run only its own.
// The cases of other files join the filter's negative patterns, so a --gtest_filter
// given as well still narrows the run. Returns false, with a message, when no case
// comes from the files named.
bool keepToSources(int argc, char** argv)
{
    const std::string flag = "--lantrix_test_sources=";
    std::set<std::string> files;
    bool given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.compare(0, flag.size(), flag) != 0)
            continue;
        given = true;
        std::stringstream list(arg.substr(flag.size()));
        for (std::string item; std::getline(list, item, ':');) {
            if (!item.empty())
                files.insert(std::filesystem::path(item).filename().string());
        }
    }
    if (!given)
        return true;
    std::string others;
    size_t kept = 0;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& info = *suite.GetTestInfo(t);
            const std::string file = std::filesystem::path(info.file()).filename().string();
            if (files.count(file)) {
                ++kept;
                continue;
            }
            others += others.empty() ? "" : ":";
            others += std::string(info.test_suite_name()) + "." + info.name();
        }
    }
    if (kept == 0) {
        std::fprintf(stderr, "test main: no test case is defined in the files of %s\n", flag.c_str());
        return false;
    }
    if (!others.empty()) {
        const std::string filter = GTEST_FLAG_GET(filter);
        const bool hasNegative = filter.find('-') != std::string::npos;
        GTEST_FLAG_SET(filter, filter + (hasNegative ? ":" : "-") + others);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    setBuildDefaults(argc > 0 ? argv[0] : nullptr);
    // Tests play no sound: SDL's audio, should a program a test starts open it, goes to
    // the dummy driver, not a sound server (whose client leaves a runtime folder in /tmp
    // for every private HOME). A driver the caller chose stands.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!keepToSources(argc, argv))
        return 1;
    // Listing the tests (CTest does at build time) touches no files.
    const std::string home = GTEST_FLAG_GET(list_tests) ? std::string() : makePrivateHome();
    const int result = RUN_ALL_TESTS();
    if (!home.empty()) {
        if (result == 0) {
            std::error_code ec;
            // Tests may have taken permissions away from their files.
            for (auto it = std::filesystem::recursive_directory_iterator(
                     home, std::filesystem::directory_options::skip_permission_denied, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                if (it->is_directory(ec) && !it->is_symlink(ec))
                    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                 std::filesystem::perm_options::add, ec);
            }
            std::filesystem::permissions(home, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
            std::filesystem::remove_all(home, ec);
        } else {
            std::fprintf(stderr, "test main: the per-user folder of this run is kept in %s\n", home.c_str());
        }
    }
    return result;
}
