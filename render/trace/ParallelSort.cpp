/*
 * Drives the sort's compute passes from the CPU. init makes the scratch tables and the setters
 * take the caller's buffers; commit checks those buffers and builds the programs, and has to come
 * before a sort. A round counts digits into mSumTable, reduces and scans the counts in
 * mReducedSumTable, adds them back and scatters into the other pair. Direct and indirect sorts
 * share runPasses and differ in who fills the constants and group counts: computeConstants or the
 * set-up shader. New buffers clear mCommitted, which the sorts check first.
 */
#include "render/trace/ParallelSort.h"

#include "core/Log.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qorv {

using namespace rux::literals;

namespace {

// Byte offsets of the dispatch records in mIndirectArgs. A record is three 32-bit group counts, 12
// bytes, so four of them fill the 48 bytes init asks for. scanAdd shares the reduce record.
constexpr uint64_t kArgsCountScatter = 0, kArgsReduce = 12, kArgsScan = 24, kArgsCopy = 36;

// Adds in 64 bits, so a large count cannot wrap before the division: 1000 keys in blocks of 512
// give 1511 / 512 = 2.
uint32_t sortCeilDiv(uint32_t a, uint32_t b) { return uint32_t((uint64_t(a) + b - 1) / b); }

SmartReference<ShaderResource> build(const char* name, const ShaderResourceDesc& desc)
{
    const std::string path = std::string("data/shader/ffx/sort/") + name;
    return ShaderResource::create(path.c_str(), desc);
}

// Bits of a typed unsigned buffer's elements; 0 when the sort cannot read or write it.
uint32_t elementBits(const rux::Buffer* buffer)
{
    if (!buffer || !buffer->valid(false))
        return 0;
    switch (buffer->getDesc().format) {
    case rux::BUFFER_FORMAT_R8_UINT:
        return 8;
    case rux::BUFFER_FORMAT_R16_UINT:
        return 16;
    case rux::BUFFER_FORMAT_R32_UINT:
        return 32;
    default:
        return 0;
    }
}

// The result points into out, so out must stay alive and unchanged while the define is in use;
// keys and values therefore need a string each. KeyFormat with 16 bits gives KeyFormat16.
const char* formatDefine(const char* prefix, uint32_t bits, std::string& out)
{
    out = std::string(prefix) + std::to_string(bits);
    return out.c_str();
}

bool makeScratch(rux::Buffer& buffer, uint64_t bytes)
{
    rux::BufferDesc desc;
    desc.type = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
    desc.size = std::max<uint64_t>(bytes, 64);
    return buffer.create(desc);
}

void dispatch(bool indirect, const rux::Buffer& args, uint64_t offset, uint32_t groups)
{
    if (indirect)
        rux::Render::dispatchIndirect(&args, offset);
    else
        rux::Render::dispatch(groups, 1, 1);
}

}  // namespace

// Spreads the blocks over at most maxThreadGroups groups. 1,000,000 keys are 1954 blocks; with a
// limit of 800 each group takes 1954 / 800 = 2, and the 354 left over go one each to 354 groups.
// No keys give 0 groups.
ParallelSort::Constants ParallelSort::computeConstants(uint32_t count, uint32_t maxThreadGroups)
{
    // A limit of 0 would divide by zero below.
    const uint32_t limit = std::max(maxThreadGroups, 1u);
    const uint32_t blocks = sortCeilDiv(count, kBlockKeys);
    Constants c;
    c.numKeys = count;
    c.numGroups = std::min(blocks, limit);
    c.blocksPerGroup = blocks < limit ? 1 : blocks / limit;
    c.extraGroups = blocks < limit ? 0 : blocks % limit;
    // A reduce group covers one bin of up to 512 groups, so 800 groups need 2 a bin and 2 * 16 =
    // 32 in all. That total is also the group count sort passes on for the reduce and scanAdd
    // steps.
    const uint32_t reduce = c.numGroups < 512 ? kBins : kBins * sortCeilDiv(c.numGroups, 512);
    c.reducePerBin = reduce / kBins;
    c.scanValues = reduce;
    return c;
}

