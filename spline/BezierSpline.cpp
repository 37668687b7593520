/*
 * Evaluates the curve, searches and rasterises it, and carries it to and from serializer blocks
 * and JSON. evaluate turns a global parameter into a segment and a local parameter for
 * evaluateSegment; the closest-point search and the column rasteriser both work on straight chords
 * between such samples. write and read share a layout of twelve floats per vertex, and toJSON and
 * fromJSON share key names, so a change on one side needs the same change on the other. Both
 * readers gather the points in temporaries first and touch vertices once the input has proved
 * usable.
 */
#include "spline/BezierSpline.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

bool bezierVecIsFinite(const vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Up to `wanted` values of a stored field, never more than its bytes (or the data held) contain.
template <class T>
std::vector<T> bezierReadArray(const ReadBlock& block, const char* label, uint64_t wanted)
{
    std::vector<T> out;
    const Serializer::FieldHeader* field = block.findField(label);
    if (!field)
        return out;
    const uint64_t held = std::min<uint64_t>(field->size, block.dataHeld() - uint64_t(field->offset));
    // Whole elements are counted and a trailing fraction is dropped: with 24 floats wanted and 50
    // bytes held, min(24, 50 / 4) gives 12.
    out.resize(size_t(std::min<uint64_t>(wanted, held / sizeof(T))));
    if (!out.empty())
        std::memcpy(out.data(), block.data.data + field->offset, out.size() * sizeof(T));
    return out;
}

// Reads a JSON vector into v (x and y only as present); false for a number that is not finite.
bool bezierReadJSONVec(const JSONObject& point, const char* name, vec2& v)
{
    // Seeded from v, so a component that getVec2 leaves alone keeps the caller's default.
    float xy[2] = {v.x, v.y};
    point.getVec2(name, xy);
    if (!std::isfinite(xy[0]) || !std::isfinite(xy[1]))
        return false;
    v = vec2(xy[0], xy[1]);
    return true;
}

} // namespace

void BezierSpline::resetToDefault()
{
    vertices.clear();
    vertices.push_back({vec2(0.0f, 0.5f), vec2(0.0f, 0.0f), vec2(0.125f, 0.0f), true, true});
    vertices.push_back({vec2(1.0f, 0.5f), vec2(-0.125f, 0.0f), vec2(0.0f, 0.0f), true, true});
    mirrored = true;
}

vec2 BezierSpline::evaluate(float t) const
{
    if (vertices.empty())
        return vec2(0.0f, 0.0f);
    if (!(t > 0.0f)) // NaN as well
        return vertices.front().pos;
    if (t >= 1.0f)
        return vertices.back().pos;
    // With three vertices there are two segments, so t = 0.75 gives u = 1.5: segment 1 at local
    // 0.5. A single vertex gives u = 0, and evaluateSegment then answers with that vertex's
    // position.
    const float u = float(vertices.size() - 1) * t;
    const float segment = std::floor(u);
    return evaluateSegment(uint32_t(segment), u - segment);
}

vec2 BezierSpline::evaluateSegment(uint32_t segment, float t) const
{
    if (vertices.empty())
        return vec2(0.0f, 0.0f);
    // Widened before the addition, so the largest uint32_t cannot wrap to 0 and pass as a valid
    // segment.
    if (size_t(segment) + 1 >= vertices.size())
        return vertices.back().pos;
    const BezierVertex& a = vertices[segment];
    const BezierVertex& b = vertices[size_t(segment) + 1];
    const vec2 p0 = a.pos, p1 = a.pos + a.right, p2 = b.pos + b.left, p3 = b.pos;
    const float s = 1.0f - t;
    // De Casteljau's scheme: three blends of the control points, two of those, then one. For the
    // default profile at t = 0.5 the x values 0, 0.125, 0.875, 1 become 0.0625, 0.5, 0.9375, then
    // 0.28125, 0.71875, then 0.5. As t is not clamped, values outside 0..1 extend the cubic.
    const vec2 a01 = p0 * s + p1 * t, a12 = p1 * s + p2 * t, a23 = p2 * s + p3 * t;
    const vec2 b012 = a01 * s + a12 * t, b123 = a12 * s + a23 * t;
    return b012 * s + b123 * t;
}

