#pragma once
// The frame graph of the layer compositor.
//
// Every recomposite opens a frame (`newFrame`), declares GPU passes and the texture
// attachments they read and write, marks the attachments the frame must produce
// (`setOutput`) and those worth keeping across frames (`cache`), then calls `build`.
// Nothing is rendered while passes are declared. The build orders the needed passes
// producers first, merges keyed attachments whose content is provably identical,
// assigns pooled textures with reuse after each attachment's last reader and stores
// marked results in a cache that survives across frames under a key and a version.
//
// Executing a built frame is the caller's job: when `build` answers kSuccess, for every
// pass of `getRenderList()` in order call `allocate(pass->id)`, then the pass's method
// (if any) with the frame's context and the pass's payload. A failed build must not be
// executed.
//
// Main thread only; no locks. Handles of passes and attachments are valid for the frame
// that declared them only.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/SmartReference.h"
#include "rux/src/Output.h"
#include "rux/src/Texture.h"
#include "rux/src/TextureDesc.h"
#include "texproject/InputMapAttachment.h"

namespace qorv {

class RenderGraph;
class RenderPassContext;

// The 64-bit FNV offset basis: as a key "no key", as a version "unset".
inline constexpr uint64_t kRenderGraphNoKey = 0xcbf29ce484222325ull;

struct AttachmentID {
    uint32_t index = 0xFFFFFFFFu;
    uint32_t generation = 0;
    bool operator==(const AttachmentID& other) const
    {
        return index == other.index && generation == other.generation;
    }
};

struct RenderSetID {
    uint32_t index = 0xFFFFFFFFu;
    uint32_t generation = 0;
    bool operator==(const RenderSetID& other) const { return index == other.index && generation == other.generation; }
};

// Null when index is 0xFFFFFFFF and generation 0. Equality ignores the render set.
struct RenderPassID {
    uint32_t index = 0xFFFFFFFFu;
    uint32_t generation = 0;
    RenderSetID renderSet;

    bool isNull() const { return index == 0xFFFFFFFFu && generation == 0; }
    bool operator==(const RenderPassID& other) const
    {
        return index == other.index && generation == other.generation;
    }
    static RenderPassID null() { return RenderPassID(); }
};

class RenderGraphObject : public SmartReferenceObject {};

class RenderPassPayload : public SmartReferenceObject {};

// Executes one pass; `context` is the frame's render context.
class RenderMethod : public SmartReferenceObject {
public:
    virtual void execute(const RenderPassContext* context, const RenderPassPayload* payload) const = 0;
};

// One GPU texture that attachments share within a frame and the cache keeps across
// frames. Made without GPU memory; `allocate` creates it.
class GraphAllocation : public SmartReferenceObject {
public:
    enum State : uint32_t { kIdle = 0, kFree = 1, kInUse = 2, kHeldByCache = 3 };

    explicit GraphAllocation(const rux::TextureDesc& description) : desc(description) {}

    // Creates `texture` from `desc` (named "Graph RT") and, for renderable descriptions
    // that are not block-compressed, `output` over it. Answers whether the texture exists.
    bool allocate();
    // Releases the GPU objects; the allocation can be allocated again.
    void deallocate();
    bool hasTexture() const { return texture.valid(false); }

    rux::Output inPlaceOutputs[2]; // drawing straight into `texture`: 0 without depth, 1 with
    rux::TextureDesc desc;
    rux::Texture texture;
    rux::Output output;
    bool cached = false;
    uint32_t state = kFree;
};

// A small handle: the graph and the ID of the record that holds its state.
// Attachments are what input-map slots hold as sync attachments (texproject/InputMap.h).
class GraphAttachment : public InputMapAttachment {
public:
    enum Type : uint32_t { kRegular = 0, kDummy = 1, kAlias = 2, kExternal = 3, kCached = 4 };

    struct CreateInfo {
        uint32_t type = kRegular;
        rux::TextureDesc desc;
        uint64_t key = kRenderGraphNoKey;
        uint32_t cacheMode = 0;
        uint64_t hash = kRenderGraphNoKey;
        SmartReference<GraphAttachment> aliasOf;
        const rux::Texture* externalTexture = nullptr;
    };

    struct Data {
        uint32_t type = kRegular;
        rux::TextureDesc desc;
        uint64_t key = kRenderGraphNoKey;
        uint32_t cacheMode = 0;
        uint64_t hash = kRenderGraphNoKey; // the version a cache entry must match
        bool output = false;
        bool aliased = false;
        SmartReference<GraphAttachment> aliasOf;
        const rux::Texture* externalTexture = nullptr;
        GraphAllocation* allocation = nullptr; // owned by the pool or the cache
    };

