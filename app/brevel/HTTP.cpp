// The HTTP client on libcurl: one easy handle and one std::thread per request. Redirects
// go through our own loop rather than curl's, so that https never continues over http
// and the caller's header fields never reach another origin.

#include "app/brevel/HTTP.h"

#include <curl/curl.h>
#include <sys/mman.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace brevel {

namespace {

std::once_flag sCurlInitOnce;
// Guards sCABundle, which request threads read in perform while a caller's thread may be setting
// it.
std::mutex sCABundleMutex;
std::string sCABundle;

// Tells whether formURL leaves a byte as it is. '%' and '#' are not in the list, so both get
// escaped: callers pass plain text, since "%20" would go out as "%2520".
bool isUrlKeptByte(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also matches the terminating zero of its string, so without the first test a zero
    // byte would count as kept.
    return c != 0 && std::strchr("-._~:/?&=;,+@!$'()*[]", c) != nullptr;
}

// Folds ASCII letters only, whatever the locale. a comes with a length because onHeader passes a
// slice of libcurl's header text, which ends in no zero byte; b must end in one.
bool httpEqualsNoCase(const char* a, size_t aLength, const char* b)
{
    const size_t bLength = std::strlen(b);
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A header field that cannot be sent as one line is dropped: a line break in a name or
// value would let a value add header fields or a second request of its own.
bool isSendableHeader(const HTTP::RequestDesc::Param& header)
{
    if (header.name.empty())
        return false;
    // A colon would end the name early: name "a:b" with value "c" would be read as field "a". The
    // casts matter where char is signed: byte 0xC3 would be negative there and fall below 0x21.
    for (char c : header.name)
        if (c == ':' || c == ' ' || c == '\t' || (unsigned char)c < 0x21 || (unsigned char)c == 0x7f)
            return false;
    for (char c : header.value)
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

// Scheme, host and port of a URL, the scheme and host in lower case; empty when the
// URL does not parse.
struct HttpOrigin {
    std::string scheme;
    std::string host;
    std::string port;

    // run uses this to decide whether the caller's header fields go along, so all three parts must
    // match: another port on the same host is another origin.
    bool operator==(const HttpOrigin& other) const
    {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
};

HttpOrigin httpOriginOf(const std::string& url)
{
    HttpOrigin origin;
    CURLU* parsed = curl_url();
    if (!parsed)
        return origin;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
            origin.scheme = part;
            // The parts are copies allocated by libcurl and go back through curl_free.
            curl_free(part);
        }
        if (curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
            origin.host = part;
            curl_free(part);
        }
        // CURLU_DEFAULT_PORT fills in the scheme's port when the URL names none, so an https URL
        // without a port and the same URL with ":443" compare equal.
        if (curl_url_get(parsed, CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            origin.port = part;
            curl_free(part);
        }
    }
    curl_url_cleanup(parsed);
    for (std::string* text : {&origin.scheme, &origin.host})
        for (char& c : *text)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
    return origin;
}

// Body memory: large blocks come straight from mmap with huge pages asked for, so a big
// download takes far fewer page faults; small ones from the heap.
template <typename T>
struct HttpBodyAllocator {
    using value_type = T;
    // 2097152 bytes. allocate and deallocate choose by the same comparison and must keep doing so:
    // a block of exactly this size is mapped, so it must be unmapped.
    static constexpr size_t kMappedFrom = 2u << 20;

    HttpBodyAllocator() = default;
    // Containers may rebind the allocator to another element type; there is no state to carry
    // over.
    template <typename U>
    HttpBodyAllocator(const HttpBodyAllocator<U>&) {}

    T* allocate(size_t count)
    {
        const size_t bytes = count * sizeof(T);
        if (bytes < kMappedFrom)
            return static_cast<T*>(::operator new(bytes));
        // mmap reports failure as MAP_FAILED, not as null. It is turned into bad_alloc, which
        // containers expect and onHeader catches around its reserve.
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        // Only a hint: the result is ignored because the mapping works with ordinary pages too.
        madvise(memory, bytes, MADV_HUGEPAGE);
        return static_cast<T*>(memory);
    }

    // count must be the one given to allocate. It alone tells whether the block came from the heap
    // or from mmap, and munmap needs the length.
    void deallocate(T* memory, size_t count)
    {
        const size_t bytes = count * sizeof(T);
        if (bytes < kMappedFrom)
            ::operator delete(memory);
        else
            munmap(memory, bytes);
    }

    // Without state, one instance can free another's blocks, which lets a vector take over storage
    // when it is moved.
    template <typename U>
    bool operator==(const HttpBodyAllocator<U>&) const { return true; }
};

class CurlHTTPRequest final : public HTTP::Request {
public:
    explicit CurlHTTPRequest(const HTTP::RequestDesc& desc) : HTTP::Request(desc) {}

    // Destroying a joinable std::thread ends the process, and the thread works on these members,
    // so it is joined before they go.
    ~CurlHTTPRequest() override { joinThread(); }

    // Kept apart from the constructor so that the thread starts on a finished object. Whatever
    // happens here, the handle stays usable: a request that gets no thread is completed as failed
    // on the caller's thread.
    void start()
    {
        if (mDesc.host.empty()) {
            complete(false);
            return;
        }
        try {
            mThread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            complete(false);
        }
    }

    // The acquire pairs with the release in complete: whoever reads true also sees the status, the
    // strings and the data pointer written before it.
    bool isComplete() const { return mComplete.load(std::memory_order_acquire); }
    HTTP::Result& result() { return mResult; }

    // joinable turns false after the join, so waitOnRequest, closeRequest and the destructor can
    // follow one another and the thread is joined once.
    void joinThread()
    {
        if (mThread.joinable())
            mThread.join();
    }

private:

    // Last step of a request, reached once. After the flag is set the request's thread must not
    // touch mResult or mBuffer, since the caller may be reading them.
    void complete(bool success)
    {
        if (success) {
            // The zero byte goes in before data() is taken, because push_back may move the buffer.
            // A body of 5 bytes gives size 6; an empty one gives size 1 and a pointer that is not
            // null.
            mBuffer.push_back(0);
            mResult.data = mBuffer.data();
            mResult.size.store(mBuffer.size(), std::memory_order_relaxed);
        } else {
            mBuffer.clear();
            // clear alone keeps the capacity; this asks for a partly received body's memory back
            // now instead of at close.
            mBuffer.shrink_to_fit();
            mResult.data = nullptr;
        }
        mComplete.store(true, std::memory_order_release);
    }

    // Body of the request's thread: one perform per hop until a response is final or a transfer
    // fails. method and withBody are local copies because a redirect may change them while mDesc
    // stays as the caller gave it.
    void run()
    {
        std::string url = HTTP::formURL(mDesc);
        const HttpOrigin original = httpOriginOf(url);
        std::string method = mDesc.method;
        bool withBody = mDesc.body != nullptr;
        for (int hop = 0;; ++hop) {
            // Compared with the first origin, not the previous hop: in a chain A, B, A the header
            // fields go out on the first and third transfer.
            const bool sendHeaders = httpOriginOf(url) == original;
            long code = 0;
            std::string next;
            if (!perform(url, method, withBody, sendHeaders, code, next)) {
                complete(false);
                return;
            }
            // A redirect that is not followed is no failure: the caller gets the 3xx response
            // itself. With MaxRedirects at 10, hops 0 to 9 may continue, so the eleventh response
            // is final whatever it says.
            if (next.empty() || code < 300 || code > 399 || hop >= HTTP::MaxRedirects ||
                !mayRedirect(url, next)) {
                complete(true);
                return;
            }
            // 303 always, and 301/302 after a POST, continue as GET without the body,
            // as browsers do; 307 and 308 repeat the request as it was.
            if (code == 303 || ((code == 301 || code == 302) && method == "POST")) {
                // HEAD stays HEAD, or the redirect would make the client fetch a body.
                if (method != "HEAD")
                    method = "GET";
                withBody = false;
            }
            url = next;
        }
    }

    // Judges one step by its two origins. http to https passes, https to http does not; since from
    // is the current hop, a chain that has reached https stays there.
    static bool mayRedirect(const std::string& from, const std::string& to)
    {
        const HttpOrigin a = httpOriginOf(from);
        const HttpOrigin b = httpOriginOf(to);
        if (b.scheme != "http" && b.scheme != "https")
            return false;
        if (a.scheme == "https" && b.scheme != "https")
            return false;
        return !b.host.empty();
    }

    // One transfer of url; false when it failed (no or no complete response).
    bool perform(const std::string& url, const std::string& method, bool withBody, bool sendHeaders,
                 long& code, std::string& redirect)
    {
        CURL* easy = curl_easy_init();
        if (!easy)
            return false;
        // Drops the body of the previous hop; the capacity stays for the next one.
        mBuffer.clear();
        // One value serves both as limit for connecting and as idle limit for the whole transfer.
        const long idleSeconds = mDesc.timeout > 0 ? mDesc.timeout : 60;

        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Keeps libcurl from using signals for its time-outs; signals belong to the whole process
        // and do not mix with several request threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, idleSeconds);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // Read anew for each transfer, so a bundle set while a request runs applies from its next
        // hop on.
        const std::string caBundle = HTTP::getCABundle();
        if (!caBundle.empty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, caBundle.c_str());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlHTTPRequest::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlHTTPRequest::onData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        // Larger reads than the 16 KiB default: fewer callbacks on fast transfers.
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
        // The idle time-out is kept by runIdleLimited, not by a progress callback:
        // installing one cost about 2 ms per request and a quarter of a fast download's
        // speed here.

        if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (method != "GET" || withBody) {
            // POSTFIELDS below makes the request a POST; CUSTOMREQUEST replaces just the method
            // word, so a PUT, or a GET with a body, goes out under its own name.
            if (method != "POST")
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
            if (withBody || method == "POST") {
                // The size has to be set before COPYPOSTFIELDS, which copies that many bytes at
                // once. Without it libcurl would measure the body with strlen and stop at its
                // first zero byte. A POST without a body sends length 0.
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 (curl_off_t)(withBody ? mDesc.bodySize : 0));
                curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS,
                                 withBody ? static_cast<const char*>(mDesc.body) : "");
            }
        }

        // A name with nothing after the colon removes a field that libcurl adds by itself. With
        // "Expect: 100-continue" a larger body would first wait for the server's go-ahead.
        curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        if (sendHeaders) {
            // A later header of the same name replaces an earlier one.
            std::vector<const HTTP::RequestDesc::Param*> chosen;
            // chosen points into mDesc.headers, which does not change while the request runs. A
            // replacement keeps the earlier place: "Accept: a", "X: b", "accept: c" go out as
            // "accept: c", "X: b".
            for (const HTTP::RequestDesc::Param& header : mDesc.headers) {
                if (!isSendableHeader(header))
                    continue;
                bool replaced = false;
                for (const HTTP::RequestDesc::Param*& earlier : chosen)
                    if (httpEqualsNoCase(earlier->name.data(), earlier->name.size(), header.name.c_str())) {
                        earlier = &header;
                        replaced = true;
                    }
                if (!replaced)
                    chosen.push_back(&header);
            }
            for (const HTTP::RequestDesc::Param* header : chosen) {
                // "Name;" is curl's form of a field with an empty value.
                const std::string line =
                    header->value.empty() ? header->name + ";" : header->name + ": " + header->value;
                // A failed append returns null and leaves the list as it was; assigning it
                // directly would lose the whole list.
                if (curl_slist* longer = curl_slist_append(headers, line.c_str()))
                    headers = longer;
            }
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

        const CURLcode rc = runIdleLimited(easy, std::chrono::seconds(idleSeconds));
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        // libcurl has already made the target absolute, even from a relative Location. The text
        // belongs to the easy handle, so it is copied before the cleanup below.
        char* location = nullptr;
        if (rc == CURLE_OK && curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
            location)
            redirect = location;
        curl_easy_cleanup(easy);
        // libcurl keeps a pointer to the list instead of a copy, so the list is freed only after
        // the handle.
        curl_slist_free_all(headers);
        return rc == CURLE_OK;
    }

    // Runs the transfer, ending it when no byte has moved (headers, body, or the request
    // going out) for idle: libcurl is asked to return at least once a second.
    CURLcode runIdleLimited(CURL* easy, std::chrono::steady_clock::duration idle)
    {
        // Driving the transfer through a multi handle gives this loop control between steps, which
        // curl_easy_perform would not. The handle lives for one transfer, so each hop opens its
        // own connection.
        CURLM* multi = curl_multi_init();
        if (!multi)
            return CURLE_OUT_OF_MEMORY;
        curl_multi_add_handle(multi, easy);
        // The clock starts before name lookup and connecting, so these use up idle time as well.
        mLastActivity = std::chrono::steady_clock::now();
        curl_off_t sent = 0;
        // Stands when the loop ends on idleness; a finished transfer overwrites it with its own
        // result.
        CURLcode rc = CURLE_OPERATION_TIMEDOUT;
        int running = 1;
        while (true) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                rc = CURLE_RECV_ERROR;
                break;
            }
            if (!running) {
                int left = 0;
                while (CURLMsg* message = curl_multi_info_read(multi, &left))
                    if (message->msg == CURLMSG_DONE)
                        rc = message->data.result;
                break;
            }
            // onHeader and onData note incoming bytes, but no callback here sees outgoing ones, so
            // they are read from the upload counter. Without this a long upload would be cut off
            // as idle.
            curl_off_t nowSent = 0;
            curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &nowSent);
            const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
            if (nowSent != sent) {
                sent = nowSent;
                mLastActivity = now;
            }
            if (now - mLastActivity > idle)
                break;  // timed out
            // 0 means libcurl wants to be called again now, a negative value that it has no timer
            // set. The wait is capped at 1000 ms, so with a limit of 60 a stalled transfer ends
            // after about 60 to 61 seconds.
            long wanted = 1000;
            curl_multi_timeout(multi, &wanted);
            if (wanted != 0)
                curl_multi_poll(multi, nullptr, 0, wanted < 0 || wanted > 1000 ? 1000 : int(wanted), nullptr);
        }
        curl_multi_remove_handle(multi, easy);
        curl_multi_cleanup(multi);
        return rc;
    }

    // libcurl passes one header line per call, including the status line and the blank line at the
    // end. A return other than length aborts the transfer, so lines of no interest still return
    // length.
    static size_t onHeader(char* text, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<CurlHTTPRequest*>(user);
        const size_t length = size * count;
        self->mLastActivity = std::chrono::steady_clock::now();
        size_t end = length;
        while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n'))
            --end;
        if (end >= 5 && std::memcmp(text, "HTTP/", 5) == 0) {
            // "HTTP/1.1 200 OK": a new response (again after a 1xx one).
            const char* space = static_cast<const char*>(std::memchr(text, ' ', end));
            if (!space)
                return length;
            // In "HTTP/1.1 200 OK" the space is at 8, so at is 9, the digits are 9 to 11, i ends
            // at 12 and the reason starts at 13. A code of fewer than three digits leaves the
            // result as it was.
            const size_t at = size_t(space - text) + 1;
            int status = 0;
            size_t i = at;
            for (; i < end && i < at + 3 && text[i] >= '0' && text[i] <= '9'; ++i)
                status = status * 10 + (text[i] - '0');
            if (i != at + 3)
                return length;
            self->mResult.status = status;
            self->mResult.statusText = i < end ? std::string(text + i + 1, end - i - 1) : std::string();
            self->mBuffer.clear();
            return length;
        }
        const char* colon = static_cast<const char*>(std::memchr(text, ':', end));
        if (!colon)
            return length;
        const size_t nameLength = size_t(colon - text);
        // Blanks around the value are cut: ":  a " gives "a". For a value of blanks only, both
        // ends meet and the string is empty.
        size_t valueStart = nameLength + 1;
        while (valueStart < end && (text[valueStart] == ' ' || text[valueStart] == '\t'))
            ++valueStart;
        size_t valueEnd = end;
        while (valueEnd > valueStart && (text[valueEnd - 1] == ' ' || text[valueEnd - 1] == '\t'))
            --valueEnd;
        const std::string value(text + valueStart, valueEnd - valueStart);
        if (httpEqualsNoCase(text, nameLength, "authorization")) {
            self->mResult.authorization = value;
        } else if (httpEqualsNoCase(text, nameLength, "last-modified")) {
            self->mResult.lastModified = value;
        } else if (httpEqualsNoCase(text, nameLength, "content-length")) {
            uint64_t number = 0;
            bool digits = !value.empty();
            for (char c : value) {
                // Tested before multiplying: a number that passes can take ten times itself plus 9
                // and still fit. A value with any other byte, such as "12, 12", counts as 0, which
                // leaves the limit to onData.
                if (c < '0' || c > '9' || number > (UINT64_MAX - 9) / 10) {
                    digits = false;
                    break;
                }
                number = number * 10 + uint64_t(c - '0');
            }
            if (!digits)
                number = 0;
            self->mResult.contentLength.store(number, std::memory_order_relaxed);
            // Refused at the header, before any of the body is held.
            if (number > self->mDesc.maxSize)
                return 0;
            // Room for the announced body and its zero byte at once: growing a large
            // body step by step copies it several times.
            if (number > self->mBuffer.capacity()) {
                // An exception must not travel through libcurl's C code, so a failed reserve
                // becomes an aborted transfer.
                try {
                    self->mBuffer.reserve(size_t(number) + 1);
                } catch (const std::bad_alloc&) {
                    return 0;
                }
            }
        }
        return length;
    }

    // Returning 0 makes libcurl fail the transfer; perform then returns false and run drops the
    // partial body through complete(false).
    static size_t onData(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<CurlHTTPRequest*>(user);
        const size_t length = size * count;
        self->mLastActivity = std::chrono::steady_clock::now();
        // A body without (or beyond) its Content-Length is capped here.
        if (self->mBuffer.size() + length > self->mDesc.maxSize)
            return 0;
        self->mBuffer.insert(self->mBuffer.end(), data, data + length);
        // For checkProgress, which may read it at the same time. Relaxed is enough because the
        // reader takes it as a bare number and follows no pointer on the strength of it.
        self->mResult.size.store(self->mBuffer.size(), std::memory_order_relaxed);
        return length;
    }

    HTTP::Result mResult;
    // mResult.data points into this buffer, so a result is valid only until its request is closed.
    std::vector<uint8_t, HttpBodyAllocator<uint8_t>> mBuffer;
    std::thread mThread;
    std::atomic<bool> mComplete{false};
    // Request thread only: when a byte last moved.
    std::chrono::steady_clock::time_point mLastActivity;
};

}  // namespace

