/*
 * Serves the regular files of one folder over HTTP to clients on the same machine, all from a
 * single detached thread. start stores the folder and port and creates the thread; serverThread
 * binds a loopback address, publishes the bound port and runs a poll loop over non-blocking
 * sockets. Each connection carries one request: its head is read and parsed, the answer is
 * decided, the status line and file are sent in pieces, and the close marks the end of the body.
 * getFile reads through the same path check without a socket. Other threads share only the
 * mutex-guarded folder and a few atomics with the loop.
 */
#include "app/brevel/HTTPServe.h"

#include "app/brevel/HTTPServeHead.h"
#include "core/Log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace qorv {

std::string HTTPServe::sBasePath;
std::mutex HTTPServe::sBasePathMutex;
// Room for five digits and the terminating zero. Written by start before pthread_create, which
// makes it visible to the new thread.
char HTTPServeImpl::sPortString[8] = "65535";
int HTTPServeImpl::sSocketHandle = 0;
std::atomic<bool> HTTPServeImpl::sRunning{false};
// 0 until a listener is bound. It holds the port the system really gave, which matters when start
// was asked for port 0.
std::atomic<int> HTTPServeImpl::sBoundPort{0};

namespace {

using ServeClock = std::chrono::steady_clock;

// Set from the thread's creation until it listens or gives up, so that a second start
// in between makes no second thread.
std::atomic<bool> sServeStarting{false};

// Looks at whole segments between slashes: "a/../b" and "a/.." are caught, "a..b" is not. The loop
// runs while at equals the size so that a last, empty segment is a valid step; the next step goes
// past it and ends the loop.
bool serveHasDotDotSegment(const std::string& path)
{
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(at, end - at, "..") == 0)
            return true;
        at = end + 1;
    }
    return false;
}

