// Ranges of a deformation pass whose every binding fits the device.

#include "scene/MeshDeformRanges.h"

#include "rux/src/Buffer.h"
#include "rux/src/Render.h"

#include <algorithm>
#include <limits>

namespace qorv {

namespace {

// Grows only when plan() succeeds. It is a plain integer, so calls to plan() must not overlap on
// different threads.
uint64_t gDeformPlannedRanges = 0;

// Divides rather than masks, so the step need not be a power of two, but it must not be zero;
// callers raise it to at least 1. For example, 130 with step 64 gives 128.
uint64_t deformRangeAlignDown(uint64_t value, uint64_t step) { return value / step * step; }

// The fewest windows, each from an aligned word and at most limitWords long, that cover
// the runs (greedy from the lowest run, which is the fewest); false past `most`.
bool deformRangeWindows(std::vector<MeshDeformRanges::Part>& runs, uint64_t limitWords, uint64_t wordAlign,
                        uint32_t most, std::vector<MeshDeformRanges::Part>& out)
{
    // Mostly all runs lie close together: one window, found without sorting.
    uint64_t lo = std::numeric_limits<uint64_t>::max(), hi = 0;
    for (const MeshDeformRanges::Part& run : runs)
        if (run.words) {
            lo = std::min(lo, run.first);
            hi = std::max(hi, run.first + run.words);
        }
    out.clear();
    // No run holds a word, so the stream needs no window and the empty list is a success.
    if (hi <= lo)
        return true;
    // The length is measured from the aligned base, so the padding before the first run counts
    // against the limit too.
    const uint64_t base = deformRangeAlignDown(lo, wordAlign);
    if (hi - base <= limitWords) {
        if (most == 0)
            return false;
        out.push_back(MeshDeformRanges::Part{base, hi - base});
        return true;
    }
    // Reorders the caller's list in place. The greedy pass relies on ascending starts: a run can
    // then only extend the newest window, never an earlier one.
    std::sort(runs.begin(), runs.end(),
              [](const MeshDeformRanges::Part& a, const MeshDeformRanges::Part& b) { return a.first < b.first; });
    for (const MeshDeformRanges::Part& run : runs) {
        if (run.words == 0)
            continue;
        const uint64_t end = run.first + run.words;
        if (!out.empty() && end - out.back().first <= limitWords) {
            // A run may end inside the window already, hence the max. With limit 100 and alignment
            // 4, runs [10, 20), [50, 90) and [200, 210) give a window of 82 words from 8 and one
            // of 10 words from 200.
            out.back().words = std::max(out.back().words, end - out.back().first);
            continue;
        }
        // The aligned base may fall inside the previous window. That is harmless: the run that did
        // not fit ends beyond that window, so each word the previous window holds from this base
        // on is in the new one too, where the shader looks for it.
        const uint64_t first = deformRangeAlignDown(run.first, wordAlign);
        if (end - first > limitWords || out.size() >= most)
            return false;
        out.push_back(MeshDeformRanges::Part{first, end - first});
    }
    return true;
}

// What a run of items touches: its vertex window and, per gathered stream, its words;
// per windowed stream, the windows that cover them.
struct DeformRangeSpan {
    // Starting at the maximum with an end of 0 marks an empty span, so min and max need no special
    // first case; hi > lo tells whether anything was touched.
    uint64_t vertexLo = std::numeric_limits<uint64_t>::max();
    uint64_t vertexHi = 0;
    std::vector<uint64_t> lo, hi;
    std::vector<std::vector<MeshDeformRanges::Part>> windows;

