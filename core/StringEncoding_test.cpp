#include "core/StringEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

TEST(StringEncodingUTF8, RoundTripsEveryEncodedLength)
{
    struct Case {
        const char* utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", L""},
        {"abc", L"abc"},
        {"\xC3\xA9t\xC3\xA9", {0xE9, L't', 0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9D\x84\x9E", {0x1D11E}},
        {"\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringEncoding::toW(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(StringEncoding::toUTF8(c.wide), c.utf8);
    }
    EXPECT_EQ(StringEncoding::toW(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
}

TEST(StringEncodingUTF8, InvalidUTF8GivesAnEmptyWideString)
{
    const char* cases[] = {
        "\x80", // continuation byte without a lead
        "abc\xC3", // truncated at the end
        "\xE2\x82", // truncated three-byte form
        "\xF0\x9D\x84", // truncated four-byte form
        "\xC3\x28", // lead followed by a non-continuation byte
        "\xC0\xAF", // overlong '/'
        "\xE0\x80\xAF", // overlong three-byte form
        "\xF0\x80\x80\xAF", // overlong four-byte form
        "\xED\xA0\x80", // a surrogate
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xF8\x88\x80\x80\x80", // five-byte form
        "\xFF",
        "ok\xFE",
    };
    for (const char* text : cases)
        EXPECT_EQ(StringEncoding::toW(text), L"") << "byte 0x" << std::hex << int(static_cast<unsigned char>(text[0]));
}

TEST(StringEncodingUTF8, UnencodableWideTextGivesAnEmptyString)
{
    const std::wstring cases[] = {
        {L'a', static_cast<wchar_t>(0xD800)},
        {static_cast<wchar_t>(0xDFFF)},
        {static_cast<wchar_t>(0x110000)},
        {L'x', static_cast<wchar_t>(-1)},
    };
    for (const std::wstring& text : cases)
        EXPECT_EQ(StringEncoding::toUTF8(text), "");
}

TEST(StringEncodingBase64, StandardVectorsAndPadding)
{
    struct Case {
        std::string bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xEF\xBE", "++++"},
        {"\xFF\xFF\xFF", "////"},
        {std::string("\0\0", 2), "AAA="},
    };
    for (const Case& c : cases) {
        std::string out = "previous";
        EXPECT_TRUE(StringEncoding::base64Encode(c.bytes.data(), c.bytes.size(), out));
        EXPECT_EQ(out, c.expected);
    }

    std::string out = "previous";
    EXPECT_FALSE(StringEncoding::base64Encode("x", 0, out));
    EXPECT_EQ(out, "");
}

// Decoding takes back what the encoder wrote, with or without padding and across line
// breaks; anything else is refused with nothing written.
TEST(StringEncodingBase64, DecodeTakesBackTheEncodedBytes)
{
    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case good[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zg", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9v\nYmFy", "foobar"},
        {" Zm9vYg==\r\n", "foob"},
        {"++++", "\xFB\xEF\xBE"},
        {"AAA=", std::string("\0\0", 2)},
    };
    for (const Case& c : good) {
        std::string out = "previous";
        EXPECT_TRUE(StringEncoding::base64Decode(c.text, out)) << c.text;
        EXPECT_EQ(out, c.bytes) << c.text;
    }
    for (const char* bad : {"Z", "Zm9vY", "Zg=", "Z===", "Zg==Zg==", "Zm-v", "Zm9v\"", "=Zg="}) {
        std::string out = "previous";
        EXPECT_FALSE(StringEncoding::base64Decode(bad, out)) << bad;
        EXPECT_EQ(out, "") << bad;
    }
}

TEST(StringEncodingText, SanitizeReplacesUnsafeCharacters)
{
    std::string text = "Mat \"01\"\\a\tb\x7F\xC3\xA9~";
    EXPECT_EQ(StringEncoding::sanitize(text), 7u);
    EXPECT_EQ(text, "Mat _01__a_b___~");

    std::string clean = "plain name 1";
    EXPECT_EQ(StringEncoding::sanitize(clean), 0u);
    EXPECT_EQ(clean, "plain name 1");
}

TEST(StringEncodingText, UrlEncodeKeepsOnlyUnreservedCharacters)
{
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {"a b&c", "a%20b%26c"},
        {"Az09-._", "Az09-._"},
        {"~/?=%", "%7E%2F%3F%3D%25"},
        {"\xC3\xA9", "%C3%A9"},
        {std::string("\0\n", 2), "%00%0A"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringEncoding::urlEncode(c.text), c.expected);
}

} // namespace
} // namespace qorv
