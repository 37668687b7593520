/*
 * Runs the update check as a small state machine that the caller polls. sendRequest starts the
 * status download; receiveResponse passes each finished download to its handler, and the status
 * handler may start the picture and package downloads that later polls pick up. UpdateRequest
 * carries the handles and the partial results between polls, and its strings are copied into
 * UpdateStatus once no handle is left. The link and folder openers then work on that status alone.
 */
#include "app/brevel/Update.h"

#include "app/brevel/Platform.h"
#include "app/brevel/UpdateStatusFile.h"
#include "core/AtomicFile.h"
#include "core/FileSystem.h"

#include <cstdio>
#include <mutex>

namespace brevel {

namespace {

// Guards the host string, which is handed out by copy so that no reference to it outlives the
// lock.
std::mutex sUpdateHostMutex;
std::string sUpdateHost;

// The status file is a few lines; anything larger is no status file.
constexpr uint64_t kStatusFileMaxSize = 64 * 1024;

bool newsFilePath(std::string& out)
{
    if (!Platform::getUserDataDirectory(out))
        return false;
    out += "/.news";
    return true;
}

bool isUpdateWebLink(const std::string& link)
{
    return link.rfind("https://", 0) == 0 || link.rfind("http://", 0) == 0;
}

bool isUpdateSuccess(const HTTP::Result* result) { return result && result->status >= 200 && result->status <= 299; }

// Takes the host as an argument because packages come from the one named in the status file, not
// from getServiceHost.
HTTP::Request* fetchUpdateFile(const std::string& host, const std::string& path, uint64_t maxSize)
{
    HTTP::RequestDesc desc;
    desc.host = host;
    desc.path = path;
    desc.port = 443;
    desc.maxSize = maxSize;
    return HTTP::send(desc);
}

// Reads the status file and starts the picture and package it offers.
void handleStatusResult(UpdateRequest& request, const HTTP::Result* result)
{
    // After a failed download nothing is read into file, and the decisions below run on its
    // initial values.
    UpdateStatusFile file;
    if (isUpdateSuccess(result) && result->data && result->size.load() > 0)
        file.read(reinterpret_cast<const char*>(result->data), size_t(result->size.load()));
    request.link = file.newsLink;
    request.version = file.updateVersion;
    std::string packagePath = file.updatePath;
    const char* picture = "patch.jpg";
    // A beta wins only with a higher number than the stable version: with stable 12, beta 12
    // changes nothing and beta 13 is taken. Package path, version and picture switch together so
    // that they describe the same build.
    if (request.allowBeta && file.updateVersionBeta > request.version && !file.updatePathBeta.empty()) {
        packagePath = file.updatePathBeta;
        request.version = file.updateVersionBeta;
        picture = "patchBeta.jpg";
    }
    // The version must be above the running build: build 10 with version 10 falls through to the
    // news check.
    if (request.version > request.build && !file.updateHost.empty() && !packagePath.empty()) {
        std::string local;
        FILE* existing = nullptr;
        // A package stashed by an earlier check is used again instead of being downloaded; being
        // able to open it is the whole test.
        if (Update::getPatchPath(request.version, local) && (existing = Platform::fileOpen(local.c_str(), "rb"))) {
            Platform::fileClose(existing);
            request.patchPath = local;
        } else {
            request.packageRequest = fetchUpdateFile(file.updateHost, packagePath, Update::PackageMaxSize);
        }
        request.imageRequest = Update::fetchFile(picture, -1);
        request.notesLink = file.updateNotesLink;
    } else if (file.news > request.newsVersion) {
        request.imageRequest = Update::fetchFile("news.jpg", -1);
        // Stored before the picture arrives: a news item is offered once.
        Update::stashNewsVersion(file.news);
    } else {
        // The link was copied from the status file before the decision, so it is cleared when
        // neither an update nor news is offered.
        request.link.clear();
    }
}

void handleImageResult(UpdateRequest& request, const HTTP::Result* result)
{
    std::string folder;
    if (!isUpdateSuccess(result) || !Platform::getUserDataDirectory(folder))
        return;
    // Moves on to the next name only when writing fails, so normally image0.jpg is replaced each
    // time. If all 100 fail, imagePath stays empty and nothing counts as offered.
    for (int i = 0; i < 100; ++i) {
        const std::string path = folder + "/image" + std::to_string(i) + ".jpg";
        if (Update::stashFile(path.c_str(), result)) {
            request.imagePath = path;
            return;
        }
    }
}

void handlePackageResult(UpdateRequest& request, const HTTP::Result* result)
{
    std::string path;
    // Uses the version handleStatusResult settled on, so the next check finds the file under the
    // same name.
    if (isUpdateSuccess(result) && Update::getPatchPath(request.version, path) &&
        Update::stashFile(path.c_str(), result))
        request.patchPath = path;
}

}  // namespace

void Update::setServiceHost(const std::string& host)
{
    std::lock_guard<std::mutex> lock(sUpdateHostMutex);
    sUpdateHost = host;
}

std::string Update::getServiceHost()
{
    std::lock_guard<std::mutex> lock(sUpdateHostMutex);
    return sUpdateHost;
}

// The caller holds the returned request until receiveResponse returns true, and must not touch it
// after that.
UpdateRequest* Update::sendRequest(int32_t build, bool allowBeta)
{
    auto* request = new UpdateRequest;
    request->build = build;
    request->allowBeta = allowBeta;
    loadNewsVersion(request->newsVersion);
    request->statusRequest = fetchFile("status.txt", StatusTimeout);
    return request;
}

HTTP::Request* Update::fetchFile(const char* name, int32_t timeout)
{
    HTTP::RequestDesc desc;
    desc.host = getServiceHost();
    // For the id "lantrix5" and the name "status.txt" this gives
    // "/qorv/autoupdate/lantrix5/status.txt".
    desc.path = std::string("/qorv/autoupdate/") + Platform::getAppId() + "/" + (name ? name : "");
    desc.port = 443;
    desc.timeout = timeout;
    if (name && std::string(name) == "status.txt")
        desc.maxSize = kStatusFileMaxSize;
    return HTTP::send(desc);
}

bool Update::receiveResponse(UpdateRequest* request, UpdateStatus& status)
{
    if (!request)
        return false;
    // checkRequest yields null both for a running request and for a null handle, so a step that is
    // not due is skipped.
    if (HTTP::Result* result = HTTP::checkRequest(request->statusRequest)) {
        handleStatusResult(*request, result);
        HTTP::closeRequest(request->statusRequest);
        // Cleared after the close, so that the next poll neither handles nor closes the request a
        // second time.
        request->statusRequest = nullptr;
    }
    if (HTTP::Result* result = HTTP::checkRequest(request->imageRequest)) {
        handleImageResult(*request, result);
        HTTP::closeRequest(request->imageRequest);
        request->imageRequest = nullptr;
    }
    if (HTTP::Result* result = HTTP::checkRequest(request->packageRequest)) {
        handlePackageResult(*request, result);
        HTTP::closeRequest(request->packageRequest);
        request->packageRequest = nullptr;
    }
    // Tested after the handlers, because the status handler may just have started new downloads
    // that keep the check alive.
    if (request->statusRequest || request->imageRequest || request->packageRequest)
        return false;
    status.imagePath = request->imagePath;
    status.link = request->link;
    status.notesLink = request->notesLink;
    status.version = request->version;
    status.patchPath = request->patchPath;
    delete request;
    return true;
}

bool Update::loadNewsVersion(int32_t& version)
{
    // Set first, so that each early return leaves 0 and any positive news number counts as new.
    version = 0;
    std::string path;
    if (!newsFilePath(path))
        return false;
    std::string text;
    if (qorv::FileSystem::readUserFile(path.c_str(), text, 4096) != qorv::FileSystem::ReadStatus::Read)
        return false;
    // "newsVersion 7"; anything else (a number out of range too) counts as 0.
    char key[16] = {};
    // The widths 15 and 31 in the format leave room for the terminator in the two buffers.
    char number[32] = {};
    if (std::sscanf(text.c_str(), "%15s %31s", key, number) == 2 && std::string(key) == "newsVersion") {
        int32_t parsed = 0;
        if (readUpdateDecimal(number, parsed))
            version = parsed;
    }
    return true;
}

bool Update::stashNewsVersion(int32_t version)
{
    std::string path;
    if (!newsFilePath(path))
        return false;
    const std::string text = "newsVersion " + std::to_string(version) + "\n";
    if (!qorv::writeFileAtomic(path.c_str(), text.data(), text.size())) {
        Platform::log("cannot write file '%s'", path.c_str());
        return false;
    }
    return true;
}

bool Update::getPatchPath(int32_t version, std::string& out)
{
    std::string folder;
    if (!Platform::getUserDataDirectory(folder))
        return false;
    // The longest name, for version -2147483648, has 22 characters and fits.
    char name[64];
    std::snprintf(name, sizeof(name), "/patch_%i.%s", version, "pkg");
    out = folder + name;
    return true;
}

bool Update::stashFile(const char* path, const HTTP::Result* result)
{
    if (!path || !result || !result->data || result->size.load() == 0)
        return false;
    if (!qorv::writeFileAtomic(path, result->data, result->size.load())) {
        Platform::log("cannot write file '%s'", path);
        return false;
    }
    return true;
}

bool Update::runPatch(const UpdateStatus& status)
{
    if (status.patchPath.empty())
        return false;
    // Downloaded code is never started: the user sees the package in its folder.
    return Platform::launchFile(qorv::FileSystem::getDirectoryOf(status.patchPath.c_str()).c_str());
}

bool Update::openLink(const UpdateStatus& status)
{
    // The link comes from the downloaded status file, so other schemes that launchURL would
    // accept, such as "mailto:a", are refused here.
    if (status.link.empty() || !isUpdateWebLink(status.link))
        return false;
    return Platform::launchURL(status.link.c_str());
}

bool Update::openNotesLink(const UpdateStatus& status)
{
    if (status.notesLink.empty() || !isUpdateWebLink(status.notesLink))
        return false;
    return Platform::launchURL(status.notesLink.c_str());
}

}  // namespace brevel
