#pragma once

// The content library. Start-up boots it with the server choice of the preferences;
// the library arrives with its subsystem, and until then boot only records the choice
// (the program stays off the network).

namespace qorv {

class Library {
public:
    static void boot(bool useStagingServer);
    static bool isBooted();
    static bool usesStagingServer();
};

}  // namespace qorv
