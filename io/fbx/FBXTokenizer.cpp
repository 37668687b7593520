/*
 * Turns the bytes of an FBX file, binary or ASCII, into one FBXTree of named nodes with typed
 * properties. FBXTokenizer::read picks the form by the leading signature, then a BinaryReader or
 * TextReader walks the data recursively with a single moving position and appends nodes straight
 * into the tree. Both forms store numeric arrays as one property, so later code sees the same
 * shape whichever reader ran. The first failure writes the error text and returns false through
 * every level, leaving the nodes read so far in the tree.
 */
#include "io/fbx/FBXTokenizer.h"

#include "core/GZIP.h"
#include "core/PrintfFormat.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qorv {

// ---- FBXTree helpers ----

double FBXProperty::asDouble() const {
    // Reals live in d and the other number types in i, so the type decides which member holds the
    // value. Anything that is not a number reads as 0.0.
    if (type == 'F' || type == 'D')
        return d;
    return isNumber() ? double(i) : 0.0;
}

int64_t FBXProperty::asInt() const {
    if (type == 'F' || type == 'D') {
        // Out-of-range reals must not reach the conversion (undefined behaviour).
        if (!(d > -9.2e18 && d < 9.2e18))
            return 0;
        // The cast drops the fraction: 2.9 becomes 2 and -2.9 becomes -2.
        return int64_t(d);
    }
    return isNumber() ? i : 0;
}

std::vector<double> FBXProperty::arrayAsDoubles() const {
    // An array property fills either reals or ints, so a non-empty reals is the whole array. An
    // empty array falls through and gives an empty result.
    if (!reals.empty())
        return reals;
    std::vector<double> out(ints.size());
    for (size_t k = 0; k < ints.size(); ++k)
        out[k] = double(ints[k]);
    return out;
}

std::vector<int64_t> FBXProperty::arrayAsInts() const {
    if (!ints.empty())
        return ints;
    std::vector<int64_t> out(reals.size());
    for (size_t k = 0; k < reals.size(); ++k) {
        double v = reals[k];
        // Same limits as asInt, applied per element: one NaN or huge value becomes 0 and the rest
        // of the array keeps its positions.
        out[k] = (v > -9.2e18 && v < 9.2e18) ? int64_t(v) : 0;
    }
    return out;
}

