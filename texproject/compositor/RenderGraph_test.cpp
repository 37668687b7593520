// Declaring frames of the render graph: IDs, render sets, attachment accessors, aliases
// and the cache protocol. Building is tested in RenderGraphBuild_test.cpp.
#include "texproject/compositor/RenderGraph.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// The byte counts in the cache tests rest on the default format: RGBA16 takes 8 bytes a texel, so
// a 32 x 32 attachment is 32 * 32 * 8 = 8192 bytes.
rux::TextureDesc declareTestDesc(uint16_t size, uint8_t format = rux::PIXEL_FORMAT_RGBA16)
{
    rux::TextureDesc desc;
    desc.width = desc.height = size;
    desc.format = format;
    desc.renderTarget = true;
    return desc;
}

// Leaves the type at its default, which AccessorsOfEachAttachmentType shows to be kRegular. Two
// calls with equal arguments still declare two distinct attachments, which the duplicate test
// relies on.
SmartReference<GraphAttachment> declareRegularGraphAttachment(RenderGraph& graph, uint16_t size, uint64_t key = kRenderGraphNoKey)
{
    GraphAttachment::CreateInfo info;
    info.desc = declareTestDesc(size);
    info.key = key;
    return graph.declareAttachment(info);
}

// The cache pass takes pass index 0 of the frame, so the first pass a caller declares gets index
// 1. Attachments are counted separately and start at 0, since a fresh cache pass has no outputs.
TEST(RenderGraphDeclare, ANewFrameHoldsOnlyTheCachePass)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    ASSERT_EQ(graph->getPasses().size(), 1u);
    EXPECT_EQ(graph->getPasses()[0].get(), graph->getCachePass().get());
    EXPECT_TRUE(graph->getCachePass()->outputs.empty());
    EXPECT_EQ(graph->getCachePass()->id.index, 0u);
    EXPECT_EQ(graph->getCachePass()->id.generation, graph->getGeneration());
    SmartReference<RenderPass> first = graph->declareRenderPass();
    EXPECT_EQ(first->id.index, 1u);
    // The first newFrame() on a new graph makes generation 1, and passes declared in the frame
    // carry that number in their ID.
    EXPECT_EQ(first->id.generation, 1u);
    SmartReference<GraphAttachment> attachment = declareRegularGraphAttachment(*graph, 8);
    EXPECT_EQ(attachment->getID().index, 0u);
    EXPECT_EQ(graph->getRenderSets().size(), 1u);
    EXPECT_EQ(graph->getCurrentActiveRenderSet().index, 0u);
}

// Walks the active set through 0 (root), 1 ("Layer 3"), 2 (the mask) and back. The set index is
// also the order of declaration in the frame, and a pass records the set that was active when it
// was declared.
TEST(RenderGraphDeclare, RenderSetsNestAndTheRootIsNeverPopped)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    // Only the root is on the stack here, so this pop must leave it active rather than empty the
    // stack.
    graph->popRenderSet();
    EXPECT_EQ(graph->getCurrentActiveRenderSet().index, 0u);
    graph->pushRenderSet("Layer %d", 3);
    {
        ScopedRenderSet inner(graph, "Mask %s", "%s%n%d"); // a label that looks like a format stays text
        EXPECT_EQ(graph->getCurrentActiveRenderSet().index, 2u);
        SmartReference<RenderPass> pass = graph->declareRenderPass();
        EXPECT_EQ(pass->id.renderSet.index, 2u);
    }
    // Leaving the scope popped set 2, which makes its parent active again. The popped set stays in
    // the list and in its parent's children.
    EXPECT_EQ(graph->getCurrentActiveRenderSet().index, 1u);
    ASSERT_EQ(graph->getRenderSets().size(), 3u);
    ASSERT_EQ(graph->getRenderSets()[0]->children.size(), 1u);
    EXPECT_EQ(graph->getRenderSets()[0]->children[0]->id.index, 1u);
    ASSERT_EQ(graph->getRenderSets()[1]->children.size(), 1u);
    EXPECT_EQ(graph->getRenderSets()[1]->children[0]->id.index, 2u);
    // The first pop returns from set 1 to the root; the second is one too many and must change
    // nothing.
    graph->popRenderSet();
    graph->popRenderSet();
    EXPECT_EQ(graph->getCurrentActiveRenderSet().index, 0u);
    graph->newFrame();
    EXPECT_EQ(graph->getRenderSets().size(), 1u);
}

