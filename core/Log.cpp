#include "core/Log.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/AutoBuffer.h"
#include "core/StringFormat.h"

namespace qorv {

namespace {

constexpr int32_t kLevelNone = 0;
constexpr int32_t kLevelError = 1;
constexpr int32_t kLevelWarn = 2;
constexpr int32_t kLevelAll = 3;

// Written only by boot, before other threads exist; atomic so readers on job threads
// need no lock.
constinit std::atomic<int32_t> sVerbosityFlags{kLevelAll};

// Everything the lock guards. Its constructor is constexpr, so g++ initialises it
// statically and messages logged by other files' static constructors find it ready
// (clang 14 cannot evaluate std::string's constexpr constructor, hence no constinit). Messages that arrive after it has been
// destroyed at exit (from other static destructors) go to standard output only.
struct LogState {
    std::mutex sMutex;
    FILE* sFileOut = nullptr;
    Log::LogBuffer sLogBuffer;
    Log::LogBuffer sErrorBuffer;
    std::string sLastError;
    // A status line is on the terminal without its line break.
    bool sStatusOpen = false;

    constexpr LogState() = default;
    ~LogState();
};

constinit bool sStateAlive = true;
LogState sState;

LogState::~LogState()
{
    std::lock_guard<std::mutex> lock(sMutex);
    if (sFileOut)
        fclose(sFileOut);
    sFileOut = nullptr;
    sStateAlive = false;
}

void writeTo(FILE* stream, const char* text, bool lineBreak)
{
    fputs(text, stream);
    if (lineBreak)
        fputc('\n', stream);
}

void printMessage(const char* text, bool isError, bool lineBreak)
{
    if (!sStateAlive) {
        writeTo(stdout, text, lineBreak);
        return;
    }
    std::lock_guard<std::mutex> lock(sState.sMutex);
    if (sState.sStatusOpen) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
        sState.sStatusOpen = false;
    }
    if (sState.sFileOut) {
        writeTo(sState.sFileOut, text, lineBreak);
        fflush(sState.sFileOut);
    }
    writeTo(stdout, text, lineBreak);
    sState.sLogBuffer.append(text);
    if (lineBreak)
        sState.sLogBuffer.append("\n");
    if (isError) {
        sState.sErrorBuffer.append(text);
        if (lineBreak)
            sState.sErrorBuffer.append("\n");
        sState.sLastError = text;
    }
}

void printFormatted(int32_t minimumLevel, bool isError, const char* fmt, va_list args)
{
    if (sVerbosityFlags.load(std::memory_order_relaxed) < minimumLevel || !fmt)
        return;
    AutoBuffer<1024, char> buffer;
    StringFormat::formatArgs(buffer, fmt, args); // on failure it still holds a terminated text
    printMessage(buffer.data, isError, true);
}

} // namespace

Log::LogBuffer::~LogBuffer()
{
    free(text);
    text = nullptr;
    length = 0;
    capacity = 0;
}

const char* Log::LogBuffer::append(const char* s)
{
    if (!s)
        return text;
    // Grows before a character (or the terminator) that would not fit. When the block
    // cannot grow (no memory, or the 32-bit capacity is used up) the rest of the text is
    // dropped and what is held stays terminated.
    auto ensureRoom = [this]() -> bool {
        if (length + 1 <= capacity)
            return true;
        if (capacity > UINT32_MAX - kGrowStep)
            return false;
        char* grown = static_cast<char*>(realloc(text, capacity + kGrowStep));
        if (!grown)
            return false;
        text = grown;
        capacity += kGrowStep;
        return true;
    };
    for (; *s; ++s) {
        if (!ensureRoom())
            break;
        text[length++] = *s;
    }
    if (ensureRoom()) {
        text[length] = '\0';
    } else if (text) {
        // No room for the terminator after the last character: take that character back.
        text[--length] = '\0';
    }
    return text;
}