float BezierSpline::solveForClosestT(vec2 point) const
{
    // The spacing is uniform in t, so the precision in distance varies with how fast the curve
    // moves.
    constexpr int kChords = 256;
    vec2 previous = evaluate(0.0f);
    float bestScore = 0.0f;
    float bestT = 0.0f;
    for (int i = 1; i <= kChords; ++i) {
        const vec2 current = evaluate(float(i) / float(kChords));
        const vec2 chord = current - previous;
        const float lengthSq = chord.x * chord.x + chord.y * chord.y;
        // A chord of zero length, as from coincident samples or an empty spline, keeps along at 0
        // and avoids dividing by zero.
        float along = 0.0f;
        if (lengthSq > 0.0f) {
            const vec2 rel = point - previous;
            along = std::clamp((rel.x * chord.x + rel.y * chord.y) / lengthSq, 0.0f, 1.0f);
        }
        const vec2 nearest = previous + chord * along;
        const vec2 d = point - nearest;
        const float score = d.x * d.x + d.y * d.y;
        // The first chord sets the score to beat. The strict comparison lets the earlier of two
        // equally near chords win.
        if (i == 1 || score < bestScore) {
            bestScore = score;
            // Chord i runs from (i - 1) / 256 to i / 256, so i = 129 with along = 0.5 gives 128.5
            // / 256, about 0.502.
            bestT = (float(i - 1) + along) / float(kChords);
        }
        previous = current;
    }
    return bestT;
}

void BezierSpline::solveForAllXY(vec2* out, uint32_t columns, uint32_t stepsPerSegment, bool keepMax) const
{
    if (!out || columns == 0)
        return;
    // These start values take part in the comparison below: with keepMax a point at or below 0
    // does not replace its slot, and neither does one at or above 1,000,000 otherwise. x is left
    // as the caller had it.
    for (uint32_t c = 0; c < columns; ++c)
        out[c].y = keepMax ? 0.0f : 1000000.0f;
    if (vertices.size() < 2)
        return;
    const float lastColumn = float(columns - 1);
    // A sample's column, rounded half away from zero; the scaled x is clamped first so
    // that far-off handles cannot overflow the conversion.
    auto columnOf = [&](const vec2& p) {
        // With 8 columns x = 0.5 scales to 3.5 and lands in column 4, while x = 2 scales to 14, is
        // held at 8 and ends in column 7. Points beyond either side therefore count towards the
        // edge columns.
        const float scaled = std::clamp(p.x * lastColumn, -1.0f, lastColumn + 1.0f);
        return std::clamp<long>(std::lround(scaled), 0, long(columns - 1));
    };
    auto consider = [&](const vec2& prev, const vec2& cur) {
        if (!bezierVecIsFinite(prev) || !bezierVecIsFinite(cur))
            return;
        const long cPrev = columnOf(prev), cCur = columnOf(cur);
        // Two samples in one column span no distance, and hi - lo would be a zero divisor.
        // Vertical stretches therefore add nothing by themselves.
        if (cPrev == cCur)
            return;
        const long lo = std::min(cPrev, cCur), hi = std::max(cPrev, cCur);
        // a is the sample in the lower column, so curves running right to left are filled the same
        // way.
        const vec2& a = cPrev < cCur ? prev : cur;
        const vec2& b = cPrev < cCur ? cur : prev;
        for (long c = lo; c <= hi; ++c) {
            // Samples in columns 2 and 5 fill columns 2 to 5 with fractions 0, 1/3, 2/3 and 1, so
            // a coarse step leaves no gaps between them.
            const vec2 candidate = a + (b - a) * (float(c - lo) / float(hi - lo));
            vec2& slot = out[c];
            if (keepMax ? candidate.y > slot.y : candidate.y < slot.y)
                slot = candidate;
        }
    };
    for (uint32_t segment = 0; segment + 1 < uint32_t(vertices.size()); ++segment) {
        vec2 previous = evaluateSegment(segment, 0.0f);
        // With stepsPerSegment at 0 the body does not run, so the division by it is not reached.
        for (uint32_t j = 1; j <= stepsPerSegment; ++j) {
            const vec2 current = evaluateSegment(segment, float(j) / float(stepsPerSegment));
            consider(previous, current);
            previous = current;
        }
    }
}

