// Tile volumes of a project's linked meshes: which triangles each tile mode assigns to
// which tile, the per-sub-mesh boxes in world space and the octree over the triangles.
#include "texproject/LayerUtil.h"

#include "geometry/BBOctree.h"
#include "geometry/Mesh.h"
#include "material/Material.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/TileVolumetricData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

class VolumeDataTest : public ::testing::Test {
protected:
    // A new scene per test, so sub-meshes and materials do not carry over.
    void SetUp() override { scene = SmartReference<Scene>(new Scene(nullptr, true)); }

    // A one-quad sub-mesh (two triangles, positions 0..1 in x and y) whose UVs are the
    // quad's corners scaled by `uvScale` and moved by (du, dv); `indexCount` 0 takes all.
    SubMeshSceneObject* addVolumeQuad(Material* material, float du, float dv, float uvScale = 1.0f,
                                      uint32_t indexCount = 0)
    {
        // Each quad gets its own mesh object and its own mesh, so changing the UVs of one leaves
        // the others alone.
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        SmartReference<Mesh> mesh = testing::gridMesh(1);
        float* uv = mesh->attrib(Mesh::AttribTexCoord);
        for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
            // With a scale of 0.9 and a shift of 0.5, the corners 0 and 1 move to 0.5 and 1.4.
            uv[2 * v] = uv[2 * v] * uvScale + du;
            uv[2 * v + 1] = uv[2 * v + 1] * uvScale + dv;
        }
        object->setMesh(mesh, 0);
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        object->addChild(sub.get(), false);
        // The index count is passed separately from the mesh, so a test can give a range too short
        // for a triangle while the mesh itself stays whole.
        sub->setSubMesh(SmartReference<Material>(material), 0, indexCount ? indexCount : mesh->indexCount, 0, 0);
        meshes.meshes.push_back(sub.get());
        return sub.get();
    }
    // Descriptors keep the order in which they are added. The material name matters only in the
    // mode that matches by name.
    void addVolumeTile(int32_t u, int32_t v, const char* material = "")
    {
        PaintingTileDesc d;
        d.tile = UDIMTile{u, v};
        d.matname = material;
        project.options.tiles.push_back(d);
    }
    std::map<UDIMTile, SmartReference<TileVolumetricData>> generate()
    {
        std::map<UDIMTile, SmartReference<TileVolumetricData>> out;
        // A leftover entry under a tile no test uses: the size checks would count it if the map
        // were not cleared.
        out[UDIMTile{7, 7}] = SmartReference<TileVolumetricData>(new TileVolumetricData());  // emptied first
        LayerUtil::generateVolumeData(out, project, meshes);
        return out;
    }

    SmartReference<Scene> scene;
    LayerProject project;
    LinkedMeshes meshes;
};

TEST_F(VolumeDataTest, SingleTileTakesTheTrianglesOfTileZero)
{
    // No descriptors are added: this mode makes its one volume without them.
    project.options.tmode = LayerProject::kTileModeSingle;
    SubMeshSceneObject* inside = addVolumeQuad(nullptr, 0.0f, 0.0f);
    addVolumeQuad(nullptr, 1.0f, 0.0f);        // UVs in [1, 2): no triangle
    addVolumeQuad(nullptr, -0.5f, 0.0f, 0.4f); // u from -0.5 to -0.1 truncates to 0
    auto out = generate();
    ASSERT_EQ(out.size(), 1u);
    const TileVolumetricData& data = *out.at(UDIMTile{});
    // The first and the third quad; the one moved to u = 1 reaches no triangle of tile 0.
    EXPECT_EQ(data.subMeshIds.size(), 2u);
    EXPECT_TRUE(data.subMeshIds.count(inside->id));
    ASSERT_TRUE(data.boxes.count(inside->id));
    const AxisBounds& box = data.boxes.at(inside->id);
    // The box is that of the positions, 0 to 1, and owes nothing to the UVs.
    EXPECT_EQ(box.min.x, 0.0f);
    EXPECT_EQ(box.max.x, 1.0f);
    EXPECT_EQ(box.max.y, 1.0f);
    ASSERT_TRUE(data.octree);
    // Two sub-meshes on the tile with two triangles each; the octree counts triangles, not
    // sub-meshes.
    EXPECT_EQ(data.octree->getItemCount(), 4u);
    // A small box around the middle of the quad hits, and one that starts at 5 on each axis lies
    // well clear of it.
    EXPECT_TRUE(data.intersectsBoundingBox(AxisBounds(vec3(0.4f, 0.4f, -0.1f), vec3(0.6f, 0.6f, 0.1f)), 0.0f));
    EXPECT_FALSE(data.intersectsBoundingBox(AxisBounds(vec3(5, 5, 5), vec3(6, 6, 6)), 0.0f));
}

