// Blend-shape channels weighting their in-between targets, and the shaped positions.
#include "anim/ImportedAnimationSet.h"

#include <algorithm>
#include <cmath>

namespace qorv {

std::vector<std::pair<uint32_t, double>>
AnimationDeformerBlendShapes::channelTargetFractions(const ImportededBlendShapeChannel& channel, double w)
{
    std::vector<std::pair<uint32_t, double>> out;
    const std::vector<double>& full = channel.fullWeights;
    const size_t n = std::min(full.size(), channel.targets.size());
    if (!(w > 0) || !std::isfinite(w) || n == 0)
        return out;
    // Weights that do not rise leave no segment to place w in.
    for (size_t i = 0; i < n; ++i)
        if (!(full[i] > 0) || !std::isfinite(full[i]) || (i > 0 && !(full[i] > full[i - 1])))
            return out;
    if (w <= full[0]) {
        out.emplace_back(channel.targets[0], w / full[0]);
        return out;
    }
    if (w >= full[n - 1]) {
        out.emplace_back(channel.targets[n - 1], w / full[n - 1]);
        return out;
    }
    size_t i = 0;
    while (i + 1 < n && !(full[i] <= w && w < full[i + 1]))
        ++i;
    const double t = (w - full[i]) / (full[i + 1] - full[i]);
    out.emplace_back(channel.targets[i], 1.0 - t);
    out.emplace_back(channel.targets[i + 1], t);
    return out;
}

bool AnimationDeformerBlendShapes::shapePositions(uint32_t take, double frame, const float* base, float* positions,
                                                  uint32_t vertexCount) const
{
    if (take >= animations.size() || !base || !positions)
        return false;
    std::copy_n(base, size_t(vertexCount) * 3, positions);
    for (const ImportededBlendShapeChannel& channel : animations[take].channels) {
        const double w = channel.weight.valueAtFrame(frame, 0.0);
        for (const auto& [index, fraction] : channelTargetFractions(channel, w)) {
            if (index >= targets.size())
                continue;
            const ImportedTargetBlendShape& target = targets[index];
            const size_t count = std::min(target.vertices.size(), target.positions.size() / 3);
            // Each in-between target adds its own offset, so a vertex in both targets of
            // a pair keeps what earlier channels did to it.
            for (size_t k = 0; k < count; ++k) {
                const uint32_t v = target.vertices[k];
                if (v >= vertexCount)
                    continue;
                for (int r = 0; r < 3; ++r)
                    positions[size_t(v) * 3 + r] +=
                        float((double(target.positions[k * 3 + r]) - double(base[size_t(v) * 3 + r])) * fraction);
            }
        }
    }
    return true;
}

std::vector<uint32_t> AnimationDeformerBlendShapes::getAffectedVertices() const
{
    std::vector<uint32_t> out;
    // Without a channel in any take nothing ever weighs a target in: nothing moves.
    if (std::none_of(animations.begin(), animations.end(),
                     [](const ImportededBlendShapeAnimation& take) { return !take.channels.empty(); }))
        return out;
    for (const ImportedTargetBlendShape& target : targets) {
        const size_t count = std::min(target.vertices.size(), target.positions.size() / 3);
        for (size_t k = 0; k < count; ++k) {
            const uint32_t v = target.vertices[k];
            if (v >= vertexCount)
                continue;
            // Targets may list vertices they leave where they are.
            const bool known = restPositions.size() >= size_t(vertexCount) * 3;
            bool moves = !known;
            for (int r = 0; r < 3 && !moves; ++r)
                moves = target.positions[k * 3 + r] != restPositions[size_t(v) * 3 + r];
            if (moves)
                out.push_back(v);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace qorv
