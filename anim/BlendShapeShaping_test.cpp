#include "anim/ImportedAnimationSet.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

ImportededBlendShapeChannel blendShapeTestChannel(std::vector<uint32_t> targets, std::vector<double> full, double w)
{
    ImportededBlendShapeChannel channel;
    channel.targets = std::move(targets);
    channel.fullWeights = std::move(full);
    channel.targetCount = uint32_t(channel.targets.size());
    channel.weight.setValueAtFrameIndex(w, 0, KeyFrameSequence::Linear);
    return channel;
}

TEST(BlendShapeShaping, InBetweenFractions)
{
    using Fractions = std::vector<std::pair<uint32_t, double>>;
    const struct {
        std::vector<double> full;
        double w;
        Fractions expected;
    } cases[] = {
        {{100}, 50, {{1, 0.5}}},
        {{100}, 150, {{1, 1.5}}},
        {{50, 100}, 62.5, {{1, 0.75}, {2, 0.25}}},
        {{25, 50, 100}, 50, {{2, 1.0}, {3, 0.0}}},
        {{25, 50, 100}, 25, {{1, 1.0}}},
        {{50, 100}, 0, {}},
        {{50, 100}, -5, {}},
        {{100, 50}, 75, {}},  // not rising
        {{0, 50}, 25, {}},    // not positive
        {{}, 25, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.full.size() << " targets, w " << c.w);
        std::vector<uint32_t> targets;
        for (uint32_t i = 0; i < c.full.size(); ++i)
            targets.push_back(i + 1);
        const Fractions got =
            AnimationDeformerBlendShapes::channelTargetFractions(blendShapeTestChannel(targets, c.full, c.w), c.w);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.expected[i].first);
            EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-12);
        }
    }
}

// Targets at 50 and 100 at influence 62.5; vertex 0 in both, 1 in the 50 one only, 2 in the
// 100 one only, 3 moved by an earlier channel and then by the pair: its first offset stays.
TEST(BlendShapeShaping, InBetweenTargetsAddTheirOffsets)
{
    AnimationDeformerBlendShapes deformer;
    deformer.vertexCount = 4;
    deformer.targets.resize(4);  // 0: the empty base entry
    deformer.targets[1] = {{0, 1, 3, 9}, {4, 0, 0, 0, 4, 0, 0, 0, 4, 7, 7, 7}};  // the 50 target; 9 is no vertex
    deformer.targets[2] = {{0, 2, 3}, {8, 0, 0, 0, 0, 8, 0, 0, 8}};              // the 100 target
    deformer.targets[3] = {{3}, {0, 2, 0}};                                      // the earlier channel's
    deformer.animations.resize(1);
    deformer.animations[0].channels.push_back(blendShapeTestChannel({3}, {100}, 100));
    deformer.animations[0].channels.push_back(blendShapeTestChannel({1, 2}, {50, 100}, 62.5));
    deformer.animations[0].channels.push_back(blendShapeTestChannel({17}, {100}, 100));  // no such target
    const float base[12] = {};
    float shaped[12];
    ASSERT_TRUE(deformer.shapePositions(0, 0, base, shaped, 4));
    const float expected[12] = {3 + 2, 0, 0, 0, 3, 0, 0, 0, 2, 0, 2, 3 + 2};
    for (int k = 0; k < 12; ++k)
        EXPECT_NEAR(shaped[k], expected[k], 1e-6) << "vertex " << k / 3 << " axis " << k % 3;
    EXPECT_FALSE(deformer.shapePositions(1, 0, base, shaped, 4));
}

// The vertices a deformer may move: those its targets move from the rest positions
// (every listed one when the rest positions are shared from the skin), ascending, once,
// below the vertex count; none while no take has a channel.
TEST(BlendShapeShaping, AffectedVerticesAreTheMovedOnesWhileAChannelExists)
{
    AnimationDeformerBlendShapes deformer;
    deformer.vertexCount = 5;
    deformer.restPositions = std::vector<float>(15, 0.0f);
    deformer.targets.resize(3);
    deformer.targets[1] = {{4, 1, 2}, {1, 0, 0, 0, 1, 0, 0, 0, 0}};  // 2 stays where it is
    deformer.targets[2] = {{1, 3, 7}, {0, 0, 1, 0, 0, 1, 0, 0, 1}};  // 7 is no vertex
    const struct {
        const char* what;
        size_t channels;
        bool shared;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"no channel", 0, false, {}},
        {"a channel", 1, false, {1, 3, 4}},
        {"rest positions shared", 1, true, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        deformer.animations.assign(2, {});
        for (size_t i = 0; i < c.channels; ++i)
            deformer.animations[1].channels.push_back(blendShapeTestChannel({1}, {100}, 50));
        deformer.restPositions = c.shared ? std::vector<float>() : std::vector<float>(15, 0.0f);
        EXPECT_EQ(deformer.getAffectedVertices(), c.expected);
    }
}

}  // namespace
}  // namespace qorv