// The served file's real path for a URL path; false when there is none, it is no
// regular file, or it resolves outside the served folder (a symbolic link).
bool resolveServedFile(const char* urlPath, std::string& out)
{
    if (!urlPath)
        return false;
    const std::string url(urlPath);
    if (serveHasDotDotSegment(url))
        return false;
    // Copied under the lock, which is released before the file system calls, so a slow disk does
    // not hold up start.
    std::string base;
    {
        std::lock_guard<std::mutex> lock(HTTPServe::sBasePathMutex);
        base = HTTPServe::sBasePath;
    }
    if (base.empty())
        return false;
    const std::string path = base + "/" + url;
    char realBase[PATH_MAX];
    char realFile[PATH_MAX];
    // Both sides are resolved, so the folder may itself be reached through a symbolic link.
    // realpath also fails for a file that does not exist.
    if (!realpath(base.c_str(), realBase) || !realpath(path.c_str(), realFile))
        return false;
    std::string root(realBase);
    // The slash keeps neighbours out: root "/srv/www/" does not match "/srv/www2/x", which
    // "/srv/www" would. The folder itself fails the comparison too, as its resolved name has no
    // slash at the end.
    if (root.back() != '/')
        root += '/';
    if (std::strncmp(realFile, root.c_str(), root.size()) != 0)
        return false;
    struct stat info;
    // Leaves out directories and also pipes, on which a later open could block the only server
    // thread.
    if (stat(realFile, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    out = realFile;
    return true;
}

const char* serveErrorText(int error)
{
    return std::strerror(error);
}

bool serveIsLoopbackAddress(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        // The top byte in host order decides, so the whole 127 block counts: 0x7f000001 >> 24 is
        // 127.
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    }
    return false;
}

void serveSetNonBlocking(int fd)
{
    // Existing flags are read first and kept, since F_SETFL replaces the whole set.
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// One connection on the server thread.
struct ServeClient {
    // -1 once closed; runServeLoop removes entries by this mark.
    int fd = -1;
    ServeClock::time_point accepted;
    ServeClock::time_point lastSend;
    std::string head;
    // False while the head is being read, true once the answer is decided. It selects which event
    // poll waits for and which time limit applies.
    bool answering = false;
    std::string out;  // status line (and nothing else) still to send
    size_t outSent = 0;
    int fileFd = -1;
    // Starts as the size at opening and limits the body, so bytes appended to the file later are
    // not sent.
    uint64_t fileLeft = 0;
    // The part of the file now being sent; it is refilled when pieceSent reaches its size.
    std::vector<char> piece;
    size_t pieceSent = 0;

    // There is no destructor that does this: entries are moved around in the deque, and whoever
    // drops one must call close first. Setting both to -1 makes a second call harmless.
    void close()
    {
        if (fileFd >= 0)
            ::close(fileFd);
        if (fd >= 0)
            ::close(fd);
        fd = fileFd = -1;
    }
};

// The blank line follows at once, without header fields. No length is announced, so the client
// knows the end of a body by the close of the connection.
std::string serveStatusLine(int status, const char* reason)
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n\r\n";
}

// Decides the answer once the head is complete.
void answerServeClient(ServeClient& client, const HTTPServeHead& head)
{
    // Set before any return below, because each outcome, errors included, leaves something in out
    // for writeServeClient to send.
    client.answering = true;
    client.lastSend = ServeClock::now();
    const bool get = head.method == HTTPServeImpl::HTTPVerbGET;
    const bool isHead = head.method == HTTPServeImpl::HTTPVerbHEAD;
    if (!get && !isHead) {
        client.out = serveStatusLine(501, HTTPServeImpl::HTTPStatusNotImplemented);
        return;
    }
    std::string path;
    // A missing Host field, one that isLoopbackHostField rejects and a path that does not resolve
    // get the same 404, so the client cannot tell them apart. The file is looked up only after the
    // Host tests pass.
    if (!head.hasHost || !isLoopbackHostField(head.host) || !resolveServedFile(head.target.c_str(), path)) {
        client.out = serveStatusLine(404, HTTPServeImpl::HTTPStatusNotFound);
        return;
    }
    if (isHead) {
        client.out = serveStatusLine(200, HTTPServeImpl::HTTPStatusOK);
        return;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    // Checked again on the open descriptor, because the path may have come to name something else
    // since resolveServedFile looked at it.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        client.out = serveStatusLine(404, HTTPServeImpl::HTTPStatusNotFound);
        return;
    }
    client.out = serveStatusLine(200, HTTPServeImpl::HTTPStatusOK);
    client.fileFd = fd;
    client.fileLeft = uint64_t(info.st_size);
}

// Reads what arrived; false when the client is to be closed.
bool readServeClient(ServeClient& client)
{
    // The socket is non-blocking, so the loop takes what is there and stops at EAGAIN. The whole
    // head is parsed anew after each read, as its end may be split between two of them.
    char buffer[4096];
    while (true) {
        const ssize_t got = recv(client.fd, buffer, sizeof(buffer), 0);
        // The peer ended its side before the head was complete, so there is nothing to answer.
        if (got == 0)
            return false;
        // These three only mean nothing more for now; the client is kept and poll reports it
        // again.
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        client.head.append(buffer, size_t(got));
        HTTPServeHead head;
        switch (head.parse(client.head.data(), client.head.size())) {
        case HTTPServeHead::Parse::Incomplete:
            // Bounds the memory per client: less than MaxBytes is held before a read, and one read
            // adds at most 4096.
            if (client.head.size() >= HTTPServeHead::MaxBytes)
                return false;
            continue;
        case HTTPServeHead::Parse::Refused:
            return false;
        case HTTPServeHead::Parse::Complete:
            answerServeClient(client, head);
            return true;
        }
    }
}

// Sends what it can; false when the client is finished or to be dropped.
bool writeServeClient(ServeClient& client)
{
    // Sends the status line first, then the file piece by piece, until the socket takes no more.
    // outSent and pieceSent remember how far a partial send came, so the next call goes on from
    // there.
    while (true) {
        if (client.outSent < client.out.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise
            // SIGPIPE would by default end the whole process.
            const ssize_t sent = ::send(client.fd, client.out.data() + client.outSent,
                                        client.out.size() - client.outSent, MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    return true;
                Log::warning("Local server failed to send data: %s", serveErrorText(errno));
                return false;
            }
            client.outSent += size_t(sent);
            client.lastSend = ServeClock::now();
            continue;
        }
        if (client.pieceSent == client.piece.size()) {
            // Reached after the status line of a HEAD or error answer, with no file open, and
            // after the last byte of a file. An empty file ends here as well, before any read.
            if (client.fileFd < 0 || client.fileLeft == 0)
                return false;  // done
            client.piece.resize(HTTPServeImpl::BodyPiece);
            const ssize_t got = read(client.fileFd, client.piece.data(), client.piece.size());
            if (got <= 0)
                return false;  // the file shrank: the close ends the body
            // If the file grew, the read may return more than is owed: with fileLeft at 10 and 100
            // bytes read, only 10 are kept.
            client.piece.resize(size_t(got) < client.fileLeft ? size_t(got) : size_t(client.fileLeft));
            client.fileLeft -= client.piece.size();
            client.pieceSent = 0;
        }
        const ssize_t sent = ::send(client.fd, client.piece.data() + client.pieceSent,
                                    client.piece.size() - client.pieceSent, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return true;
            Log::warning("Local server failed to send data: %s", serveErrorText(errno));
            return false;
        }
        client.pieceSent += size_t(sent);
        client.lastSend = ServeClock::now();
    }
}

// Ends a finished answer: the peer reads to the end before the socket goes.
// Unread request bytes (a body) are drained first: closing with them pending would
// reset the connection and could lose the answer on its way.
void finishServeClient(ServeClient& client)
{
    if (client.fd >= 0) {
        // Closes the sending side only: what is already queued still goes out, followed by the end
        // mark the client waits for.
        shutdown(client.fd, SHUT_WR);
        char drain[4096];
        // Bounded to 16 reads of 4096 bytes, 64 KiB in all, and MSG_DONTWAIT returns at once when
        // nothing is pending, so one client cannot hold the thread here.
        for (int i = 0; i < 16 && recv(client.fd, drain, sizeof(drain), MSG_DONTWAIT) > 0; ++i) {
        }
    }
    client.close();
}

// Each round rebuilds the poll list, serves the known clients, removes the closed ones and then
// accepts new ones. All client state belongs to this thread, so it needs no lock.
void runServeLoop(int listener)
{
    std::deque<ServeClient> clients;
    std::vector<pollfd> polls;
    while (HTTPServeImpl::sRunning.load()) {
        polls.clear();
        // The listener takes index 0, which is why a client's entry sits one further than the
        // client.
        polls.push_back({listener, POLLIN, 0});
        for (const ServeClient& client : clients)
            polls.push_back({client.fd, short(client.answering ? POLLOUT : POLLIN), 0});
        // Wakes after 250 ms at the latest, so the time limits and sRunning are looked at even
        // when no socket stirs.
        const int ready = poll(polls.data(), nfds_t(polls.size()), 250);
        if (ready < 0 && errno != EINTR) {
            Log::warning("Local server failed to accept connection: %s", serveErrorText(errno));
            continue;
        }
        const ServeClock::time_point now = ServeClock::now();
        // Existing clients first, so that polls[i + 1] still matches clients[i].
        for (size_t i = 0; i < clients.size(); ++i) {
            ServeClient& client = clients[i];
            const short events = polls[i + 1].revents;
            bool keep = true;
            if (!client.answering) {
                if (events & (POLLIN | POLLHUP | POLLERR))
                    keep = readServeClient(client);
                // Measured from the accept, not from the last byte, so sending the head in small
                // drops gains no time.
                if (keep && !client.answering &&
                    now - client.accepted > std::chrono::seconds(HTTPServeImpl::HeadSeconds))
                    keep = false;
                if (!keep) {
                    // Closed without finishServeClient, since no answer is on its way.
                    client.close();
                    continue;
                }
            }
            if (client.answering) {
                // events still being POLLIN means that the head was completed in this very round:
                // the answer is tried at once instead of after another poll.
                if (events & (POLLOUT | POLLHUP | POLLERR) || polls[i + 1].events == POLLIN)
                    keep = writeServeClient(client);
                // lastSend moves with each successful send, so a slow reader is kept as long as it
                // takes something now and then.
                if (keep && now - client.lastSend > std::chrono::seconds(HTTPServeImpl::SendIdleSeconds))
                    keep = false;
                if (!keep)
                    finishServeClient(client);
            }
        }
        // Removal waits until the loop is over; erasing inside it would shift the clients against
        // their poll entries.
        std::erase_if(clients, [](const ServeClient& client) { return client.fd < 0; });

        if (!(polls[0].revents & POLLIN))
            continue;
        while (true) {
            // Takes all waiting connections until EAGAIN. The flags are set in the accept itself,
            // so no child process started in between can inherit the socket.
            const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                    Log::warning("Local server failed to accept connection: %s", serveErrorText(errno));
                break;
            }
            if (clients.size() >= HTTPServeImpl::MaxClients) {
                // Full: the oldest client still without a head after a second makes room;
                // otherwise the newcomer is turned away.
                auto oldest = clients.end();
                // New clients are appended at the back, so the first match is the oldest. Clients
                // being answered are passed over, and one accepted in this round has a time later
                // than now, so it cannot match either.
                for (auto it = clients.begin(); it != clients.end(); ++it)
                    if (!it->answering && now - it->accepted > std::chrono::seconds(HTTPServeImpl::EvictAfterSeconds)) {
                        oldest = it;
                        break;
                    }
                if (oldest == clients.end()) {
                    ::close(fd);
                    continue;
                }
                oldest->close();
                clients.erase(oldest);
            }
            ServeClient client;
            client.fd = fd;
            client.accepted = ServeClock::now();
            clients.push_back(std::move(client));
        }
    }
    for (ServeClient& client : clients)
        client.close();
}

}  // namespace

