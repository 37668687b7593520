#include "render/MeshAccelerationStructure.h"

#include "material/Material.h"
#include "render/TraceBackend.h"
#include "render/TraceableScene.h"
#include "render/rtao/EmptyTraceableMesh.h"
#include "render/rtao/TraceTestSupport.h"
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
    // Opaque structures sample nothing: no entries, no base, no arena.
    EXPECT_EQ(sa->getSampleCoordCount(), 0u);
    EXPECT_EQ(sa->getSampleCoordBase(), ~0u);
    EXPECT_FALSE(backing.getSampleCoordArena().isCreated());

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
    FakeObject object(12, 12, {12});
    testing::FakeTraceable traceable(object, 5);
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

// The sampling entries of a structure's transparent sub-mesh, written on the device
// from the mesh buffer: packed words, unpacked floats or vertex indices by mode. The
// structure holds only the transparent sub-mesh, which starts at triangle 2 of the
// index buffer (the one before it is hidden): its entries come from there.
TEST_F(MeshStructureArenaTest, SampleCoordsFollowTheMeshBuffer)
{
    struct Case {
        const char* name;
        float uvSpan;  // within 2 the coordinates are stored packed
        uint8_t textureMode;
        uint32_t mode;
    };
    const Case cases[] = {
        {"packed", 1.5f, 0, MAS::SamplePacked},
        {"unpacked", 10.0f, 1, MAS::SampleUnpacked},
        {"triplanar", 1.5f, 2, MAS::SampleTriplanar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr uint32_t kTriangles = 6, kVertices = kTriangles + 2;
        FakeObject object(kTriangles, kTriangles, {2, 4});
        float* uv = object.mesh->allocAttrib(Mesh::AttribTexCoord, 2);
        for (uint32_t v = 0; v < kVertices; ++v) {
            uv[v * 2] = c.uvSpan * float(v) / float(kVertices - 1);
            uv[v * 2 + 1] = 0.25f + 0.125f * float(v % 3);
        }
        uint32_t* wire = object.mesh->allocWireframeIndices(2);
        wire[0] = 0;
        wire[1] = 1;
        testing::FakeMaterialTraits traits;
        TraceMaterialTraits cutoutTraits;
        cutoutTraits.hasTransparency = true;
        cutoutTraits.transparencyMode = 1;
        cutoutTraits.textureMode = c.textureMode;
        SmartReference<Material> opaque = traits.material({}), cutout = traits.material(cutoutTraits);
        object.renderable.meshBuffer = MeshBuffer::create(object.mesh, opaque.get());
        ASSERT_NE(object.renderable.meshBuffer, nullptr);
        ASSERT_EQ(object.renderable.meshBuffer->mTexCoordOffsets.packed(), c.uvSpan <= 2.0f);
        object.subMeshes[1].material = cutout;
        MeshAccelerationStructureBacking backing;
        SmartReference<MAS> s = MAS::createSoftware(backing, object.mesh.get(), {&object.subMeshes[1]}, false);
        ASSERT_EQ(s->getGeometries()[0].sampleMode, c.mode);
        const bool committed = backing.commit(nullptr, false, false, 1ull << 40);
        ASSERT_TRUE(committed);
        EXPECT_EQ(s->getSampleCoordBase(), 0u);
        const uint32_t entries = s->getSampleCoordCount();
        ASSERT_EQ(entries, 4u * MAS::sampleCoordStride(c.mode));

        std::vector<uint32_t> expected;
        std::vector<uint32_t> packed(kVertices);
        MeshBuffer::packTextureCoords(*object.mesh, Mesh::AttribTexCoord, object.renderable.meshBuffer->mTexCoordOffsets,
                                      packed.data());
        for (uint32_t t = 2; t < kTriangles; ++t)
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t v = object.mesh->indices[t * 3 + k];
                if (c.mode == MAS::SampleTriplanar) {
                    expected.push_back(v);
                } else if (c.mode == MAS::SamplePacked) {
                    expected.push_back(packed[v]);
                } else {
                    uint32_t bits[2];
                    std::memcpy(bits, &uv[v * 2], 8);
                    expected.push_back(bits[0]);
                    expected.push_back(bits[1]);
                }
            }
        const std::vector<uint8_t> bytes = readBack(backing.getSampleCoordArena(), 0, entries * 12ull);
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), bytes.size());
        EXPECT_EQ(words, expected);
    }
}

// This device layer makes no device structures: a hardware structure's build fails
// with an error, the commit fails with the structure still pending (the editor then
// falls back to the software path), and it holds only its sampling entries' memory.
// The element limit search ends at its first probe, which the device refuses.
TEST_F(MeshStructureArenaTest, HardwareStructureOnADeviceWithoutRayTracing)
{
    FakeObject object(6, 6, {2, 4});
    MeshAccelerationStructureBacking backing;
    SmartReference<MAS> s = MAS::createHardware(backing, object.list());
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->isSoftware());
    EXPECT_TRUE(s->isPendingBuild());
    EXPECT_TRUE(backing.getSoftwareStructures().empty());
    EXPECT_EQ(s->getGeometries().size(), 2u);
    EXPECT_FALSE(backing.commit(nullptr, false, false, 1ull << 40));
    EXPECT_TRUE(s->isPendingBuild());
    EXPECT_EQ(HardwareMeshAccelerationStructure::getMaxTrianglesPerElement(), 500000u);
    const auto& hardware = static_cast<const HardwareMeshAccelerationStructure&>(*s);
    std::vector<const rux::AccelerationStructure*> structures;
    uint32_t count = 9, base = 0;
    EXPECT_EQ(hardware.bind(structures, count, base), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(structures.empty());
    EXPECT_EQ(s->getMemoryUse(), uint64_t(s->getSampleCoordCount()) * MAS::kSampleCoordBytes);
    EXPECT_EQ(s->getFootprint().nodeBytes, 0u);
    EXPECT_FALSE(backing.isHardwareMemoryLimited());
}

}  // namespace
}  // namespace qorv