void BezierSpline::read(const ReadBlock& block)
{
    if (!block.found())
        return;
    uint32_t stored = 0;
    if (!block.read("numVerts", &stored) || stored == 0)
        return;
    // Each vertex needs its three handle records; a count the field cannot back is a
    // damaged block, and the profile shown so far is kept rather than emptied.
    const std::vector<float> handles = bezierReadArray<float>(block, "handles", uint64_t(std::min(stored, kMaxVertices)) * 12);
    // Integer division drops an incomplete last vertex: 30 readable floats make 2 vertices.
    const size_t count = handles.size() / 12;
    if (count < stored)
        Log::error("Bezier profile: %u points stored, %zu readable", stored, count);
    if (count == 0)
        return;
    const std::vector<uint32_t> flagWords = bezierReadArray<uint32_t>(block, "flags", count);
    // Clearing waits until at least one vertex is known to be readable, since the returns above
    // must leave the spline as it was.
    vertices.clear();
    vertices.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // A vertex is three records of four floats, for pos, left and right, of which the first
        // two floats are used. Vertex 1 thus has its pos at 12, left at 16 and right at 20.
        const float* h = &handles[i * 12];
        BezierVertex v;
        v.pos = vec2(h[0], h[1]);
        v.left = vec2(h[4], h[5]);
        v.right = vec2(h[8], h[9]);
        // Without stored flags the editor's usual smooth vertex.
        const uint32_t bits = i < flagWords.size() ? flagWords[i] : 3u;
        v.mirrorAngle = (bits & 1) != 0;
        v.mirrorPos = (bits & 2) != 0;
        vertices.push_back(v);
    }
    block.read("mirror", &mirrored);
}

void BezierSpline::write(WriteBlock& block) const
{
    const uint32_t n = uint32_t(vertices.size());
    // The count is written even for an empty spline; read stops at the 0 and keeps its own
    // vertices.
    block.write("numVerts", n);
    if (n == 0)
        return;
    std::vector<float> handles(size_t(n) * 12, 0.0f);
    std::vector<uint32_t> flags(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        const BezierVertex& v = vertices[i];
        float* h = &handles[size_t(i) * 12];
        h[0] = v.pos.x, h[1] = v.pos.y;
        h[4] = v.left.x, h[5] = v.left.y;
        h[8] = v.right.x, h[9] = v.right.y;
        // Bit 0 is mirrorAngle and bit 1 mirrorPos, as read unpacks them: mirrorPos alone is
        // stored as 2.
        flags[i] = (v.mirrorAngle ? 1u : 0u) | (v.mirrorPos ? 2u : 0u);
    }
    block.write("handles", handles.data(), uint32_t(handles.size()));
    block.write("flags", flags.data(), n);
    block.write("mirror", mirrored);
}

uint64_t BezierSpline::getHash(uint64_t seed) const
{
    Hash h(seed);
    // The order and the types mixed here are part of the result. Changing either alters the hashes
    // that holders have already stored.
    h.mix(uint32_t(vertices.size()));
    for (const BezierVertex& v : vertices) {
        h.mix(uint32_t(v.mirrorAngle)).mix(uint32_t(v.mirrorPos));
        h.mix(v.pos.x).mix(v.pos.y).mix(v.left.x).mix(v.left.y).mix(v.right.x).mix(v.right.y);
    }
    h.mix(uint32_t(mirrored));
    return h.get();
}

JSONObject BezierSpline::toJSON(JSONObject target) const
{
    // The parameter is a copy, yet a valid one writes into the caller's own node, so keys already
    // there stay beside the new ones.
    if (!target.isValid())
        target.initStorage();
    target.set("mirrored", mirrored);
    JSONObject points = target.createArrayObject("points");
    for (const BezierVertex& v : vertices) {
        JSONObject point = points.addArrayMember();
        point.setVec2("pos", v.pos.x, v.pos.y);
        point.setVec2("left", v.left.x, v.left.y);
        point.setVec2("right", v.right.x, v.right.y);
        point.set("mirrorAngle", v.mirrorAngle);
        point.set("mirrorPos", v.mirrorPos);
    }
    return target;
}

bool BezierSpline::fromJSON(const JSONObject& object)
{
    if (!object.isValid() || !object.hasObject("points"))
        return false;
    const JSONObject points = object.getObject("points");
    if (!points.isArray())
        return false;
    const int total = points.getChildCount();
    const int count = std::min(total, int(kMaxVertices));
    if (total > count)
        Log::error("Bezier profile: %d points, only the first %d are read", total, count);
    // Points gather here so that a refusal halfway through leaves vertices as they were.
    std::vector<BezierVertex> read;
    read.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const JSONObject point = points[unsigned(i)];
        // What a point omits falls back to these values: zero vectors and both mirror flags set.
        BezierVertex v{vec2(), vec2(), vec2(), true, true};
        if (!bezierReadJSONVec(point, "pos", v.pos) || !bezierReadJSONVec(point, "left", v.left) ||
            !bezierReadJSONVec(point, "right", v.right)) {
            Log::error("Bezier profile: point %d holds a number that is not finite", i);
            return false;
        }
        point.get("mirrorAngle", v.mirrorAngle);
        point.get("mirrorPos", v.mirrorPos);
        read.push_back(v);
    }
    // Read after the last point that could still be refused, so a false result does not change
    // this flag either.
    object.get("mirrored", mirrored);
    vertices = std::move(read);
    return true;
}

} // namespace qorv