bool HTTPServe::start(const char* folder, int port)
{
    {
        // Done before the running check, so calling start on a running server switches it to the
        // new folder without a new thread; the port stays as it was.
        std::lock_guard<std::mutex> lock(sBasePathMutex);
        sBasePath = std::string(folder ? folder : "") + "/";
    }
    if (HTTPServeImpl::sRunning.load() || sServeStarting.load()) {
        Log::info("Local server already running.");
        return true;
    }
    if (port < 0 || port > 65535)
        return false;
    HTTPServeImpl::setPort(unsigned(port));
    // Raised before the thread exists; serverThread lowers it, or the failure branch here does.
    sServeStarting.store(true);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &HTTPServeImpl::serverThread, nullptr) != 0) {
        sServeStarting.store(false);
        return false;
    }
    pthread_detach(thread);
    // True means only that the thread was made. Whether the server listens shows later in
    // isRunning, after which getPort gives the port.
    return true;
}

// With buffer null it reports the size only. Otherwise the caller receives an array to free with
// delete[]; on failure size is 0 and the pointer null.
bool HTTPServe::getFile(const char* urlPath, uint64_t& size, uint8_t** buffer)
{
    size = 0;
    if (buffer)
        *buffer = nullptr;
    std::string path;
    if (!resolveServedFile(urlPath, path))
        return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return false;
    }
    size = uint64_t(info.st_size);
    // At least one byte is allocated, so an empty file also yields a pointer that can be told from
    // failure.
    if (buffer) {
        *buffer = new uint8_t[size ? size : 1];
        // A file that shrank after fstat gives a short read, which counts as failure rather than
        // returning an array with an unfilled end.
        if (size && std::fread(*buffer, 1, size, file) != size) {
            delete[] *buffer;
            *buffer = nullptr;
            size = 0;
            std::fclose(file);
            return false;
        }
    }
    std::fclose(file);
    return true;
}

