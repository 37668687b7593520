/*
 * Parses a request head from the bytes received so far and decides whether a Host value means
 * loopback. No position is kept between calls: parse needs the buffer from the head's first byte
 * each time and scans it anew. It only stores the Host text; isLoopbackHostField judges it in a
 * separate call.
 */
#include "app/brevel/HTTPServeHead.h"

#include <strings.h>

#include <cstring>

namespace qorv {

namespace {

bool isHeadToken(const std::string& text)
{
    // Two spaces in a row, as in "GET  HTTP/1.1", give an empty target, which is refused here.
    if (text.empty())
        return false;
    for (char c : text)
        if ((unsigned char)c <= 0x20 || (unsigned char)c >= 0x7f)
            return false;
    return true;
}

std::string trimHeadSpace(const char* begin, const char* end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    return std::string(begin, end);
}

}  // namespace

HTTPServeHead::Parse HTTPServeHead::parse(const char* data, size_t size)
{
    // A repeated pass meets the same Host line again; with hasHost left set it would count as a
    // second one and be refused.
    method.clear();
    target.clear();
    host.clear();
    hasHost = false;
    consumed = 0;
    // Bytes past MaxBytes are not scanned, so a blank line ending exactly at byte 16384 still
    // completes the head.
    const size_t limit = size < MaxBytes ? size : MaxBytes;
    size_t at = 0;
    int lines = 0;
    while (true) {
        const char* lineEnd = static_cast<const char*>(std::memchr(data + at, '\n', limit - at));
        if (!lineEnd)
            return size >= MaxBytes ? Parse::Refused : Parse::Incomplete;
        const char* begin = data + at;
        const char* end = lineEnd;
        if (end > begin && end[-1] == '\r')
            --end;
        at = size_t(lineEnd - data) + 1;
        // The request line and the blank line count too, so 98 header fields are the most that
        // pass.
        if (++lines > MaxLines)
            return Parse::Refused;
        if (lines == 1) {
            // "GET /path HTTP/1.1"
            const char* firstSpace = static_cast<const char*>(std::memchr(begin, ' ', size_t(end - begin)));
            if (!firstSpace)
                return Parse::Refused;
            const char* secondSpace =
                static_cast<const char*>(std::memchr(firstSpace + 1, ' ', size_t(end - firstSpace - 1)));
            if (!secondSpace)
                return Parse::Refused;
            method.assign(begin, firstSpace);
            target.assign(firstSpace + 1, secondSpace);
            const std::string version(secondSpace + 1, end);
            if (!isHeadToken(method) || !isHeadToken(target) || version.rfind("HTTP/", 0) != 0)
                return Parse::Refused;
            continue;
        }
        // An empty first line does not get here: it has no space and is refused as a request line.
        if (begin == end) {
            consumed = at;
            return Parse::Complete;
        }
        const char* colon = static_cast<const char*>(std::memchr(begin, ':', size_t(end - begin)));
        if (!colon || colon == begin)
            return Parse::Refused;
        const std::string name(begin, colon);
        if (!isHeadToken(name))
            return Parse::Refused;
        if (strcasecmp(name.c_str(), "host") == 0) {
            // Two Host fields could name two hosts: refused.
            if (hasHost)
                return Parse::Refused;
            hasHost = true;
            host = trimHeadSpace(colon + 1, end);
        }
    }
}

bool isLoopbackHostField(const std::string& host)
{
    std::string name = host;
    if (!name.empty() && name[0] == '[') {
        const size_t close = name.find(']');
        if (close == std::string::npos)
            return false;
        // "[::1]:8080" splits into the name "[::1]" and the rest ":8080"; after the colon only
        // digits may follow.
        const std::string rest = name.substr(close + 1);
        name = name.substr(0, close + 1);
        if (!rest.empty() && (rest[0] != ':' || rest.find_first_not_of("0123456789", 1) != std::string::npos))
            return false;
    } else {
        const size_t colon = name.find(':');
        if (colon != std::string::npos) {
            if (name.find_first_not_of("0123456789", colon + 1) != std::string::npos)
                return false;
            name.resize(colon);
        }
    }
    return strcasecmp(name.c_str(), "localhost") == 0 || name == "127.0.0.1" || name == "[::1]";
}

}  // namespace qorv
