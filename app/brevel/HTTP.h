#pragma once

// The web-request library's HTTP client. A caller fills a RequestDesc, sends it and gets
// a Request handle; each request runs on a thread of its own. The caller polls the
// handle (checkRequest, checkProgress) or blocks on it (waitOnRequest), reads the
// Result, then closes the handle exactly once. The client logs nothing and throws
// nothing: every outcome is read from the Result.
//
// Caller's thread: send, get, check*, waitOnRequest, closeRequest. The request's thread
// writes the Result; the completion flag (release/acquire) hands it over. Only size
// and contentLength may be read while the request runs.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brevel {

class HTTP {
public:
    // Bodies are held whole in memory; a response announcing or delivering more than
    // the description's maxSize fails (status kept, data null).
    static constexpr uint64_t DefaultMaxSize = 64ull << 20;
    // Redirects followed by the client's own loop before it stops.
    static constexpr int MaxRedirects = 10;

    struct RequestDesc {
        struct Param {
            std::string name;
            std::string value;
        };

        RequestDesc() = default;

        void addHeader(const char* name, const char* value);
        void addParam(const char* name, const char* value);

        std::string method = "GET";
        // Written into the URL unchanged; "127.0.0.1:8443" names a port.
        std::string host;
        std::string path;
        // Selects the scheme only: 443 is https, anything else http. Never in the URL.
        int32_t port = 443;
        // Idle time-out in seconds (no byte moved for that long); 0 or less is 60.
        int32_t timeout = -1;
        std::vector<Param> params;
        // Sent only to the original scheme, host and port, never after a redirect elsewhere.
        std::vector<Param> headers;
        // Not owned: must stay alive until the request is closed.
        const void* body = nullptr;
        uint64_t bodySize = 0;
        uint64_t maxSize = DefaultMaxSize;
    };

    class Result {
    public:
        Result() = default;
        Result(const Result&) = delete;
        Result& operator=(const Result&) = delete;
        virtual ~Result() = default;

        // Code of the last response received; -1 when none arrived.
        int32_t status = -1;
        // The status line's reason phrase.
        std::string statusText;
        std::string authorization;
        std::string lastModified;
        // The body followed by one zero byte, only after success; owned by the request.
        const uint8_t* data = nullptr;
        // Bytes received so far; after success the body length plus one (the zero byte).
        std::atomic<uint64_t> size{0};
        // "Content-Length" of the response, 0 when absent or no number.
        std::atomic<uint64_t> contentLength{0};
    };

    class Request {
    public:
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;
        virtual ~Request() = default;

        const RequestDesc& desc() const { return mDesc; }

    protected:
        explicit Request(const RequestDesc& desc) : mDesc(desc) {}

        RequestDesc mDesc;
    };

    // Copies the description into a new handle and starts the request; returns at once.
    // An empty host completes at once with status -1 (no thread, no connection).
    static Request* send(const RequestDesc& desc);
    // send with a GET of host and path.
    static Request* get(const char* host, const char* path, int32_t port, int32_t timeout);
    // Null for a null handle or while the request runs; the result once it completed.
    static Result* checkRequest(Request* request);
    // (received, expected) as they stand; (0, 0) for a null handle.
    static std::pair<uint64_t, uint64_t> checkProgress(Request* request);
    // Null for a null handle; else blocks until the request's thread ended.
    static Result* waitOnRequest(Request* request);
    // Null is ignored; else waits for the request to end (never cancels) and frees it.
    static void closeRequest(Request* request);

    // The URL a description is sent to: scheme by port, host, path, query, escaped.
    static std::string formURL(const RequestDesc& desc);

    // Process-wide set-up, done once at boot before any request (send does it too).
    static void globalInit();
    // PEM file of certificate authorities for https; empty uses the system's store.
    // Peer verification is never turned off. Set at boot, before any request.
    static void setCABundle(const std::string& path);
    static std::string getCABundle();
};

}  // namespace brevel
