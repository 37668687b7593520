// The Screen projection's contact frame.
#include "paint/ScreenTrace.h"

#include "paint/StrokePoint.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// Compares one row within 1e-5 and names it in the failure message, since several rows are checked
// in each case.
void expectRow(const SurfaceContact& c, int row, const vec4& want)
{
    const vec4 got = c.frameRow(row);
    EXPECT_NEAR(got.x, want.x, 1e-5f) << "row " << row;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << "row " << row;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << "row " << row;
    EXPECT_NEAR(got.w, want.w, 1e-5f) << "row " << row;
}

TEST(ScreenTraceTest, ScreenSizedBrushesSitAtThePointerInViewUnits)
{
    struct Case {
        float x, y, width, height;
        vec4 origin;
    };
    const Case cases[] = {
        {150, 50, 200, 100, {1.0f, 0.0f, 0, 1}},      // aspect 2 taken out across
        {0, 100, 200, 100, {-2.0f, 1.0f, 0, 1}},      // lower-left corner across, top
        {100, 100, 100, 100, {1.0f, 1.0f, 0, 1}},     // square view
        {10, 10, 0, 0, {0.0f, 0.0f, 0, 1}},           // no view: the centre, no NaN
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << " in " << c.width << " x " << c.height);
        SurfaceContact contact;
        // Row 0 starts out different from the identity's, so the check below fails unless the
        // function writes it.
        contact.setFrameRow(0, vec4(0, 0, 1, 0));
        // The ray and right axis are plain fillers: the screen-sized path does not read them.
        screenTraceFrame(contact, c.x, c.y, c.width, c.height, vec4(0, 0, -1, 0), vec4(1, 0, 0, 0), true);
        expectRow(contact, 0, vec4(1, 0, 0, 0));
        expectRow(contact, 1, vec4(0, 1, 0, 0));
        expectRow(contact, 2, vec4(0, 0, 1, 0));
        expectRow(contact, 3, c.origin);
    }
}

TEST(ScreenTraceTest, ObjectSizedBrushesFaceTheViewerAndKeepTheCastsOrigin)
{
    struct Case {
        const char* what;
        vec4 ray, right;
        vec4 u, v, n;
    };
    // Both parts of a unit vector halfway between +x and +z. In the third case n = (0, 0, 1), so n
    // x r = (0, h, 0) becomes v = (0, 1, 0), and v x n gives u = (1, 0, 0): the lean is gone.
    const float h = std::sqrt(0.5f);
    // The first ray has length 2 yet the normal expected is unit, while its w of 2.5 is only
    // negated, not divided by that length. The second has length 3 and turns the normal to -x.
    const Case cases[] = {
        {"looking down -z", {0, 0, -2, 2.5f}, {1, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -2.5f}},
        {"looking along +x", {3, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}},
        {"a right axis not across the ray", {0, 0, -1, 0}, {h, 0, h, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
        {"no ray: zero rows, no NaN", {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SurfaceContact contact;
        // An origin the function could not produce by itself, so finding it again at the end shows
        // that row 3 was left alone.
        contact.setFrameRow(3, vec4(4, 5, 6, 1));
        screenTraceFrame(contact, 10, 10, 100, 100, c.ray, c.right, false);
        expectRow(contact, 0, c.u);
        expectRow(contact, 1, c.v);
        expectRow(contact, 2, c.n);
        expectRow(contact, 3, vec4(4, 5, 6, 1));
    }
}

}  // namespace
}  // namespace qorv
