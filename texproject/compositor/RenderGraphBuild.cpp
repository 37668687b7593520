// Building a declared frame: checks, content hashes and merging, the render list, last
// users, allocation with reuse, and the cache. Graph walks use explicit stacks, so a
// chain of any length builds without exhausting the thread's stack.
#include "texproject/compositor/RenderGraph.h"

#include <map>

#include "core/Hash.h"

namespace qorv {

void RenderGraph::clearWorkArrays()
{
    const size_t attachments = mAttachments.size();
    mRenderList.clear();
    // Each work array is indexed by attachment or pass index, so they are sized anew from the
    // current declarations. A null producer means that no pass writes the attachment, and a hash
    // of 0 means not hashed yet.
    mProducers.assign(attachments, RenderPassID::null());
    mAdjacency.resize(mPasses.size());
    for (Adjacency& list : mAdjacency)
        list.clear();
    mLastUsers.assign(attachments, RenderPassID::null());
    mAttachmentHashes.assign(attachments, 0);
    mHashOnCycle.assign(attachments, 0);
}

RenderGraph::Result RenderGraph::buildProducerList()
{
    for (const SmartReference<RenderPass>& pass : mPasses)
        for (const SmartReference<GraphAttachment>& output : pass->outputs) {
            // The cache pass takes part as pass 0, so attachments fetched from the cache get a
            // producer too. After a merging build two passes can share one attachment ID, so
            // building the same declarations twice may end in kDuplicatedOutput.
            RenderPassID& producer = mProducers[output->getID().index];
            if (!producer.isNull())
                return kDuplicatedOutput;
            producer = pass->id;
        }
    return kSuccess;
}

RenderGraph::Result RenderGraph::buildAdjacencyList()
{
    for (const SmartReference<RenderPass>& pass : mPasses) {
        Adjacency& list = mAdjacency[pass->id.index];
        for (const SmartReference<GraphAttachment>& input : pass->inputs) {
            const RenderPassID& producer = mProducers[input->getID().index];
            if (producer == pass->id)
                return kInOutAttachment;
            // Inputs without a producer are listed as well, with a null ID that the render list
            // walk skips. The attachment ID is kept beside the producer so that merging can
            // retarget the edge.
            list.emplace_back(producer, input->getID());
        }
    }
    return kSuccess;
}

// The content hash of one attachment whose producer's inputs are hashed already (an
// input still at 0 lies on a dependency cycle: the result is marked and never merged).
uint64_t RenderGraph::contentHashOf(uint32_t index) const
{
    // The pass's method and payload do not enter the hash. The key therefore has to tell apart
    // passes that draw different things from the same inputs.
    Hash hash;
    const RenderPassID& producer = mProducers[index];
    if (!producer.isNull()) {
        // One value per producing pass, ordered by pass index; inputs without a producer
        // share the null index, which sorts last.
        std::map<uint32_t, uint64_t> byProducer;
        for (const SmartReference<GraphAttachment>& input : mPasses[producer.index]->inputs) {
            const uint32_t inputIndex = input->getID().index;
            byProducer.emplace(mProducers[inputIndex].index, mAttachmentHashes[inputIndex]);
        }
        for (const auto& [producerIndex, inputHash] : byProducer)
            hash.mix(inputHash);
    }
    const GraphAttachment::Data& data = mRecords[index];
    hash.mix(data.key);
    hash.mix(data.desc.width).mix(data.desc.height).mix(data.desc.depth);
    hash.mix(uint32_t(data.desc.mipLevels)).mix(uint32_t(data.desc.format));
    hash.mix(uint8_t(data.desc.sRGB ? 1 : 0));
    return hash.get();
}

// Hashes inputs before the attachments made from them, with a depth-first walk on an explicit
// stack. For a chain A to B to C started at C, B and then A are pushed; A is hashed first, then B,
// then C.
void RenderGraph::buildAttachmentHashes()
{
    const uint32_t count = uint32_t(mAttachments.size());
    std::vector<uint8_t> onStack(count, 0);
    std::vector<uint32_t> stack;
    for (uint32_t root = 0; root < count; ++root) {
        if (mAttachmentHashes[root] != 0)
            continue;
        stack.push_back(root);
        onStack[root] = 1;
        while (!stack.empty()) {
            const uint32_t index = stack.back();
            const RenderPassID& producer = mProducers[index];
            // Both flags start over on every visit to the top entry. An attachment that waited
            // scans its inputs from the beginning, so the final scan sees the cycle marks of all
            // of them.
            bool waiting = false;
            bool onCycle = false;
            if (!producer.isNull()) {
                for (const SmartReference<GraphAttachment>& input : mPasses[producer.index]->inputs) {
                    const uint32_t inputIndex = input->getID().index;
                    if (mAttachmentHashes[inputIndex] != 0) {
                        // The mark spreads downstream: whatever is made from a marked input has an
                        // unreliable hash too.
                        onCycle |= mHashOnCycle[inputIndex] != 0;
                        continue;
                    }
                    if (onStack[inputIndex]) {
                        // Waiting for an input that is itself on the stack would never end, so it
                        // counts as 0. If pass 1 reads B and writes A while pass 2 reads A and
                        // writes B, starting at A hashes B with A at 0 and marks it; A then
                        // inherits the mark.
                        onCycle = true;
                        continue;
                    }
                    stack.push_back(inputIndex);
                    onStack[inputIndex] = 1;
                    waiting = true;
                    break;
                }
            }
            if (waiting)
                continue;
            mAttachmentHashes[index] = contentHashOf(index);
            mHashOnCycle[index] = onCycle ? 1 : 0;
            onStack[index] = 0;
            stack.pop_back();
        }
    }
}

// Redirects attachments with equal hashes to the first one declared. Say attachments 2 and 5 match
// and come from passes 1 and 4: readers of 5 now depend on pass 1, and pass 4 drops out of the
// render list unless something else requests it. It must run before the render list is built, as
// that walk follows the edges changed here.
void RenderGraph::optimizeGraphAndFetchCache()
{
    const uint32_t count = uint32_t(mAttachments.size());
    std::unordered_map<uint64_t, AttachmentID> firstOfHash;
    firstOfHash.max_load_factor(1.0f);
    firstOfHash.reserve(count);
    std::vector<AttachmentID> redirect(count);
    for (uint32_t i = 0; i < count; ++i)
        redirect[i] = mAttachments[i]->getID();

    for (uint32_t i = 0; i < count; ++i) {
        if (mHashOnCycle[i])
            continue;
        // The first attachment with a hash keeps its own ID, so a redirect always ends in one step
        // and never forms a chain.
        auto [found, inserted] = firstOfHash.emplace(mAttachmentHashes[i], mAttachments[i]->getID());
        if (inserted)
            continue;
        const AttachmentID first = found->second;
        // Two outputs of one pass stay apart even with equal hashes, because the pass writes both.
        // Attachments without producers compare equal here as well and are not merged.
        if (mAttachments[i]->canBeRedirected() && !(mProducers[i] == mProducers[first.index]))
            redirect[i] = first;
    }
    for (Adjacency& list : mAdjacency)
        for (auto& [producer, attachment] : list) {
            const AttachmentID target = redirect[attachment.index];
            if (!(target == attachment)) {
                attachment = target;
                producer = mProducers[target.index];
            }
        }
    // Handles change last, since the checks above read each attachment's own record through its
    // original ID. From here on, a merged handle reads and writes its twin's record.
    for (uint32_t i = 0; i < count; ++i)
        mAttachments[i]->setID(redirect[i]);
}

// A pass with several marked outputs is listed several times; the walk ignores repeats. Marked
// attachments that no pass writes add nothing, and an empty result makes buildRenderList take all
// passes.
void RenderGraph::getRequestedRenderPasses(std::vector<RenderPassID>& requested) const
{
    for (const SmartReference<GraphAttachment>& attachment : mAttachments) {
        const uint32_t index = attachment->getID().index;
        if (mRecords[index].output && !mProducers[index].isNull())
            requested.push_back(mProducers[index]);
    }
}

// Appends a pass once its producers are in the list. If pass 3 reads from 1 and 2, and 2 reads
// from 1, a request for 3 yields 1, 2, 3. Cycles are noticed only among the passes this walk
// reaches.
bool RenderGraph::buildRenderList(const std::vector<RenderPassID>& requested)
{
    std::vector<uint8_t> tags(mPasses.size(), kUnvisited);
    bool cycle = false;
    struct VisitFrame {
        uint32_t pass;
        uint32_t next;
    };
    std::vector<VisitFrame> stack;
    auto visit = [&](uint32_t root) {
        if (tags[root] == kDone)
            return;
        if (tags[root] == kVisiting) {
            cycle = true;
            return;
        }
        tags[root] = kVisiting;
        stack.push_back({root, 0});
        while (!stack.empty()) {
            const uint32_t pass = stack.back().pass;
            const Adjacency& list = mAdjacency[pass];
            if (stack.back().next < list.size()) {
                // The cursor moves on before anything is pushed, so the pass resumes at its next
                // edge, and no reference to a stack entry is held while the vector may grow.
                const RenderPassID& producer = list[stack.back().next++].first;
                if (producer.isNull() || tags[producer.index] == kDone)
                    continue;
                // A producer still being visited closes a cycle. The edge is skipped so the walk
                // can finish, but the order is then unusable and the function answers false.
                if (tags[producer.index] == kVisiting) {
                    cycle = true;
                    continue;
                }
                tags[producer.index] = kVisiting;
                stack.push_back({producer.index, 0});
                continue;
            }
            tags[pass] = kDone;
            mRenderList.push_back(mPasses[pass]);
            stack.pop_back();
        }
    };
    if (requested.empty()) {
        for (uint32_t pass = 0; pass < mPasses.size(); ++pass)
            if (tags[pass] == kUnvisited)
                visit(pass);
    } else {
        for (const RenderPassID& pass : requested)
            visit(pass.index);
    }
    return !cycle;
}

void RenderGraph::buildLastUsersList()
{
    // Starting from the producers lets an attachment that nobody reads be released right after the
    // pass that writes it. Later passes in render order overwrite earlier ones, leaving the last
    // reader.
    mLastUsers = mProducers;
    for (const SmartReference<RenderPass>& pass : mRenderList) {
        for (const SmartReference<GraphAttachment>& input : pass->inputs)
            mLastUsers[input->getID().index] = pass->id;
        // A pass that still writes an attachment merged into an earlier twin writes the
        // twin's texture (the same content): the texture must live until then.
        for (const SmartReference<GraphAttachment>& output : pass->outputs) {
            const uint32_t index = output->getID().index;
            if (!(mProducers[index] == pass->id))
                mLastUsers[index] = pass->id;
        }
    }
}

void RenderGraph::releaseAfterLastUse(const GraphAttachment& attachment, const RenderPassID& pass)
{
    // Flags and last user come from the attachment's own record, while the allocation is found
    // through aliases. An aliased record is not released at its own last use, because its alias
    // may be read later. Allocations held by the cache fail the kInUse test and stay held.
    const GraphAttachment::Data& data = attachment.data();
    GraphAllocation* allocation = attachment.getAllocation();
    if (allocation && mLastUsers[attachment.getID().index] == pass && allocation->state == GraphAllocation::kInUse &&
        !data.aliased && !data.output)
        allocation->state = GraphAllocation::kFree;
}

void RenderGraph::storeInCache(GraphAttachment& attachment)
{
    GraphAllocation* allocation = attachment.getAllocation();
    if (!allocation)
        return; // an alias whose target has nothing yet: nothing to keep
    allocation->state = GraphAllocation::kHeldByCache;
    allocation->cached = true;
    const GraphAttachment::Data& data = attachment.data();
    auto found = mCache.find(data.key);
    if (found != mCache.end()) {
        // A merged twin can store the same allocation under the same key again. Evicting it then
        // would undo the state and flag set just above.
        if (found->second.allocation.get() != allocation)
            evict(found->second);
        found->second.allocation = allocation;
        found->second.hash = data.hash;
    } else {
        CacheEntry entry;
        entry.hash = data.hash;
        entry.allocation = allocation;
        mCache.emplace(data.key, std::move(entry));
    }
    // Counts as a use, so the next garbageCollect keeps the new entry.
    mUsedKeys.insert(data.key);
}

RenderGraph::Result RenderGraph::buildAllocationList(uint32_t flags)
{
    // Idle means not used since this build began, which is what garbageCollect releases. Textures
    // held by the cache keep their state and stay out of reuse.
    for (SmartReference<GraphAllocation>& allocation : mAllocationPool)
        if (allocation->state == GraphAllocation::kFree || allocation->state == GraphAllocation::kInUse)
            allocation->state = GraphAllocation::kIdle;
    // Pointers from an earlier build must not count as textures of this one, because a null
    // allocation is what triggers the choice below. Cached records got theirs when they were
    // fetched.
    for (GraphAttachment::Data& data : mRecords)
        if (data.type != GraphAttachment::kCached)
            data.allocation = nullptr;
    mPassAllocations.resize(mPasses.size());
    for (auto& list : mPassAllocations)
        list.clear();

    // Outputs receive textures before inputs are released, so a pass does not get a texture it is
    // still reading. With passes A, B and C in a chain and equal descriptions, A takes T0, B takes
    // T1 because T0 is still in use, T0 is then released, and C reuses it.
    for (const SmartReference<RenderPass>& pass : mRenderList) {
        for (const SmartReference<GraphAttachment>& output : pass->outputs) {
            GraphAttachment::Data& data = output->data();
            if (data.type == GraphAttachment::kDummy || data.type == GraphAttachment::kExternal ||
                data.type == GraphAttachment::kCached)
                continue;
            // A record that already has its texture in this build is the merged twin of
            // an attachment another pass writes: both passes write the one texture.
            if (data.type != GraphAttachment::kAlias && !data.allocation) {
                GraphAllocation* chosen = nullptr;
                // The first allocation with an equal description wins. Both kIdle and kFree
                // qualify: left over from before this build, or released by an earlier pass of it.
                for (const SmartReference<GraphAllocation>& allocation : mAllocationPool)
                    if ((allocation->state == GraphAllocation::kIdle || allocation->state == GraphAllocation::kFree) &&
                        !allocation->cached && allocation->desc == data.desc) {
                        chosen = allocation.get();
                        break;
                    }
                if (!chosen) {
                    // No GPU memory is taken yet. The list of the first pass to write the
                    // allocation remembers it, so that allocate() can create the texture just
                    // before that pass runs.
                    SmartReference<GraphAllocation> made(new GraphAllocation(data.desc));
                    mAllocationPool.push_back(made);
                    mPassAllocations[pass->id.index].push_back(made);
                    chosen = made.get();
                }
                data.allocation = chosen;
                chosen->state = GraphAllocation::kInUse;
            }
            // An alias gets here without a texture of its own and can store its target's.
            if (!(flags & kSkipCaching) && output->canBeCached())
                storeInCache(*output);
        }
        for (const SmartReference<GraphAttachment>& input : pass->inputs) {
            const GraphAttachment* end = GraphAttachment::getAliasedAttachment(input.get());
            if (input->isDummy() || input->isExternal() || end->isDummy() || end->isExternal())
                continue;
            // No pass earlier in the render list has written this input, and it is neither
            // external, dummy nor cached.
            if (!input->getAllocation())
                return kUsedBeforeOutput;
            releaseAfterLastUse(*input, pass->id);
        }
        for (const SmartReference<GraphAttachment>& output : pass->outputs) {
            if (output->isDummy() || output->isExternal())
                continue;
            // Matters for outputs without readers, such as temporaries: their last user is this
            // very pass, so the next pass can already reuse the texture.
            releaseAfterLastUse(*output, pass->id);
        }
    }
    return kSuccess;
}

// Each step reads what the one before it filled: producers, edges, hashes, redirects, order, last
// users, allocations. A failure returns at once and leaves the generation unchanged.
RenderGraph::Result RenderGraph::build(uint32_t flags)
{
    clearWorkArrays();
    Result result = buildProducerList();
    if (result != kSuccess)
        return result;
    result = buildAdjacencyList();
    if (result != kSuccess)
        return result;
    buildAttachmentHashes();
    if (!(flags & kSkipMerging))
        optimizeGraphAndFetchCache();
    std::vector<RenderPassID> requested;
    getRequestedRenderPasses(requested);
    if (!buildRenderList(requested))
        return kCycleDetected;
    buildLastUsersList();
    result = buildAllocationList(flags);
    if (result != kSuccess)
        return result;
    // Passes and attachments declared after this carry the new generation, so their IDs differ
    // from those of the built frame even where the index is the same.
    ++mGeneration;
    return kSuccess;
}

// Looks at the index alone, because the passes of a built frame still carry the generation from
// before build() raised it. A null ID has index 0xFFFFFFFF and is turned away by the range check.
void RenderGraph::allocate(RenderPassID pass)
{
    if (pass.index >= mPasses.size())
        return;
    if (pass.index < mPassAllocations.size())
        for (const SmartReference<GraphAllocation>& allocation : mPassAllocations[pass.index])
            if (!allocation->hasTexture())
                allocation->allocate();
    // An allocation made by a build that failed before execution stays in the pool
    // without a texture; a later build may hand it to this pass's outputs.
    for (const SmartReference<GraphAttachment>& output : mPasses[pass.index]->outputs) {
        if (output->isDummy() || output->isExternal())
            continue;
        // Resolved through aliases and merged IDs, so whichever pass runs first creates the shared
        // texture and later ones find it present.
        GraphAllocation* allocation = output->getAllocation();
        if (allocation && !allocation->hasTexture())
            allocation->allocate();
    }
}

} // namespace qorv
