// On the device: the generated fill program covers exactly what the spline's own inside
// tests and hierarchy say, away from the edges, and fills the areas the shapes enclose.
#include "spline/tools/SplineFill.h"

#include "app/Preferences.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"
#include "spline/SplineBase.h"
#include "spline/tools/ProjectedSpline.h"
#include "spline/tools/SplineCanvasMapping.h"
#include "spline/tools/SplineDelegateTestSupport.h"
#include "spline/tools/VPToolSpline.h"
#include "texproject/LayerPainterSurface.h"
#include "viewport/ViewportCanvas.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

using SplineFillGpuTest = rux::test::GpuTest;

// Side of the square target in pixels. The render targets, the read-back buffers and the pixel
// lookups all use it, so one pixel is 1/128 of the plane in the tests where the view spans 0 to 1.
constexpr uint32_t kFillSize = 128;

// The hierarchy expression evaluated on the CPU: numbers, val[i], saturate( ),
// + - * (the usual precedence) and parentheses.
struct SplineFillExpression {
    // Both members are references, so the string and the values must outlive the evaluator. The
    // methods share the cursor `at`, which moves forward as text is consumed; an object therefore
    // evaluates its text once.
    const std::string& text;
    const std::vector<float>& val;
    size_t at = 0;

    void skip()
    {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
    }
    // Consumes `word` only on a match. A failed call skips white space at most, so callers can try
    // alternatives in turn. Near the end of the text, compare() sees a shorter remainder and
    // reports a mismatch.
    bool take(const char* word)
    {
        skip();
        const size_t n = std::strlen(word);
        if (text.compare(at, n, word) != 0)
            return false;
        at += n;
        return true;
    }
    // Reads one operand: a bracketed expression, a shape value or a number. Brackets recurse into
    // sum(), which restarts at the lowest precedence.
    float primary()
    {
        if (take("saturate(") || take("(")) {
            // Both openers end in "(", so the nine characters just consumed are looked at again to
            // tell them apart. This has to happen before sum() moves the cursor. With a bracket
            // value of 2, "saturate(" gives 1 and a plain "(" gives 2.
            const bool clampIt = text[at - 1] == '(' && at >= 9 && text.compare(at - 9, 9, "saturate(") == 0;
            const float v = sum();
            take(")");
            return clampIt ? std::fmin(std::fmax(v, 0.0f), 1.0f) : v;
        }
        if (take("val[")) {
            const long i = std::strtol(text.c_str() + at, nullptr, 10);
            // strtol does not move the cursor, so it is set past the closing bracket by hand:
            // "val[12]" yields index 12 and leaves `at` on the character after "]".
            at = text.find(']', at) + 1;
            return val[size_t(i)];
        }
        skip();
        char* end = nullptr;
        const float v = std::strtof(text.c_str() + at, &end);
        // strtof reports where the number ended, and the cursor continues there. In "1 - 2" it
        // stops after the 1, which leaves the minus for sum().
        at = size_t(end - text.c_str());
        return v;
    }
    // Binds tighter than sum() because sum() takes whole products as its terms. In "1 - 2 * 3"
    // sum() reads 1, then subtracts the product 6 and returns -5.
    float product()
    {
        float v = primary();
        while (take("*"))
            v *= primary();
        return v;
    }
    float sum()
    {
        float v = product();
        // Folding from the left makes "3 - 2 - 1" equal 0 rather than 2. The loop ends at the
        // first character that is neither plus nor minus, such as the ")" that primary() then
        // takes.
        for (;;) {
            if (take("+"))
                v += product();
            else if (take("-"))
                v -= product();
            else
                return v;
        }
    }
};

