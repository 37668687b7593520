#pragma once

// Level histograms of textures, counted on the GPU, and the process-wide cache of
// texture means the material surface balances fills with. Main thread (device calls).

#include "core/Vector.h"

#include <cstdint>
#include <memory>
#include <string>

namespace rux {
class Texture;
}

namespace qorv {

class Material;
class TextureResource;

class Histogram {
public:
    static constexpr uint32_t kBinCount = 1024;  // 256 levels each of red, green, blue, alpha
    static constexpr uint64_t kHashBasis = 0xcbf29ce484222325ull;

    Histogram() = default;
    Histogram(const Histogram& other) { *this = other; }
    Histogram& operator=(const Histogram& other);

    // Count 0, the given mean, no bins, hash reset.
    void clear(float r = 1.0f, float g = 1.0f, float b = 1.0f, float a = 0.0f);
    // Counts the texture's levels (inside the mask when one is given; the mean is then
    // divided by `scale`, the covered fraction). False, with count 0 and mean 0, for a
    // missing or invalid texture or when the GPU work cannot be set up or read back.
    bool build(const rux::Texture* texture, const rux::Texture* mask = nullptr, float scale = 0.0f);

    uint32_t pixelCount = 0;
    vec4 mean{1.0f, 1.0f, 1.0f, 0.0f};
    std::unique_ptr<uint32_t[]> bins;  // kBinCount counts, or none
    uint64_t hash = kHashBasis;
};

class HistogramDB {
public:
    // The mean colour of a texture, cached by path until its sRGB choice or file time
    // changes; one- and two-channel formats give (red, red, red, 1). (0, 0, 0, 0) for null.
    static vec4 getHistogramMean(TextureResource* texture);
    static void populateHistogramMean(const std::string& path, bool sRGB, int64_t modificationTime, const vec4& mean);
    // The means of material channels, which a library above renders: the key is FNV-1
    // from the seed (the caller folds the material's identity into it) over the channel's
    // four bytes, then one more multiply and an exclusive-or with the switch.
    static uint64_t materialChannelKey(uint32_t channel, bool projectSwitch, uint64_t seed);
    static bool findMaterialChannelMean(uint64_t key, vec4& mean);
    static void storeMaterialChannelMean(uint64_t key, const vec4& mean);
    // Draws one material channel (switch as given) over the whole target; false when it
    // cannot.
    using MaterialChannelRenderer = bool (*)(const Material* material, uint32_t channel, bool projectSwitch,
                                             TextureResource* target);
    // The library that draws surfaces installs its renderer at start-up.
    static void setMaterialChannelRenderer(MaterialChannelRenderer renderer);
    // The mean colour of a material channel: cached under materialChannelKey (the seed
    // carries the material's identity), else drawn into a 512 x 512 target kept until
    // clear and counted. (1, 1, 1, 0), not cached, without a material, a renderer or a
    // device; a draw that fails is cached as that too, so it is not retried per frame.
    static vec4 getHistogramMean(const Material* material, uint32_t channel, bool projectSwitch, uint64_t seed);
    // The material-channel target, null until a mean was drawn (for tests).
    static TextureResource* materialTarget();
    // Empties both caches (every new or loaded scene) and drops the counting shader.
    static void clear();
    // Histograms built since start (for tests and benchmarks).
    static uint32_t buildCount();
};

}  // namespace qorv
