#pragma once

// Conversions between UTF-8 and wide (UTF-32) text, base64 and URL encoding, and a
// sanitiser for names written into foreign formats. Stateless; callable from any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace qorv {

class StringEncoding {
public:
    // UTF-8 form of a wide text. A text holding a value that is not a Unicode scalar value
    // (a surrogate, or above U+10FFFF) cannot be converted and gives an empty string.
    static std::string toUTF8(std::wstring_view text);

    // Wide form of a UTF-8 text. Invalid UTF-8 (stray or missing continuation bytes,
    // overlong forms, surrogates, values above U+10FFFF) gives an empty wide string.
    static std::wstring toW(std::string_view text);

    // Clears out and writes the standard base64 form (RFC 4648 alphabet, '=' padding) of
    // length bytes. Returns true when the output is not empty.
    static bool base64Encode(const void* bytes, size_t length, std::string& out);
    // Clears out and writes the bytes of a standard base64 text; whitespace is skipped,
    // the '=' padding may be left out. False (out empty) for any other character, data
    // after padding, or a length no encoder writes.
    static bool base64Decode(std::string_view text, std::string& out);

    // Replaces every character outside printable ASCII (' ' to '~'), every backslash and
    // every double quote with '_'. Returns how many were replaced.
    static size_t sanitize(std::string& text);

    // ASCII letters, digits, '-', '.' and '_' pass; every other byte becomes "%XX".
    static std::string urlEncode(std::string_view text);
};

} // namespace qorv
