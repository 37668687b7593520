// Building frames of the render graph: result codes, the render list, merging, the
// cache, allocation reuse and release, on hand-made frames and seeded random ones.
#include "texproject/compositor/RenderGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>

namespace qorv {
namespace {

// Builds small render graph frames, runs RenderGraph::build on them and compares the result code,
// the render list, the attachment ids and the allocations with hand-traced or independently
// computed values. BuildTestFrame and declareRandomGraphFrame both start a new frame, declare
// attachments and passes, and leave marking outputs, injecting faults and building to the test.
// Attachment ids count from 0, but pass ids count from 1, because pass 0 is the graph's own cache
// pass. Several tests keep one graph over many frames, so they also check that an earlier frame,
// even a failed one, leaves nothing behind that disturbs the next.
rux::TextureDesc buildTestDesc(uint16_t size)
{
    rux::TextureDesc desc;
    desc.width = desc.height = size;
    desc.format = rux::PIXEL_FORMAT_RGBA16;
    desc.renderTarget = true;
    return desc;
}

// A frame declared from lists of attachment numbers.
struct BuildTestFrame {
    // Starting the frame here means a test declares nothing before this object exists. The graph
    // is held by reference and must outlive the frame.
    explicit BuildTestFrame(RenderGraph& g) : graph(g) { graph.newFrame(); }

    // Position in the attachments vector equals the graph's id index only while every attachment
    // of the frame is declared through this helper. Aliases and attachments declared directly on
    // the graph break that match for whatever follows.
    SmartReference<GraphAttachment> attachment(uint64_t key = kRenderGraphNoKey, uint16_t size = 16)
    {
        GraphAttachment::CreateInfo info;
        info.desc = buildTestDesc(size);
        info.key = key;
        attachments.push_back(graph.declareAttachment(info));
        return attachments.back();
    }
    // The numbers are positions in attachments, so those attachments must already be declared. The
    // order within a list is kept, and it matters: build visits the producers of a pass in the
    // order of its inputs.
    SmartReference<RenderPass> pass(std::initializer_list<int> inputs, std::initializer_list<int> outputs)
    {
        SmartReference<RenderPass> made = graph.declareRenderPass();
        for (int i : inputs)
            made->addInput(attachments[size_t(i)]);
        for (int o : outputs)
            made->addOutput(attachments[size_t(o)]);
        return made;
    }
    // Reduces the render list to pass ids, so that a test can compare it with a literal list.
    std::vector<uint32_t> renderList() const
    {
        std::vector<uint32_t> list;
        for (const SmartReference<RenderPass>& p : graph.getRenderList())
            list.push_back(p->id.index);
        return list;
    }

