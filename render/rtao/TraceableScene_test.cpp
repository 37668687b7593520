/*
 * Drives TraceableScene with fake meshes and table-described materials, then checks what reached
 * the trace backend: instances, transparency indices, projector records and scatter bits. The
 * fixture's source lambdas read its members at call time, so a test changes a member or a mesh and
 * calls update() to make the scene notice. Costs are measured through the build and refit
 * counters, and list changes through the traced list stamp. Tests that loop over cases tear the
 * fixture down and set it up again by hand for each one. The last tests stand apart from the
 * fixture: one reads real material text, the other updates a scene that has no source.
 */
#include "render/TraceableScene.h"

#include "geometry/Mesh.h"
#include "material/Material.h"
#include "render/TraceBackend.h"
#include "render/rtao/EmptyTraceableMesh.h"
#include "render/rtao/TraceMaterialTraits.h"
#include "render/rtao/TraceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qorv {
namespace {

// A mesh object as the scene would list it: a key, sub-meshes with materials, a hidden
// flag and a renderable the test moves.
class FakeMesh : public TraceableMesh {
public:
    // Materials are dealt out in turn: {s, plain} over three sub-meshes gives s, plain, s. An
    // empty list leaves the sub-meshes without a material. Each sub-mesh points at this object's
    // own renderable, so the object must stay at one address.
    FakeMesh(uint64_t key, size_t subMeshCount, const std::vector<SmartReference<Material>>& materials = {})
        : key(key), mMesh(new Mesh(MeshDesc{3, 3, 0, false})), subMeshes(subMeshCount)
    {
        for (size_t i = 0; i < subMeshCount; ++i) {
            subMeshes[i].meshRenderable = &renderable;
            if (!materials.empty())
                subMeshes[i].material = materials[i % materials.size()];
        }
    }
    const MeshRenderable* getRenderable() const override { return &renderable; }
    // Appends without clearing, and gives the same sub-meshes whatever the flag says.
    void getSubmeshRenderables(std::vector<const SubMeshRenderable*>& out, bool) const override
    {
        for (const SubMeshRenderable& s : subMeshes)
            out.push_back(&s);
    }
    // Turning hasMesh off makes the object report no mesh while the mesh itself stays alive.
    const Mesh* getMesh() const override { return hasMesh ? mMesh.get() : nullptr; }
    // The key stands in for a hash of the content: nothing else about the object alters it, so a
    // test that wants a new hash assigns a new key.
    uint64_t computeHash(bool) const override { return key; }
    bool getHiddenForTrace() const override { return hidden; }

    uint64_t key;
    bool hidden = false;
    bool hasMesh = true;
    MeshRenderable renderable;

private:
    SmartReference<Mesh> mMesh;

public:
    std::vector<SubMeshRenderable> subMeshes;
};

// The scene's placeholder, whose memory outlives it so a record still pointing at a
// deleted one is seen as dead instead of being read after free.
class KeptPlaceholder : public EmptyTraceableMesh {
public:
    using EmptyTraceableMesh::EmptyTraceableMesh;
    ~KeptPlaceholder() override { alive = false; }
    // The destructor is virtual, so deleting through a base pointer ends up here as well. The
    // block is parked instead of freed, which also keeps its address from being handed to the next
    // placeholder; tests can therefore compare addresses to tell old from new.
    static void operator delete(void* p) { graveyard().push_back(p); }
    static std::vector<void*>& graveyard()
    {
        static std::vector<void*> kept;
        return kept;
    }
    bool alive = true;
};

// Members are public: the change table's lambdas reach them.
class TraceableSceneTest : public ::testing::Test {
public:
    // Also called directly by the tests that loop over cases. It leaves the mesh list, the
    // counters, the backdrop flag and the material box as they were, so those loops clear the
    // meshes themselves before calling it.
    void SetUp() override
    {
        // The old traits must be gone before this line. Assignment constructs the new object first
        // and destroys the old one afterwards, and that destructor would unset the description
        // hook and empty the table just installed. TearDown() resets the pointer for this reason.
        traits = std::make_unique<testing::FakeMaterialTraits>();
        backend = new TraceBackend();
        TraceableScene::SceneSource source;
        // Hands out raw pointers in the order of the list; the fixture keeps ownership. Record
        // order, and with it every index the tests expect, follows from this order.
        source.collectMeshes = [this](std::vector<TraceableMesh*>& out) {
            for (auto& mesh : meshes)
                out.push_back(mesh.get());
        };
        source.hasBackdrops = [this] { return backdrops; };
        source.onFeaturesChanged = [this] { ++featureCallbacks; };
        // Ownership goes to the scene; the fixture keeps only a raw pointer to the latest
        // placeholder made, to compare with the scene's records.
        source.makePlaceholder = [this](bool hardware) -> std::unique_ptr<TraceableMesh> {
            auto made = std::make_unique<KeptPlaceholder>(hardware, SmartReference<Material>());
            placeholder = made.get();
            return made;
        };
        source.materialBounds = [this](const Material*) { return materialBox; };
        source.clearMaterialBounds = [this] { ++boundsCleared; };
        scene = std::make_unique<TraceableScene>(source, backend.get(), &backing);
    }
    // The scene goes first, so that its placeholder reaches the graveyard before the graveyard is
    // emptied.
    void TearDown() override
    {
        scene.reset();
        traits.reset();
        // The destructors have already run, so only the raw memory is released, through the global
        // operator and not the class's own, which would park it again.
        for (void* p : KeptPlaceholder::graveyard())
            ::operator delete(p);
        // Without this a second TearDown(), which every looping test causes, would free the same
        // blocks twice.
        KeptPlaceholder::graveyard().clear();
    }

