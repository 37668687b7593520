/*
 * Formats each rux::Error as a log entry, leaves the debug and allocation hooks empty, and ends
 * the process on the two fatal GPU conditions.
 */
#include "rux/src/RUXCallbacks.h"

#include <unistd.h>

#include "core/Log.h"
#include "rux/src/RenderDevice.h"

namespace qorv {

RUXCallbacks RUXCallbacks::Main;

void RUXCallbacks::catchError(const rux::Error& error)
{
    if (error.warning)
        Log::warn("%s", error.message);
    else
        Log::error("RUX Error (%s line %i):\n%s", error.function, (int)error.line, error.message);
}

void RUXCallbacks::catchDebugException() {}

void RUXCallbacks::catchMemoryException()
{
    RenderDevice::dialog("GPU Memory", "Quorvane Lantrix has run out of GPU memory, and must now close.", 1);
    // _exit skips static destructors and atexit handlers, so no GPU object is torn down on a
    // failed device. The dialog has to come first, as nothing runs afterwards.
    _exit(1);
}

void RUXCallbacks::catchDeviceException()
{
    RenderDevice::dialog("GPU Error", "Quorvane Lantrix has encountered a fatal GPU error, and must close.", 1);
    _exit(1);
}

void RUXCallbacks::catchAllocation(uint64_t, uint64_t) {}
void RUXCallbacks::catchDeallocation(uint64_t) {}

void RUXCallbacks::dumpAllocationInfo(const char*)
{
    Log::error("cannot dump allocation info: this feature wasn't compiled in, or isn't supported on this "
               "platform.\nsee %s",
               __FILE__);
}

} // namespace qorv
