#pragma once

// Test support: a library below this process's XDG_DATA_HOME, served by its own https
// loopback service, with the library preferences put back after the test.

#include "app/Preferences.h"
#include "app/brevel/HTTP.h"
#include "library/Library.h"
#include "tests/net/LoopbackService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace qorv::test {

class LibraryServedTest : public ::testing::Test {
protected:
    // The library's folders below $XDG_DATA_HOME/<folder> (emptied first), the library
    // booted on them, and a service serving <folder>/served whose certificate the
    // client trusts; with `asServiceHost` the library asks that service too. Callers
    // stop on a fatal failure (HasFatalFailure()).
    void startServedLibrary(const char* folder, bool asServiceHost)
    {
        mSavedLocal = Preferences::Global.libraryLocalPath;
        mSavedUser = Preferences::Global.libraryUserPath;
        const char* data = std::getenv("XDG_DATA_HOME");
        ASSERT_TRUE(data && *data);
        mRoot = std::string(data) + "/" + folder;
        std::filesystem::remove_all(mRoot);
        Preferences::Global.libraryLocalPath = mRoot + "/library";
        Preferences::Global.libraryUserPath = mRoot + "/userlibrary";
        Library::boot(false);
        mService = std::make_unique<nettest::LoopbackService>(nettest::LoopbackService::Options::secure(mRoot + "/served"));
        ASSERT_TRUE(mService->ok()) << mService->error();
        brevel::HTTP::setCABundle(mService->caFile());
        if (asServiceHost)
            Library::setServiceHost(mService->host());
    }

    void TearDown() override
    {
        Library::setServiceHost("");
        brevel::HTTP::setCABundle("");
        Preferences::Global.libraryLocalPath = mSavedLocal;
        Preferences::Global.libraryUserPath = mSavedUser;
    }

    std::string mRoot;
    std::string mSavedLocal;
    std::string mSavedUser;
    std::unique_ptr<nettest::LoopbackService> mService;
};

}  // namespace qorv::test
