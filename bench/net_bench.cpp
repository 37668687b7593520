// The network services on loopback: the HTTP client's throughput and added latency
// against curl, and the local server's requests per second against Python's
// http.server and a minimal accept-reply-close server (the loopback limit).
//
//   build-bench/bench/lantrix_bench --benchmark_filter=Net
//   LANTRIX_NET_BENCH_BYTES=1073741824 (default) sets the download size.
//
// Servers are started once per process and bound to 127.0.0.1 only.

#include "app/brevel/HTTP.h"
#include "app/brevel/HTTPServe.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Times transfers over loopback between clients and servers that are partly child processes and
// partly threads of this one. NetBenchChild starts a program and learns its port from its output,
// while netBenchListen lets the kernel pick a port for the minimal server and for Python's. The
// request benchmarks share netBenchRequests, which runs netBenchGet on several threads and counts
// failures. Servers and the files they serve are function-local statics, so they are made by the
// first benchmark that needs them and reused afterwards.
extern char** environ;

namespace {

// Shared by the served page, the minimal server's reply and the length check in netBenchRequests,
// so the three stay equal.
constexpr size_t kNetBenchPageSize = 5000;

// mkdtemp writes the final name over the X's inside the string, which keeps its length. There is
// no fallback folder: a failure ends the program.
std::string netBenchFolder()
{
    static const std::string folder = [] {
        std::string pattern = "/tmp/lantrix-net-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return folder;
}

// Gives the size of the file written for the service, the client's size limit and the bytes
// reported, so the variable must not change during a run. Text that isn't a number gives 0, hence
// an empty file.
uint64_t netBenchDownloadBytes()
{
    const char* text = std::getenv("LANTRIX_NET_BENCH_BYTES");
    return text ? std::strtoull(text, nullptr, 10) : (1ull << 30);
}

// A child process whose first "PORT n" / "CA f" lines are read back; stopped at exit.
struct NetBenchChild {
    pid_t pid = -1;
    int port = 0;
    std::string ca;

    // Starts args[0], which must be a full path because posix_spawn doesn't search PATH. With
    // readLines it then waits for the child's port; without it, output is discarded and port stays
    // 0. A failed start leaves pid at -1 and port at 0, which callers can test.
    NetBenchChild(std::vector<std::string> args, bool readLines)
    {
        // The child's output goes to a file, read back for its "PORT" line.
        static int sCount = 0;
        const std::string output = netBenchFolder() + "/child" + std::to_string(sCount++) + ".txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, readLines ? output.c_str() : "/dev/null",
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // argv points into the strings of args, which the constructor owns by value, so the
        // pointers hold until posix_spawn returns. The list must end with a null pointer.
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        std::string text;
        // Rereads the whole file every 10 ms, for about 30 seconds at most. It waits for the
        // newline after "PORT " as well, since a half-written line could give 54 for 54321. The
        // wait ends there, so a "CA" line has to be in the file by then.
        for (int i = 0; readLines && pid > 0 && i < 3000; ++i) {
            std::ifstream in(output);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            const size_t at = text.find("PORT ");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (const size_t at = text.find("PORT "); at != std::string::npos)
            port = std::atoi(text.c_str() + at + 5);
        // Takes the text between "CA " and the end of its line. For "CA /tmp/x.pem" at position 0
        // the newline is at 13, so the length is 13 - 0 - 3 = 10.
        if (const size_t at = text.find("CA "); at != std::string::npos)
            ca = text.substr(at + 3, text.find('\n', at) - at - 3);
    }

    // Asks the child to stop and blocks until it has. Code that has already waited for the child
    // must set pid to -1 first, because the system may have given the number to another process.
    ~NetBenchChild()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The loopback test service over https, serving a file of the download size.
NetBenchChild& netBenchTlsService()
{
    static std::unique_ptr<NetBenchChild> service = [] {
        const std::string root = netBenchFolder() + "/root";
        mkdir(root.c_str(), 0700);
        {
            std::ofstream out(root + "/big.bin", std::ios::binary);
            const std::string block(1 << 20, 'x');
            // Writes in blocks of 1 MiB with a shorter last one: 1,500,000 bytes are written as
            // 1,048,576 and 451,424. piece is at most left, so the unsigned count can't wrap. The
            // enclosing braces close the file before the service starts.
            for (uint64_t left = netBenchDownloadBytes(); left > 0;) {
                const size_t piece = left < block.size() ? size_t(left) : block.size();
                out.write(block.data(), std::streamsize(piece));
                left -= piece;
            }
        }
        const char* source = std::getenv("LANTRIX_SOURCE_DIR");
        const std::string script = std::string(source ? source : LANTRIX_BENCH_SOURCE_DIR) + "/tests/net/loopback_service.py";
        return std::make_unique<NetBenchChild>(
            std::vector<std::string>{"/usr/bin/python3", script, "--log", netBenchFolder() + "/log.jsonl", "--root", root,
                                     "--tls-dir", netBenchFolder(), "--max-seconds", "3600", "--max-requests",
                                     "1000000"},
            true);
    }();
    return *service;
}

void BM_NetHttpsDownloadBrevel(benchmark::State& state)
{
    NetBenchChild& service = netBenchTlsService();
    if (service.port <= 0) {
        state.SkipWithError("the loopback service did not start");
        return;
    }
    // The service's certificate authority has to be known before the first request, as the
    // download runs over https.
    brevel::HTTP::setCABundle(service.ca);
    const std::string host = "127.0.0.1:" + std::to_string(service.port);
    for (auto _ : state) {
        brevel::HTTP::RequestDesc desc;
        desc.host = host;
        desc.path = "/big.bin";
        // The limit is exactly the size of the served file, so the whole download just fits.
        desc.maxSize = netBenchDownloadBytes();
        brevel::HTTP::Request* request = brevel::HTTP::send(desc);
        brevel::HTTP::Result* result = brevel::HTTP::waitOnRequest(request);
        // The result is looked at before closeRequest is called on its request.
        if (!result->data)
            state.SkipWithError("the download failed");
        brevel::HTTP::closeRequest(request);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * netBenchDownloadBytes()));
}
BENCHMARK(BM_NetHttpsDownloadBrevel)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_NetHttpsDownloadCurlTool(benchmark::State& state)
{
    NetBenchChild& service = netBenchTlsService();
    if (service.port <= 0) {
        state.SkipWithError("the loopback service did not start");
        return;
    }
    const std::string url = "https://127.0.0.1:" + std::to_string(service.port) + "/big.bin";
    for (auto _ : state) {
        // Each iteration starts a new curl process, so its start-up and TLS handshake are part of
        // the time.
        NetBenchChild curl({"/usr/bin/curl", "-so", "/dev/null", "--cacert", service.ca, url}, false);
        int status = 0;
        // Waits here, not in the destructor, because the exit status is needed. Setting pid to -1
        // then keeps the destructor from signalling a process that is already gone.
        waitpid(curl.pid, &status, 0);
        curl.pid = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * netBenchDownloadBytes()));
}
BENCHMARK(BM_NetHttpsDownloadCurlTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- A minimal accept-reply-close server: the loopback limit ----

int netBenchListen(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 128) != 0) {
        close(fd);
        return -1;
    }
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Sends the same bytes for whatever request arrives, one connection at a time on one thread. The
// reply has no Content-Length, so closing the connection is what marks its end.
struct NetBenchMinimalServer {
    int fd = -1;
    int port = 0;
    std::string reply;

    NetBenchMinimalServer()
    {
        reply = "HTTP/1.1 200 OK\r\n\r\n" + std::string(kNetBenchPageSize, 'p');
        fd = netBenchListen(port);
        if (fd < 0)
            return;
        // The thread has no way to end and reaches fd and reply through this, so the object must
        // stay in place. The benchmarks therefore hold it in function statics.
        std::thread([this] {
            char buffer[4096];
            while (true) {
                const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                // One recv is enough for the short requests sent here. It must come before the
                // close: on Linux, closing a socket with unread input resets the connection, and
                // the client could lose the reply. MSG_NOSIGNAL keeps a client that has left from
                // raising SIGPIPE.
                if (recv(client, buffer, sizeof(buffer), 0) > 0)
                    send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
                shutdown(client, SHUT_WR);
                close(client);
            }
        }).detach();
    }
};

// ---- The client: one connection per request, threads each with their own ----

bool netBenchGet(int port, const std::string& request, size_t expected)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return false;
    }
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[16384];
    size_t total = 0;
    for (ssize_t got; (got = recv(fd, buffer, sizeof(buffer), 0)) > 0;)
        total += size_t(got);
    close(fd);
    return total >= expected;
}