// Expected coverage at one plane position. The spline's inside test gives each shape a value of 0
// or 1, the hierarchy expression combines them, and the result is clamped to 0 to 1.
float cpuFillCoverage(const SplineBase& spline, const std::string& code, float x, float y)
{
    std::vector<float> val(size_t(spline.getShapeCount()));
    // A shape without points, such as a group from addFillGroup, keeps its slot with the value 0.
    // The slots must line up with the shape indices, because the expression addresses shapes as
    // val[i].
    for (int32_t i = 0; i < spline.getShapeCount(); ++i)
        val[size_t(i)] = spline.getPointsInShape(i) > 0 && spline.pointInsideShape(vec4(x, y, 0, 1), 0, i) ? 1.0f : 0.0f;
    SplineFillExpression e{code, val};
    return std::fmin(std::fmax(e.sum(), 0.0f), 1.0f);
}

// Adds a closed shape with four corners and no handles, running counter-clockwise from (x0, y0)
// when x0 < x1 and y0 < y1. Returns the shape's index, looked up by its UID.
int32_t addFillSquare(SplineBase& spline, float x0, float y0, float x1, float y1, SplineBooleanMode mode)
{
    SplineShape& s = spline.addShape();
    for (const vec4& v : {vec4(x0, y0, 0, 1), vec4(x1, y0, 0, 1), vec4(x1, y1, 0, 1), vec4(x0, y1, 0, 1)}) {
        SplinePoint p;
        p.position = v;
        s.points.push_back(p);
    }
    s.looped = true;
    s.mode = mode;
    return spline.findShapeFromUID(s.uid);
}

// A circle of four Bezier arcs.
int32_t addFillCircle(SplineBase& spline, float cx, float cy, float r, SplineBooleanMode mode)
{
    SplineShape& s = spline.addShape();
    // Handle length at which a cubic Bezier closely follows a quarter circle: 4/3 * (sqrt(2) - 1)
    // times the radius. For r = 0.25 it is about 0.138.
    const float k = 0.5522847f * r;
    const vec4 dirs[4] = {vec4(1, 0, 0, 0), vec4(0, 1, 0, 0), vec4(-1, 0, 0, 0), vec4(0, -1, 0, 0)};
    for (int i = 0; i < 4; ++i) {
        SplinePoint p;
        p.position = vec4(cx + dirs[i].x * r, cy + dirs[i].y * r, 0, 1);
        // The next direction in the table is the current one turned by 90 degrees, hence the
        // tangent there. The point at (1, 0) gets (0, 1) and heads for the second point; the
        // modulo lets the last point use the first direction.
        const vec4 tangent = dirs[(i + 1) % 4];
        // The handles are offsets from the point: the centre is not added, and w is 0 where the
        // position has 1. The opposite signs keep the outline smooth through the point.
        p.outHandle = vec4(tangent.x * k, tangent.y * k, 0, 0);
        p.inHandle = vec4(-tangent.x * k, -tangent.y * k, 0, 0);
        s.points.push_back(p);
    }
    s.looped = true;
    s.mode = mode;
    return spline.findShapeFromUID(s.uid);
}

// Puts the given shapes under a new, pointless parent shape and returns the parent's index. Its
// boolean mode is left as addShape() made it; a caller that needs another one sets it afterwards.
int32_t addFillGroup(SplineBase& spline, std::vector<int32_t> members)
{
    // Members arrive as indices but are held as UIDs, and both indices are looked up again for
    // each child. The loop thus stays correct even if adding a shape or a child changes the order.
    std::vector<uint64_t> uids;
    for (int32_t m : members)
        uids.push_back(spline.getShapeUID(m));
    const uint64_t group = spline.addShape().uid;
    for (uint64_t uid : uids)
        spline.addShapeChild(spline.findShapeFromUID(group), spline.findShapeFromUID(uid), 9999);
    return spline.findShapeFromUID(group);
}

// With $LANTRIX_TEST_IMAGES set, a kFillSize read-back is kept there as fill_<keepAs>.png.
void keepFillPicture(const std::vector<uint8_t>& pixels, const char* keepAs)
{
    // Without the variable or a name nothing is written, so ordinary runs leave no pictures
    // behind.
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    if (!folder || !keepAs)
        return;
    SmartReference<Image> image(Image::create(ImageDesc(kFillSize, kFillSize, ImageFormat::BGRA8)));
    // Images keep the read-back's rows (bottom first); opaque, so that the fill shows.
    for (size_t i = 0; i < pixels.size(); ++i)
        image->getData()[i] = i % 4 == 3 ? 255 : pixels[i];
    EXPECT_TRUE(ImageLoader::writeFile(image.get(), (std::string(folder) + "/fill_" + keepAs + ".png").c_str()));
}