    GraphAttachment(RenderGraph* graph, AttachmentID id) : mGraph(graph), mID(id) {}

    AttachmentID getID() const { return mID; }
    void setID(AttachmentID id) { mID = id; }
    RenderGraph* getGraph() const { return mGraph; }

    uint32_t getType() const { return data().type; }
    bool isRegular() const { return getType() == kRegular; }
    bool isDummy() const { return getType() == kDummy; }
    bool isAlias() const { return getType() == kAlias; }
    bool isExternal() const { return getType() == kExternal; }
    bool isOutput() const { return data().output; }
    void setOutput(bool output) { data().output = output; }
    bool isAliased() const { return data().aliased; }
    uint64_t getKey() const { return data().key; }
    uint64_t getHash() const { return data().hash; }
    uint32_t getCacheMode() const { return data().cacheMode; }

    // Drops the graph's cache entry of `key` at once, then marks this attachment to be
    // stored under (key, version) by the build.
    void cache(uint64_t key, uint64_t version);

    // These follow aliases to the end of the chain.
    const rux::TextureDesc& getDesc() const;
    uint16_t width() const { return getDesc().width; }
    uint16_t height() const { return getDesc().height; }
    GraphAllocation* getAllocation() const;
    GraphAllocation*& getAlloc();
    // The external texture, or the allocation's texture; null without an allocation.
    const rux::Texture* getTexture() const override;
    // The allocation's render output; the attachment must have an allocation.
    const rux::Output& getOutput() const;

    bool canBeAllocated() const;
    bool canBeCached() const;
    bool canBeRedirected() const;

    // The end of the alias chain that starts at `attachment` (itself when no alias).
    static const GraphAttachment* getAliasedAttachment(const GraphAttachment* attachment);

    const Data& data() const;
    Data& data();

private:
    RenderGraph* mGraph;
    AttachmentID mID;
};

class RenderSet : public RenderGraphObject {
public:
    RenderSetID id;
    std::vector<SmartReference<RenderSet>> children;
};

class RenderPass : public RenderGraphObject {
public:
    // Each ignores an attachment whose ID the list already holds. A temporary is an
    // output that nothing else reads, so the build frees it right after the pass.
    void addInput(const SmartReference<GraphAttachment>& attachment);
    void addOutput(const SmartReference<GraphAttachment>& attachment);
    void addTemporary(const SmartReference<GraphAttachment>& attachment) { addOutput(attachment); }

    template <class Payload>
    void setExecuteCallback(const SmartReference<RenderMethod>& renderMethod, const SmartReference<Payload>& data)
    {
        method = renderMethod;
        payload = data;
    }

    RenderPassID id;
    std::vector<SmartReference<GraphAttachment>> inputs;
    std::vector<SmartReference<GraphAttachment>> outputs;
    SmartReference<RenderMethod> method;
    SmartReference<RenderPassPayload> payload;
};

class RenderGraph : public SmartReferenceObject {
public:
    enum Result : uint32_t {
        kSuccess = 0,
        kCycleDetected = 1,
        kDuplicatedOutput = 2,
        kUsedBeforeOutput = 3,
        kInOutAttachment = 4,
    };
    // Build flags.
    static constexpr uint32_t kSkipMerging = 1;
    static constexpr uint32_t kSkipCaching = 2;

    enum TraversalTag : uint8_t { kUnvisited = 0, kVisiting = 1, kDone = 2 };

    struct CacheEntry {
        uint64_t hash = kRenderGraphNoKey;
        SmartReference<GraphAllocation> allocation;
    };

    RenderGraph();
    ~RenderGraph() override;
    RenderGraph(const RenderGraph&) = delete;
    RenderGraph& operator=(const RenderGraph&) = delete;

    // Starts a frame: empties the declarations; the cache pass becomes pass 0 again.
    void newFrame();
    // Empties the declarations and build lists and pushes the root set "Root Set".
    void cleanUp();
    // cleanUp, then drops the allocation pool and the cache.
    void clear();

