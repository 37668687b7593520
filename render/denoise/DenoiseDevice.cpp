/*
 * Holds the denoiser's worker threads and its pending error, and makes the filters that run on it.
 * The thread count is set first and commit then starts the pool; rejected arguments and failed
 * starts are recorded through setError until getError collects them.
 */
#include "render/denoise/DenoiseDevice.h"

#include "render/denoise/DenoiseFilter.h"
#include "render/denoise/DenoiseThreadPool.h"

#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace qorv {

// The shared_ptr is required: newFilter calls shared_from_this, which needs an object already
// owned by one.
std::shared_ptr<DenoiseDevice> DenoiseDevice::create()
{
    return std::shared_ptr<DenoiseDevice>(new DenoiseDevice());
}

DenoiseDevice::~DenoiseDevice() = default;

void DenoiseDevice::set(const char* name, int32_t value)
{
    if (!name || std::strcmp(name, "numThreads") != 0) {
        setError(DenoiseError::InvalidArgument, std::string("unknown device parameter \"") + (name ? name : "") + "\"");
        return;
    }
    // commit reads the count only when it starts the pool, so a later change would have no effect.
    if (mPool) {
        setError(DenoiseError::InvalidOperation, "the device is already committed");
        return;
    }
    // Without this check the cast below would turn -1 into 4294967295 threads.
    if (value < 0) {
        setError(DenoiseError::InvalidArgument, "numThreads must not be negative");
        return;
    }
    mThreadCount = uint32_t(value);
}

bool DenoiseDevice::commit()
{
    if (mPool)
        return true;
    uint32_t threads = mThreadCount;
    if (threads == 0) {
        // The standard lets this return 0 when the count is unknown, hence the fallback to 4.
        const unsigned reported = std::thread::hardware_concurrency();
        threads = reported ? reported : 4;
    }
    try {
        // If construction throws, mPool stays empty, so commit can be tried again.
        mPool = std::make_unique<DenoiseThreadPool>(threads);
    } catch (const std::system_error& e) {
        setError(DenoiseError::Unknown, std::string("cannot start the denoiser's threads: ") + e.what());
        return false;
    } catch (const std::bad_alloc&) {
        setError(DenoiseError::OutOfMemory, "out of memory starting the denoiser's threads");
        return false;
    }
    return true;
}

std::unique_ptr<DenoiseFilter> DenoiseDevice::newFilter(const char* type)
{
    bool lightmap = false;
    if (type && std::strcmp(type, "RT") == 0)
        lightmap = false;
    else if (type && std::strcmp(type, "RTLightmap") == 0)
        lightmap = true;
    else {
        setError(DenoiseError::InvalidArgument, std::string("unknown filter type \"") + (type ? type : "") + "\"");
        return nullptr;
    }
    return std::unique_ptr<DenoiseFilter>(new DenoiseFilter(shared_from_this(), lightmap));
}

// Reading also clears the record, so a second call returns None until something else fails.
DenoiseError DenoiseDevice::getError(std::string* message)
{
    std::lock_guard<std::mutex> lock(mErrorMutex);
    const DenoiseError error = mError;
    if (message)
        *message = mErrorMessage;
    mError = DenoiseError::None;
    mErrorMessage.clear();
    return error;
}

void DenoiseDevice::setError(DenoiseError error, const std::string& message)
{
    std::lock_guard<std::mutex> lock(mErrorMutex);
    // The first error is kept and later ones are dropped, so the caller sees the original cause.
    if (mError != DenoiseError::None)
        return;
    mError = error;
    mErrorMessage = message;
}

}  // namespace qorv
