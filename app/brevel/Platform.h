#pragma once

// The web-request library's platform layer: the application id, the library's own
// per-user folder ($XDG_DATA_HOME/Brevel/<id>), files, handing files and links to the
// desktop, and the log callback its lines go to. Boot installs the callback first,
// then calls init once on the main thread; the rest may be called from any thread.

#include <cstdio>
#include <string>

#include "core/PrintfFormat.h"

namespace brevel {

class Platform {
public:
    using LogCallback = void (*)(const char* text);

    // Stores the id and creates the per-user folder (and its parent).
    static void init(const char* appId);
    // Creates "Brevel" below the data folder, then the id's folder below it; failures
    // are left to the later opens in it to report.
    static void initDirectories();
    static const char* getAppId();

    // The per-user folder without a trailing "/"; false (out untouched) when the
    // user's data folder cannot be found.
    static bool getUserDataDirectory(std::string& out);
    static bool getAppDataDirectory(std::string& out);

    // fopen with a standard mode ("r", "wb", ...); null for a null argument.
    static FILE* fileOpen(const char* path, const char* mode);
    // Flushes and closes; 0 for null, else fclose's result.
    static int fileClose(FILE* file);

    // Opens a file with the desktop's default application; true when it was handed over.
    static bool launchFile(const char* path);
    // Opens a URL ("scheme:..."); false for text that is no URL or when it could not be
    // handed over.
    static bool launchURL(const char* url);

    // Replaces the callback (initially one that drops every line); null drops them too.
    static void setLogCallback(LogCallback callback);
    // Formats one line and passes it to the callback, whatever its length.
    static void log(const char* format, ...) QORV_PRINTF_FORMAT(1, 2);
};

}  // namespace brevel
