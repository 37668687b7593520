#include "core/StringFormat.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qorv {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isNumberChar(char c)
{
    return isDigit(c) || c == '-' || c == '.';
}

bool onlyNumberChars(const char* text)
{
    for (const char* p = text; *p; ++p) {
        if (!isNumberChar(*p))
            return false;
    }
    return true;
}

int hexNibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A failed vsnprintf leaves the contents unspecified; make sure callers get a C string.
void terminateWithin(char* data, size_t size)
{
    if (size > 0 && !memchr(data, '\0', size))
        data[size - 1] = '\0';
}

} // namespace

int StringFormat::formatInto(char* data, size_t size, const char* fmt, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int needed = vsnprintf(data, size, fmt, copy);
    va_end(copy);
    if (needed < 0)
        terminateWithin(data, size);
    return needed;
}

bool StringFormat::format(char* buffer, size_t capacity, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int needed = formatInto(buffer, capacity, fmt, args);
    va_end(args);
    return needed >= 0 && static_cast<size_t>(needed) < capacity;
}

bool StringFormat::scan(const char* text, const char* fmt, ...)
{
    if (!text || !fmt)
        return false;
    va_list args;
    va_start(args, fmt);
    int converted = vsscanf(text, fmt, args);
    va_end(args);
    return converted > 0;
}

