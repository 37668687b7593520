/*
 * Fills in missing second colours of border texels and reduces the texels to the size the layers
 * are painted at. repairGradientTexelColors rewrites raw word pairs and may move colours between
 * the two palettes; reduce unpacks such pairs, gathers them into coarser texels and leaves the
 * result in downscaled, with ambiguous matching it index for index. The map and target sizes must
 * be set before reduce, which derives the scales from them. upload copies downscaled to the
 * device, so it has to run again after each reduce.
 */
#include "effects/ColorMaskBorderTexels.h"

#include "image/ColorSpace.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace qorv {

// The lists can survive a reset but the buffer can't: after reset(false) the device has no copy
// until upload runs again. The scales become 1, not 0, so they stay usable as divisors.
void GradientTexels::reset(bool clearLists)
{
    if (clearLists) {
        downscaled.clear();
        full.clear();
        ambiguous.clear();
    }
    mapWidth = mapHeight = targetWidth = targetHeight = 1;
    downscaledWidth = downscaledHeight = scaleX = scaleY = 1;
    buffer = rux::Buffer();
}

bool GradientTexels::upload()
{
    buffer = rux::Buffer();
    if (downscaled.empty())
        return true;
    // The list is handed over as raw memory, so a texel must be exactly its two 32-bit words.
    static_assert(sizeof(GradientTexel) == 8);
    rux::BufferDesc desc;
    desc.data = downscaled.data();
    desc.size = downscaled.size() * sizeof(GradientTexel);
    desc.shaderStride = 4;
    desc.type = rux::BUFFER_LOAD_STORE_RAW;
    return buffer.create(desc);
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
    // The division rounds down, so the reduced size can exceed the target: a map of 1000 with a
    // target of 600 gets scale 1 and stays at 1000.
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
            // Row-major number of the reduced texel: at scale 4 and reduced width 1024, map texel
            // (5, 9) falls into (1, 2), key 2 * 1024 + 1 = 2049.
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
            // The strict comparison keeps the first met colour on a tie. Texels (3, 2), (2, 4),
            // (2, 3) count colour 3 twice, 2 three times and 4 once, so best is 2 and next becomes
            // 3.
            size_t best = 0;
            for (size_t i = 1; i < counts.size(); ++i)
                if (counts[i].second > counts[best].second)
                    best = i;
            // While next equals best no runner-up is found yet; with a single colour it stays so,
            // and the texel gets that colour twice.
            size_t next = best;
            for (size_t i = 0; i < counts.size(); ++i)
                if (i != best && (next == best || counts[i].second > counts[next].second))
                    next = i;
            const GradientTexel& head = bucket.front();
            downscaled.push_back(GradientTexel::make(head.x() / scaleX, head.y() / scaleY, counts[best].first,
                                                     counts[next].first));
            // head refers into the bucket, so the bucket may be moved only after the texel above
            // is made. The empty list keeps the two vectors parallel.
            ambiguous.push_back(counts.size() > 2 ? std::move(bucket) : std::vector<GradientTexel>());
        }
    } else {
        downscaled = input;
        ambiguous.assign(input.size(), std::vector<GradientTexel>());
    }
    full = std::move(input);
}

namespace {

vec4 borderEncoded(const vec4& c, bool sRGB)
{
    if (!sRGB)
        return c;
    float rgb[3] = {c.x, c.y, c.z};
    ColorSpace::linearTosRGB(rgb, rgb);
    return vec4(rgb[0], rgb[1], rgb[2], c.w);
}

int32_t borderQuantise(float v) { return int32_t(std::floor(v * 255.0f + 0.5f)); }

// The largest 8-bit channel difference between t and its best blend k a + (1 - k) c.
int32_t borderBlendError(const vec4& t, const vec4& a, const vec4& c)
{
    // Each channel in which a and c differ proposes a k, and the one with the smallest summed
    // error wins. For t (0.5, 0, 0.5), a red and c blue, the red channel proposes 0.5, an exact
    // fit with result 0. If a equals c, k stays 0 and the result is t's distance from c.
    const float ta[3] = {t.x, t.y, t.z}, aa[3] = {a.x, a.y, a.z}, ca[3] = {c.x, c.y, c.z};
    float k = 0.0f, bestSum = 999.0f;
    for (int ch = 0; ch < 3; ++ch) {
        if ((aa[ch] == 0.0f && ca[ch] == 0.0f) || aa[ch] == ca[ch])
            continue;
        const float candidate = std::fabs((ta[ch] - ca[ch]) / (aa[ch] - ca[ch]));
        float sum = 0.0f;
        for (int j = 0; j < 3; ++j)
            sum += std::fabs(candidate * aa[j] + (1.0f - candidate) * ca[j] - ta[j]);
        if (sum < bestSum) {
            bestSum = sum;
            k = candidate;
        }
    }
    int32_t worst = 0;
    for (int ch = 0; ch < 3; ++ch)
        worst = std::max(worst, std::abs(borderQuantise(ta[ch]) - borderQuantise(k * aa[ch] + (1.0f - k) * ca[ch])));
    return worst;
}

} // namespace

