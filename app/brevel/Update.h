#pragma once

// The update check: once a run the update window fetches the service's status file,
// decides whether a newer build (installer package, picture, release notes) or a news
// item (picture, link) is offered, and downloads what is needed into the library's
// per-user folder. Non-blocking: the window polls receiveResponse on the main thread.
//
// A downloaded package is never run: runPatch shows its folder in the file manager.

#include "app/brevel/HTTP.h"

#include <cstdint>
#include <string>

namespace brevel {

// One running check; made by sendRequest, freed by receiveResponse when it is over.
struct UpdateRequest {
    HTTP::Request* statusRequest = nullptr;
    HTTP::Request* imageRequest = nullptr;
    HTTP::Request* packageRequest = nullptr;
    int32_t newsVersion = 0;
    int32_t build = 0;
    bool allowBeta = false;
    std::string imagePath;
    std::string link;
    std::string notesLink;
    int32_t version = 0;
    std::string patchPath;
};

// The outcome: nothing offered when imagePath is empty; an update when patchPath is
// set, else a news item.
struct UpdateStatus {
    std::string imagePath;
    std::string link;
    std::string notesLink;
    int32_t version = 0;
    std::string patchPath;
};

class Update {
public:
    // Installer packages are large; other files keep the client's default cap.
    static constexpr uint64_t PackageMaxSize = 1ull << 30;
    static constexpr int StatusTimeout = 15;

    // Reads the news file and starts fetching the status file.
    static UpdateRequest* sendRequest(int32_t build, bool allowBeta);
    // One polling step; true exactly once, when the check is over: status is filled and
    // the request has been freed. False for null.
    static bool receiveResponse(UpdateRequest* request, UpdateStatus& status);
    // An https GET of a file below the service's path for this application.
    static HTTP::Request* fetchFile(const char* name, int32_t timeout);

    // 0, then the news file's version; true when the file could be read.
    static bool loadNewsVersion(int32_t& version);
    static bool stashNewsVersion(int32_t version);
    // "<per-user folder>/patch_<version>.pkg"; false without the folder.
    static bool getPatchPath(int32_t version, std::string& out);
    // Replaces the file with the result's size bytes (the body and its zero byte);
    // logs "cannot write file '%s'" when it cannot be written.
    static bool stashFile(const char* path, const HTTP::Result* result);
    // Shows the package's folder in the file manager; false without a package.
    static bool runPatch(const UpdateStatus& status);
    // Opens an http(s) link; false for none or any other kind.
    static bool openLink(const UpdateStatus& status);
    static bool openNotesLink(const UpdateStatus& status);

    // The storage service's host (a preference, empty by default). Empty: the status
    // request completes at once with nothing, and no connection is made.
    static void setServiceHost(const std::string& host);
    static std::string getServiceHost();
};

}  // namespace brevel