    RenderGraph& graph;
    std::vector<SmartReference<GraphAttachment>> attachments;
};

// With $LANTRIX_TEST_IMAGES set, writes "rg_<case>.json": the passes with their input
// and output attachment indices, the attachments (type, key, output), the result, the
// render list and each attachment's allocation (pool position, -1 for none).
void dumpGraphCase(const RenderGraph& graph, const char* name, RenderGraph::Result result)
{
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    // An unset and an empty variable both turn the dump off, so a normal run writes no files.
    if (!folder || !*folder)
        return;
    std::string file = std::string(folder) + "/rg_";
    // Case names are sentences, so everything but letters and digits becomes an underscore: "a
    // pass reading what it writes" gives rg_a_pass_reading_what_it_writes.json. The cast is needed
    // because isalnum is undefined for negative char values.
    for (const char* c = name; *c; ++c)
        file += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    std::ofstream out(file + ".json");
    auto ids = [](const std::vector<SmartReference<GraphAttachment>>& list) {
        std::string text = "[";
        for (size_t i = 0; i < list.size(); ++i)
            text += (i ? "," : "") + std::to_string(list[i]->getID().index);
        return text + "]";
    };
    out << "{\"passes\":[";
    for (size_t i = 0; i < graph.getPasses().size(); ++i)
        out << (i ? "," : "") << "{\"in\":" << ids(graph.getPasses()[i]->inputs)
            << ",\"out\":" << ids(graph.getPasses()[i]->outputs) << "}";
    out << "],\"attachments\":[";
    const auto& pool = graph.getAllocationPool();
    // The allocation list is collected during the attachment loop but written last, after the
    // result and the render list.
    std::string alloc = "[";
    for (size_t i = 0; i < graph.getAttachments().size(); ++i) {
        const GraphAttachment& a = *graph.getAttachments()[i];
        out << (i ? "," : "") << "{\"type\":" << a.getType() << ",\"key\":" << a.getKey()
            << ",\"output\":" << (a.isOutput() ? "true" : "false") << "}";
        // Stays -1 when no pool entry matches, as for an attachment that was given no allocation.
        long position = -1;
        for (size_t p = 0; p < pool.size(); ++p)
            if (pool[p].get() == a.getAllocation())
                position = long(p);
        alloc += (i ? "," : "") + std::to_string(position);
    }
    // The cast makes the stream print the result code as a number.
    out << "],\"result\":" << uint32_t(result) << ",\"list\":[";
    for (size_t i = 0; i < graph.getRenderList().size(); ++i)
        out << (i ? "," : "") << graph.getRenderList()[i]->id.index;
    out << "],\"alloc\":" << alloc << "]}\n";
}

// One row of the EdgeCases table. The numbers in passes and requested are attachment numbers from
// 0, while list holds pass ids, so the first row of passes appears there as 1. For a failing case
// list stays empty and is not compared.
struct BuildEdgeCase {
    const char* name;
    int attachments;
    std::vector<std::pair<std::vector<int>, std::vector<int>>> passes; // inputs, outputs
    std::vector<int> requested;
    RenderGraph::Result result;
    std::vector<uint32_t> list; // pass indices on success (the cache pass is 0)
};

TEST(RenderGraphBuild, EdgeCases)
{
    // In the first case pass 1 needs attachment 1 from pass 2, which needs attachment 0 from pass
    // 3, hence 3, 2, 1; with nothing requested the cache pass 0 is listed as well. In the second,
    // pass 3 reads attachment 1 before attachment 0, so pass 2 comes ahead of pass 1. The two
    // unproduced reads differ only in need: the fault is reported when the reading pass leads to a
    // requested output and ignored otherwise. Cycles follow the same rule, and a frame without
    // outputs counts every pass as needed.
    const BuildEdgeCase cases[] = {
        {"no outputs: every pass, producers first", 3, {{{1}, {2}}, {{0}, {1}}, {{}, {0}}}, {},
         RenderGraph::kSuccess, {0, 3, 2, 1}},
        {"inputs produced in the order the reader lists them", 3, {{{}, {0}}, {{}, {1}}, {{1, 0}, {2}}}, {2},
         RenderGraph::kSuccess, {2, 1, 3}},
        {"passes no output needs do not run", 2, {{{}, {0}}, {{}, {1}}}, {1}, RenderGraph::kSuccess, {2}},
        {"two producers of one attachment", 1, {{{}, {0}}, {{}, {0}}}, {0}, RenderGraph::kDuplicatedOutput, {}},
        {"a pass reading what it writes", 1, {{{0}, {0}}}, {0}, RenderGraph::kInOutAttachment, {}},
        {"a needed read of what nothing writes", 2, {{{0}, {1}}}, {1}, RenderGraph::kUsedBeforeOutput, {}},
        {"an unneeded read of what nothing writes", 3, {{{0}, {1}}, {{}, {2}}}, {2}, RenderGraph::kSuccess, {2}},
        {"a cycle among needed passes", 2, {{{1}, {0}}, {{0}, {1}}}, {0}, RenderGraph::kCycleDetected, {}},
        {"a cycle no output needs is not visited", 3, {{{}, {0}}, {{2}, {1}}, {{1}, {2}}}, {0},
         RenderGraph::kSuccess, {1}},
        {"a cycle in a frame without outputs", 2, {{{1}, {0}}, {{0}, {1}}}, {}, RenderGraph::kCycleDetected, {}},
    };
    // Shared by all cases, so each one also shows that a frame can be built after the failure of
    // the one before.
    SmartReference<RenderGraph> graph(new RenderGraph);
    for (const BuildEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildTestFrame frame(*graph);
        for (int i = 0; i < c.attachments; ++i)
            frame.attachment();
        for (const auto& [inputs, outputs] : c.passes) {
            // BuildTestFrame::pass takes initializer lists, which cannot be made from the table's
            // vectors, so the pass is declared by hand.
            SmartReference<RenderPass> pass = graph->declareRenderPass();
            for (int i : inputs)
                pass->addInput(frame.attachments[size_t(i)]);
            for (int o : outputs)
                pass->addOutput(frame.attachments[size_t(o)]);
        }
        for (int r : c.requested)
            frame.attachments[size_t(r)]->setOutput(true);
        // Read before the build, because a successful build raises the generation by exactly one
        // and a failed build must leave it alone.
        const uint32_t generation = graph->getGeneration();
        const RenderGraph::Result result = graph->build(0);
        // Dumped before the checks, so a case whose expectations fail still leaves its file.
        dumpGraphCase(*graph, c.name, result);
        EXPECT_EQ(result, c.result) << RenderGraph::getResultName(result);
        EXPECT_EQ(graph->getGeneration(), generation + (c.result == RenderGraph::kSuccess ? 1u : 0u));
        if (c.result == RenderGraph::kSuccess) {
            EXPECT_EQ(frame.renderList(), c.list);
        }
    }
}

TEST(RenderGraphBuild, DummyAndExternalInputsNeedNoProducer)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    rux::Texture external;
    // Both types go through the same steps; neither is given a producer, directly or through the
    // alias.
    for (uint32_t type : {uint32_t(GraphAttachment::kDummy), uint32_t(GraphAttachment::kExternal)}) {
        SCOPED_TRACE(type);
        BuildTestFrame frame(*graph);
        GraphAttachment::CreateInfo info;
        info.type = type;
        info.externalTexture = &external;
        SmartReference<GraphAttachment> source = graph->declareAttachment(info);
        // The alias is read next to its source, so the exemption from needing a producer has to
        // reach through an alias too. A regular attachment in this place would give
        // kUsedBeforeOutput.
        SmartReference<GraphAttachment> alias = graph->declareAttachmentAlias(source, kRenderGraphNoKey);
        SmartReference<GraphAttachment> result = frame.attachment();
        SmartReference<RenderPass> pass = graph->declareRenderPass();
        pass->addInput(source);
        pass->addInput(alias);
        pass->addOutput(result);
        result->setOutput(true);
        EXPECT_EQ(graph->build(0), RenderGraph::kSuccess);
        // The graph reserves nothing from its pool for these types, even though a pass in the
        // render list reads them.
        EXPECT_EQ(source->getAllocation(), nullptr);
    }
}

// Two keyed attachments of equal key and description from different passes whose inputs
// have equal content: the second is merged into the first and its producer does not run.
TEST(RenderGraphBuild, IdenticalKeyedAttachmentsMerge)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    // The second round builds the same frame with merging off, which shows that the shorter list
    // of the first round comes from merging alone.
    for (uint32_t flags : {0u, RenderGraph::kSkipMerging}) {
        SCOPED_TRACE(flags);
        BuildTestFrame frame(*graph);
        frame.attachment();        // 0: the source both read
        frame.attachment(99);      // 1: keyed result of pass 2
        frame.attachment(99);      // 2: the same result from pass 3
        frame.attachment();        // 3, 4: what the readers make
        frame.attachment();
        // Attachment 5 has the same description and the same input as 1 and 2, so its key is the
        // one thing that keeps it apart.
        frame.attachment(98);      // 5: keyed, different key
        frame.pass({}, {0});
        frame.pass({0}, {1});
        frame.pass({0}, {2});
        frame.pass({1}, {3});
        frame.pass({2, 5}, {4});
        frame.pass({0}, {5});
        frame.attachments[3]->setOutput(true);
        frame.attachments[4]->setOutput(true);
        ASSERT_EQ(graph->build(flags), RenderGraph::kSuccess);
        if (flags == 0) {
            // After the merge the reference to attachment 2 reports id 1. Pass 5, which was
            // declared as reading 2, therefore reads the result of pass 2, and pass 3 is no longer
            // needed.
            EXPECT_EQ(frame.attachments[2]->getID().index, 1u);
            // Output 3 pulls in 1, 2, 4. Output 4 then finds its first input already made and adds
            // 6 for attachment 5, then itself as 5.
            EXPECT_EQ(frame.renderList(), (std::vector<uint32_t>{1, 2, 4, 6, 5}));
        } else {
            EXPECT_EQ(frame.attachments[2]->getID().index, 2u);
            // Without merging pass 5 still needs pass 3 for attachment 2, so 3 appears ahead of 6.
            EXPECT_EQ(frame.renderList(), (std::vector<uint32_t>{1, 2, 4, 3, 6, 5}));
        }
        EXPECT_EQ(frame.attachments[5]->getID().index, 5u);
    }
}

