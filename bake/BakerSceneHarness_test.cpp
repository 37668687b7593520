/*
 * Builds a small scene of named quads, pairs them through BakerSceneHarness and bakes the one
 * resulting group to a PNG with the real engine. The fixture supplies the quads and clears the
 * texture and shader caches after the suite. The test updates ray tracing before it asks for
 * groups, checks the pairing and the reduced trace scene, then steps the baker until it reports
 * completion and reads the file back.
 */
#include "bake/BakerSceneHarness.h"

#include "bake/engine/Baker.h"
#include "bake/engine/BakerPassUVIsland.h"
#include "bake/engine/BakerState.h"
#include "core/Resource.h"
#include "geometry/Mesh.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "render/TraceBackend.h"
#include "render/TraceableMesh.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace qorv {
namespace {

class BakerSceneHarnessTest : public rux::test::GpuTest {
protected:
    static void TearDownTestSuite() {
        Resource::clearCache(TextureResource::kType);
        Resource::clearCache(ShaderResource::kType);
    }

    // A unit quad object with one sub-mesh, its UVs over [0, 0.5]^2.
    MeshSceneObject* addQuad(Scene& scene, const char* name, bool withSubMesh = true) {
        // The local reference ends with this function, so the raw pointer returned below relies on
        // the scene holding the object.
        SmartReference<MeshSceneObject> object(new MeshSceneObject(&scene));
        object->name = name;
        scene.addObject(object);
        const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        // The layout fills a quarter of the UV square, which leaves texels both inside and outside
        // the island. In a 32 x 32 map it spans 16 x 16 texels.
        const float uvs[8] = {0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f};
        const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        const uint32_t edges[8] = {0, 1, 1, 2, 2, 3, 3, 0};
        // The counts have to agree with the arrays above: 6 triangle indices, 4 vertices and 8
        // wireframe indices.
        SmartReference<Mesh> mesh(new Mesh(MeshDesc{6, 4, 8, false}));
        std::memcpy(mesh->allocIndices(6), triangles, sizeof(triangles));
        std::memcpy(mesh->allocWireframeIndices(8), edges, sizeof(edges));
        std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), positions, sizeof(positions));
        std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uvs, sizeof(uvs));
        EXPECT_TRUE(object->setMesh(mesh, 0));
        if (withSubMesh) {
            SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(&scene));
            object->addChild(part.get(), false);
            // The ranges span the whole mesh: 6 indices from 0 and 8 wireframe indices from 0.
            part->setSubMesh(nullptr, 0, 6, 0, 8);
        }
        return object.get();
    }
};

// "<Name>_low" objects with a "<Name>_high" partner become groups of their sub-meshes;
// the rest are left out. The groups bake through the engine.
TEST_F(BakerSceneHarnessTest, PairsLowAndHighObjectsByName) {
    SmartReference<TraceBackend> backend(new TraceBackend());
    backend->setType(TraceBackend::Generic);
    SmartReference<Scene> scene(new Scene(backend.get(), true));
    MeshSceneObject* high = addQuad(*scene, "Rock_high");
    MeshSceneObject* low = addQuad(*scene, "Rock_low");
    // Three objects that must not form a group: a low without a high, then a high whose low has no
    // sub-mesh.
    addQuad(*scene, "Stray_low");
    addQuad(*scene, "Empty_high");
    addQuad(*scene, "Empty_low", false);
    // groups() looks up its sources in the traceable scene, so this update has to come first or
    // the source list would be empty.
    ASSERT_TRUE(scene->updateRayTracing(false, false));
    ASSERT_TRUE(scene->getTraceableScene());

    const std::vector<BakerGroup> groups = BakerSceneHarness::groups(*scene, -0.1f, 0.2f);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].destinations.size(), 1u);
    EXPECT_EQ(groups[0].destinations[0]->getParentMesh(), low);
    EXPECT_EQ(groups[0].offsetMin, -0.1f);
    EXPECT_EQ(groups[0].offsetMax, 0.2f);
    EXPECT_EQ(groups[0].offsetMasks.size(), 1u);
    ASSERT_EQ(groups[0].sources.size(), 1u);
    EXPECT_EQ(groups[0].sources[0]->getRenderable(), &high->getRenderable());
    // This state has no passes and serves only to check that the trace scene can be rebuilt for
    // the group.
    BakerState traced(BakerDesc(), groups, {});
    traced.desc.traceScene = scene->getTraceableScene();
    EXPECT_TRUE(traced.rebuildRTScene(false, 0)) << "the trace scene reduced to the group's source";

    const std::string output = std::string(std::getenv("HOME")) + "/harness.png";
    BakerDesc desc = BakerSceneHarness::desc(*scene, groups, output, 32, 32);
    EXPECT_EQ(desc.traceScene, scene->getTraceableScene());
    // Index 3 is the maximum x, and both quads reach from 0 to 1 along x.
    EXPECT_EQ(desc.bounds[3], 1.0f);
    Baker baker;
    BakerPassUVIsland islands;
    BakerState state(desc, groups, {&islands});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // process() does a part of the work per call and returns true when the bake is done. The
    // deadline turns a stuck bake into a failure instead of an endless loop.
    while (!baker.process(state, 256)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the bake did not finish";
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    SmartReference<Image> map = ImageLoader::readFile(state.getPath("uvisland").c_str());
    ASSERT_TRUE(map);
    // Row 8, column 8 lies in the middle of the 16 x 16 island. With 4 bytes a pixel, the byte
    // read is (8 * 32 + 8) * 4 + 2 = 1058.
    EXPECT_EQ(map->getData()[(8 * 32 + 8) * 4 + 2], 255) << "the low quad's island, bottom left";
}

}  // namespace
}  // namespace qorv