void HTTP::RequestDesc::addHeader(const char* name, const char* value)
{
    // Null becomes an empty string; a field with an empty name is later dropped by
    // isSendableHeader.
    headers.push_back({name ? name : "", value ? value : ""});
}

void HTTP::RequestDesc::addParam(const char* name, const char* value)
{
    // Order and duplicates are kept: formURL writes each entry in turn.
    params.push_back({name ? name : "", value ? value : ""});
}

// Joins all parts first and escapes the text in one pass. With port 443, host "h", path "a b" and
// parameter x=1 the text after the scheme is "h/a%20b?x=1".
std::string HTTP::formURL(const RequestDesc& desc)
{
    std::string text = desc.host;
    if (!desc.path.empty() && desc.path[0] != '/')
        text += '/';
    text += desc.path;
    text.insert(0, desc.port == 443 ? "https://" : "http://");
    bool first = true;
    for (const RequestDesc::Param& param : desc.params) {
        text += first ? '?' : '&';
        first = false;
        text += param.name;
        text += '=';
        text += param.value;
    }
    static const char* const kHexDigits = "0123456789ABCDEF";
    std::string url;
    url.reserve(text.size());
    for (unsigned char c : text) {
        if (isUrlKeptByte(c)) {
            url += char(c);
        } else {
            // A space, 0x20, gives digits 2 and 0. c is unsigned, so both indexes stay within 0 to
            // 15.
            url += '%';
            url += kHexDigits[c >> 4];
            url += kHexDigits[c & 15];
        }
    }
    return url;
}

