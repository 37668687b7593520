#include "core/StringEncoding.h"

#include <cstdint>

namespace qorv {

static_assert(sizeof(wchar_t) == 4, "wide strings hold UTF-32 code points");

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isScalarValue(uint32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

} // namespace

std::string StringEncoding::toUTF8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        uint32_t c = static_cast<uint32_t>(w);
        if (!isScalarValue(c))
            return std::string();
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring StringEncoding::toW(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint32_t lead = static_cast<unsigned char>(text[i]);
        uint32_t c;
        size_t continuationCount;
        uint32_t minimum;
        if (lead < 0x80) {
            out += static_cast<wchar_t>(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1F;
            continuationCount = 1;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0F;
            continuationCount = 2;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            c = lead & 0x07;
            continuationCount = 3;
            minimum = 0x10000;
        } else {
            return std::wstring(); // a continuation byte without a lead, or 0xF8..0xFF
        }
        if (text.size() - i - 1 < continuationCount)
            return std::wstring(); // truncated sequence
        for (size_t k = 1; k <= continuationCount; ++k) {
            uint32_t next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::wstring();
            c = (c << 6) | (next & 0x3F);
        }
        if (c < minimum || !isScalarValue(c))
            return std::wstring(); // overlong form, surrogate or beyond U+10FFFF
        out += static_cast<wchar_t>(c);
        i += continuationCount + 1;
    }
    return out;
}

bool StringEncoding::base64Encode(const void* bytes, size_t length, std::string& out)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    if (!bytes || length == 0)
        return false;
    out.reserve((length + 2) / 3 * 4);
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += kAlphabet[group & 63];
    }
    size_t rest = length - i;
    if (rest > 0) {
        uint32_t group = uint32_t(in[i]) << 16;
        if (rest == 2)
            group |= uint32_t(in[i + 1]) << 8;
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return !out.empty();
}

bool StringEncoding::base64Decode(std::string_view text, std::string& out)
{
    out.clear();
    std::string digits;
    digits.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            digits += c;
    size_t padding = 0;
    while (padding < 2 && padding < digits.size() && digits[digits.size() - 1 - padding] == '=')
        ++padding;
    if (padding > 0 && digits.size() % 4 != 0)
        return false;
    digits.erase(digits.size() - padding);
    if (digits.size() % 4 == 1)
        return false;  // no encoder ends on a single character
    out.reserve(digits.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int bits = 0;
    for (char c : digits) {
        uint32_t value;
        if (c >= 'A' && c <= 'Z')
            value = uint32_t(c - 'A');
        else if (c >= 'a' && c <= 'z')
            value = uint32_t(c - 'a' + 26);
        else if (c >= '0' && c <= '9')
            value = uint32_t(c - '0' + 52);
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else {
            out.clear();
            return false;  // includes '=' before the end
        }
        group = (group << 6) | value;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((group >> bits) & 0xFF);
        }
    }
    return true;
}

size_t StringEncoding::sanitize(std::string& text)
{
    size_t replaced = 0;
    for (char& c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < ' ' || u > '~' || c == '\\' || c == '"') {
            c = '_';
            ++replaced;
        }
    }
    return replaced;
}

std::string StringEncoding::urlEncode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' ||
                     c == '.' || c == '_';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHexDigits[u >> 4];
            out += kHexDigits[u & 15];
        }
    }
    return out;
}

} // namespace qorv