// Each iteration starts the threads, lets each make 500 requests and joins them, so with an
// argument of 4 it covers 2000 requests and the cost of four thread starts.
void netBenchRequests(benchmark::State& state, int port)
{
    const int threads = int(state.range(0));
    const std::string request = "GET /page.html HTTP/1.1\r\nHost: localhost\r\n\r\n";
    constexpr int kPerThread = 500;
    std::atomic<int> failed{0};
    for (auto _ : state) {
        std::vector<std::thread> clients;
        // The lambdas refer to locals of this function, and the joins below keep those alive until
        // each thread is done. They also make failed final before it is read.
        for (int t = 0; t < threads; ++t)
            clients.emplace_back([&] {
                for (int i = 0; i < kPerThread; ++i)
                    if (!netBenchGet(port, request, kNetBenchPageSize))
                        ++failed;
            });
        for (std::thread& client : clients)
            client.join();
    }
    if (failed)
        state.SkipWithError("requests failed");
    state.counters["requests/s"] =
        benchmark::Counter(double(state.iterations() * threads * kPerThread), benchmark::Counter::kIsRate);
}

std::string netBenchServedFolder()
{
    static const std::string folder = [] {
        const std::string served = netBenchFolder() + "/served";
        mkdir(served.c_str(), 0700);
        std::ofstream(served + "/page.html", std::ios::binary) << std::string(kNetBenchPageSize, 'p');
        std::ofstream big(served + "/big.bin", std::ios::binary);
        const std::string block(1 << 20, 'x');
        // 100 blocks of 1 MiB make 104,857,600 bytes, the 100u << 20 that BM_NetLocalServer100MB
        // expects. The stream is closed when the lambda returns, before a server gets the folder.
        for (int i = 0; i < 100; ++i)
            big << block;
        return served;
    }();
    return folder;
}

