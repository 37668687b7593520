// Linked meshes: the tile layout that linked materials and mesh UVs make, the gather
// with its bounds and hashes, and the tile G-buffers with their bindless table, on
// small scenes of grid meshes and a G-buffer stand-in that counts what it is asked.
#include "texproject/LinkedMeshes.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "material/Material.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Returns what the log gained after `mark`. A mark at or past the end gives an empty string, which
// also keeps substr from throwing when the log has become shorter than the mark.
std::string linkedLogSince(size_t mark)
{
    std::string log;
    Log::getBuffer(log, false);
    return mark < log.size() ? log.substr(mark) : std::string();
}

// The length of the whole log at this moment. Take it before the step under test and hand it to
// linkedLogSince afterwards, so text logged by earlier tests is not matched.
size_t linkedLogMark() { return linkedLogSince(0).size(); }

// Counts matches of `part`. The search goes on one character after each match, so overlapping ones
// count too: "aa" is found twice in "aaa".
size_t linkedCount(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A G-buffer that records what it is asked.
class CountingGBuffer : public GBuffer {
public:
    State getState() const override { return mState; }
    // Only the full level can be seamless, and tests may switch that off through `seamless`.
    bool seamlessAvailable(uint32_t level) const override { return seamless && level == 0; }
    bool inflate() override
    {
        // True only when the state really changes; a second inflate in a row returns false.
        const bool changed = mState != kInflated;
        mState = kInflated;
        return changed;
    }
    void deflate(State state) override
    {
        // Takes whatever state it is given and counts the call even when the state stays the same.
        mState = state;
        ++deflates;
    }
    void refreshGBufferSamples(uint32_t undersample, uint32_t padding, bool flag) override
    {
        ++refreshes;
        lastUndersample = undersample;
        lastPadding = padding;
        lastFlag = flag;
    }
    void unloadSkirtsSDFBuffer() override { ++skirtUnloads; }
    rux::Texture* getTexture(uint32_t) const override { return nullptr; }
    rux::Texture* getSkirtTexture(uint32_t) const override { return nullptr; }
    rux::Buffer* getSkirtBuffer(uint32_t, uint32_t) const override { return nullptr; }

    bool seamless = true;
    int refreshes = 0;
    int deflates = 0;
    uint32_t lastUndersample = 0;
    uint32_t lastPadding = 0;
    bool lastFlag = false;
    int skirtUnloads = 0;

private:
    // Starts inflated, so a test that reads kDeflated knows that deflate was called on this
    // object.
    State mState = kInflated;
};

class LinkedMeshesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = SmartReference<Scene>(new Scene(nullptr, true));
        // Any object of the scene can own the project here.
        painter = SmartReference<SceneObject>(new MeshSceneObject(scene.get()));
        // The project gets a plain pointer; the fixture's `painter` reference is what keeps the
        // owner alive during the test.
        project.owner = painter.get();
        project.name = "Helmet";
        project.options.width = project.options.height = 256;
        // The hook does not belong to one project and the lambda captures the fixture, so TearDown
        // has to clear it before the fixture goes away. `generated` counts how many G-buffers were
        // made, which is how the tests tell reuse from making again.
        GBuffer::generator = [this](LinkedMeshes&, uint32_t, uint32_t, const UDIMTile&, int32_t) {
            ++generated;
            return SmartReference<GBuffer>(new CountingGBuffer());
        };
    }
    void TearDown() override
    {
        GBuffer::generator = nullptr;
        // Requests wait in a pile shared by all projects and are looked up by project, so none may
        // stay behind for a later test to find.
        LayerProject::clearRecompositePile();
    }

    // A mesh object of a 2 x 2 grid with one sub-mesh of the material; its UVs are
    // moved by `uvOffset` (v of the upper row by `upperRowV` more).
    SubMeshSceneObject* addGrid(Material* material, float uvOffsetU, float uvOffsetV, float upperRowV = 0.0f)
    {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        SmartReference<Mesh> mesh = testing::gridMesh(2);
        float* uv = mesh->attrib(Mesh::AttribTexCoord);
        for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
            // Inside the unit square, away from its borders.
            uv[2 * v] = 0.1f + 0.8f * uv[2 * v] + uvOffsetU;
            // A 2 x 2 grid has 3 x 3 vertices stored row by row, so indices 6 to 8 are the last
            // row.
            const bool upper = v >= 6;
            // For example, a source v of 1 becomes 0.9, and with an `upperRowV` of 1 it becomes
            // 1.9, which lies in the next tile up. The 0.1 margin keeps a UV from sitting on a
            // tile border, where its tile would be ambiguous.
            uv[2 * v + 1] = 0.1f + 0.8f * uv[2 * v + 1] + uvOffsetV + (upper ? upperRowV : 0.0f);
        }
        object->setMesh(mesh, 0);
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        object->addChild(sub.get(), false);
        sub->setSubMesh(SmartReference<Material>(material), 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
        // Plain pointers: they hold as long as the scene keeps the object and the object keeps its
        // child.
        meshObjects.push_back(object.get());
        return sub.get();
    }

    CountingGBuffer* gbufferAt(size_t i) const
    {
        // The cast is right because the generator set in SetUp makes nothing but CountingGBuffer.
        // Past the end of the list the result is null.
        const auto& list = project.linkedMeshes.gbuffers;
        return i < list.size() ? static_cast<CountingGBuffer*>(list[i].get()) : nullptr;
    }

    // Members are destroyed in reverse order, so the project goes first, then its owner, then the
    // scene both refer to.
    SmartReference<Scene> scene;
    SmartReference<SceneObject> painter;
    LayerProject project;
    std::vector<MeshSceneObject*> meshObjects;
    int generated = 0;
};