// Temporaries are stored among the outputs, so the duplicate check spans both: b is already an
// output and adding it as a temporary changes nothing, while t is appended once. That leaves
// outputs {b, t}, with t at index 1.
TEST(RenderGraphDeclare, AddingAnAttachmentTwiceKeepsOneEntry)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    SmartReference<RenderPass> pass = graph->declareRenderPass();
    SmartReference<GraphAttachment> a = declareRegularGraphAttachment(*graph, 8);
    SmartReference<GraphAttachment> b = declareRegularGraphAttachment(*graph, 8);
    pass->addInput(a);
    pass->addInput(a);
    pass->addOutput(b);
    pass->addOutput(b);
    pass->addTemporary(b);
    SmartReference<GraphAttachment> t = declareRegularGraphAttachment(*graph, 8);
    pass->addTemporary(t);
    pass->addTemporary(t);
    EXPECT_EQ(pass->inputs.size(), 1u);
    ASSERT_EQ(pass->outputs.size(), 2u);
    EXPECT_EQ(pass->outputs[1].get(), t.get());
}

// Declares one attachment of each type except kCached, which needs a stored entry, and reads them
// before any build. Hence no attachment has an allocation, and only the external one has a
// texture.
TEST(RenderGraphDeclare, AccessorsOfEachAttachmentType)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    rux::Texture external; // never created: its description is the default one

    GraphAttachment::CreateInfo info;
    info.desc = declareTestDesc(16);
    SmartReference<GraphAttachment> regular = graph->declareAttachment(info);
    // The same info is reused, so the dummy keeps the 16-texel description and differs from the
    // regular attachment only in type.
    info.type = GraphAttachment::kDummy;
    SmartReference<GraphAttachment> dummy = graph->declareAttachment(info);
    info.type = GraphAttachment::kExternal;
    info.externalTexture = &external;
    SmartReference<GraphAttachment> outside = graph->declareAttachment(info);
    SmartReference<GraphAttachment> alias = graph->declareAttachmentAlias(regular, kRenderGraphNoKey);
    // The key 77 belongs to this alias alone; the attachments it leads to keep no key.
    SmartReference<GraphAttachment> aliasOfAlias = graph->declareAttachmentAlias(alias, 77);

    struct AccessorCase {
        const char* name;
        GraphAttachment* attachment;
        uint32_t type;
        uint16_t width;
        bool canBeAllocated;
    };
    // The external row expects width 1 although its info still says 16: the size comes from the
    // texture handed in, not from the declared description. Aliases report the size and the
    // allocatability of what they finally stand for.
    const AccessorCase cases[] = {
        {"regular", regular.get(), GraphAttachment::kRegular, 16, true},
        {"dummy", dummy.get(), GraphAttachment::kDummy, 16, false},
        {"external", outside.get(), GraphAttachment::kExternal, 1, false},
        {"alias", alias.get(), GraphAttachment::kAlias, 16, true},
        {"alias of alias", aliasOfAlias.get(), GraphAttachment::kAlias, 16, true},
    };
    for (const AccessorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.attachment->getType(), c.type);
        EXPECT_EQ(c.attachment->width(), c.width);
        EXPECT_EQ(c.attachment->canBeAllocated(), c.canBeAllocated);
        EXPECT_EQ(c.attachment->getAllocation(), nullptr);
    }
    EXPECT_EQ(outside->getTexture(), &external);
    EXPECT_EQ(regular->getTexture(), nullptr);
    EXPECT_EQ(alias->getTexture(), nullptr);
    // The walk goes through the whole chain, from aliasOfAlias over alias to regular, not just one
    // step.
    EXPECT_EQ(GraphAttachment::getAliasedAttachment(aliasOfAlias.get()), regular.get());

    // The direct target of an alias reports it; such a target is neither cached nor merged.
    EXPECT_TRUE(regular->isAliased());
    EXPECT_TRUE(alias->isAliased());
    EXPECT_FALSE(aliasOfAlias->isAliased());
    // Asks for caching on an aliased attachment, to show that being aliased overrides the request.
    regular->cache(5, 6);
    EXPECT_FALSE(regular->canBeCached());
    EXPECT_FALSE(regular->canBeRedirected());
    // Nothing aliases the end of the chain and it has a key, so being an alias does not in itself
    // prevent a redirect.
    EXPECT_TRUE(aliasOfAlias->canBeRedirected());
    EXPECT_EQ(aliasOfAlias->getKey(), 77u);
    EXPECT_EQ(aliasOfAlias->getHash(), kRenderGraphNoKey);
}

