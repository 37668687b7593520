/*
 * Checks the CPU side of mesh structures: how materials become geometry descriptions, which
 * changes an update absorbs, how the compaction factor is chosen and kept, and how structures and
 * their backing part. Materials get made-up traits through a table that the fixture hooks into
 * TraceableScene::describeMaterial, so the hook and the table entry must be in place before a
 * structure is created or updated. Creating a structure registers it with its backing as pending,
 * and buildPending then builds it. The tests stop at buildPending and never commit. Triangle
 * totals come from counts stated in the draw records, so the million-triangle cases build from 16
 * real triangles.
 */
#include "render/MeshAccelerationStructure.h"
#include "render/rtao/MeshStructureTestSupport.h"

#include "geometry/Mesh.h"
#include "material/Material.h"
#include "render/TraceableScene.h"
#include "render/trace/BVHBuilder.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace qorv {
namespace {

using testing::FakeObject;
using MAS = MeshAccelerationStructure;

// Keyed by raw address and holding no reference, so an entry can outlive its material. It is a
// global because describeMaterial takes a plain function, which cannot reach the fixture.
std::map<const Material*, TraceMaterialTraits>& meshTraitsTable()
{
    static std::map<const Material*, TraceMaterialTraits> table;
    return table;
}

// A material without an entry, or null, gets default traits, which the tests count as opaque.
TraceMaterialTraits meshFakeTraits(const Material* material)
{
    auto it = meshTraitsTable().find(material);
    return it == meshTraitsTable().end() ? TraceMaterialTraits{} : it->second;
}

class MeshStructureTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // A new material could land at the address of one from an earlier test and inherit its
        // traits.
        meshTraitsTable().clear();
        TraceableScene::describeMaterial = meshFakeTraits;
    }
    // The hook is shared by the whole process, so it must not stay set for tests outside this
    // fixture.
    void TearDown() override { TraceableScene::describeMaterial = nullptr; }
    // The entry is stored before the material is handed out, so a structure made with it sees
    // these traits. The caller must keep the returned reference, since the table does not own the
    // material.
    SmartReference<Material> material(TraceMaterialTraits traits)
    {
        SmartReference<Material> m(new Material());
        meshTraitsTable()[m.get()] = traits;
        return m;
    }
    // The defaults give the plain cutout case: first UV channel and no traversal flags. Tests vary
    // one argument at a time against it.
    static TraceMaterialTraits transparent(uint8_t textureMode, uint8_t uvChannel = 0, uint32_t traversal = 0)
    {
        TraceMaterialTraits t;
        t.hasTransparency = true;
        t.transparencyMode = 1;
        t.textureMode = textureMode;
        t.uvChannel = uvChannel;
        t.traversalFlags = traversal;
        return t;
    }
};

TEST(MeshStructureSampleCoords, EntriesPerTriangleByMode)
{
    // Indexed by mode. An entry holds three words, one per corner, so packed coordinates and
    // vertex indices need one entry per triangle and unpacked float pairs need two. Modes 4 and 5
    // yield 0 instead of reading out of range.
    const uint32_t expected[] = {0, 2, 1, 1, 0, 0};
    for (uint32_t mode = 0; mode < 6; ++mode)
        EXPECT_EQ(MAS::sampleCoordStride(mode), expected[mode]) << mode;
}

