/*
 * Exercises the HTTP client from URL building to redirects, mostly against a loopback service that
 * each networked test starts for itself. A typical test fills a RequestDesc, passes it to send,
 * blocks in waitOnRequest, inspects the Result and then hands the request to closeRequest, so the
 * result is read before the close. What the server saw is checked through the service's request
 * log. The CA bundle is shared by the whole process, so the tests that change it set it back to
 * the empty string at their end.
 */
#include "app/brevel/HTTP.h"

#include "tests/net/LoopbackService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using brevel::HTTP;
using qorv::nettest::LoopbackService;
using HttpClock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a test cannot distort the
// time-out checks.
double httpSecondsSince(HttpClock::time_point start)
{
    return std::chrono::duration<double>(HttpClock::now() - start).count();
}

// Port 80 selects http; the host names the service's own port.
HTTP::RequestDesc httpPlainRequest(const LoopbackService& service, const char* path)
{
    // The description starts from the client's defaults, a GET without parameters, and each test
    // overwrites only what it varies. The 20 s set here bounds a stalled transfer.
    HTTP::RequestDesc desc;
    desc.host = service.host();
    desc.path = path;
    desc.port = 80;
    desc.timeout = 20;
    return desc;
}

// Matches text anywhere in a log line, and the lines hold header values as well as the path, so
// the search text has to be specific enough not to hit another request.
bool httpLogHas(const LoopbackService& service, const std::string& text)
{
    for (const std::string& line : service.requests())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(HttpUrl, FormsSchemeHostPathAndQuery)
{
    struct Case {
        const char* name;
        const char* host;
        const char* path;
        int port;
        std::vector<HTTP::RequestDesc::Param> params;
        const char* url;
    };
    // Escaping works on bytes and takes the input as not yet escaped: a percent sign itself
    // becomes %25, and the two UTF-8 bytes of one accented letter become two escapes. Ampersand
    // and equals sign pass through, so the value "a&b=c" reads as q=a followed by a second
    // parameter b=c.
    const Case cases[] = {
        {"https by 443", "h", "index.json", 443, {}, "https://h/index.json"},
        {"http by 80", "h", "/a", 80, {}, "http://h/a"},
        {"8080 is http without the number", "h", "/a", 8080, {}, "http://h/a"},
        {"empty path", "h", "", 443, {}, "https://h"},
        {"two parameters", "h", "/i", 443, {{"v", "3"}, {"b", "2"}}, "https://h/i?v=3&b=2"},
        {"space escaped", "h", "/dir a/x", 443, {{"q", "a b"}}, "https://h/dir%20a/x?q=a%20b"},
        {"& and = in a value split the query", "h", "/", 443, {{"q", "a&b=c"}}, "https://h/?q=a&b=c"},
        {"percent, hash and quote escaped", "h", "/50%#x\"", 443, {}, "https://h/50%25%23x%22"},
        {"non-ASCII bytes escaped", "h", "/caf\xc3\xa9", 443, {}, "https://h/caf%C3%A9"},
        {"structural characters kept", "h:8443", "/a-b._~;,+@!$'()*[]", 443, {},
         "https://h:8443/a-b._~;,+@!$'()*[]"},
    };
    for (const Case& c : cases) {
        HTTP::RequestDesc desc;
        desc.host = c.host;
        desc.path = c.path;
        desc.port = c.port;
        desc.params = c.params;
        EXPECT_EQ(HTTP::formURL(desc), c.url) << c.name;
    }
}

TEST(HttpDesc, DefaultsAndAdders)
{
    HTTP::RequestDesc desc;
    EXPECT_EQ(desc.method, "GET");
    EXPECT_EQ(desc.port, 443);
    EXPECT_EQ(desc.timeout, -1);
    EXPECT_EQ(desc.body, nullptr);
    EXPECT_EQ(desc.bodySize, 0u);
    desc.addHeader("a", "1");
    desc.addParam("v", "3");
    // Null name and value are stored as an empty entry instead of being skipped, which is why the
    // count below is 2.
    desc.addParam(nullptr, nullptr);
    ASSERT_EQ(desc.headers.size(), 1u);
    EXPECT_EQ(desc.headers[0].name, "a");
    ASSERT_EQ(desc.params.size(), 2u);
    EXPECT_EQ(desc.params[1].name, "");
}

// A null handle is a valid argument: the queries answer null or zero progress and the close does
// nothing. Update::receiveResponse leans on this when it polls handles it has not started yet or
// has already cleared.
TEST(HttpClient, NullHandlesAndEmptyHost)
{
    EXPECT_EQ(HTTP::checkRequest(nullptr), nullptr);
    EXPECT_EQ(HTTP::waitOnRequest(nullptr), nullptr);
    EXPECT_EQ(HTTP::checkProgress(nullptr), (std::pair<uint64_t, uint64_t>(0, 0)));
    HTTP::closeRequest(nullptr);

    // No host: finished at once, no connection made.
    HTTP::Request* request = HTTP::get("", "/x", 443, 5);
    // Asked once, without waiting, so the check below holds only if the request is already
    // finished when get returns.
    HTTP::Result* result = HTTP::checkRequest(request);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->status, -1);
    EXPECT_EQ(result->data, nullptr);
    HTTP::closeRequest(request);
}

