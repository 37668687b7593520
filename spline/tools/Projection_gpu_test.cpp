// On the device (lavapipe): the depth map of the meshes seen from a projection plane.
// The plane looks down -z from z = 2; three quads at heights 0 (the floor), 0.25 and 0.5
// fill its view in parts, and the fitted depths put the nearest at 0 and the floor at 1.
#include "spline/tools/Projection.h"

#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

constexpr uint32_t kDepthMapSize = 64;

GBufferTestFace depthMapQuad(float x0, float y0, float x1, float y1, float z)
{
    return {{0.0f, 0.0f}, {1.0f, 1.0f}, {x0, y0, z}, {x1 - x0, 0.0f, 0.0f}, {0.0f, y1 - y0, 0.0f}, {0.0f, 0.0f, 1.0f}};
}

// World to the plane: the plane at z = 2 looking down -z.
matrix depthMapView()
{
    matrix view;
    view.m[14] = -2.0f;
    return view;
}

// x and y in 0..1 onto the whole target; depth left for the fit.
matrix depthMapProjection()
{
    return matrix(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1);
}

class ProjectionGpu : public rux::test::GpuTest {};

TEST_F(ProjectionGpu, DepthMapHoldsTheNearestSurfaceFittedToTheMeshesDepths)
{
    GBufferTestScene scene({depthMapQuad(0.0f, 0.0f, 1.0f, 1.0f, 0.0f), depthMapQuad(0.5f, 0.0f, 1.0f, 0.5f, 0.25f),
                            depthMapQuad(0.0f, 0.0f, 0.5f, 1.0f, 0.5f)},
                           64, 64);
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(kDepthMapSize);
    desc.format = rux::PIXEL_FORMAT_R_FLOAT32;
    desc.renderTarget = true;
    SmartReference<TextureResource> target = TextureResource::create(desc, nullptr, 0, 0);
    ASSERT_TRUE(target);
    matrix projection = depthMapProjection();
    Projection::renderDepthMap(projection, depthMapView(), {scene.sub.get()}, target.get(), true);
    // Depths 1.5 to 2 in front of the plane map onto 0 to 1.
    EXPECT_FLOAT_EQ(projection.m[10], -2.0f);
    EXPECT_FLOAT_EQ(projection.m[14], -3.0f);

    rux::Output output;
    ASSERT_TRUE(output.create(&target->getTexture(), nullptr));
    rux::Render::setOutput(&output);
    std::vector<float> depth(size_t(kDepthMapSize) * kDepthMapSize);
    ASSERT_TRUE(rux::Render::copyOutputToMemory(depth.data(), rux::Rect{0, 0, kDepthMapSize, kDepthMapSize}, 0));
    rux::Render::setOutput(nullptr);
    struct Probe {
        float x, y, depth;
    } probes[] = {{0.25f, 0.25f, 0.0f}, {0.25f, 0.75f, 0.0f}, {0.75f, 0.25f, 0.5f}, {0.75f, 0.75f, 1.0f}};
    for (const Probe& p : probes) {
        // The read-back's first row is the plane's y = 0 (clip -1).
        const uint32_t x = uint32_t(p.x * kDepthMapSize), y = uint32_t(p.y * kDepthMapSize);
        const float seen = depth[size_t(y) * kDepthMapSize + x];
        EXPECT_NEAR(seen, p.depth, 1e-3f) << p.x << ", " << p.y;
    }
}

TEST_F(ProjectionGpu, FitWidensAFlatRangeAndKeepsTheProjectionWithoutOne)
{
    GBufferTestScene flat({depthMapQuad(0.0f, 0.0f, 1.0f, 1.0f, 0.0f)}, 64, 64);
    matrix projection = depthMapProjection();
    ASSERT_TRUE(Projection::fitDepthRange(projection, depthMapView(), {flat.sub.get()}));
    // A range of 1e-4 about depth 2 (float spacing there is 2.4e-7, so 0.1 %).
    EXPECT_NEAR(projection.m[10], -1e4f, 10.0f);
    EXPECT_NEAR(projection.m[14] / projection.m[10], 2.0f - 5e-5f, 1e-6f);

    // Everything behind the plane, or nothing at all: no range, the projection stays.
    GBufferTestScene behind({depthMapQuad(0.0f, 0.0f, 1.0f, 1.0f, 3.0f)}, 64, 64);
    const matrix before = depthMapProjection();
    for (const std::vector<SubMeshSceneObject*>& meshes :
         {std::vector<SubMeshSceneObject*>{behind.sub.get()}, std::vector<SubMeshSceneObject*>{}}) {
        projection = before;
        EXPECT_FALSE(Projection::fitDepthRange(projection, depthMapView(), meshes));
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(projection.m[k], before.m[k]);
    }
    // A missing target draws nothing and keeps the projection.
    Projection::renderDepthMap(projection, depthMapView(), {flat.sub.get()}, nullptr, true);
    EXPECT_EQ(projection.m[10], before.m[10]);
}

} // namespace
} // namespace qorv

#include "effects/EffectGpuTestSupport.h"
#include "spline/tools/EffectSpline.h"
#include "spline/tools/ProjectedSpline.h"
#include "texproject/LayerProject.h"

