/*
 * Checks each StringFormat function against tables of inputs and exact results, so the edge cases
 * in these tables are the contract a change must keep. Most tests loop over a local Case array and
 * print the failing input with the message. Functions that write into a caller's buffer get one
 * filled with 'X' first, and the byte just past the stated capacity must still be 'X' afterwards.
 * Scanner tests compare the end pointer as an offset from the start of the text, which pins how
 * many characters were consumed as well as the value. No state is shared between tests.
 */
#include "core/StringFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Eight characters need nine bytes with the terminator, so capacity 8 cuts "abcdefgh" to seven and
// reports false, while capacity 9 fits exactly. Capacity 1 leaves room for the terminator alone. A
// new case must keep its capacity below 16, because buffer[capacity] is read as the guard byte.
TEST(StringFormatFixed, ReportsWhetherTheTextFitAndAlwaysTerminates)
{
    struct Case {
        size_t capacity;
        const char* arg;
        bool fits;
        const char* expected;
    };
    const Case cases[] = {
        {8, "abcdefgh", false, "abcdefg"},
        {9, "abcdefgh", true, "abcdefgh"},
        {1, "abc", false, ""},
        {4, "", true, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        memset(buffer, 'X', sizeof(buffer));
        EXPECT_EQ(StringFormat::format(buffer, c.capacity, "%s", c.arg), c.fits) << c.capacity << " " << c.arg;
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.capacity], 'X') << "wrote past the capacity";
    }
}

// With no room even for a terminator, the call must report false and leave the buffer as it was,
// so callers cannot read the result as a string.
TEST(StringFormatFixed, ZeroCapacityWritesNothing)
{
    char buffer[4] = {'X', 'X', 'X', 'X'};
    EXPECT_FALSE(StringFormat::format(buffer, 0, "%d", 7));
    EXPECT_EQ(buffer[0], 'X');
}

TEST(StringFormatGrowable, ShortTextStaysInline)
{
    AutoBuffer<64, char> buffer;
    EXPECT_TRUE(StringFormat::format(buffer, "value %d of %s", 3, "ten"));
    EXPECT_STREQ(buffer.data, "value 3 of ten");
    EXPECT_TRUE(buffer.usesInlineStorage());
    EXPECT_EQ(buffer.size, 64u);
}

// The size after each call shows how many growth steps ran. For 5000 characters, 5001 bytes are
// needed, so the sizes go 64, 256, 1024, 4096 and stop at 16384.
TEST(StringFormatGrowable, GrowsFourfoldUntilTheTextFitsAndRestartsInline)
{
    struct Case {
        size_t length;
        uint32_t expectedSize;
    };
    // Inline 64: 64 characters need 65 bytes, so the first growth is to 256.
    const Case cases[] = {{63, 64}, {64, 256}, {255, 256}, {256, 1024}, {5000, 16384}};
    AutoBuffer<64, char> buffer;
    for (const Case& c : cases) {
        std::string text(c.length, 'a');
        // A distinct last character makes a text that lost its tail differ in content as well as
        // in length.
        text.back() = 'z';
        EXPECT_TRUE(StringFormat::format(buffer, "%s", text.c_str())) << c.length;
        EXPECT_EQ(buffer.size, c.expectedSize) << c.length;
        EXPECT_EQ(std::string(buffer.data), text);
    }
    // A later short text goes back to the inline storage.
    EXPECT_TRUE(StringFormat::format(buffer, "%s", "short"));
    EXPECT_TRUE(buffer.usesInlineStorage());
    EXPECT_STREQ(buffer.data, "short");
}

// Passes its variable arguments on to formatArgs, because the variadic format overload has no
// parameter for the size bound.
bool formatLimited(AutoBuffer<64, char>& buffer, uint32_t maxSize, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    bool fits = StringFormat::formatArgs(buffer, fmt, args, maxSize);
    va_end(args);
    return fits;
}

