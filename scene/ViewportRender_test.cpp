/*
 * Drives renderViewportFrame and viewportNeedsNewRenderer with fake renderers that count calls
 * instead of drawing. The fixture installs a creator for four renderer types, so the code under
 * test makes fakes by its normal path, and supplies the budget, the denoise back ends and a
 * release counter. The fakes report into one global record because a test does not hold them when
 * they are created. Both that record and the creators outlive a single test, so SetUp clears the
 * first and TearDown restores the second.
 */
#include "scene/ViewportRender.h"

#include "render/FrameBacking.h"
#include "render/RenderState.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <map>

namespace qorv {
namespace {

// What the fake renderers saw, shared by the test.
struct Calls {
    int created = 0;
    int updates = 0;
    int renders = 0;
    int estimates = 0;
    bool canRender = true;
    // Accumulated samples as render found them, before it advanced the count.
    uint64_t countAtRender = 0;
};
Calls gCalls;

class FakeRenderer : public SceneRenderer {
public:
    FakeRenderer(const SceneRendererDesc& desc, Type type) : SceneRenderer(), mType(type)
    {
        mDesc = desc;
        ++gCalls.created;
    }
    void update(const Scene& scene, const SceneRenderOptions& o) override
    {
        ++gCalls.updates;
        // Base class bookkeeping: the tests count on it for an unchanged scene to need no second
        // update and for a changed one to restart the accumulation.
        onUpdate(scene, o, false);
    }
    bool resizeBuffers(const SceneRenderOptions&) override { return gCalls.canRender; }
    void render(const Scene&, const SceneRenderOptions& o, float) const override
    {
        ++gCalls.renders;
        gCalls.countAtRender = getAccumulatedSamples();
        // Advances the count as a finished sample would; without it the frame index would stay at
        // 0 and the second frame's expectation of 1 would fail.
        advanceAccumulation(RenderState(o));
    }
    void estimateQuality(const SceneRenderOptions&, FrameBudget&, float& quality) const override
    {
        ++gCalls.estimates;
        // Differs from the 1.0 that a new renderer starts with, so a test can tell from the value
        // that an estimate ran.
        quality = 0.5f;
    }
    Type getType() const override { return mType; }

private:
    Type mType;
};

class ViewportRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gCalls = Calls{};
        // setCreator hands back the creator it replaces, which is kept for TearDown.
        mOld[0] = SceneRenderer::setCreator(SceneRenderer::Raster,
            [](const SceneRendererDesc& d) -> SceneRenderer* { return new FakeRenderer(d, SceneRenderer::Raster); });
        mOld[1] = SceneRenderer::setCreator(SceneRenderer::ComponentView,
            [](const SceneRendererDesc& d) -> SceneRenderer* { return new FakeRenderer(d, SceneRenderer::ComponentView); });
        mOld[2] = SceneRenderer::setCreator(SceneRenderer::RT,
            [](const SceneRendererDesc& d) -> SceneRenderer* { return new FakeRenderer(d, SceneRenderer::RT); });
        mOld[3] = SceneRenderer::setCreator(SceneRenderer::Hybrid,
            [](const SceneRendererDesc& d) -> SceneRenderer* { return new FakeRenderer(d, SceneRenderer::Hybrid); });
        shared.budget = &budget;
        // Like the editor: one back end per supported type, unsupported ones served by
        // the CPU back end.
        shared.getDenoiseBackend = [this](int32_t type) {
            type = DenoiseBackend::resolveType(type);
            // Indexed by the resolved type, so a request for an unsupported type lands in the CPU
            // slot and gets the same object on later calls.
            std::shared_ptr<DenoiseBackend>& slot = backends[type];
            if (!slot)
                slot = DenoiseBackend::create(type);
            return slot;
        };
        shared.releaseAllResources = [this] { ++releases; };
    }
    void TearDown() override
    {
        SceneRenderer::setCreator(SceneRenderer::Raster, mOld[0]);
        SceneRenderer::setCreator(SceneRenderer::ComponentView, mOld[1]);
        SceneRenderer::setCreator(SceneRenderer::RT, mOld[2]);
        SceneRenderer::setCreator(SceneRenderer::Hybrid, mOld[3]);
    }
    // Plays the caller's part of starting a new frame by clearing both per-frame flags. A test of
    // two viewports within one frame has to call renderViewportFrame itself.
    ViewportRenderResult frame(SmartReference<SceneRenderer>& r, const SceneRenderOptions& o)
    {
        shared.resourcesReleasedThisFrame = false;
        shared.budgetCheckedThisFrame = false;
        return renderViewportFrame(r, *scene, o, shared, quality);
    }