PaintingTileDesc linkedTileDesc(const UDIMTile& tile, const char* material)
{
    PaintingTileDesc d;
    d.tile = tile;
    // The same size as the project's in SetUp, so a descriptor does not differ from the project by
    // accident.
    d.width = d.height = 256;
    d.matname = material;
    return d;
}

TEST_F(LinkedMeshesTest, MultipleSetsLayoutFollowsTheLinkedMaterials)
{
    SmartReference<Material> a = scene->materials.create("A");
    SmartReference<Material> b = scene->materials.create("B");
    SmartReference<Material> c = scene->materials.create("C");
    project.options.tmode = LayerProject::kTileModeMultipleSets;
    // C is linked below but has no descriptor yet; the sync has to add one.
    project.options.tiles = {linkedTileDesc({0, 0}, "A"), linkedTileDesc({1, 0}, "B")};
    project.linkedMaterials = {a.get(), b.get(), c.get()};
    EXPECT_TRUE(project.syncTileLayout());
    ASSERT_EQ(project.options.tiles.size(), 3u);
    // C gets the first free column, (2, 0): 1001 + 2 + 10 * 0 = 1003.
    EXPECT_EQ(project.options.tiles[2].tile.toUDIMIndex(), 1003u);
    EXPECT_EQ(project.options.tiles[2].matname, "C");
    EXPECT_EQ(project.options.tiles[2].width, 256u);
    // The result tells whether the layout changed, so a second call with the same links returns
    // false.
    EXPECT_FALSE(project.syncTileLayout());

    // Unlinking B drops its descriptor; the others keep their tiles.
    project.linkedMaterials = {a.get(), c.get()};
    EXPECT_TRUE(project.syncTileLayout());
    ASSERT_EQ(project.options.tiles.size(), 2u);
    // C is now second in the list but stays at 1003; it does not slide into the freed 1002. A
    // position in the list is therefore not a tile number.
    EXPECT_EQ(project.options.tiles[1].tile.toUDIMIndex(), 1003u);
    EXPECT_EQ(udimNumber(project.getTileForMaterial(c.get())), 1003u);

    // Single-set mode clears the descriptors and reports no change.
    project.options.tmode = LayerProject::kTileModeSingle;
    EXPECT_FALSE(project.syncTileLayout());
    EXPECT_TRUE(project.options.tiles.empty());
}

