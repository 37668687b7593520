#pragma once

// Marks a function as taking a printf-style format, so the compiler checks every call's
// arguments against it: fmtIndex is the format's parameter position (1-based, counting
// `this` for members), firstArg that of the first variadic argument.
#if defined(__GNUC__)
#define QORV_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define QORV_PRINTF_FORMAT(fmtIndex, firstArg)
#endif
