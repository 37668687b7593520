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

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    setBuildDefaults(argc > 0 ? argv[0] : nullptr);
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
