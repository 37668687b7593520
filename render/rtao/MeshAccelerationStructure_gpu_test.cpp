#include "render/MeshAccelerationStructure.h"

#include "render/TraceBackend.h"
#include "render/TraceableScene.h"
#include "render/rtao/EmptyTraceableMesh.h"
#include "render/rtao/MeshStructureTestSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qorv {
namespace {

using testing::FakeObject;
using MAS = MeshAccelerationStructure;

class MeshStructureArenaTest : public rux::test::GpuTest {};

std::vector<uint8_t> readBack(const ArenaBuffer& arena, uint64_t offset, uint64_t bytes)
{
    rux::Render::finish();
    std::vector<uint8_t> out(bytes);
    rux::Buffer& buffer = const_cast<ArenaBuffer&>(arena).getBuffer();
    const auto* mapped = static_cast<const uint8_t*>(buffer.map(rux::BUFFER_MAP_READ));
    EXPECT_NE(mapped, nullptr);
    if (mapped)
        std::memcpy(out.data(), mapped + offset, bytes);
    buffer.unmap();
    return out;
}

// Every software structure's nodes and references land one after another in the two
// arenas, and each knows where its own start.
TEST_F(MeshStructureArenaTest, CommitWritesEveryBVHIntoTheArenas)
{
    MeshAccelerationStructureBacking backing;
    FakeObject a(12, 12, {12}), b(40, 40, {30, 10});
    SmartReference<MAS> sa = a.make(backing), sb = b.make(backing);
    ASSERT_TRUE(backing.commit(nullptr, false, false, 1ull << 40));
    EXPECT_FALSE(backing.isBVHDirty());

    const auto* softA = static_cast<const SoftwareMeshAccelerationStructure*>(sa.get());
    const auto* softB = static_cast<const SoftwareMeshAccelerationStructure*>(sb.get());
    const uint64_t nodesA = softA->getBVH().nodes.size(), refsA = softA->getBVH().primitives.size();
    ASSERT_GT(nodesA, 0u);
    EXPECT_EQ(softA->getNodeBase(), 0u);
    EXPECT_EQ(softB->getNodeBase(), nodesA);
    // Leaves of one triangle name it in the node: no references, no reference base.
    const uint64_t refsB = softB->getBVH().primitives.size();
    EXPECT_EQ(softA->getReferenceBase(), refsA ? 0u : ~0u);
    EXPECT_EQ(softB->getReferenceBase(), refsB ? uint32_t(refsA) : ~0u);
    EXPECT_EQ(backing.getReferenceArena().getUsed(), (refsA + refsB) * 4);
    const uint64_t nodeBytes = (nodesA + softB->getBVH().nodes.size()) * 64;
    EXPECT_EQ(backing.getNodeArena().getUsed(), nodeBytes);
    EXPECT_EQ(backing.getNodeArena().getCapacity(), nodeBytes);

    const std::vector<uint8_t> nodes = readBack(backing.getNodeArena(), nodesA * 64, softB->getBVH().nodes.size() * 64);
    EXPECT_EQ(std::memcmp(nodes.data(), &softB->getBVH().nodes[0], nodes.size()), 0);
    if (refsB) {
        const std::vector<uint8_t> refs = readBack(backing.getReferenceArena(), refsA * 4, refsB * 4);
        EXPECT_EQ(std::memcmp(refs.data(), &softB->getBVH().primitives[0], refs.size()), 0);
    }

    // A structure leaving rewrites the rest from the start.
    sa = nullptr;
    ASSERT_TRUE(backing.commit(nullptr, false, false, 1ull << 40));
    EXPECT_EQ(softB->getNodeBase(), 0u);
    EXPECT_EQ(backing.getNodeArena().getUsed(), softB->getBVH().nodes.size() * 64);
}

// An arena past one shader binding's reach would be clipped by the device: the commit
// fails and stays due instead.
TEST_F(MeshStructureArenaTest, ArenaPastTheBindingRangeFailsTheCommit)
{
    rux::Context& context = rux::Render::context();
    const uint64_t savedRange = context.maxStorageBufferRange;
    MeshAccelerationStructureBacking backing;
    FakeObject a(64, 64, {64});
    SmartReference<MAS> s = a.make(backing);
    ASSERT_TRUE(backing.buildPending(nullptr, 1ull << 40));
    ASSERT_GT(s->getFootprint().nodeBytes, 128u);
    context.maxStorageBufferRange = 128;
    EXPECT_FALSE(backing.commit(nullptr, false, false, 1ull << 40));
    EXPECT_TRUE(backing.isBVHDirty());
    context.maxStorageBufferRange = savedRange;
    EXPECT_TRUE(backing.commit(nullptr, false, false, 1ull << 40));
    EXPECT_FALSE(backing.isBVHDirty());
    EXPECT_EQ(backing.getNodeArena().getUsed(), s->getFootprint().nodeBytes);
}

// The traceable scene commits the mesh structures before it builds the scene: a
// pending structure is built and written by the update.
TEST_F(MeshStructureArenaTest, TraceableSceneUpdateCommitsPendingStructures)
{
    struct Traceable : TraceableMesh {
        explicit Traceable(FakeObject& o) : object(o) {}
        const MeshRenderable* getRenderable() const override { return &object.renderable; }
        void getSubmeshRenderables(std::vector<const SubMeshRenderable*>& out, bool) const override
        {
            for (const SubMeshRenderable& s : object.subMeshes)
                out.push_back(&s);
        }
        const Mesh* getMesh() const override { return object.mesh.get(); }
        uint64_t computeHash(bool) const override { return 5; }
        bool getHiddenForTrace() const override { return false; }
        FakeObject& object;
    };
    FakeObject object(12, 12, {12});
    Traceable traceable(object);
    MeshAccelerationStructureBacking backing;
    SmartReference<MAS> structure = object.make(backing);
    SmartReference<TraceBackend> backend(new TraceBackend());
    TraceableScene::SceneSource source;
    source.collectMeshes = [&](std::vector<TraceableMesh*>& out) { out.push_back(&traceable); };
    source.makePlaceholder = [](bool hardware) -> std::unique_ptr<TraceableMesh> {
        return std::make_unique<EmptyTraceableMesh>(hardware, SmartReference<Material>());
    };
    TraceableScene scene(source, backend.get(), &backing);
    ASSERT_TRUE(structure->isPendingBuild());
    ASSERT_TRUE(scene.update(true, false));
    EXPECT_FALSE(structure->isPendingBuild());
    EXPECT_FALSE(backing.isBVHDirty());
    EXPECT_EQ(backing.getNodeArena().getUsed(), structure->getFootprint().nodeBytes);
    ASSERT_EQ(scene.meshCount(), 1u);
    EXPECT_EQ(backend->getMeshBacking(), &backing);
}

}  // namespace
}  // namespace qorv
