#include "rux/src/Mat.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rux/src/GpuTestSupport.h"

namespace rux {
namespace {

class MatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (Mat::matrix_stack* s : Mat::sStackList) {
            s->top = s->matrices;
            *s->top = Mat::matrix_storage();
        }
        Mat::sActiveStack = &Mat::sModelStack;
        Mat::sDirtyFlags = 0;
    }
};

TEST_F(MatTest, LoadsMarkExactlyTheMatricesThatDependOnTheStack)
{
    Mat::setMode(Mat::PROJECTION);
    EXPECT_EQ(2, Mat::getMode());
    Mat::loadOrtho(0, 10, 0, 10, 0, 1, 0);
    EXPECT_EQ(0x4u | 0x10u | 0x20u | 0x80u | 0x100u, Mat::sDirtyFlags);
    Mat::sDirtyFlags = 0;
    Mat::setMode(Mat::MODEL);
    Mat::loadIdentity();
    EXPECT_EQ(0x769u, Mat::sDirtyFlags);
    Mat::getModelViewProj(); // refreshes model-view first
    EXPECT_EQ(0x769u & ~(0x8u | 0x20u), Mat::sDirtyFlags);
}

TEST_F(MatTest, ProjectionsHaveTheirKnownValues)
{
    Mat::setMode(Mat::PROJECTION);
    Mat::loadPerspective(90, 1, 1, 100, 0);
    const float* m = Mat::getProjection();
    EXPECT_NEAR(1.0f, m[0], 1e-6f);
    EXPECT_NEAR(1.0f, m[5], 1e-6f);
    EXPECT_NEAR(-100.0f / 99.0f, m[10], 1e-6f);
    EXPECT_NEAR(-100.0f / 99.0f, m[14], 1e-6f);
    EXPECT_EQ(-1.0f, m[11]);
    EXPECT_EQ(0.0f, m[15]);
    const float unbiased = m[10];
    Mat::loadPerspective(90, 1, 1, 100, 1);
    EXPECT_NEAR(unbiased - 1.52590219e-5f, m[10], 1e-9f);
    Mat::loadPerspectiveInfinite(90, 2, 0.5f, 0);
    EXPECT_NEAR(0.5f, m[0], 1e-6f);
    EXPECT_EQ(-1.0f, m[10]);
    EXPECT_EQ(-0.5f, m[14]);
    Mat::loadOrtho(-2, 2, -1, 1, 0, 10, 0);
    EXPECT_NEAR(0.5f, m[0], 1e-6f);
    EXPECT_NEAR(-0.1f, m[10], 1e-6f);
    EXPECT_EQ(1.0f, m[15]);
}

TEST_F(MatTest, ProductsInversesAndCofactors)
{
    const float a[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 10, 0, 1, 2, 3, 1};
    float out[16];
    Mat::multiply(a, Mat::sIdentity.m, out);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a[i], out[i]);
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    const float rotation[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float inverse[16];
    ASSERT_TRUE(Mat::invertSIMD(rotation, inverse));
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            EXPECT_NEAR(rotation[row * 4 + col], inverse[col * 4 + row], 1e-6f);
    float product[16];
    ASSERT_TRUE(Mat::invert(a, inverse));
    Mat::multiply(a, inverse, product);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(Mat::sIdentity.m[i], product[i], 1e-5f);
    float affine[16];
    Mat::multiply34(a, a, affine);
    Mat::multiply(a, a, product);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], affine[i], 1e-4f);
    // The cofactor matrix is the inverse transpose scaled by the determinant (-3 here).
    float cof[16];
    Mat::cofactor(a, cof);
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            EXPECT_NEAR(inverse[row * 4 + col] * -3.0f, cof[col * 4 + row], 1e-4f);
    const float singular[16] = {};
    EXPECT_FALSE(Mat::invert(singular, inverse));
}

TEST_F(MatTest, StacksPushPopAndRefuseToOverflow)
{
    const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    Mat::load(t);
    Mat::push(t);
    EXPECT_EQ(10.0f, Mat::getModel()[12]);
    Mat::pop();
    EXPECT_EQ(5.0f, Mat::getModel()[12]);
    test::ReportCapture capture;
    Mat::pop();
    EXPECT_TRUE(capture.contains("matrix stack underflow"));
    for (int i = 0; i < 31; ++i)
        Mat::push();
    EXPECT_TRUE(capture.messages.size() == 1u);
    Mat::push();
    EXPECT_TRUE(capture.contains("matrix stack overflow"));
    EXPECT_EQ(31, Mat::sModelStack.depth());
    EXPECT_EQ(5.0f, Mat::getModel()[12]);
    const float* inv = Mat::getInvModel();
    EXPECT_EQ(-5.0f, inv[12]);
}

} // namespace
} // namespace rux