TEST_F(LinkedMeshesTest, UDIMLayoutIsTheTilesTheUVsOccupy)
{
    SmartReference<Material> a = scene->materials.create("A");
    project.options.tmode = LayerProject::kTileModeUDIM;
    // Tile 1004, which no UV touches, so it has to disappear from the layout.
    project.options.tiles = {linkedTileDesc({3, 0}, "")};
    project.linkedMaterials = {a.get()};
    addGrid(a.get(), 0.0f, 0.0f, 1.0f);  // tiles 1001 and 1011
    project.validateLinkedMeshes();
    std::vector<uint32_t> numbers;
    for (const PaintingTileDesc& d : project.options.tiles)
        numbers.push_back(d.tile.toUDIMIndex());
    // Sorted because the order of the tiles is not part of what is tested here.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<uint32_t>{1001, 1011}));
    ASSERT_EQ(project.getPaintingTiles().size(), 2u);

    // A stray UV far outside costs a warning, not a tile no table can address.
    float* uv = meshObjects[0]->getMesh()->attrib(Mesh::AttribTexCoord);
    // The u of vertex 0 alone; the other vertices still occupy the two tiles, so the layout must
    // come out unchanged.
    uv[0] = 1e9f;
    const size_t mark = linkedLogMark();
    EXPECT_FALSE(project.syncTileLayout());
    EXPECT_EQ(project.options.tiles.size(), 2u);
    // The warning names the project, so a user can tell which one has the stray UV.
    EXPECT_NE(linkedLogSince(mark).find("Helmet"), std::string::npos);
}

TEST_F(LinkedMeshesTest, GatherBoundsTilesAndHashes)
{
    // Without meshes: the bounds' start values.
    project.validateLinkedMeshes();
    // A reference, so the checks below see the result of each later validateLinkedMeshes call.
    const LinkedMeshes& lm = project.linkedMeshes;
    // The scale is maximum minus minimum and the center is their middle. With nothing gathered the
    // minimum is still 1e6 and the maximum -1e6, which gives -2e6 and 0. A negative scale
    // therefore means empty bounds.
    EXPECT_EQ(lm.scale.x, -2e6f);
    EXPECT_EQ(lm.center.x, 0.0f);
    EXPECT_EQ(lm.scale.w, 0.0f);
    // A tile without meshes hashes to the bare start value, as nothing was mixed in.
    EXPECT_EQ(lm.getTileHash({4, 4}), LinkedMeshes::kHashBasis);
    EXPECT_FALSE(lm.hasTileMeshes(UDIMTile::npos));
    // Tiles without meshes share one empty list, so the returned reference is valid for any tile
    // asked.
    EXPECT_EQ(&lm.getTileMeshes({0, 0}), &lm.getTileMeshes({5, 5}));
    EXPECT_TRUE(lm.getTileMeshes({0, 0}).empty());
    EXPECT_FALSE(lm.seamlessAvailable());

    SmartReference<Material> a = scene->materials.create("A");
    SmartReference<Material> b = scene->materials.create("B");
    SmartReference<Material> stray = scene->materials.create("Stray");
    project.options.tmode = LayerProject::kTileModeMultipleSets;
    project.linkedMaterials = {a.get(), b.get()};
    SubMeshSceneObject* onA = addGrid(a.get(), 0, 0);
    SubMeshSceneObject* onB = addGrid(b.get(), 1, 0);
    // Its material is not linked, so the gather must leave this mesh out; hence two meshes below,
    // not three.
    addGrid(stray.get(), 0, 0);
    // The translation is in the last row, so the 10 lands in m[12], where the cached transform is
    // read below.
    meshObjects[1]->setLocalTransform(matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1));
    project.validateLinkedMeshes();
    ASSERT_EQ(lm.meshes.size(), 2u);
    EXPECT_TRUE(lm.hasMesh(onA));
    EXPECT_TRUE(lm.hasTileMeshes({1, 0}));
    EXPECT_EQ(lm.getTileMeshes({1, 0}), std::vector<SubMeshSceneObject*>{onB});
    EXPECT_EQ(lm.boundsMin.x, 0.0f);
    // The grid is 2 wide: A spans 0 to 2 and the moved B spans 10 to 12. Together that is 0 to 12,
    // so the scale is 12 and the center 6.
    EXPECT_EQ(lm.boundsMax.x, 12.0f);
    EXPECT_EQ(lm.scale.x, 12.0f);
    EXPECT_EQ(lm.center.x, 6.0f);
    EXPECT_EQ(lm.getCachedTransform(onB).m[12], 10.0f);
    // A mesh that is not in the cache gets a transform without translation.
    EXPECT_EQ(lm.getCachedTransform(nullptr).m[12], 0.0f);

    // Renaming a linked material in multiple-sets mode moves the link hash only.
    const uint64_t placement = lm.meshesHash, identity = lm.meshesLinkHash;
    // The descriptor and the material are renamed together, so they still match by name and the
    // sync keeps the tile where it is. Otherwise a layout change could move the hashes too.
    project.options.tiles[1].matname = "B2";
    b->name = "B2";
    project.validateLinkedMeshes();
    EXPECT_EQ(lm.meshesHash, placement);
    EXPECT_NE(lm.meshesLinkHash, identity);
    // Moving a mesh object moves the placement hash.
    meshObjects[0]->setLocalTransform(matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1));
    project.validateLinkedMeshes();
    EXPECT_NE(lm.meshesHash, placement);
}

