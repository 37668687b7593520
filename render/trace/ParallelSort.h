#pragma once

// Sorts unsigned keys, optionally with a value per key, on the GPU: a least-significant
// digit radix sort, 4 bits a pass, in blocks of 512 keys. Passes ping-pong between two
// pairs of buffers; the sort returns which pair (0 or 1) holds the result. The count of
// keys may live on the GPU (sortIndirect), in which case a set-up shader computes the
// constants and dispatch arguments there and nothing is read back.
//
// Keys and values are typed buffers of R8_UINT, R16_UINT or R32_UINT elements (load/
// store, as the passes write them), each holding at least the capacity given to init.
// The sorter does not own them; they must outlive its use. Main thread only.

#include "core/SmartReference.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/ShaderResource.h"

#include <cstdint>

namespace qorv {

class ParallelSort {
public:
    static constexpr uint32_t kBlockKeys = 512;
    static constexpr uint32_t kBins = 16;

    // The constant record the passes read, in order.
    struct Constants {
        uint32_t numKeys = 0;
        uint32_t blocksPerGroup = 0;
        uint32_t numGroups = 0;
        uint32_t extraGroups = 0;  // groups that take one block more
        uint32_t reducePerBin = 0;
        uint32_t scanValues = 0;  // all reduce groups
        bool operator==(const Constants&) const = default;
    };
    static Constants computeConstants(uint32_t count, uint32_t maxThreadGroups);
    // Bits to sort for keys up to maxKey, at most the key width (8, 16 or 32).
    static uint32_t sortBits(uint32_t maxKey, uint32_t keyBits);

    ParallelSort();
    ~ParallelSort() { destroy(); }
    ParallelSort(const ParallelSort&) = delete;
    ParallelSort& operator=(const ParallelSort&) = delete;

    // Sizes the scratch tables for up to maxKeys keys (re-made only when that changes).
    bool init(uint32_t maxKeys, uint32_t maxThreadGroups);
    // Source (pair 0) and destination (pair 1) buffers; uncommit the sorter.
    void setKeyBuffers(rux::Buffer* src, rux::Buffer* dst);
    void setValueBuffers(rux::Buffer* src, rux::Buffer* dst);
    void releaseBuffers();
    // Makes the scatter outputs and builds the programs for the key and value formats.
    // False, with an error, when a buffer is not a typed 8-, 16- or 32-bit unsigned
    // buffer holding the capacity, or a program does not build.
    bool commit();
    bool isCommitted() const { return mCommitted; }

    // Sorts count keys no larger than maxKey; returns the pair that holds them. A count
    // above the capacity, or an uncommitted sorter, sorts nothing (error) and returns 0.
    uint32_t sort(uint32_t count, uint32_t maxKey) const;
    // The count is word countIndex of countBuffer, limited on the GPU to the capacity.
    uint32_t sortIndirect(const rux::Buffer* countBuffer, uint32_t countIndex, uint32_t maxKey) const
    {
        return sortIndirectWithMinCount(0, countBuffer, countIndex, maxKey);
    }
    // As sortIndirect; the returned pair also holds the unsorted entries from the count
    // up to minCount, as they were in pair 0.
    uint32_t sortIndirectWithMinCount(uint32_t minCount, const rux::Buffer* countBuffer, uint32_t countIndex,
                                      uint32_t maxKey) const;

    void destroy();

    uint32_t getMaxKeys() const { return mMaxKeys; }

private:
    uint32_t runPasses(bool indirect, uint32_t groups, uint32_t reduceGroups, uint32_t maxKey) const;

    SmartReference<ShaderResource> mCount, mCountReduce, mScan, mScanAdd, mScatter, mScatterPayload, mCopy,
        mCopyPayload, mSetupIndirect;
    uint32_t mMaxKeys = 0;
    uint32_t mMaxThreadGroups = 0;
    mutable rux::Buffer mConstants;  // rewritten by every direct sort
    rux::Buffer mIndirectArgs;
    rux::Buffer mSumTable;
    rux::Buffer mReducedSumTable;
    // Bound while sorting (binding needs a writable output).
    mutable rux::Output mSumTableOutput, mReducedOutput, mSetupOutput;
    bool mCommitted = false;
    uint32_t mKeyBits = 32;
    rux::Buffer* mKeys[2] = {};
    rux::Buffer* mValues[2] = {};
    mutable rux::Output mScatterOutputs[2];
};

}  // namespace qorv
