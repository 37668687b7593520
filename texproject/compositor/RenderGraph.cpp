// Declaring a frame of the render graph, its cache and its allocation pool; building is
// in RenderGraphBuild.cpp.
#include "texproject/compositor/RenderGraph.h"

#include <cstdarg>

#include "rux/src/PixelFormat.h"

namespace qorv {

// ---- GraphAllocation ----

bool GraphAllocation::allocate()
{
    // On failure the allocation keeps no output, so hasTexture() stays the test for whether it can
    // be used.
    if (!texture.create(desc))
        return false;
    texture.setDebugName("Graph RT");
    // Block-compressed textures cannot be drawn to; nor can a texture made without the
    // render-target use.
    if (desc.renderTarget && !rux::pixelFormatIsBlockCompressed(desc.format))
        output.create(&texture, nullptr);
    return true;
}

void GraphAllocation::deallocate()
{
    // The outputs were created over the texture, so they are destroyed before it.
    inPlaceOutputs[0].destroy();
    inPlaceOutputs[1].destroy();
    output.destroy();
    texture.destroy();
}

// ---- GraphAttachment ----

const GraphAttachment::Data& GraphAttachment::data() const { return mGraph->record(mID); }
// The reference points into the graph's record vector, which grows with each declaration. Fetch it
// again after declaring another attachment instead of holding on to it.
GraphAttachment::Data& GraphAttachment::data() { return mGraph->record(mID); }

// An alias without a target ends the walk and is returned itself, so the result can still be of
// type kAlias. Null comes back only for a null argument.
const GraphAttachment* GraphAttachment::getAliasedAttachment(const GraphAttachment* attachment)
{
    while (attachment && attachment->data().type == kAlias && attachment->data().aliasOf)
        attachment = attachment->data().aliasOf.get();
    return attachment;
}

void GraphAttachment::cache(uint64_t key, uint64_t version)
{
    // Dropping the old entry now, not in the build, marks its allocation free. The build then
    // turns it idle and may hand that same texture to a pass of this frame.
    mGraph->removeFromCache(key);
    Data& record = data();
    record.cacheMode = 1;
    record.hash = version;
    // The key also enters the content hash and decides whether the attachment may be merged, so
    // this call must come before the build.
    record.key = key;
}

const rux::TextureDesc& GraphAttachment::getDesc() const
{
    // An external attachment answers with the live texture's description; its own record may hold
    // just the default one.
    const Data& end = getAliasedAttachment(this)->data();
    if (end.type == kExternal && end.externalTexture)
        return end.externalTexture->getDesc();
    return end.desc;
}

GraphAllocation* GraphAttachment::getAllocation() const { return getAliasedAttachment(this)->data().allocation; }

// Gives access to the pointer slot at the end of the alias chain, so a write through an alias
// changes its target's record and is seen by each alias of it.
GraphAllocation*& GraphAttachment::getAlloc()
{
    return const_cast<GraphAttachment*>(getAliasedAttachment(this))->data().allocation;
}

const rux::Texture* GraphAttachment::getTexture() const
{
    const Data& end = getAliasedAttachment(this)->data();
    if (end.type == kExternal)
        return end.externalTexture;
    return end.allocation ? &end.allocation->texture : nullptr;
}

const rux::Output& GraphAttachment::getOutput() const { return getAllocation()->output; }

bool GraphAttachment::canBeAllocated() const
{
    const uint32_t type = getType();
    return type != kDummy && type != kExternal;
}

// An aliased record is refused here. To keep its texture, the alias itself is marked, and the
// build then stores the target's allocation under the alias's key.
bool GraphAttachment::canBeCached() const
{
    const Data& record = data();
    return !record.aliased && record.type != kDummy && record.type != kExternal && record.cacheMode == 1;
}

// Outputs are refused because the build looks up the output flag through the redirected ID, and
// the twin's record may not carry it. Aliased records are refused for the same reason: their flag
// holds back the release of the texture. Without a key nothing vouches for equal content, since
// two blank targets of one size hash alike.
bool GraphAttachment::canBeRedirected() const
{
    const Data& record = data();
    return !record.aliased && record.type != kDummy && record.type != kExternal && !record.output &&
           record.key != kRenderGraphNoKey;
}

// ---- RenderPass ----

namespace {

// Dropping repeats within one pass matters for outputs: the build reports kDuplicatedOutput for a
// second listing, even by the same pass.
void appendAttachmentOnce(std::vector<SmartReference<GraphAttachment>>& list,
                          const SmartReference<GraphAttachment>& attachment)
{
    if (!attachment)
        return;
    for (const SmartReference<GraphAttachment>& held : list)
        if (held->getID() == attachment->getID())
            return;
    list.push_back(attachment);
}

} // namespace

void RenderPass::addInput(const SmartReference<GraphAttachment>& attachment) { appendAttachmentOnce(inputs, attachment); }
void RenderPass::addOutput(const SmartReference<GraphAttachment>& attachment)
{
    appendAttachmentOnce(outputs, attachment);
}

// ---- RenderGraph: frames and declarations ----

RenderGraph::RenderGraph()
{
    // This pushes the root set, which declareRenderPass reads from the top of the stack, so it has
    // to run first.
    cleanUp();
    mCachePass = declareRenderPass();
}

RenderGraph::~RenderGraph() { clear(); }

void RenderGraph::newFrame()
{
    cleanUp();
    // The cache pass object outlives frames and keeps index 0 from the constructor. Pushing it
    // first into the emptied list makes that index true again; just the generation needs
    // refreshing.
    mCachePass->id.generation = mGeneration;
    mCachePass->outputs.clear();
    mPasses.push_back(mCachePass);
}

// The cache pass is not listed again here. newFrame does that, so it must run before passes are
// declared after a clean-up.
void RenderGraph::cleanUp()
{
    mPasses.clear();
    mRenderSets.clear();
    mRenderSetStack.clear();
    mAttachments.clear();
    mRecords.clear(); // releases the alias targets
    clearWorkArrays();
    pushRenderSetLabel("Root Set");
}

void RenderGraph::clear()
{
    // The records hold raw allocation pointers, so they go before the pool and cache that own the
    // allocations.
    cleanUp();
    mPassAllocations.clear();
    for (auto& [key, entry] : mCache)
        evict(entry);
    mCache.clear();
    mUsedKeys.clear();
    mAllocationPool.clear();
}

void RenderGraph::pushRenderSet(const char* format, ...)
{
    char label[512];
    va_list args;
    va_start(args, format);
    // Labels longer than 511 characters are cut; the result is still terminated.
    std::vsnprintf(label, sizeof(label), format, args);
    va_end(args);
    pushRenderSetLabel(label);
}

void RenderGraph::pushRenderSetLabel(const char* /*label: nothing reads it*/)
{
    SmartReference<RenderSet> set(new RenderSet);
    // The index is the set's position in mRenderSets, which is how the parent is found below. The
    // root set meets an empty stack and gets no parent.
    set->id = RenderSetID{uint32_t(mRenderSets.size()), mGeneration};
    mRenderSets.push_back(set);
    if (!mRenderSetStack.empty())
        mRenderSets[mRenderSetStack.back().index]->children.push_back(set);
    mRenderSetStack.push_back(set->id);
}

void RenderGraph::popRenderSet()
{
    if (mRenderSetStack.size() > 1)
        mRenderSetStack.pop_back();
}

SmartReference<RenderPass> RenderGraph::declareRenderPass()
{
    SmartReference<RenderPass> pass(new RenderPass);
    // The index must equal the position in mPasses, because the build uses it to look up passes,
    // adjacency lists and pass allocations.
    pass->id.index = uint32_t(mPasses.size());
    pass->id.generation = mGeneration;
    pass->id.renderSet = getCurrentActiveRenderSet();
    mPasses.push_back(pass);
    return pass;
}

SmartReference<GraphAttachment> RenderGraph::declareAttachment(const GraphAttachment::CreateInfo& info)
{
    return declareAttachmentInternal(info);
}

SmartReference<GraphAttachment> RenderGraph::declareAttachmentInternal(const GraphAttachment::CreateInfo& info)
{
    // Handle and record share one index, so mAttachments and mRecords have to grow together.
    SmartReference<GraphAttachment> handle(
        new GraphAttachment(this, AttachmentID{uint32_t(mAttachments.size()), mGeneration}));
    GraphAttachment::Data record;
    record.type = info.type;
    record.desc = info.desc;
    record.key = info.key;
    record.cacheMode = info.cacheMode;
    record.hash = info.hash;
    record.aliasOf = info.aliasOf;
    record.externalTexture = info.externalTexture;
    mAttachments.push_back(handle);
    mRecords.push_back(std::move(record));
    if (info.type == GraphAttachment::kAlias && info.aliasOf)
        info.aliasOf->data().aliased = true;
    return handle;
}

SmartReference<GraphAttachment> RenderGraph::declareAttachmentAlias(const SmartReference<GraphAttachment>& target,
                                                                    uint64_t key)
{
    GraphAttachment::CreateInfo info;
    info.type = GraphAttachment::kAlias;
    info.aliasOf = target;
    info.key = key;
    return declareAttachmentInternal(info);
}

// ---- RenderGraph: cache and pool ----

bool RenderGraph::hasCachedAttachment(uint64_t key, uint64_t version) const
{
    auto found = mCache.find(key);
    return found != mCache.end() && found->second.hash == version;
}

SmartReference<GraphAttachment> RenderGraph::getCachedAttachment(uint64_t key, uint64_t version)
{
    auto found = mCache.find(key);
    if (found == mCache.end() || found->second.hash != version)
        return nullptr;
    GraphAttachment::CreateInfo info;
    info.type = GraphAttachment::kCached;
    info.desc = found->second.allocation->desc;
    info.key = key;
    info.hash = version;
    info.cacheMode = 1;
    SmartReference<GraphAttachment> handle = declareAttachmentInternal(info);
    // The build leaves the allocation of kCached records alone, so this pointer survives until
    // readers need it. Being an output of pass 0 gives the attachment a producer like any other.
    handle->data().allocation = found->second.allocation.get();
    mCachePass->addOutput(handle);
    mUsedKeys.insert(key);
    return handle;
}

// The allocation stays in the pool. Clearing `cached` is needed as well as the state, because the
// build's reuse search skips cached allocations.
void RenderGraph::evict(CacheEntry& entry)
{
    if (!entry.allocation)
        return;
    entry.allocation->cached = false;
    entry.allocation->state = GraphAllocation::kFree;
}

void RenderGraph::removeFromCache(uint64_t key)
{
    auto found = mCache.find(key);
    if (found == mCache.end())
        return;
    evict(found->second);
    mCache.erase(found);
}

// Evicted textures become kFree, not kIdle, so they survive this collection. The next build makes
// them idle, and if no pass picks them up, the following collection releases them.
void RenderGraph::garbageCollect()
{
    for (auto it = mCache.begin(); it != mCache.end();) {
        if (mUsedKeys.count(it->first)) {
            ++it;
            continue;
        }
        evict(it->second);
        it = mCache.erase(it);
    }
    mUsedKeys.clear();
    std::vector<SmartReference<GraphAllocation>> kept;
    kept.reserve(mAllocationPool.size());
    for (SmartReference<GraphAllocation>& allocation : mAllocationPool)
        if (allocation->state != GraphAllocation::kIdle)
            kept.push_back(std::move(allocation));
    mAllocationPool.swap(kept);
}

const char* RenderGraph::getResultName(Result result)
{
    switch (result) {
    case kSuccess: return "Success";
    case kCycleDetected: return "Cycle Detected";
    case kDuplicatedOutput: return "Duplicated Output";
    case kUsedBeforeOutput: return "Used Before Output";
    case kInOutAttachment: return "In/Out Attachment";
    }
    return "";
}

// Storing in the cache does not take an allocation out of the pool, so cached textures are counted
// here too. Sizes come from descriptions, whether or not the texture has been created.
uint64_t RenderGraph::getMemorySizeInBytes() const
{
    uint64_t bytes = 0;
    for (const SmartReference<GraphAllocation>& allocation : mAllocationPool)
        bytes += allocation->desc.getMemorySize();
    return bytes;
}

uint64_t RenderGraph::getCacheSizeInBytes() const
{
    uint64_t bytes = 0;
    for (const auto& [key, entry] : mCache)
        if (entry.allocation)
            bytes += entry.allocation->desc.getMemorySize();
    return bytes;
}

// ---- ScopedRenderSet ----

ScopedRenderSet::ScopedRenderSet(const SmartReference<RenderGraph>& graph, const char* format, ...) : mGraph(graph)
{
    // A variadic list cannot be forwarded to pushRenderSet, and passing the finished text as a
    // format would interpret its percent signs again.
    char label[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(label, sizeof(label), format, args);
    va_end(args);
    if (mGraph)
        mGraph->pushRenderSetLabel(label);
}

ScopedRenderSet::~ScopedRenderSet()
{
    if (mGraph)
        mGraph->popRenderSet();
}

} // namespace qorv