TEST(HttpClient, TransfersOverLoopback)
{
    LoopbackService service({});
    ASSERT_TRUE(service.ok()) << service.error();
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        int status;
        bool data;
        uint64_t size;
        const char* text;  // body text when given
    };
    // Expected sizes count the zero byte appended after the body: 1000 bytes give 1001, an empty
    // body gives 1 and "status 404", ten characters, gives 11. HEAD gives 1 as well, since no body
    // follows its headers. A transfer that breaks off loses its data but keeps the status 200 it
    // began with.
    const Case cases[] = {
        {"1000 bytes", "GET", "/bytes/1000", 200, true, 1001, nullptr},
        {"empty body", "GET", "/empty", 200, true, 1, ""},
        {"404 keeps its body", "GET", "/status/404", 404, true, 11, "status 404"},
        {"500 keeps its body", "GET", "/status/500", 500, true, 11, "status 500"},
        {"HEAD", "HEAD", "/bytes/1000", 200, true, 1, ""},
        {"no Content-Length", "GET", "/nolength/5000", 200, true, 5001, nullptr},
        {"cut short of its Content-Length", "GET", "/lying/100", 200, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        HTTP::RequestDesc desc = httpPlainRequest(service, c.path);
        desc.method = c.method;
        HTTP::Request* request = HTTP::send(desc);
        HTTP::Result* result = HTTP::waitOnRequest(request);
        ASSERT_NE(result, nullptr) << c.name;
        EXPECT_EQ(result->status, c.status) << c.name;
        EXPECT_EQ(result->data != nullptr, c.data) << c.name;
        if (c.data) {
            ASSERT_EQ(result->size.load(), c.size) << c.name;
            EXPECT_EQ(result->data[c.size - 1], 0) << c.name << ": the body ends in a zero byte";
            if (c.text) {
                EXPECT_STREQ(reinterpret_cast<const char*>(result->data), c.text) << c.name;
            } else {
                // Byte i of the body is i % 251. The period is prime and does not divide a block
                // size such as 4096, so a lost, repeated or swapped block shows up as a mismatch.
                // The loop stops before the closing zero byte.
                for (uint64_t i = 0; i + 1 < c.size; ++i)
                    ASSERT_EQ(result->data[i], i % 251) << c.name << " at " << i;
            }
        }
        HTTP::closeRequest(request);
    }

    // The lambda is called on the spot and builds the description in place. For HEAD,
    // contentLength reports the 10 bytes the server announced although none of them arrive, so it
    // must not be taken for the size of data.
    HTTP::Request* head = HTTP::send([&] {
        HTTP::RequestDesc desc = httpPlainRequest(service, "/bytes/10");
        desc.method = "HEAD";
        return desc;
    }());
    HTTP::Result* result = HTTP::waitOnRequest(head);
    EXPECT_EQ(result->lastModified, "Wed, 21 Oct 2026 07:28:00 GMT");
    EXPECT_EQ(result->statusText, "OK");
    EXPECT_EQ(result->contentLength.load(), 10u);
    HTTP::closeRequest(head);
}