// Growth is refused once the size exceeds maxSize / 4. With a bound of 256, size 64 is not above
// 64 and grows to 256, but 256 is above 64, so the call ends with 255 characters and a terminator.
// With a bound of 1024, size 256 may still grow once, and the 1001 bytes fit.
TEST(StringFormatGrowable, GrowthStopsAtTheBoundWithTheTextCut)
{
    AutoBuffer<64, char> buffer;
    std::string text(1000, 'b');
    EXPECT_FALSE(formatLimited(buffer, 256, "%s", text.c_str()));
    EXPECT_EQ(buffer.size, 256u);
    EXPECT_EQ(std::string(buffer.data), text.substr(0, 255));

    // At the bound exactly, the text still fits.
    EXPECT_TRUE(formatLimited(buffer, 1024, "%s", text.c_str()));
    EXPECT_EQ(buffer.size, 1024u);
}

TEST(StringFormatGrowable, EncodingErrorEndsAtOnceWithATerminatedText)
{
    // A wide character that no multibyte form can hold makes the C formatter fail
    // whatever the buffer size; growth must not go on.
    const wchar_t invalid[] = {static_cast<wchar_t>(0x110000), 0};
    AutoBuffer<64, char> buffer;
    EXPECT_FALSE(StringFormat::format(buffer, "abc %ls", invalid));
    // A negative result returns before any resize, so the size is still the inline one.
    EXPECT_EQ(buffer.size, 64u);
    // Only the presence of a terminator is checked, since how much of "abc " was written before
    // the failure is not part of the contract.
    EXPECT_NE(memchr(buffer.data, '\0', buffer.size), nullptr);
}

TEST(StringFormatScan, ConvertsThroughTheCScanner)
{
    int a = 0;
    float b = 0;
    char word[16] = {};
    // The width 15 in "%15s" leaves the last byte of word[16] for the terminator that the scanner
    // adds.
    EXPECT_TRUE(StringFormat::scan("12 2.5 cube", "%d %f %15s", &a, &b, word));
    EXPECT_EQ(a, 12);
    EXPECT_FLOAT_EQ(b, 2.5f);
    EXPECT_STREQ(word, "cube");
    // No converted field, an empty text and a null text all give the same false result.
    EXPECT_FALSE(StringFormat::scan("none", "%d", &a));
    EXPECT_FALSE(StringFormat::scan("", "%d", &a));
    EXPECT_FALSE(StringFormat::scan(nullptr, "%d", &a));
}

// Characters before the number are skipped, so "x-12y" starts at the '-' and stops at the 'y',
// offset 4. In "12-3" the '-' does not end the number: the digits go on to 123 and the sign
// applies to the whole, giving -123. 4294967297 is 2^32 + 1 and wraps to 1; 2147483648 is 2^31 and
// wraps to the smallest 32-bit value.
TEST(StringFormatScan, ScanIntIsLenient)
{
    struct Case {
        const char* text;
        int32_t value;
        size_t endOffset;
    };
    const Case cases[] = {
        {"x-12y", -12, 4},
        {"12-3", -123, 4},
        {"+5", 5, 2},
        {"abc", 0, 3},
        {"", 0, 0},
        {"-", 0, 1},
        {"  42 7", 42, 4},
        {"4294967297", 1, 10}, // wraps at 32 bits
        {"2147483648", INT32_MIN, 10},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(StringFormat::scanInt(c.text, &end), c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.endOffset) << c.text;
    }
    // The end pointer may be left out.
    EXPECT_EQ(StringFormat::scanInt("8"), 8);
}

// End offsets show what belongs to the number. "3." includes its point, "1.2.3" stops before the
// second point at offset 3, and "1.5e" consumes the 'e' although no exponent digits follow,
// leaving the value at 1.5.
TEST(StringFormatScan, ScanFloatIsLenient)
{
    struct Case {
        const char* text;
        double value;
        size_t endOffset;
    };
    const Case cases[] = {
        {"-1.5e2", -150.0, 6}, {"3.", 3.0, 2},          {".25", 0.25, 3},
        {"1.2.3", 1.2, 3},     {"size: 7.5mm", 7.5, 9}, {"e5", 5.0, 2}, // an 'e' before any digit is skipped
        {"2e-3", 0.002, 4},    {"1E+2", 100.0, 4},      {"1.5e", 1.5, 4},
        {"-.5", -0.5, 3},      {"none", 0.0, 4},        {"", 0.0, 0},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_DOUBLE_EQ(StringFormat::scanFloat(c.text, &end), c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.endOffset) << c.text;
    }
}