// The alpha of every pixel, row 0 at the bottom; with $LANTRIX_TEST_IMAGES set the
// picture is kept there as fill_<keepAs>.png.
std::vector<uint8_t> renderFill(SplineFill& fill, const SplineBase& spline, bool& drawn, const char* keepAs = nullptr)
{
    rux::TextureDesc desc;
    desc.width = kFillSize;
    desc.height = kFillSize;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    desc.global = false;
    desc.sRGB = false;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    rux::Texture colour;
    EXPECT_TRUE(colour.create(desc));
    rux::OutputDesc outputDesc;
    outputDesc.attachments[0].texture = &colour;
    rux::Output output;
    EXPECT_TRUE(output.create(outputDesc));
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Rect{0, 0, kFillSize, kFillSize});
    rux::Render::setScissorRect(rux::Rect{0, 0, kFillSize, kFillSize});
    // Cleared to zero in all channels, so any alpha found later was put there by the fill.
    rux::Render::clear(rux::CLEAR_COLOR_ALL, 0, 0, 0, 0);
    // The plane (0, 0)-(1, 1) fills the view.
    const matrix toClip(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1);
    drawn = fill.draw(spline, matrix(), toClip, vec4(0, 0, 1, 1), matrix());
    std::vector<uint8_t> pixels(size_t(kFillSize) * kFillSize * 4);
    EXPECT_TRUE(rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, kFillSize, kFillSize}, 0));
    // Unbound after the read-back and before `output` and `colour` are destroyed at the end of the
    // function, so the renderer is not left with a dead target.
    rux::Render::setOutput(nullptr);
    keepFillPicture(pixels, keepAs);
    std::vector<uint8_t> alpha(size_t(kFillSize) * kFillSize);
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = pixels[i * 4 + 3];
    return alpha;
}

