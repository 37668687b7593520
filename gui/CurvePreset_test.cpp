/*
 * Checks the text form of curves, the identity put in for absent or too short ones, and the size
 * limit on files. Most cases go through CurvePreset::read() and compare handle counts; the last
 * test writes a real file under the home directory and reads it back.
 */
#include "gui/CurvePreset.h"

#include "gui/SplineRead.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qorv {
namespace {

// Stores the handles exactly as given, without computing derivatives, so a test can use a value
// such as 1.2 and see whether it survives the round trip.
Spline curvePresetTestCurve(std::initializer_list<Spline::Handle> handles)
{
    Spline s;
    s.handles.assign(handles.begin(), handles.end());
    return s;
}

TEST(CurvePresetTest, TextFormRoundTrip)
{
    Spline three = curvePresetTestCurve({{0, 0, 0}, {0.5f, 0.6f, 1.2f}, {1, 1, 0}});
    std::ostringstream os;
    writeSplineText(os, three);
    EXPECT_EQ("@Spline h 0 0 0 h 0.5 0.6 1.2 h 1 1 0 @EndSpline", os.str());
    Spline identity;
    CurvePreset::setIdentity(identity);
    std::ostringstream id;
    writeSplineText(id, identity);
    EXPECT_EQ("@Spline h 0 0 0 h 1 1 0 @EndSpline", id.str());

    Spline r = three, g = identity, b = identity, rgb = three;
    const Spline* out[4] = {&r, &g, &b, &rgb};
    const std::string text = CurvePreset::write(out);
    Spline back[4];
    Spline* in[4] = {&back[0], &back[1], &back[2], &back[3]};
    EXPECT_EQ(4, CurvePreset::read(text, in));
    ASSERT_EQ(3u, back[3].handles.size());
    EXPECT_FLOAT_EQ(1.2f, back[3].handles[1].secondDerivative) << "derivatives are read as stored";
    EXPECT_EQ(2u, back[1].handles.size());
}

TEST(CurvePresetTest, MissingChannelsBecomeTheIdentity)
{
    // The two short curves count as found although both targets get the identity, since the count
    // is of keywords. Without an end keyword the second "@Spline" is skipped as a stray word, so
    // its handle joins the first curve: three handles, one curve found.
    const struct {
        const char* name;
        const char* text;
        int found;
        size_t handles[4];
    } cases[] = {
        {"one curve", "@Spline h 0 0.2 0 h 1 0.8 0 h 0.5 0.5 0 @EndSpline\n", 1, {3, 2, 2, 2}},
        {"empty", "", 0, {2, 2, 2, 2}},
        {"a curve of one handle", "@Spline h 0.5 0.5 0 @EndSpline @Spline @EndSpline", 2, {2, 2, 2, 2}},
        {"no end keyword takes the rest", "@Spline h 0 0 0 h 1 1 0 @Spline h 0 1 0", 1, {3, 2, 2, 2}},
        {"stray words", "junk @Spline h 0 0 0 7 h 1 1 0 @EndSpline", 1, {2, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Spline curves[4];
        for (Spline& s : curves)
            s.handles.clear();
        Spline* in[4] = {&curves[0], &curves[1], &curves[2], &curves[3]};
        EXPECT_EQ(c.found, CurvePreset::read(c.text, in));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c.handles[i], curves[i].handles.size()) << i;
            // Every channel evaluates: the identity's middle is its own value.
            if (curves[i].handles.size() == 2 && curves[i].handles[1].x == 1.0f && curves[i].handles[1].y == 1.0f) {
                EXPECT_NEAR(0.25f, curves[i].eval(0.25f), 1e-5);
            }
        }
    }
}

TEST(CurvePresetTest, FilesAboveTheCapAreRefused)
{
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const std::string path = std::string(home) + "/big.lqcurve";
    {
        std::ofstream f(path);
        f << "@Spline h 0 1 0 h 1 0 0 @EndSpline\n";
        // The padding alone equals the cap, so with the curve in front the file is over it. The
        // curve is valid, so a reader that merely cut the file short would change the target.
        f << std::string(size_t(CurvePreset::kMaxFileBytes), ' ');
    }
    Spline kept = curvePresetTestCurve({{0, 0.5f, 0}, {1, 0.5f, 0}});
    // Null entries are allowed: only the red curve is wanted.
    Spline* in[4] = {&kept, nullptr, nullptr, nullptr};
    EXPECT_FALSE(CurvePreset::readFile(path.c_str(), in));
    EXPECT_FLOAT_EQ(0.5f, kept.handles[0].y) << "untouched";
    EXPECT_FALSE(CurvePreset::readFile((std::string(home) + "/missing.lqcurve").c_str(), in));
    {
        // The same curve without the padding is accepted, which shows that size alone caused the
        // refusal. The inner block closes the file before it is read.
        std::ofstream f(path, std::ios::trunc);
        f << "@Spline h 0 1 0 h 1 0 0 @EndSpline\n";
    }
    EXPECT_TRUE(CurvePreset::readFile(path.c_str(), in));
    EXPECT_FLOAT_EQ(1.0f, kept.handles[0].y);
}

}  // namespace
}  // namespace qorv