TEST(StringFormatScan, ScanFloatKeepsLongDigitRunsMeaningful)
{
    // More digits than a 64-bit integer holds must not wrap into a wrong value.
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"0.1234567890123456789012345", 0.12345678901234568},
        {"-99999999999999999999.5", -1e20},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        double value = StringFormat::scanFloat(c.text, &end);
        // The tolerance is relative, because an absolute one would mean nothing for values ranging
        // from about 0.1 to 1e29.
        EXPECT_NEAR(value, c.value, std::fabs(c.value) * 1e-14) << c.text;
        EXPECT_EQ(*end, '\0');
    }
    // The exponent itself has more digits than 32 bits can hold. It must still end in infinity or
    // zero, not wrap round to some ordinary power of ten.
    EXPECT_TRUE(std::isinf(StringFormat::scanFloat("1e99999999999999")));
    EXPECT_EQ(StringFormat::scanFloat("1e-99999999999999"), 0.0);
}

// Missing digits count as F, so "#0" reads its first channel as 0F, which is 15, and the rest as
// FF. In "#FGFFFFFF" the G contributes -1, so red is 15 * 16 - 1 = 239. Reading stops after eight
// digits, which is why the twelve-digit text ends at offset 9.
TEST(StringFormatColor, ScanHexColor)
{
    struct Case {
        const char* text;
        float rgba[4];
        size_t endOffset;
    };
    const Case cases[] = {
        {"#FF000080", {1, 0, 0, 128 / 255.0f}, 9},
        {"00FF00", {0, 1, 0, 1}, 6},
        {"#ff8000", {1, 128 / 255.0f, 0, 1}, 7},
        {"#", {1, 1, 1, 1}, 1},
        {"#F", {1, 1, 1, 1}, 2},
        {"#0", {15 / 255.0f, 1, 1, 1}, 2},
        // A character that is not a digit counts as -1 and does not stop the scan.
        {"#FGFFFFFF", {239 / 255.0f, 1, 1, 1}, 9},
        {"#112233445566", {0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0x44 / 255.0f}, 9},
    };
    for (const Case& c : cases) {
        // The value -9 lies outside the range of a channel, so one that was never written fails
        // the comparison.
        float rgba[4] = {-9, -9, -9, -9};
        const char* end = nullptr;
        StringFormat::scanHexColor(c.text, rgba, &end);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(rgba[k], c.rgba[k], 1e-6f) << c.text << " channel " << k;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.endOffset) << c.text;
    }

    float untouched[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    StringFormat::scanHexColor(nullptr, untouched);
    EXPECT_EQ(untouched[0], 0.25f);
}

// Channels are scaled to 255 and cut, not rounded: 0.5 gives 127.5, printed as 7F. Values outside
// 0..1 are clamped, with NaN printed as 00 and infinity as FF. The text takes nine characters and
// a terminator, so index 10 is the first byte that must stay untouched.
TEST(StringFormatColor, PrintHexColorClampsEachChannel)
{
    struct Case {
        float r, g, b, a;
        const char* expected;
    };
    const Case cases[] = {
        {1, 0.5f, 0, 1, "#FF7F00FF"},
        {0.2f, 1.0f / 255.0f, 0, 0, "#33010000"},
        {-1, 2, NAN, INFINITY, "#00FF00FF"},
    };
    for (const Case& c : cases) {
        char buffer[12];
        memset(buffer, 'X', sizeof(buffer));
        StringFormat::printHexColor(buffer, c.r, c.g, c.b, c.a);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[10], 'X');
    }
}