TEST(HttpClient, ServerSeesEscapedPathQueryHeadersAndBody)
{
    LoopbackService service({});
    ASSERT_TRUE(service.ok()) << service.error();
    HTTP::RequestDesc desc = httpPlainRequest(service, "/dir a/index.json");
    desc.addParam("v", "3");
    desc.addParam("b", "2");
    // closeRequest waits for the transfer to end, so the request is in the log before the next
    // line searches it.
    HTTP::closeRequest(HTTP::send(desc));
    EXPECT_TRUE(httpLogHas(service, "\"path\": \"/dir%20a/index.json?v=3&b=2\""));

    const char body[] = "name=value";
    HTTP::RequestDesc post = httpPlainRequest(service, "/echo");
    post.method = "POST";
    post.body = body;
    // Leaves out the literal's terminator: sizeof(body) is 11 and 10 bytes are sent.
    post.bodySize = sizeof(body) - 1;
    post.addHeader("X-One", "first");
    post.addHeader("x-one", "second");
    // A line break in a value would smuggle in a field of its own: not sent.
    post.addHeader("X-Two", "a\r\nX-Evil: 1");
    HTTP::Request* request = HTTP::send(post);
    HTTP::Result* result = HTTP::waitOnRequest(request);
    ASSERT_NE(result->data, nullptr);
    // The zero byte after the body lets it be read as a C string. The echo lists what the server
    // received, so a header the client dropped is missing from it.
    const std::string echo(reinterpret_cast<const char*>(result->data));
    EXPECT_NE(echo.find("\"method\": \"POST\""), std::string::npos) << echo;
    EXPECT_NE(echo.find("\"body\": \"name=value\""), std::string::npos) << echo;
    // Header names are compared without regard to case: X-One and x-one are the same field, and
    // the value added last is the one sent.
    EXPECT_NE(echo.find("second"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("first"), std::string::npos) << "a later header replaces an earlier one: " << echo;
    EXPECT_EQ(echo.find("X-Evil"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("X-Two"), std::string::npos) << echo;
    HTTP::closeRequest(request);
}

TEST(HttpClient, SilentServerTimesOut)
{
    LoopbackService service({});
    ASSERT_TRUE(service.ok()) << service.error();
    HTTP::RequestDesc desc = httpPlainRequest(service, "/silent");
    desc.timeout = 2;
    const HttpClock::time_point start = HttpClock::now();
    HTTP::Request* request = HTTP::send(desc);
    HTTP::Result* result = HTTP::waitOnRequest(request);
    const double seconds = httpSecondsSince(start);
    EXPECT_EQ(result->status, -1);
    EXPECT_EQ(result->data, nullptr);
    // The lower bound shows that the failure came from the time-out and not from a refused
    // connection, which would be reported at once; 0.1 s is left for timer rounding. The upper
    // bound leaves room for a loaded machine but stays below the 20 s that httpPlainRequest sets.
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 15.0) << "the idle time-out is 2 s";
    HTTP::closeRequest(request);
}

// Eight bytes at one a second take far longer than the 2 s time-out, yet the request succeeds: the
// limit applies to the gap between bytes, not to the whole transfer.
TEST(HttpClient, TrickleWithinTheIdleTimeOutArrivesWholeWithProgress)
{
    LoopbackService service({});
    ASSERT_TRUE(service.ok()) << service.error();
    HTTP::RequestDesc desc = httpPlainRequest(service, "/trickle/8");
    desc.timeout = 2;
    HTTP::Request* request = HTTP::send(desc);
    EXPECT_EQ(HTTP::checkRequest(request), nullptr) << "running";
    // Waits for the first byte; the service sends one a second.
    const HttpClock::time_point start = HttpClock::now();
    std::pair<uint64_t, uint64_t> progress{0, 0};
    // The 30 s limit ends the loop if no byte comes; the count is then still 0 and the check after
    // the loop fails instead of the test hanging here.
    while (progress.first == 0 && httpSecondsSince(start) < 30) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        progress = HTTP::checkProgress(request);
    }
    // The pair holds the bytes received and the bytes expected. A count from 1 to 7 shows that it
    // was read in mid-transfer, and the total of 8 is known before all bytes are in.
    EXPECT_GE(progress.first, 1u);
    EXPECT_LT(progress.first, 8u);
    EXPECT_EQ(progress.second, 8u);
    EXPECT_EQ(HTTP::checkRequest(request), nullptr);
    HTTP::Result* result = HTTP::waitOnRequest(request);
    EXPECT_EQ(result->status, 200);
    ASSERT_NE(result->data, nullptr);
    EXPECT_EQ(result->size.load(), 9u);
    HTTP::closeRequest(request);
}

