#pragma once

// The device layer's one channel for problems. rux never prints, shows dialogs or
// ends the process itself: every report becomes one rux::Error handed to the
// installed rux::Callback. The application installs its own callback at device
// start-up; until then reports go to a callback that drops them.

#include <cstdint>

namespace rux {

// Built on the stack by the reporting call; valid only during catchError.
struct Error {
    const char* message = nullptr; // already formatted
    const char* file = nullptr; // device-layer source that reports (never shown to users)
    const char* function = nullptr; // bare function name, without class
    int32_t line = 0;
    bool warning = false; // true: a warning; false: an error
};

class Callback {
public:
    virtual ~Callback();

    virtual void catchError(const Error& error);
    // Raised right after a draw or dispatch reported a missing binding.
    virtual void catchDebugException();
    // Fatal conditions: the application shows a dialog and ends the process.
    virtual void catchMemoryException();
    virtual void catchDeviceException();
    virtual void catchAllocation(uint64_t a, uint64_t b);
    virtual void catchDeallocation(uint64_t a);

    // A null callback installs the default one.
    static void setInstance(Callback* callback);
    static Callback* getInstance() { return sInstance; }

    static void report(const char* message, const char* file, const char* function, int32_t line,
                       bool warning);
    // printf-style; the text is cut to 65,535 characters.
    static void reportArgs(const char* format, const char* file, const char* function, int32_t line,
                           int32_t warning, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 6)))
#endif
        ;

    // Never null.
    static Callback* sInstance;
};

// Does nothing on every handler.
extern Callback sDefaultErrorCallback;

} // namespace rux

// Every report in the device layer names its own file, function and line.
#define RUX_ERROR(message) ::rux::Callback::report((message), __FILE__, __func__, __LINE__, false)
#define RUX_WARNING(message) ::rux::Callback::report((message), __FILE__, __func__, __LINE__, true)
#define RUX_ERRORF(format, ...) \
    ::rux::Callback::reportArgs((format), __FILE__, __func__, __LINE__, 0, __VA_ARGS__)
// For reports whose function name is not the C++ function they are made from.
#define RUX_ERROR_IN(function, message) \
    ::rux::Callback::report((message), __FILE__, (function), __LINE__, false)
#define RUX_ERRORF_IN(function, format, ...) \
    ::rux::Callback::reportArgs((format), __FILE__, (function), __LINE__, 0, __VA_ARGS__)
