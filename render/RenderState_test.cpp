/*
 * Checks what a RenderState holds once it is constructed: the sample and frame counters, the
 * choices that depend on the render method, the defaults, and the blocks filled in by setScene()
 * and setMeshRenderable(). Each test fills a SceneRenderOptions, builds a state from it and reads
 * the public fields back. The state keeps the addresses of the options and of their view, so the
 * options object has to outlive the state.
 */
#include "render/RenderState.h"

#include "scene/Scene.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(RenderStateTest, SampleIndexAndCompletionFollowTheActiveTarget)
{
    // Each row gives the options and counters that go in and the values expected back. The three
    // methods with a target are renderers 0, 1 and 2.
    struct Case {
        const char* name;
        int32_t renderer;
        int32_t target;  // of the active method
        bool limit;
        int32_t denoiseMode;
        uint64_t count;
        // Added to the sample index to give the frame index, in 32-bit arithmetic: sample 255 with
        // offset 10 gives 265, and sample 3 with offset 0xFFFFFFFF wraps round to 2.
        uint32_t offset;
        // With the limit on, the sample index stops at target - 1, so count 300 of 256 gives 255.
        // With it off, the count wraps: 300 % 256 is 44.
        uint32_t sampleIndex, frameIndex;
        // A target of one sample is progressive only in the ray traced row with denoising on.
        // Completion needs a progressive state as well as a count that has reached the target, so
        // 255 of 256 is not complete.
        bool progressive, complete;
    } cases[] = {
        {"raster held at the last sample", 0, 256, true, 1, 300, 0, 255, 255, true, true},
        {"raster wrapping", 0, 256, false, 1, 300, 0, 44, 44, false, false},
        {"UI depth pass", 0, 256, true, 1, 0, 0, 0, 0, true, false},
        {"one short of the target", 0, 256, true, 1, 255, 10, 255, 265, true, false},
        {"hybrid target", 1, 8, true, 1, 9, 0, 7, 7, true, true},
        {"ray tracing, one sample, denoised", 2, 1, true, 1, 3, 0, 0, 0, true, true},
        {"ray tracing, one sample, no denoise", 2, 1, true, 0, 3, 0, 0, 0, false, false},
        {"target below 1 counts as 1", 0, 0, true, 1, 5, 0, 0, 0, false, false},
        {"target below 1, wrapping", 0, -4, false, 1, 5, 0, 0, 0, false, false},
        {"method without a target", 7, 256, true, 1, 40, 2, 40, 42, false, false},
        {"frame index wraps", 0, 256, true, 1, 3, 0xFFFFFFFFu, 3, 2, true, false},
    };
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.renderer = c.renderer;
        // Only the active method's option gets the row's target and the other two get 256. Reading
        // the wrong option would show: the hybrid row, count 9 with target 8, would then give
        // index 9 and not 7.
        o.rasterSampleAccumulation = c.renderer == 0 ? c.target : 256;
        o.hAcm = c.renderer == 1 ? c.target : 256;
        o.raytraceAccumFrameCount = c.renderer == 2 ? c.target : 256;
        o.limitAccumulation = c.limit;
        o.denoise.rayTraceDenoiseMode = c.denoiseMode;
        RenderState s(o, nullptr, c.count, c.offset);
        EXPECT_EQ(c.sampleIndex, s.sampleIndex) << c.name;
        EXPECT_EQ(c.frameIndex, s.frameIndex) << c.name;
        EXPECT_EQ(c.progressive, s.progressive) << c.name;
        EXPECT_EQ(c.complete, s.accumulationComplete) << c.name;
        // The accumulated count is the raw input, neither held nor wrapped: it stays 300 where the
        // sample index is 255 or 44.
        EXPECT_EQ(uint32_t(c.count), s.accumulatedCount) << c.name;

        // A final render is always progressive.
        o.finalRender = true;
        EXPECT_TRUE(RenderState(o, nullptr, c.count, c.offset).progressive) << c.name;
    }
}

TEST(RenderStateTest, MethodPicksBiasAndDenoising)
{
    SceneRenderOptions o;
    // Three different biases, each exact in binary, so plain equality tells which option was read.
    o.rtSBias = 0.25f;
    o.hShdBias = 0.5f;
    o.rasterShadowBias = 0.75f;
    const struct {
        int32_t renderer;
        float bias;
        bool denoising;
    } cases[] = {{0, 0.75f, false}, {1, 0.5f, false}, {2, 0.25f, true}, {3, 0.75f, false}, {-1, 0.75f, false}};
    for (const auto& c : cases) {
        o.renderer = c.renderer;
        RenderState s(o);
        EXPECT_EQ(c.bias, s.rayOriginBias) << c.renderer;
        EXPECT_EQ(c.denoising, s.denoising) << c.renderer;
    }
    // Denoising needs both renderer 2 and a denoise mode other than 0; the table above covers the
    // first condition, this the second.
    o.renderer = 2;
    o.denoise.rayTraceDenoiseMode = 0;
    EXPECT_FALSE(RenderState(o).denoising);
}

