#pragma once

// The application's handling of device-layer reports: errors and warnings become log
// lines; fatal GPU conditions show a dialog and end the process with status 1.

#include <cstdint>

#include "rux/src/Callback.h"

namespace qorv {

class RUXCallbacks : public rux::Callback {
public:
    void catchError(const rux::Error& error) override;
    void catchDebugException() override;
    void catchMemoryException() override;
    void catchDeviceException() override;
    void catchAllocation(uint64_t a, uint64_t b) override;
    void catchDeallocation(uint64_t a) override;

    void dumpAllocationInfo(const char* ignored);
    void clearAllocationInfo() {}

    static RUXCallbacks Main;
};

} // namespace qorv
