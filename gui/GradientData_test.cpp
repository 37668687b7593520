#include "gui/GradientData.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(GradientDataTest, SelectionFollowsInsertsAndDeletes)
{
    GradientData g;
    unsigned index = 7;
    EXPECT_EQ(g.getSelectedColor(index, false), nullptr) << "no stops";
    EXPECT_EQ(index, 7u);
    EXPECT_EQ(g.selectColor(3), nullptr);
    EXPECT_EQ(g.getSelectedUid(), 0);

    g.resetDefaultColors();
    ASSERT_EQ(g.numColors(), 2u);
    EXPECT_EQ(g.getSelectedColor(index, true), g.getColor(0));
    g.insertColor(0.5f, false);
    ASSERT_EQ(g.numColors(), 3u);
    EXPECT_EQ(g.getSelectedColor(index, true), g.getColor(1));
    EXPECT_FLOAT_EQ(g.getColor(1)->color[0], 0.5f) << "linear blend half way";
    g.insertColor(0.25f, true);
    EXPECT_LT(g.getColor(1)->color[0], 0.25f) << "an sRGB blend is darker in linear terms";

    const struct {
        unsigned select;
        unsigned expectedAfter;
    } deletes[] = {{2, 1}, {0, 0}, {9, 0}};
    for (auto d : deletes) {
        g.selectColor(d.select);  // past the end: the last
        const unsigned before = g.numColors();
        g.deleteSelectedColor();
        EXPECT_EQ(g.numColors(), before - 1);
        g.getSelectedColor(index, true);
        EXPECT_EQ(index, d.expectedAfter) << d.select;
    }
    EXPECT_EQ(g.getColor(9), nullptr);
}

TEST(GradientDataTest, SpacingSortingAndCopies)
{
    GradientData g;
    g.addColor(0.0f, vec4(0, 0, 0, 1));
    g.addColor(0.9f, vec4(1, 0, 0, 1));
    g.addColor(0.6f, vec4(0, 1, 0, 1));
    EXPECT_FALSE(g.isSequential());
    g.sortColors();
    EXPECT_TRUE(g.isSequential());
    EXPECT_EQ(g.getColor(1)->color[1], 1.0f);
    g.normalizeColorSpacing();
    EXPECT_FLOAT_EQ(g.getColor(1)->position, 0.5f);
    EXPECT_FLOAT_EQ(g.getColor(2)->weightPosition, 0.75f);

    g.keepOrder = true;
    g.getColor(1)->position = 2.0f;
    g.validateColorChange(1, false);
    EXPECT_LT(g.getColor(1)->position, g.getColor(2)->position) << "kept between its neighbours";
    g.getColor(1)->position = 0.5f;
    g.validateColorChange(1, false);
    g.getColor(2)->weightPosition = 0.9f;
    g.validateColorChange(2, true);
    EXPECT_FLOAT_EQ(g.getColor(2)->weightFraction, 0.8f);
    g.getColor(2)->weightPosition = 7.0f;
    g.validateColorChange(2, true);
    EXPECT_FLOAT_EQ(g.getColor(2)->weightFraction, 1.0f) << "the weight stays inside the gap";

    GradientData copy;
    copy.cloneFrom(g);
    EXPECT_EQ(copy.numColors(), 3u);
    EXPECT_EQ(copy.getSelectedUid(), g.getSelectedUid());
    copy.validateCurrentTexture();
    ASSERT_EQ(copy.getLinearTable().size(), size_t(GradientData::kTableSize));
    EXPECT_EQ(copy.getLinearTable().front().x, 0.0f);
    EXPECT_EQ(copy.getLinearTable().back().x, 1.0f);
    unsigned index = 0;
    GradientData other;
    other.addColor(0, vec4());
    other.selectColor(0);
    other.deleteSelectedColor();
    EXPECT_EQ(other.getSelectedColor(index, true), nullptr);
}

}  // namespace
}  // namespace qorv
