/*
 * Checks how SceneRenderData turns a list of sub-mesh renderables into object records, shading
 * groups, sorted draw lists and GPU buffers. The helpers build materials and single-box objects
 * with known depths and index ranges, so that the expected offsets, counts and bounds can be
 * worked out by hand. One test decodes a raw record, one follows a full update and then an empty
 * one on the same object, and the last looks at the gathering order alone.
 */
#include "render/raster/SceneRenderData.h"

#include "geometry/MeshBuffer.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "render/PassTestSupport.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "rux/src/AccelerationStructure.h"
#include "rux/src/Buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace qorv {
namespace {

class SceneRenderDataTest : public passtest::CachedResourcesGpuTest {};

// The loop starts at 1 because layer 0 comes with the material. A hidden layer still belongs to
// the material but drops out of the visible count that the offsets are built from:
// makeMaterial(true, 3, 1) has three layers, two of them visible.
SmartReference<Material> makeMaterial(bool albedo, uint32_t layers, int hiddenLayer = -1)
{
    SmartReference<Material> m(new Material());
    bool changed = false;
    m->setSubroutine("Merge", 15, &changed, false);
    if (albedo)
        m->setSubroutine("Albedo", 2, &changed, false);
    for (uint32_t i = 1; i < layers; ++i)
        m->addLayer(i);
    if (hiddenLayer >= 0)
        m->setMaterialLayerVisibilityIncremental(uint32_t(hiddenLayer), false);
    m->build();
    return m;
}

// One mesh object: a box at z = -depth in front of a camera at the origin looking down -z.
struct Object {
    // sub points at the mesh inside the same Object, so a copied or moved Object would still refer
    // to the old one. The tests keep each as a plain local.
    MeshRenderable mesh;
    SubMeshRenderable sub;
    Object(float depth, const SmartReference<Material>& material, bool withBuffer = true)
    {
        mesh.worldBounds = AxisBounds(vec3(-1, -1, -depth - 1), vec3(1, 1, -depth + 1));
        // Element 14 is the z translation of a column-major matrix.
        mesh.transform[14] = -depth;
        if (withBuffer)
            mesh.meshBuffer = SmartReference<MeshBuffer>(new MeshBuffer());
        sub.meshRenderable = &mesh;
        sub.material = material;
        // Index 300 is the start of triangle 100, and 30 indices make ten triangles; the tests
        // expect both figures.
        sub.range.firstIndex = 300;
        sub.range.indexCount = 30;
    }
};

TEST_F(SceneRenderDataTest, RecordsHoldTheFirstTriangleAndTransforms)
{
    Object o(4.0f, makeMaterial(false, 1));
    o.mesh.castShadows = true;
    for (bool passFirst : {true, false}) {
        Binder binder;
        SceneRenderData::writeRenderableRecord(binder, o.mesh, passFirst ? o.sub.range.firstIndex : 0, false);
        ASSERT_EQ(SceneRenderData::kRecordSize, binder.used);
        const uint8_t* r = binder.params.data();
        uint32_t firstTriangle = 0, shadows = 0, dynamic = 7;
        float ranges[4], world[12], inverse[12];
        // These offsets pin the record layout: first triangle at byte 4, four range floats at 8,
        // two 3x4 matrices at 24 and 72, switches at 120 and 124. Moving a field in the record has
        // to be matched here.
        std::memcpy(&firstTriangle, r + 4, 4);
        std::memcpy(ranges, r + 8, 16);
        std::memcpy(world, r + 24, 48);
        std::memcpy(inverse, r + 72, 48);
        std::memcpy(&shadows, r + 120, 4);
        std::memcpy(&dynamic, r + 124, 4);
        EXPECT_EQ(passFirst ? 100u : 0u, firstTriangle);
        // NaN is the one value that differs from itself, so this asks for NaN in all four ranges.
        for (float v : ranges)
            EXPECT_TRUE(v != v);  // stored unpacked
        EXPECT_EQ(1.0f, world[0]);
        // Each matrix is stored row by row with the translation at the end of the row, so element
        // 11 is the z shift: -4 for the world matrix, +4 for its inverse.
        EXPECT_EQ(-4.0f, world[11]);
        EXPECT_EQ(4.0f, inverse[11]);
        EXPECT_EQ(1u, shadows);
        EXPECT_EQ(0u, dynamic);
    }
}

TEST_F(SceneRenderDataTest, UpdateGroupsBySignatureAndOrdersNearestFirst)
{
    // a and b are separate but alike, and so are layered and c: the grouping has to go by
    // signature, not by material pointer.
    const SmartReference<Material> a = makeMaterial(true, 1), b = makeMaterial(true, 1);
    const SmartReference<Material> layered = makeMaterial(true, 3, 1), c = makeMaterial(true, 3, 1);
    Object far(10.0f, a), near(2.0f, b), noBuffer(1.0f, a, false), l1(5.0f, layered), l2(6.0f, c);
    far.mesh.hairStrands = false;
    l2.mesh.hairStrands = true;
    // Positions in this array are the indices expected below: 0 is far, 1 has no buffer, 2 is
    // near, 3 and 4 are the layered pair.
    const SubMeshRenderable* slice[] = {&far.sub, &noBuffer.sub, &near.sub, &l1.sub, &l2.sub};

    SceneRenderOptions options;  // the camera looks down -z
    SceneRenderData data(MaterialRenderer::Raster);
    data.passFirstIndex = true;
    data.update(nullptr, options, Slice<const SubMeshRenderable* const>(slice));

    // Materials a and b share a shader: one group; the layered pair another.
    ASSERT_EQ(2u, data.groups.size());
    EXPECT_EQ(2u, data.groups[0].count);
    EXPECT_EQ(2u, data.groups[1].count);
    // The group keeps the material first met in the slice, a from entry 0, although near with b
    // sorts ahead of it.
    EXPECT_EQ(a.get(), data.groups[0].material.get());
    EXPECT_NE(data.groups[0].signature, data.groups[1].signature);
    EXPECT_EQ(0u, data.getShadingGroupID(data.groups[0].signature));
    EXPECT_EQ(1u, data.getShadingGroupID(data.groups[1].signature));
    // This value can equal one of the two signatures only if the other is 1. An unknown signature
    // is answered with the number of groups.
    const uint32_t unknown = data.groups[0].signature ^ data.groups[1].signature ^ 1u;
    EXPECT_EQ(2u, data.getShadingGroupID(unknown));

    // Nearest first within a group, whatever the slice order; the renderable without
    // a buffer is left out of the set.
    ASSERT_EQ(4u, data.set.renderables.size());
    const uint32_t order[] = {2, 0, 3, 4};
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(order[k], data.set.renderables[k].index) << k;
    EXPECT_EQ((std::vector<RenderableSet::ShadingGroupInfo>{{0, 0, 2}, {1, 2, 2}}), data.set.shadingGroups);
    EXPECT_FLOAT_EQ(1.0f, data.set.renderables[0].depth);  // nearest extent of the box at z = -2
    // Flags copy the mesh renderable's switches.
    EXPECT_EQ(RenderableInfo::CastsShadows | RenderableInfo::CullBackFaces | RenderableInfo::HairStrands,
              data.set.renderables[3].flags);
    EXPECT_EQ(RenderableInfo::CastsShadows | RenderableInfo::CullBackFaces, data.set.renderables[0].flags);
    EXPECT_FALSE(data.bindShadingGroup(2, 5, nullptr));  // past the last group: nothing bound

    // Offsets count visible layers: two of three for each layered material.
    const int32_t offsets[] = {0, 1, 0, 2};
    // Offsets restart at zero in each group. near and far own one record each, giving 0 and 1; l1
    // owns records 0 and 1 of the second group, so l2 starts at 2.
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(offsets[k], data.set.renderables[k].paramOffset) << k;
    // The shading entries follow the slice positions, not the sorted order: entry 0 is far with
    // offset 1, entry 4 is l2 with offset 2.
    ASSERT_EQ(5u, data.shadingEntries.size());
    EXPECT_EQ(0u, data.shadingEntries[1].signature);  // no buffer: stays zero
    EXPECT_EQ(0u, data.shadingEntries[1].paramOffset);
    EXPECT_EQ(data.groups[0].signature, data.shadingEntries[2].signature);
    EXPECT_EQ(1u, data.shadingEntries[0].paramOffset);
    EXPECT_EQ(2u, data.shadingEntries[4].paramOffset);

    // One record for every slice entry, so index always reaches its own record.
    ASSERT_TRUE(data.renderablesBuffer);
    EXPECT_EQ(5u * SceneRenderData::kRecordSize, data.renderablesBuffer->getDesc().size);
    EXPECT_EQ(SceneRenderData::kRecordSize, data.renderablesBuffer->getDesc().shaderStride);
    ASSERT_TRUE(data.renderableShading);
    EXPECT_EQ(8u, data.renderableShading->getDesc().shaderStride);
    for (const auto& g : data.groups) {
        ASSERT_TRUE(g.materialParams && g.tileDescs);
        EXPECT_GE(g.tileDescs->getDesc().size, 4u);
    }
    ASSERT_GT(data.groups[1].materialParams->getDesc().shaderStride, 4u) << "the layers wrote no records";
    // The layered group's stride is one layer's records; two layers per renderable.
    EXPECT_EQ(4u * data.groups[1].materialParams->getDesc().shaderStride,
              std::max<uint64_t>(data.groups[1].materialParams->getDesc().size, 16));
    EXPECT_EQ(2u * data.groups[0].materialParams->getDesc().shaderStride,
              std::max<uint64_t>(data.groups[0].materialParams->getDesc().size, 16));

    // far reaches back to z = -11 and near forward to z = -1. The object without a buffer spans -2
    // to 0 and would move the maximum to 0 if it were counted.
    EXPECT_EQ(AxisBounds(vec3(-1, -1, -11), vec3(1, 1, -1)), data.bounds);
    // Four drawn objects of ten triangles each: three without hairStrands and one with it.
    EXPECT_EQ(30u, data.triangleCounts[0]);
    EXPECT_EQ(10u, data.triangleCounts[1]);

    // An empty slice clears everything.
    data.update(nullptr, options, Slice<const SubMeshRenderable* const>());
    EXPECT_TRUE(data.set.empty());
    EXPECT_TRUE(data.groups.empty());
    EXPECT_FALSE(data.renderablesBuffer);
    EXPECT_FALSE(data.bounds.isValid());
    EXPECT_EQ(0u, data.triangleCounts[0] + data.triangleCounts[1]);
}

TEST_F(SceneRenderDataTest, GatherKeepsMeshesTogetherInIndexOrder)
{
    const SmartReference<Material> m = makeMaterial(false, 1);
    Object a(1.0f, m), b(1.0f, m), c(1.0f, m);
    // b leads with the lower sort key. a and c tie on key 2, so the first index decides and c at 0
    // comes before a at 30.
    a.mesh.sortKey = 2;
    b.mesh.sortKey = 1;
    c.mesh.sortKey = 2;
    a.sub.range.firstIndex = 30;
    c.sub.range.firstIndex = 0;
    const SubMeshRenderable* slice[] = {&a.sub, &b.sub, &c.sub};
    const std::vector<const SubMeshRenderable*> order = SceneRenderData::gatherRenderables(Slice<const SubMeshRenderable* const>(slice));
    EXPECT_EQ((std::vector<const SubMeshRenderable*>{&b.sub, &c.sub, &a.sub}), order);
}

}  // namespace
}  // namespace qorv
