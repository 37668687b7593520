/*
 * Checks how the trace path is chosen, by name and by device capabilities, and how long a scene
 * structure lives in the back end. Types 0 to 2 are the named ones and 3 stands for an unknown
 * name, a numbering the first two tests depend on. The path test changes the shared render context
 * and puts it back afterwards. The structure tests use bare renderables, because they look only at
 * instances, counts and build parameters, and nothing is traced.
 */
#include "render/TraceBackend.h"

#include "core/SmartReference.h"
#include "render/SceneRenderTypes.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(TraceBackendNames, ExactAndCaseSensitive)
{
    struct Case {
        const char* name;
        int32_t type;
    };
    // Names that match nothing, including the empty string and null, give 3 and not a fallback to
    // Auto.
    const Case cases[] = {{"Auto", 0}, {"Generic", 1}, {"DXR", 2}, {"auto", 3}, {"dxr", 3}, {"", 3}, {nullptr, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(TraceBackend::getTypeFromName(c.name), c.type) << (c.name ? c.name : "(null)");
    for (int32_t type = 0; type < 3; ++type)
        EXPECT_EQ(TraceBackend::getTypeFromName(TraceBackend::getTypeName(type)), type);
    // Types outside 0 to 2 give an empty string, not null, so the result can be used as text
    // without a check.
    EXPECT_STREQ(TraceBackend::getTypeName(3), "");
    EXPECT_STREQ(TraceBackend::getTypeName(-1), "");
}

// The path follows what the device context reports: hardware only with ray tracing and
// tier-2 argument buffers together, and never for "Generic".
TEST(TraceBackendChoice, FollowsTheDeviceContext)
{
    rux::Context& context = rux::Render::context();
    // The context is shared, so its values are saved here and restored at the end. The checks
    // between are all EXPECT, so a failure does not skip the restore.
    const bool savedRayTracing = context.rayTracing, savedTier2 = context.argumentBuffersTier2;
    struct Case {
        const char* name;
        bool rayTracing, tier2;
        int32_t optimal;
        bool hardware[4];  // by type 0 to 3
    };
    const Case cases[] = {
        {"this platform: neither", false, false, 1, {false, false, false, false}},
        {"ray tracing without tier 2", true, false, 1, {false, false, false, false}},
        {"tier 2 without ray tracing", false, true, 1, {false, false, false, false}},
        {"both", true, true, 2, {true, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.rayTracing = c.rayTracing;
        context.argumentBuffersTier2 = c.tier2;
        EXPECT_EQ(TraceBackend::getOptimalType(), c.optimal);
        SmartReference<TraceBackend> backend = new TraceBackend;
        for (int32_t type = 0; type < 4; ++type) {
            // Generic never uses hardware, so a type differs from it exactly when that type
            // resolves to hardware. One table thus answers both questions: without ray tracing,
            // even type 2 is no different from Generic.
            backend->setType(TraceBackend::Generic);
            EXPECT_EQ(backend->isDifferentType(type), c.hardware[type]) << "type " << type;
            backend->setType(type);
            EXPECT_EQ(backend->isHardware(), c.hardware[type]) << "type " << type;
            EXPECT_FALSE(backend->isDifferentType(type)) << "type " << type;
        }
    }
    context.rayTracing = savedRayTracing;
    context.argumentBuffersTier2 = savedTier2;
}

// The back end holds the structure of its last build only: a failed build leaves none,
// not the previous one, and a new path drops it.
TEST(TraceBackendSceneStructure, HoldsTheLastBuildOnly)
{
    SmartReference<TraceBackend> backend(new TraceBackend());
    MeshRenderable a, b;
    EXPECT_EQ(backend->getSceneAS(), nullptr);
    ASSERT_TRUE(backend->buildSceneAS({&a, &b}, {}));
    ASSERT_NE(backend->getSceneAS(), nullptr);
    EXPECT_EQ(backend->getSceneAS()->getInstances().size(), 2u);

    EXPECT_FALSE(backend->buildSceneAS({}, {}));
    EXPECT_EQ(backend->getSceneAS(), nullptr);
    // The refused empty build counts as well: one success and one failure make 2.
    EXPECT_EQ(backend->getSceneBuildCount(), 2u);

    ASSERT_TRUE(backend->buildSceneAS({&a}, {}));
    backend->setType(TraceBackend::Generic);
    EXPECT_EQ(backend->getSceneAS(), nullptr);
    ASSERT_TRUE(backend->buildSceneAS({&a}, {}));
    backend->destroySceneAS();
    EXPECT_EQ(backend->getSceneAS(), nullptr);
}

// A refit needs the built instance count; it counts only when it takes.
TEST(TraceBackendSceneStructure, RefitKeepsTheInstanceCount)
{
    MeshRenderable a, b;
    // A null backing is accepted here, as the renderable has no mesh structure.
    SmartReference<SceneAccelerationStructure> s = SceneAccelerationStructure::createSoftware(nullptr, {&a}, {});
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->update({&a, &b}, {}));
    EXPECT_EQ(s->getRefitCount(), 0u);
    EXPECT_EQ(s->getInstances().size(), 1u);
    SceneAccelerationStructureBuildParams cull;
    cull.cullBackFaces = true;
    // Only the number of instances has to match: another renderable may take the slot, and the new
    // parameters replace those of the build.
    EXPECT_TRUE(s->update({&b}, cull));
    EXPECT_EQ(s->getRefitCount(), 1u);
    EXPECT_EQ(s->getInstances()[0], &b);
    EXPECT_TRUE(s->getParams().cullBackFaces);
}

}  // namespace
}  // namespace qorv