TEST_F(LinkedMeshesTest, GBuffersAreMadeOncePerTileAndFillTheBindlessTable)
{
    SmartReference<Material> a = scene->materials.create("A");
    SmartReference<Material> b = scene->materials.create("B");
    project.options.tmode = LayerProject::kTileModeMultipleSets;
    project.linkedMaterials = {a.get(), b.get()};
    addGrid(a.get(), 0, 0);
    addGrid(b.get(), 1, 0);
    size_t mark = linkedLogMark();
    project.validateLinkedMeshes();
    EXPECT_EQ(generated, 2);
    ASSERT_EQ(project.linkedMeshes.gbuffers.size(), 2u);
    // One line for the whole stack, not one per tile.
    EXPECT_EQ(linkedCount(linkedLogSince(mark), "Regenerating LinkedMeshes gbuffer stack for Helmet, 2 tiles"), 1u);
    EXPECT_EQ(gbufferAt(1)->refreshes, 1);
    EXPECT_EQ(gbufferAt(1)->lastPadding, project.options.uvpad);
    EXPECT_EQ(project.linkedMeshes.getGBuffer({1, 0}), gbufferAt(1));
    EXPECT_TRUE(project.linkedMeshes.seamlessAvailable());
    const LinkedMeshes::BindlessGBuffer& table = *project.linkedMeshes.bindless;
    // One row and two columns hold the tiles (0, 0) and (1, 0).
    EXPECT_EQ(table.rowsColumns[0], 1);
    EXPECT_EQ(table.rowsColumns[1], 2);
    // Sizes are width and height pairs, so slot n starts at 2 * n. Level 3 divides by 8: 256 / 8 =
    // 32.
    EXPECT_EQ(table.levels[0].sizes[2], 256);   // slot 1, width
    EXPECT_EQ(table.levels[3].sizes[3], 32);    // slot 1, height at 1/8
    const LayerProject::CompositeRequest* request = LayerProject::findRequest(&project);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->flags, uint32_t(LayerProject::RequestClearMasks));
    EXPECT_EQ(request->text, "Linked Meshes LUT hash changed");
    // Emptied so that a request found after the next call can only come from that call.
    LayerProject::clearRecompositePile();

    // Nothing changed: nothing is made again, nothing logged or requested.
    mark = linkedLogMark();
    project.validateLinkedMeshes();
    EXPECT_EQ(generated, 2);
    EXPECT_EQ(linkedLogSince(mark).find("Regenerating"), std::string::npos);
    EXPECT_EQ(LayerProject::findRequest(&project), nullptr);

    // A tile of another size is made again, alone.
    project.options.tiles[1].width = 128;
    project.rebuildProjectBuffers(LayerProject::kUseFinal, 0);
    EXPECT_EQ(generated, 3);
    LayerProject::clearRecompositePile();

    // Unlinking B drops its tile: the list no longer matches the tiles, so the one
    // left is made again.
    project.linkedMaterials = {a.get()};
    project.validateLinkedMeshes();
    EXPECT_EQ(generated, 4);
    ASSERT_EQ(project.linkedMeshes.gbuffers.size(), 1u);
    EXPECT_EQ(gbufferAt(0)->tile, (UDIMTile{0, 0}));
}

