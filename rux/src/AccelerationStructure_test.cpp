/*
 * Checks which acceleration structure descriptors, copies and global binding sets are accepted,
 * and which message each refusal or warning gives. The fixture switches on ray tracing and global
 * resources in the shared render context, so each test begins with both features allowed. The
 * tests then change one thing at a time in a good descriptor and look for the text in a
 * ReportCapture. The message texts are compared literally, so rewording one in the device layer
 * means changing it here too.
 */
#include "rux/src/AccelerationStructure.h"

#include <gtest/gtest.h>

#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"

namespace rux {
namespace {

class AccelerationStructureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The context is shared state that outlives a test, so the whole of it is saved by value
        // and put back in TearDown. That also undoes the change DescriptorChecks makes to
        // rayTracing halfway through.
        mSaved = Render::context();
        Render::context().rayTracing = true;
        Render::context().globalResources = true;
    }
    void TearDown() override { Render::context() = mSaved; }
    Context mSaved;
};

TEST_F(AccelerationStructureTest, DescriptorChecks)
{
    AccelerationStructureGeometry geometry;
    geometry.vertexCount = 3;
    geometry.vertexFormat = 3;
    AccelerationStructureDesc bottom;
    bottom.type = ACCELERATION_STRUCTURE_BOTTOM;
    bottom.count = 1;
    bottom.elements = &geometry;
    EXPECT_TRUE(bottom.valid(true, false)); // buffers play no part
    // Both start at 1 so that the zeros expected below can only have been written by the call.
    uint64_t build = 1, scratch = 1;
    EXPECT_TRUE(AccelerationStructure::computeBuildMemorySize(bottom, build, scratch));
    EXPECT_EQ(0u, build);
    EXPECT_EQ(0u, scratch);

    // The buffers flag is the second argument of valid: with it false, bottom passes above, and
    // with it true the same descriptor fails for its vertex data.
    struct Case { const char* message; AccelerationStructureDesc desc; bool buffers; };
    AccelerationStructureDesc globalBottom = bottom;
    globalBottom.global = true;
    AccelerationStructureDesc noCount = bottom;
    noCount.count = 0;
    AccelerationStructureDesc badType = bottom;
    badType.type = 2;
    AccelerationStructureInstance instance;
    AccelerationStructureDesc top;
    top.count = 1;
    top.elements = &instance;
    AccelerationStructureDesc noElements = bottom;
    noElements.elements = nullptr;
    const Case cases[] = {
        {"only top level acceleration structures can be global", globalBottom, false},
        {"invalid acceleration structure element count (must be nonzero)", noCount, false},
        {"invalid acceleration structure type", badType, false},
        {"invalid acceleration structure geometry vertex data", bottom, true},
        {"invalid acceleration structure instance data", top, true},
        {"acceleration structure elements are missing", noElements, false},
    };
    // Each case runs twice: with reporting on it must fail with its message, and with reporting
    // off it must still fail but leave no message.
    for (const Case& c : cases) {
        test::ReportCapture capture;
        EXPECT_FALSE(c.desc.valid(true, c.buffers)) << c.message;
        EXPECT_TRUE(capture.contains(c.message)) << capture.all();
        test::ReportCapture quiet;
        EXPECT_FALSE(c.desc.valid(false, c.buffers));
        EXPECT_TRUE(quiet.messages.empty());
    }
    // Without ray tracing, even the descriptor that passed at the top of the test is refused.
    Render::context().rayTracing = false;
    test::ReportCapture capture;
    EXPECT_FALSE(bottom.valid(true, false));
    EXPECT_TRUE(capture.contains("acceleration structures are not supported on this device"));
}

TEST_F(AccelerationStructureTest, CompactionIsTrackedAndWarnedAbout)
{
    AccelerationStructureInstance instance;
    AccelerationStructure bottomLevel;
    instance.bottomLevel = &bottomLevel;
    AccelerationStructureDesc top;
    top.count = 1;
    top.elements = &instance;
    AccelerationStructure a, b, c;
    ASSERT_TRUE(a.create(top));
    ASSERT_TRUE(b.copyFrom(a, true));
    EXPECT_TRUE(b.isCompactible());
    test::ReportCapture capture;
    // Compacting a copy that is already compacted still succeeds; it gives exactly one message,
    // and that one is flagged as a warning rather than an error.
    ASSERT_TRUE(c.copyFrom(b, true));
    ASSERT_EQ(1u, capture.messages.size());
    EXPECT_EQ("acceleration structure has already been compacted", capture.messages[0]);
    EXPECT_TRUE(capture.warnings[0]);
    ASSERT_TRUE(c.copyFrom(b, false));
    EXPECT_TRUE(c.isCompactible());
    // An explicit index, here 3, is refused because top was not marked global.
    EXPECT_FALSE(a.create(top, 3));
    EXPECT_TRUE(capture.contains("global resource index cannot be specified for non-global acceleration structures"));
}

TEST_F(AccelerationStructureTest, GlobalBindingSetsNeedGlobalMembers)
{
    // A set with no members at all is valid; a count without its array is not.
    GlobalBindingSetDesc empty;
    EXPECT_TRUE(empty.valid(true));
    GlobalBindingSetDesc missing;
    missing.textureCount = 2;
    test::ReportCapture capture;
    EXPECT_FALSE(missing.valid(true));
    EXPECT_TRUE(capture.contains("texture count is > 0 but no binding array was provided"));
    AccelerationStructure local;
    AccelerationStructureInstance instance;
    instance.bottomLevel = &local;
    AccelerationStructureDesc top;
    top.count = 1;
    top.elements = &instance;
    ASSERT_TRUE(local.create(top));
    AccelerationStructure* list[1] = {&local};
    GlobalBindingSetDesc notGlobal;
    notGlobal.accelerationStructures = list;
    notGlobal.accelerationStructureCount = 1;
    EXPECT_FALSE(notGlobal.valid(true));
    // The message names the slot of the offending member, counted from 0.
    EXPECT_TRUE(capture.contains("top level acceleration structure at binding slot #0 is not global"));
    GlobalBindingSet set;
    EXPECT_FALSE(set.create(notGlobal));
    EXPECT_TRUE(capture.contains("invalid GlobalBindingSetDesc"));
}

} // namespace
} // namespace rux
