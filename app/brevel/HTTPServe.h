#pragma once

// The local HTTP server: serves GET and HEAD of the regular files below one folder to
// the user's browser, on the loopback addresses of "localhost" only, from a detached
// thread of its own that runs until the program ends. Replies carry a status line and
// the file's bytes, no header field; closing the connection ends the body.
//
// The server thread keeps many clients at once on non-blocking sockets, so a slow or
// idle client never holds up another: at most MaxClients open (a newcomer evicts the
// oldest client whose head is still incomplete after a second, else it is closed), the
// head within HeadSeconds of the accept, a send stalled for SendIdleSeconds drops the
// client, bodies are streamed in BodyPiece pieces.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace qorv {

class HTTPServe {
public:
    // Serves folder from its next request on; starts the server on port (1 to 65535;
    // 0 picks a free one, read back with getPort) unless it runs. True when it runs or
    // its thread was started; a failure to listen is logged by the thread.
    static bool start(const char* folder, int port);
    // Finds a regular file below the served folder for a URL path (no percent-decoding;
    // a ".." segment, or a path resolving outside the folder, finds nothing). size is
    // the file's length; with a buffer given, *buffer gets a new[]'d copy of the file.
    static bool getFile(const char* urlPath, uint64_t& size, uint8_t** buffer);

    // The port listened on once running; 0 before.
    static int getPort();
    static bool isRunning();

    static std::string sBasePath;
    static std::mutex sBasePathMutex;
};

class HTTPServeImpl {
public:
    static constexpr int Backlog = 128;
    static constexpr size_t MaxClients = 256;
    static constexpr int HeadSeconds = 5;
    static constexpr int EvictAfterSeconds = 1;
    static constexpr int SendIdleSeconds = 10;
    static constexpr size_t BodyPiece = 64 * 1024;

    static void setPort(unsigned port);
    static void* serverThread(void* unused);
    // Writes a status line and a body (when both pointer and size are non-zero) to a
    // blocking socket; a closed peer raises no signal.
    static void sendResponse(int socket, int status, const char* reason, const void* body, uint64_t size);

    static char sPortString[8];
    static int sSocketHandle;
    static std::atomic<bool> sRunning;
    static std::atomic<int> sBoundPort;

    static constexpr const char* HTTPVerbGET = "GET";
    static constexpr const char* HTTPVerbHEAD = "HEAD";
    static constexpr const char* HTTPStatusOK = "OK";
    static constexpr const char* HTTPStatusNotFound = "Not found";
    static constexpr const char* HTTPStatusNotImplemented = "Not implemented";
};

}  // namespace qorv