namespace qorv {
namespace {

// One shape of two points, (-0.2, -0.2) and (0.2, 0.2) on the plane.
SmartReference<ProjectedSpline> twoPointPlaneSpline()
{
    SmartReference<ProjectedSpline> spline(new ProjectedSpline);
    SplineShape& shape = spline->addShape();
    for (vec2 v : {vec2(-0.2f, -0.2f), vec2(0.2f, 0.2f)}) {
        SplinePoint p;
        p.position = vec4(v.x, v.y, 0.0f, 1.0f);
        shape.points.push_back(p);
    }
    return spline;
}

TEST_F(ProjectionGpu, TheProjectedSplinesMapIsRenderedAgainOnlyWhenNeeded)
{
    GBufferTestScene scene({depthMapQuad(-1.0f, -1.0f, 1.0f, 1.0f, -0.5f)}, 64, 64);
    ASSERT_FALSE(scene.project.linkedMeshes.meshes.empty());
    SmartReference<ProjectedSpline> spline = twoPointPlaneSpline();
    ASSERT_TRUE(spline->rebuildProjectionMapMaybe(&scene.project));
    TextureResource* first = spline->projectionMap.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getTexture().getDesc().width, 2048u);
    // The rectangle is the points' extent with a quarter of it on each side.
    EXPECT_NEAR(spline->projectionMin.x, -0.3f, 1e-5f);
    EXPECT_NEAR(spline->projectionMax.y, 0.3f, 1e-5f);
    EXPECT_TRUE(std::isfinite(spline->projectionMatrix.m[10]));

    // Unchanged: kept. A point outside the rectangle, or a moved plane: rendered again.
    spline->rebuildProjectionMapMaybe(&scene.project);
    EXPECT_EQ(spline->projectionMap.get(), first);
    spline->getShape(0).points[1].position = vec4(0.5f, 0.2f, 0.0f, 1.0f);
    spline->rebuildProjectionMapMaybe(&scene.project);
    EXPECT_NE(spline->projectionMap.get(), first);
    EXPECT_GT(spline->projectionMax.x, 0.5f);
    TextureResource* second = spline->projectionMap.get();
    spline->plane.translation.z = 0.1f;
    spline->rebuildProjectionMapMaybe(&scene.project);
    EXPECT_NE(spline->projectionMap.get(), second);

    // Adding a point renders the map for the selected project.
    spline->rebuildProjectionMapMaybe(nullptr);
    LayerProject* const previous = LayerProject::selected;
    LayerProject::selected = &scene.project;
    SplinePointParams add;
    add.shape = 0;
    add.point = 1;
    add.space = SplineSpace::Stored;
    add.value = vec4(-0.6f, 0.1f, 0.0f, 1.0f);
    spline->UIAddPoint(add);
    EXPECT_TRUE(spline->projectionMap);
    EXPECT_LT(spline->projectionMin.x, -0.6f);
    // So does previewing the next one, the map then covering it as well.
    SplinePointParams next = add;
    next.point = 2;
    next.value = vec4(0.9f, -0.8f, 0.0f, 1.0f);
    const int32_t points = spline->getPointsInShape(0);
    EXPECT_FALSE(spline->UIAuditionPoint(next, 0.0f, false, SplineSpace::Stored).points.empty());
    LayerProject::selected = previous;
    EXPECT_EQ(spline->getPointsInShape(0), points);
    EXPECT_GT(spline->projectionMax.x, 0.9f) << "the previewed point";
    EXPECT_LT(spline->projectionMin.y, -0.8f);

    // No meshes: no map, an identity projection.
    spline->rebuildProjectionMapMaybe(nullptr);
    EXPECT_FALSE(spline->projectionMap);
    EXPECT_EQ(spline->projectionMatrix.m[10], 1.0f);
    EXPECT_EQ(spline->projectionMax.x, 0.0f);
}

TEST_F(ProjectionGpu, PickingAToolRendersTheMapWhereTheMeshesAreNow)
{
    GBufferTestScene scene({depthMapQuad(-1.0f, -1.0f, 1.0f, 1.0f, -0.5f)}, 64, 64);
    SmartReference<ProjectedSpline> spline = twoPointPlaneSpline();
    LayerProject* const previous = LayerProject::selected;
    LayerProject::selected = &scene.project;
    spline->updateToolData();
    TextureResource* first = spline->projectionMap.get();
    ASSERT_NE(first, nullptr) << "the selected project's meshes";
    EXPECT_EQ(spline->surfaceShapes.size(), 1u);
    // Nothing changed: the map is kept.
    spline->updateToolData();
    EXPECT_EQ(spline->projectionMap.get(), first);

    // The meshes moved while another tool was picked (a gather gives them a new hash),
    // and a point was set behind the spline's back: picking the tool again renders the
    // map for the meshes' new place and brings the surface copy up to date.
    scene.project.linkedMeshes.meshesHash ^= 1u;
    spline->getShape(0).points.push_back(spline->getShape(0).points[0]);
    spline->updateToolData();
    LayerProject::selected = previous;
    EXPECT_NE(spline->projectionMap.get(), first);
    ASSERT_EQ(spline->surfaceShapes.size(), 1u);
    EXPECT_EQ(spline->surfaceShapes[0].size(), 3);

    // Through the layer: the map is drawn for the layer's own project, whichever project
    // is selected.
    SmartReference<EffectSpline> effect(new EffectSpline);
    testing::addEffectLayerTo(scene.project, SmartReference<LayerEffect>(effect.get()), testing::kEffectGpuBlendStandard,
                              1.0f);
    SmartReference<ProjectedSpline> layered = twoPointPlaneSpline();
    effect->spline = SmartReference<SplineBase>(layered.get());
    LayerProject::selected = nullptr;
    ASSERT_FALSE(layered->projectionMap);
    effect->updateToolData();
    LayerProject::selected = previous;
    EXPECT_TRUE(layered->projectionMap) << "the layer's project has the meshes";
    effect->spline = nullptr;
}

} // namespace
} // namespace qorv