TEST_F(VolumeDataTest, NothingOnTheTileGivesAnEmptyVolume)
{
    project.options.tmode = LayerProject::kTileModeSingle;
    addVolumeQuad(nullptr, 1.0f, 0.0f);
    auto out = generate();
    // The tile still gets an entry when no triangle lands on it, so callers find an empty volume
    // and not a missing key.
    ASSERT_EQ(out.size(), 1u);
    const TileVolumetricData& data = *out.at(UDIMTile{});
    EXPECT_TRUE(data.subMeshIds.empty());
    EXPECT_TRUE(data.boxes.empty());
    ASSERT_TRUE(data.octree);
    EXPECT_EQ(data.octree->getItemCount(), 0u);
    // The fallback cube from -1 to 1, used because there are no boxes to take bounds from.
    EXPECT_EQ(data.octree->bounds.min.x, -1.0f);
    EXPECT_EQ(data.octree->bounds.max.z, 1.0f);
}

TEST_F(VolumeDataTest, UDIMTilesTakeEveryTriangleTheirUVsCover)
{
    project.options.tmode = LayerProject::kTileModeUDIM;
    addVolumeTile(0, 0);
    addVolumeTile(1, 0);
    addVolumeTile(0, 1);
    // Its v stays below 1, so its tiles are (0, 0) and (1, 0). Each of its two triangles has
    // corners on both sides of u = 1, so each counts for both tiles.
    SubMeshSceneObject* across = addVolumeQuad(nullptr, 0.5f, 0.0f, 0.9f);  // u 0.5 to 1.4
    // u runs from 0.2 to 0.7 and v from 1.2 to 1.7, which truncates to tile (0, 1) alone.
    SubMeshSceneObject* upper = addVolumeQuad(nullptr, 0.2f, 1.2f, 0.5f);
    SubMeshSceneObject* pair = addVolumeQuad(nullptr, 0.0f, 0.0f, 1.0f, 2);  // 2 indices: nothing
    // NaN plus anything is NaN, so the u of each corner fails the range test and the triangles
    // match no tile.
    SubMeshSceneObject* lost = addVolumeQuad(nullptr, NAN, 0.0f);           // no usable UVs
    auto out = generate();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.at(UDIMTile{0, 0})->subMeshIds, (std::unordered_set<uint64_t>{across->id}));
    EXPECT_EQ(out.at(UDIMTile{1, 0})->subMeshIds, (std::unordered_set<uint64_t>{across->id}));
    EXPECT_EQ(out.at(UDIMTile{0, 1})->subMeshIds, (std::unordered_set<uint64_t>{upper->id}));
    // Checked on all tiles, since a sub-mesh that should match nothing could turn up on any of
    // them.
    for (const auto& [tile, data] : out) {
        EXPECT_FALSE(data->subMeshIds.count(pair->id));
        EXPECT_FALSE(data->subMeshIds.count(lost->id));
    }
}

TEST_F(VolumeDataTest, TextureSetsMatchByMaterialName)
{
    project.options.tmode = LayerProject::kTileModeMultipleSets;
    SmartReference<Material> a = scene->materials.create("A");
    SmartReference<Material> b = scene->materials.create("B");
    addVolumeTile(0, 0, "A");
    addVolumeTile(1, 0, "B");
    addVolumeTile(2, 0, "");
    // Its u starts at 3, outside the three tiles listed, and it must still land on the tile of
    // material A.
    SubMeshSceneObject* onA = addVolumeQuad(a.get(), 3.0f, 0.0f);  // UVs do not matter here
    SubMeshSceneObject* onB = addVolumeQuad(b.get(), 0.0f, 0.0f);
    SubMeshSceneObject* bare = addVolumeQuad(nullptr, 0.0f, 0.0f);
    // Without a material the name compared is empty, which is what the third tile asks for.
    bare->setMaterial(SmartReference<Material>(), false);  // the scene gave it a default one
    auto out = generate();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.at(UDIMTile{0, 0})->subMeshIds, (std::unordered_set<uint64_t>{onA->id}));
    EXPECT_EQ(out.at(UDIMTile{1, 0})->subMeshIds, (std::unordered_set<uint64_t>{onB->id}));
    EXPECT_EQ(out.at(UDIMTile{2, 0})->subMeshIds, (std::unordered_set<uint64_t>{bare->id}));
}

TEST_F(VolumeDataTest, NoTileDescriptorsGiveNoVolumes)
{
    for (int32_t mode : {LayerProject::kTileModeMultipleSets, LayerProject::kTileModeUDIM}) {
        project.options.tmode = mode;
        // The second round runs with two quads in the list. The result is empty both times, as no
        // descriptor means no slice, and the leftover entry in generate() shows that clearing
        // comes before the early return.
        addVolumeQuad(nullptr, 0.0f, 0.0f);
        EXPECT_TRUE(generate().empty()) << mode;
    }
}

}  // namespace
}  // namespace qorv
