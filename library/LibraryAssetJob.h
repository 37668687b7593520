#pragma once

// One download of a library asset's pieces from the library service: its fresh
// description when the service offers a newer version, its small and large previews
// and its payload, installed as the asset's "contents". execute() runs on a worker
// thread and blocks on its requests; the main thread may read progress() meanwhile.
//
// Requests go over HTTPS to the host given; without a host nothing is requested.
// The payload request carries the token (or "nil") only to that host, and the token
// is never logged or written anywhere.

#include "core/Function.h"
#include "core/Job.h"
#include "library/Library.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace brevel {
class HTTP;
}

namespace qorv {

class Library::AssetJob : public Job {
public:
    // Job flags (also taken by download and remove).
    static constexpr uint32_t Recurse = 0x02;
    static constexpr uint32_t SmallPreview = 0x04;
    static constexpr uint32_t Contents = 0x08;
    static constexpr uint32_t LargePreview = 0x10;
    static constexpr uint32_t SmallPreviewRefresh = 0x20;

    // Caps of what one response may hold.
    static constexpr uint64_t kMaxDescriptionResponse = 64ull << 20;
    static constexpr uint64_t kMaxPreviewResponse = 16ull << 20;
    static constexpr uint64_t kMaxPayloadResponse = 1ull << 30;

    // The job holds its node (counted) until it is dropped, so a rebuilt tree never
    // frees a node a job still reads.
    SmartReference<Node> node;
    // The installed description after a successful payload install; else empty.
    SmartReference<Node> result;
    std::string host;          // "name" or "127.0.0.1:port"; empty: nothing is requested
    std::string urlPath;       // the asset's folder on the service, with a closing "/"
    std::string assetPath;     // "%ZARUDIDEDIZ%/Folder/Asset/"
    std::string contentsPath;  // assetPath and "contents/"
    std::string authToken;
    uint32_t flags = 255;
    Function<void(Node*)> onComplete;

    AssetJob() = default;
    ~AssetJob() override;

    void execute() override;
    // The main-thread part once the job has run: copies an installed description into
    // the node and calls onComplete (also after a failure); the library counts it.
    void finalize();
    // Bytes of the running payload request (received, expected; 0 expected while
    // unknown); (0, 0) when none runs. Any thread.
    std::pair<uint64_t, uint64_t> progress() const;

private:
    // Blocking GET of urlPath + file with "v" = version; on success hands the body
    // (without the client's closing zero byte) to use before the request is freed, so
    // a large payload is held once.
    using AssetFileUse = Function<void(const uint8_t* data, uint64_t size)>;
    bool fetchAssetFile(const std::string& file, int32_t version, uint64_t maxSize, bool isPayload,
                        const AssetFileUse& use, int32_t& status);
    void fetchPreview(const std::string& file, int32_t version);

    mutable std::mutex mRequestLock;
    void* mRequest = nullptr;  // the running payload request, published for progress()
};

}  // namespace qorv