// Three pairs of twins, each made by passes without inputs, so content never tells them apart. 0
// and 1 share a key but 1 is requested, 2 and 3 have no key, and 4 and 5 share a key but 5 is the
// target of an alias. Each attachment must keep its own id.
TEST(RenderGraphBuild, OutputsAliasTargetsAndUnkeyedAttachmentsAreNeverMerged)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    BuildTestFrame frame(*graph);
    frame.attachment(7);  // 0
    frame.attachment(7);  // 1: an output
    frame.attachment();   // 2
    frame.attachment();   // 3: unkeyed twin
    frame.attachment(8);  // 4
    frame.attachment(8);  // 5: aliased
    frame.pass({}, {0});
    frame.pass({}, {1});
    frame.pass({}, {2});
    frame.pass({}, {3});
    frame.pass({}, {4});
    frame.pass({}, {5});
    // Drawn in place: the alias is written by a pass that reads its target.
    SmartReference<GraphAttachment> alias = graph->declareAttachmentAlias(frame.attachments[5], kRenderGraphNoKey);
    // The pass reads 5 itself and writes only the alias, so it does not count as reading its own
    // output and kInOutAttachment is not raised.
    SmartReference<RenderPass> inPlace = frame.pass({5}, {});
    inPlace->addOutput(alias);
    frame.attachments[1]->setOutput(true);
    // Reading one or both of each pair keeps their producers needed. Attachment 1 is not read here
    // because being an output is enough.
    SmartReference<RenderPass> reader = graph->declareRenderPass();
    for (int i : {0, 2, 3, 4})
        reader->addInput(frame.attachments[size_t(i)]);
    reader->addInput(alias);
    SmartReference<GraphAttachment> result = frame.attachment();
    reader->addOutput(result);
    result->setOutput(true);
    ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
    // Stops at six because the alias was declared before the result, so the result's position in
    // the frame no longer has to match its id.
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(frame.attachments[i]->getID().index, i);
}