// Checks two independent rules on attachments without aliases. Caching needs a cache mode and a
// type other than dummy or external; being an output does not matter. Redirecting needs a key, the
// same types, and an attachment that is not an output. So "cached output" (key 1, mode 1, output)
// can be cached but not redirected, and "keyed" (key 1, mode 0) is the reverse.
TEST(RenderGraphDeclare, RedirectAndCacheRules)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    struct RuleCase {
        const char* name;
        uint32_t type;
        uint64_t key;
        uint32_t cacheMode;
        bool output;
        bool canBeCached;
        bool canBeRedirected;
    };
    const RuleCase cases[] = {
        {"plain", GraphAttachment::kRegular, kRenderGraphNoKey, 0, false, false, false},
        {"keyed", GraphAttachment::kRegular, 1, 0, false, false, true},
        {"keyed output", GraphAttachment::kRegular, 1, 0, true, false, false},
        {"to be cached", GraphAttachment::kRegular, 1, 1, false, true, true},
        {"cached output", GraphAttachment::kRegular, 1, 1, true, true, false},
        {"dummy", GraphAttachment::kDummy, 1, 1, false, false, false},
        {"external", GraphAttachment::kExternal, 1, 1, false, false, false},
        {"from the cache", GraphAttachment::kCached, 1, 1, false, true, true},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        GraphAttachment::CreateInfo info;
        info.type = c.type;
        info.key = c.key;
        info.cacheMode = c.cacheMode;
        SmartReference<GraphAttachment> attachment = graph->declareAttachment(info);
        attachment->setOutput(c.output);
        EXPECT_EQ(attachment->isOutput(), c.output);
        EXPECT_EQ(attachment->canBeCached(), c.canBeCached);
        EXPECT_EQ(attachment->canBeRedirected(), c.canBeRedirected);
    }
}

// Codes past the last result, 5 and the largest 32-bit value, must give an empty string. A null
// pointer would fail here too, since EXPECT_STREQ tells null from empty.
TEST(RenderGraphDeclare, ResultNames)
{
    const std::pair<uint32_t, const char*> names[] = {
        {0, "Success"}, {1, "Cycle Detected"}, {2, "Duplicated Output"}, {3, "Used Before Output"},
        {4, "In/Out Attachment"}, {5, ""}, {0xFFFFFFFFu, ""},
    };
    for (const auto& [code, text] : names)
        EXPECT_STREQ(RenderGraph::getResultName(RenderGraph::Result(code)), text) << code;
}

// One frame that stores a result under key 42, version 7.
void storeKey42(RenderGraph& graph, uint64_t version)
{
    graph.newFrame();
    SmartReference<RenderPass> pass = graph.declareRenderPass();
    SmartReference<GraphAttachment> result = declareRegularGraphAttachment(graph, 32);
    pass->addOutput(result);
    result->setOutput(true);
    result->cache(42, version);
    // A fatal assertion returns from this helper only, which is why it returns void; the calling
    // test goes on and fails at its own checks.
    ASSERT_EQ(graph.build(0), RenderGraph::kSuccess);
}