// Compares the fill with cpuFillCoverage pixel by pixel, then checks the filled area against plain
// geometry. The second check does not depend on the spline's inside tests, so an error shared by
// both sides would still show.
TEST_F(SplineFillGpuTest, CoverageMatchesTheSplinesOwnInsideTests)
{
    struct Case {
        const char* what;
        const char* keepAs;
        void (*build)(SplineBase&);
        float area;  // the filled fraction of the view
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {"square minus a circle in a group", "subtract",
         [](SplineBase& s) {
             const int32_t sq = addFillSquare(s, 0.1f, 0.1f, 0.9f, 0.9f, SplineBooleanMode::Normal);
             const int32_t c = addFillCircle(s, 0.45f, 0.55f, 0.25f, SplineBooleanMode::Subtract);
             addFillGroup(s, {sq, c});
         },
         0.64f - pi * 0.0625f},
        {"two squares intersected, beside a circle", "intersect",
         [](SplineBase& s) {
             const int32_t a = addFillSquare(s, 0.05f, 0.05f, 0.6f, 0.5f, SplineBooleanMode::Normal);
             const int32_t b = addFillSquare(s, 0.3f, 0.2f, 0.7f, 0.7f, SplineBooleanMode::Intersect);
             addFillGroup(s, {a, b});
             addFillCircle(s, 0.8f, 0.8f, 0.15f, SplineBooleanMode::Normal);
         },
         0.3f * 0.3f + pi * 0.0225f},
        {"nested groups: a subtracted group of two circles", "nested",
         [](SplineBase& s) {
             const int32_t sq = addFillSquare(s, 0.0f, 0.0f, 1.0f, 0.5f, SplineBooleanMode::Normal);
             const int32_t c1 = addFillCircle(s, 0.3f, 0.3f, 0.1f, SplineBooleanMode::Normal);
             const int32_t c2 = addFillCircle(s, 0.7f, 0.3f, 0.1f, SplineBooleanMode::Normal);
             const int32_t holes = addFillGroup(s, {c1, c2});
             // The mode belongs to the group, not to its circles: they are united first and then
             // removed from the square together. They neither touch each other nor leave the
             // square, so two full circle areas are subtracted.
             s.setShapeMode(holes, SplineBooleanMode::Subtract);
             addFillGroup(s, {sq, holes});
         },
         0.5f - 2.0f * pi * 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<SplineBase> spline(new SplineBase);
        spline->renderMode = SplineRenderMode::Solid;
        c.build(*spline);
        // Taken once per case, after the shapes are built, and reused for all of its pixels. The
        // failure messages print it too.
        const std::string code = spline->getHierarchyAsShaderCode();
        SplineFill fill;
        bool drawn = false;
        const std::vector<uint8_t> alpha = renderFill(fill, *spline, drawn, c.keepAs);
        ASSERT_TRUE(drawn) << code;
        int mismatches = 0, compared = 0, filled = 0;
        const float px = 1.0f / float(kFillSize);
        for (uint32_t row = 0; row < kFillSize; ++row)
            for (uint32_t col = 0; col < kFillSize; ++col) {
                // Samples at the pixel's centre: column 0 lies at 0.5 / 128. Row 0 is the bottom
                // row and has the smallest y, as in the read-back.
                const float x = (float(col) + 0.5f) * px, y = (float(row) + 0.5f) * px;
                // 64 is half of the 128 that the later tests expect inside a filled shape.
                const bool gpu = alpha[size_t(row) * kFillSize + col] > 64;
                // Counted before edge pixels are skipped, because the area check needs the whole
                // view.
                filled += gpu;
                const float centre = cpuFillCoverage(*spline, code, x, y);
                bool nearEdge = false;
                // Looks one and a half pixels in four directions. If the coverage changes there,
                // an edge is close and the pixel may be partly covered, so it is left out of the
                // comparison. Exact float comparison works because equal shape values give equal
                // results.
                for (const vec2& d : {vec2(-1.5f, 0), vec2(1.5f, 0), vec2(0, -1.5f), vec2(0, 1.5f)})
                    nearEdge |= cpuFillCoverage(*spline, code, x + d.x * px, y + d.y * px) != centre;
                if (nearEdge)
                    continue;
                ++compared;
                mismatches += gpu != (centre > 0.5f);
            }
        EXPECT_EQ(mismatches, 0) << "of " << compared << " pixels away from edges; " << code;
        // Guards against an empty success: at least three quarters of the 16384 pixels, more than
        // 12288, must really have been compared.
        EXPECT_GT(compared, int(kFillSize * kFillSize) * 3 / 4);
        // The tolerance of 0.01 is about 164 pixels, which leaves room for edge pixels falling on
        // either side of the threshold.
        EXPECT_NEAR(float(filled) / float(kFillSize * kFillSize), c.area, 0.01f);
    }
}

// Uses one SplineFill throughout, so its program and hash carry over from draw to draw and show
// when a new program is made.
TEST_F(SplineFillGpuTest, ProgramFollowsTheHierarchyAndNothingIsDrawnWithoutShapes)
{
    SmartReference<SplineBase> spline(new SplineBase);
    spline->renderMode = SplineRenderMode::Solid;
    SplineFill fill;
    bool drawn = true;
    renderFill(fill, *spline, drawn);
    EXPECT_FALSE(drawn);

    const int32_t a = addFillSquare(*spline, 0.1f, 0.1f, 0.4f, 0.4f, SplineBooleanMode::Normal);
    const int32_t b = addFillSquare(*spline, 0.2f, 0.2f, 0.3f, 0.3f, SplineBooleanMode::Subtract);
    renderFill(fill, *spline, drawn);
    ASSERT_TRUE(drawn);
    // Kept as a bare address for comparison; the fill still holds the program.
    const ShaderResource* first = fill.fillShader.get();
    EXPECT_FALSE(Resource::isCached(first)) << "the program is the fill's own";
    const uint64_t firstHash = fill.fillShaderHash;
    // Moving points keeps the program; grouping makes a new one.
    spline->getShape(a).points[0].position.x = 0.05f;
    renderFill(fill, *spline, drawn);
    EXPECT_EQ(fill.fillShader.get(), first);
    addFillGroup(*spline, {a, b});
    // The hash is computed from the spline directly, before any draw. `fillShaderHash` is checked
    // after the next draw, when the fill has taken up the new hierarchy.
    EXPECT_NE(SplineFill::hierarchyHash(*spline), firstHash);
    renderFill(fill, *spline, drawn);
    EXPECT_TRUE(drawn);
    EXPECT_NE(fill.fillShaderHash, firstHash);
}

TEST_F(SplineFillGpuTest, AProgramThatDoesNotCompileIsLoggedOnceAndSkipped)
{
    const std::string broken = std::string(std::getenv("HOME")) + "/broken_splinefill.frag";
    {
        // The inner scope closes the stream, so the complete file is on disk before the fill reads
        // it. The body uses an undeclared name, which makes compilation fail.
        std::ofstream out(broken);
        out << "BEGIN_PARAMS\n    OUTPUT_COLOR0(vec4)\nEND_PARAMS\n{\n    OUT_COLOR0 = undefinedThing;\n}\n";
    }
    SmartReference<SplineBase> spline(new SplineBase);
    spline->renderMode = SplineRenderMode::Solid;
    addFillSquare(*spline, 0.1f, 0.1f, 0.4f, 0.4f, SplineBooleanMode::Normal);
    SplineFill fill;
    // Set before the first draw, so the fill has no earlier working program to fall back on.
    fill.pixelStagePath = broken;
    bool drawn = true;
    // Cleared first, so that the message found below comes from this draw.
    Log::clearLastError();
    const std::vector<uint8_t> alpha = renderFill(fill, *spline, drawn);
    EXPECT_FALSE(drawn);
    std::string last;
    Log::getLastError(last);
    EXPECT_NE(last.find("Spline fill"), std::string::npos) << last;
    for (uint8_t a : alpha)
        ASSERT_EQ(a, 0);
    Log::clearLastError();
    // The same fill object draws again after the log is cleared. It must still refuse to draw, but
    // without a second message.
    renderFill(fill, *spline, drawn);
    EXPECT_FALSE(drawn);
    Log::getLastError(last);
    EXPECT_EQ(last.find("Spline fill"), std::string::npos) << "logged once: " << last;
}

// A Solid spline's shapes are filled on a canvas that shows its plane, where the canvas
// draws their outlines (through the plane's fit into the canvas); the plane's other
// quarters stay empty, and a Tube spline's shapes are not filled.
class PlaneCanvasTool : public VPToolSpline {
public:
    // Ignores the viewport and hands out the tool's own delegate, so a test can change the spline
    // through `delegate` and the tool sees it at once. The member is mutable because this const
    // method returns a non-const pointer.
    SplineDelegate* getDelegate(Viewport*) const override { return &delegate; }
    mutable TestSplineDelegate delegate;
};

TEST_F(SplineFillGpuTest, OnACanvasShowingThePlaneASolidSplinesShapesAreFilled)
{
    SmartReference<ViewportCanvas> canvas(new ViewportCanvas());
    canvas->setBounds(GUIRect(0.0f, 0.0f, float(kFillSize), float(kFillSize)));
    canvas->getSurface()->setSplinePlaneView(true);
    PlaneCanvasTool tool;
    SplineBase& spline = *tool.delegate.spline;
    spline.renderMode = SplineRenderMode::Solid;
    // Lies in the quarter where x and y are both positive. A fill mirrored along one or both axes
    // would land in a quarter that is checked to be empty.
    addFillSquare(spline, 0.0f, 0.0f, 0.8f, 0.8f, SplineBooleanMode::Normal);
    // The rest of the test relies on this, so it stops here if the canvas is not showing the
    // plane.
    ASSERT_TRUE(splineCanvasShowsPlane(canvas.get(), &spline));

    rux::TextureDesc desc;
    desc.width = desc.height = kFillSize;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    desc.global = false;
    desc.sRGB = false;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    rux::Texture colour;
    ASSERT_TRUE(colour.create(desc));
    rux::OutputDesc outputDesc;
    outputDesc.attachments[0].texture = &colour;
    rux::Output output;
    ASSERT_TRUE(output.create(outputDesc));
    std::vector<uint8_t> pixels(size_t(kFillSize) * kFillSize * 4);
    // Used for both render modes on the same target. The clear removes the first fill, so the Tube
    // check cannot read leftovers from the Solid one.
    const auto drawFill = [&] {
        rux::Render::setOutput(&output);
        rux::Render::setViewRect(rux::Rect{0, 0, kFillSize, kFillSize});
        rux::Render::setScissorRect(rux::Rect{0, 0, kFillSize, kFillSize});
        rux::Render::clear(rux::CLEAR_COLOR_ALL, 0, 0, 0, 0);
        tool.drawFilledPlaneShapes(canvas.get());
        EXPECT_TRUE(rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, kFillSize, kFillSize}, 0));
        rux::Render::setOutput(nullptr);
    };
    // The alpha where the canvas shows a plane position (rows bottom first, as the
    // canvas's points run up).
    const matrix planeToLocal = splineCanvasPlaneToLocal(canvas.get(), &spline);
    const auto alphaAt = [&](float x, float y) {
        const vec4 p = planeToLocal * vec4(x, y, 0.0f, 1.0f);
        const int col = int(p.x), row = int(p.y);
        EXPECT_TRUE(col >= 0 && row >= 0 && col < int(kFillSize) && row < int(kFillSize)) << x << ", " << y;
        return int(pixels[(size_t(row) * kFillSize + size_t(col)) * 4 + 3]);
    };
    drawFill();
    EXPECT_NEAR(alphaAt(0.4f, 0.4f), 128, 2) << "inside, at half strength";
    EXPECT_NEAR(alphaAt(0.1f, 0.7f), 128, 2);
    EXPECT_EQ(alphaAt(-0.4f, -0.4f), 0) << "the opposite quarter";
    EXPECT_EQ(alphaAt(0.4f, -0.4f), 0);
    EXPECT_EQ(alphaAt(-0.4f, 0.4f), 0);
    spline.renderMode = SplineRenderMode::Tube;
    drawFill();
    EXPECT_EQ(alphaAt(0.4f, 0.4f), 0) << "outlines only";
}