TEST(RenderStateTest, FreshStateDefaults)
{
    SceneRenderOptions o;
    // Only the first channel is changed, so the second one below still shows the options' default.
    o.bgcolor[0] = 0.5f;
    RenderState s(o);
    EXPECT_EQ(&o, s.options);
    EXPECT_EQ(&o.view, s.view);
    EXPECT_EQ(-1, s.componentShadingFlags);
    EXPECT_EQ(0.5f, s.backgroundColor[0]);
    EXPECT_EQ(0.06772f, s.backgroundColor[1]);
    EXPECT_EQ(1.0f, s.skyLightFactor);
    EXPECT_TRUE(s.countsForDenoise);
    EXPECT_EQ(nullptr, s.scene);
    EXPECT_GT(s.sceneBounds.min.x, s.sceneBounds.max.x);  // empty until a scene
    EXPECT_EQ(~uint64_t(0), s.meshObjectId);
    EXPECT_EQ(SkyRenderSettings::AmbientSky, s.skySettings.mode);
    EXPECT_FALSE(s.skySettings.dither);
}

TEST(RenderStateTest, SceneBackgroundOnlyWhenTheOptionsTakeIt)
{
    SmartReference<Scene> scene(new Scene());
    scene->reset();  // the document, camera and sky every scene has
    ASSERT_NE(nullptr, scene->sky);

    SceneRenderOptions o;
    o.useSceneBackground = false;
    // Turning the scene background off affects only the sky settings. The scene pointer, bounds,
    // backdrop flag and sky resource are taken from the scene all the same.
    RenderState off(o, scene.get(), 0, 0);
    EXPECT_EQ(scene.get(), off.scene);
    EXPECT_EQ(o.bgcolor[2], off.backgroundColor[2]);
    EXPECT_FALSE(off.skySettings.dither);
    EXPECT_EQ(SkyRenderSettings::AmbientSky, off.skySettings.mode);
    // No mesh renderables: the box with both corners at the origin.
    EXPECT_EQ(0.0f, off.sceneBounds.min.x);
    EXPECT_EQ(0.0f, off.sceneBounds.max.z);
    EXPECT_FALSE(off.sceneHasBackdrops);
    EXPECT_EQ(scene->activeSkyResource, off.skyResource);

    o.useSceneBackground = true;
    EXPECT_TRUE(RenderState(o, scene.get(), 0, 0).skySettings.dither);
    o.finalRender = true;
    EXPECT_FALSE(RenderState(o, scene.get(), 0, 0).skySettings.dither);
    // The copy is the active sky's own.
    SkyRenderSettings colour;
    colour.mode = SkyRenderSettings::Color;
    scene->sky->setRenderSettings(colour);
    EXPECT_EQ(SkyRenderSettings::Color, RenderState(o, scene.get(), 0, 0).skySettings.mode);
}

TEST(RenderStateTest, MeshRenderableBlockLeavesDrawFieldsAlone)
{
    SceneRenderOptions o;
    RenderState s(o);
    // Set before the mesh block is filled, so that a reset of the draw fields by
    // setMeshRenderable() would be noticed.
    s.drawIndex = 12;
    s.drawMaterialId = 3;
    MeshRenderable r;
    // The two transforms are marked in different elements, 12 and 13, so mixing them up would
    // fail.
    r.restTransform[12] = 4.0f;
    r.previousTransform[13] = 5.0f;
    r.ownerId = 99;
    r.worldBounds = AxisBounds(vec3(-1, -2, -3), vec3(1, 2, 3));
    s.setMeshRenderable(&r);
    EXPECT_EQ(4.0f, s.meshTransform[12]);
    EXPECT_EQ(5.0f, s.meshPreviousTransform[13]);
    EXPECT_EQ(99u, s.meshObjectId);
    EXPECT_EQ(-2.0f, s.meshWorldBounds.min.y);
    EXPECT_EQ(nullptr, s.meshBuffer);
    EXPECT_EQ(12u, s.drawIndex);
    EXPECT_EQ(3u, s.drawMaterialId);
    s.setMeshRenderable(nullptr);  // ignored
    EXPECT_EQ(99u, s.meshObjectId);
}

}  // namespace
}  // namespace qorv