// "1,234,567" needs ten bytes. At capacity 9 the leading 1 is dropped but its comma remains, and
// at capacity 6 only the last five characters, "4,567", are kept. The digits lost are therefore
// the high ones, unlike the cut made by format.
TEST(StringFormatPrint, PrettyIntGroupsThousandsAndKeepsTheLowDigits)
{
    struct Case {
        uint32_t value;
        size_t capacity;
        const char* expected;
    };
    const Case cases[] = {
        {1234567, 16, "1,234,567"},
        {999, 16, "999"},
        {1000, 16, "1,000"},
        {0, 16, "0"},
        {4294967295u, 16, "4,294,967,295"},
        {1234567, 6, "4,567"},
        {1234567, 10, "1,234,567"},
        {1234567, 9, ",234,567"},
        {1234567, 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[20];
        memset(buffer, 'X', sizeof(buffer));
        StringFormat::printPrettyInt(buffer, c.capacity, c.value);
        EXPECT_STREQ(buffer, c.expected) << c.value << " cap " << c.capacity;
        EXPECT_EQ(buffer[c.capacity], 'X');
    }
    char untouched[2] = {'X', 'X'};
    StringFormat::printPrettyInt(untouched, 0, 5);
    EXPECT_EQ(untouched[0], 'X');
}

// Rounding can carry into a new integer digit: "9.99" at two figures becomes "10.", with the point
// kept. Trailing zeros of the fraction may go, as in "1.50000" giving "1.5". When the integer part
// alone has more than n digits, as in "12345.6" at four, it stays whole and the fraction is
// dropped along with its point.
TEST(StringFormatPrint, ClipSignificantFigures)
{
    struct Case {
        const char* text;
        int n;
        const char* expected;
    };
    const Case cases[] = {
        {"3.14159", 3, "3.14"}, {"2.99999", 3, "3.0"}, {"1.50000", 4, "1.5"},    {"12345.6", 4, "12345"},
        {"abc", 3, "abc"},      {"1e5", 3, "1e5"},     {"9.99", 2, "10."},       {"12.3", 2, "12."},
        {"12.5", 2, "13."},     {"-9.99", 2, "-10."},  {"-3.14159", 3, "-3.14"}, {"0.1996", 3, "0.2"},
        {"1.0500", 4, "1.05"},  {"42", 3, "42"},       {"1.20", 5, "1.2"},       {"", 3, ""},
    };
    for (const Case& c : cases) {
        char buffer[32];
        strcpy(buffer, c.text);
        StringFormat::clipSignificantFigures(buffer, c.n);
        EXPECT_STREQ(buffer, c.expected) << c.text << " n=" << c.n;
    }
}

// The fraction is padded or rounded to n decimals. "0.996" at two decimals carries into the
// integer part and gives "1.00". "12345" at three would print as "12345.000", but capacity 6 keeps
// five characters and the terminator.
TEST(StringFormatPrint, RoundUpSignificantFigures)
{
    struct Case {
        const char* text;
        int n;
        size_t capacity;
        const char* expected;
    };
    const Case cases[] = {
        {"1.25", 1, 32, "1.3"},
        {"1.24", 1, 32, "1.2"},
        {"2", 2, 32, "2.00"},
        {"0.996", 2, 32, "1.00"},
        {"abc", 2, 32, "abc"},
        // The printed form is longer than the text: it stays within the capacity.
        {"12345", 3, 6, "12345"},
    };
    for (const Case& c : cases) {
        char buffer[40];
        memset(buffer, 'X', sizeof(buffer));
        strcpy(buffer, c.text);
        StringFormat::roundUpSignificantFigures(buffer, c.capacity, c.n);
        EXPECT_STREQ(buffer, c.expected) << c.text;
        EXPECT_EQ(buffer[c.capacity], 'X') << "wrote past the capacity";
    }
}

// The two bytes after "42 " form one UTF-8 letter outside ASCII and must come back unchanged.
// isNumber looks only at the character set, not the order, so "1-2.." passes while the exponent
// form "1e5" does not.
TEST(StringFormatText, LowerCaseAndIsNumber)
{
    EXPECT_EQ(StringFormat::getLowerCase("MiXeD 42 \xC3\x89"), "mixed 42 \xC3\x89");
    EXPECT_EQ(StringFormat::getLowerCase(nullptr), "");

    struct Case {
        const char* text;
        bool number;
    };
    const Case cases[] = {{"", true}, {"-1.5", true}, {"1-2..", true}, {"1e5", false}, {" 1", false}, {"+1", false}};
    for (const Case& c : cases)
        EXPECT_EQ(StringFormat::isNumber(c.text), c.number) << c.text;
}

// One run of makeDuplicateName: the names in taken are refused, and expected is the first free
// candidate.
struct DuplicateNameCase {
    const char* name;
    std::vector<std::string> taken;
    bool splitNumber;
    const char* expected;
};

// With splitNumber the count starts at the trailing number itself, so "Cube2" first becomes "Cube
// 2". "Layer 009" forms its own name again, finds it taken and goes on to "Layer 010", keeping
// three digits. Without splitNumber the whole name is the base. An empty base, as with "007", gets
// no separating space.
TEST(StringFormatDuplicateName, FindsTheFirstFreeName)
{
    const DuplicateNameCase cases[] = {
        {"Cube", {}, false, "Cube"},
        {"Cube", {"Cube"}, false, "Cube 1"},
        {"Cube", {"Cube", "Cube 1", "Cube 2"}, true, "Cube 3"},
        {"Layer 009", {"Layer 009"}, true, "Layer 010"},
        {"Layer 009", {"Layer 009"}, false, "Layer 009 1"},
        {"Layer 9", {"Layer 9", "Layer 10"}, true, "Layer 11"},
        {"Cube2", {"Cube2"}, true, "Cube 2"},
        {"007", {"007"}, true, "008"},
        {"", {""}, false, "1"},
        // A digit run too long for the counter is kept as part of the base.
        {"x12345678901234567890", {"x12345678901234567890"}, true, "x12345678901234567890 1"},
    };
    for (const DuplicateNameCase& c : cases) {
        std::set<std::string> taken(c.taken.begin(), c.taken.end());
        // The predicate refers to the set of this iteration, so both must live until
        // makeDuplicateName returns.
        Function<bool(const char*)> isUnique = [&taken](const char* candidate) { return taken.count(candidate) == 0; };
        char out[64];
        EXPECT_TRUE(StringFormat::makeDuplicateName(c.name, out, sizeof(out), isUnique, c.splitNumber)) << c.name;
        EXPECT_STREQ(out, c.expected) << c.name;
    }
}

// The name itself is asked about first, then 1001 numbered candidates, hence 1002 calls. Counting
// from 9 in "Layer 009", the last candidate is 9 + 1000 = 1009, which outgrows the padding of
// three digits. That last candidate is still written to out although the call returns false.
TEST(StringFormatDuplicateName, GivesUpAfterAThousandAndOneCandidates)
{
    struct Case {
        const char* name;
        bool splitNumber;
        const char* expected;
    };
    const Case cases[] = {{"Cube", false, "Cube 1001"}, {"Layer 009", true, "Layer 1009"}};
    for (const Case& c : cases) {
        int asked = 0;
        Function<bool(const char*)> refuseAll = [&asked](const char*) {
            ++asked;
            return false;
        };
        char out[64];
        EXPECT_FALSE(StringFormat::makeDuplicateName(c.name, out, sizeof(out), refuseAll, c.splitNumber));
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(asked, 1 + 1001);
    }
}

// "Cube" is refused, so the accepted name is "Cube 1", and capacity 5 cuts it to four characters
// and a terminator.
TEST(StringFormatDuplicateName, OutputIsCutToTheCapacity)
{
    Function<bool(const char*)> onlyNew = [](const char* candidate) { return strcmp(candidate, "Cube") != 0; };
    char out[8];
    memset(out, 'X', sizeof(out));
    EXPECT_TRUE(StringFormat::makeDuplicateName("Cube", out, 5, onlyNew, false));
    EXPECT_STREQ(out, "Cube");
    EXPECT_EQ(out[5], 'X');

    char untouched = 'X';
    // At capacity 0 not even the terminator may be stored.
    StringFormat::makeDuplicateName("Cube", &untouched, 0, onlyNew, false);
    EXPECT_EQ(untouched, 'X');
}

} // namespace
} // namespace qorv