// A camera that shows a decal plane's (x, y) at clip (x, y), the plane at depth 0.5.
matrix planeFacingCamera(const ProjectedSpline& projected)
{
    // The plane's own z column may be flat: the clip's depth axis comes from x and y.
    matrix worldToClip = projected.getTransform();
    const vec4 x(worldToClip[0], worldToClip[1], worldToClip[2], 0.0f), y(worldToClip[4], worldToClip[5], worldToClip[6], 0.0f);
    // Cross product of the x and y axes, perpendicular to the plane. For axes (1, 0, 0) and (0, 1,
    // 0) it is (0, 0, 1). A zero z column would leave the matrix without an inverse.
    worldToClip[8] = x.y * y.z - x.z * y.y;
    worldToClip[9] = x.z * y.x - x.x * y.z;
    worldToClip[10] = x.x * y.y - x.y * y.x;
    EXPECT_TRUE(worldToClip.invertAffine());
    matrix toMiddle;
    toMiddle.translate(0.0f, 0.0f, 0.5f);
    // The shift is applied after the inverse: plane points come out at z = 0 and move to 0.5,
    // between the clear depths 0.25 and 1 used below.
    return toMiddle.mul44(worldToClip);
}

// A kFillSize square BGRA8 target, with a depth buffer when asked.
struct PlaneViewTarget {
    // Failures are reported with EXPECT because the ASSERT macros return from the function, which
    // a constructor does not allow.
    explicit PlaneViewTarget(bool withDepth)
    {
        rux::TextureDesc desc;
        desc.width = desc.height = kFillSize;
        desc.mipLevels = 1;
        desc.renderTarget = true;
        desc.global = false;
        desc.sRGB = false;
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        EXPECT_TRUE(colour.create(desc));
        rux::OutputDesc outputDesc;
        outputDesc.attachments[0].texture = &colour;
        if (withDepth) {
            rux::RenderBufferDesc depthDesc;
            depthDesc.width = depthDesc.height = uint16_t(kFillSize);
            depthDesc.format = rux::PIXEL_FORMAT_DEPTH32;
            EXPECT_TRUE(depth.create(depthDesc));
            outputDesc.attachments[rux::RENDER_OUTPUT_DEPTH].renderBuffer = &depth;
        }
        EXPECT_TRUE(output.create(outputDesc));
    }