void repairGradientTexelColors(std::vector<uint32_t>& words, uint32_t mapWidth, uint32_t mapHeight,
                               const Function<vec4(uint32_t x, uint32_t y)>& sample, bool mapSRGB,
                               std::vector<BorderPaletteColor>& primary, std::vector<BorderPaletteColor>& minor)
{
    if (!sample || mapWidth == 0 || mapHeight == 0)
        return;
    // The texels lacking a second colour, by map position (the word index of each).
    std::unordered_map<uint64_t, size_t> lacking;
    // Groups start in input order, because a promotion changes the palettes for later groups and
    // the order of a hash map is unspecified.
    std::vector<uint64_t> order;
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
        const GradientTexel t{words[i], words[i + 1]};
        const bool missing = t.second() == GradientTexel::kNoColor ||
                             (t.first() == t.second() && t.first() != GradientTexel::kNoColor);
        // A position outside the map would alias another key: in a map 64 wide, (64, 0) gives the
        // key of (0, 1).
        if (!missing || t.x() >= mapWidth || t.y() >= mapHeight)
            continue;
        const uint64_t key = uint64_t(t.y()) * mapWidth + t.x();
        if (lacking.emplace(key, i).second)
            order.push_back(key);
    }
    std::unordered_map<uint64_t, bool> grouped;
    for (uint64_t start : order) {
        if (grouped[start])
            continue;
        // One 8-connected group, grown from `start`.
        std::vector<uint64_t> group = {start};
        grouped[start] = true;
        // The group grows while it is walked, hence the index and the size read anew. Marking
        // texels on insertion keeps them from being added twice.
        for (size_t g = 0; g < group.size(); ++g) {
            const int64_t x = int64_t(group[g] % mapWidth), y = int64_t(group[g] / mapWidth);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int64_t nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= int64_t(mapWidth) || ny >= int64_t(mapHeight))
                        continue;
                    const uint64_t key = uint64_t(ny) * mapWidth + uint64_t(nx);
                    if (lacking.count(key) && !grouped[key]) {
                        grouped[key] = true;
                        group.push_back(key);
                    }
                }
        }
        // Its first colours must agree.
        int32_t first = -1;
        bool agree = true;
        for (uint64_t key : group) {
            const uint16_t f = GradientTexel{words[lacking[key]], words[lacking[key] + 1]}.first();
            // A texel without a first colour has no vote, but receives the group's first colour
            // when the words are written.
            if (f == GradientTexel::kNoColor)
                continue;
            if (first >= 0 && f != uint16_t(first))
                agree = false;
            first = f;
        }
        if (!agree || first < 0 || size_t(first) >= primary.size())
            continue;
        const vec4 a = borderEncoded(primary[size_t(first)].color, mapSRGB);
        auto fitError = [&](const vec4& candidate) {
            const vec4 c = borderEncoded(candidate, mapSRGB);
            int32_t worst = 0;
            for (uint64_t key : group) {
                const vec4 t = sample(uint32_t(key % mapWidth), uint32_t(key / mapWidth));
                worst = std::max(worst, borderBlendError(t, a, c));
            }
            return worst;
        };
        int32_t best = 99999;
        int32_t bestIndex = -1;
        bool bestMinorList = false;
        // The group's own first colour competes too, and if it wins, second equals first. Ties
        // keep the earlier candidate, so a minor colour needs a strictly smaller error than every
        // primary one.
        for (size_t i = 0; i < primary.size(); ++i)
            if (const int32_t e = fitError(primary[i].color); e < best) {
                best = e;
                bestIndex = int32_t(i);
            }
        for (size_t i = 0; i < minor.size(); ++i)
            if (const int32_t e = fitError(minor[i].color); e < best) {
                best = e;
                bestIndex = int32_t(i);
                bestMinorList = true;
            }
        if (bestIndex < 0)
            continue;
        uint16_t second = 0;
        // Only the overall winner is held against its limit; no runner-up replaces it. An error of
        // 12 fails for an original primary colour but passes for a minor or promoted one.
        if (bestMinorList) {
            if (best >= 30)
                continue;
            // Appending leaves existing primary indices valid, so words already written keep their
            // meaning, and later groups can pick the promoted colour. The copy comes before the
            // erase, which shifts later minor entries.
            primary.push_back(minor[size_t(bestIndex)]);
            primary.back().minor = true;
            minor.erase(minor.begin() + bestIndex);
            second = uint16_t(primary.size() - 1);
        } else {
            if (best >= (primary[size_t(bestIndex)].minor ? 30 : 10))
                continue;
            second = uint16_t(bestIndex);
        }
        for (uint64_t key : group)
            words[lacking[key] + 1] = uint32_t(uint16_t(first)) | (uint32_t(second) << 16);
    }
}

} // namespace qorv
