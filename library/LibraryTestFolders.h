#pragma once

// Test support: the library's folders below this process's $XDG_DATA_HOME/<name>
// (emptied first), set as the library preferences while the object lives. The folder
// and service-host preferences are put back when it ends, whatever the test set.

#include "app/Preferences.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qorv::test {

class LibraryTestFolders {
public:
    // root() stays empty when XDG_DATA_HOME is not set (the test main always sets it).
    explicit LibraryTestFolders(const char* name)
        : mSavedLocal(Preferences::Global.libraryLocalPath), mSavedUser(Preferences::Global.libraryUserPath),
          mSavedHost(Preferences::Global.libraryHost), mSavedStagingHost(Preferences::Global.libraryStagingHost)
    {
        const char* data = std::getenv("XDG_DATA_HOME");
        if (!data || !*data)
            return;
        mRoot = std::string(data) + "/" + name;
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
        Preferences::Global.libraryLocalPath = mRoot + "/library";
        Preferences::Global.libraryUserPath = mRoot + "/userlibrary";
    }
    ~LibraryTestFolders()
    {
        Preferences::Global.libraryLocalPath = mSavedLocal;
        Preferences::Global.libraryUserPath = mSavedUser;
        Preferences::Global.libraryHost = mSavedHost;
        Preferences::Global.libraryStagingHost = mSavedStagingHost;
    }
    LibraryTestFolders(const LibraryTestFolders&) = delete;
    LibraryTestFolders& operator=(const LibraryTestFolders&) = delete;

    const std::string& root() const { return mRoot; }

private:
    std::string mRoot;
    const std::string mSavedLocal;
    const std::string mSavedUser;
    const std::string mSavedHost;
    const std::string mSavedStagingHost;
};

}  // namespace qorv::test
