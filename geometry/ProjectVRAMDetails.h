#pragma once
// A texture project's GPU memory report: bytes per usage category, the total and a
// peak figure. Each texture or buffer is counted once unless asked to count it again;
// the report holds no references, so it must not outlive what was counted into it.

#include "rux/src/Buffer.h"
#include "rux/src/Texture.h"

#include <cstdint>
#include <string>
#include <unordered_set>

namespace qorv {

class ProjectVRAMDetails {
public:
    // Usage categories 0 to 15; getUsageName gives their texts.
    static constexpr uint32_t kCategories = 16;
    static constexpr uint32_t kCategoryInputMaps = 2;
    static constexpr uint32_t kCategoryLayerCache = 9;
    static constexpr uint32_t kCategorySparseMesh = 11;
    static constexpr uint32_t kCategoryOther = 15;

    // "Texture Refs", "Material Refs", ... "Other"; "Unknown" outside 0 to 15.
    static const char* getUsageName(uint32_t category);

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
    // The same for a texture (its memory size); null counts nothing.
    bool countTexture(const rux::Texture* texture, uint32_t category, bool countAgain);

    // One line per category with its megabytes, then the total and the peak.
    std::string toString() const;

    uint64_t categoryBytes[kCategories] = {};
    uint64_t totalBytes = 0;
    // Peak figure, set by whoever fills the report.
    uint64_t maxBytes = 0;

private:
    std::unordered_set<const void*> mCounted;  // native handles
    std::unordered_set<const void*> mCountedTextures;
};

}  // namespace qorv
