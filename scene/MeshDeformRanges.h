#pragma once
// Splitting a deformation pass into ranges of its items (vertices or list entries) so
// that every buffer binding of each range fits the device's binding range: a mesh of
// many millions of vertices has streams past it, and the device binds only part of a
// buffer at once.
//
// A pass reads three kinds of streams: the items' own list (one word an item, bound from
// the range's first item), streams with a record per vertex (bound from a vertex window
// shared by all of them, so one vertex base serves every such stream in the shader) and
// gathered streams (triangle lists, neighbours' positions, seam groups), each bound over
// the words the range's items touch, from a base the shader subtracts. Range starts and
// bases are aligned so every binding offset is a multiple of the device's alignment.
// A windowed gathered stream (triangle corners and positions, where one triangle may
// join vertices far apart in the buffer) is bound through up to kWindows windows, each
// from its own base: the shader reads a word through the last window whose base it
// reaches, so a few far links no longer refuse the mesh.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace rux {
class Buffer;
}

namespace qorv::MeshDeformRanges {

// Words of a stream a binding covers: [first, first + words).
struct Part {
    uint64_t first = 0;
    uint64_t words = 0;
};

constexpr uint32_t kWindows = 4;

struct Range {
    uint32_t firstItem = 0;
    uint32_t items = 0;
    uint32_t firstVertex = 0;  // the per-vertex window
    uint32_t vertices = 0;
    std::vector<Part> gathered;  // one per gathered stream, in the plan's order
    // Per windowed stream, its windows in ascending order without overlap of what each
    // serves; the unused ones cover no words.
    std::vector<std::array<Part, kWindows>> windowed;
};

struct Plan {
    uint64_t limitBytes = 0;  // the most one binding may take
    uint64_t alignBytes = 4;  // binding offsets are multiples of this (a multiple of 4)
    // Words per vertex of the widest per-vertex stream; 0: the pass has none.
    uint32_t vertexWords = 0;
    // Words per item of the items' own list; 0: the pass has none.
    uint32_t itemWords = 0;
    // The vertex an item names for the per-vertex streams; empty: item i is vertex i.
    std::function<uint32_t(uint32_t)> vertexOf;
    // Per gathered stream, the words item i touches, [lo, hi); lo >= hi touches none.
    std::vector<std::function<void(uint32_t, uint64_t&, uint64_t&)>> gathers;
    // Per windowed stream, the runs of words item i touches, appended to the list.
    std::vector<std::function<void(uint32_t, std::vector<Part>&)>> windowedGathers;
};

// Items in order, grown in aligned blocks while every binding fits. False when one
// block alone needs more than a binding (an item whose gathered words lie too far
// apart), or more than kWindows windows of a windowed stream: the pass cannot run in
// ranges then. No items give no ranges.
bool plan(uint32_t items, const Plan& plan, std::vector<Range>& out);

// A part standing for a whole buffer, when everything fits one binding.
constexpr Part kWhole{0, uint64_t(1) << 61};
// The windows of a stream bound whole: the first the whole buffer, the others unused.
constexpr std::array<Part, kWindows> kWholeWindows{kWhole, Part{}, Part{}, Part{}};

// The base a shader compares a word with to pick a window: the window's first word, or
// all bits set (never reached) for an unused window.
inline uint32_t windowBase(const Part& part) { return part.words ? uint32_t(part.first) : ~0u; }

// The part of a per-vertex stream of `words` words a vertex that a range's window covers.
inline Part vertexPart(const Range& range, uint32_t words)
{
    return Part{uint64_t(range.firstVertex) * words, uint64_t(range.vertices) * words};
}

// Binds a part of a buffer to a shader parameter: all of it, as a whole binding, when
// the part covers it; a part that reads nothing binds the first 16 bytes.
void bindPart(uint64_t name, const rux::Buffer& buffer, const Part& part);
// Narrows the bound output's load/store buffer in `slot` to a part; a part covering the
// buffer binds all of it again (undoing an earlier range's narrowing of the same output)
// when it fits a binding, else leaves the slot as the output bound it.
void narrowOutput(const rux::Buffer& buffer, const Part& part, uint32_t slot = 0);

// Ranges planned by plan() since the process began, for statistics and tests.
uint64_t plannedRanges();

// Items per aligned block: a range starting at a multiple of this starts every
// per-item or per-vertex binding on an aligned offset.
uint32_t blockItems(uint64_t alignBytes);

}  // namespace qorv::MeshDeformRanges
