/*
 * Opens the four video libraries at run time and fills a table of function pointers from them. The
 * work happens once, on the first call of VideoCodecLibrary::get, and its outcome, table or error
 * text, is kept in a static that later calls read.
 */
#include "io/VideoCodecLibrary.h"

#include <dlfcn.h>

#include <initializer_list>
#include <mutex>

namespace qorv {

namespace {

// The table may be partly filled when loading stops early, so it is only handed out when ok is
// set.
struct LoadedVideoCodecLibrary {
    VideoCodecLibrary table;
    bool ok = false;
    std::string error;
};

// The sonames of the versions the headers describe: a library of another major version
// has another ABI.
#define QORV_VIDEO_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)

// Pieces joined by appending (g++ 12 warns falsely about inlined concatenations).
std::string videoCodecText(std::initializer_list<const char*> parts)
{
    std::string text;
    for (const char* part : parts)
        text.append(part ? part : "");
    return text;
}

LoadedVideoCodecLibrary loadVideoCodecLibrary()
{
    LoadedVideoCodecLibrary loaded;
    struct Library {
        const char* soname;
        void* handle;
    };
    // In dependency order; each stays loaded for the life of the process.
    Library avutil{QORV_VIDEO_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), nullptr};
    Library swscale{QORV_VIDEO_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), nullptr};
    Library avcodec{QORV_VIDEO_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), nullptr};
    Library avformat{QORV_VIDEO_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), nullptr};
    for (Library* library : {&avutil, &swscale, &avcodec, &avformat}) {
        // RTLD_NOW makes unresolved symbols fail here rather than in the middle of an export;
        // RTLD_LOCAL keeps the libraries' symbols out of the global scope.
        library->handle = dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
        if (!library->handle) {
            // dlerror clears its message when read, so it is called once and the result kept.
            const char* why = dlerror();
            loaded.error = videoCodecText({"cannot load ", library->soname, why ? ": " : "", why});
            return loaded;
        }
    }
// The first argument of each list entry must be the name of one of the local variables above,
// since it is used here as that variable.
#define QORV_VIDEO_CODEC_LOOKUP(library, name)                                                                        \
    loaded.table.name = reinterpret_cast<decltype(&::name)>(dlsym(library.handle, #name));                            \
    if (!loaded.table.name) {                                                                                          \
        loaded.error = videoCodecText({library.soname, " has no ", #name});                                            \
        return loaded;                                                                                                 \
    }
    QORV_VIDEO_CODEC_FUNCTIONS(QORV_VIDEO_CODEC_LOOKUP)
#undef QORV_VIDEO_CODEC_LOOKUP
    loaded.ok = true;
    return loaded;
}

}  // namespace

const VideoCodecLibrary* VideoCodecLibrary::get(std::string& error)
{
    static std::once_flag once;
    static LoadedVideoCodecLibrary loaded;
    std::call_once(once, [] { loaded = loadVideoCodecLibrary(); });
    // This also clears the caller's text after a successful load.
    error = loaded.error;
    return loaded.ok ? &loaded.table : nullptr;
}

}  // namespace qorv