int32_t StringFormat::scanInt(const char* text, const char** end)
{
    if (!text) {
        if (end)
            *end = text;
        return 0;
    }
    const char* p = text;
    while (*p && !isDigit(*p) && *p != '-')
        ++p;
    uint32_t value = 0; // unsigned so that long digit runs wrap instead of overflowing
    bool negative = false;
    for (;; ++p) {
        if (isDigit(*p))
            value = value * 10u + static_cast<uint32_t>(*p - '0');
        else if (*p == '-')
            negative = true;
        else
            break;
    }
    if (end)
        *end = p;
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

double StringFormat::scanFloat(const char* text, const char** end)
{
    if (!text) {
        if (end)
            *end = text;
        return 0.0;
    }
    // Digits past what a 64-bit integer holds exactly would wrap: the integer part moves
    // to a double, and fraction digits beyond the precision of a double are skipped.
    constexpr uint64_t kIntegerLimit = 1000000000000000000ull; // 1e18
    constexpr uint64_t kMaxDivisor = 1000000000000000000ull; // 1e18
    constexpr int kExponentLimit = 100000;

    const char* p = text;
    while (*p && !isDigit(*p) && *p != '-' && *p != '.')
        ++p;

    enum class Phase { Integer, Fraction, Exponent } phase = Phase::Integer;
    double sign = 1.0;
    uint64_t integer = 0;
    double bigInteger = 0.0;
    bool integerIsBig = false;
    bool integerDigits = false;
    uint64_t fraction = 0;
    uint64_t divisor = 1;
    int exponent = 0;
    bool exponentNegative = false;

    for (;; ++p) {
        char c = *p;
        if (phase == Phase::Integer) {
            if (isDigit(c)) {
                integerDigits = true;
                if (!integerIsBig && integer >= kIntegerLimit) {
                    integerIsBig = true;
                    bigInteger = static_cast<double>(integer);
                }
                if (integerIsBig)
                    bigInteger = bigInteger * 10.0 + (c - '0');
                else
                    integer = integer * 10 + static_cast<uint64_t>(c - '0');
            } else if (c == '-') {
                sign = -1.0;
            } else if (c == '.') {
                phase = Phase::Fraction;
            } else if ((c == 'e' || c == 'E') && integerDigits) {
                phase = Phase::Exponent;
            } else {
                break;
            }
        } else if (phase == Phase::Fraction) {
            if (isDigit(c)) {
                if (divisor < kMaxDivisor) {
                    fraction = fraction * 10 + static_cast<uint64_t>(c - '0');
                    divisor *= 10;
                }
            } else if (c == 'e' || c == 'E') {
                phase = Phase::Exponent;
            } else {
                break; // includes a second '.'
            }
        } else {
            if (isDigit(c)) {
                if (exponent < kExponentLimit)
                    exponent = exponent * 10 + (c - '0');
            } else if (c == '-') {
                exponentNegative = true;
            } else if (c != '+') {
                break;
            }
        }
    }
    if (end)
        *end = p;

    double integerPart = integerIsBig ? bigInteger : static_cast<double>(integer);
    double result = sign * static_cast<double>(fraction) / static_cast<double>(divisor) + sign * integerPart;
    if (exponent != 0)
        result *= std::pow(10.0, exponentNegative ? -exponent : exponent);
    return result;
}

void StringFormat::scanHexColor(const char* text, float* rgba, const char** end)
{
    if (!text || !rgba) {
        if (end)
            *end = text;
        return;
    }
    const char* p = text;
    if (*p == '#')
        ++p;
    int nibbles[8];
    for (int i = 0; i < 8; ++i) {
        if (*p) {
            nibbles[i] = hexNibble(*p);
            ++p;
        } else {
            nibbles[i] = 15;
        }
    }
    for (int k = 0; k < 4; ++k)
        rgba[k] = static_cast<float>(nibbles[2 * k] * 16 + nibbles[2 * k + 1]) / 255.0f;
    if (end)
        *end = p;
}

void StringFormat::printHexColor(char* buffer, float r, float g, float b, float a)
{
    auto toByte = [](float value) -> unsigned {
        float scaled = value * 255.0f + 0.00001f;
        if (!(scaled >= 0.0f)) // also catches NaN
            return 0;
        if (scaled >= 255.0f)
            return 255;
        return static_cast<unsigned>(scaled);
    };
    snprintf(buffer, 10, "#%02X%02X%02X%02X", toByte(r), toByte(g), toByte(b), toByte(a));
}

void StringFormat::printPrettyInt(char* buffer, size_t capacity, uint32_t value)
{
    if (capacity == 0)
        return;
    char text[16]; // "4,294,967,295" is 13 characters
    size_t length = 0;
    char reversed[16];
    int digits = 0;
    do {
        if (digits > 0 && digits % 3 == 0)
            reversed[length++] = ',';
        reversed[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
        ++digits;
    } while (value != 0);
    for (size_t i = 0; i < length; ++i)
        text[i] = reversed[length - 1 - i];
    size_t keep = length < capacity - 1 ? length : capacity - 1;
    memcpy(buffer, text + (length - keep), keep);
    buffer[keep] = '\0';
}

void StringFormat::clipSignificantFigures(char* text, int n)
{
    if (!text || !onlyNumberChars(text))
        return;
    char* start = text[0] == '-' ? text + 1 : text;

    // Find the cut: a '.' reached after more than n digits, or the first digit after the
    // '.' that makes the count exceed n.
    char* cut = nullptr;
    bool pointPassed = false;
    int count = 0;
    for (char* p = start; *p; ++p) {
        if (*p == '.') {
            if (!pointPassed && count > n) {
                cut = p;
                break;
            }
            pointPassed = true;
        } else if (isDigit(*p)) {
            ++count;
            if (pointPassed && count > n) {
                cut = p;
                break;
            }
        }
    }

    if (cut) {
        bool roundUp = *cut >= '5' && *cut <= '9';
        *cut = '\0';
        if (roundUp) {
            bool carried = true;
            for (char* p = cut - 1; p >= start && carried; --p) {
                if (!isDigit(*p))
                    continue;
                if (*p == '9') {
                    *p = '0';
                } else {
                    ++*p;
                    carried = false;
                }
            }
            if (carried) {
                // Every kept digit was a 9: shift right by one, dropping the last character,
                // so the text keeps its length (the cut freed at least one character).
                size_t keptLength = strlen(start);
                if (keptLength > 0) {
                    memmove(start + 1, start, keptLength - 1);
                    start[0] = '1';
                }
            }
        }
    }

    // Trailing zeros after the first decimal digit carry no information for display.
    char* point = strchr(start, '.');
    if (point && strlen(point + 1) >= 2) {
        char* last = point + strlen(point) - 1;
        while (last > point + 1 && *last == '0')
            *last-- = '\0';
    }
}

bool StringFormat::makeDuplicateName(const char* name, char* out, size_t capacity,
                                     const Function<bool(const char*)>& isUnique, bool splitNumber)
{
    // A counter longer than this would wrap; such a name is treated as having no number.
    constexpr size_t kMaxNumberDigits = 18;
    constexpr int kMaxCandidates = 1001;

    if (!name)
        name = "";
    auto copyOut = [&](const std::string& text) {
        if (capacity == 0)
            return;
        size_t keep = text.size() < capacity - 1 ? text.size() : capacity - 1;
        memcpy(out, text.data(), keep);
        out[keep] = '\0';
    };

    std::string full(name);
    if (isUnique(full.c_str())) {
        copyOut(full);
        return true;
    }

    std::string base = full;
    uint64_t counter = 1;
    int width = 0;
    if (splitNumber) {
        size_t digitsStart = full.size();
        while (digitsStart > 0 && isDigit(full[digitsStart - 1]))
            --digitsStart;
        size_t digitCount = full.size() - digitsStart;
        if (digitCount > 0 && digitCount <= kMaxNumberDigits) {
            base = full.substr(0, digitsStart);
            counter = 0;
            for (size_t i = digitsStart; i < full.size(); ++i)
                counter = counter * 10 + static_cast<uint64_t>(full[i] - '0');
            width = static_cast<int>(digitCount);
        }
    }
    if (!base.empty() && base.back() != ' ')
        base += ' ';

    std::string candidate;
    bool accepted = false;
    for (int i = 0; i < kMaxCandidates; ++i, ++counter) {
        char number[32];
        snprintf(number, sizeof(number), "%0*llu", width, static_cast<unsigned long long>(counter));
        candidate = base + number;
        if (isUnique(candidate.c_str())) {
            accepted = true;
            break;
        }
    }
    copyOut(candidate);
    return accepted;
}

std::string StringFormat::getLowerCase(const char* text)
{
    std::string result = text ? text : "";
    for (char& c : result)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return result;
}

bool StringFormat::isNumber(const char* text)
{
    return text && onlyNumberChars(text);
}

void StringFormat::roundUpSignificantFigures(char* text, size_t capacity, int n)
{
    if (!text || capacity == 0 || !onlyNumberChars(text))
        return;
    if (n < 0)
        n = 0;
    double value = strtod(text, nullptr);
    double whole = std::floor(value);
    double fraction = value - whole;
    for (int i = 0; i < n; ++i)
        fraction *= 10.0;
    double fractionFloor = std::floor(fraction);
    fraction = (fraction - fractionFloor >= 0.49) ? fractionFloor + 1.0 : fractionFloor;
    for (int i = 0; i < n; ++i)
        fraction /= 10.0;
    snprintf(text, capacity, "%.*lf", n, whole + fraction);
}

} // namespace qorv