TEST_F(LinkedMeshesTest, FullSizeGBuffersOnlyWhileTheViewportUndersamples)
{
    SmartReference<Material> a = scene->materials.create("A");
    project.linkedMaterials = {a.get()};
    addGrid(a.get(), 0, 0);
    // An undersample above 1 brings in the second list, which holds one full-size G-buffer per
    // tile.
    project.options.usampP = 2;
    project.validateLinkedMeshes();
    LinkedMeshes& lm = project.linkedMeshes;
    ASSERT_EQ(lm.gbuffers.size(), 1u);
    ASSERT_EQ(lm.fullSizeGBuffers.size(), 1u);
    // The full-size one is refreshed at the undersample and kept in CPU memory.
    auto* full = static_cast<CountingGBuffer*>(lm.fullSizeGBuffers[0].get());
    EXPECT_EQ(full->lastUndersample, 2u);
    EXPECT_EQ(full->getState(), GBuffer::kDeflated);
    EXPECT_EQ(gbufferAt(0)->getState(), GBuffer::kInflated);

    // refreshGBuffer at undersample 1 leaves the full-size list alone.
    const int before = full->refreshes;
    lm.refreshGBuffer(false, false, 0, 8, 1);
    EXPECT_EQ(full->refreshes, before);
    lm.refreshGBuffer(false, false, 7, 8, 2);  // beyond the lists: ignored
    project.options.usampP = 1;
    // Clears the normal list only. The full-size list stays until processGBuffers sees that the
    // undersample is back to 1.
    lm.clearGBuffer(&project, 0);
    EXPECT_TRUE(lm.gbuffers.empty());
    EXPECT_EQ(lm.fullSizeGBuffers.size(), 1u);
    project.processGBuffers(0);
    // The list held the full-size G-buffer, so `full` must not be used from here on.
    EXPECT_TRUE(lm.fullSizeGBuffers.empty());

    // Deflating empties the bindless tables, keeps rows and columns.
    project.validateLinkedMeshes();
    // A value no tile of this test has, so reading 0 afterwards proves that the table was cleared.
    lm.bindless->levels[0].sizes[0] = 5;
    lm.deflateGBuffers(GBuffer::kDeflated);
    EXPECT_EQ(lm.bindless->levels[0].sizes[0], 0);
    EXPECT_EQ(lm.bindless->rowsColumns[1], 1);
}