// Starts the server once and polls for up to about 30 seconds until it runs. The port is read only
// after that, since the one passed to start is 0.
int netBenchOwnServerPort()
{
    static const int port = [] {
        qorv::HTTPServe::start(netBenchServedFolder().c_str(), 0);
        for (int i = 0; i < 3000 && !qorv::HTTPServe::isRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return qorv::HTTPServe::getPort();
    }();
    return port;
}

void BM_NetLocalServerRequests(benchmark::State& state) { netBenchRequests(state, netBenchOwnServerPort()); }
BENCHMARK(BM_NetLocalServerRequests)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NetMinimalServerRequests(benchmark::State& state)
{
    // Starts on the first run of this function, not at registration. The library calls the
    // function again for each argument and while it settles the iteration count, and those calls
    // reuse the server.
    static NetBenchMinimalServer server;
    netBenchRequests(state, server.port);
}
BENCHMARK(BM_NetMinimalServerRequests)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NetPythonServerRequests(benchmark::State& state)
{
    // python3 -m http.server on a port found free just before.
    static std::unique_ptr<NetBenchChild> python;
    static int port = 0;
    if (!python) {
        // Borrows a listening socket just to learn a free port, then closes it so that Python can
        // bind the same number.
        const int probe = netBenchListen(port);
        close(probe);
        python = std::make_unique<NetBenchChild>(
            std::vector<std::string>{"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                                     netBenchServedFolder(), std::to_string(port)},
            false);
        // This child's output isn't read, so readiness is found by asking for the page until a
        // single byte comes back, 3000 tries at most with 10 ms between them.
        for (int i = 0; i < 3000 && !netBenchGet(port, "GET /page.html HTTP/1.0\r\n\r\n", 1); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    netBenchRequests(state, port);
}
BENCHMARK(BM_NetPythonServerRequests)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NetLocalServer100MB(benchmark::State& state)
{
    const int port = netBenchOwnServerPort();
    for (auto _ : state)
        if (!netBenchGet(port, "GET /big.bin HTTP/1.1\r\nHost: localhost\r\n\r\n", 100u << 20))
            state.SkipWithError("short transfer");
    state.SetBytesProcessed(int64_t(state.iterations()) * (100ll << 20));
}
BENCHMARK(BM_NetLocalServer100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Added latency of a small GET: the client against a bare libcurl loop ----

void BM_NetSmallGetBrevel(benchmark::State& state)
{
    // Separate from the static in the other benchmarks, so this one has its own thread and port.
    static NetBenchMinimalServer server;
    const std::string host = "127.0.0.1:" + std::to_string(server.port);
    for (auto _ : state) {
        brevel::HTTP::Request* request = brevel::HTTP::get(host.c_str(), "/page.html", 80, 10);
        if (!brevel::HTTP::waitOnRequest(request)->data)
            state.SkipWithError("request failed");
        brevel::HTTP::closeRequest(request);
    }
}
BENCHMARK(BM_NetSmallGetBrevel)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Returning the full size tells libcurl that the data was taken; any other count would abort the
// transfer. Without a callback libcurl would write the page to stdout.
size_t netBenchDiscard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_NetSmallGetCurlLoop(benchmark::State& state)
{
    static NetBenchMinimalServer server;
    brevel::HTTP::globalInit();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/page.html";
    for (auto _ : state) {
        // A new handle for each request means that no connection or other state carries over
        // between iterations. Its creation and cleanup are therefore part of the measured time.
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &netBenchDiscard);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        if (curl_easy_perform(easy) != CURLE_OK)
            state.SkipWithError("request failed");
        curl_easy_cleanup(easy);
    }
}
BENCHMARK(BM_NetSmallGetCurlLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