// Rounds up to whole 4-bit digits, one per pass: 300 needs 12 bits, and 70000 needs 20 but is cut
// to 16 for 16-bit keys. A key above maxKey may have higher digits that no pass looks at. The
// number of passes also decides which pair the result ends in.
uint32_t ParallelSort::sortBits(uint32_t maxKey, uint32_t keyBits)
{
    uint32_t bits = 32;
    if (maxKey <= 15)
        bits = 4;
    else if (maxKey <= 255)
        bits = 8;
    else if (maxKey < (1u << 12))
        bits = 12;
    else if (maxKey < (1u << 16))
        bits = 16;
    else if (maxKey < (1u << 20))
        bits = 20;
    else if (maxKey < (1u << 24))
        bits = 24;
    else if (maxKey < (1u << 28))
        bits = 28;
    return std::min(bits, keyBits);
}

ParallelSort::ParallelSort() = default;

bool ParallelSort::init(uint32_t maxKeys, uint32_t maxThreadGroups)
{
    // Stored before the early return, because the limit matters to each sort but not to the
    // tables: they have room for one group a block, the most computeConstants can give.
    mMaxThreadGroups = maxThreadGroups;
    if (maxKeys == mMaxKeys && mSumTable.valid(false))
        return true;
    mMaxKeys = maxKeys;
    const uint64_t blocks = (uint64_t(maxKeys) + kBlockKeys - 1) / kBlockKeys;
    rux::BufferDesc args;
    args.type = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
    args.size = 48;
    rux::BufferDesc constants = args;
    constants.size = sizeof(Constants);
    // A group's row is 16 bins of 4 bytes, and up to 512 rows reduce to one. For 1,000,000 keys
    // that is 1954 * 64 = 125,056 bytes and 4 * 64 = 256 bytes.
    const bool made = makeScratch(mSumTable, blocks * 64) && makeScratch(mReducedSumTable, 64 * ((blocks + 511) / 512)) &&
                      mConstants.create(constants) && mIndirectArgs.create(args);
    rux::OutputDesc desc;
    desc.loadStoreAttachments[0].buffer = &mSumTable;
    bool outputs = made && mSumTableOutput.create(desc);
    desc.loadStoreAttachments[0].buffer = &mReducedSumTable;
    outputs = outputs && mReducedOutput.create(desc);
    desc.loadStoreAttachments[0].buffer = &mConstants;
    desc.loadStoreAttachments[1].buffer = &mIndirectArgs;
    outputs = outputs && mSetupOutput.create(desc);
    if (!outputs) {
        Log::error("parallel sort: cannot make the scratch tables for %u keys", maxKeys);
        // Lets a later init for the same nonzero number of keys try again instead of returning
        // early.
        mMaxKeys = 0;
    }
    return outputs;
}

void ParallelSort::setKeyBuffers(rux::Buffer* src, rux::Buffer* dst)
{
    mKeys[0] = src;
    mKeys[1] = dst;
    // These outputs name the old buffers; commit has to make new ones before the next sort.
    mScatterOutputs[0].destroy();
    mScatterOutputs[1].destroy();
    mCommitted = false;
}

void ParallelSort::setValueBuffers(rux::Buffer* src, rux::Buffer* dst)
{
    mValues[0] = src;
    mValues[1] = dst;
    mScatterOutputs[0].destroy();
    mScatterOutputs[1].destroy();
    mCommitted = false;
}

void ParallelSort::releaseBuffers()
{
    setKeyBuffers(nullptr, nullptr);
    setValueBuffers(nullptr, nullptr);
}

