// httpserve: the program's local HTTP server on its own, for developers checking the
// web viewer page or the server by hand. Not installed.
//
//   httpserve FOLDER PORT      (PORT 0 picks a free one)
//
// Prints "listening on port N" once it listens, then serves until interrupted.

#include "app/brevel/HTTPServe.h"

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: httpserve FOLDER PORT\n");
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const long port = std::strtol(argv[2], &end, 10);
    if (errno || !end || *end || end == argv[2] || port < 0 || port > 65535) {
        std::fprintf(stderr, "httpserve: PORT must be a number from 0 to 65535\n");
        return 2;
    }
    if (!qorv::HTTPServe::start(argv[1], int(port))) {
        std::fprintf(stderr, "httpserve: the server thread could not be started\n");
        return 1;
    }
    // The thread logs why it could not listen; give up after a generous bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!qorv::HTTPServe::isRunning()) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "httpserve: the server did not listen (see the log above)\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("listening on port %d\n", qorv::HTTPServe::getPort());
    std::fflush(stdout);
    while (qorv::HTTPServe::isRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 1;
}