    DeformRangeSpan(size_t streams, size_t windowedStreams)
        : lo(streams, std::numeric_limits<uint64_t>::max()), hi(streams, 0), windows(windowedStreams)
    {
    }
    // False when a windowed stream of both together needs more windows than it has.
    bool merge(const DeformRangeSpan& other, uint64_t limitWords, uint64_t wordAlign)
    {
        vertexLo = std::min(vertexLo, other.vertexLo);
        vertexHi = std::max(vertexHi, other.vertexHi);
        for (size_t s = 0; s < lo.size(); ++s) {
            lo[s] = std::min(lo[s], other.lo[s]);
            hi[s] = std::max(hi[s], other.hi[s]);
        }
        bool fits = true;
        for (size_t s = 0; s < windows.size(); ++s) {
            // Works on a copy because deformRangeWindows sorts its input and clears its output,
            // which here is windows[s] itself.
            std::vector<MeshDeformRanges::Part> runs = windows[s];
            runs.insert(runs.end(), other.windows[s].begin(), other.windows[s].end());
            // The call stands before && so that every stream's windows are rebuilt even after one
            // has failed.
            fits = deformRangeWindows(runs, limitWords, wordAlign, MeshDeformRanges::kWindows, windows[s]) && fits;
        }
        return fits;
    }
};

// The aligned vertex window and gathered parts of a span, and whether each fits.
bool deformRangeFits(const DeformRangeSpan& span, uint32_t items, const MeshDeformRanges::Plan& plan)
{
    // Windowed streams are not checked here, since deformRangeWindows already holds each window to
    // the limit.
    const uint64_t block = MeshDeformRanges::blockItems(plan.alignBytes);
    const uint64_t wordAlign = std::max<uint64_t>(plan.alignBytes / 4, 1);
    if (uint64_t(items) * plan.itemWords * 4 > plan.limitBytes)
        return false;
    if (plan.vertexWords && span.vertexHi > span.vertexLo) {
        // With 256-byte alignment a block is 64 vertices, so a window over vertices 100 to 163
        // starts at 64 and spans 100; at 3 words a vertex that is 1200 bytes.
        const uint64_t first = deformRangeAlignDown(span.vertexLo, block);
        if ((span.vertexHi - first) * plan.vertexWords * 4 > plan.limitBytes)
            return false;
    }
    for (size_t s = 0; s < span.lo.size(); ++s)
        if (span.hi[s] > span.lo[s] && (span.hi[s] - deformRangeAlignDown(span.lo[s], wordAlign)) * 4 > plan.limitBytes)
            return false;
    return true;
}

MeshDeformRanges::Range deformRangeOf(const DeformRangeSpan& span, uint32_t first, uint32_t items,
                                      const MeshDeformRanges::Plan& plan)
{
    const uint64_t block = MeshDeformRanges::blockItems(plan.alignBytes);
    const uint64_t wordAlign = std::max<uint64_t>(plan.alignBytes / 4, 1);
    MeshDeformRanges::Range range;
    range.firstItem = first;
    range.items = items;
    if (span.vertexHi > span.vertexLo) {
        // Must round exactly as deformRangeFits does, or a range could pass the check and then
        // bind more than the limit.
        range.firstVertex = uint32_t(deformRangeAlignDown(span.vertexLo, block));
        range.vertices = uint32_t(span.vertexHi - range.firstVertex);
    }
    range.gathered.resize(span.lo.size());
    for (size_t s = 0; s < span.lo.size(); ++s)
        if (span.hi[s] > span.lo[s]) {
            range.gathered[s].first = deformRangeAlignDown(span.lo[s], wordAlign);
            range.gathered[s].words = span.hi[s] - range.gathered[s].first;
        }
    range.windowed.resize(span.windows.size());
    for (size_t s = 0; s < span.windows.size(); ++s)
        for (size_t w = 0; w < span.windows[s].size() && w < MeshDeformRanges::kWindows; ++w)
            range.windowed[s][w] = span.windows[s][w];
    return range;
}

}  // namespace

// Binds a part of a buffer (all of it, as before ranges, when the part covers it).
void MeshDeformRanges::bindPart(uint64_t name, const rux::Buffer& buffer, const MeshDeformRanges::Part& part)
{
    const uint64_t size = buffer.getDesc().size;
    // The clamps let kWhole stand for any buffer: its 2^61 words make 2^63 bytes, which does not
    // overflow and is cut to the buffer's size.
    const uint64_t offset = part.words ? std::min(part.first * 4, size) : 0;
    const uint64_t bytes = part.words ? std::min(part.words * 4, size - offset) : std::min<uint64_t>(size, 16);
    if (offset == 0 && bytes >= size)
        rux::Render::setParamBuf(name, &buffer);
    else  // a range that reads nothing of the stream still binds a little of it
        rux::Render::setParamBufRange(name, &buffer, offset, bytes);
}

// Narrows the bound output's buffer to a part (nothing to do when the part covers it).
void MeshDeformRanges::narrowOutput(const rux::Buffer& buffer, const MeshDeformRanges::Part& part, uint32_t slot)
{
    const uint64_t size = buffer.getDesc().size;
    const uint64_t offset = part.words ? std::min(part.first * 4, size) : 0;
    const uint64_t bytes = part.words ? std::min(part.words * 4, size - offset) : std::min<uint64_t>(size, 16);
    if (offset != 0 || bytes < size)
        rux::Render::setLoadStoreBufferRange(slot, offset, bytes);
    else if (size <= rux::Render::getContext().maxStorageBufferRange)
        rux::Render::setLoadStoreBufferRange(slot, 0, size);
}

uint64_t MeshDeformRanges::plannedRanges() { return gDeformPlannedRanges; }

// Records are whole words, so this many of them fill a multiple of the alignment whatever their
// width: for 256 bytes, 64 items, and 64 records of 3 words take 768 bytes. The minimum of 1 keeps
// plan()'s loop advancing.
uint32_t MeshDeformRanges::blockItems(uint64_t alignBytes) { return uint32_t(std::max<uint64_t>(alignBytes / 4, 1)); }

// Measures one block at a time and joins it to the current range while the union fits. On false,
// `out` may already hold earlier ranges, which do not cover all items.
bool MeshDeformRanges::plan(uint32_t items, const Plan& plan, std::vector<Range>& out)
{
    out.clear();
    const uint32_t block = blockItems(plan.alignBytes);
    const size_t streams = plan.gathers.size();
    const size_t windowed = plan.windowedGathers.size();
    const uint64_t limitWords = plan.limitBytes / 4;
    const uint64_t wordAlign = std::max<uint64_t>(plan.alignBytes / 4, 1);
    DeformRangeSpan current(streams, windowed);
    std::vector<std::vector<Part>> runs(windowed);
    uint32_t first = 0;
    for (uint32_t start = 0; start < items; start += block) {
        const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(start) + block, items));
        DeformRangeSpan piece(streams, windowed);
        for (std::vector<Part>& r : runs)
            r.clear();
        for (uint32_t i = start; i < end; ++i) {
            const uint64_t v = plan.vertexOf ? plan.vertexOf(i) : i;
            piece.vertexLo = std::min(piece.vertexLo, v);
            piece.vertexHi = std::max(piece.vertexHi, v + 1);
            for (size_t s = 0; s < streams; ++s) {
                uint64_t lo = 0, hi = 0;
                plan.gathers[s](i, lo, hi);
                // Skips items that touch nothing, whose lo and hi would otherwise widen the span.
                if (lo < hi) {
                    piece.lo[s] = std::min(piece.lo[s], lo);
                    piece.hi[s] = std::max(piece.hi[s], hi);
                }
            }
            for (size_t s = 0; s < windowed; ++s)
                plan.windowedGathers[s](i, runs[s]);
        }
        for (size_t s = 0; s < windowed; ++s)
            if (!deformRangeWindows(runs[s], limitWords, wordAlign, kWindows, piece.windows[s]))
                return false;
        if (!deformRangeFits(piece, end - start, plan))
            return false;
        // Grown on a copy, so that `current` is still intact to be emitted when the block does not
        // fit.
        DeformRangeSpan grown = current;
        const bool windowsFit = grown.merge(piece, limitWords, wordAlign);
        // At the first block `current` is empty and the union is just the piece checked above, so
        // no empty range is emitted. With a 1024-byte limit, 256-byte alignment and only 3-word
        // vertex streams, 200 items split into 64, 64, 64 and 8, as two blocks would need 1536
        // bytes.
        if (start > first && !(windowsFit && deformRangeFits(grown, end - first, plan))) {
            out.push_back(deformRangeOf(current, first, start - first, plan));
            first = start;
            current = piece;
        } else {
            current = grown;
        }
    }
    // The loop emits a range only when the next block fails to join it, so the last one is still
    // open here.
    if (items > first)
        out.push_back(deformRangeOf(current, first, items - first, plan));
    gDeformPlannedRanges += out.size();
    return true;
}

}  // namespace qorv
