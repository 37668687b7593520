// brevel-fetch: one request through the web-request library's HTTP client, for
// developers checking a service by hand. Not installed.
//
//   brevel-fetch [-X METHOD] [-p PORT] [-t SECONDS] [-H NAME:VALUE]... [-q NAME=VALUE]...
//                [--max BYTES] [--ca FILE] [--progress] HOST PATH
//
// Prints "progress RECEIVED EXPECTED" lines while it runs (with --progress), then
//   status S size N contentLength L lastModified "T" data 0|1 nul 0|1 sha256 HEX
// where the hash is of the body without the zero byte the client appends.

#include "app/brevel/HTTP.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Prints the message, when there is one, and the usage, and returns 2 so that a caller can end
// main with it. Pass null when the reason was already printed.
int fetchUsage(const char* message)
{
    if (message)
        std::fprintf(stderr, "brevel-fetch: %s\n", message);
    std::fprintf(stderr,
                 "usage: brevel-fetch [-X METHOD] [-p PORT] [-t SECONDS] [-H NAME:VALUE]... [-q NAME=VALUE]...\n"
                 "                    [--max BYTES] [--ca FILE] [--progress] HOST PATH\n");
    return 2;
}

// Accepts a whole decimal number from low to high and leaves out unchanged otherwise. 80x fails
// because parsing stops at the x, an empty text because nothing was consumed, and a number too
// large for long long through errno, which strtoll sets but never clears.
bool readFetchNumber(const char* text, long long low, long long high, long long& out)
{
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno || !end || *end || end == text || value < low || value > high)
        return false;
    out = value;
    return true;
}

// Gives two lower-case hex digits per digest byte, 64 characters in all. A size of 0 gives the
// hash of empty input.
std::string fetchSha256(const uint8_t* data, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

}  // namespace

int main(int argc, char** argv)
{
    brevel::HTTP::RequestDesc desc;
    bool progress = false;
    std::string positional[2];
    int positionals = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Steps i onto the option's value, so the loop does not read it as an argument of its own.
        // A leading dash is not looked at, which lets -t -1 through.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "brevel-fetch: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        long long number = 0;
        if (arg == "-X") {
            const char* v = value("-X");
            if (!v)
                return fetchUsage(nullptr);
            desc.method = v;
        } else if (arg == "-p") {
            const char* v = value("-p");
            if (!v || !readFetchNumber(v, 1, 65535, number))
                return fetchUsage("-p takes a port from 1 to 65535");
            desc.port = int32_t(number);
        } else if (arg == "-t") {
            const char* v = value("-t");
            if (!v || !readFetchNumber(v, -1, 86400, number))
                return fetchUsage("-t takes seconds from -1 to 86400");
            desc.timeout = int32_t(number);
        } else if (arg == "-H" || arg == "-q") {
            const char* v = value(arg.c_str());
            const char* split = v ? std::strchr(v, arg == "-H" ? ':' : '=') : nullptr;
            if (!split)
                return fetchUsage(arg == "-H" ? "-H takes NAME:VALUE" : "-q takes NAME=VALUE");
            // Splits at the first separator: -q a=b=c gives the name a and the value b=c. For a
            // header one space after the colon is dropped, so "Accept: text/html" and
            // "Accept:text/html" give the same value.
            const std::string name(v, split);
            std::string text(split + 1);
            if (arg == "-H" && !text.empty() && text[0] == ' ')
                text.erase(0, 1);
            if (arg == "-H")
                desc.addHeader(name.c_str(), text.c_str());
            else
                desc.addParam(name.c_str(), text.c_str());
        } else if (arg == "--max") {
            const char* v = value("--max");
            if (!v || !readFetchNumber(v, 0, (1ll << 40), number))
                return fetchUsage("--max takes a byte count");
            desc.maxSize = uint64_t(number);
        } else if (arg == "--ca") {
            const char* v = value("--ca");
            if (!v)
                return fetchUsage(nullptr);
            // Applied while parsing, so the bundle is set before globalInit() and send() run
            // below.
            brevel::HTTP::setCABundle(v);
        } else if (arg == "--progress") {
            progress = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // Reached after every known option, so a HOST or PATH that starts with a dash cannot
            // be given.
            return fetchUsage(("unknown option " + arg).c_str());
        } else if (positionals < 2) {
            positional[positionals++] = arg;
        } else {
            return fetchUsage("too many arguments");
        }
    }
    if (positionals != 2)
        return fetchUsage("HOST and PATH are needed");
    desc.host = positional[0];
    desc.path = positional[1];

    brevel::HTTP::globalInit();
    brevel::HTTP::Request* request = brevel::HTTP::send(desc);
    brevel::HTTP::Result* result = nullptr;
    // A start value no real count reaches, so the first poll prints a line even for 0 0.
    std::pair<uint64_t, uint64_t> last{UINT64_MAX, UINT64_MAX};
    // checkRequest() gives null while the request runs. The loop ends as soon as there is a
    // result, so the last progress line may lie below the final size.
    while (!(result = brevel::HTTP::checkRequest(request))) {
        if (progress) {
            const std::pair<uint64_t, uint64_t> now = brevel::HTTP::checkProgress(request);
            if (now != last) {
                std::printf("progress %llu %llu\n", (unsigned long long)now.first, (unsigned long long)now.second);
                std::fflush(stdout);
                last = now;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(progress ? 10 : 1));
    }
    const uint64_t size = result->size.load();
    const bool data = result->data != nullptr;
    // The size counts the appended zero byte, so a 5 byte body has size 6; nul tells whether that
    // last byte is zero, and the hash covers the first 5.
    const bool nul = data && size > 0 && result->data[size - 1] == 0;
    const std::string hash = fetchSha256(data ? result->data : nullptr, data && size ? size_t(size - 1) : 0);
    std::printf("status %d size %llu contentLength %llu lastModified \"%s\" data %d nul %d sha256 %s\n",
                result->status, (unsigned long long)size, (unsigned long long)result->contentLength.load(),
                result->lastModified.c_str(), data ? 1 : 0, nul ? 1 : 0, hash.c_str());
    // The result is not touched after this call. The exit status says whether a body buffer came
    // back, not what the HTTP status was.
    brevel::HTTP::closeRequest(request);
    return data ? 0 : 1;
}
