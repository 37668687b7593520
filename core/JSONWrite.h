#pragma once

// Writes JSON text straight into a string stream, without building a tree, for documents
// that can be large (scene descriptions of exported files). The caller opens objects and
// arrays, writes named or unnamed values and closes what it opened; the writer inserts
// the separators. Output is compact: no indentation and no spaces; an enclosure opened
// as multi-line puts each member on a line of its own.
//
// Closing every enclosure is the caller's duty: a missing end() leaves the text
// unterminated, an extra end() does nothing. A writer belongs to one thread.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace qorv {

class JSONWrite {
public:
    struct Enclosure {
        int32_t count;    // values and nested enclosures written inside so far
        char closing[3];  // "}" / "]", or "\n}" / "\n]" when multi-line
        uint8_t multiLine;
    };

    // Receives the text; take the finished document with stream.str(). Set up with 19
    // significant digits and the default notation for floating-point numbers.
    std::stringstream stream;
    // Open enclosures, innermost last.
    std::vector<Enclosure> stack;
    // When set, every byte of 128 or above inside a string value is written as "_", so the
    // document is plain ASCII whatever the input. Clear it to keep UTF-8 text.
    bool replaceNonASCII = true;

    JSONWrite();

    // Separator, label (when name is not null), then "{" ("{" and a line break when
    // multiLine). Names are program constants and are written without escaping.
    void beginObject(const char* name = nullptr, bool multiLine = false);
    void beginArray(const char* name = nullptr, bool multiLine = false);
    // Closes the innermost enclosure and counts it in the one around it.
    void end();

    // Separator, label (when name is not null) and the value, counted in the innermost
    // enclosure. Integers are decimal; floats are widened to double and printed with the
    // stream's precision (a value that is not finite becomes null); text is a string value.
    template <std::integral T>
    void value(const char* name, T v) {
        if constexpr (std::same_as<T, bool>) {
            valueBool(name, v);
        } else if constexpr (std::is_signed_v<T>) {
            valueInt(name, static_cast<int64_t>(v));
        } else {
            valueUInt(name, static_cast<uint64_t>(v));
        }
    }
    void value(const char* name, float v);
    void value(const char* name, double v);
    void value(const char* name, const char* text);  // character arrays arrive here too
    void value(const char* name, const std::string& text);

    // Unnamed forms, for array elements.
    template <typename T>
    void value(const T& v) {
        value(static_cast<const char*>(nullptr), v);
    }

    // A single-line array holding the count values (none when values is null).
    void arrayWithValues(const char* name, const float* values, size_t count);
    void arrayWithValues(const char* name, const double* values, size_t count);
    void arrayWithValues(const char* name, const uint32_t* values, size_t count);

    // "," (and a line break in a multi-line enclosure) unless nothing was written yet in
    // the innermost enclosure; nothing outside any enclosure.
    void separator();
    // "name": ; nothing for a null name.
    void label(const char* name);
    // The text as a string value: in double quotes, escaped. A null text is written as "".
    void printValue(const char* text);
    // Makes text safe inside a JSON string, in place: a line break becomes \n, a double
    // quote \", a backslash \\; every other byte below 32 becomes "_", and so does every
    // byte of 128 or above while replaceNonASCII is set.
    void escape(std::string& text) const;

private:
    void begin(const char* name, bool multiLine, char open, char close);
    void counted();
    void valueBool(const char* name, bool v);
    void valueInt(const char* name, int64_t v);
    void valueUInt(const char* name, uint64_t v);
    template <typename T>
    void arrayOf(const char* name, const T* values, size_t count);
};

}  // namespace qorv
