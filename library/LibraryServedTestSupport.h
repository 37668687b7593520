#pragma once

// Test support: a library below this process's XDG_DATA_HOME, served by its own https
// loopback service, with the library preferences put back after the test. Each test
// has its own Library, mLibrary.

#include "app/Preferences.h"
#include "app/brevel/HTTP.h"
#include "library/Library.h"
#include "library/LibraryTestFolders.h"
#include "tests/net/LoopbackService.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace qorv::test {

class LibraryServedTest : public ::testing::Test {
protected:
    // The library's folders below $XDG_DATA_HOME/<folder> (emptied first), a service
    // serving <folder>/served whose certificate the client trusts, and the library
    // booted on them; with `asServiceHost` the preference libraryHost names that service,
    // so the library asks it. Callers stop on a fatal failure (HasFatalFailure()).
    void startServedLibrary(const char* folder, bool asServiceHost)
    {
        mFolders.emplace(folder);
        mRoot = mFolders->root();
        ASSERT_FALSE(mRoot.empty()) << "XDG_DATA_HOME is not set";
        mService = std::make_unique<nettest::LoopbackService>(nettest::LoopbackService::Options::secure(mRoot + "/served"));
        ASSERT_TRUE(mService->ok()) << mService->error();
        brevel::HTTP::setCABundle(mService->caFile());
        Preferences::Global.libraryHost = asServiceHost ? mService->host() : std::string();
        Preferences::Global.libraryStagingHost.clear();
        Library::boot(false);
    }

    void TearDown() override
    {
        Library::setServiceHost("");
        brevel::HTTP::setCABundle("");
        mFolders.reset();
    }

    std::string mRoot;
    std::optional<LibraryTestFolders> mFolders;
    std::unique_ptr<nettest::LoopbackService> mService;
    // Ends (waiting for its jobs) before the service does.
    Library mLibrary;
};

}  // namespace qorv::test