void HTTP::globalInit()
{
    std::call_once(sCurlInitOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void HTTP::setCABundle(const std::string& path)
{
    std::lock_guard<std::mutex> lock(sCABundleMutex);
    sCABundle = path;
}

std::string HTTP::getCABundle()
{
    // The copy is made under the lock, so the caller's string is not touched by a later
    // setCABundle.
    std::lock_guard<std::mutex> lock(sCABundleMutex);
    return sCABundle;
}

HTTP::Request* HTTP::send(const RequestDesc& desc)
{
    // Must come before the thread starts, which uses libcurl at once; call_once lets several
    // senders arrive together.
    globalInit();
    auto* request = new CurlHTTPRequest(desc);
    request->start();
    return request;
}

HTTP::Request* HTTP::get(const char* host, const char* path, int32_t port, int32_t timeout)
{
    RequestDesc desc;
    desc.host = host ? host : "";
    desc.path = path ? path : "";
    desc.port = port;
    desc.timeout = timeout;
    return send(desc);
}

HTTP::Result* HTTP::checkRequest(Request* request)
{
    // The cast is unchecked: the handle must be one that send returned and that is not yet closed.
    auto* own = static_cast<CurlHTTPRequest*>(request);
    if (!own || !own->isComplete())
        return nullptr;
    return &own->result();
}

std::pair<uint64_t, uint64_t> HTTP::checkProgress(Request* request)
{
    auto* own = static_cast<CurlHTTPRequest*>(request);
    if (!own)
        return {0, 0};
    // Two separate reads, so while the request runs the pair may come from slightly different
    // moments. After success the first counts the added zero byte too.
    return {own->result().size.load(std::memory_order_relaxed),
            own->result().contentLength.load(std::memory_order_relaxed)};
}

HTTP::Result* HTTP::waitOnRequest(Request* request)
{
    auto* own = static_cast<CurlHTTPRequest*>(request);
    if (!own)
        return nullptr;
    // The join itself makes the thread's writes visible here, so the completion flag need not be
    // read.
    own->joinThread();
    return &own->result();
}

void HTTP::closeRequest(Request* request)
{
    auto* own = static_cast<CurlHTTPRequest*>(request);
    if (!own)
        return;
    own->joinThread();
    delete own;
}

}  // namespace brevel
