#pragma once

// The program's one diagnostic channel. Every message goes, under one lock, to
// standard output, to the log file (once one is set), to the in-memory log buffer
// shown by the console and, for errors, to the error buffer and the last-error text.
//
// All members are static; any thread may log. Formatting runs on the caller's thread
// without the lock; only the printing of a finished message and reads of the buffers
// and the last error take it, so lines of different threads never interleave.

#include <cstdint>
#include <string>

#include "core/PrintfFormat.h"

namespace qorv {

class Log {
public:
    // A growable C-heap text block; grows by a fixed step so long sessions do not
    // double their memory at every growth.
    struct LogBuffer {
        static constexpr uint32_t kGrowStep = 32768;

        char* text = nullptr; // null until the first append; NUL-terminated at length
        uint32_t length = 0; // characters held, terminator not counted
        uint32_t capacity = 0; // bytes allocated; length + 1 <= capacity once text is set

        constexpr LogBuffer() = default;
        ~LogBuffer();
        LogBuffer(const LogBuffer&) = delete;
        LogBuffer& operator=(const LogBuffer&) = delete;

        // Appends a NUL-terminated text and returns the text pointer. When the block
        // cannot grow (allocation failure, or 32-bit capacity exhausted) the rest of
        // the text is dropped; what is held stays terminated.
        const char* append(const char* s);
    };

    // Reads the log flags ("-log-none", "-log-error", "-log-warn", "-log-all") from
    // argv[1..argc-1]; the last one wins. Call once at start-up, before other threads log.
    static void boot(int argc, const char* const* argv);

    // Closes the current log file (if any) and opens path for writing, truncating it.
    // The log is written line by line as the program runs, so a fresh file per start is
    // intended. The open file holds an advisory lock: when another running process
    // (a second copy of the program) holds path, its log is left alone and this one
    // writes "<name>-2<ext>", "-3" and so on instead. usedPath (when given) receives the
    // file opened. If the open fails, file output stays off (the other outputs continue)
    // and false is returned for the caller to report. A null path just closes the file.
    static bool setFileOut(const char* path, std::string* usedPath = nullptr);

    static void info(const char* fmt, ...) QORV_PRINTF_FORMAT(1, 2);
    static void warn(const char* fmt, ...) QORV_PRINTF_FORMAT(1, 2);
    static void warning(const char* fmt, ...) QORV_PRINTF_FORMAT(1, 2); // same as warn
    static void error(const char* fmt, ...) QORV_PRINTF_FORMAT(1, 2);

    // Print text unchanged (no formatting, no line break added) whatever the verbosity.
    // plainError also records the text in the error buffer and as the last error.
    static void plainInfo(const char* text);
    static void plainError(const char* text);
    // A status line on the terminal (standard error; a progress bar that redraws itself
    // with '\r'). Log lines already written reach standard output first, and the next
    // log line ends an unfinished status line, so the two never share a line when both
    // streams go to one terminal or file.
    static void status(const char* text);

    // Reports text as an error line. The text is printed as it stands, never used as a format.
    static void debugBreak(const char* text);

    static void getLastError(std::string& out);
    static void clearLastError();

    // Length of the error buffer (errorBuffer = true) or of the log buffer.
    static uint32_t getBufferLength(bool errorBuffer);
    // Copies the chosen buffer into out; leaves out unchanged if the buffer was never written.
    static void getBuffer(std::string& out, bool errorBuffer);
};

} // namespace qorv