bool ParallelSort::commit()
{
    if (mCommitted)
        return true;
    // The passes write whole elements through typed views; an element count below the
    // capacity would let them write past the buffer.
    auto usable = [&](const rux::Buffer* buffer, const char* what) {
        const uint32_t bits = elementBits(buffer);
        if (bits == 0) {
            Log::error("parallel sort: the %s are not a typed buffer of 8-, 16- or 32-bit unsigned elements", what);
            return 0u;
        }
        if (buffer->getDesc().size / (bits / 8) < mMaxKeys) {
            Log::error("parallel sort: the %s hold %llu elements, fewer than the %u keys the sorter was made for",
                       what, (unsigned long long)(buffer->getDesc().size / (bits / 8)), mMaxKeys);
            return 0u;
        }
        return bits;
    };
    const uint32_t keyBits = usable(mKeys[0], "source keys");
    if (!keyBits || !usable(mKeys[1], "destination keys"))
        return false;
    // The buffers swap roles after each pass, while the programs have one KeyFormat for both
    // reading and writing.
    if (elementBits(mKeys[1]) != keyBits) {
        Log::error("parallel sort: source and destination keys differ in format");
        return false;
    }
    // One pointer is enough to turn the payload on, so a lone value buffer fails the checks below
    // instead of being ignored.
    const bool payload = mValues[0] || mValues[1];
    uint32_t valueBits = 0;
    if (payload) {
        valueBits = usable(mValues[0], "source values");
        if (!valueBits || !usable(mValues[1], "destination values"))
            return false;
    }

    // Output i writes pair i, keys in slot 0 and values in slot 1, so runPasses can pick it by
    // destination.
    for (uint32_t i = 0; i < 2; ++i) {
        rux::OutputDesc desc;
        desc.loadStoreAttachments[0].buffer = mKeys[i];
        desc.loadStoreAttachments[1].buffer = mValues[i];
        if (!mScatterOutputs[i].create(desc)) {
            Log::error("parallel sort: cannot make the scatter outputs");
            return false;
        }
    }
    // Made with the first commit: a sorter that is never committed compiles nothing.
    if (!mCountReduce) {
        const ShaderResourceDesc none;
        mCountReduce = build("countReduce.comp", none);
        mScan = build("scan.comp", none);
        mScanAdd = build("scanAdd.comp", none);
        mSetupIndirect = build("setupIndirect.comp", none);
    }
    ShaderResourceDesc desc;
    std::string keyDefine, valueDefine;
    desc.defines.emplace_back(formatDefine("KeyFormat", keyBits, keyDefine));
    if (payload)
        desc.defines.emplace_back(formatDefine("ValueFormat", valueBits, valueDefine));
    // These depend on the element formats and are built again after a change of buffers; the four
    // above do not and are kept.
    mCount = build("count.comp", desc);
    mScatter = build("scatter.comp", desc);
    mCopy = build("copy.comp", desc);
    desc.defines.emplace_back("kRS_ValueCopy");
    mScatterPayload = payload ? build("scatter.comp", desc) : nullptr;
    mCopyPayload = payload ? build("copy.comp", desc) : nullptr;
    std::vector<ShaderResource*> programs = {mCount.get(), mCountReduce.get(), mScan.get(),         mScanAdd.get(),
                                             mScatter.get(), mCopy.get(),        mSetupIndirect.get()};
    if (payload) {
        programs.push_back(mScatterPayload.get());
        programs.push_back(mCopyPayload.get());
    }
    for (ShaderResource* program : programs)
        if (!program || !program->finalize()) {
            Log::error("parallel sort: a sort program did not compile");
            return false;
        }
    // Set last, so that a failure above leaves the sorter uncommitted.
    mKeyBits = keyBits;
    mCommitted = true;
    return true;
}

// Sorts by one digit a round, lowest first; each scatter must keep equal digits in order, or the
// work of earlier rounds is lost. With 12 bits the shifts are 0, 4 and 8, the data moves from pair
// 0 to 1, to 0 and to 1, and 1 is returned. An indirect run ignores both group counts.
uint32_t ParallelSort::runPasses(bool indirect, uint32_t groups, uint32_t reduceGroups, uint32_t maxKey) const
{
    const uint32_t bits = sortBits(maxKey, mKeyBits);
    const bool payload = mValues[0] && mValues[1];
    uint32_t src = 0;
    for (uint32_t shift = 0; shift < bits; shift += 4) {
        const uint32_t dst = 1 - src;
        rux::Render::setOutput(&mSumTableOutput);
        rux::Render::setShader(&mCount->getShader());
        rux::Render::setParam1i("uShiftBit"_sp, int32_t(shift));
        rux::Render::setParamBuf("bParams"_sp, &mConstants);
        rux::Render::setParamBuf("bSrcBuffer"_sp, mKeys[src]);
        dispatch(indirect, mIndirectArgs, kArgsCountScatter, groups);

        rux::Render::setOutput(&mReducedOutput);
        rux::Render::setShader(&mCountReduce->getShader());
        rux::Render::setParamBuf("bParams"_sp, &mConstants);
        rux::Render::setParamBuf("bSumTable"_sp, &mSumTable);
        dispatch(indirect, mIndirectArgs, kArgsReduce, reduceGroups);

        // The scan is given no source table: it works in place on the reduced table, its output.
        rux::Render::setOutput(&mReducedOutput, 1);
        rux::Render::setShader(&mScan->getShader());
        rux::Render::setParamBuf("bParams"_sp, &mConstants);
        dispatch(indirect, mIndirectArgs, kArgsScan, 1);

        // Combines the scanned totals with the counts in the sum table, which scatter then reads
        // to place the keys, so it must run between the two.
        rux::Render::setOutput(&mSumTableOutput);
        rux::Render::setShader(&mScanAdd->getShader());
        rux::Render::setParamBuf("bParams"_sp, &mConstants);
        rux::Render::setParamBuf("bScanScratch"_sp, &mReducedSumTable);
        dispatch(indirect, mIndirectArgs, kArgsReduce, reduceGroups);

        rux::Render::setOutput(&mScatterOutputs[dst]);
        rux::Render::setShader(&(payload ? mScatterPayload : mScatter)->getShader());
        rux::Render::setParam1i("uShiftBit"_sp, int32_t(shift));
        rux::Render::setParamBuf("bParams"_sp, &mConstants);
        rux::Render::setParamBuf("bSrcBuffer"_sp, mKeys[src]);
        rux::Render::setParamBuf("bSumTable"_sp, &mSumTable);
        if (payload)
            rux::Render::setParamBuf("bSrcPayload"_sp, mValues[src]);
        dispatch(indirect, mIndirectArgs, kArgsCountScatter, groups);
        src = dst;
    }
    return src;
}