    // The decal tool's 3D plane drawing through the camera, over a clear depth of
    // `clearDepth`; the pixels read back (rows bottom first).
    void draw(PlaneCanvasTool& tool, const matrix& worldToClip, float clearDepth = 1.0f)
    {
        rux::Render::setOutput(&output);
        rux::Render::setViewRect(rux::Rect{0, 0, kFillSize, kFillSize});
        rux::Render::setScissorRect(rux::Rect{0, 0, kFillSize, kFillSize});
        // A clear depth of 1 lies behind the plane's 0.5 and lets it show; 0.25 acts as a surface
        // in front of it.
        rux::Render::clear(rux::CLEAR_COLOR_ALL | rux::CLEAR_DEPTH, 0, 0, 0, 0, clearDepth);
        rux::Mat::setMode(rux::Mat::PROJECTION);
        // The whole camera goes into the projection, and the view is pushed as identity so that it
        // adds nothing. Both are popped after drawing, and the mode ends on MODEL as it was for
        // the tool.
        rux::Mat::push(worldToClip.m);
        rux::Mat::setMode(rux::Mat::VIEW);
        rux::Mat::push();
        rux::Mat::loadIdentity();
        rux::Mat::setMode(rux::Mat::MODEL);
        tool.drawProjectedSplinePlane(nullptr);
        for (rux::Mat::Mode mode : {rux::Mat::VIEW, rux::Mat::PROJECTION}) {
            rux::Mat::setMode(mode);
            rux::Mat::pop();
        }
        rux::Mat::setMode(rux::Mat::MODEL);
        EXPECT_TRUE(rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, kFillSize, kFillSize}, 0));
        rux::Render::setOutput(nullptr);
    }
    // The alpha where the camera shows plane (x, y).
    int alphaAt(float x, float y) const
    {
        // Inverse of the camera's mapping: -1 to 1 becomes 0 to 128, so x = 0.4 gives 0.7 * 128 =
        // 89.6, column 89. Positions must stay below 1, which would already be column 128.
        const int col = int((x * 0.5f + 0.5f) * float(kFillSize)), row = int((y * 0.5f + 0.5f) * float(kFillSize));
        return int(pixels[(size_t(row) * kFillSize + size_t(col)) * 4 + 3]);
    }
    int litPixels() const
    {
        int lit = 0;
        // Steps by whole pixels and counts one when any of its four channels is non-zero.
        for (size_t i = 0; i < pixels.size(); i += 4)
            lit += pixels[i] + pixels[i + 1] + pixels[i + 2] + pixels[i + 3] > 0;
        return lit;
    }

    rux::Texture colour;
    rux::RenderBuffer depth;
    // Declared after `colour` and `depth`, whose addresses it was created with, so it is destroyed
    // before them.
    rux::Output output;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kFillSize) * kFillSize * 4);
};

