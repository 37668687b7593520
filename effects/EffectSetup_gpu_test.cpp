// The effect base's pass set-up on a frame of the 64 x 64 project (and of larger tiles):
// where a pass writes and how that place starts, read from the declared graph.
#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectInvert.h"
#include "app/Profiler.h"
#include "effects/EffectFactory.h"

#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

namespace qorv {
namespace {

using testing::kEffectGpuAlbedo;

// An effect whose layer always composites sparsely.
class SetupTestEffect : public EffectInvert {
public:
    // Takes the effect's own choice out of the test, so the sparse result in the cases below
    // varies with tile size and coverage alone.
    bool shouldUseSparseCompute(const UDIMTile&) const override { return true; }
};

class EffectSetupGpu : public testing::EffectProjectGpu {
protected:
    // The colour of the last clear declared in the graph, or (-1, -1, -1, -1).
    static vec4 lastClearColor(const RenderGraph& graph)
    {
        vec4 color(-1.0f, -1.0f, -1.0f, -1.0f);
        for (const SmartReference<RenderPass>& pass : graph.getPasses())
            if (const auto* clear = dynamic_cast<const ClearColorPayload*>(pass->payload.get()))
                color = clear->color;
        return color;
    }

    // A square tile tied to no project, which lets a case use a side other than the project's 64.
    static PaintingTile setupTestTile(uint32_t side)
    {
        PaintingTileDesc desc;
        desc.width = desc.height = side;
        return PaintingTile(desc, true, nullptr);
    }
};

TEST_F(EffectSetupGpu, ResultAttachmentsFollowCoverageSizeAndProjection)
{
    // An effect's timing group is its base name and the label, on the texture projects'
    // profiler, and perfCollect closes it.
    {
        SmartReference<Effect> fill = allocateEffectByType(effectTypeCode("FILL"), nullptr);
        ASSERT_TRUE(fill);
        Profiler& profiler = LayerProject::sProfiler;
        // This group is the parent: perfStart nests its own group in it, and perfCollect has to
        // step back to it without ending the frame.
        profiler.beginFrame("Composite", true);
        fill->perfStart("Render");
        EXPECT_STREQ(profiler.currentGroup(), "FillRender");
        fill->perfCollect();
        EXPECT_STREQ(profiler.currentGroup(), "Composite");
        profiler.endFrame(true);
        const Profiler::Group tree = profiler.takeProfileData(false);
        ASSERT_EQ(tree.children.size(), 1u);
        EXPECT_STREQ(tree.children[0].name, "FillRender");
        EXPECT_EQ(tree.children[0].samples, 1u);
    }

    SetupTestEffect effect;
    // The switch is static and outlives this test, so its value is saved here and put back after
    // the loop. The checks in between are EXPECTs, because an ASSERT would return before the
    // restoring line.
    const uint8_t savedSparse = LayerProject::perf[GraphRender::kPerfSparse];
    LayerProject::perf[GraphRender::kPerfSparse] = 1;
    // Opaque on purpose: an alpha of 0 in a recorded clear can then only come from
    // declareResultAttachment.
    const vec4 grey(0.5f, 0.5f, 0.5f, 1.0f);

    struct SetupCase {
        const char* what;
        uint32_t side;
        bool empty;         // mask coverage of exactly 0
        bool partial;       // partial coverage
        uint32_t projector; // projector mode
        bool input;
        bool copyInput;
        bool expectResult;
        bool expectSparse;
        // An alias stands for an attachment that already has content, such as a copy of the input
        // or a cleared one. The pass must then list exactly one input, and none when the result is
        // new.
        bool expectAlias;
        bool expectClearAlphaZero;
    };
    // The 1024 and 1000 rows differ in their side alone, yet both the sparse and the alias
    // expectation flip. The sparse row aliases a copy of the input although copyInput is false: a
    // sparse pass writes the covered blocks only, so the rest must already hold the input.
    const SetupCase cases[] = {
        {"covers nothing", 64, true, false, 1, true, false, false, false, false, false},
        {"plain UV, no copy: a new attachment", 64, false, false, 1, false, false, true, false, false, false},
        {"copy of the input", 64, false, false, 1, true, true, true, false, true, false},
        {"sparse 1024 tile copies the input", 1024, false, true, 1, true, false, true, true, true, false},
        {"1000 tile is never sparse", 1000, false, true, 1, true, false, true, false, false, false},
        {"positional without input starts transparent", 64, false, false, 4, false, false, true, false, true, true},
    };
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<RenderGraph> graph(new RenderGraph());
        GraphRender context(project.get(), graph, Compositor::Config());
        const PaintingTile tile = setupTestTile(c.side);
        const ChannelFormat format = context.requestFormat(kEffectGpuAlbedo);
        LayerRenderConfig config(kEffectGpuAlbedo, format, tile, effect.getUID());
        config.projectorMode = c.projector;
        if (c.empty) {
            config.coverage.setEmpty();
        } else if (c.partial) {
            uint32_t blocks[16 * 16] = {};
            // Marks two of the 256 blocks, (0, 0) and (1, 1), since 17 = 1 * 16 + 1. That is
            // neither empty nor full coverage.
            blocks[0] = blocks[17] = 1;
            config.coverage = SparseData_t<16, 16>(blocks, 16, 16);
        }
        GraphRender::Handle input = c.input ? context.requestAttachment(tile, format) : GraphRender::Handle();
        SmartReference<RenderPass> pass = graph->declareRenderPass();
        // config is passed in to be changed as well as read: the call settles config.sparse, which
        // is checked below.
        GraphRender::Handle result = effect.declareResultAttachment(context, input, *pass, config, grey, c.copyInput);
        EXPECT_EQ(bool(result), c.expectResult);
        // The row that covers nothing ends here, as there is no attachment to look at.
        if (!result)
            continue;
        EXPECT_EQ(config.sparse, c.expectSparse);
        EXPECT_EQ(result->isAlias(), c.expectAlias);
        EXPECT_EQ(pass->inputs.size(), c.expectAlias ? 1u : 0u);
        EXPECT_EQ(result->width(), c.side);
        const vec4 cleared = lastClearColor(*graph);
        // A graph without a clear gives -1 in each part, so this comparison also proves that a
        // clear was declared. The colour keeps the grey passed in and loses only its alpha.
        if (c.expectClearAlphaZero) {
            EXPECT_EQ(cleared, vec4(0.5f, 0.5f, 0.5f, 0.0f));
        }
    }
    LayerProject::perf[GraphRender::kPerfSparse] = savedSparse;

    // Channels 12 and 10 must give opaque mid grey, while channel 2 is compared with the project's
    // own default and follows it if that changes.
    EXPECT_EQ(Effect::getDefaultClearColor(12), vec4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(Effect::getDefaultClearColor(10), vec4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(Effect::getDefaultClearColor(2), LayerProject::getDefaultChannelColor(2, true));
}

} // namespace
} // namespace qorv