    SceneRenderer::Creator mOld[4] = {};
    SmartReference<Scene> scene{new Scene()};
    FrameBudget budget{1000.0f};
    ViewportRenderShared shared;
    std::map<int32_t, std::shared_ptr<DenoiseBackend>> backends;
    int releases = 0;
    float quality = 1.0f;
};

TEST_F(ViewportRenderTest, RendererIsKeptWhileTypeAndResolvedDenoiseTypeHold)
{
    struct Case {
        const char* name;
        int32_t mode;
        int32_t method;
        int32_t denoiseMode;
        SceneRenderer::Type type;
    };
    const Case cases[] = {
        {"raster", 0, 0, 1, SceneRenderer::Raster},
        {"draft", 1, 2, 2, SceneRenderer::Raster},
        {"gray", 2, 0, 1, SceneRenderer::ComponentView},
        // The GPU denoiser is not offered: the CPU back end serves it and the renderer
        // must not be replaced on every frame.
        {"path traced, GPU denoise", 0, 2, 2, SceneRenderer::RT},
        {"path traced, CPU denoise", 0, 2, 1, SceneRenderer::RT},
    };
    for (const Case& c : cases) {
        gCalls = Calls{};
        releases = 0;
        // Starts null in each case, so the first frame has to create a renderer.
        SmartReference<SceneRenderer> r;
        SceneRenderOptions o;
        o.componentViewMode = c.mode;
        o.renderer = c.method;
        o.denoise.rayTraceDenoiseMode = c.denoiseMode;
        EXPECT_TRUE(frame(r, o).replaced) << c.name;
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->getType(), c.type) << c.name;
        ASSERT_TRUE(r->getDesc().denoiseBackend) << c.name;
        EXPECT_EQ(r->getDesc().denoiseBackend->getType(), DenoiseBackend::CPU) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(frame(r, o).replaced) << c.name << " frame " << i;
        EXPECT_EQ(gCalls.created, 1) << c.name;
        EXPECT_EQ(releases, 1) << c.name;
        // One render from the creating frame plus three from the loop.
        EXPECT_EQ(gCalls.renders, 4) << c.name;
    }
}

TEST_F(ViewportRenderTest, ReplacedWhenTheTypeOrTheDenoiseBackendChanges)
{
    SmartReference<SceneRenderer> r;
    SceneRenderOptions o;
    // Brings created and releases to 1; the change of type below takes both to 2.
    frame(r, o);

    // Another type: released, budget reset, quality back to 1, a new renderer.
    budget.reset(30, 4);
    // Set away from 1 so that the reset shows.
    quality = 0.25f;
    o.componentViewMode = 3;
    ViewportRenderResult res = frame(r, o);
    EXPECT_TRUE(res.replaced);
    EXPECT_EQ(gCalls.created, 2);
    EXPECT_EQ(r->getType(), SceneRenderer::ComponentView);
    EXPECT_EQ(releases, 2);
    EXPECT_EQ(budget.targetRate, 0u);
    EXPECT_EQ(quality, 1.0f);

    // A renderer holding a back end of another type than wanted is replaced.
    SmartReference<SceneRenderer> stale(new FakeRenderer(SceneRendererDesc{nullptr, DenoiseBackend::create(DenoiseBackend::ASVGF)},
        SceneRenderer::ComponentView));
    // The type already matches here, so the answer rests on the denoise back end alone.
    EXPECT_TRUE(viewportNeedsNewRenderer(stale.get(), SceneRenderer::ComponentView, o));
    EXPECT_FALSE(viewportNeedsNewRenderer(r.get(), SceneRenderer::ComponentView, o));
    // A renderer without a back end (none could be made) is kept.
    SmartReference<SceneRenderer> bare(new FakeRenderer(SceneRendererDesc{}, SceneRenderer::ComponentView));
    EXPECT_FALSE(viewportNeedsNewRenderer(bare.get(), SceneRenderer::ComponentView, o));

    // Two viewports replacing in one frame release the resources once.
    SmartReference<SceneRenderer> a, b;
    shared.resourcesReleasedThisFrame = false;
    releases = 0;
    // Both viewports start empty and so both replace, but the flag set by the first call keeps the
    // second from releasing again.
    renderViewportFrame(a, *scene, o, shared, quality);
    renderViewportFrame(b, *scene, o, shared, quality);
    EXPECT_EQ(releases, 1);
}

