/*
 * Checks that the two prepass permutations give the expected hash and, in order, the expected
 * defines for their inputs. Both tests read the defines through one helper that works on the
 * common ShaderPermutation base.
 */
#include "render/hybrid/SPPrepassHybrid.h"

#include "render/RenderState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Collects the define names only, in the order makeDesc appends them; define values are not
// compared.
std::vector<std::string> prepassHybridDefines(const ShaderPermutation& p)
{
    ShaderResourceDesc desc;
    p.makeDesc(desc);
    std::vector<std::string> names;
    for (const auto& define : desc.defines)
        names.push_back(define.name);
    return names;
}

TEST(SPPrepassHybrid, ShadowCatcherTarget)
{
    const SceneRenderOptions o;
    // A default-made permutation must match one built with the catcher off: no flag and so hash 0.
    EXPECT_EQ(SPPrepassHybrid().getHash(), 0u);
    EXPECT_TRUE(prepassHybridDefines(SPPrepassHybrid(o, false)).empty());
    const SPPrepassHybrid catcher(o, true);
    EXPECT_EQ(catcher.getHash(), 1u);
    EXPECT_EQ(prepassHybridDefines(catcher), std::vector<std::string>{"PrepassOutputShadowCatcher"});
}

TEST(SPPrepassHybrid, GBufferPrepassOfThePathTracer)
{
    struct Case {
        int32_t dofMode;
        bool wanted;
        int32_t denoiseMode;
        bool temporal;
        uint64_t hash;
        std::vector<std::string> defines;
    };
    // The hash is the sum of the flags, G-buffer 1 and motion vectors 2. Rows two to four show
    // that motion vectors need the request, a denoise mode of at least 1 and the temporal switch
    // together.
    const Case cases[] = {
        {0, false, 1, true, 1, {"PrepassGBuffer"}},
        {0, true, 1, true, 3, {"PrepassGBuffer", "COMPUTE_MOTION_VECTOR", "PrepassMotionVectors"}},
        {0, true, 1, false, 1, {"PrepassGBuffer"}},
        {0, true, 0, true, 1, {"PrepassGBuffer"}},
        {2, true, 1, true, 2, {"COMPUTE_MOTION_VECTOR", "PrepassMotionVectors"}},  // traced depth of field
        {2, false, 0, false, 0, {}},
    };
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.dofMode = c.dofMode;
        o.denoise.rayTraceDenoiseMode = c.denoiseMode;
        o.denoise.rayTraceDenoiseTemporal = c.temporal;
        const SPPrepassGBuffer p(o, c.wanted);
        EXPECT_EQ(p.getHash(), c.hash) << c.dofMode << c.wanted << c.denoiseMode << c.temporal;
        EXPECT_EQ(prepassHybridDefines(p), c.defines) << c.dofMode << c.wanted << c.denoiseMode << c.temporal;
    }
    // The one-argument constructor passes false for the request, so the temporal switch alone adds
    // nothing.
    SceneRenderOptions o;
    o.denoise.rayTraceDenoiseTemporal = true;
    EXPECT_EQ(SPPrepassGBuffer(o).getHash(), 1u);  // motion vectors only when asked
}

}  // namespace
}  // namespace qorv