TEST(RenderGraphBuild, CachingWithTheNoCacheFlagStoresNothingAndDropsTheOldEntry)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    // The order of the flags matters. The first build stores the entry for (5, 1), and the second,
    // on the same graph, must remove it rather than leave an outdated one to be found later.
    for (uint32_t flags : {0u, RenderGraph::kSkipCaching}) {
        SCOPED_TRACE(flags);
        BuildTestFrame frame(*graph);
        frame.attachment();
        frame.pass({}, {0});
        frame.attachments[0]->setOutput(true);
        // Marking alone stores nothing; the entry appears during build, which is why the flag
        // passed there decides the outcome.
        frame.attachments[0]->cache(5, 1);
        ASSERT_EQ(graph->build(flags), RenderGraph::kSuccess);
        EXPECT_EQ(graph->hasCachedAttachment(5, 1), flags == 0);
    }
}

// An alias marked for caching whose target nothing wrote has nothing to keep: the build
// stores no entry instead of touching a missing allocation.
TEST(RenderGraphBuild, CachingAnAliasOfAnUnwrittenTargetStoresNothing)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    BuildTestFrame frame(*graph);
    SmartReference<GraphAttachment> target = frame.attachment();
    SmartReference<GraphAttachment> alias = graph->declareAttachmentAlias(target, kRenderGraphNoKey);
    SmartReference<RenderPass> writer = graph->declareRenderPass();
    // Only the alias is written and the target has no producer. Writing an alias does not count as
    // reading its target, so the build still succeeds instead of giving kUsedBeforeOutput.
    writer->addOutput(alias);
    alias->setOutput(true);
    alias->cache(21, 1);
    EXPECT_EQ(graph->build(0), RenderGraph::kSuccess);
    EXPECT_FALSE(graph->hasCachedAttachment(21, 1));
}