    void pushRenderSet(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void pushRenderSetLabel(const char* label);
    // Never pops the root set.
    void popRenderSet();
    RenderSetID getCurrentActiveRenderSet() const { return mRenderSetStack.back(); }

    SmartReference<RenderPass> declareRenderPass();
    SmartReference<GraphAttachment> declareAttachment(const GraphAttachment::CreateInfo& info);
    SmartReference<GraphAttachment> declareAttachmentInternal(const GraphAttachment::CreateInfo& info);
    SmartReference<GraphAttachment> declareAttachmentAlias(const SmartReference<GraphAttachment>& target,
                                                           uint64_t key);

    bool hasCachedAttachment(uint64_t key, uint64_t version) const;
    // On a hit an attachment of the cache pass over the stored texture; null on a miss.
    SmartReference<GraphAttachment> getCachedAttachment(uint64_t key, uint64_t version);
    void removeFromCache(uint64_t key);
    // Evicts entries whose key was neither hit nor stored since the last collection and
    // releases the pool's idle allocations.
    void garbageCollect();

    // Checks, orders, merges, allocates and caches the frame's declarations; kSuccess
    // increments the generation. Any other result leaves the lists partly filled.
    Result build(uint32_t flags);
    // Gives a GPU texture to every allocation the pass writes that has none yet.
    void allocate(RenderPassID pass);

    static const char* getResultName(Result result);

    uint64_t getMemorySizeInBytes() const;
    uint64_t getCacheSizeInBytes() const;

    uint32_t getGeneration() const { return mGeneration; }
    const std::vector<SmartReference<RenderPass>>& getPasses() const { return mPasses; }
    const std::vector<SmartReference<RenderSet>>& getRenderSets() const { return mRenderSets; }
    const std::vector<SmartReference<GraphAttachment>>& getAttachments() const { return mAttachments; }
    const std::vector<SmartReference<RenderPass>>& getRenderList() const { return mRenderList; }
    const std::vector<SmartReference<GraphAllocation>>& getAllocationPool() const { return mAllocationPool; }
    const std::vector<RenderPassID>& getProducers() const { return mProducers; }
    const std::vector<RenderPassID>& getLastUsers() const { return mLastUsers; }
    const std::vector<uint64_t>& getAttachmentHashes() const { return mAttachmentHashes; }
    const SmartReference<RenderPass>& getCachePass() const { return mCachePass; }
    size_t getCacheEntryCount() const { return mCache.size(); }
    const std::unordered_map<uint64_t, CacheEntry>& getCache() const { return mCache; }

    GraphAttachment::Data& record(AttachmentID id) { return mRecords[id.index]; }
    const GraphAttachment::Data& record(AttachmentID id) const { return mRecords[id.index]; }

private:
    void clearWorkArrays();
    Result buildProducerList();
    Result buildAdjacencyList();
    void buildAttachmentHashes();
    uint64_t contentHashOf(uint32_t index) const;
    void optimizeGraphAndFetchCache();
    void getRequestedRenderPasses(std::vector<RenderPassID>& requested) const;
    bool buildRenderList(const std::vector<RenderPassID>& requested);
    void buildLastUsersList();
    Result buildAllocationList(uint32_t flags);
    void releaseAfterLastUse(const GraphAttachment& attachment, const RenderPassID& pass);
    void storeInCache(GraphAttachment& attachment);
    void evict(CacheEntry& entry);

    using Adjacency = std::vector<std::pair<RenderPassID, AttachmentID>>;

    uint32_t mGeneration = 1;
    std::deque<RenderSetID> mRenderSetStack;
    std::vector<SmartReference<RenderPass>> mPasses;
    std::vector<SmartReference<RenderSet>> mRenderSets;
    std::vector<SmartReference<GraphAttachment>> mAttachments;
    std::vector<GraphAttachment::Data> mRecords;
    SmartReference<RenderPass> mCachePass;

    std::vector<SmartReference<RenderPass>> mRenderList;
    std::vector<RenderPassID> mProducers;
    std::vector<Adjacency> mAdjacency;
    std::vector<RenderPassID> mLastUsers;
    std::vector<uint64_t> mAttachmentHashes;
    // Hashes that met a dependency cycle: never merged.
    std::vector<uint8_t> mHashOnCycle;
    std::vector<std::vector<SmartReference<GraphAllocation>>> mPassAllocations;

    std::vector<SmartReference<GraphAllocation>> mAllocationPool;
    std::unordered_map<uint64_t, CacheEntry> mCache;
    std::unordered_set<uint64_t> mUsedKeys;
};

// Pushes a render set on `graph` for as long as it lives; the label is formatted once
// and passed on as text.
class ScopedRenderSet {
public:
    ScopedRenderSet(const SmartReference<RenderGraph>& graph, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    ~ScopedRenderSet();
    ScopedRenderSet(const ScopedRenderSet&) = delete;
    ScopedRenderSet& operator=(const ScopedRenderSet&) = delete;

private:
    SmartReference<RenderGraph> mGraph;
};

} // namespace qorv