int HTTPServe::getPort() { return HTTPServeImpl::sBoundPort.load(); }

bool HTTPServe::isRunning() { return HTTPServeImpl::sRunning.load(); }

void HTTPServeImpl::setPort(unsigned port)
{
    // Five digits at most when called from start, which has checked the range; snprintf would cut
    // a longer number to the array.
    std::snprintf(sPortString, sizeof(sPortString), "%u", port);
}

void* HTTPServeImpl::serverThread(void*)
{
    Log::info("Starting local server.");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // "localhost" may give an IPv6 and an IPv4 address. They are tried in the order returned, and
    // the first that binds becomes the only listener.
    const int resolved = getaddrinfo("localhost", sPortString, &hints, &found);
    if (resolved != 0 || !found) {
        // getaddrinfo has error codes of its own, so they are worded by gai_strerror and not
        // through errno.
        Log::error("Local server couldn't create a socket with any of the found address configurations: %s",
                   resolved != 0 ? gai_strerror(resolved) : "no address");
        if (found)
            freeaddrinfo(found);
        // Lowered on each failing path, or later calls to start would report a running server and
        // never try again.
        sServeStarting.store(false);
        return nullptr;
    }
    int listener = -1;
    int lastError = 0;
    bool lastSocketFailed = false;
    for (addrinfo* address = found; address; address = address->ai_next) {
        // "localhost" could be mapped elsewhere in the hosts file: loopback only.
        if (!serveIsLoopbackAddress(address->ai_addr))
            continue;
        const int fd = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            lastSocketFailed = true;
            continue;
        }
        lastSocketFailed = false;
        const int on = 1;
        // Lets a restarted server bind its port while old connections on it are still winding
        // down.
        if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
            ::close(fd);
            continue;
        }
        if (bind(fd, address->ai_addr, address->ai_addrlen) == 0) {
            listener = fd;
            break;
        }
        Log::error("Couldn't bind socket: %s", serveErrorText(errno));
        ::close(fd);
    }
    freeaddrinfo(found);
    if (listener < 0) {
        // Tells the two failures apart by the last loopback address tried. If none was tried at
        // all, the bind message is logged.
        if (lastSocketFailed)
            Log::error("Local server couldn't create a socket with any of the found address configurations: %s",
                       serveErrorText(lastError));
        else
            Log::error("Local server couldn't bind any socket.");
        sServeStarting.store(false);
        return nullptr;
    }
    if (listen(listener, Backlog) != 0) {
        // Saved first, because close may change errno before it is logged.
        const int error = errno;
        ::close(listener);
        Log::error("Local server listen failed: %s", serveErrorText(error));
        sServeStarting.store(false);
        return nullptr;
    }
    // runServeLoop accepts until EAGAIN; on a blocking listener that last accept would stop the
    // whole loop.
    serveSetNonBlocking(listener);
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof(bound);
    // Asks for the port actually bound: with port 0 the system chose a free one. The number is in
    // network order and its place depends on the address family.
    if (getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0)
        sBoundPort.store(bound.ss_family == AF_INET6
                             ? ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
                             : ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port));
    sSocketHandle = listener;
    Log::info("Local server listening.");
    // Set after the port is stored, so whoever sees isRunning true can read getPort. It is also
    // set before sServeStarting is lowered: in the other order a start in between would see both
    // false and make a second thread.
    sRunning.store(true);
    sServeStarting.store(false);
    runServeLoop(listener);
    ::close(listener);
    sRunning.store(false);
    return nullptr;
}

// Sends a whole answer in one call on a socket that should be blocking: only EINTR is retried, so
// a full non-blocking socket would end it partway. The socket stays open; since no length is
// announced, the caller's close marks the end of the body.
void HTTPServeImpl::sendResponse(int socket, int status, const char* reason, const void* body, uint64_t size)
{
    std::string message = serveStatusLine(status, reason ? reason : "");
    if (body && size)
        message.append(static_cast<const char*>(body), size_t(size));
    size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t done = ::send(socket, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            Log::warning("Local server failed to send data: %s", serveErrorText(errno));
            return;
        }
        sent += size_t(done);
    }
}

}  // namespace qorv