TEST(RenderGraphBuild, ACacheHitSkipsItsProducer)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    {
        BuildTestFrame frame(*graph);
        frame.attachment();
        frame.attachment();
        frame.pass({}, {0});
        frame.pass({0}, {1});
        frame.attachments[0]->cache(5, 1);
        frame.attachments[1]->setOutput(true);
        ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
        // Pass 2 was the last reader of attachment 0, yet its allocation must not return to the
        // free ones, or a later pass could draw over the cached content.
        EXPECT_EQ(frame.attachments[0]->getAllocation()->state, uint32_t(GraphAllocation::kHeldByCache));
    }
    BuildTestFrame frame(*graph);
    // Has to come after the new frame has started, since the hit is an attachment of that frame.
    // It is not added to frame.attachments, so position 0 there is the result.
    SmartReference<GraphAttachment> hit = graph->getCachedAttachment(5, 1);
    ASSERT_TRUE(hit);
    GraphAllocation* kept = hit->getAllocation();
    SmartReference<RenderPass> reader = graph->declareRenderPass();
    reader->addInput(hit);
    SmartReference<GraphAttachment> result = frame.attachment();
    reader->addOutput(result);
    result->setOutput(true);
    ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
    // Pass 0 is the cache pass, which acts as the producer of the hit. The pass that made the
    // content in the first frame is not declared again.
    EXPECT_EQ(frame.renderList(), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(hit->getAllocation(), kept);
    EXPECT_EQ(kept->state, uint32_t(GraphAllocation::kHeldByCache));
    // Equal descriptions would make the kept allocation a fitting choice for the result, so this
    // shows that a held allocation is not handed out.
    EXPECT_NE(result->getAllocation(), kept);
    EXPECT_TRUE(graph->hasCachedAttachment(5, 1));
}

