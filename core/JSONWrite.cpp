/*
 * Turns a series of calls into JSON text, with a stack of open enclosures deciding where commas
 * and line breaks go. A value is written in four steps: separator() reads the innermost
 * enclosure's count, label() writes the name, the text follows, and counted() raises the count for
 * the next call. Opening an enclosure does the first two steps against its parent and end() does
 * the last, so a nested enclosure counts as one member of its parent.
 */
#include "core/JSONWrite.h"

#include <cmath>
#include <cstring>
#include <locale>

#include "core/Log.h"

namespace qorv {

JSONWrite::JSONWrite() {
    // JSON numbers need "." as the decimal mark whatever the program's locale is.
    stream.imbue(std::locale::classic());
    // More than the 17 digits that identify a double. Default notation drops trailing zeros, so
    // 0.5 stays 0.5 while 0.1 becomes 0.1000000000000000056.
    stream.precision(19);
}

void JSONWrite::begin(const char* name, bool multiLine, char open, char close) {
    separator();
    label(name);
    stream << open;
    // Zeroed, so closing stays null-terminated after one or two characters are set; end() streams
    // it as a C string.
    Enclosure enclosure{};
    enclosure.count = 0;
    if (multiLine) {
        stream << '\n';
        enclosure.closing[0] = '\n';
        enclosure.closing[1] = close;
    } else {
        enclosure.closing[0] = close;
    }
    enclosure.multiLine = multiLine ? 1 : 0;
    stack.push_back(enclosure);
}

void JSONWrite::beginObject(const char* name, bool multiLine) {
    begin(name, multiLine, '{', '}');
}

void JSONWrite::beginArray(const char* name, bool multiLine) {
    begin(name, multiLine, '[', ']');
}

void JSONWrite::end() {
    if (stack.empty()) {
        return;
    }
    stream << stack.back().closing;
    stack.pop_back();
    // Done after the pop so that the count goes to the parent; before it, the increment would be
    // lost with the closed enclosure.
    counted();
}

void JSONWrite::counted() {
    if (!stack.empty()) {
        ++stack.back().count;
    }
}

void JSONWrite::separator() {
    if (stack.empty() || stack.back().count == 0) {
        return;
    }
    stream << (stack.back().multiLine ? ",\n" : ",");
}

void JSONWrite::label(const char* name) {
    if (name == nullptr) {
        return;
    }
    stream << '"' << name << "\":";
}

void JSONWrite::valueBool(const char* name, bool v) {
    separator();
    label(name);
    stream << (v ? "true" : "false");
    counted();
}

void JSONWrite::valueInt(const char* name, int64_t v) {
    separator();
    label(name);
    stream << v;
    counted();
}

void JSONWrite::valueUInt(const char* name, uint64_t v) {
    separator();
    label(name);
    stream << v;
    counted();
}

void JSONWrite::value(const char* name, float v) {
    value(name, static_cast<double>(v));
}

void JSONWrite::value(const char* name, double v) {
    separator();
    label(name);
    // JSON has no spelling for NaN or infinity; "nan" or "inf" would make the whole
    // document unreadable, so such a value is written as null.
    if (std::isfinite(v)) {
        stream << v;
    } else {
        stream << "null";
    }
    counted();
}

void JSONWrite::value(const char* name, const char* text) {
    separator();
    label(name);
    printValue(text);
    counted();
}

void JSONWrite::value(const char* name, const std::string& text) {
    value(name, text.c_str());
}

template <typename T>
void JSONWrite::arrayOf(const char* name, const T* values, size_t count) {
    beginArray(name, false);
    if (values == nullptr && count != 0) {
        Log::error("JSONWrite::arrayWithValues - null values for a count of %zu", count);
        count = 0;
    }
    for (size_t i = 0; i < count; ++i) {
        // The element type picks the overload: float and double go through the finite check,
        // uint32_t through valueUInt().
        value(nullptr, values[i]);
    }
    end();
}

void JSONWrite::arrayWithValues(const char* name, const float* values, size_t count) {
    arrayOf(name, values, count);
}

void JSONWrite::arrayWithValues(const char* name, const double* values, size_t count) {
    arrayOf(name, values, count);
}

void JSONWrite::arrayWithValues(const char* name, const uint32_t* values, size_t count) {
    arrayOf(name, values, count);
}

void JSONWrite::printValue(const char* text) {
    if (text == nullptr) {
        Log::error("JSONWrite::printValue - null text, written as an empty string");
        stream << "\"\"";
        return;
    }
    std::string escaped(text);
    escape(escaped);
    stream << '"' << escaped << '"';
}

void JSONWrite::escape(std::string& text) const {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        // Where char is signed, 0xC3 would be negative: below 32, and never 128 or above.
        const unsigned char byte = static_cast<unsigned char>(c);
        // Tested ahead of the range below 32, which would otherwise turn the line break into "_".
        if (c == '\n') {
            out += "\\n";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (byte >= 128 && replaceNonASCII) {
            out += '_';
        } else if (byte < 32) {
            // JSON forbids raw control characters inside strings.
            out += '_';
        } else {
            out += c;
        }
    }
    text.swap(out);
}

}  // namespace qorv