// How each sub-mesh's material turns into a geometry: sampling mode, entries, packed
// coordinate ranges and running offsets.
TEST_F(MeshStructureTest, GatherDescribesEachSubMesh)
{
    struct Case {
        const char* name;
        bool opaqueMaterial;
        uint8_t textureMode, uvChannel;
        bool packedPrimary;
        uint32_t mode;
        bool hasRange;
    };
    // The secondary channel case expects the primary's range, as the fake buffer sets no offsets
    // for a second channel. The unknown texture mode samples nothing but still does not count as
    // opaque.
    const Case cases[] = {
        {"opaque", true, 0, 0, true, MAS::SampleNone, false},
        {"UV packed", false, 0, 0, true, MAS::SamplePacked, true},
        {"UV unpacked", false, 0, 0, false, MAS::SampleUnpacked, false},
        {"UDIM packed", false, 1, 0, true, MAS::SamplePacked, true},
        {"secondary follows primary without its buffer", false, 0, 1, true, MAS::SamplePacked, true},
        {"triplanar", false, 2, 0, true, MAS::SampleTriplanar, false},
        {"unknown texture mode", false, 7, 0, true, MAS::SampleNone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sub-meshes of 3 and 5 triangles: the second starts at triangle 3 and alone can need
        // entries, 5 when packed and 10 when unpacked.
        FakeObject object(8, 8, {3, 5});
        // Setting real offsets is what marks the primary coordinates as packed; left alone, they
        // count as unpacked.
        if (c.packedPrimary)
            object.renderable.meshBuffer->mTexCoordOffsets = {0.25f, -1.0f};
        const SmartReference<Material> plain = material({});
        const SmartReference<Material> m =
            c.opaqueMaterial ? plain : material(transparent(c.textureMode, c.uvChannel, 4));
        object.subMeshes[0].material = plain;
        object.subMeshes[1].material = plain;
        // The override has to win over the plain material set just above, or each transparent case
        // would come out opaque.
        object.subMeshes[1].overrideMaterial = m;
        MeshAccelerationStructureBacking backing;
        SmartReference<MAS> s = object.make(backing);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->getGeometries().size(), 2u);
        const MAS::GeometryDesc& first = s->getGeometries()[0];
        const MAS::GeometryDesc& g = s->getGeometries()[1];
        EXPECT_EQ(first.sampleMode, MAS::SampleNone);
        EXPECT_TRUE(first.opaque);
        EXPECT_EQ(g.triangleOffset, 3u);
        // Unlike the triangle offset, this one counts only entries, and the opaque sub-mesh before
        // it adds none.
        EXPECT_EQ(g.sampleCoordOffset, 0u);
        EXPECT_EQ(g.sampleMode, c.mode);
        EXPECT_EQ(g.opaque, c.opaqueMaterial);
        EXPECT_EQ(s->isAllOpaque(), c.opaqueMaterial);
        EXPECT_EQ(s->getSampleCoordCount(), MAS::sampleCoordStride(c.mode) * 5);
        EXPECT_EQ(s->getTraversalFlags(), c.opaqueMaterial ? 0u : 4u);
        // NaN in the first component stands for no packed range. Zero could not, because it is a
        // valid offset.
        EXPECT_EQ(std::isnan(g.uvRange[0]), !c.hasRange);
        if (c.hasRange) {
            EXPECT_EQ(g.uvRange[0], 0.25f);
            EXPECT_EQ(g.uvRange[1], -1.0f);
        }
        // Follows opacity, not the entry count: the unknown texture mode marks the coordinates
        // dirty with 0 entries.
        EXPECT_EQ(backing.isSampleCoordsDirty(), !c.opaqueMaterial);
    }
}