// The render list is 1 to 7 in declared order. Call the allocations of 0 and 1 A and B. B is free
// after pass 1, goes to 2, is free again after pass 3 and goes to 4. Pass 5 is the last to read 4
// directly, but the alias is read by pass 7, so B must not go to 7 in pass 6. All attachments have
// one size and format, so only lifetimes decide who may share.
TEST(RenderGraphBuild, ReleaseAndReuseOfAllocations)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    BuildTestFrame frame(*graph);
    for (int i = 0; i < 8; ++i)
        frame.attachment();
    // 0 requested and read at the end; 1 a temporary; 2 read once; 4 an alias target read
    // once and through its alias at the end; 7 written while 4 waits for that read.
    frame.pass({}, {0, 1});
    frame.pass({0}, {2});
    frame.pass({2}, {3});
    frame.pass({}, {4});
    SmartReference<GraphAttachment> alias = graph->declareAttachmentAlias(frame.attachments[4], kRenderGraphNoKey);
    frame.pass({4}, {5});
    frame.pass({5}, {7});
    // Reads 0, 3 and 7 in that order, which makes build finish the chain through 2 and 3 before it
    // starts the one through 4, 5 and 7. The expected reuse depends on this order.
    SmartReference<RenderPass> last = frame.pass({0, 3, 7}, {6});
    last->addInput(alias);
    frame.attachments[0]->setOutput(true);
    frame.attachments[6]->setOutput(true);
    ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
    auto allocationOf = [&](int i) { return frame.attachments[size_t(i)]->getAllocation(); };
    EXPECT_EQ(allocationOf(2), allocationOf(1)) << "a temporary is free right after its pass";
    EXPECT_EQ(allocationOf(4), allocationOf(1)) << "reused after its last reader";
    EXPECT_NE(allocationOf(7), allocationOf(4)) << "an alias target outlives its own last reader";
    EXPECT_NE(allocationOf(6), allocationOf(0));
    EXPECT_NE(allocationOf(3), allocationOf(0));
    EXPECT_EQ(allocationOf(0)->state, uint32_t(GraphAllocation::kInUse)) << "requested outputs stay in use";
    // An alias owns no allocation of its own and reports that of its target.
    EXPECT_EQ(alias->getAllocation(), allocationOf(4));
    const size_t pool = graph->getAllocationPool().size();

    // The same frame again reuses the pool.
    BuildTestFrame again(*graph);
    for (int i = 0; i < 3; ++i)
        again.attachment();
    again.pass({}, {0});
    again.pass({0}, {1});
    again.pass({1}, {2});
    again.attachments[2]->setOutput(true);
    ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
    // A chain of three needs two allocations at a time, fewer than the first frame left behind, so
    // the pool must not grow.
    EXPECT_EQ(graph->getAllocationPool().size(), pool);
}

// Passes that read and write a chain far deeper than any thread's stack allows recursion.
TEST(RenderGraphBuild, AHundredThousandPassChainBuilds)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    BuildTestFrame frame(*graph);
    const int length = 100000;
    frame.attachment();
    frame.pass({}, {0});
    // Each pass reads the result of the one before, so the whole chain hangs on the single output
    // requested at the end.
    for (int i = 1; i < length; ++i) {
        frame.attachment();
        frame.pass({i - 1}, {i});
    }
    frame.attachments.back()->setOutput(true);
    ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
    ASSERT_EQ(graph->getRenderList().size(), size_t(length));
    EXPECT_EQ(graph->getRenderList().front()->id.index, 1u);
    EXPECT_EQ(graph->getRenderList().back()->id.index, uint32_t(length));
    // Two allocations are enough: while pass i writes one it reads the other, which is free for
    // pass i + 1.
    EXPECT_EQ(graph->getAllocationPool().size(), 2u);
}

// ---- Seeded random frames ----

struct RandomGraphFrame {
    std::vector<SmartReference<GraphAttachment>> attachments;
    // Position p holds the pass with id p + 1, as the cache pass takes id 0.
    std::vector<SmartReference<RenderPass>> passes; // declared, cache pass excluded
    // Has one entry for each entry of attachments. Its values are positions in passes, not pass
    // ids.
    std::vector<int> producerOf;                    // index into passes
};

