/*
 * Keeps the application id and the log callback as file-level state and builds the rest on them.
 * init stores the id before it creates the folders, because the folder name ends in that id, and
 * getUserDataDirectory later rebuilds the same path without creating anything.
 */
#include "app/brevel/Platform.h"

#include "core/FileSystem.h"

#include <cstdarg>
#include <cstdlib>
#include <memory>

namespace brevel {

namespace {

void defaultLog(const char*) {}

// getAppId returns a pointer into this string, so a later init can leave that pointer dangling.
std::string sAppID;
Platform::LogCallback sLogCallback = &defaultLog;

// "scheme:" with a scheme of a letter, then letters, digits, "+", "-" or ".".
bool platformHasUrlScheme(const char* text)
{
    // Also turns away empty text, whose first character is the terminator.
    if (!((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z')))
        return false;
    for (const char* c = text + 1; *c; ++c) {
        // Something has to follow the colon: "http:" fails and "mailto:a" passes.
        if (*c == ':')
            return c[1] != '\0';
        const bool schemeChar = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                                *c == '+' || *c == '-' || *c == '.';
        if (!schemeChar)
            return false;
    }
    return false;
}

}  // namespace

void Platform::init(const char* appId)
{
    sAppID = appId ? appId : "";
    initDirectories();
}

void Platform::initDirectories()
{
    std::string folder;
    if (!qorv::FileSystem::getAppDataDirectory(folder, "Brevel"))
        return;
    // The parent comes first, so that the id's folder has a place to go.
    qorv::FileSystem::createFolder(folder.c_str());
    folder += "/" + sAppID;
    qorv::FileSystem::createFolder(folder.c_str());
}

const char* Platform::getAppId() { return sAppID.c_str(); }

bool Platform::getUserDataDirectory(std::string& out)
{
    std::string folder;
    if (!qorv::FileSystem::getAppDataDirectory(folder, "Brevel"))
        return false;
    out = folder + "/" + sAppID;
    return true;
}

bool Platform::getAppDataDirectory(std::string& out) { return getUserDataDirectory(out); }

FILE* Platform::fileOpen(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    return std::fopen(path, mode);
}

int Platform::fileClose(FILE* file)
{
    if (!file)
        return 0;
    std::fflush(file);
    return std::fclose(file);
}

bool Platform::launchFile(const char* path) { return qorv::FileSystem::launchFile(path); }

bool Platform::launchURL(const char* url)
{
    if (!url || !platformHasUrlScheme(url))
        return false;
    return qorv::FileSystem::launchURL(url);
}

void Platform::setLogCallback(LogCallback callback) { sLogCallback = callback; }

void Platform::log(const char* format, ...)
{
    // Read once, so the null check and the call use the same pointer.
    const LogCallback callback = sLogCallback;
    if (!callback || !format)
        return;
    char fixed[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(fixed, sizeof(fixed), format, args);
    va_end(args);
    if (length < 0)
        return;
    // vsnprintf returns the full length without the terminator: 1023 characters fit, 1024 need the
    // heap buffer.
    if (length < int(sizeof(fixed))) {
        callback(fixed);
        return;
    }
    // Longer lines are formatted again, whole, from the first argument.
    std::unique_ptr<char[]> whole(new char[size_t(length) + 1]);
    // The first pass used up the argument list, so it has to be started anew.
    va_start(args, format);
    std::vsnprintf(whole.get(), size_t(length) + 1, format, args);
    va_end(args);
    callback(whole.get());
}

}  // namespace brevel
