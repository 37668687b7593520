/*
 * Reads lines, words and quoted strings from a string stream by pulling characters straight out of
 * its buffer. Each reader clears its output, skips leading blanks through skipSpace, then collects
 * characters until a terminator, which it consumes but does not store. The peek functions run the
 * matching reader and put the read position back.
 */
#include "core/StringParse.h"

namespace qorv {

namespace {

bool isBlank(int c)
{
    return c == ' ' || c == '\t';
}
bool isLineEnd(int c)
{
    return c == '\r' || c == '\n';
}

void trimTrailingBlanks(std::string& text)
{
    size_t length = text.size();
    while (length > 0 && isBlank(static_cast<unsigned char>(text[length - 1])))
        --length;
    text.resize(length);
}

} // namespace

StringParse::StringParse() : std::stringstream(std::ios::in | std::ios::out)
{
}

StringParse::StringParse(const char* text)
    : std::stringstream(std::string(text ? text : ""), std::ios::in | std::ios::out)
{
}

StringParse::StringParse(const std::string& text) : std::stringstream(text, std::ios::in | std::ios::out)
{
}

int StringParse::skipSpace(bool lineEnds)
{
    std::streambuf* buffer = rdbuf();
    for (;;) {
        // Looks without consuming, so the first character that is not skipped stays for the
        // caller.
        int c = buffer->sgetc();
        if (c == EOF)
            return EOF;
        if (!isBlank(c) && !(lineEnds && isLineEnd(c)))
            return c;
        buffer->sbumpc();
    }
}

size_t StringParse::readLine(std::string& out, char stop)
{
    out.clear();
    // Line ends are not skipped here, otherwise an empty line would vanish and the following one
    // would be returned.
    skipSpace(false);
    std::streambuf* buffer = rdbuf();
    // The buffer returns bytes as 0..255, so the stop character is converted the same way; a
    // negative char would never match. Without a stop character EOF stands in, which the loop
    // condition catches before the comparison.
    const int stopChar = stop ? static_cast<unsigned char>(stop) : EOF;
    for (int c = buffer->sbumpc(); c != EOF; c = buffer->sbumpc()) {
        if (c == stopChar || isLineEnd(c))
            break;
        out += static_cast<char>(c);
    }
    trimTrailingBlanks(out);
    return out.size();
}

size_t StringParse::readWord(std::string& out, char stop)
{
    out.clear();
    skipSpace(true);
    std::streambuf* buffer = rdbuf();
    const int stopChar = stop ? static_cast<unsigned char>(stop) : EOF;
    for (int c = buffer->sbumpc(); c != EOF; c = buffer->sbumpc()) {
        if (c == stopChar || isBlank(c) || isLineEnd(c))
            break;
        out += static_cast<char>(c);
    }
    trimTrailingBlanks(out);
    return out.size();
}

size_t StringParse::readQuotedString(std::string& out)
{
    out.clear();
    skipSpace(true);
    std::streambuf* buffer = rdbuf();
    bool quoted = false;
    for (int c = buffer->sbumpc(); c != EOF; c = buffer->sbumpc()) {
        if (c == '"') {
            // The second quote ends the word at once, so "a"b reads as a and then b.
            if (quoted)
                break;
            quoted = true;
            continue;
        }
        if (!quoted && (isBlank(c) || isLineEnd(c)))
            break;
        out += static_cast<char>(c);
    }
    return out.size();
}

void StringParse::skipLine()
{
    std::string discarded;
    readLine(discarded);
}

size_t StringParse::peekLine(std::string& out)
{
    std::streambuf* buffer = rdbuf();
    // Only the read position is saved and restored; the write position is left alone.
    std::streampos position = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    size_t length = readLine(out);
    buffer->pubseekpos(position, std::ios::in);
    return length;
}

size_t StringParse::peekWord(std::string& out)
{
    std::streambuf* buffer = rdbuf();
    std::streampos position = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    size_t length = readWord(out);
    buffer->pubseekpos(position, std::ios::in);
    return length;
}

} // namespace qorv
