/*
 * Flattens an archive's object tree into a vector of nodes, tags them by schema and answers
 * transform and sample-time questions by node index. build() walks the tree, calls classify() on
 * the nodes below the top and then merges their time ranges. The queries read mNodes, so they find
 * nothing until a build has filled it. classify() leaves the mesh and transform readers open in
 * their nodes, and localTransform() and tweenSampleTimes() go through those readers, which is why
 * the archive has to stay alive. worldTransform() composes localTransform() results up the parent
 * indices.
 */
#include "io/alembic/AbcNodeTable.h"

#include "io/alembic/AbcMatrix.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qorv::abc {

namespace {


// First and last sample times of a property, when it has samples.
bool sampleRange(const Archive& archive, const PropertyHeader* header, float& start, float& end) {
    // On false, start and end keep what the caller had, so a node without samples stays at −1/−1
    // and build() leaves it out of the animated range.
    if (!header || header->numSamples == 0)
        return false;
    const TimeSampling& sampling = archive.timeSampling(header->timeSamplingIndex);
    start = float(sampling.sampleTime(0));
    end = float(sampling.sampleTime(header->numSamples - 1));
    return true;
}

// The first property with samples in a schema compound, for schemas read no further.
const PropertyHeader* firstSampled(const CompoundProperty& compound) {
    for (const PropertyHeader& header : compound.headers())
        if (header.type != PropertyType::Compound && header.numSamples > 0)
            return &header;
    return nullptr;
}

}  // namespace

// Expects node.object to be set and the flags and times to be at their defaults. A node whose data
// can't be opened keeps those defaults, so summary() counts it as unknown.
void NodeTable::classify(Node& node) const {
    const MetaData& meta = node.object.header().metaData;
    Archive& archive = *node.object.archive();
    if (isPolyMesh(meta) || isSubD(meta)) {
        if (!node.mesh.open(node.object))
            return;
        const PropertyHeader* positions = node.mesh.geom().find("P");
        // A mesh without a position sample gets no kind flag, although its reader stays open.
        const bool sampled = positions && positions->numSamples > 0;
        (isPolyMesh(meta) ? node.isPolyMesh : node.isSubD) = sampled;
        // A polygon mesh with constant points and topology keeps its −1/−1 times, while a
        // subdivision surface gets its range even when nothing in it changes.
        if (sampled && (isSubD(meta) || node.mesh.topologyVariance() != TopologyVariance::Constant))
            sampleRange(archive, positions, node.startTime, node.endTime);
    } else if (isFaceSet(meta)) {
        node.isFaceSet = node.object.properties().compound(".faceset").valid();
    } else if (isXform(meta)) {
        if (!node.xform.open(node.object))
            return;
        node.isXform = true;
        // find() gives null for a transform stored without .vals; sampleRange() accepts that and
        // the times stay unset.
        sampleRange(archive, node.object.properties().compound(".xform").find(".vals"), node.startTime, node.endTime);
    } else if (isCamera(meta) || isLight(meta) || isCurves(meta)) {
        const CompoundProperty geom = node.object.properties().compound(".geom");
        if (!geom.valid())
            return;
        node.isCamera = isCamera(meta);
        node.isLight = isLight(meta);
        node.isCurves = isCurves(meta);
        // Curves are timed by their points. For cameras and lights, the first property with
        // samples stands for the whole object.
        sampleRange(archive, node.isCurves ? geom.find("P") : firstSampled(geom), node.startTime, node.endTime);
    } else {
        node.startTime = node.endTime = 0.0f;
    }
}

bool NodeTable::build(Archive& archive) {
    mNodes.clear();
    mTruncated = false;
    Object top = archive.top();
    if (!top.valid())
        return false;
    // Depth first with an explicit stack of (object, parent's node index).
    std::vector<std::pair<Object, uint32_t>> stack;
    stack.emplace_back(std::move(top), 0);
    while (!stack.empty()) {
        // Tested before a pop, so truncated means that entries were still waiting on the stack
        // when the table was full.
        if (mNodes.size() >= kMaxNodes) {
            mTruncated = true;
            break;
        }
        auto [object, parent] = std::move(stack.back());
        stack.pop_back();
        // Skipped before an index is given out, so node indices have no gaps, and the children
        // below are never pushed.
        if (!object.valid())
            continue;
        const uint32_t index = uint32_t(mNodes.size());
        Node node;
        node.nodeIndex = index;
        node.parentIndex = index == 0 ? 0 : parent;
        // Children go on the stack while object is still whole, before the move below. The stack
        // returns the last one first: a top with A and B gives B as node 1 and A after B's
        // subtree.
        for (size_t c = 0; c < object.childCount(); ++c)
            stack.emplace_back(object.child(c), index);
        node.object = std::move(object);
        if (index > 0) {
            node.name = node.object.header().name;
            // The parent is already in mNodes, because its children are popped only after it was
            // appended.
            mNodes[parent].children.push_back(index);
            classify(node);
        }
        mNodes.push_back(std::move(node));
    }
    // The animated range: nodes whose times differ.
    float start = 0, end = 0;
    bool any = false;
    for (const Node& node : mNodes) {
        if (node.startTime == node.endTime)
            continue;
        // The first animated node sets both ends, so the zeros above never enter the union: ranges
        // 2–5 and 4–9 give start 2 and length 7.
        start = any ? std::min(start, node.startTime) : node.startTime;
        end = any ? std::max(end, node.endTime) : node.endTime;
        any = true;
    }
    mAnimationStart = any ? start : -1.0f;
    mAnimationLength = any ? end - start : 0.0f;
    return true;
}