// Returns the first direct child with exactly this name, so later duplicates are not seen. The
// pointer goes into the children vector and dies when that vector grows or is cleared.
const FBXNode* FBXNode::child(const char* childName) const {
    for (const FBXNode& c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

namespace {

// "Kaydara FBX Binary", two blanks, NUL, 0x1A, NUL.
const char kMagic[] = "Kaydara FBX Binary  \0\x1a";
constexpr size_t kMagicSize = sizeof(kMagic);  // 23, the literal's own NUL included
// isBinary compares this many bytes and readBinary loads the version right behind them, so an edit
// to the literal that changes its length must not compile.
static_assert(kMagicSize == 23);

std::string format(const char* fmt, ...) QORV_PRINTF_FORMAT(1, 2);

std::string vformat(const char* fmt, va_list args) {
    char buffer[512];
    // vsnprintf cuts the text at 511 characters and still terminates it, so a long node name from
    // the file shortens the message instead of overrunning the buffer.
    vsnprintf(buffer, sizeof buffer, fmt, args);
    return buffer;
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = vformat(fmt, args);
    va_end(args);
    return text;
}

template <typename T>
T loadLE(const uint8_t* p) {
    T v;
    // Copied rather than read through a cast pointer, because values in the file sit at arbitrary,
    // often unaligned offsets.
    memcpy(&v, p, sizeof v);  // the format is little-endian, as are our platforms
    return v;
}

template <typename T, typename Out>
void decode(const uint8_t* src, size_t n, std::vector<Out>& out) {
    // The caller must have checked that src holds n * sizeof(T) bytes; there is no bound here.
    // Each element is widened on the way, for example int32_t to int64_t or float to double.
    out.resize(n);
    for (size_t k = 0; k < n; ++k)
        out[k] = Out(loadLE<T>(src + sizeof(T) * k));
}

// ---- binary ----

class BinaryReader {
public:
    BinaryReader(const uint8_t* data, size_t size, bool wide, std::string& error)
        : mData(data), mWide(wide), mError(error) {
        (void)size;  // every bound comes from the caller's end offsets
    }

    // Reads the record list in [pos, end). Top level: end is the file size.
    bool readList(uint64_t& pos, uint64_t end, FBXNode& parent, int depth) {
        // Only the outermost list may end loosely, in a footer or a cut header; inside a record
        // the same bytes are an error.
        const bool top = depth == 0;
        while (pos < end) {
            if (end - pos < headerSize()) {
                if (top)
                    return true;  // a short footer, or a cut inside a header: what came before stands
                return fail("truncated record at offset %llu", (unsigned long long)pos);
            }
            // A record header is three fields and a name-length byte: end offset, property count,
            // property byte count. In the narrow form they sit at bytes 0, 4, 8 and 12, in the
            // wide form at 0, 8, 16 and 24. The end offset counts from the start of the file, not
            // from the record.
            uint64_t endOffset = field(pos, 0), numProperties = field(pos, 1), propertyBytes = field(pos, 2);
            uint8_t nameLength = mData[pos + headerSize() - 1];
            if (endOffset == 0 && numProperties == 0 && propertyBytes == 0 && nameLength == 0) {
                pos += headerSize();  // null record: the list ends here
                return true;
            }
            // The record must move forward and stay inside its parent.
            if (endOffset < pos + headerSize() || endOffset > end) {
                // Without a null record the footer follows the last record directly; its
                // bytes never carry a node name, while a damaged or cut record keeps its own.
                if (top && !parent.children.empty() && !plausibleName(pos, end))
                    return true;
                return fail("record at offset %llu ends outside its parent", (unsigned long long)pos);
            }
            // Tested after the null record, so a list at the limit may still be closed, but no
            // node can be added to it. This bounds the recursion and with it the stack use.
            if (depth >= FBXTokenizer::kMaxDepth)
                return fail("nesting deeper than %d at offset %llu", FBXTokenizer::kMaxDepth, (unsigned long long)pos);
            uint64_t p = pos + headerSize();
            // The checks compare a length with the space left instead of adding it to p: endOffset
            // is already known to be at least p, so the subtraction cannot wrap, while a sum with
            // a 64-bit length from the file could.
            if (nameLength > endOffset - p)
                return fail("record name at offset %llu runs past the record", (unsigned long long)pos);
            parent.children.emplace_back();
            // This reference stays valid through the recursion, which grows node.children and not
            // the parent's vector. The next emplace_back on the parent comes only after the last
            // use of node.
            FBXNode& node = parent.children.back();
            node.name.assign(reinterpret_cast<const char*>(mData + p), nameLength);
            p += nameLength;
            if (propertyBytes > endOffset - p)
                return fail("properties of \"%s\" run past the record", node.name.c_str());
            uint64_t propertyEnd = p + propertyBytes;
            if (!readProperties(p, propertyEnd, numProperties, node))
                return false;
            // Continues at the declared end even if the properties used fewer bytes, so the
            // children start where the header says they do.
            p = propertyEnd;
            // Leftover bytes are what marks a child list. With narrow headers, a record at 100
            // with a 4-byte name and 5 property bytes has its properties end at 122: an end offset
            // of 122 means no children, and 135 leaves room for just the 13-byte null record.
            if (p < endOffset && !readList(p, endOffset, node, depth + 1))
                return false;
            // A nested list may stop early at its null record; jumping to the end offset skips
            // whatever follows it inside this record.
            pos = endOffset;
        }
        return true;
    }

private:
    // Three fields of 8 or 4 bytes plus the one byte of name length.
    uint64_t headerSize() const { return mWide ? 25 : 13; }
    // Expects a complete header at pos, which readList has checked. The result only decides
    // whether a bad record after good ones counts as footer or as damage; valid records are not
    // held to this character set.
    bool plausibleName(uint64_t pos, uint64_t end) const {
        uint64_t length = mData[pos + headerSize() - 1];
        uint64_t p = pos + headerSize();
        if (length == 0 || length > end - p)
            return false;
        for (uint64_t k = 0; k < length; ++k) {
            uint8_t c = mData[p + k];
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
                return false;
        }
        return true;
    }
    uint64_t field(uint64_t pos, int k) const {
        return mWide ? loadLE<uint64_t>(mData + pos + 8 * k) : loadLE<uint32_t>(mData + pos + 4 * k);
    }

    bool fail(const char* fmt, ...) QORV_PRINTF_FORMAT(2, 3) {
        va_list args;
        va_start(args, fmt);
        mError = vformat(fmt, args);
        va_end(args);
        return false;
    }

    bool readProperties(uint64_t& p, uint64_t end, uint64_t count, FBXNode& node) {
        // Each property takes at least two bytes: never reserve more than could fit.
        node.properties.reserve(size_t(std::min<uint64_t>(count, (end - p) / 2)));
        for (uint64_t k = 0; k < count; ++k) {
            if (p >= end)
                return fail("properties of \"%s\" end before property %llu", node.name.c_str(), (unsigned long long)k);
            node.properties.emplace_back();
            FBXProperty& prop = node.properties.back();
            prop.type = char(mData[p++]);
            uint64_t left = end - p;
            // Captures left by reference, so after the string case takes off its 4 length bytes
            // the same check measures what remains for the text.
            auto need = [&](uint64_t n) {
                return n <= left ? true : fail("property %llu of \"%s\" is truncated", (unsigned long long)k, node.name.c_str());
            };
            uint64_t scalarSize = 0;
            switch (prop.type) {
                case 'Y': scalarSize = 2; break;
                case 'C': scalarSize = 1; break;
                case 'I': case 'F': scalarSize = 4; break;
                case 'D': case 'L': scalarSize = 8; break;
                default: break;
            }
            // Zero means the type is not a scalar: strings, raw data, arrays and unknown types go
            // on to the second switch.
            if (scalarSize != 0) {
                if (!need(scalarSize))
                    return false;
                const uint8_t* v = mData + p;
                p += scalarSize;
                switch (prop.type) {
                    case 'Y': prop.i = loadLE<int16_t>(v); break;
                    // Stored as 0 or 1 whatever non-zero byte the file has, as array type 'b' does
                    // below.
                    case 'C': prop.i = *v != 0; break;
                    case 'I': prop.i = loadLE<int32_t>(v); break;
                    case 'F': prop.d = loadLE<float>(v); break;
                    case 'D': prop.d = loadLE<double>(v); break;
                    default: prop.i = loadLE<int64_t>(v); break;
                }
                continue;
            }
            switch (prop.type) {
                case 'S':
                case 'R': {
                    if (!need(4)) return false;
                    uint64_t length = loadLE<uint32_t>(mData + p);
                    p += 4;
                    left -= 4;
                    // A second check is needed because the length itself comes from the file and
                    // is known only after the first four bytes.
                    if (!need(length)) return false;
                    prop.s.assign(reinterpret_cast<const char*>(mData + p), size_t(length));
                    p += length;
                    break;
                }
                case 'f': case 'd': case 'l': case 'i': case 'b': case 'c':
                    if (!readArray(p, end, prop, node.name))
                        return false;
                    break;
                default:
                    return fail("unknown property type 0x%02x in \"%s\"", unsigned(uint8_t(prop.type)), node.name.c_str());
            }
        }
        return true;
    }

    // On success p stands just behind the stored bytes. The 12-byte header holds the element
    // count, the encoding and the stored byte count, in that order.
    bool readArray(uint64_t& p, uint64_t end, FBXProperty& prop, const std::string& nodeName) {
        if (end - p < 12)
            return fail("array header of \"%s\" is truncated", nodeName.c_str());
        uint64_t count = loadLE<uint32_t>(mData + p);
        uint32_t encoding = loadLE<uint32_t>(mData + p + 4);
        uint64_t stored = loadLE<uint32_t>(mData + p + 8);
        p += 12;
        if (stored > end - p)
            return fail("array of \"%s\" claims %llu bytes, %llu are left", nodeName.c_str(),
                        (unsigned long long)stored, (unsigned long long)(end - p));
        uint64_t elementSize = (prop.type == 'd' || prop.type == 'l') ? 8 : (prop.type == 'f' || prop.type == 'i') ? 4 : 1;
        uint64_t bytes = count * elementSize;  // count < 2^32: no overflow in 64 bits
        const uint8_t* src = mData + p;
        std::vector<uint8_t> inflated;
        if (encoding == 0) {
            // Uncompressed data must match exactly: 3 elements of type 'd' need 24 stored bytes,
            // and 23 or 25 are refused. This is what lets decode run without a bound of its own.
            if (bytes != stored)
                return fail("array of \"%s\" holds %llu bytes for %llu elements", nodeName.c_str(),
                            (unsigned long long)stored, (unsigned long long)count);
        } else if (encoding == 1) {
            // Must come before the resize, so that a tiny array with a huge count fails here
            // instead of allocating gigabytes.
            if (bytes > stored * FBXTokenizer::kMaxInflateRatio)
                return fail("compressed array of \"%s\" claims more than deflate can hold", nodeName.c_str());
            inflated.resize(size_t(bytes));
            if (!GZIP::inflateBlock(src, stored, inflated.data(), bytes))
                return fail("compressed array of \"%s\" does not inflate to %llu elements", nodeName.c_str(),
                            (unsigned long long)count);
            src = inflated.data();
        } else {
            return fail("array of \"%s\" has unknown encoding %u", nodeName.c_str(), encoding);
        }
        // Advances by the size in the file, not by the decoded size, which differs for compressed
        // arrays. src was set earlier and is not affected.
        p += stored;
        size_t n = size_t(count);
        switch (prop.type) {
            case 'f': decode<float>(src, n, prop.reals); break;
            case 'd': decode<double>(src, n, prop.reals); break;
            case 'l': decode<int64_t>(src, n, prop.ints); break;
            case 'i': decode<int32_t>(src, n, prop.ints); break;
            case 'b':
                decode<uint8_t>(src, n, prop.ints);
                // Flags become 0 or 1, while type 'c' keeps its byte values from 0 to 255.
                for (int64_t& b : prop.ints)
                    b = b != 0;
                break;
            default: decode<uint8_t>(src, n, prop.ints); break;  // 'c'
        }
        return true;
    }

    const uint8_t* mData;
    bool mWide;
    std::string& mError;
};

// ---- ASCII ----

class TextReader {
public:
    // The text needs no terminating NUL, since reads are checked against mEnd. mText is kept only
    // so that line() can count from the start.
    TextReader(const char* text, size_t size, std::string& error) : mText(text), mEnd(text + size), mPos(text), mError(error) {}

    // arrayBody: the list inside "Name: *N { ... }", whose "a" holds the numbers.
    bool readList(FBXNode& parent, int depth, bool closedByBrace, bool arrayBody = false) {
        for (;;) {
            // Newlines are skipped here but not after a node's values, because they separate
            // nodes.
            skipSpace(true);
            if (mPos == mEnd) {
                if (closedByBrace)
                    return fail("missing \"}\" at the end of the file");
                return true;
            }
            if (*mPos == '}') {
                if (!closedByBrace)
                    return fail("unexpected \"}\"");
                ++mPos;
                return true;
            }
            if (depth >= FBXTokenizer::kMaxDepth)
                return fail("nesting deeper than %d", FBXTokenizer::kMaxDepth);
            const char* nameStart = mPos;
            while (mPos < mEnd && isNameChar(*mPos))
                ++mPos;
            // The colon must follow the name directly, without a blank between them.
            if (mPos == nameStart || mPos == mEnd || *mPos != ':')
                return fail("expected a node name and \":\"");
            if (mPos - nameStart > kMaxTokenLength)
                return fail("node name longer than %d characters", int(kMaxTokenLength));
            parent.children.emplace_back();
            FBXNode& node = parent.children.back();
            node.name.assign(nameStart, mPos);
            ++mPos;
            // -1 means no "*N" was seen; 0 is a real count, for an empty array, so the tests below
            // use >= 0.
            int64_t arrayCount = -1;
            if (arrayBody && node.name == "a") {
                if (!readArrayValues(node))
                    return false;
            } else if (!readValues(node, arrayCount)) {
                return false;
            }
            // Stops at a newline, so an opening brace must be on the line where the values end. On
            // the next line it would be taken for the start of a node and fail.
            skipSpace(false);
            if (mPos < mEnd && *mPos == '{') {
                ++mPos;
                if (!readList(node, depth + 1, true, arrayCount >= 0))
                    return false;
            } else if (mPos < mEnd && *mPos != '\n' && *mPos != '}') {
                // A "}" is let through above without being consumed: the next turn of the loop
                // sees it and closes the parent, as in "A: 1 }".
                return fail("unexpected character '%c' in \"%s\"", *mPos, node.name.c_str());
            }
            // Folding waits until the braces are read, because the numbers arrive as a child node.
            // A count with no braces behind it passes only if it is 0.
            if (arrayCount >= 0 && !foldArray(node, arrayCount))
                return false;
        }
    }

    // Counted on demand from the start of the text, which is slow but runs only when an error is
    // reported.
    int line() const { return 1 + int(std::count(mText, mPos, '\n')); }

private:
    static constexpr ptrdiff_t kMaxTokenLength = 1024;

    static bool isNameChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '|' || c == '-';
    }

    bool fail(const char* fmt, ...) QORV_PRINTF_FORMAT(2, 3) {
        va_list args;
        va_start(args, fmt);
        mError = vformat(fmt, args) + " on line " + std::to_string(line());
        va_end(args);
        return false;
    }

    // Skips blanks and comments; newlines only when asked.
    void skipSpace(bool newlines) {
        while (mPos < mEnd) {
            char c = *mPos;
            if (c == ' ' || c == '\t' || c == '\r' || (newlines && c == '\n')) {
                ++mPos;
            } else if (c == ';' ) {
                // The newline itself is left in place, so a comment behind a value still lets that
                // value list end at its line.
                while (mPos < mEnd && *mPos != '\n')
                    ++mPos;
            } else {
                break;
            }
        }
    }

    // Values after "Name:" up to the end of the line or a "{"; a comma carries the list
    // over line breaks.
    bool readValues(FBXNode& node, int64_t& arrayCount) {
        skipSpace(false);
        // A node without values, such as "Objects: {", is valid and keeps an empty property list.
        if (mPos == mEnd || *mPos == '\n' || *mPos == '{' || *mPos == '}')
            return true;
        // Embedded content is written as ", " and then its strings on the next lines: an
        // empty first value.
        if (*mPos == ',') {
            // No property is stored for the empty value, so the first string becomes property 0.
            ++mPos;
            skipSpace(true);
        }
        for (;;) {
            if (mPos == mEnd)
                return fail("value expected in \"%s\"", node.name.c_str());
            char c = *mPos;
            if (c == '"') {
                const char* start = ++mPos;
                // The next quote ends the string, since quotes inside are written as an entity
                // that unescape turns back. The search runs over line breaks, so a string may span
                // lines.
                const char* close = static_cast<const char*>(memchr(mPos, '"', size_t(mEnd - mPos)));
                if (!close)
                    return fail("unterminated string in \"%s\"", node.name.c_str());
                node.properties.emplace_back();
                node.properties.back().type = 'S';
                node.properties.back().s = unescape(start, close);
                mPos = close + 1;
            } else if (c == '*') {
                ++mPos;
                FBXProperty count;
                // The count goes to arrayCount and not into the properties; foldArray checks it
                // later. "*3" is accepted, "*3.5" reads as type 'D' and is refused.
                if (!readNumber(count) || count.type != 'L' || count.i < 0)
                    return fail("bad array count in \"%s\"", node.name.c_str());
                arrayCount = count.i;
            } else if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) {
                node.properties.emplace_back();
                if (!readNumber(node.properties.back()))
                    return fail("bad number in \"%s\"", node.name.c_str());
            } else if (isNameChar(c)) {
                const char* start = mPos;
                while (mPos < mEnd && isNameChar(*mPos))
                    ++mPos;
                if (mPos - start > kMaxTokenLength)
                    return fail("word longer than %d characters", int(kMaxTokenLength));
                node.properties.emplace_back();
                // Unquoted words are stored as strings, so a flag written as T becomes the string
                // "T" and not a number.
                node.properties.back().type = 'S';
                node.properties.back().s.assign(start, mPos);
            } else {
                return fail("unexpected character '%c' in \"%s\"", c, node.name.c_str());
            }
            skipSpace(false);
            if (mPos < mEnd && *mPos == ',') {
                ++mPos;
                skipSpace(true);
                continue;
            }
            return true;
        }
    }

    // Takes the longest run of number characters and then insists that from_chars uses all of it,
    // so "1-2" is refused and not read as 1. Gives type 'L' for integers and 'D' for reals.
    bool readNumber(FBXProperty& prop) {
        const char* start = mPos;
        bool real = false;
        while (mPos < mEnd) {
            char c = *mPos;
            if (c == '.' || c == 'e' || c == 'E')
                real = true;
            else if (!(c == '-' || c == '+' || (c >= '0' && c <= '9')))
                break;
            ++mPos;
        }
        if (mPos - start > 64)
            return false;
        const char* first = start;
        if (first < mPos && *first == '+')
            ++first;  // from_chars takes no plus sign
        if (!real) {
            int64_t v = 0;
            auto r = std::from_chars(first, mPos, v);
            if (r.ec == std::errc() && r.ptr == mPos) {
                prop.type = 'L';
                prop.i = v;
                return true;
            }
        }
        // Also reached by integers too large for 64 bits: 9223372036854775808 is kept as a real. A
        // value outside the range of double is accepted, and as from_chars leaves v alone in that
        // case, the result is 0.
        double v = 0;
        auto r = std::from_chars(first, mPos, v);
        if (r.ptr != mPos || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
            return false;
        prop.type = 'D';
        prop.d = v;
        return true;
    }

    static std::string unescape(const char* begin, const char* end) {
        std::string out;
        out.reserve(size_t(end - begin));
        static const char kQuote[] = "&quot;";
        for (const char* p = begin; p < end;) {
            // Only this one entity is replaced, so a&quot;b becomes a"b and other text starting
            // with & passes unchanged.
            if (end - p >= 6 && memcmp(p, kQuote, 6) == 0) {
                out.push_back('"');
                p += 6;
            } else {
                out.push_back(*p++);
            }
        }
        return out;
    }

    // The numbers of an array straight into one property: a large file must not hold a
    // property record per element.
    bool readArrayValues(FBXNode& node) {
        FBXProperty array;
        // Starts as integers and turns to reals at the first real value. An empty list still
        // yields one property, which foldArray relies on.
        array.type = 'l';
        skipSpace(false);
        if (mPos == mEnd || *mPos == '\n' || *mPos == '}') {
            node.properties.push_back(std::move(array));
            return true;
        }
        FBXProperty value;
        for (;;) {
            if (mPos == mEnd || !(*mPos == '-' || *mPos == '+' || *mPos == '.' || (*mPos >= '0' && *mPos <= '9')))
                return fail("non-numeric element in array");
            if (!readNumber(value))
                return fail("bad number in array");
            // For 1, 2, 2.5 the ints {1, 2} are copied over when 2.5 arrives, giving reals {1, 2,
            // 2.5}. Integers after that point are converted one by one.
            if (value.type == 'D' && array.type == 'l') {
                array.type = 'd';
                array.reals.reserve(array.ints.size() * 2);
                for (int64_t v : array.ints)
                    array.reals.push_back(double(v));
                // Assigning a new vector gives the memory back. The ints must go in any case,
                // because arrayAsInts returns them whenever they are not empty and would hide the
                // reals.
                array.ints = std::vector<int64_t>();
            }
            if (array.type == 'l')
                array.ints.push_back(value.i);
            else
                array.reals.push_back(value.asDouble());
            skipSpace(false);
            if (mPos < mEnd && *mPos == ',') {
                ++mPos;
                skipSpace(true);
                continue;
            }
            node.properties.push_back(std::move(array));
            return true;
        }
    }

    // "Name: *N { a: v, v, ... }" becomes one array property on Name.
    bool foldArray(FBXNode& node, int64_t count) {
        FBXProperty array;
        array.type = 'l';
        if (FBXNode* a = const_cast<FBXNode*>(node.child("a"))) {
            if (a->properties.size() != 1 || !a->properties[0].isArray())
                return fail("array \"%s\" is malformed", node.name.c_str());
            // Moved out first, because a is one of node's children and the clear() below destroys
            // it. With no "a" child the array stays empty, which matches only a count of 0.
            array = std::move(a->properties[0]);
        }
        size_t n = array.arraySize();
        if (int64_t(n) != count)
            return fail("array \"%s\" claims %lld elements and holds %zu", node.name.c_str(), (long long)count, n);
        node.children.clear();
        node.properties.push_back(std::move(array));
        return true;
    }

    const char* mText;
    const char* mEnd;
    const char* mPos;
    std::string& mError;
};

// "; FBX 7.4.0 project file" -> 7400; 0 when the text does not start that way.
uint32_t commentVersion(const char* text, size_t size) {
    static const char kPrefix[] = "; FBX ";
    size_t n = std::min<size_t>(size, 256);
    const char* hit = nullptr;
    // The prefix may begin anywhere in the first 256 bytes. Text shorter than the prefix skips the
    // loop and yields 0.
    for (size_t k = 0; k + 6 <= n; ++k)
        if (memcmp(text + k, kPrefix, 6) == 0) {
            hit = text + k + 6;
            break;
        }
    if (!hit)
        return 0;
    int major = 0, minor = 0, patch = 0;
    const char* end = text + n;
    char buffer[32] = {};
    // Copies at most 31 bytes, so the zeroed buffer keeps a terminator for sscanf; the file text
    // itself has none.
    memcpy(buffer, hit, size_t(std::min<ptrdiff_t>(end - hit, 31)));
    // Two numbers are enough and patch then stays 0, so "7.4" also gives 7400. Minor and patch are
    // held to one digit because each fills one decimal place of the result.
    if (sscanf(buffer, "%d.%d.%d", &major, &minor, &patch) < 2 || major < 0 || major > 99 || minor < 0 || minor > 9 ||
        patch < 0 || patch > 9)
        return 0;
    return uint32_t(major * 1000 + minor * 100 + patch * 10);
}

}  // namespace

bool FBXTokenizer::isBinary(const uint8_t* data, size_t size) {
    // The size test comes first so that memcmp does not read past a short buffer.
    return size >= kMagicSize && memcmp(data, kMagic, kMagicSize) == 0;
}

bool FBXTokenizer::read(const uint8_t* data, size_t size, FBXTree& tree, std::string& error) {
    if (isBinary(data, size))
        return readBinary(data, size, tree, error);
    // Whatever lacks the signature is tried as text, so a file of another kind fails with an ASCII
    // error message.
    return readASCII(reinterpret_cast<const char*>(data), size, tree, error);
}

bool FBXTokenizer::readBinary(const uint8_t* data, size_t size, FBXTree& tree, std::string& error) {
    tree = FBXTree();
    tree.binary = true;
    // Repeats the signature test because this function can also be entered without read(), and
    // makes sure the fixed header is present before the reader starts behind it.
    if (!isBinary(data, size) || size < kBinaryHeaderSize) {
        error = "not a binary FBX file";
        return false;
    }
    tree.version = loadLE<uint32_t>(data + kMagicSize);
    if (tree.version < kMinVersion) {
        error = format("unsupported FBX version %d", int(tree.version));
        return false;
    }
    // From 7500 on the record headers use 64-bit fields: 7400 reads 13-byte headers and 7500 reads
    // 25-byte ones.
    BinaryReader reader(data, size, tree.version >= 7500, error);
    uint64_t pos = kBinaryHeaderSize;
    if (!reader.readList(pos, size, tree.root, 0))
        return false;
    // A header with nothing after it (or only the closing null record) is no scene: left
    // as a valid empty file, a cut-off download would import as nothing without a word.
    if (tree.root.children.empty()) {
        error = "no records after the header";
        return false;
    }
    return true;
}

bool FBXTokenizer::readASCII(const char* text, size_t size, FBXTree& tree, std::string& error) {
    tree = FBXTree();
    uint32_t fromComment = commentVersion(text, size);
    // Refuses an old file before its text is parsed. A result of 0 only means the comment gave no
    // version, so the decision then waits for the header node.
    if (fromComment != 0 && fromComment < kMinVersion) {
        error = format("unsupported FBX version %d", int(fromComment));
        return false;
    }
    TextReader reader(text, size, error);
    if (!reader.readList(tree.root, 0, false))
        return false;
    // The comment is the fallback; an FBXVersion value in the header node replaces it. The clamp
    // keeps the number within a positive int, which the cast in the message below needs, and a
    // value that is not a number becomes 0 and is reported as no version.
    tree.version = fromComment;
    if (const FBXNode* header = tree.root.child("FBXHeaderExtension"))
        if (const FBXNode* version = header->child("FBXVersion"))
            if (const FBXProperty* v = version->property(0))
                tree.version = uint32_t(std::clamp<int64_t>(v->asInt(), 0, INT32_MAX));
    if (tree.version == 0) {
        error = "not an FBX file (no version)";
        return false;
    }
    if (tree.version < kMinVersion) {
        error = format("unsupported FBX version %d", int(tree.version));
        return false;
    }
    // Reached when the leading comment alone supplied a version and nothing but comments or blanks
    // follows.
    if (tree.root.children.empty()) {
        error = "no nodes after the header";
        return false;
    }
    return true;
}

}  // namespace qorv