TEST_F(LinkedMeshesTest, TheUVPaddingLimitPadsEveryTilesGBuffersAgainAndMayFreeTheirSkirtFields)
{
    SmartReference<Material> a = scene->materials.create("A");
    SmartReference<Material> b = scene->materials.create("B");
    project.options.tmode = LayerProject::kTileModeMultipleSets;
    project.linkedMaterials = {a.get(), b.get()};
    addGrid(a.get(), 0, 0);
    addGrid(b.get(), 1, 0);
    project.options.usampP = 2;
    project.validateLinkedMeshes();
    LinkedMeshes& lm = project.linkedMeshes;
    ASSERT_EQ(lm.gbuffers.size(), 2u);
    ASSERT_EQ(lm.fullSizeGBuffers.size(), 2u);
    // The two passes use different limits, 12 and then 5, so each call really changes the padding
    // and a value left from the first pass cannot satisfy the second.
    for (bool unload : {true, false}) {
        // Gathers both lists, two tiles each, so four G-buffers are checked in every pass.
        std::vector<CountingGBuffer*> all;
        for (const auto* list : {&lm.gbuffers, &lm.fullSizeGBuffers})
            for (const SmartReference<GBuffer>& g : *list)
                all.push_back(static_cast<CountingGBuffer*>(g.get()));
        // Validation and the first pass have already refreshed them, so the checks compare with
        // counts taken just before the call.
        std::vector<int> refreshes, unloads;
        for (CountingGBuffer* g : all) {
            refreshes.push_back(g->refreshes);
            unloads.push_back(g->skirtUnloads);
        }
        const uint32_t pixels = unload ? 12u : 5u;
        project.setUVPaddingLimit(pixels, unload);
        EXPECT_EQ(project.options.uvpad, pixels);
        for (size_t i = 0; i < all.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "G-buffer " << i << (unload ? ", unloading" : ", keeping"));
            // Exactly one more: a G-buffer padded twice would fail here as well.
            EXPECT_EQ(all[i]->refreshes, refreshes[i] + 1);
            EXPECT_EQ(all[i]->lastPadding, pixels);
            EXPECT_EQ(all[i]->lastUndersample, 2u);
            EXPECT_TRUE(all[i]->lastFlag);
            EXPECT_EQ(all[i]->skirtUnloads, unloads[i] + (unload ? 1 : 0));
        }
    }
}

TEST(GBufferLevels, AnUndersampleNamesALevelOnlyByItsDivisor)
{
    // Only 2, 4 and 8 name a reduced level. Everything else, 0 and 16 included, falls back to
    // level 0, so a result of 0 does not prove that the undersample was 1.
    const struct {
        uint32_t undersample, level;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 2}, {5, 0}, {8, 3}, {16, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GBuffer::getLevel(c.undersample), c.level) << "undersample " << c.undersample;
}

TEST(GBufferLevels, AValidLevelHasExactlyThatSizeAndCoverageWithoutACountIsWhole)
{
    // Each level halves the sides and rounds down: 100 x 30 is 25 x 7 at level 2 and 12 x 3 at
    // level 3, so 12 x 4 matches none. Both sides must match at the same level, and 256 of 4096
    // would need a fourth halving.
    const struct {
        uint32_t width, height, askedWidth, askedHeight;
        bool valid;
        uint32_t level;
    } cases[] = {
        {4096, 4096, 4096, 4096, true, 0}, {4096, 4096, 2048, 2048, true, 1}, {4096, 4096, 512, 512, true, 3},
        {4096, 4096, 256, 256, false, 0},  {4096, 4096, 2048, 1024, false, 0}, {100, 30, 25, 7, true, 2},
        {100, 30, 12, 3, true, 3},         {100, 30, 12, 4, false, 0},         {1, 1, 1, 1, true, 0},
    };
    CountingGBuffer g;
    for (const auto& c : cases) {
        g.width = c.width;
        g.height = c.height;
        EXPECT_EQ(g.hasValidLevel(c.askedWidth, c.askedHeight), c.valid)
            << c.askedWidth << " x " << c.askedHeight << " of " << c.width << " x " << c.height;
        // An invalid size also gives level 0, so hasValidLevel has to be asked to tell it from the
        // full level.
        EXPECT_EQ(g.getLevel(c.askedWidth, c.askedHeight), c.level)
            << c.askedWidth << " x " << c.askedHeight << " of " << c.width << " x " << c.height;
    }
    // Runs one past the last level on purpose: coverage is 1 there too.
    for (uint32_t level = 0; level <= GBuffer::kLevelCount; ++level)
        EXPECT_EQ(g.getCoverage(level), 1.0f) << level;
}