std::vector<std::string> NodeTable::summary() const {
    // The top object is never classified, so a built table has at least one unknown.
    int meshes = 0, faceSets = 0, xforms = 0, cameras = 0, lights = 0, subDs = 0, curves = 0, unknown = 0;
    for (const Node& n : mNodes) {
        if (n.isPolyMesh)
            ++meshes;
        else if (n.isFaceSet)
            ++faceSets;
        else if (n.isXform)
            ++xforms;
        else if (n.isCamera)
            ++cameras;
        else if (n.isLight)
            ++lights;
        else if (n.isSubD)
            ++subDs;
        else if (n.isCurves)
            ++curves;
        else
            ++unknown;
    }
    std::vector<std::string> lines{"Loaded " + std::to_string(mNodes.size()) + " objects total:"};
    const std::pair<int, const char*> kinds[] = {{meshes, "meshes"},          {xforms, "xform nodes"},
                                                 {lights, "lights"},          {cameras, "cameras"},
                                                 {subDs, "subdiv objects"}, {curves, "curves"},
                                                 {faceSets, "facesets"},     {unknown, "unknown"}};
    for (const auto& [count, text] : kinds)
        if (count != 0)
            lines.push_back(std::to_string(count) + " " + text);
    return lines;
}

bool NodeTable::localTransform(uint32_t index, double time, double matrix[16], bool& inherits) const {
    if (index >= mNodes.size() || !mNodes[index].xform.valid())
        return false;
    const Xform& xform = mNodes[index].xform;
    uint32_t sample = 0;
    const uint32_t n = xform.numSamples();
    if (!xform.isConstant() && n >= 1) {
        const TimeSampling& sampling = xform.timeSampling();
        const float t0 = float(sampling.sampleTime(0));
        const float tn = float(sampling.sampleTime(n - 1));
        // With samples at 0 to 5 s, time 6 becomes 1, and 12 becomes 7, which is still past the
        // end and so picks the last sample.
        const double wrapped = tn < time ? time - tn : time;  // one wrap only
        sample = sampling.nearIndex(std::max(double(t0), wrapped), n);
    }
    std::string error;
    bool sampleInherits = true;
    if (!xform.readSample(sample, matrix, sampleInherits, error))
        return false;
    // Written only on success; worldTransform() relies on this for nodes without a transform.
    inherits = sampleInherits;
    return true;
}

bool NodeTable::worldTransform(uint32_t index, double time, double matrix[16]) const {
    matrixIdentity(matrix);
    if (index >= mNodes.size())
        return false;
    bool inherits = true;
    // A false result needs no handling: matrix is still the identity and inherits still true, so a
    // node without a transform passes its parent's through.
    localTransform(index, time, matrix, inherits);
    // Parents come before their children in the table, so this walk ends at node 0.
    uint32_t current = index;
    while (inherits && mNodes[current].parentIndex != current) {
        current = mNodes[current].parentIndex;
        double parent[16];
        matrixIdentity(parent);
        inherits = true;
        localTransform(current, time, parent, inherits);
        // For row vectors the child's matrix stands on the left: local (0, 2, 0) times parent (3,
        // 0, 0) gives (3, 2, 0). The output is also the left operand, so matrixMultiply() must
        // allow that.
        matrixMultiply(matrix, parent, matrix);
    }
    return true;
}

bool NodeTable::tweenSampleTimes(uint32_t index, double time, float& before, float& after) const {
    // Set first, so callers get the time itself in both when the result is false.
    before = after = float(time);
    if (index >= mNodes.size())
        return false;
    const Node& node = mNodes[index];
    const TimeSampling* sampling = nullptr;
    uint32_t count = 0;
    if (node.mesh.valid()) {
        sampling = &node.mesh.timeSampling();
        count = node.mesh.numSamples();
    } else if (node.xform.valid()) {
        sampling = &node.xform.timeSampling();
        count = node.xform.numSamples();
    }
    if (!sampling || count == 0)
        return false;
    // The nearest sample may lie after the time: with samples 1 s apart from 0, time 2.7 gives
    // sample 3, which the next step turns back to 2.
    uint32_t k = sampling->nearIndex(time, count);
    // The sample at or before the time; before the first sample, the first.
    if (float(sampling->sampleTime(k)) > float(time) && k > 0)
        --k;
    before = float(sampling->sampleTime(k));
    // With a single sample, k + 1 is out of range and both times are that sample's.
    after = float(sampling->sampleTime(k + 1 < count ? k + 1 : 0));
    return true;
}

}  // namespace qorv::abc
