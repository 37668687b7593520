#pragma once

// GPU timer queries: begun and ended around GPU work, their result (ticks) read later
// and converted to seconds with the device's timestamp frequency. Callers test the
// context's timestampQueries first. Main thread only.

#include <cstdint>

#include "rux/src/Backend.h"

namespace rux {

class VulkanQuery;

enum QueryType : uint8_t { QUERY_ELAPSED_TIME = 0 };

class Query {
public:
    Query() = default;
    ~Query() { destroy(); }
    Query(Query&& other) noexcept;
    Query& operator=(Query&& other) noexcept;
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool create(uint8_t type);
    void destroy();
    bool valid(bool report = true) const;
    void begin();
    void end();
    bool resultIsReady();
    int64_t getResult();
    static double toSeconds(int64_t ticks);

    bool isPending() const { return mPending; }

private:
    Backend<VulkanQuery> mDelegate;
    bool mCreated = false;
    bool mPending = false;
    int64_t mResult = 0;
};

} // namespace rux