// What a sub-mesh change costs: sampling changes keep the structure and rewrite the
// coordinates; identity and traversal changes need a new structure.
TEST_F(MeshStructureTest, UpdateKeepsTheStructureUnlessRangesOrTraversalChange)
{
    struct Case {
        const char* name;
        TraceMaterialTraits after;
        bool sameSubMeshes;
        bool kept, sampleDirty;
    };
    const Case cases[] = {
        {"unchanged", transparent(0), true, true, false},
        {"UV channel", transparent(0, 1), true, true, true},
        {"texture mode", transparent(2), true, true, true},
        {"made opaque", TraceMaterialTraits{}, true, true, true},
        {"traversal flags", transparent(0, 0, 1), true, false, false},
        {"other sub-meshes", transparent(0), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeObject object(4, 4, {2, 2});
        FakeObject other(4, 4, {2, 2});
        const SmartReference<Material> m = material(transparent(0));
        // Both objects share one material, so the case with other sub-meshes differs by identity
        // alone.
        for (SubMeshRenderable* s : {&object.subMeshes[0], &object.subMeshes[1], &other.subMeshes[0], &other.subMeshes[1]})
            s->material = m;
        MeshAccelerationStructureBacking backing;
        SmartReference<MAS> s = object.make(backing);
        ASSERT_TRUE(backing.buildPending(nullptr, 1ull << 40));
        // Creating the structure may already have marked the coordinates, so only the difference
        // from here on counts.
        const uint32_t marks = backing.getSampleCoordsMarks();
        // The material pointer stays the same and only its traits change, so update has to ask for
        // them again to notice.
        meshTraitsTable()[m.get()] = c.after;
        EXPECT_EQ(s->update(c.sameSubMeshes ? object.list() : other.list()), c.kept);
        EXPECT_EQ(backing.getSampleCoordsMarks() - marks, c.sampleDirty ? 1u : 0u);
        // A refused update must leave the old description whole, as the structure may stay in use
        // until its replacement exists.
        if (!c.kept) {
            EXPECT_EQ(s->getGeometries()[0].subMesh, &object.subMeshes[0]);
            EXPECT_FALSE(s->isAllOpaque());
        }
    }
}

TEST(MeshStructureCompaction, FactorForTheTriangleTotal)
{
    // Below 1,000,000 triangles the factor is 0 even with a budget of one byte. From there on it
    // is at least 1, and a budget that nothing fits ends at 32.
    EXPECT_EQ(SoftwareMeshAccelerationStructure::chooseCompactionFactor(900000, 1), 0u);
    EXPECT_EQ(SoftwareMeshAccelerationStructure::chooseCompactionFactor(999999, 1), 0u);
    EXPECT_EQ(SoftwareMeshAccelerationStructure::chooseCompactionFactor(1000000, 1ull << 40), 1u);
    EXPECT_EQ(SoftwareMeshAccelerationStructure::chooseCompactionFactor(1000000, 1), 32u);
    // A budget of exactly the estimate for factor 3 counts as fitting, so the limit is inclusive.
    const uint64_t fits3 = BVHBuilder::estimateByteSize(2000000, 3);
    EXPECT_EQ(SoftwareMeshAccelerationStructure::chooseCompactionFactor(2000000, fits3), 3u);
    // Never above 4 GiB, whatever the budget.
    const uint64_t big = 200000000;
    EXPECT_EQ(SoftwareMeshAccelerationStructure::chooseCompactionFactor(big, ~0ull),
              SoftwareMeshAccelerationStructure::chooseCompactionFactor(big, 4294967296ull));
}

// Crossing a million triangles compacts pending structures; earlier ones built without
// compaction keep their BVH, a larger factor rebuilds those built with another, and a
// smaller one is ignored.
TEST_F(MeshStructureTest, BackingGrowsTheCompactionFactorOnly)
{
    MeshAccelerationStructureBacking backing;
    // States 900,000 triangles in the buffer but has 16 on the CPU, which keeps the build quick
    // and the total below the threshold.
    FakeObject a(16, 900000, {900000});
    SmartReference<MAS> sa = a.make(backing);
    ASSERT_TRUE(backing.buildPending(nullptr, 1ull << 40));
    auto* softA = static_cast<SoftwareMeshAccelerationStructure*>(sa.get());
    EXPECT_EQ(backing.getCompactionFactor(), 0u);
    EXPECT_EQ(softA->getBuiltFactor(), 0u);
    EXPECT_FALSE(softA->isPendingBuild());
    EXPECT_GT(softA->getBVH().nodes.size(), 0u);

    // The 900,000 of A and the 200,000 of B below. A counts towards the total although it is
    // already built.
    const uint64_t total = 1100000;
    const uint64_t budget2 = BVHBuilder::estimateByteSize(total, 2);
    ASSERT_EQ(SoftwareMeshAccelerationStructure::chooseCompactionFactor(total, budget2), 2u);
    FakeObject b(16, 200000, {200000});
    SmartReference<MAS> sb = b.make(backing);
    auto* softB = static_cast<SoftwareMeshAccelerationStructure*>(sb.get());
    ASSERT_TRUE(backing.buildPending(nullptr, budget2));
    EXPECT_EQ(backing.getCompactionFactor(), 2u);
    EXPECT_EQ(softB->getBuiltFactor(), 2u);
    EXPECT_EQ(softA->getBuiltFactor(), 0u);

    const uint64_t budget5 = BVHBuilder::estimateByteSize(total, 5);
    ASSERT_EQ(SoftwareMeshAccelerationStructure::chooseCompactionFactor(total, budget5), 5u);
    // Without the reset the factor could only grow. The next buildPending chooses it afresh from
    // its own budget, with no new structure needed.
    backing.resetMemoryLimit();  // the budget changed
    EXPECT_EQ(backing.getCompactionFactor(), 0u);
    ASSERT_TRUE(backing.buildPending(nullptr, budget2));
    EXPECT_EQ(backing.getCompactionFactor(), 2u);
    ASSERT_TRUE(backing.buildPending(nullptr, budget5));  // nothing pending: unchanged
    EXPECT_EQ(backing.getCompactionFactor(), 2u);

    // A new pending structure applies the larger factor and rebuilds B, built with 2.
    FakeObject c(4, 4, {4});
    SmartReference<MAS> sc = c.make(backing);
    // The total now includes the 4 triangles of C, so the budget is estimated for 1,100,004 to
    // land on 5 exactly.
    ASSERT_TRUE(backing.buildPending(nullptr, BVHBuilder::estimateByteSize(total + 4, 5)));
    EXPECT_EQ(backing.getCompactionFactor(), 5u);
    EXPECT_EQ(softB->getBuiltFactor(), 5u);
    EXPECT_EQ(softA->getBuiltFactor(), 0u);
    EXPECT_EQ(static_cast<SoftwareMeshAccelerationStructure*>(sc.get())->getBuiltFactor(), 0u);  // 1,000 or fewer

    // A smaller factor is ignored.
    FakeObject d(4, 4, {4});
    SmartReference<MAS> sd = d.make(backing);
    // This budget alone would give factor 1 for the 1,100,008 triangles.
    ASSERT_TRUE(backing.buildPending(nullptr, 1ull << 40));
    EXPECT_EQ(backing.getCompactionFactor(), 5u);

    // Removing the last software structure forgets the factor.
    sa = nullptr;
    sb = nullptr;
    sc = nullptr;
    // D is still registered, so the factor holds until its last reference goes.
    EXPECT_EQ(backing.getCompactionFactor(), 5u);
    sd = nullptr;
    EXPECT_EQ(backing.getCompactionFactor(), 0u);
    EXPECT_TRUE(backing.getSoftwareStructures().empty());
}

// The arenas are read through one binding each: a budget past the binding's reach
// compacts as if it were that reach.
TEST_F(MeshStructureTest, BudgetIsCappedAtTheBindingRange)
{
    rux::Context& context = rux::Render::context();
    const uint64_t savedRange = context.maxStorageBufferRange;
    const uint64_t triangles = 1100000;
    // With the range set to the estimate for factor 4, the huge budget passed below, which would
    // otherwise give 1, is cut to that size.
    context.maxStorageBufferRange = BVHBuilder::estimateByteSize(triangles, 4);
    MeshAccelerationStructureBacking backing;
    FakeObject a(16, uint32_t(triangles), {uint32_t(triangles)});
    SmartReference<MAS> s = a.make(backing);
    const bool built = backing.buildPending(nullptr, 1ull << 40);
    // Restored before the assertion, because a failing ASSERT leaves the test at once and the
    // context is shared with other tests.
    context.maxStorageBufferRange = savedRange;
    ASSERT_TRUE(built);
    EXPECT_EQ(backing.getCompactionFactor(),
              SoftwareMeshAccelerationStructure::chooseCompactionFactor(triangles, BVHBuilder::estimateByteSize(triangles, 4)));
    EXPECT_GE(backing.getCompactionFactor(), 4u);
}

// Records the announced number of structures and cancels at a chosen step. With cancelAt 1 the
// first advance returns false; the default of 100 is never reached here.
class CountingProgress : public MeshAccelerationStructureBacking::CommitProgress {
public:
    void init(uint64_t n) override { total = n; }
    bool advance() override { return ++steps < cancelAt; }
    uint64_t total = 0;
    uint32_t steps = 0, cancelAt = 100;
};

TEST_F(MeshStructureTest, CancelledCommitKeepsTheRestPending)
{
    MeshAccelerationStructureBacking backing;
    FakeObject a(4, 4, {4}), b(4, 4, {4});
    SmartReference<MAS> sa = a.make(backing), sb = b.make(backing);
    CountingProgress progress;
    // The cancel takes effect after the first structure is built, so A is finished and kept while
    // B stays pending.
    progress.cancelAt = 1;
    EXPECT_FALSE(backing.buildPending(&progress, 1ull << 40));
    EXPECT_EQ(progress.total, 2u);
    EXPECT_TRUE(backing.isSoftwarePending());
    EXPECT_FALSE(sa->isPendingBuild());
    EXPECT_TRUE(sb->isPendingBuild());

    // Assigning a new object also puts cancelAt back to 100, so this run goes through and
    // announces only B.
    progress = CountingProgress();
    EXPECT_TRUE(backing.buildPending(&progress, 1ull << 40));
    EXPECT_EQ(progress.total, 1u);
    EXPECT_FALSE(backing.isSoftwarePending());
    // Nothing pending: nothing built, nothing reported.
    progress = CountingProgress();
    EXPECT_TRUE(backing.buildPending(&progress, 1ull << 40));
    EXPECT_EQ(progress.total, 0u);
}

// A sub-mesh range past the mesh's indices (a stale draw record) builds over the
// triangles that exist instead of reading past the index list.
TEST_F(MeshStructureTest, RangesPastTheIndicesAreClipped)
{
    MeshAccelerationStructureBacking backing;
    // The ranges ask for 8 triangles of a mesh with 4. The first takes triangles 0 to 2, and of
    // the second's 5 only triangle 3 exists.
    FakeObject a(4, 4, {3, 5});
    SmartReference<MAS> s = a.make(backing);
    ASSERT_TRUE(backing.buildPending(nullptr, 1ull << 40));
    const auto* soft = static_cast<const SoftwareMeshAccelerationStructure*>(s.get());
    EXPECT_GT(soft->getBVH().nodes.size(), 0u);
    EXPECT_GT(soft->getMemoryUse(), 0u);
}

TEST_F(MeshStructureTest, StructuresAndBackingLetGoOfEachOther)
{
    // Declared outside the block so that the structure outlives its backing, which must then clear
    // the structure's pointer to it.
    SmartReference<MAS> s;
    FakeObject a(4, 4, {4});
    {
        MeshAccelerationStructureBacking backing;
        s = a.make(backing);
        EXPECT_EQ(s->getBacking(), &backing);
        EXPECT_EQ(backing.getSoftwareStructures().size(), 1u);
        // Registering a structure twice must not list it twice, or its triangles would count
        // double.
        backing.addAccelerationStructure(s.get());
        EXPECT_EQ(backing.getSoftwareStructures().size(), 1u);
    }
    EXPECT_EQ(s->getBacking(), nullptr);
    s = nullptr;  // no backing left to leave

    MeshAccelerationStructureBacking backing;
    // Without a mesh or without sub-meshes there is nothing to build: the result is null and the
    // backing registers nothing.
    EXPECT_EQ(MAS::createSoftware(backing, nullptr, a.list(), false), nullptr);
    EXPECT_EQ(MAS::createSoftware(backing, a.mesh.get(), {}, false), nullptr);
    EXPECT_TRUE(backing.getSoftwareStructures().empty());
}

}  // namespace
}  // namespace qorv