TEST(HttpClient, CloseWaitsForARunningRequest)
{
    LoopbackService service({});
    ASSERT_TRUE(service.ok()) << service.error();
    HTTP::RequestDesc desc = httpPlainRequest(service, "/trickle/3");
    const HttpClock::time_point start = HttpClock::now();
    HTTP::closeRequest(HTTP::send(desc));
    // A close that cancelled or returned early would measure close to 0 s; three bytes at one a
    // second keep it waiting.
    EXPECT_GE(httpSecondsSince(start), 2.5) << "closing never cancels";
    EXPECT_TRUE(httpLogHas(service, "/trickle/3"));
}

TEST(HttpClient, BodiesAboveTheCapFail)
{
    LoopbackService service({});
    ASSERT_TRUE(service.ok()) << service.error();
    struct Case {
        const char* path;
        bool data;
    };
    // The cap counts body bytes without the appended zero byte: with maxSize 1000 a body of
    // exactly 1000 passes, though its size becomes 1001, and a body of 1001 fails.
    const Case cases[] = {
        {"/bytes/1000", true},
        {"/bytes/1001", false},     // refused at its Content-Length
        {"/nolength/1001", false},  // refused while it arrives
        {"/endless", false},
    };
    for (const Case& c : cases) {
        HTTP::RequestDesc desc = httpPlainRequest(service, c.path);
        desc.maxSize = 1000;
        HTTP::Request* request = HTTP::send(desc);
        HTTP::Result* result = HTTP::waitOnRequest(request);
        // The status arrives before the body exceeds the cap, so a caller has to test data as well
        // as the status to know that a download succeeded.
        EXPECT_EQ(result->status, 200) << c.path << ": the status is kept";
        EXPECT_EQ(result->data != nullptr, c.data) << c.path;
        HTTP::closeRequest(request);
    }
}

TEST(HttpClient, FiftyConcurrentRequests)
{
    LoopbackService service({});
    ASSERT_TRUE(service.ok()) << service.error();
    std::vector<HTTP::Request*> requests;
    // All 50 are started before the first wait, so they can overlap. Each asks for a different
    // length, 100 to 149 bytes, so an answer delivered to the wrong request shows up in its size.
    for (int i = 0; i < 50; ++i)
        requests.push_back(HTTP::send(httpPlainRequest(service, ("/bytes/" + std::to_string(100 + i)).c_str())));
    for (int i = 0; i < 50; ++i) {
        HTTP::Result* result = HTTP::waitOnRequest(requests[i]);
        EXPECT_EQ(result->status, 200) << i;
        EXPECT_EQ(result->size.load(), uint64_t(101 + i)) << i;
        HTTP::closeRequest(requests[i]);
    }
}

TEST(HttpClient, HttpsVerifiesAgainstTheConfiguredAuthorities)
{
    LoopbackService service(LoopbackService::Options::secure());
    ASSERT_TRUE(service.ok()) << service.error();
    LoopbackService other(LoopbackService::Options::secure());
    ASSERT_TRUE(other.ok()) << other.error();
    struct Case {
        const char* name;
        std::string ca;
        int status;
    };
    const Case cases[] = {
        {"its own certificate", service.caFile(), 200},
        {"another certificate", other.caFile(), -1},
        {"the system's store", "", -1},
    };
    for (const Case& c : cases) {
        // Set before the request that should use it. The empty name selects the system's store,
        // which does not know the service's certificate.
        HTTP::setCABundle(c.ca);
        HTTP::Request* request = HTTP::get(service.host().c_str(), "/bytes/10", 443, 20);
        HTTP::Result* result = HTTP::waitOnRequest(request);
        // Failed verification looks like a failed connection, with status -1 and no data, so a
        // caller cannot tell the two apart by these fields.
        EXPECT_EQ(result->status, c.status) << c.name;
        EXPECT_EQ(result->data != nullptr, c.status == 200) << c.name;
        HTTP::closeRequest(request);
    }
    // Only EXPECT checks stand between the first setCABundle and this line; a failing ASSERT in
    // the loop would return from the test and leave the bundle set for later ones.
    HTTP::setCABundle("");
}

