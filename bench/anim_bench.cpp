// Key frame evaluation at the scale of a busy scene: 1,000 objects with nine transform
// channels of 200 spline keys each, evaluated once per tick. Playing moves forward a
// little every tick, so the search hint finds the segment at once; random jumps (a
// scrubbed ruler) restart the search. A binary search over the same keys is the
// reference a hint-less lookup would cost.

#include "anim/KeyFrameSequence.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kAnimBenchChannels = 1000 * 9;
constexpr uint32_t kAnimBenchKeys = 200;
constexpr uint32_t kAnimBenchKeySpacing = 5;  // frames between keys: 1,000 frames in all

std::vector<qorv::KeyFrameSequence> makeAnimBenchChannels()
{
    std::vector<qorv::KeyFrameSequence> channels(kAnimBenchChannels);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    for (qorv::KeyFrameSequence& channel : channels)
        for (uint32_t k = 0; k < kAnimBenchKeys; ++k)
            channel.setValueAtFrameIndex(value(rng), k * kAnimBenchKeySpacing,
                                         qorv::KeyFrameInterpolationStyle::Spline);
    return channels;
}

// The frame positions of successive ticks: forward at half a frame per tick, or random.
std::vector<float> makeAnimBenchPositions(bool jumps)
{
    std::vector<float> positions(4096);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> anywhere(0.0f, float(kAnimBenchKeys * kAnimBenchKeySpacing));
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = jumps ? anywhere(rng) : std::fmod(float(i) * 0.5f, float(kAnimBenchKeys * kAnimBenchKeySpacing));
    return positions;
}

void evaluateAnimBenchTicks(benchmark::State& state, bool jumps)
{
    std::vector<qorv::KeyFrameSequence> channels = makeAnimBenchChannels();
    const std::vector<float> positions = makeAnimBenchPositions(jumps);
    size_t tick = 0;
    for (auto _ : state) {
        const float position = positions[tick++ % positions.size()];
        double sum = 0.0;
        for (qorv::KeyFrameSequence& channel : channels) {
            double value = 0.0;
            channel.evaluateKeyFramesAtFramePercent(position, &value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("one tick of 9,000 channels");
}

void BM_AnimKeysPlaying(benchmark::State& state) { evaluateAnimBenchTicks(state, false); }
void BM_AnimKeysRandomJumps(benchmark::State& state) { evaluateAnimBenchTicks(state, true); }

// The reference: the segment by binary search, then the same curve.
void BM_AnimKeysBinarySearch(benchmark::State& state)
{
    const std::vector<qorv::KeyFrameSequence> channels = makeAnimBenchChannels();
    const std::vector<float> positions = makeAnimBenchPositions(true);
    size_t tick = 0;
    for (auto _ : state) {
        const float position = positions[tick++ % positions.size()];
        double sum = 0.0;
        for (const qorv::KeyFrameSequence& channel : channels) {
            const std::vector<qorv::KeyFrame>& keys = channel.keys();
            auto right = std::upper_bound(keys.begin(), keys.end(), position,
                                          [](float x, const qorv::KeyFrame& key) { return x < float(key.frame); });
            if (right == keys.begin() || right == keys.end()) {
                sum += right == keys.end() ? keys.back().value : keys.front().value;
                continue;
            }
            const size_t i = size_t(right - keys.begin());
            const qorv::KeyFrame& previous = i >= 2 ? keys[i - 2] : keys[i - 1];
            const qorv::KeyFrame& next = i + 1 < keys.size() ? keys[i + 1] : keys[i];
            sum += qorv::KeyFrameSequence::evaluateCurve(position, previous, keys[i - 1], keys[i], next);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("one tick of 9,000 channels");
}

}  // namespace

BENCHMARK(BM_AnimKeysPlaying)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimKeysRandomJumps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimKeysBinarySearch)->Unit(benchmark::kMicrosecond);
