/*
 * Tests the ambient occlusion step at two levels: the static functions that compute bound values
 * are checked as plain numbers, and the passes run on small synthetic depth and normal pictures
 * whose read-back bytes are compared with bounds. A shared fixture owns the trace back end, the
 * occlusion object and the input textures. The GPU tests set a mode, call resizeBuffers so the
 * backing textures exist, upload a picture, run a pass and read "AO" or a caller's texture back.
 * Targets are often filled with a known value first, so a pass that writes nothing shows up as a
 * failure.
 */
#include "render/AmbientOcclusionRender.h"

#include "image/texture/TextureResource.h"
#include "render/LDSampler.h"
#include "render/PassTestSupport.h"
#include "render/RenderState.h"
#include "render/TraceBackend.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qorv {
namespace {

// Stands for a broken option value. NaN fails every ordered comparison, so a clamp handles it
// correctly or not depending on which way round its comparison is written.
constexpr float kOcclusionNaN = std::numeric_limits<float>::quiet_NaN();

// Pins the mapping from sample index to table entry. The index is taken modulo 100; the first
// fifty samples walk the odd entries and the next fifty the even ones.
TEST(OcclusionValues, LatticeGeneratorAlternatesOddAndEvenEntries)
{
    struct Case {
        uint32_t sample;
        int entry;
    };
    // With s = sample % 100, the entry is 2s + 1 below 50 and 2s - 100 from 50 on: 49 gives 99, 50
    // gives 0, 99 gives 98. Samples 100, 149 and 150 repeat the results of 0, 49 and 50.
    const Case cases[] = {{0, 1}, {49, 99}, {50, 0}, {99, 98}, {1, 3}, {51, 2}, {100, 1}, {149, 99}, {150, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(AmbientOcclusionRender::kMinDiscrepancy[c.entry], AmbientOcclusionRender::latticeGenerator(c.sample))
            << c.sample;
    // The loop compares the function with the table itself, so an edited table would still pass
    // there. These two literals pin the contents of entries 99 and 98.
    EXPECT_EQ(29, AmbientOcclusionRender::latticeGenerator(49));
    EXPECT_EQ(27, AmbientOcclusionRender::latticeGenerator(99));
}

// Covers the value functions without a GPU: occlusionParams, then sampleParams, then willRender,
// each with its own case table.
TEST(OcclusionValues, TracedParametersFollowTheSwitchesAndTheOcclusionView)
{
    struct Case {
        const char* name;
        bool limit;
        float distance, offset;
        uint32_t frame;
        float expected[4];
    };
    // Expected values are strength, distance, offset and frame. A distance of 0 means no limit, so
    // a limit that is switched on is held at 0.001 or more, for NaN too, and can't be mistaken for
    // off. Negative and NaN offsets become 0. The frame wraps at 8192, so 8197 gives 5.
    const Case cases[] = {
        {"switch off sends 0", false, 50.0f, 0.5f, 3, {1.0f, 0.0f, 0.5f, 3.0f}},
        {"switch on", true, 50.0f, 0.0f, 8191, {1.0f, 50.0f, 0.0f, 8191.0f}},
        {"switch on, distance 0", true, 0.0f, 0.0f, 8192, {1.0f, 0.001f, 0.0f, 0.0f}},
        {"switch on, NaN distance", true, kOcclusionNaN, 0.0f, 8197, {1.0f, 0.001f, 0.0f, 5.0f}},
        {"negative offset", false, 1.0f, -2.0f, 0, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"NaN offset", false, 1.0f, kOcclusionNaN, 0, {1.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.occlusion.occRTURD = c.limit;
        o.occlusion.occRTRD = c.distance;
        o.occlusion.occRTRO = c.offset;
        float out[4];
        AmbientOcclusionRender::occlusionParams(o, c.frame, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.expected[i], out[i]) << c.name << " [" << i << "]";
    }
    // The occlusion view takes its own four values.
    SceneRenderOptions o;
    o.componentViewMode = AmbientOcclusionRender::kOcclusionView;
    // A deliberately different strength in the ordinary option: if the view failed to replace it,
    // out[0] would read 9 instead of 0.25.
    o.occlusion.occRTStr = 9.0f;
    o.componentOptions.aoStr = 0.25f;
    o.componentOptions.aoRTURD = true;
    o.componentOptions.aoRTRD = 7.0f;
    o.componentOptions.aoRTRO = 0.125f;
    float out[4];
    AmbientOcclusionRender::occlusionParams(o, 0, out);
    EXPECT_FLOAT_EQ(0.25f, out[0]);
    EXPECT_FLOAT_EQ(7.0f, out[1]);
    EXPECT_FLOAT_EQ(0.125f, out[2]);

    struct SampleCase {
        uint32_t sample, frameCounter;
        int32_t first;
        float golden;
    };
    // The first value is the sample index rounded down to a multiple of 256, so 255 gives 0 and
    // 256 gives 256. The last one is the frame counter modulo 256 times 0.618034: 300 leaves 44.
    // The differing counters show that this term follows the frame and not the sample.
    const SampleCase samples[] = {{0, 0, 0, 0.0f}, {255, 3, 0, 3 * 0.618034f}, {256, 300, 256, 44 * 0.618034f}};
    for (const SampleCase& c : samples) {
        SceneRenderOptions s;
        s.frameCounter = c.frameCounter;
        int32_t p[3];
        AmbientOcclusionRender::sampleParams(s, c.sample, p);
        EXPECT_EQ(c.first, p[0]);
        EXPECT_EQ(int32_t(c.sample), p[1]);
        float golden;
        // The third slot is an int32_t that carries the bit pattern of a float. Copying the bytes
        // recovers it, whereas a numeric conversion would yield an unrelated large number.
        std::memcpy(&golden, &p[2], 4);
        EXPECT_FLOAT_EQ(c.golden, golden) << c.sample;
    }

    struct WillCase {
        int32_t mode, view;
        bool will;
    };
    // Any of the modes 1 and 2 is enough, and so is view 21 with mode 0. View 20 guards against a
    // test that accepts other component views.
    const WillCase wills[] = {{0, 0, false}, {1, 0, true}, {2, 0, true}, {0, 21, true}, {0, 20, false}};
    for (const WillCase& c : wills) {
        SceneRenderOptions s;
        s.occlusionMode = c.mode;
        s.componentViewMode = c.view;
        EXPECT_EQ(c.will, AmbientOcclusionRender::willRender(s)) << c.mode << " " << c.view;
    }
}

constexpr uint32_t kOcclusionSize = 64;

// Fixture for the tests that run passes. It leaves the mode and the backing textures to each test,
// so resizeBuffers has to come before fillAO, readAO or a pass.
class OcclusionGpu : public passtest::PassGpuTest {
protected:
    void prepare() override
    {
        mOptions.view = passtest::cameraView(kOcclusionSize, kOcclusionSize);
        mTrace = new TraceBackend();
        mTrace->setType(TraceBackend::Generic);
        mAO = new AmbientOcclusionRender(mTrace.get());
    }

    // Depth and view-space normals of a plane through `point` with normal `n`, the
    // normals kept in 0..1 as the prepass stores them.
    void plane(const float point[3], const float n[3])
    {
        // Depth holds one float per pixel and the normals four, so pixel i starts at i and at i *
        // 4. Row 0 is the top of the picture here, the opposite of what readAO returns.
        std::vector<float> depth(kOcclusionSize * kOcclusionSize), normal(kOcclusionSize * kOcclusionSize * 4);
        for (uint32_t row = 0; row < kOcclusionSize; ++row) {
            for (uint32_t x = 0; x < kOcclusionSize; ++x) {
                const size_t i = size_t(row) * kOcclusionSize + x;
                depth[i] = passtest::planeDepth(mOptions.view, x, row, point, n);
                for (int c = 0; c < 3; ++c)
                    normal[i * 4 + c] = 0.5f * n[c] + 0.5f;
                normal[i * 4 + 3] = 1.0f;
            }
        }
        upload(depth, normal);
    }

    // Recreates both textures in place, so a test may upload several pictures in turn. The
    // function returns void because the ASSERT macros leave it with a plain return.
    void upload(const std::vector<float>& depth, const std::vector<float>& normal)
    {
        ASSERT_TRUE(passtest::makeTexture(mDepth, kOcclusionSize, kOcclusionSize, rux::PIXEL_FORMAT_R_FLOAT32, depth.data(), false));
        ASSERT_TRUE(passtest::makeTexture(mNormal, kOcclusionSize, kOcclusionSize, rux::PIXEL_FORMAT_RGBA_FLOAT32, normal.data(), false));
    }

    // The result points at members of the fixture rather than owning anything, so it stays usable
    // after another upload. The shading normals also serve as vertex normals, which is exact for
    // the flat surfaces used here.
    AmbientOcclusionRender::ParamsRT params()
    {
        AmbientOcclusionRender::ParamsRT p;
        p.depth = &mDepth;
        p.normal = &mNormal;
        p.vertexNormal = &mNormal;
        p.sampler = &mSampler;
        return p;
    }

    // Visibility as read back (row 0 at the bottom).
    std::vector<uint8_t> readAO()
    {
        // A temporary output around "AO" makes the read-back independent of the outputs the passes
        // write through, which differ by mode. EXPECT is used since ASSERT can't be used in a
        // function that returns a value.
        rux::Output out;
        EXPECT_TRUE(out.create(&mAO->getBacking().ao, nullptr));
        return passtest::readBack<uint8_t>(out, kOcclusionSize, kOcclusionSize, 1);
    }

    // The occlusion view's own output: single-channel, written by compute.
    static bool makeViewTarget(rux::Texture& t)
    {
        rux::TextureDesc d;
        d.width = d.height = kOcclusionSize;
        d.format = rux::PIXEL_FORMAT_R8;
        // Compute writes need loadStore; renderTarget lets the test wrap the same texture in an
        // Output for the read-back.
        d.renderTarget = d.loadStore = true;
        d.global = false;
        return t.create(d);
    }

    void fillAO(float value)
    {
        // Clears through the backing's own target, which exists only while occlusion is on. The
        // output is unbound afterwards so that the next pass doesn't start with "AO" still bound
        // as its target.
        rux::Render::setOutput(&mAO->getBacking().aoTarget);
        rux::Render::clear(1, value, value, value, value, 1.0f, 0);
        rux::Render::setOutput(nullptr);
    }

    SceneRenderOptions mOptions;
    // Declared before mAO because that object is given a raw pointer to the back end: members are
    // destroyed in reverse order, so the back end's reference outlives mAO's.
    SmartReference<TraceBackend> mTrace;
    SmartReference<AmbientOcclusionRender> mAO;
    LDSampler mSampler{0};
    rux::Texture mDepth, mNormal;
};

// Walks one object through modes 2, 1, 0 and then the occlusion view, so each step checks what is
// freed or rebuilt from the previous state as well as what a fresh start would create.
TEST_F(OcclusionGpu, BackingFollowsTheMode)
{
    AmbientOcclusionRender::Backing& b = mAO->getBacking();
    rux::Texture target;
    ASSERT_TRUE(makeViewTarget(target));

    mOptions.occlusionMode = 2;
    mAO->resizeBuffers(mOptions, &target);
    EXPECT_TRUE(b.ao.valid(false) && b.temp.valid(false) && b.distance.valid(false));
    EXPECT_EQ(rux::PIXEL_FORMAT_R8, b.temp.getDesc().format);
    EXPECT_EQ(kOcclusionSize, b.distance.getDesc().width);
    EXPECT_TRUE(b.callerCompute.valid(false) && b.aoFilter.valid(false));

    mOptions.occlusionMode = 1;  // traced to screen-space: the traced textures go
    mAO->resizeBuffers(mOptions, &target);
    EXPECT_TRUE(b.ao.valid(false) && b.aoTarget.valid(false));
    EXPECT_FALSE(b.temp.valid(false) || b.distance.valid(false) || b.tempAndDistance.valid(false));

    mOptions.occlusionMode = 0;
    mAO->resizeBuffers(mOptions, &target);
    EXPECT_FALSE(b.ao.valid(false) || b.aoTarget.valid(false));

    mOptions.componentViewMode = AmbientOcclusionRender::kOcclusionView;  // the view alone asks for tracing
    mAO->resizeBuffers(mOptions, &target);
    EXPECT_TRUE(b.temp.valid(false) && b.callerFilter.valid(false));
}

// Checks both directions of error: false occlusion on flat surfaces, and missing or misplaced
// occlusion at a depth step.
TEST_F(OcclusionGpu, ScreenSpaceFindsTheStepAndNothingOnPlanes)
{
    mOptions.occlusionMode = 1;
    mAO->resizeBuffers(mOptions, nullptr);

    // Planes occlude nothing of themselves: one facing the camera and one tilted about x
    // (its normal points up in view space, so a flipped reconstruction would bury the
    // sampling hemisphere in the surface).
    const float facingPoint[3] = {0, 0, -10}, facing[3] = {0, 0, 1};
    // Sine and cosine of the same angle keep the tilted normal at unit length, about (0, 0.565,
    // 0.825).
    const float s = std::sin(0.6f), c = std::cos(0.6f);
    const float tilted[3] = {0, s, c};
    for (const float* n : {facing, tilted}) {
        plane(facingPoint, n);
        // Starting from 0 means that pixels the pass fails to write count as fully occluded and
        // land in the count below.
        fillAO(0.0f);
        EXPECT_TRUE(mAO->renderFrame(mOptions, params()));
        const std::vector<uint8_t> ao = readAO();
        passtest::writeJudgedImage(ao, kOcclusionSize, kOcclusionSize, n == facing ? "ssao_facing_plane" : "ssao_tilted_plane");
        int below = 0;
        for (uint8_t v : ao)
            below += v < 250;
        EXPECT_EQ(0, below) << (n == facing ? "facing" : "tilted");
    }

    // A step: the upper half of the picture is 0.2 nearer than the lower half. Only the
    // far side next to the edge is occluded.
    std::vector<float> depth(kOcclusionSize * kOcclusionSize), normal(kOcclusionSize * kOcclusionSize * 4, 0.0f);
    for (uint32_t row = 0; row < kOcclusionSize; ++row)
        for (uint32_t x = 0; x < kOcclusionSize; ++x) {
            // Row 32 is the first far row. The gap of 0.2 has to be small enough to fall within
            // the sampling reach, or the far side would show no darkening.
            depth[row * kOcclusionSize + x] = row < kOcclusionSize / 2 ? 9.8f : 10.0f;
            // (0, 0, 1) as the prepass stores it.
            normal[(row * kOcclusionSize + x) * 4 + 0] = normal[(row * kOcclusionSize + x) * 4 + 1] = 0.5f;
            normal[(row * kOcclusionSize + x) * 4 + 2] = 1.0f;
        }
    upload(depth, normal);
    mOptions.occlusion.occlusionStrength = 1.0f;
    EXPECT_TRUE(mAO->renderFrame(mOptions, params()));
    const std::vector<uint8_t> ao = readAO();
    passtest::writeJudgedImage(ao, kOcclusionSize, kOcclusionSize, "ssao_step");
    // Turns a picture row counted from the top into the bottom-up read-back: row 32 is found at
    // read-back row 31. Without the flip the near and far sides would swap.
    const auto at = [&](uint32_t row, uint32_t x) { return ao[size_t(kOcclusionSize - 1 - row) * kOcclusionSize + x]; };
    // Leaves out 8 columns at either side, where samples could fall outside the picture.
    for (uint32_t x = 8; x < kOcclusionSize - 8; ++x) {
        EXPECT_LT(at(kOcclusionSize / 2, x), 235) << "far side at the edge, x " << x;
        EXPECT_GE(at(kOcclusionSize / 2 - 1, x), 250) << "near side at the edge, x " << x;
        EXPECT_GE(at(kOcclusionSize - 4, x), 250) << "far side away from the edge, x " << x;
        EXPECT_GE(at(3, x), 250) << "near side away from the edge, x " << x;
    }

    // Strength 0: nothing runs and "AO" keeps what it held through the next frame's
    // resize.
    fillAO(0.5f);
    mOptions.occlusion.occlusionStrength = 0.0f;
    mAO->resizeBuffers(mOptions, nullptr);
    EXPECT_FALSE(mAO->renderFrame(mOptions, params()));
    for (uint8_t v : readAO())
        ASSERT_NEAR(128, v, 1);
}

// With no geometry hit, each traced path must end at full visibility, 255, whether it writes "AO"
// directly, goes through the filter or writes the caller's texture.
TEST_F(OcclusionGpu, TracedOcclusionOnTheMissingBackEndSeesNothing)
{
    const float point[3] = {0, 0, -10}, n[3] = {0, 0.3f, 0.953939f};
    plane(point, n);
    rux::Texture view;
    ASSERT_TRUE(makeViewTarget(view));

    mOptions.occlusionMode = 2;
    mAO->resizeBuffers(mOptions, &view);
    mAO->buildTraceShaders(RayTracingFeatures());
    // Plain occlusion asks only whether something is hit, so a ray may stop at the first hit
    // found. The distance program must go on to the closest one, since any earlier hit could
    // report too large a distance.
    EXPECT_TRUE(mAO->getFirstHitFeatures().acceptFirstHit);
    EXPECT_FALSE(mAO->getDistanceFeatures().acceptFirstHit);

    struct Case {
        const char* name;
        bool filtered;
        int32_t viewMode, renderer;
    };
    const Case cases[] = {
        {"plain", false, 0, 0}, {"filtered", true, 0, 0}, {"occlusion view", false, 21, 0}, {"prepass", false, 21, 2}};
    for (const Case& c : cases) {
        fillAO(0.0f);
        mOptions.componentViewMode = c.viewMode;
        mOptions.renderer = c.renderer;
        AmbientOcclusionRender::ParamsRT p = params();
        p.filtered = c.filtered;
        if (c.viewMode == 21) {
            // Called directly, as the result goes to the view texture passed to resizeBuffers and
            // not to "AO", which is why that texture is read back here.
            mAO->renderRTAO(mOptions, p);
            rux::Output out;
            ASSERT_TRUE(out.create(&view, nullptr));
            for (uint8_t v : passtest::readBack<uint8_t>(out, kOcclusionSize, kOcclusionSize, 1))
                ASSERT_EQ(255, v) << c.name;
            continue;
        }
        EXPECT_TRUE(mAO->renderFrame(mOptions, p)) << c.name;
        const std::vector<uint8_t> ao = readAO();
        passtest::writeJudgedImage(ao, kOcclusionSize, kOcclusionSize, c.filtered ? "rtao_filtered" : "rtao_plain");
        for (uint8_t v : ao)
            ASSERT_EQ(255, v) << c.name;
    }
    // Without a positive traced strength nothing runs.
    mOptions.componentViewMode = 0;
    // The view mode has to be back at 0 for this to count: in view 21 the strength comes from
    // aoStr and this option is ignored.
    mOptions.occlusion.occRTStr = 0.0f;
    EXPECT_FALSE(mAO->renderFrame(mOptions, params()));
}

// Runs the filter alone on hand-made input in place of a trace, so the noise and its expected mean
// are known exactly.
TEST_F(OcclusionGpu, FilterSmoothsWithinSurfacesAndKeepsDepthEdges)
{
    mOptions.occlusionMode = 2;
    mAO->resizeBuffers(mOptions, nullptr);
    // Left half near (5), right half far (50); noisy visibility: a checkerboard of 0.2
    // and 0.8 on the left, 1 on the right.
    std::vector<float> depth(kOcclusionSize * kOcclusionSize), normal(kOcclusionSize * kOcclusionSize * 4, 0.0f);
    std::vector<uint8_t> noisy(kOcclusionSize * kOcclusionSize), hit(kOcclusionSize * kOcclusionSize, 255);
    for (uint32_t row = 0; row < kOcclusionSize; ++row)
        for (uint32_t x = 0; x < kOcclusionSize; ++x) {
            const size_t i = size_t(row) * kOcclusionSize + x;
            depth[i] = x < kOcclusionSize / 2 ? 5.0f : 50.0f;
            normal[i * 4 + 0] = normal[i * 4 + 1] = 0.5f;
            normal[i * 4 + 2] = 1.0f;
            // 51 and 204 are 0.2 and 0.8 of 255, with a mean of 127.5; before filtering each left
            // pixel is 76.5 away from it.
            noisy[i] = x < kOcclusionSize / 2 ? ((x + row) % 2 ? 204 : 51) : 255;
        }
    upload(depth, normal);
    rux::Texture noisyTexture, hitTexture;
    ASSERT_TRUE(passtest::makeTexture(noisyTexture, kOcclusionSize, kOcclusionSize, rux::PIXEL_FORMAT_R8, noisy.data()));
    ASSERT_TRUE(passtest::makeTexture(hitTexture, kOcclusionSize, kOcclusionSize, rux::PIXEL_FORMAT_R8, hit.data()));
    // The filter takes its input from the backing's temp and distance textures, so the pictures
    // are copied into them. This needs the mode 2 resize above, which creates both.
    for (auto [source, destination] : {std::pair{&noisyTexture, &mAO->getBacking().temp},
                                       std::pair{&hitTexture, &mAO->getBacking().distance}}) {
        rux::Output from;
        ASSERT_TRUE(from.create(source, nullptr));
        rux::Render::setOutput(&from);
        rux::Render::copyOutputToTexture(destination, rux::Rect{0, 0, kOcclusionSize, kOcclusionSize}, 0, 0, 0);
        // Unbinds the source before the local output goes out of scope at the end of the
        // iteration.
        rux::Render::setOutput(nullptr);
    }
    // Keeps just the base part of the traced parameters, which is all filter() accepts.
    AmbientOcclusionRender::Params p = params();
    // Sample 7 selects lattice entry 2 * 7 + 1 = 15.
    p.sampleIndex = 7;
    mAO->filter(mOptions, p);
    const std::vector<uint8_t> ao = readAO();
    passtest::writeJudgedImage(ao, kOcclusionSize, kOcclusionSize, "rtao_filter");
    double spread = 0.0;
    // The margins of 4 keep picture borders and the depth edge out of the smoothing measure. Rows
    // need no flip, because the bounds are the same for each row.
    for (uint32_t k = 4; k < kOcclusionSize - 4; ++k) {
        for (uint32_t x = 4; x < kOcclusionSize / 2 - 4; ++x) {
            const int v = ao[size_t(k) * kOcclusionSize + x];
            spread = std::max(spread, std::fabs(v - 127.5));
        }
        // Right next to the edge the far side keeps its value: the near side's noise
        // does not cross a depth jump.
        EXPECT_EQ(255, ao[size_t(k) * kOcclusionSize + kOcclusionSize / 2]) << k;
        // Exact equality is intended: even a small share of a 51 or 204 from the near side would
        // pull the result below 255.
        EXPECT_EQ(255, ao[size_t(k) * kOcclusionSize + kOcclusionSize / 2 + 1]) << k;
    }
    // A spread under 30 means that each measured pixel lies between 97.5 and 157.5.
    EXPECT_LT(spread, 30.0) << "the checkerboard (51 / 204) is smoothed towards its mean";
}

}  // namespace
}  // namespace qorv