// In a 3D view a Solid decal spline's shapes are filled on its plane where the camera
// shows the plane; a Tube spline's are not.
TEST_F(SplineFillGpuTest, InA3DViewADecalSplinesShapesAreFilledOnItsPlane)
{
    PlaneCanvasTool tool;
    auto* projected = new ProjectedSpline();
    // The delegate's reference takes ownership; the bare pointer stays usable as long as the
    // delegate keeps this spline.
    tool.delegate.spline = SmartReference<SplineBase>(projected);
    projected->renderMode = SplineRenderMode::Solid;
    addFillSquare(*projected, 0.0f, 0.0f, 0.8f, 0.8f, SplineBooleanMode::Normal);
    projected->setTransform(matrix());
    projected->plane.scaleFactor = 1.0f;
    const matrix camera = planeFacingCamera(*projected);
    // No grid: the fill alone is read.
    const float opacities[2] = {Preferences::Global.vectorGridOpacity, Preferences::Global.vectorGridOpacitySecondary};
    Preferences::Global.vectorGridOpacity = Preferences::Global.vectorGridOpacitySecondary = 0.0f;
    PlaneViewTarget view(false);
    view.draw(tool, camera);
    EXPECT_NEAR(view.alphaAt(0.4f, 0.4f), 128, 2) << "inside, at half strength";
    EXPECT_NEAR(view.alphaAt(0.1f, 0.7f), 128, 2);
    EXPECT_EQ(view.alphaAt(-0.4f, -0.4f), 0) << "the opposite quarter";
    EXPECT_EQ(view.alphaAt(0.4f, -0.4f), 0);
    projected->renderMode = SplineRenderMode::Tube;
    view.draw(tool, camera);
    EXPECT_EQ(view.alphaAt(0.4f, 0.4f), 0) << "outlines only";
    Preferences::Global.vectorGridOpacity = opacities[0];
    Preferences::Global.vectorGridOpacitySecondary = opacities[1];
}

