#pragma once

// printf-style formatting into fixed or growable character buffers, the lenient number
// and colour scanners used by the text forms, number printing for display, and unique
// names for duplicated objects. Stateless; every function may be called from any thread.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/AutoBuffer.h"
#include "core/Function.h"

#include "core/PrintfFormat.h"

namespace qorv {

class StringFormat {
public:
    // Growable formatting stops growing past this many characters (a 4x step from any
    // inline size in use stays within 32 bits), and stops at once on an encoding error.
    static constexpr uint32_t kMaxGrowSize = 1u << 30;

    // Formats into buffer[capacity]. True only when the whole text fit; otherwise the
    // buffer holds the text cut to capacity - 1 characters, terminated (capacity > 0).
    static bool format(char* buffer, size_t capacity, const char* fmt, ...) QORV_PRINTF_FORMAT(3, 4);

    // Formats into an AutoBuffer: starts again from its inline storage of N characters and
    // grows it fourfold (without keeping the contents) until the text fits. False when the
    // text cannot be formatted (encoding error) or would need more than maxSize
    // characters; the buffer then holds a terminated, possibly cut, text.
    template <size_t N>
    static bool format(AutoBuffer<N, char>& buffer, const char* fmt, ...) QORV_PRINTF_FORMAT(2, 3);
    template <size_t N>
    static bool formatArgs(AutoBuffer<N, char>& buffer, const char* fmt, va_list args, uint32_t maxSize = kMaxGrowSize);

    // sscanf over text; the format decides how many pointer arguments are read.
    // True when at least one field was converted.
    static bool scan(const char* text, const char* fmt, ...);

    // Lenient integer scanner: skips to the first digit or '-'; digits accumulate (32-bit,
    // wrapping), a '-' anywhere in the number makes it negative, '+' is not a sign.
    // *end receives where scanning stopped. 0 when there is no number.
    static int32_t scanInt(const char* text, const char** end = nullptr);

    // Lenient decimal scanner with optional fraction and exponent ("x-1.5e2" is -150).
    // A '-' in the integer part makes the number negative; a second '.' ends it. *end receives where scanning stopped.
    static double scanFloat(const char* text, const char** end = nullptr);

    // Reads "#RRGGBBAA" (the '#' optional; missing digits count as 'F', characters that are
    // not hexadecimal digits as -1) into rgba[4] as 0..1 values. A null text changes nothing. *end receives the position after the
    // characters read.
    static void scanHexColor(const char* text, float* rgba, const char** end = nullptr);

    // Writes "#RRGGBBAA" (upper case) into buffer, which must hold at least 10 characters.
    static void printHexColor(char* buffer, float r, float g, float b, float a);

    // Decimal digits grouped by "," ("1,234,567"); keeps the least significant
    // capacity - 1 characters when it does not fit. Capacity 0 writes nothing.
    static void printPrettyInt(char* buffer, size_t capacity, uint32_t value);

    // Shortens a printed decimal number in place to about n significant figures for
    // display, rounding the last kept digit; integer digits are never removed. Texts
    // with characters other than digits, '-' and '.' are left alone.
    static void clipSignificantFigures(char* text, int n);

    // Writes into out[capacity] (always terminated when capacity > 0) a name that isUnique
    // accepts: the name itself, else "base N" with a counter (the trailing number of the
    // name is continued, keeping its zero padding, when splitNumber is set). At most 1,001
    // candidates are tried; the last one is written either way. Returns whether isUnique
    // accepted the name written.
    static bool makeDuplicateName(const char* name, char* out, size_t capacity,
                                  const Function<bool(const char*)>& isUnique, bool splitNumber);

    // Every byte passed through tolower (ASCII letters change, other bytes stay).
    static std::string getLowerCase(const char* text);

    // True when every character is a digit, '-' or '.' (the empty text included).
    static bool isNumber(const char* text);

    // Rounds the fraction of a number text in place to n decimals (a fraction part of at
    // least 0.49 of the last unit rounds up) and prints it back with n decimals, within
    // capacity characters including the terminator. Texts with characters other than
    // digits, '-' and '.' are left alone.
    static void roundUpSignificantFigures(char* text, size_t capacity, int n);

private:
    static int formatInto(char* data, size_t size, const char* fmt, va_list args);
};

template <size_t N>
bool StringFormat::format(AutoBuffer<N, char>& buffer, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    bool fits = formatArgs(buffer, fmt, args);
    va_end(args);
    return fits;
}

template <size_t N>
bool StringFormat::formatArgs(AutoBuffer<N, char>& buffer, const char* fmt, va_list args, uint32_t maxSize)
{
    static_assert(N > 0, "a formatting buffer needs inline storage");
    buffer.resize(static_cast<uint32_t>(N), false);
    for (;;) {
        int needed = formatInto(buffer.data, buffer.size, fmt, args);
        if (needed >= 0 && static_cast<uint32_t>(needed) < buffer.size)
            return true;
        if (needed < 0 || buffer.size > maxSize / 4)
            return false;
        buffer.resize(buffer.size * 4, false);
    }
}

} // namespace qorv
