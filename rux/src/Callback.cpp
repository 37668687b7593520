/*
 * Routes reports to the one installed callback. Plain and formatted reports meet in report(),
 * which builds the Error and calls catchError on the installed object.
 */
#include "rux/src/Callback.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace rux {

Callback sDefaultErrorCallback;
// Initialised from a constant address, so the pointer is already set before constructors of other
// statics run.
Callback* Callback::sInstance = &sDefaultErrorCallback;

Callback::~Callback()
{
    // Never leave the installed pointer dangling.
    if (sInstance == this)
        sInstance = &sDefaultErrorCallback;
}

void Callback::catchError(const Error&) {}
void Callback::catchDebugException() {}
void Callback::catchMemoryException() {}
void Callback::catchDeviceException() {}
void Callback::catchAllocation(uint64_t, uint64_t) {}
void Callback::catchDeallocation(uint64_t) {}

void Callback::setInstance(Callback* callback)
{
    sInstance = callback ? callback : &sDefaultErrorCallback;
}

void Callback::report(const char* message, const char* file, const char* function, int32_t line,
                      bool warning)
{
    Error error;
    // Null strings become empty ones, so handlers can read these fields without checking.
    error.message = message ? message : "";
    error.file = file ? file : "";
    error.function = function ? function : "";
    error.line = line;
    error.warning = warning;
    sInstance->catchError(error);
}

// The flag is an int32_t because va_start needs a last named parameter that default promotion
// leaves unchanged, which bool is not.
void Callback::reportArgs(const char* format, const char* file, const char* function, int32_t line,
                          int32_t warning, ...)
{
    // 64 KiB is too much for the stacks of job threads that report compile errors.
    constexpr size_t kSize = 65536;
    std::unique_ptr<char[]> text(new char[kSize]);
    // Keeps the text a valid empty string when format is null.
    text[0] = 0;
    if (format) {
        va_list args;
        va_start(args, warning);
        vsnprintf(text.get(), kSize, format, args);
        va_end(args);
    }
    text[kSize - 1] = 0;
    report(text.get(), file, function, line, warning != 0);
}

} // namespace rux