void Log::boot(int argc, const char* const* argv)
{
    if (!argv)
        return;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg)
            continue;
        if (strcmp(arg, "-log-error") == 0)
            sVerbosityFlags.store(kLevelError, std::memory_order_relaxed);
        else if (strcmp(arg, "-log-warn") == 0)
            sVerbosityFlags.store(kLevelWarn, std::memory_order_relaxed);
        else if (strcmp(arg, "-log-all") == 0)
            sVerbosityFlags.store(kLevelAll, std::memory_order_relaxed);
        else if (strcmp(arg, "-log-none") == 0)
            sVerbosityFlags.store(kLevelNone, std::memory_order_relaxed);
    }
}

namespace {

// Copies of the program at once that each get a log file of their own; beyond that the
// log stays off for the extra copies rather than truncating a live one.
constexpr int kLogFileSlots = 9;

// "<name>-<slot><ext>" for slots after the first.
std::string logFileName(const std::string& path, int slot)
{
    if (slot == 1)
        return path;
    const size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(slot) + path.substr(dot);
}

// Opens the first of path's slots that no other process holds, takes its lock and
// only then truncates it. Null when none could be opened.
FILE* openLockedLog(const std::string& path, std::string& used)
{
    for (int slot = 1; slot <= kLogFileSlots; ++slot) {
        const std::string name = logFileName(path, slot);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return nullptr;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            if (errno == EWOULDBLOCK)
                continue;  // a running process writes this one
            return nullptr;
        }
        FILE* file = ::ftruncate(fd, 0) == 0 ? ::fdopen(fd, "w") : nullptr;
        if (!file) {
            ::close(fd);
            return nullptr;
        }
        used = name;
        return file;
    }
    return nullptr;
}

}  // namespace

bool Log::setFileOut(const char* path, std::string* usedPath)
{
    std::lock_guard<std::mutex> lock(sState.sMutex);
    if (sState.sFileOut)
        fclose(sState.sFileOut);
    std::string used;
    sState.sFileOut = path ? openLockedLog(path, used) : nullptr;
    if (usedPath)
        *usedPath = used;
    return sState.sFileOut != nullptr;
}

void Log::info(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    printFormatted(kLevelAll, false, fmt, args);
    va_end(args);
}

void Log::warn(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    printFormatted(kLevelWarn, false, fmt, args);
    va_end(args);
}

void Log::warning(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    printFormatted(kLevelWarn, false, fmt, args);
    va_end(args);
}

void Log::error(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    printFormatted(kLevelError, true, fmt, args);
    va_end(args);
}

void Log::plainInfo(const char* text)
{
    if (text)
        printMessage(text, false, false);
}

void Log::plainError(const char* text)
{
    if (text)
        printMessage(text, true, false);
}

void Log::status(const char* text)
{
    if (!text || !*text)
        return;
    if (!sStateAlive) {
        std::fputs(text, stderr);
        std::fflush(stderr);
        return;
    }
    std::lock_guard<std::mutex> lock(sState.sMutex);
    std::fflush(stdout);
    std::fputs(text, stderr);
    std::fflush(stderr);
    sState.sStatusOpen = text[std::strlen(text) - 1] != '\n';
}

void Log::debugBreak(const char* text)
{
    error("%s", text ? text : "");
}

void Log::getLastError(std::string& out)
{
    std::lock_guard<std::mutex> lock(sState.sMutex);
    out = sState.sLastError;
}

void Log::clearLastError()
{
    std::lock_guard<std::mutex> lock(sState.sMutex);
    sState.sLastError.clear();
}

uint32_t Log::getBufferLength(bool errorBuffer)
{
    std::lock_guard<std::mutex> lock(sState.sMutex);
    return errorBuffer ? sState.sErrorBuffer.length : sState.sLogBuffer.length;
}

void Log::getBuffer(std::string& out, bool errorBuffer)
{
    std::lock_guard<std::mutex> lock(sState.sMutex);
    const LogBuffer& buffer = errorBuffer ? sState.sErrorBuffer : sState.sLogBuffer;
    if (!buffer.text)
        return;
    out.reserve(buffer.length);
    out.assign(buffer.text, buffer.length);
}

} // namespace qorv