// Inputs are drawn from the attachments of earlier passes before the pass declares its own
// outputs, so a frame has no cycles, no unproduced reads and no pass reading what it writes. The
// faults tests rely on this: the one they add is the only one present. The mt19937 sequence is
// fixed by the C++ standard and is reduced with plain remainders, so a seed gives the same frame
// everywhere.
RandomGraphFrame declareRandomGraphFrame(RenderGraph& graph, uint32_t seed)
{
    std::mt19937 rng(seed);
    RandomGraphFrame frame;
    graph.newFrame();
    const int passCount = 1 + int(rng() % 200);
    for (int p = 0; p < passCount; ++p) {
        SmartReference<RenderPass> pass = graph.declareRenderPass();
        // The first pass has nothing to read yet, and this check also avoids a remainder by zero
        // below. The same attachment may be drawn twice for one pass.
        const int inputs = frame.attachments.empty() ? 0 : int(rng() % 4);
        for (int i = 0; i < inputs; ++i)
            pass->addInput(frame.attachments[rng() % frame.attachments.size()]);
        const int outputs = 1 + int(rng() % 2);
        for (int o = 0; o < outputs; ++o) {
            GraphAttachment::CreateInfo info;
            info.desc = buildTestDesc(rng() % 2 ? 16 : 32);
            // About one attachment in four gets one of just three keys, so equal keys are frequent
            // and merging has something to do.
            if (rng() % 4 == 0)
                info.key = 100 + rng() % 3;
            frame.attachments.push_back(graph.declareAttachment(info));
            frame.producerOf.push_back(p);
            pass->addOutput(frame.attachments.back());
        }
        frame.passes.push_back(pass);
    }
    bool any = false;
    for (const SmartReference<GraphAttachment>& a : frame.attachments)
        if (rng() % 10 == 0) {
            a->setOutput(true);
            any = true;
        }
    // Without a requested output build would list every pass and the cache pass too, and the test
    // for exactly the needed passes would not hold.
    if (!any)
        frame.attachments.back()->setOutput(true);
    return frame;
}

// Every attachment lives from the first to the last pass of the render list that names
// it (to the end for requested outputs); two living at once never share a texture.
void expectNoSharedLiveAllocations(const RenderGraph& graph)
{
    const auto& list = graph.getRenderList();
    std::map<uint32_t, std::pair<size_t, size_t>> live;
    for (size_t position = 0; position < list.size(); ++position) {
        auto touch = [&](const SmartReference<GraphAttachment>& a) {
            // The first visit records both ends of the span; emplace leaves an existing entry
            // alone, so later visits move only the end. Merged attachments share an id and so
            // count as one.
            auto [it, inserted] = live.emplace(a->getID().index, std::make_pair(position, position));
            it->second.second = position;
        };
        for (const auto& a : list[position]->inputs)
            touch(a);
        for (const auto& a : list[position]->outputs)
            touch(a);
    }
    std::vector<std::tuple<size_t, size_t, const GraphAllocation*>> spans;
    for (auto& [index, span] : live) {
        const GraphAttachment::Data& data = graph.record(AttachmentID{index, 0});
        if (data.type != GraphAttachment::kRegular || !data.allocation)
            continue;
        // A requested output ends at list.size(), one past the last position, so it overlaps
        // everything that starts after it.
        spans.emplace_back(span.first, data.output ? list.size() : span.second, data.allocation);
    }
    for (size_t i = 0; i < spans.size(); ++i)
        for (size_t j = i + 1; j < spans.size(); ++j) {
            const auto& [firstA, lastA, allocationA] = spans[i];
            const auto& [firstB, lastB, allocationB] = spans[j];
            if (allocationA == allocationB) {
                // The comparison is strict because a pass reads and writes at the same time: spans
                // [0,2] and [2,3] must not share, since pass 2 would write over its own input,
                // while [0,1] and [2,3] may.
                EXPECT_TRUE(lastA < firstB || lastB < firstA)
                    << "[" << firstA << "," << lastA << "] and [" << firstB << "," << lastB << "]";
            }
        }
}

