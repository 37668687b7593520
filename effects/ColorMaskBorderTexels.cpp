#include "effects/ColorMaskBorderTexels.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace qorv {

void GradientTexels::reset(bool clearLists)
{
    if (clearLists) {
        downscaled.clear();
        full.clear();
        ambiguous.clear();
    }
    mapWidth = mapHeight = targetWidth = targetHeight = 1;
    downscaledWidth = downscaledHeight = scaleX = scaleY = 1;
}

void GradientTexels::reduce(const std::vector<uint32_t>& words, uint32_t loadedWidth, uint32_t loadedHeight)
{
    std::vector<GradientTexel> input;
    input.reserve(words.size() / 2);
    for (size_t i = 0; i + 1 < words.size(); i += 2)
        input.push_back({words[i], words[i + 1]});

    // A zero target or loaded size would divide by zero: it counts as 1.
    const uint32_t spanX = std::max(1u, std::min(targetWidth, loadedWidth));
    const uint32_t spanY = std::max(1u, std::min(targetHeight, loadedHeight));
    scaleX = std::max(1u, mapWidth / spanX);
    scaleY = std::max(1u, mapHeight / spanY);
    downscaledWidth = std::max(1u, mapWidth / scaleX);
    downscaledHeight = std::max(1u, mapHeight / scaleY);

    downscaled.clear();
    ambiguous.clear();
    if (scaleX >= 2 || scaleY >= 2) {
        // Buckets in the order their first texel comes.
        std::unordered_map<uint64_t, size_t> bucketOf;
        std::vector<std::vector<GradientTexel>> buckets;
        for (const GradientTexel& t : input) {
            if (t.first() == GradientTexel::kNoColor || t.second() == GradientTexel::kNoColor)
                continue;
            const uint64_t key = uint64_t(t.y() / scaleY) * downscaledWidth + t.x() / scaleX;
            const auto [found, added] = bucketOf.emplace(key, buckets.size());
            if (added)
                buckets.emplace_back();
            buckets[found->second].push_back(t);
        }
        for (std::vector<GradientTexel>& bucket : buckets) {
            // Colour indices by first occurrence, with their counts over both fields.
            std::vector<std::pair<uint16_t, uint32_t>> counts;
            auto count = [&counts](uint16_t c) {
                for (auto& entry : counts)
                    if (entry.first == c) {
                        ++entry.second;
                        return;
                    }
                counts.emplace_back(c, 1u);
            };
            for (const GradientTexel& t : bucket) {
                count(t.first());
                count(t.second());
            }
            size_t best = 0;
            for (size_t i = 1; i < counts.size(); ++i)
                if (counts[i].second > counts[best].second)
                    best = i;
            size_t next = best;
            for (size_t i = 0; i < counts.size(); ++i)
                if (i != best && (next == best || counts[i].second > counts[next].second))
                    next = i;
            const GradientTexel& head = bucket.front();
            downscaled.push_back(GradientTexel::make(head.x() / scaleX, head.y() / scaleY, counts[best].first,
                                                     counts[next].first));
            ambiguous.push_back(counts.size() > 2 ? std::move(bucket) : std::vector<GradientTexel>());
        }
    } else {
        downscaled = input;
        ambiguous.assign(input.size(), std::vector<GradientTexel>());
    }
    full = std::move(input);
}

} // namespace qorv