TEST_F(ViewportRenderTest, UnavailableRendererLeavesTheViewportEmpty)
{
    SmartReference<SceneRenderer> r;
    SceneRenderOptions o;
    frame(r, o);
    ASSERT_TRUE(r);
    // Mode 31 has no renderer.
    o.componentViewMode = 31;
    // The type no longer matches, so the old renderer is dropped; with nothing made in its place
    // the frame returns before update and render.
    ViewportRenderResult res = frame(r, o);
    EXPECT_FALSE(r);
    EXPECT_FALSE(res.rendered);
}

TEST_F(ViewportRenderTest, UpdateOnSceneChangeAndRenderOnlyWithBuffers)
{
    SmartReference<SceneRenderer> r;
    SceneRenderOptions o;
    o.rasterSampleAccumulation = 8;
    o.sampleFilter = 0;
    ViewportRenderResult res = frame(r, o);
    EXPECT_TRUE(res.updated) << "a new renderer has not seen the scene";
    EXPECT_EQ(res.frameIndex, 0u);
    EXPECT_NEAR(res.jitter.y, 1.0f / 3.0f - 0.5f, 1e-6f) << "jitter read before the render advanced the count";
    // Same scene and options: no update, and the second sample starts from a count of 1.
    res = frame(r, o);
    EXPECT_FALSE(res.updated);
    EXPECT_EQ(res.frameIndex, 1u);
    EXPECT_EQ(gCalls.countAtRender, 1u);

    // Marks the scene as changed, which needsUpdate picks up on the next frame.
    scene->changeCount++;
    res = frame(r, o);
    EXPECT_TRUE(res.updated);
    EXPECT_EQ(res.frameIndex, 0u) << "the update reset the accumulation";
    EXPECT_EQ(gCalls.updates, 2);

    gCalls.canRender = false;
    const int renders = gCalls.renders;
    res = frame(r, o);
    EXPECT_FALSE(res.rendered);
    EXPECT_EQ(gCalls.renders, renders);
}

TEST_F(ViewportRenderTest, AdaptiveQualityOnlyForThePathTracer)
{
    struct Case {
        int32_t method;
        int32_t adaptive;
        unsigned rate;  // 0: no estimate
    };
    // The first row is the path tracer with the adaptive setting off, the last the raster renderer
    // with it on; neither may estimate.
    const Case cases[] = {{2, 0, 0}, {2, 1, 30}, {2, 2, 60}, {0, 2, 0}};
    for (const Case& c : cases) {
        gCalls = Calls{};
        budget.reset(0, 0);
        SmartReference<SceneRenderer> r;
        SceneRenderOptions o;
        o.renderer = c.method;
        o.rtAcmM = c.adaptive;
        frame(r, o);
        frame(r, o);
        EXPECT_EQ(gCalls.estimates, c.rate ? 2 : 0) << c.method << " " << c.adaptive;
        // A rate of 0 is what the resets leave when no adaptive frame sets one.
        EXPECT_EQ(budget.targetRate, c.rate);
        EXPECT_EQ(quality, c.rate ? 0.5f : 1.0f);
        quality = 1.0f;
    }
}

}  // namespace
}  // namespace qorv