uint32_t ParallelSort::sort(uint32_t count, uint32_t maxKey) const
{
    if (!mCommitted) {
        Log::error("parallel sort: sort before commit");
        return 0;
    }
    if (count > mMaxKeys) {
        Log::error("parallel sort: %u keys exceed the %u the sorter was made for; nothing sorted", count, mMaxKeys);
        return 0;
    }
    const Constants constants = computeConstants(count, mMaxThreadGroups);
    if (!mConstants.bufferData(&constants, sizeof(constants)))
        return 0;
    return runPasses(false, constants.numGroups, constants.scanValues, maxKey);
}

uint32_t ParallelSort::sortIndirectWithMinCount(uint32_t minCount, const rux::Buffer* countBuffer, uint32_t countIndex,
                                                uint32_t maxKey) const
{
    if (!mCommitted || !countBuffer || countBuffer->getDesc().size < (uint64_t(countIndex) + 1) * 4) {
        Log::error("parallel sort: indirect sort %s", mCommitted ? "without a count word" : "before commit");
        return 0;
    }
    rux::Render::setOutput(&mSetupOutput);
    rux::Render::setShader(&mSetupIndirect->getShader());
    // Gives the shader what computeConstants gets in a direct sort. Its output holds mConstants
    // and mIndirectArgs, so it must run before the first pass reads them.
    const int32_t params[4] = {int32_t(countIndex), int32_t(mMaxThreadGroups), int32_t(minCount), int32_t(mMaxKeys)};
    rux::Render::setParam4i("uSetupIndirectParams"_sp, params);
    rux::Render::setParamBuf("bNumKeys"_sp, countBuffer);
    rux::Render::dispatch(1, 1, 1);

    const uint32_t pair = runPasses(true, 0, 0, maxKey);
    // Scatter leaves entries past the count alone, so after an even number of passes they are
    // still in pair 0, with the result. After an odd number pair 1 lacks them: for a count of
    // 5000, a minimum of 6000 and maxKey 300, entries 5000 to 5999 are copied over.
    if (minCount != 0 && pair == 1) {
        const bool payload = mValues[0] && mValues[1];
        rux::Render::setOutput(&mScatterOutputs[1]);
        rux::Render::setShader(&(payload ? mCopyPayload : mCopy)->getShader());
        rux::Render::setParamBuf("bParams"_sp, &mConstants);
        rux::Render::setParamBuf("bSrcBuffer"_sp, mKeys[0]);
        rux::Render::setParam1i("uMinCount"_sp, int32_t(std::min(minCount, mMaxKeys)));
        if (payload)
            rux::Render::setParamBuf("bSrcPayload"_sp, mValues[0]);
        rux::Render::dispatchIndirect(&mIndirectArgs, kArgsCopy);
    }
    return pair;
}

// Outputs go before the buffers they refer to. The programs stay for a later commit, and the
// capacity of 0 makes the next init for a nonzero number of keys build the tables again.
void ParallelSort::destroy()
{
    releaseBuffers();
    mMaxKeys = 0;
    mMaxThreadGroups = 0;
    mSumTableOutput.destroy();
    mReducedOutput.destroy();
    mSetupOutput.destroy();
    mSumTable.destroy();
    mReducedSumTable.destroy();
    mConstants.destroy();
    mIndirectArgs.destroy();
}

}  // namespace qorv