// In a 3D view the decal plane's grid stands on the plane: drawn where the plane is the
// nearest surface, hidden where the depth holds something in front of it.
TEST_F(SplineFillGpuTest, InA3DViewTheDecalPlanesGridIsDrawnWhereNothingLiesInFrontOfThePlane)
{
    PlaneCanvasTool tool;
    auto* projected = new ProjectedSpline();
    tool.delegate.spline = SmartReference<SplineBase>(projected);
    // Tube shapes are not filled and none are added, so the lit pixels come from the grid.
    projected->renderMode = SplineRenderMode::Tube;
    projected->setTransform(matrix());
    projected->plane.scaleFactor = 1.0f;
    // Half the view in each direction: -0.5 to 0.5 covers 64 of the 128 pixels. A one-pixel border
    // is thus roughly 4 * 64 = 256 pixels, well above the 128 required below.
    projected->planeExtentMin = vec2(-0.5f, -0.5f);
    projected->planeExtentMax = vec2(0.5f, 0.5f);
    const float opacities[2] = {Preferences::Global.vectorGridOpacity, Preferences::Global.vectorGridOpacitySecondary};
    Preferences::Global.vectorGridOpacity = 1.0f;
    Preferences::Global.vectorGridOpacitySecondary = 0.0f;
    const matrix camera = planeFacingCamera(*projected);
    PlaneViewTarget view(true);
    view.draw(tool, camera);
    keepFillPicture(view.pixels, "plane_grid_3d");
    const int open = view.litPixels();
    EXPECT_GT(open, int(kFillSize)) << "at least the rectangle's border";
    EXPECT_GT(view.alphaAt(-0.5f, 0.0f) + view.alphaAt(-0.49f, 0.0f), 0) << "the left edge";
    EXPECT_EQ(view.alphaAt(-0.8f, 0.0f), 0) << "off the plane's rectangle";
    view.draw(tool, camera, 0.25f);
    EXPECT_EQ(view.litPixels(), 0) << "something nearer than the plane covers the view";
    Preferences::Global.vectorGridOpacity = 0.0f;
    // Back at the default clear depth of 1, so nothing hides the plane and the empty picture is
    // due to the opacity.
    view.draw(tool, camera);
    EXPECT_EQ(view.litPixels(), 0) << "grid opacity 0";
    Preferences::Global.vectorGridOpacity = opacities[0];
    Preferences::Global.vectorGridOpacitySecondary = opacities[1];
}

} // namespace
} // namespace qorv
