/*
 * Tests the head parser on its own and the running server over real loopback sockets. The server
 * is static and runs in the test process, so tests run together share one server: the first
 * fixture start opens it, later ones only switch its folder. Most server tests build a request
 * with serveGetRequest, pass it through exchangeServe and compare the whole reply text. Because
 * both ends of a connection live in this process, counting its open descriptors also shows what
 * the server still holds.
 */
#include "app/brevel/HTTPServe.h"

#include "app/brevel/HTTPServeHead.h"
#include "core/Log.h"
#include "tests/net/LoopbackService.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

using qorv::HTTPServe;
using qorv::HTTPServeHead;
using qorv::HTTPServeImpl;
using ServeTestClock = std::chrono::steady_clock;

void writeServeTestFile(const std::string& path, const std::string& bytes)
{
    // The stream is flushed and closed when it goes out of scope, so the file is complete once
    // this returns.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A connected socket to "localhost" on port, or -1.
int connectLocalServer(int port)
{
    // The zeroed family lets both IPv4 and IPv6 addresses of "localhost" come back, since the
    // server may be bound to either.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    // Stops at the first address that connects. A failed attempt resets fd to -1, which is what
    // lets the loop go on to the next address.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// Everything the server sends until it closes (bounded by a generous deadline).
std::string readServeReply(int fd, int seconds = 30)
{
    std::string reply;
    const auto deadline = ServeTestClock::now() + std::chrono::seconds(seconds);
    while (ServeTestClock::now() < deadline) {
        // Waiting at most 100 ms at a time keeps the deadline in force even when the server sends
        // nothing.
        pollfd waitFor{fd, POLLIN, 0};
        if (poll(&waitFor, 1, 100) <= 0)
            continue;
        char buffer[65536];
        const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        // Zero is the server's close, the only mark of the body's end; an error ends the reading
        // too. An empty result therefore means closed without an answer, or out of time.
        if (got <= 0)
            break;
        reply.append(buffer, size_t(got));
    }
    return reply;
}

// Sends one request on a connection of its own and returns the reply. A pieceSize of 0 sends it in
// one call. A failed connect returns a text no server reply equals, so it can't pass for an empty
// reply.
std::string exchangeServe(int port, const std::string& request, size_t pieceSize = 0)
{
    const int fd = connectLocalServer(port);
    if (fd < 0)
        return "no connection";
    if (pieceSize == 0)
        pieceSize = request.size();
    for (size_t at = 0; at < request.size(); at += pieceSize) {
        // The server may close before the last piece is sent; without MSG_NOSIGNAL that would
        // raise SIGPIPE and end the test program.
        send(fd, request.data() + at, std::min(pieceSize, request.size() - at), MSG_NOSIGNAL);
        // The pause makes it likely that the pieces arrive in separate reads instead of being
        // merged.
        if (pieceSize < request.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::string reply = readServeReply(fd);
    close(fd);
    return reply;
}

std::string serveGetRequest(const std::string& path, const char* method = "GET", const char* host = "localhost")
{
    return std::string(method) + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: test\r\n\r\n";
}

// The count includes ".", ".." and the descriptor opendir itself uses. That surplus is the same on
// each call, so only differences between two counts mean something.
int serveOpenFileCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// Starts the server on a free port for a folder of its own and waits until it listens.
class LocalServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        mFolder = qorv::nettest::scratchFolder("served");
        writeServeTestFile(mFolder + "/preview.html", "<html>preview</html>");
        // Requested as "/a%20b.html", this file must not be found, which shows that paths are not
        // percent-decoded.
        writeServeTestFile(mFolder + "/a b.html", "space");
        mkdir((mFolder + "/sub").c_str(), 0700);
        writeServeTestFile(mFolder + "/sub/x.js", "var x;");
        const std::string outside = qorv::nettest::scratchFolder("outside");
        writeServeTestFile(outside + "/secret.txt", "secret");
        // The link lies inside the served folder but resolves outside it.
        symlink((outside + "/secret.txt").c_str(), (mFolder + "/link.txt").c_str());
        ASSERT_TRUE(HTTPServe::start(mFolder.c_str(), 0));
        const auto deadline = ServeTestClock::now() + std::chrono::seconds(30);
        // start returns before its thread listens, and the port reads 0 until then, so mPort is
        // taken only after this wait.
        while (!HTTPServe::isRunning() && ServeTestClock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(HTTPServe::isRunning()) << "the server did not listen within 30 s";
        mPort = HTTPServe::getPort();
        ASSERT_GT(mPort, 0);
    }

    std::string mFolder;
    int mPort = 0;
};

TEST(LocalServerHead, ParsesCompleteHeadsAndRefusesBadOnes)
{
    using Parse = HTTPServeHead::Parse;
    struct Case {
        const char* name;
        std::string text;
        Parse parse;
        const char* method;
        const char* target;
        const char* host;
    };
    std::string manyLines = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < HTTPServeHead::MaxLines; ++i)
        manyLines += "X: 1\r\n";
    manyLines += "\r\n";
    // The "too long" text has no line end in its first 16384 bytes. At that size the parser gives
    // up with Refused, where a shorter text would be Incomplete.
    const Case cases[] = {
        {"complete", "GET /a.html HTTP/1.1\r\nHost: localhost:8080\r\n\r\n", Parse::Complete, "GET", "/a.html",
         "localhost:8080"},
        {"bare line feeds", "HEAD /x HTTP/1.0\nHost:  127.0.0.1 \n\n", Parse::Complete, "HEAD", "/x", "127.0.0.1"},
        {"no blank line yet", "GET /a HTTP/1.1\r\nHost: localhost\r\n", Parse::Incomplete, "", "", ""},
        {"half a request line", "GET /a", Parse::Incomplete, "", "", ""},
        {"no version", "GET /a\r\n\r\n", Parse::Refused, "", "", ""},
        {"not HTTP", "GET /a FTP/1\r\n\r\n", Parse::Refused, "", "", ""},
        {"field without colon", "GET / HTTP/1.1\r\nHost localhost\r\n\r\n", Parse::Refused, "", "", ""},
        {"two Host fields", "GET / HTTP/1.1\r\nHost: localhost\r\nHost: evil\r\n\r\n", Parse::Refused, "", "",
         ""},
        {"too many lines", manyLines, Parse::Refused, "", "", ""},
        {"too long", "GET /" + std::string(HTTPServeHead::MaxBytes, 'a'), Parse::Refused, "", "", ""},
    };
    for (const Case& c : cases) {
        HTTPServeHead head;
        EXPECT_EQ(head.parse(c.text.data(), c.text.size()), c.parse) << c.name;
        // Other outcomes can leave members partly set: "no blank line yet" has already stored GET
        // and /a although its row holds empty strings. Only a Complete head is compared.
        if (c.parse == Parse::Complete) {
            EXPECT_EQ(head.method, c.method) << c.name;
            EXPECT_EQ(head.target, c.target) << c.name;
            EXPECT_EQ(head.host, c.host) << c.name;
            // No complete case carries bytes after its blank line, so the head's length is the
            // whole text.
            EXPECT_EQ(head.consumed, c.text.size()) << c.name;
        }
    }
}

TEST(LocalServerHead, LoopbackHostFields)
{
    const std::pair<const char*, bool> cases[] = {
        {"localhost", true},   {"LOCALHOST:8080", true},  {"127.0.0.1:8080", true}, {"[::1]:8080", true},
        {"[::1]", true},       {"evil.example", false},   {"localhost.evil", false}, {"127.0.0.2", false},
        {"localhost:80x", false}, {"[::1]x", false},      {"", false},
    };
    for (const auto& [host, loopback] : cases)
        EXPECT_EQ(qorv::isLoopbackHostField(host), loopback) << host;
}

TEST(LocalServerPort, PortText)
{
    HTTPServeImpl::setPort(8080);
    EXPECT_STREQ(HTTPServeImpl::sPortString, "8080");
    // The highest port has five digits, which fit the 8-byte text with the terminating zero.
    HTTPServeImpl::setPort(65535);
    EXPECT_STREQ(HTTPServeImpl::sPortString, "65535");
}

TEST_F(LocalServerTest, AnswersFilesAndRefusesTheRest)
{
    struct Case {
        const char* name;
        std::string request;
        std::string reply;
    };
    // Replies have no header fields, so the complete text can be compared; for HEAD it ends right
    // after the blank line.
    const std::string ok = "HTTP/1.1 200 OK\r\n\r\n";
    const std::string notFound = "HTTP/1.1 404 Not found\r\n\r\n";
    // A foreign or absent Host gets the same 404 as a missing file, while a malformed head is
    // closed with no reply at all.
    const Case cases[] = {
        {"GET", serveGetRequest("/preview.html"), ok + "<html>preview</html>"},
        {"GET below a folder", serveGetRequest("/sub/x.js"), ok + "var x;"},
        {"HEAD", serveGetRequest("/preview.html", "HEAD"), ok},
        {"missing", serveGetRequest("/missing.html"), notFound},
        {"POST", serveGetRequest("/preview.html", "POST"), "HTTP/1.1 501 Not implemented\r\n\r\n"},
        {"dot-dot segment", serveGetRequest("/../x"), notFound},
        {"dot-dot inside", serveGetRequest("/sub/../preview.html"), notFound},
        {"percent-encoded space", serveGetRequest("/a%20b.html"), notFound},
        {"a folder", serveGetRequest("/sub"), notFound},
        {"symbolic link out of the folder", serveGetRequest("/link.txt"), notFound},
        {"foreign Host", serveGetRequest("/preview.html", "GET", "evil.example"), notFound},
        {"127.0.0.1 Host", serveGetRequest("/preview.html", "GET", "127.0.0.1:8080"), ok + "<html>preview</html>"},
        {"no Host", "GET /preview.html HTTP/1.0\r\n\r\n", notFound},
        {"malformed head", "GARBAGE\r\n\r\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exchangeServe(mPort, c.request), c.reply) << c.name;
}

TEST_F(LocalServerTest, HeadsOfAnyLengthAndInPiecesAreAnswered)
{
    const std::string ok = "HTTP/1.1 200 OK\r\n\r\n<html>preview</html>";
    const std::string base = serveGetRequest("/preview.html");
    for (size_t length : {size_t(128), size_t(256), size_t(1024)}) {
        // Padded with one field to exactly length bytes.
        std::string request = "GET /preview.html HTTP/1.1\r\nHost: localhost\r\nX-Pad: ";
        // The text so far is 52 bytes and the closing line ends take 4, so a length of 128 needs
        // 72 padding bytes.
        request += std::string(length - request.size() - 4, 'p') + "\r\n\r\n";
        ASSERT_EQ(request.size(), length);
        EXPECT_EQ(exchangeServe(mPort, request), ok) << length;
    }
    // The request is 65 bytes: six pieces of 10 and one of 5. Sent byte by byte, its pauses add up
    // to about 130 ms, far below the head limit of 5 seconds.
    EXPECT_EQ(exchangeServe(mPort, base, 10), ok) << "in 10-byte pieces";
    EXPECT_EQ(exchangeServe(mPort, base, 1), ok) << "byte by byte";
}

TEST_F(LocalServerTest, SecondStartSwitchesTheFolder)
{
    const std::string other = qorv::nettest::scratchFolder("other");
    writeServeTestFile(other + "/preview.html", "other");
    // Port 8080 has no effect here, because the server already listens on mPort; only the folder
    // changes.
    EXPECT_TRUE(HTTPServe::start(other.c_str(), 8080));
    std::string log;
    qorv::Log::getBuffer(log, false);
    EXPECT_NE(log.find("Local server already running."), std::string::npos);
    EXPECT_EQ(HTTPServe::getPort(), mPort) << "the running server keeps its port";
    EXPECT_EQ(exchangeServe(mPort, serveGetRequest("/preview.html")), "HTTP/1.1 200 OK\r\n\r\nother");

    uint64_t size = 0;
    uint8_t* buffer = nullptr;
    // The copy belongs to the caller, hence the delete[] below.
    ASSERT_TRUE(HTTPServe::getFile("/preview.html", size, &buffer));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), "other");
    delete[] buffer;
    // The leading slash is optional, and a null buffer asks for the size alone.
    EXPECT_TRUE(HTTPServe::getFile("preview.html", size, nullptr));
    // buffer still holds the freed address and size the old length, so the checks after this prove
    // that a failed lookup resets both.
    EXPECT_FALSE(HTTPServe::getFile(nullptr, size, &buffer));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(LocalServerTest, ListensOnLoopbackOnly)
{
    sockaddr_storage bound{};
    socklen_t length = sizeof(bound);
    // The server's own socket can be asked directly because it lives in this process;
    // sockaddr_storage has room for either address family.
    ASSERT_EQ(getsockname(HTTPServeImpl::sSocketHandle, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    if (bound.ss_family == AF_INET)
        EXPECT_EQ(ntohl(reinterpret_cast<sockaddr_in*>(&bound)->sin_addr.s_addr) >> 24, 127u);
    else
        EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<sockaddr_in6*>(&bound)->sin6_addr));
}

TEST_F(LocalServerTest, SlowAndIdleClientsHoldUpNoOne)
{
    // These sockets stay open until the end of the test, so that they keep occupying the server's
    // client places.
    std::vector<int> held;
    const std::string partial = "GET /preview.html HTTP/1.1\r\nHo";
    for (int i = 0; i < 400; ++i) {
        const int fd = connectLocalServer(mPort);
        ASSERT_GE(fd, 0) << i;
        // Half of the clients stay silent and half stop in the middle of the Host line; neither
        // kind ever completes its head.
        if (i % 2)
            send(fd, partial.data(), partial.size(), MSG_NOSIGNAL);
        held.push_back(fd);
    }
    // 400 exceed the 256 clients kept: a newcomer is turned away until the held heads
    // are a second old, then it takes the place of the oldest.
    const ServeTestClock::time_point start = ServeTestClock::now();
    std::string reply;
    // An empty reply means this newcomer was turned away, so it tries again on a new connection.
    while (reply.empty() && ServeTestClock::now() - start < std::chrono::seconds(30)) {
        reply = exchangeServe(mPort, serveGetRequest("/preview.html"));
        if (reply.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(reply, "HTTP/1.1 200 OK\r\n\r\n<html>preview</html>");
    // Well before the held clients' 5 s head limit frees any of them.
    EXPECT_LT(std::chrono::duration<double>(ServeTestClock::now() - start).count(), 4.0);
    for (int fd : held)
        close(fd);
}

TEST_F(LocalServerTest, ThousandConnectionsAreAnsweredOrClosed)
{
    // Taken before any client connects, so the server's listening socket is part of the baseline.
    const int before = serveOpenFileCount();
    std::vector<int> fds;
    const std::string request = serveGetRequest("/preview.html");
    for (int i = 0; i < 1000; ++i) {
        const int fd = connectLocalServer(mPort);
        // A failed connect is tolerated here; the check after the loop demands more than 900
        // successes.
        if (fd < 0)
            continue;
        // All requests go out before any reply is read, so the server has to cope with the
        // connections piling up.
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        fds.push_back(fd);
    }
    EXPECT_GT(fds.size(), 900u);
    int answered = 0;
    for (int fd : fds) {
        const std::string reply = readServeReply(fd, 60);
        answered += reply == "HTTP/1.1 200 OK\r\n\r\n<html>preview</html>";
        // Under this load a client may be closed unanswered, but whatever is answered must begin
        // with the 200 status line.
        EXPECT_TRUE(reply.empty() || reply.rfind("HTTP/1.1 200 OK", 0) == 0);
        close(fd);
    }
    EXPECT_GT(answered, 0);
    EXPECT_EQ(exchangeServe(mPort, request), "HTTP/1.1 200 OK\r\n\r\n<html>preview</html>");
    // Every client's socket is closed again on both sides.
    const auto deadline = ServeTestClock::now() + std::chrono::seconds(30);
    // The server closes its sockets on its own thread, possibly a little after the client sees the
    // end, so the count is polled.
    while (serveOpenFileCount() > before && ServeTestClock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(serveOpenFileCount(), before);
}

TEST_F(LocalServerTest, AnAbortedLargeTransferLeavesTheServerRunning)
{
    // The scope below closes the output stream before the request, so the file is fully written
    // and its descriptor is not counted later.
    const int before = serveOpenFileCount();
    {
        std::ofstream out(mFolder + "/large.bin", std::ios::binary);
        const std::string block(1 << 20, 'x');
        // 100 MiB is far more than socket buffers usually take, so the server is still sending
        // when the client leaves.
        for (int i = 0; i < 100; ++i)
            out << block;
    }
    const int fd = connectLocalServer(mPort);
    ASSERT_GE(fd, 0);
    const std::string request = serveGetRequest("/large.bin");
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[65536];
    size_t got = 0;
    // Reading the first MiB makes sure the body is under way before the connection is dropped.
    while (got < (1u << 20)) {
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        ASSERT_GT(n, 0);
        got += size_t(n);
    }
    // Closing with unread data makes the server's further sends fail; it has to drop this client
    // and go on serving others.
    close(fd);
    EXPECT_EQ(exchangeServe(mPort, serveGetRequest("/preview.html")), "HTTP/1.1 200 OK\r\n\r\n<html>preview</html>");
    const auto deadline = ServeTestClock::now() + std::chrono::seconds(30);
    while (serveOpenFileCount() > before && ServeTestClock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(serveOpenFileCount(), before) << "the file and the socket are closed";
}

TEST_F(LocalServerTest, ServesALargeFileWhole)
{
    // 196731 bytes: three full pieces of 65536 and a last one of 123, so both the full and the
    // short piece are covered.
    std::string bytes(3 * HTTPServeImpl::BodyPiece + 123, '\0');
    // The step of 7 runs through all 256 byte values, zero and line feed included, so a body cut
    // or altered as text would show.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 256);
    writeServeTestFile(mFolder + "/big.bin", bytes);
    // Comparing inside the macro keeps a failure from printing both large strings.
    EXPECT_EQ(exchangeServe(mPort, serveGetRequest("/big.bin")) == "HTTP/1.1 200 OK\r\n\r\n" + bytes, true);
}

}  // namespace
