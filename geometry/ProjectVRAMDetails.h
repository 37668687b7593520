#pragma once
// A texture project's GPU memory report, in bytes per usage category. The least
// the mesh code fills in until the texture project model brings the full report.

#include "rux/src/Buffer.h"

#include <cstdint>
#include <unordered_set>

namespace qorv {

class ProjectVRAMDetails {
public:
    static constexpr uint32_t kCategories = 32;
    static constexpr uint32_t kCategorySparseMesh = 11;

    // Adds a valid buffer's size under `category`; false (nothing added) for an
    // invalid buffer, a category out of range, or a buffer counted before unless
    // skipDuplicateCheck is set.
    bool countBuffer(const rux::Buffer& buffer, uint32_t category, bool skipDuplicateCheck)
    {
        if (category >= kCategories || !buffer.valid(false))
            return false;
        if (!mCounted.insert(buffer.getHandle()).second && !skipDuplicateCheck)
            return false;
        categoryBytes[category] += buffer.getDesc().size;
        totalBytes += buffer.getDesc().size;
        return true;
    }

    uint64_t categoryBytes[kCategories] = {};
    uint64_t totalBytes = 0;

private:
    std::unordered_set<const void*> mCounted;  // native handles
};

}  // namespace qorv
