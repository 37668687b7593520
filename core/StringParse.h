#pragma once

// Line- and word-oriented reading of the program's text forms (materials, texture
// descriptors, presets). It is also the stream those forms are written to: writers append
// with operator<<, readers use the functions below, which move the read position.
//
// The readers work on the stream buffer directly, so reaching the end of the text sets no
// stream state and writing may continue afterwards.

#include <cstddef>
#include <sstream>
#include <string>

namespace qorv {

class StringParse : public std::stringstream {
public:
    StringParse();
    explicit StringParse(const char* text);
    explicit StringParse(const std::string& text);

    // Consumes spaces and tabs (and CR/LF when lineEnds is set); returns the next
    // character without consuming it, or EOF at the end.
    int skipSpace(bool lineEnds);

    // Skips spaces and tabs, then reads up to the end, the stop character, LF or CR (the
    // terminator is consumed, not stored) and trims trailing spaces and tabs. A CR LF pair
    // therefore leaves an empty line for the next call. stop = '\0' means none.
    // Returns the length of the line.
    size_t readLine(std::string& out, char stop = '\0');

    // Skips spaces, tabs, CR and LF, then reads up to the end, the stop character or any of
    // those four (consumed, not stored). stop = '\0' means none. Returns the length.
    size_t readWord(std::string& out, char stop = '\0');

    // Reads a word in which double quotes enclose text that may hold blanks ("a b" or
    // ab"c d"). There is no escape character. Returns the length.
    size_t readQuotedString(std::string& out);

    void skipLine();

    // readLine / readWord without moving the read position.
    size_t peekLine(std::string& out);
    size_t peekWord(std::string& out);
};

} // namespace qorv