    // The returned reference survives later calls: the list may reallocate, but it holds pointers
    // and the meshes themselves do not move.
    FakeMesh& add(uint64_t key, size_t subMeshCount, const std::vector<SmartReference<Material>>& materials = {})
    {
        meshes.push_back(std::make_unique<FakeMesh>(key, subMeshCount, materials));
        return *meshes.back();
    }
    SmartReference<Material> material(TraceMaterialTraits described) { return traits->material(described); }
    uint32_t builds() const { return backend->getSceneBuildCount(); }
    // The count belongs to the scene structure and not to the backend, so without a structure it
    // reads as 0.
    uint32_t refits() const { return backend->getSceneAS() ? backend->getSceneAS()->getRefitCount() : 0; }

    std::unique_ptr<testing::FakeMaterialTraits> traits;
    SmartReference<TraceBackend> backend;
    MeshAccelerationStructureBacking backing;
    std::vector<std::unique_ptr<FakeMesh>> meshes;
    std::unique_ptr<TraceableScene> scene;
    KeptPlaceholder* placeholder = nullptr;
    bool backdrops = false;
    int featureCallbacks = 0;
    // Invalid by default, which stands for a source that finds no box for the material.
    AxisBounds materialBox = AxisBounds::INVALID;
    int boundsCleared = 0;
};

// valid() and empty() hold at the same time here: the placeholder takes up a record and an
// instance, so there is a structure to trace, but empty() still reports that no real mesh is in
// it.
TEST_F(TraceableSceneTest, WithoutAVisibleMeshOnlyThePlaceholderIsTraced)
{
    struct Case {
        const char* name;
        size_t hiddenMeshes;
    };
    for (const Case& c : {Case{"no traceable mesh", 0}, Case{"only hidden meshes", 2}}) {
        SCOPED_TRACE(c.name);
        // The order matters: the old scene is destroyed while the meshes it lists still exist,
        // then the list is emptied, then a new scene is made.
        TearDown();
        meshes.clear();
        SetUp();
        for (size_t i = 0; i < c.hiddenMeshes; ++i)
            add(10 + i, 1).hidden = true;
        ASSERT_TRUE(scene->update(false, false));
        EXPECT_TRUE(scene->valid());
        EXPECT_TRUE(scene->empty());
        ASSERT_EQ(scene->meshCount(), 1u);
        EXPECT_EQ(scene->getMesh(0).mesh, placeholder);
        ASSERT_NE(backend->getSceneAS(), nullptr);
        EXPECT_TRUE(backend->getSceneAS()->getParams().empty);
        EXPECT_EQ(backend->getSceneAS()->getInstances().size(), 1u);
    }
}

// The record count is 1 in all three phases, so only the identity of the record's mesh and empty()
// tell them apart.
TEST_F(TraceableSceneTest, HidingTheLastMeshBringsThePlaceholderBackAndShowingRemovesIt)
{
    FakeMesh& mesh = add(7, 2);
    ASSERT_TRUE(scene->update(false, false));
    EXPECT_FALSE(scene->empty());
    ASSERT_EQ(scene->meshCount(), 1u);
    EXPECT_EQ(scene->getMesh(0).mesh, &mesh);

    mesh.hidden = true;
    ASSERT_TRUE(scene->update(false, false));
    EXPECT_TRUE(scene->empty());
    ASSERT_EQ(scene->meshCount(), 1u);
    EXPECT_EQ(scene->getMesh(0).mesh, placeholder);

    mesh.hidden = false;
    ASSERT_TRUE(scene->update(false, false));
    EXPECT_FALSE(scene->empty());
    ASSERT_EQ(scene->meshCount(), 1u);
    EXPECT_EQ(scene->getMesh(0).mesh, &mesh);
    // One entry for each of the mesh's two sub-meshes; the placeholder has left nothing behind.
    EXPECT_EQ(scene->gatherRenderables().size(), 2u);
}

// What each change costs the scene structure: structural changes rebuild it, moves and
// flag changes refit it, anything else leaves it alone.
TEST_F(TraceableSceneTest, RebuildsOnlyOnStructuralChangesAndRefitsOnMoves)
{
    struct Case {
        const char* name;
        std::function<void(TraceableSceneTest&, FakeMesh&)> change;
        // Expected counts on top of the one build that the first update makes.
        uint32_t builds, refits;
    };
    // NaN compares unequal even to itself. The case expects exactly one refit, as for an ordinary
    // move.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"unchanged", [](TraceableSceneTest&, FakeMesh&) {}, 0, 0},
        {"moved", [](TraceableSceneTest&, FakeMesh& m) { m.renderable.transform.m[12] = 3.0f; }, 0, 1},
        {"NaN in the transform", [nan](TraceableSceneTest&, FakeMesh& m) { m.renderable.transform.m[5] = nan; }, 0, 1},
        {"hidden for trace", [](TraceableSceneTest&, FakeMesh& m) { m.hidden = true; }, 1, 0},
        {"casts no shadows", [](TraceableSceneTest&, FakeMesh& m) { m.renderable.castShadows = false; }, 0, 1},
        {"invisible to camera", [](TraceableSceneTest&, FakeMesh& m) { m.renderable.invisibleToCamera = true; }, 0, 1},
        {"visible sub-meshes changed (new key)", [](TraceableSceneTest&, FakeMesh& m) { m.key = 99; }, 1, 0},
        {"removed", [](TraceableSceneTest& t, FakeMesh&) { t.meshes.pop_back(); }, 1, 0},
        {"added", [](TraceableSceneTest& t, FakeMesh&) { t.add(50, 1); }, 1, 0},
        {"traversal flags changed",
         [](TraceableSceneTest& t, FakeMesh& m) {
             // The sub-mesh had no material before, and the new one departs from the default
             // traits in its traversal flags only. That is enough for a rebuild, while the
             // transparency mode in the next case costs a refit.
             TraceMaterialTraits traits;
             traits.traversalFlags = 4;
             m.subMeshes[0].material = t.material(traits);
         },
         1, 0},
        {"sub-mesh turned cutout",
         [](TraceableSceneTest& t, FakeMesh& m) {
             TraceMaterialTraits traits;
             traits.transparencyMode = 1;
             m.subMeshes[0].material = t.material(traits);
         },
         0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        meshes.clear();
        SetUp();
        // A second mesh that no case touches. When the other is hidden or removed a real mesh
        // remains, so the placeholder does not enter into the counts.
        add(1, 1);
        FakeMesh& mesh = add(2, 2);
        // Taken before any update, to show that the first build already moves the stamp.
        const uint64_t empty = scene->getTracedListStamp();
        ASSERT_TRUE(scene->update(false, false));
        ASSERT_EQ(builds(), 1u);
        const uint64_t built = scene->getTracedListStamp();
        EXPECT_NE(built, empty);
        c.change(*this, mesh);
        ASSERT_TRUE(scene->update(false, false));
        // The first update's build is taken off.
        EXPECT_EQ(builds() - 1, c.builds);
        EXPECT_EQ(refits(), c.refits);
        // The traced renderers gather again after a rebuild only: a move keeps their
        // tables (and their accumulation).
        EXPECT_EQ(scene->getTracedListStamp() != built, c.builds != 0);
    }
}

TEST_F(TraceableSceneTest, MeshesWithoutSubMeshesOrMeshGetNoRecord)
{
    // The first mesh has no sub-meshes; the second has three but reports no mesh. Neither may
    // leave an empty record, so the third mesh ends up at index 0.
    add(1, 0);
    add(2, 3).hasMesh = false;
    FakeMesh& traced = add(3, 1);
    ASSERT_TRUE(scene->update(false, false));
    ASSERT_EQ(scene->meshCount(), 1u);
    EXPECT_EQ(scene->getMesh(0).mesh, &traced);
}

// Sub-mesh totals choose the shaders' object index width: 8 bits below 256, 16 bits
// up to 65535, else 32.
TEST_F(TraceableSceneTest, SubMeshTotalChoosesTheObjectIndexWidth)
{
    struct Case {
        size_t subMeshes;
        bool index8, index16;
    };
    // Both sides of each limit: 255 is the last total for 8 bits, 256 the first for 16, 65535 the
    // last for 16, and at 65536 neither flag is set.
    for (const Case& c : {Case{255, true, false}, Case{256, false, true}, Case{65535, false, true},
                          Case{65536, false, false}}) {
        SCOPED_TRACE(c.subMeshes);
        TearDown();
        meshes.clear();
        SetUp();
        // The total is split over two meshes so that the sum has to decide. For 256 the larger
        // mesh has 255 sub-meshes, which would still fit 8 bits on its own.
        add(1, c.subMeshes - 1);
        add(2, 1);
        ASSERT_TRUE(scene->update(false, false));
        EXPECT_EQ(scene->renderableCount(), c.subMeshes);
        EXPECT_EQ(scene->getFeatures().objectIndex8, c.index8);
        EXPECT_EQ(scene->getFeatures().objectIndex16, c.index16);
    }
}

// The change counter and the callback move together: once for the first update, not for an
// identical one, once when the backdrops appear, and once after the backend change although no
// feature differs.
TEST_F(TraceableSceneTest, FeaturesArePublishedWhenTheyChangeAndAfterABackendChange)
{
    add(1, 1);
    ASSERT_TRUE(scene->update(false, false));
    EXPECT_EQ(scene->getFeatureChanges(), 1u);
    EXPECT_EQ(featureCallbacks, 1);
    ASSERT_TRUE(scene->update(false, false));
    EXPECT_EQ(scene->getFeatureChanges(), 1u);

    backdrops = true;
    ASSERT_TRUE(scene->update(false, false));
    EXPECT_TRUE(scene->getFeatures().backdrops);
    EXPECT_EQ(scene->getFeatureChanges(), 2u);

    scene->notifyTraceBackendChanged();
    // Read after the notification, so the extra build is the update's own.
    const uint32_t before = builds();
    ASSERT_TRUE(scene->update(false, false));
    EXPECT_EQ(scene->getFeatureChanges(), 3u);
    EXPECT_EQ(featureCallbacks, 3);
    EXPECT_EQ(builds(), before + 1);
}

// The placeholder goes with the backend; a record still pointing at it would hand a
// deleted mesh to the next build.
TEST_F(TraceableSceneTest, BackendChangeRemakesThePlaceholderRecord)
{
    ASSERT_TRUE(scene->update(false, false));
    KeptPlaceholder* first = placeholder;
    scene->notifyTraceBackendChanged();
    // The placeholder dies within the notification, not at the next update; its record must not
    // outlive it.
    EXPECT_FALSE(first->alive);
    ASSERT_TRUE(scene->update(false, false));
    // The first block is parked and not freed, so a different address proves that a new object was
    // made.
    ASSERT_NE(placeholder, first);
    ASSERT_EQ(scene->meshCount(), 1u);
    EXPECT_EQ(scene->getMesh(0).mesh, placeholder);
    EXPECT_TRUE(static_cast<const KeptPlaceholder*>(scene->getMesh(0).mesh)->alive);
    EXPECT_EQ(backend->getSceneAS()->getInstances()[0], placeholder->getRenderable());
}

// Each distinct transparent material gets one index, in order of first use, however many
// sub-meshes share it. The cutout comes first and gets 0, the dither gets 1.
TEST_F(TraceableSceneTest, TransparentMaterialsShareAtlasIndicesAndSetFeatures)
{
    TraceMaterialTraits cutout;
    cutout.transparencyMode = 1;
    cutout.textureMode = 1;
    TraceMaterialTraits dither;
    dither.transparencyMode = 2;
    dither.layerCount = 3;
    dither.layeringMode = 3;
    const SmartReference<Material> a = material(cutout), b = material(dither), opaque = material({});
    add(1, 3, {a, opaque, a});
    add(2, 2, {b, a});
    ASSERT_TRUE(scene->update(false, false));

    ASSERT_EQ(scene->getTransparentMaterials().size(), 2u);
    EXPECT_EQ(scene->getTransparentMaterials()[0], a.get());
    EXPECT_EQ(scene->getTransparentMaterials()[1], b.get());
    EXPECT_FALSE(scene->getMesh(0).flags & RTMesh::FlagOpaque);
    // One entry a sub-mesh across both meshes: a, opaque, a, then b, a. Opaque sub-meshes hold -1.
    const std::vector<int32_t> expected = {0, -1, 0, 1, 0};
    EXPECT_EQ(backend->getSceneAS()->getTransparencyIndices(), expected);
    EXPECT_EQ(backend->getSceneAS()->getTransparencySlot(), -1);
    const TraceableScene::TraceFeatures& f = scene->getFeatures();
    EXPECT_TRUE(f.transparency[TraceableScene::TransparencyCutout]);
    EXPECT_TRUE(f.transparency[TraceableScene::TransparencyDither]);
    EXPECT_TRUE(f.transparency[TraceableScene::TransparencyUDIM]);
    EXPECT_FALSE(f.transparency[TraceableScene::TransparencyTriplanar]);
    EXPECT_TRUE(f.transparency[TraceableScene::TransparencyLayers]);
    EXPECT_TRUE(f.transparency[TraceableScene::TransparencyLayersHeight]);
    EXPECT_FALSE(f.transparency[TraceableScene::TransparencyLayersMask]);
    EXPECT_TRUE(scene->transparency[TraceableScene::TransparencyCutout]);
    // Four sub-meshes with the default single layer (a, opaque, a, a) plus the dither material's
    // three.
    EXPECT_EQ(scene->renderableLayerCount(), 4u + 3u);

    // Every sub-mesh turns opaque: no transparent material, no indices, no flags.
    traits->set(a.get(), {});
    traits->set(b.get(), {});
    // The sub-meshes still point at the same materials, so update() has to read the traits again;
    // comparing material pointers would miss this change.
    ASSERT_TRUE(scene->update(false, false));
    EXPECT_TRUE(scene->getTransparentMaterials().empty());
    EXPECT_TRUE(backend->getSceneAS()->getTransparencyIndices().empty());
    for (bool flag : scene->getFeatures().transparency)
        EXPECT_FALSE(flag);
}

// Triplanar projectors, one a traced sub-mesh (its transparent triplanar layer 0, else
// an empty entry), then one a further layer of each transparent sub-mesh: from the
// object's rest pose into the layer's projector frame, which the material places on
// the box of the meshes using it (the unit box when the scene finds none). A material's
// fake frame here scales by 0.5 and shifts by its layer along x; its normals turn a
// quarter about z; its sharpness is 7 plus the layer.
TEST_F(TraceableSceneTest, TriplanarProjectorsFollowTheRestPoseIntoEachLayersFrame)
{
    // Static so that the callback can reach it without a capture, and cleared because it outlives
    // a single run of the test.
    static std::vector<std::pair<uint32_t, AxisBounds>> asked;
    asked.clear();
    TransparencyAtlas::MaterialAccess access;
    access.triplanarProjector = [](const Material*, uint32_t layer, const AxisBounds& bounds,
                                   TriplanarProjector& fromWorld) {
        asked.emplace_back(layer, bounds);
        fromWorld.worldToProjector = matrix();
        fromWorld.worldToProjector.scale(vec3(0.5f, 0.5f, 0.5f));
        // Set after the scaling, so the shift is the full layer number: 0 for layer 0 and 1 for
        // layer 1.
        fromWorld.worldToProjector[12] = float(layer);
        fromWorld.normalTransform = matrix(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        fromWorld.blend = 7.0f + float(layer);
        return true;
    };
    // Points at a local object, so it is unset again after the update that needs it.
    TransparencyAtlas::materials = &access;
    TraceMaterialTraits triplanar;
    triplanar.transparencyMode = 1;
    triplanar.textureMode = 2;
    triplanar.layerCount = 2;
    // Transparent with two layers but not triplanar: it takes up records like the other material,
    // yet they must stay empty.
    TraceMaterialTraits layeredUV = triplanar;
    layeredUV.textureMode = 0;
    const SmartReference<Material> t = material(triplanar), uv = material(layeredUV), opaque = material({});
    FakeMesh& moved = add(1, 3, {t, opaque, uv});
    moved.renderable.restTransform[12] = 2.0f;  // the rest pose two units along x
    moved.renderable.restTransform[0] = 2.0f;   // and twice as wide
    moved.renderable.transform = moved.renderable.restTransform;
    // Makes the current pose differ from the rest pose along y. If the projection used the current
    // one, the records' y translation would not be 0.
    moved.renderable.transform[13] = 5.0f;  // where it is now does not move the projection
    materialBox = AxisBounds(vec3(-1.0f, -1.0f, -1.0f), vec3(3.0f, 1.0f, 1.0f));
    ASSERT_TRUE(scene->update(false, false));
    TransparencyAtlas::materials = nullptr;

    EXPECT_TRUE(scene->getFeatures().transparency[TraceableScene::TransparencyTriplanar]);
    EXPECT_GE(boundsCleared, 1);
    const auto& records = backend->getSceneAS()->getProjectorRecords();
    // Sub-meshes t, opaque, uv; then t's layer 1 and uv's layer 1 (empty: not triplanar).
    ASSERT_EQ(records.size(), 5u);
    // Only the triplanar material is asked, once for each of its layers; the opaque and the UV
    // sub-mesh cause no call.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].first, 0u);
    EXPECT_EQ(asked[1].first, 1u);
    EXPECT_EQ(asked[0].second.min.x, -1.0f);
    EXPECT_EQ(asked[0].second.max.x, 3.0f);
    const struct {
        size_t record;
        float xAxis, translation, blend;
    } cases[] = {
        // Object x: doubled by the rest pose, halved by the frame; the origin lands at
        // (2 * 0.5 + layer).
        {0, 1.0f, 1.0f, 7.0f},
        {3, 1.0f, 2.0f, 8.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        // The transform is packed three floats to an axis: x starts at 0, y at 3, z at 6 and the
        // translation at 9. Index 4 is therefore the y axis's own y.
        const auto& r = records[c.record];
        EXPECT_FLOAT_EQ(r.worldToProjector[0], c.xAxis);
        EXPECT_FLOAT_EQ(r.worldToProjector[4], 0.5f);  // object y
        EXPECT_FLOAT_EQ(r.worldToProjector[9], c.translation);
        EXPECT_FLOAT_EQ(r.worldToProjector[10], 0.0f);  // not the current pose's y
        // Normals: the rest pose's inverse transpose halves x, then the quarter turn
        // carries x to y.
        EXPECT_FLOAT_EQ(r.normalTransform[0], 0.0f);
        EXPECT_FLOAT_EQ(r.normalTransform[1], 0.5f);
        // The rest pose does not scale y, so y keeps its length and the quarter turn carries it to
        // -x.
        EXPECT_FLOAT_EQ(r.normalTransform[3], -1.0f);
        // The slot where a translation would start carries the blend sharpness, as normals need no
        // translation.
        EXPECT_FLOAT_EQ(r.normalTransform[9], c.blend);
    }
    // The opaque sub-mesh, the UV sub-mesh's layer 0 and its layer 1. The marker in the blend slot
    // is what identifies an empty entry.
    for (size_t empty : {size_t(1), size_t(2), size_t(4)})
        EXPECT_EQ(records[empty].normalTransform[9], TraceableScene::kEmptyProjectorBlend) << empty;
    // Without a box from the scene the projector sits on the unit box.
    materialBox = AxisBounds::INVALID;
    TransparencyAtlas::materials = &access;
    // Meshes and materials are unchanged; only the box the source answers with is different. Four
    // calls in all show that both layers were asked for again, as entries 2 and 3.
    scene->notifyProjectorsChanged();
    ASSERT_TRUE(scene->update(false, false));
    TransparencyAtlas::materials = nullptr;
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[2].second.min.x, AxisBounds::UNIT.min.x);
    EXPECT_EQ(asked[2].second.max.x, AxisBounds::UNIT.max.x);
}

// Bits run on through the traced records without padding: the first mesh has bits 0 to 2, the
// second 3 to 11, the third 12 and 13. The second mesh's nine sub-meshes push the third into the
// next byte.
TEST_F(TraceableSceneTest, ScatterMaskConcatenatesTracedRecordsBitByBit)
{
    TraceMaterialTraits scatter;
    scatter.scatter = true;
    const SmartReference<Material> s = material(scatter), plain = material({});
    add(1, 3, {s, plain});           // bits 0 and 2
    add(2, 9, {plain});              // none
    FakeMesh& last = add(3, 2, {s}); // bits 12 and 13
    add(4, 1, {s}).hidden = true;    // not traced
    ASSERT_TRUE(scene->update(false, false));
    // Bits 0 and 2 give 0x01 + 0x04 = 0x05; bits 12 and 13 are bits 4 and 5 of the second byte,
    // 0x10 + 0x20 = 0x30. The hidden mesh would have added bit 14, making it 0x70.
    const std::vector<uint8_t> expected = {0x05, 0x30};
    EXPECT_EQ(backend->getSceneAS()->getScatterMask(), expected);

    last.subMeshes[0].material = plain;
    ASSERT_TRUE(scene->update(false, false));
    // Bit 12 is cleared and bit 13 stays.
    const std::vector<uint8_t> changed = {0x05, 0x20};
    EXPECT_EQ(backend->getSceneAS()->getScatterMask(), changed);
}

TEST_F(TraceableSceneTest, GeometryChangeDropsTheRecordUntilTheNextUpdate)
{
    FakeMesh& a = add(1, 1);
    add(2, 1);
    ASSERT_TRUE(scene->update(false, false));
    // A null mesh matches no record, so nothing is dropped.
    scene->notifyGeometryChanged(nullptr);
    EXPECT_EQ(scene->meshCount(), 2u);
    const uint64_t stamp = scene->getTracedListStamp();
    // The record goes at once and the stamp moves with it, before any build.
    scene->notifyGeometryChanged(&a);
    ASSERT_EQ(scene->meshCount(), 1u);
    EXPECT_NE(scene->getTracedListStamp(), stamp);
    EXPECT_NE(scene->getMesh(0).mesh, &a);
    ASSERT_TRUE(scene->update(false, false));
    EXPECT_EQ(scene->meshCount(), 2u);
    // The first update and the last one; dropping the record builds nothing by itself.
    EXPECT_EQ(builds(), 2u);
}

TEST_F(TraceableSceneTest, SubsetBuildsTheGivenMeshesThenTheNextUpdateRebuildsAll)
{
    FakeMesh& a = add(1, 1);
    FakeMesh& b = add(2, 2);
    add(3, 1);
    ASSERT_TRUE(scene->update(false, false));
    // Never added to the fixture's list, so the scene has no record for it and the subset must
    // skip it.
    const FakeMesh unknown(9, 1);
    const uint64_t whole = scene->getTracedListStamp();
    ASSERT_TRUE(scene->updateForSubset({&b, &unknown, &a}, false, false, 0));
    const uint64_t subset = scene->getTracedListStamp();
    EXPECT_NE(subset, whole);
    const SceneAccelerationStructure* structure = backend->getSceneAS();
    ASSERT_EQ(structure->getInstances().size(), 2u);
    // Instances follow the order of the request, b before a, and not the order of the scene's
    // list.
    EXPECT_EQ(structure->getInstances()[0], &b.renderable);
    EXPECT_EQ(structure->getInstances()[1], &a.renderable);
    // Both settings are on in a subset structure although the call passes false for its two flags.
    EXPECT_TRUE(structure->getParams().cullBackFaces);
    EXPECT_TRUE(structure->getParams().identityTransforms);
    ASSERT_TRUE(scene->update(false, false));
    EXPECT_EQ(backend->getSceneAS()->getInstances().size(), 3u);
    // The first update, the subset and the return to the whole list each build once, although no
    // mesh changed in between.
    EXPECT_EQ(builds(), 3u);
    EXPECT_NE(scene->getTracedListStamp(), subset);
    // The list is the same as at first, but its stamp is new: returning to an earlier list does
    // not bring back the earlier stamp.
    EXPECT_NE(scene->getTracedListStamp(), whole);
}

TEST_F(TraceableSceneTest, ClearDropsRecordsAndTheStructure)
{
    add(1, 1);
    ASSERT_TRUE(scene->update(false, false));
    const uint64_t stamp = scene->getTracedListStamp();
    scene->clear();
    EXPECT_NE(scene->getTracedListStamp(), stamp);
    // After clear() the scene is empty and not valid, unlike a scene that traces its placeholder,
    // which is empty but valid.
    EXPECT_FALSE(scene->valid());
    EXPECT_TRUE(scene->empty());
    EXPECT_EQ(scene->meshCount(), 0u);
    EXPECT_EQ(backend->getSceneAS(), nullptr);
    // The source is still in place, so the next update lists the mesh again without further setup.
    ASSERT_TRUE(scene->update(false, false));
    EXPECT_EQ(scene->meshCount(), 1u);
}

// The placeholder's material, and transparency classes as the material text names them.
TEST(TraceMaterialTraits, ReadFromTheMaterial)
{
    struct Case {
        const char* name;
        std::string text;
        uint8_t transparencyMode;
        uint32_t traversalFlags;
    };
    // Every case shares these two slots and puts its transparency slot, if it has one, in front,
    // so the transparency class accounts for the differences in the results.
    const std::string base = "@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n";
    const Case cases[] = {
        {"plain", base, 0, 0},
        {"cutout", "@Sub SRTransparency = SRTransparencyAlphaTest\n    Alpha = 0.5\n@End\n" + base, 1, 0},
        {"dither", "@Sub SRTransparency = SRTransparencyDither\n@End\n" + base, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartReference<Material> m(new Material());
        ASSERT_TRUE(m->fromString(c.text.c_str()));
        // Called directly and not through the scene's hook, so no table of fake traits is
        // involved.
        const TraceMaterialTraits traits = describeTraceMaterial(m.get());
        EXPECT_EQ(traits.transparencyMode, c.transparencyMode);
        EXPECT_EQ(traits.traversalFlags, c.traversalFlags);
        EXPECT_EQ(traits.textureMode, 0);
        EXPECT_EQ(traits.layerCount, 1);
        EXPECT_EQ(traits.layeringMode, 0);
    }
    // Without a material the layer count is still 1, so such a sub-mesh counts as a single opaque
    // layer.
    const TraceMaterialTraits none = describeTraceMaterial(nullptr);
    EXPECT_EQ(none.transparencyMode, 0);
    EXPECT_EQ(none.layerCount, 1);
}

// With no source to list meshes or make a placeholder, update() reports failure and the scene
// stays invalid.
TEST(TraceableSceneWithoutSource, UpdateFails)
{
    TraceableScene scene;
    EXPECT_FALSE(scene.update(false, false));
    EXPECT_FALSE(scene.valid());
}

}  // namespace
}  // namespace qorv