TEST(HttpClient, RedirectsKeepSchemeAndHeadersToTheirOrigin)
{
    LoopbackService secure(LoopbackService::Options::secure());
    ASSERT_TRUE(secure.ok()) << secure.error();
    LoopbackService plain({});
    ASSERT_TRUE(plain.ok()) << plain.error();
    LoopbackService elsewhere(LoopbackService::Options::boundTo("127.0.0.2"));
    ASSERT_TRUE(elsewhere.ok()) << elsewhere.error();
    HTTP::setCABundle(secure.caFile());

    struct Case {
        const char* name;
        const LoopbackService* first;
        int port;
        std::string to;
        int status;
        const LoopbackService* reached;  // the service that must see the header, or none
        const LoopbackService* bare;     // the service that must see the request without it
    };
    const std::string plainEcho = "http://" + plain.host() + "/echo";
    const std::string elsewhereEcho = "http://" + elsewhere.host() + "/echo";
    // The last case ends with the 302 itself: the client does not go on from https to http and
    // hands the redirect answer back as the result.
    const Case cases[] = {
        {"same origin keeps the header", &plain, 80, "/echo", 200, &plain, nullptr},
        {"another host gets no header", &plain, 80, elsewhereEcho, 200, nullptr, &elsewhere},
        {"https never continues over http", &secure, 443, plainEcho, 302, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        HTTP::RequestDesc desc;
        desc.host = c.first->host();
        desc.port = c.port;
        desc.path = "/redirect";
        desc.timeout = 20;
        // The target travels as a query parameter; formURL leaves its colon and slashes as they
        // are.
        desc.addParam("to", c.to.c_str());
        desc.addHeader("X-Secret", "token-123");
        HTTP::Request* request = HTTP::send(desc);
        HTTP::Result* result = HTTP::waitOnRequest(request);
        EXPECT_EQ(result->status, c.status) << c.name;
        if (c.reached) {
            EXPECT_TRUE(httpLogHas(*c.reached, "token-123")) << c.name;
        }
        if (c.bare) {
            // Finding /echo shows that the redirect was followed; without this check a missing
            // header would prove nothing.
            EXPECT_TRUE(httpLogHas(*c.bare, "/echo")) << c.name;
            EXPECT_FALSE(httpLogHas(*c.bare, "token-123")) << c.name;
        }
        HTTP::closeRequest(request);
    }
    // Matches the whole path field, because the /redirect lines carry "/echo" too, inside their
    // query. Of the three cases, the second ends at the other host and the third stops at the
    // secure service, which leaves one.
    size_t plainEchoes = 0;
    for (const std::string& line : plain.requests())
        plainEchoes += line.find("\"path\": \"/echo\"") != std::string::npos;
    EXPECT_EQ(plainEchoes, 1u) << "only the same-origin case reached the plain echo";

    // A redirect loop stops after the last allowed hop with the last answer.
    HTTP::Request* loop = HTTP::send(httpPlainRequest(plain, "/loop"));
    HTTP::Result* result = HTTP::waitOnRequest(loop);
    EXPECT_EQ(result->status, 302);
    size_t hops = 0;
    for (const std::string& line : plain.requests())
        hops += line.find("\"path\": \"/loop\"") != std::string::npos;
    // The first request is not itself a redirect, so the log holds one line more than the number
    // of hops allowed.
    EXPECT_EQ(hops, size_t(HTTP::MaxRedirects + 1));
    HTTP::closeRequest(loop);
    HTTP::setCABundle("");
}

}  // namespace