TEST(GBufferLevels, TheClosestLevelIsTheCoarsestStillAtLeastTheSizeOnBothSides)
{
    // Each side finds its own coarsest level that is not smaller than asked, and the larger of the
    // two numbers is the result. The other side may thus come out smaller than asked: 512 x 2048
    // of 4096 x 4096 gives level 3, which is only 512 high. For 600, level 2 (1024) still fits and
    // level 3 (512) does not.
    const struct {
        uint32_t width, height, askedWidth, askedHeight, level;
    } cases[] = {
        {4096, 4096, 512, 2048, 3},  // 512 fits level 3 across, 2048 level 1 down
        {4096, 4096, 600, 600, 2},   // level 3 (512) would be smaller than asked
        {4096, 4096, 512, 512, 3},
        {4096, 4096, 513, 513, 2},
        {4096, 4096, 513, 1, 3},  // the coarser side wins
        {4096, 4096, 4096, 4096, 0},
        {4096, 4096, 8192, 8192, 0},  // larger than the tile: the full level
        {4096, 4096, 1, 1, 3},
        {4096, 1024, 1024, 1024, 2},  // across level 2, down level 0
        {1, 1, 1, 1, 3},              // every level of a 1 x 1 tile is 1 x 1
    };
    CountingGBuffer g;
    for (const auto& c : cases) {
        g.width = c.width;
        g.height = c.height;
        EXPECT_EQ(g.getClosestLevel(c.askedWidth, c.askedHeight), c.level)
            << c.askedWidth << " x " << c.askedHeight << " of " << c.width << " x " << c.height;
    }
}

TEST_F(LinkedMeshesTest, DroppedCachesDeflateTheGBuffersUntilTheDataIsLoadedAgain)
{
    SmartReference<Material> a = scene->materials.create("A");
    project.linkedMaterials = {a.get()};
    addGrid(a.get(), 0, 0);
    project.validateLinkedMeshes();
    ASSERT_NE(gbufferAt(0), nullptr);
    // Without the flag the G-buffers stay inflated; only the call with true deflates them and
    // marks the project unloaded.
    project.cleanUpCaches(false);
    EXPECT_EQ(gbufferAt(0)->getState(), GBuffer::kInflated);
    project.cleanUpCaches(true);
    EXPECT_EQ(gbufferAt(0)->getState(), GBuffer::kDeflated);
    EXPECT_TRUE(project.isUnloaded());
    project.loadUnloadedData();
    EXPECT_EQ(gbufferAt(0)->getState(), GBuffer::kInflated);
    EXPECT_FALSE(project.isUnloaded());
}

TEST_F(LinkedMeshesTest, CopiesShareTheGBuffersAndTheTable)
{
    SmartReference<Material> a = scene->materials.create("A");
    project.linkedMaterials = {a.get()};
    addGrid(a.get(), 0, 0);
    project.validateLinkedMeshes();
    // The copy takes the references, not the contents: both point to the same G-buffers and the
    // same table, so a change made through one shows in the other.
    const LinkedMeshes copy = project.linkedMeshes;
    EXPECT_EQ(copy.gbuffers[0].get(), project.linkedMeshes.gbuffers[0].get());
    EXPECT_EQ(copy.bindless.get(), project.linkedMeshes.bindless.get());
    EXPECT_EQ(copy.meshesHash, project.linkedMeshes.meshesHash);
}

}  // namespace
}  // namespace qorv
