/*
 * Exercises the StringParse readers on short texts, mixing calls on one object because each reader
 * continues where the previous one stopped. The return value is compared with the length of the
 * text read. Several cases pin which terminator a call consumes, since that decides what the next
 * call sees.
 */
#include "core/StringParse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

TEST(StringParse, ReadLineTrimsBlanksAndLeavesTheNextLine)
{
    StringParse parse("  a b \t\nnext");
    std::string line;
    EXPECT_EQ(parse.readLine(line), 3u);
    EXPECT_EQ(line, "a b");
    EXPECT_EQ(parse.readWord(line), 4u);
    EXPECT_EQ(line, "next");
}

// readLine stops at the CR and consumes only that, so the LF is still there and ends the second
// line at length 0. readWord skips both characters before it starts.
TEST(StringParse, CarriageReturnLineFeedLeavesAnEmptyLineThatReadWordSkips)
{
    StringParse lines("one\r\ntwo");
    std::string text;
    EXPECT_EQ(lines.readLine(text), 3u);
    EXPECT_EQ(text, "one");
    EXPECT_EQ(lines.readLine(text), 0u);
    EXPECT_EQ(text, "");
    EXPECT_EQ(lines.readLine(text), 3u);
    EXPECT_EQ(text, "two");

    StringParse words("one\r\ntwo");
    EXPECT_EQ(words.readWord(text), 3u);
    EXPECT_EQ(words.readWord(text), 3u);
    EXPECT_EQ(text, "two");
}

// The '=' is consumed by the first call, and the blank before it is trimmed from the name. The
// next call skips the blank after it, so the value is "0.5". In the second text no further '='
// follows, so the blank ends "value".
TEST(StringParse, StopCharacterSplitsSettings)
{
    StringParse parse("roughness = 0.5\n@EndTex\n");
    std::string name, value, end;
    parse.readLine(name, '=');
    parse.readLine(value);
    parse.readWord(end);
    EXPECT_EQ(name, "roughness");
    EXPECT_EQ(value, "0.5");
    EXPECT_EQ(end, "@EndTex");

    StringParse word("key=value rest");
    word.readWord(name, '=');
    word.readWord(value, '=');
    EXPECT_EQ(name, "key");
    EXPECT_EQ(value, "value");
}

TEST(StringParse, ReadQuotedString)
{
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {" \"a b\" c", {"a b", "c"}},
        {"ab\"c d\"", {"abc d"}},
        {"\n\t plain\nnext", {"plain", "next"}},
        {"\"\"", {""}},
        {"\"line\nbreak\" x", {"line\nbreak", "x"}},
        {"\"unterminated text", {"unterminated text"}}, // the end of the text closes the quote
        {"", {""}},
    };
    for (const Case& c : cases) {
        StringParse parse(c.text);
        for (const std::string& expected : c.words) {
            // Old content shows that the output is cleared even when nothing is read.
            std::string word = "stale";
            EXPECT_EQ(parse.readQuotedString(word), expected.size()) << c.text;
            EXPECT_EQ(word, expected) << c.text;
        }
    }
}

TEST(StringParse, PeekDoesNotMoveTheReadPosition)
{
    StringParse parse("first line\nsecond");
    std::string peeked, read;
    EXPECT_EQ(parse.peekWord(peeked), 5u);
    EXPECT_EQ(peeked, "first");
    EXPECT_EQ(parse.peekLine(peeked), 10u);
    EXPECT_EQ(peeked, "first line");
    parse.readLine(read);
    EXPECT_EQ(read, "first line");

    // Peeking up to the end of the text must not leave the stream unusable.
    EXPECT_EQ(parse.peekLine(peeked), 6u);
    parse.readWord(read);
    EXPECT_EQ(read, "second");
}

TEST(StringParse, SkipSpaceAndSkipLine)
{
    StringParse parse(" \t\r\n x\nskipped line\n  y");
    // Without line ends the skip stops at the CR; the next call passes CR, LF and the blank to
    // reach 'x'.
    EXPECT_EQ(parse.skipSpace(false), '\r');
    EXPECT_EQ(parse.skipSpace(true), 'x');
    // The first call consumes the rest of the line holding 'x', the second the line after it.
    parse.skipLine();
    parse.skipLine();
    std::string word;
    parse.readWord(word);
    EXPECT_EQ(word, "y");
    EXPECT_EQ(parse.skipSpace(true), EOF);
}

TEST(StringParse, ReadersAtTheEndReturnEmptyAndWritingContinues)
{
    StringParse parse;
    parse << "@Tex " << 3 << "\n";
    std::string text;
    EXPECT_EQ(parse.readWord(text), 4u);
    EXPECT_EQ(parse.readLine(text), 1u);
    EXPECT_EQ(text, "3");

    // The second round shows that reading at the end can be repeated with the same result.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(parse.readLine(text), 0u);
        EXPECT_EQ(parse.readWord(text), 0u);
        EXPECT_EQ(parse.readQuotedString(text), 0u);
        EXPECT_EQ(parse.peekWord(text), 0u);
    }

    parse << "@EndTex";
    // The readers went past the end without setting eofbit or failbit, so the write above
    // succeeded and its text can be read.
    EXPECT_TRUE(parse.good());
    EXPECT_EQ(parse.readWord(text), 7u);
    EXPECT_EQ(text, "@EndTex");
    EXPECT_EQ(parse.str(), "@Tex 3\n@EndTex");
}

TEST(StringParse, ConstructorsTakeTheWholeText)
{
    std::string text("alpha beta");
    StringParse fromString(text);
    StringParse fromCString(text.c_str());
    StringParse fromNull(static_cast<const char*>(nullptr));
    std::string word;
    fromString.readWord(word);
    EXPECT_EQ(word, "alpha");
    fromCString.readLine(word);
    EXPECT_EQ(word, "alpha beta");
    EXPECT_EQ(fromNull.readLine(word), 0u);
}

} // namespace
} // namespace qorv
