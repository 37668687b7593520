/*
 * Converts a value of type T to and from text, int, float and bool, using nothing but the getValue
 * and setValue that each concrete converter supplies. The branch for T is picked at compile time,
 * so each instantiation holds a single path per method. Numeric text goes through scan, and
 * setValue runs only once scan has accepted the whole text, so a failed parse leaves the bound
 * value alone.
 */
#include "gui/ValueTracker.h"

#include <cstdio>

namespace qorv {

namespace {

using HexInt = ValueTracker::HexInt;

// The whole text (surrounding spaces aside) parses as one number of the scanf form:
// "1.5.2" or "12abc" are refused rather than read as their first number.
template <typename N>
bool scan(const char* text, const char* format, N& out)
{
    // Null is refused here, so the integer branches of fromString can pass their argument on
    // unchecked.
    if (!text)
        return false;
    N value{};
    int used = 0;
    // "%n" stores how many characters were consumed and is not counted in sscanf's result, so
    // success is still 1. For "1.5.2" used is 3 and the rest, ".2", is refused; for " 1.5 " only a
    // space remains, which passes.
    const std::string withEnd = std::string(format) + "%n";
    if (std::sscanf(text, withEnd.c_str(), &value, &used) != 1)
        return false;
    for (const char* rest = text + used; *rest; ++rest)
        if (*rest != ' ' && *rest != '\t')
            return false;
    // Written only on success; on failure the caller's variable keeps its value.
    out = value;
    return true;
}

}  // namespace

template <typename T>
bool ValueTracker::ConverterTyped<T>::toString(std::string& out) const
{
    const T v = getValue();
    // 64 bytes hold the longest "%f" output of a float: a sign, 39 digits, the point and 6
    // decimals.
    char buffer[64];
    if constexpr (std::is_same_v<T, std::string>) {
        out = v;
        return true;
    } else if constexpr (std::is_same_v<T, float>) {
        std::snprintf(buffer, sizeof(buffer), "%f", double(v));
    } else if constexpr (std::is_same_v<T, HexInt>) {
        // Six is the minimum digit count, not a limit: 255 gives "0000ff", while -1 gives all
        // eight digits, "ffffffff".
        std::snprintf(buffer, sizeof(buffer), "%.6x", unsigned(v.value));
    } else if constexpr (std::is_same_v<T, bool>) {
        std::snprintf(buffer, sizeof(buffer), "%s", v ? "1" : "0");
    } else if constexpr (std::is_same_v<T, unsigned>) {
        std::snprintf(buffer, sizeof(buffer), "%u", v);
    } else {
        std::snprintf(buffer, sizeof(buffer), "%i", int(v));
    }
    out = buffer;
    return true;
}

template <typename T>
bool ValueTracker::ConverterTyped<T>::fromString(const char* text)
{
    if constexpr (std::is_same_v<T, std::string>) {
        // Null text is stored as an empty string, and this branch accepts whatever it is given.
        setValue(text ? text : "");
        return true;
    } else if constexpr (std::is_same_v<T, float>) {
        std::string t = text ? text : "";
        // Must come before scan, which would otherwise stop at the comma of "1,5" and refuse the
        // rest.
        localeConvert(t);
        float v = 0.0f;
        if (!scan(t.c_str(), "%f", v))
            return false;
        setValue(v);
        return true;
    } else if constexpr (std::is_same_v<T, HexInt>) {
        // Read as unsigned so that the full 32-bit range parses: "ffffffff" is stored as -1,
        // matching what toString prints for it.
        unsigned v = 0;
        if (!scan(text, "%x", v))
            return false;
        setValue(HexInt(int32_t(v)));
        return true;
    } else if constexpr (std::is_same_v<T, unsigned>) {
        unsigned v = 0;
        if (!scan(text, "%u", v))
            return false;
        setValue(v);
        return true;
    } else {
        // Shared by int and bool. "%i" also takes prefixed numbers, so "0x10" is 16 and "010" is
        // 8.
        int v = 0;
        if (!scan(text, "%i", v))
            return false;
        // For bool a nonzero number becomes 1; for int the number passes through unchanged.
        setValue(T(v != 0 && std::is_same_v<T, bool> ? 1 : v));
        return true;
    }
}

template <typename T>
int ValueTracker::ConverterTyped<T>::toInt() const
{
    if constexpr (std::is_same_v<T, std::string>) {
        int v = 0;
        // Text that is not entirely one number, such as "12abc", reads as 0.
        return scan(getValue().c_str(), "%i", v) ? v : 0;
    } else if constexpr (std::is_same_v<T, HexInt>) {
        return getValue().value;
    } else {
        // For float the fraction is dropped, so 0.5 gives 0; toBool therefore looks at toFloat as
        // well.
        return int(getValue());
    }
}

template <typename T>
void ValueTracker::ConverterTyped<T>::fromInt(int v)
{
    if constexpr (std::is_same_v<T, std::string>)
        setValue(std::to_string(v));
    else if constexpr (std::is_same_v<T, bool>)
        setValue(v != 0);
    else if constexpr (std::is_same_v<T, HexInt>)
        setValue(HexInt(v));
    else
        setValue(T(v));
}

template <typename T>
float ValueTracker::ConverterTyped<T>::toFloat() const
{
    if constexpr (std::is_same_v<T, std::string>) {
        float v = 0.0f;
        return scan(getValue().c_str(), "%f", v) ? v : 0.0f;
    } else if constexpr (std::is_same_v<T, HexInt>) {
        return float(getValue().value);
    } else {
        return float(getValue());
    }
}

template <typename T>
void ValueTracker::ConverterTyped<T>::fromFloat(float v)
{
    if constexpr (std::is_same_v<T, std::string>) {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%f", double(v));
        setValue(buffer);
    } else if constexpr (std::is_same_v<T, bool>) {
        setValue(v != 0.0f);
    } else if constexpr (std::is_same_v<T, HexInt>) {
        setValue(HexInt(int32_t(v)));
    } else {
        // Converting to an integer type truncates toward zero: 2.7 becomes 2.
        setValue(T(v));
    }
}

template <typename T>
void ValueTracker::ConverterTyped<T>::fromBool(bool v)
{
    if constexpr (std::is_same_v<T, std::string>)
        setValue(v ? "1" : "0");
    else if constexpr (std::is_same_v<T, HexInt>)
        setValue(HexInt(v ? 1 : 0));
    else
        setValue(T(v ? 1 : 0));
}

template <typename T>
void ValueTracker::ConverterTyped<T>::localeConvert(std::string& text) const
{
    if constexpr (std::is_same_v<T, float>)
        for (char& c : text)
            if (c == ',')
                c = '.';
}

// The member bodies above are visible only here, so these instantiations supply the code that the
// header's extern declarations refer to. A converter for another T needs a line in both places to
// link.
template class ValueTracker::ConverterTyped<bool>;
template class ValueTracker::ConverterTyped<int>;
template class ValueTracker::ConverterTyped<unsigned>;
template class ValueTracker::ConverterTyped<float>;
template class ValueTracker::ConverterTyped<ValueTracker::HexInt>;
template class ValueTracker::ConverterTyped<std::string>;

}  // namespace qorv
