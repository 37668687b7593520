#pragma once

// The denoiser's device: its thread pool and its error state. Filters are made from
// it and keep it alive; hold it by shared pointer (copies retain it from any thread).
//
// Errors work like a sticky register: the first error since the last `getError` is
// kept with its message, `getError` returns and clears it. Any thread may call.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace qorv {

class DenoiseFilter;
class DenoiseThreadPool;

enum class DenoiseError : int32_t {
    None = 0,
    Unknown = 1,
    InvalidArgument = 2,
    InvalidOperation = 3,
    OutOfMemory = 4,
    // The progress monitor answered false.
    Cancelled = 5,
};

class DenoiseDevice : public std::enable_shared_from_this<DenoiseDevice> {
public:
    // A device that is not yet committed. Never null.
    static std::shared_ptr<DenoiseDevice> create();
    ~DenoiseDevice();

    // "numThreads": worker count, 0 (the default) for the hardware's. Before `commit`
    // only; later or unknown names set InvalidArgument / InvalidOperation.
    void set(const char* name, int32_t value);
    // Starts the threads. False (with the error set) when they cannot start.
    bool commit();
    bool isCommitted() const { return mPool != nullptr; }

    // A filter of type "RT" or "RTLightmap"; null (InvalidArgument) for another type.
    std::unique_ptr<DenoiseFilter> newFilter(const char* type);

    // The first error since the last call, and its message (empty for None).
    DenoiseError getError(std::string* message = nullptr);
    void setError(DenoiseError error, const std::string& message);

    // The pool of a committed device, else null.
    DenoiseThreadPool* getPool() const { return mPool.get(); }

private:
    DenoiseDevice() = default;

    uint32_t mThreadCount = 0;
    std::unique_ptr<DenoiseThreadPool> mPool;
    std::mutex mErrorMutex;
    DenoiseError mError = DenoiseError::None;
    std::string mErrorMessage;
};

}  // namespace qorv
