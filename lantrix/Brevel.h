#pragma once

// The web-request and update library's process set-up: where its log goes and its
// product id. Its HTTP client arrives with the network services; until then init only
// records the id (the program makes no requests).

namespace brevel {

class Platform {
public:
    using LogCallback = void (*)(const char* text);

    static void setLogCallback(LogCallback callback);
    static void init(const char* productId, bool flag);

    static bool isInitialized();
    static const char* getProductId();
    // Sends a finished message to the installed callback (nothing without one).
    static void log(const char* text);
};

}  // namespace brevel