// A lookup hits only when key and version both match. A miss declares nothing in the frame, while
// a hit adds a kCached attachment and makes it an output of the cache pass, so readers in the
// frame have a producer.
TEST(RenderGraphDeclare, CacheLookUpsMatchKeyAndVersion)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    storeKey42(*graph, 7);
    EXPECT_EQ(graph->getCacheEntryCount(), 1u);
    EXPECT_EQ(graph->getCacheSizeInBytes(), 32u * 32u * 8u);

    graph->newFrame();
    EXPECT_TRUE(graph->hasCachedAttachment(42, 7));
    EXPECT_FALSE(graph->hasCachedAttachment(42, 8));
    EXPECT_FALSE(graph->hasCachedAttachment(43, 7));
    EXPECT_EQ(graph->getCachedAttachment(42, 8).get(), nullptr);
    EXPECT_EQ(graph->getAttachments().size(), 0u);
    SmartReference<GraphAttachment> hit = graph->getCachedAttachment(42, 7);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->getType(), uint32_t(GraphAttachment::kCached));
    EXPECT_EQ(hit->width(), 32u);
    ASSERT_NE(hit->getAllocation(), nullptr);
    EXPECT_EQ(hit->getAllocation()->state, uint32_t(GraphAllocation::kHeldByCache));
    ASSERT_EQ(graph->getCachePass()->outputs.size(), 1u);
    EXPECT_EQ(graph->getCachePass()->outputs[0].get(), hit.get());

    // Caching under the key again drops the stored entry at once.
    SmartReference<RenderPass> pass = graph->declareRenderPass();
    SmartReference<GraphAttachment> again = declareRegularGraphAttachment(*graph, 32);
    pass->addOutput(again);
    // Taken before the entry is dropped, so that the state of the same allocation can be compared
    // afterwards.
    GraphAllocation* old = hit->getAllocation();
    // Version 9 is only a request until a build stores it. Version 7 is gone already, so the entry
    // count below is 0, not 1.
    again->cache(42, 9);
    EXPECT_FALSE(graph->hasCachedAttachment(42, 7));
    EXPECT_EQ(old->state, uint32_t(GraphAllocation::kFree));
    EXPECT_FALSE(old->cached);
    graph->removeFromCache(1234); // absent: nothing happens
    EXPECT_EQ(graph->getCacheEntryCount(), 0u);
}

// Follows one 8192-byte allocation from held by the cache, over free and idle, to released.
// Eviction and release are separate steps: a collection that evicts an entry leaves its memory in
// the pool, and a later one releases it once a build has passed without using it.
TEST(RenderGraphDeclare, GarbageCollectionKeepsUsedKeysAndReleasesIdleAllocations)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    storeKey42(*graph, 7);
    const uint64_t bytes = 32u * 32u * 8u;
    EXPECT_EQ(graph->getMemorySizeInBytes(), bytes);

    graph->garbageCollect(); // stored by the last build: kept
    EXPECT_TRUE(graph->hasCachedAttachment(42, 7));
    graph->garbageCollect(); // neither hit nor stored since: evicted, free for one more build
    EXPECT_FALSE(graph->hasCachedAttachment(42, 7));
    EXPECT_EQ(graph->getCacheSizeInBytes(), 0u);
    // Cache size and memory size differ here: the entry no longer counts as cached, but its
    // allocation still exists.
    EXPECT_EQ(graph->getMemorySizeInBytes(), bytes);

    graph->newFrame();
    EXPECT_EQ(graph->build(0), RenderGraph::kSuccess); // an empty frame leaves it idle
    ASSERT_EQ(graph->getAllocationPool().size(), 1u);
    EXPECT_EQ(graph->getAllocationPool()[0]->state, uint32_t(GraphAllocation::kIdle));
    graph->garbageCollect();
    EXPECT_EQ(graph->getAllocationPool().size(), 0u);
    EXPECT_EQ(graph->getMemorySizeInBytes(), 0u);

    // A hit in a frame keeps the entry over the next collection.
    storeKey42(*graph, 7);
    // Uses up the protection the build gave. Without the hit in the next frame, the second
    // collection would evict the entry, as it did above.
    graph->garbageCollect();
    graph->newFrame();
    ASSERT_TRUE(graph->getCachedAttachment(42, 7));
    graph->garbageCollect();
    EXPECT_TRUE(graph->hasCachedAttachment(42, 7));
    // Clearing releases the memory at once, without the build and the collection an evicted entry
    // has to wait for.
    graph->clear();
    EXPECT_FALSE(graph->hasCachedAttachment(42, 7));
    EXPECT_EQ(graph->getMemorySizeInBytes(), 0u);
}

} // namespace
} // namespace qorv