TEST(RenderGraphBuild, RandomFramesBuildTopologicalListsOfExactlyTheNeededPasses)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        for (uint32_t flags : {RenderGraph::kSkipMerging, 0u}) {
            RandomGraphFrame frame = declareRandomGraphFrame(*graph, seed);
            ASSERT_EQ(graph->build(flags), RenderGraph::kSuccess);
            const auto& list = graph.get()->getRenderList();
            std::map<uint32_t, size_t> position;
            for (size_t i = 0; i < list.size(); ++i)
                EXPECT_TRUE(position.emplace(list[i]->id.index, i).second) << "a pass listed twice";
            for (size_t i = 0; i < list.size(); ++i)
                for (const auto& input : list[i]->inputs) {
                    const uint32_t producer = graph->getProducers()[input->getID().index].index;
                    // These frames use no cached, dummy or external inputs, so every input of a
                    // listed pass must have a listed producer. Stopping here keeps the lookup
                    // below from adding a zero entry to the map.
                    ASSERT_TRUE(position.count(producer));
                    EXPECT_LT(position[producer], i);
                }
            // The search below follows the frame as it was declared. Merging drops producers and
            // changes attachment ids, so the comparison holds only with merging off.
            if (flags == RenderGraph::kSkipMerging) {
                // The ancestors of the requested outputs, found independently.
                std::set<uint32_t> needed;
                std::vector<int> open;
                for (size_t a = 0; a < frame.attachments.size(); ++a)
                    if (frame.attachments[a]->isOutput())
                        open.push_back(frame.producerOf[a]);
                while (!open.empty()) {
                    const int p = open.back();
                    open.pop_back();
                    // A pass that is already in the set is skipped, so shared ancestors are
                    // expanded once.
                    if (!needed.insert(frame.passes[size_t(p)]->id.index).second)
                        continue;
                    for (const auto& input : frame.passes[size_t(p)]->inputs)
                        open.push_back(frame.producerOf[input->getID().index]);
                }
                std::set<uint32_t> listed;
                for (const auto& pass : list)
                    listed.insert(pass->id.index);
                EXPECT_EQ(listed, needed);
            }
            expectNoSharedLiveAllocations(*graph);
        }
    }
}

TEST(RenderGraphBuild, RandomFramesWithInjectedFaultsGiveTheirCodes)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        // A pass that is sure to be needed, because one of its outputs is requested.
        // declareRandomGraphFrame marks at least one, so the empty reference at the end is not
        // reached. Unproduced reads and cycles must be placed here, as build ignores them in
        // passes nothing needs.
        auto requestedProducer = [](RandomGraphFrame& frame) {
            for (size_t a = 0; a < frame.attachments.size(); ++a)
                if (frame.attachments[a]->isOutput())
                    return frame.passes[size_t(frame.producerOf[a])];
            return SmartReference<RenderPass>();
        };
        {
            RandomGraphFrame frame = declareRandomGraphFrame(*graph, seed);
            frame.passes.front()->addOutput(frame.attachments.back());
            // With a single pass, front() already produces the last attachment, so no second
            // producer exists and there is nothing to check.
            if (frame.producerOf.back() != 0) {
                EXPECT_EQ(graph->build(0), RenderGraph::kDuplicatedOutput);
            }
        }
        {
            RandomGraphFrame frame = declareRandomGraphFrame(*graph, seed);
            // The last pass may be one that no output needs, so this code, like the duplicate
            // above, is expected for the whole frame and not just for the needed part.
            frame.passes.back()->addInput(frame.passes.back()->outputs.front());
            EXPECT_EQ(graph->build(0), RenderGraph::kInOutAttachment);
        }
        {
            RandomGraphFrame frame = declareRandomGraphFrame(*graph, seed);
            GraphAttachment::CreateInfo info;
            info.desc = buildTestDesc(16);
            requestedProducer(frame)->addInput(graph->declareAttachment(info));
            EXPECT_EQ(graph->build(0), RenderGraph::kUsedBeforeOutput);
        }
        {
            RandomGraphFrame frame = declareRandomGraphFrame(*graph, seed);
            SmartReference<RenderPass> needed = requestedProducer(frame);
            SmartReference<RenderPass> back = graph->declareRenderPass();
            // Closes the loop: needed reads loop, whose producer back reads an output of needed.
            // Any output of that pass will do, because the cycle runs through passes, not through
            // one attachment.
            back->addInput(needed->outputs.front());
            GraphAttachment::CreateInfo info;
            info.desc = buildTestDesc(16);
            SmartReference<GraphAttachment> loop = graph->declareAttachment(info);
            back->addOutput(loop);
            needed->addInput(loop);
            EXPECT_EQ(graph->build(0), RenderGraph::kCycleDetected);
        }
    }
}

} // namespace
} // namespace qorv
