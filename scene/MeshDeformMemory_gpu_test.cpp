// Deformation under an address-space limit (as prlimit --as sets), in a program of its
// own: the limit is the whole process's, and the device cannot be shared with a forked
// child. Whatever runs out, the pass answers false with a warning or deforms; it never
// ends the program, and once memory is back the object deforms again.

#include "scene/MeshDeform.h"

#include "core/Log.h"
#include "core/Resource.h"
#include "geometry/Mesh.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MaterialTypes.h"
#include "material/subroutines/SRDisplacement.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"
#include "scene/Event.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace qorv;
using namespace qorv::testing;

namespace {

// The bytes of address space the process holds now.
uint64_t deformMemoryHeld()
{
    unsigned long long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    if (std::fscanf(statm, "%llu", &pages) != 1)
        pages = 0;
    std::fclose(statm);
    return pages * (uint64_t)sysconf(_SC_PAGE_SIZE);
}

// A soft limit on the address space for its lifetime; the hard one stays, so the
// limit can be lifted again.
class DeformAddressLimit {
public:
    explicit DeformAddressLimit(uint64_t extra)
    {
        getrlimit(RLIMIT_AS, &mSaved);
        struct rlimit limit = mSaved;
        limit.rlim_cur = rlim_t(deformMemoryHeld() + extra);
        mSet = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~DeformAddressLimit() { setrlimit(RLIMIT_AS, &mSaved); }
    bool set() const { return mSet; }

private:
    struct rlimit mSaved {};
    bool mSet = false;
};

struct DeformMemoryTest : rux::test::GpuTest {
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        scene = new Scene(nullptr, true);
        SmartReference<Image> image = Image::create(ImageDesc(4, 4, rux::PIXEL_FORMAT_R8), "deform stripes");
        ASSERT_TRUE(image);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                image->getData()[uint64_t(y) * image->getRowSize() + x] = (x == 1 || x == 2) ? 255 : 0;
        rux::TextureDesc desc;
        desc.format = rux::PIXEL_FORMAT_R8;
        stripes = TextureResource::create(desc, image, TextureFlags::MipOneLevel, 1001);
        ASSERT_TRUE(stripes);
        material = materialFromText("@Sub SRDisplacement = SRDisplacementHeight\n    Scale = 0.5\n"
                                    "    Scale Center = 0\n    Relative Scale = 0\n@End\n");
        ASSERT_TRUE(material);
        auto* height = dynamic_cast<SRDisplacementHeightData*>(material->getSubroutine(0)->getLayerData(0));
        ASSERT_TRUE(height);
        height->map = TextureResourceSet::create(stripes);
        material->build();
    }
    void TearDown() override
    {
        material = nullptr;
        stripes = nullptr;
        scene = nullptr;
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        EventQueue::clearEvents();
        rux::test::GpuTest::TearDown();
    }
    SmartReference<MeshSceneObject> gridObject(uint32_t n)
    {
        SmartReference<MeshSceneObject> object = new MeshSceneObject(scene.get());
        EXPECT_TRUE(object->setMesh(gridMesh(n), 0));
        return object;
    }
    // Whether the drawn grid rose where the stripes are.
    static bool raised(MeshSceneObject& object)
    {
        std::vector<float> drawn(3ull * object.getMesh()->vertexCount, 0.0f);
        if (!object.getRenderable().meshBuffer->downloadVertexPositions(drawn.data()))
            return false;
        for (size_t i = 2; i < drawn.size(); i += 3)
            if (drawn[i] > 0.1f)
                return true;
        return false;
    }
    SmartReference<Scene> scene;
    SmartReference<TextureResource> stripes;
    SmartReference<Material> material;
};

#if defined(__SANITIZE_ADDRESS__)
#define DEFORM_MEMORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEFORM_MEMORY_ASAN 1
#endif
#endif

TEST_F(DeformMemoryTest, RunningOutOfMemoryRefusesTheDeformationAndLeavesNoHarm)
{
#ifdef DEFORM_MEMORY_ASAN
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit leaves";
#endif
    // Large blocks straight from the system and back on free, so the address space
    // follows what is alive (the default threshold moves with use).
    mallopt(M_MMAP_THRESHOLD, 16 << 10);
    {
        // The pass's program is compiled once, with memory to spare.
        SmartReference<MeshSceneObject> warm = gridObject(8);
        ASSERT_TRUE(MeshDeform::renderComputeMesh(*material, *warm, nullptr));
    }
    // Limits from none to more than the 90,601-vertex grid's staging takes, on an object
    // whose drawn buffer is still static (the pass makes it dynamic first) and on one
    // already dynamic (the pass's own copies and lists run out).
    for (const bool dynamic : {false, true}) {
        for (const uint64_t extra : {uint64_t(0), uint64_t(256) << 10, uint64_t(2) << 20, uint64_t(8) << 20,
                                     uint64_t(32) << 20}) {
            SCOPED_TRACE(std::string(dynamic ? "dynamic, " : "static, ") + std::to_string(extra >> 10) + " KB");
            SmartReference<MeshSceneObject> object = gridObject(300);
            if (dynamic) {
                ASSERT_TRUE(object->makeDynamic());
            }
            const uint32_t logStart = Log::getBufferLength(false);
            bool deformed = false;
            {
                DeformAddressLimit limit(extra);
                ASSERT_TRUE(limit.set());
                deformed = MeshDeform::renderComputeMesh(*material, *object, nullptr);
            }
            std::string log;
            Log::getBuffer(log, false);
            const std::string logged = log.substr(std::min<size_t>(logStart, log.size()));
            ASSERT_TRUE(object->getRenderable().meshBuffer);  // still drawn either way
            if (deformed)
                EXPECT_TRUE(raised(*object));
            else
                EXPECT_NE(logged.find("MeshDeform"), std::string::npos) << logged;  // the pass or its staging
            // With memory back, the same object deforms.
            EXPECT_TRUE(MeshDeform::renderComputeMesh(*material, *object, nullptr));
            EXPECT_TRUE(raised(*object));
        }
    }
}

}  // namespace
