// The stored form of a spline: block "SplBase", then one "SplShape" per ordinary shape.

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "spline/SplineBase.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace qorv {

namespace {

// Values of a stored array field, at most `declared` of them and never more than the
// field's bytes hold; an absent field gives none.
template <class T>
std::vector<T> readSplineArray(const ReadBlock& block, Serializer::FieldLabel label, int64_t declared)
{
    std::vector<T> out;
    // The field is looked up by its label, so a reader does not depend on the order in which the
    // fields were written.
    const Serializer::FieldHeader* field = block.findField(label);
    if (!field || declared <= 0)
        return out;
    // The field's own size may promise more than a shortened block still has, so the bytes left
    // after its offset set a second limit.
    const uint64_t heldBytes = std::min<uint64_t>(field->size, block.dataHeld() - uint64_t(field->offset));
    // The division drops a partial value at the end: 10 bytes of int32_t give 2 values. Callers
    // must therefore expect fewer values than they declared.
    const uint64_t count = std::min<uint64_t>(uint64_t(declared), heldBytes / sizeof(T));
    // The size is bounded by bytes that are present, so a damaged count cannot cause a huge
    // allocation. Values are copied as raw bytes, which needs a trivially copyable T but no
    // alignment of the source.
    out.resize(size_t(count));
    if (count)
        std::memcpy(static_cast<void*>(out.data()), block.data.data + field->offset, size_t(count * sizeof(T)));
    return out;
}

// Covers the values that shape the curve; the triangle index and uv take no part. One NaN or
// infinity in any component is enough to fail.
bool splinePointIsFinite(const SplinePoint& p)
{
    for (const vec4* v : {&p.position, &p.inHandle, &p.outHandle, &p.normal})
        for (int k = 0; k < 4; ++k)
            if (!std::isfinite((*v)[k]))
                return false;
    return std::isfinite(p.radius);
}

// The symmetry frame's fields, as a placement writes them.
void writeSymmetryFrame(WriteBlock& block, const SplineSymmetry::StoredFrame& frame)
{
    // Both frames use these same labels, which is why write() puts the second frame into a block
    // of its own.
    block.write("xform", frame.xform);
    block.write("xformT", frame.translation);
    block.write("xformR", frame.rotation);
    block.write("xformS", frame.scale);
    block.write("xformP", frame.pivot);
}

void readSymmetryFrame(const ReadBlock& block, SplineSymmetry::StoredFrame& frame)
{
    block.read("xform", &frame.xform);
    // hasComponents is set only when translation, rotation and scale are all present, so a partial
    // set does not count as a usable one. The chain stops at the first missing field, leaving the
    // later ones at their present values. The pivot is read either way and does not affect the
    // flag.
    bool all = block.read("xformT", &frame.translation);
    all = all && block.read("xformR", &frame.rotation);
    all = all && block.read("xformS", &frame.scale);
    block.read("xformP", &frame.pivot);
    frame.hasComponents = all;
}

void writeSplineShapeBlock(Serializer& serializer, SplineShape& shape)
{
    WriteBlock block("SplShape", serializer);
    const uint32_t n = uint32_t(shape.points.size());
    // Only scene files store the collapsed state and the child list by index; the list by id is
    // written for every target.
    const bool scene = serializer.hint == Serializer::HintSceneFile;
    // The reader takes array lengths from these counts and then limits them by the bytes stored,
    // so each count must describe the arrays written below.
    block.write("numPts", int32_t(n));
    block.write("numTiles", int32_t(shape.tiles.size()));
    block.write("loop", shape.looped);
    block.write("fill", shape.filled);
    block.write("bool", int32_t(shape.mode));
    block.write("flipU", shape.flipU);
    block.write("vis", shape.visible);
    block.write("name", shape.name);
    block.write("uid", shape.uid);
    block.write("meshID", shape.meshID);
    block.write("symmetry", shape.symmetry);
    if (scene) {
        block.write("collapse", shape.collapsed);
        block.write("numChld", int32_t(shape.children.size()));
        if (!shape.children.empty())
            block.write("children", shape.children.data(), uint32_t(shape.children.size()));
    }
    block.write("numChld2", int32_t(shape.kidsByID.size()));
    if (!shape.kidsByID.empty())
        block.write("kidsByID", shape.kidsByID.data(), uint32_t(shape.kidsByID.size()));
    std::vector<vec4> points;
    std::vector<int32_t> tris;
    std::vector<float> rounds;
    std::vector<uint8_t> mirrors, links;
    std::vector<vec4> uvs;
    for (const SplinePoint& p : shape.points) {
        // Four vectors per point, in the order the reader expects: point i starts at index 4 * i,
        // so 3 points make 12 vectors. Changing the order or adding a vector here changes the
        // stored format.
        points.insert(points.end(), {p.position, p.inHandle, p.outHandle, p.normal});
        tris.push_back(p.triangle);
        rounds.push_back(p.radius);
        // Flags are stored as one byte each, since std::vector<bool> has no contiguous data to
        // hand to the block.
        mirrors.push_back(p.mirroredHandles ? 1 : 0);
        links.push_back(p.linkedLengths ? 1 : 0);
        uvs.push_back(p.uv);
    }
    block.write("points", points.data(), uint32_t(points.size()));
    block.write("tris", tris.data(), n);
    block.write("rounds", rounds.data(), n);
    block.write("mirrors", mirrors.data(), n);
    block.write("linkLs", links.data(), n);
    block.write("uvs", uvs.data(), n);
    std::vector<int32_t> tileTex;
    std::vector<float> tileTs;
    for (const SplineTileAssignment& tile : shape.tiles) {
        // Three integers per tile, with the position along the strip in a parallel array at the
        // same tile index.
        tileTex.insert(tileTex.end(), {tile.id.column, tile.id.row, tile.id.flags});
        tileTs.push_back(tile.t);
    }
    block.write("tileTex", tileTex.data(), uint32_t(tileTex.size()));
    block.write("tileTs", tileTs.data(), uint32_t(tileTs.size()));
    block.commit();
}

// Reads one "SplShape" block into the shape; false when the block is damaged (what
// could be read is kept and the reason is in `repair`).
bool readSplineShapeBlock(Serializer& serializer, SplineShape& shape, std::string& repair)
{
    ReadBlock block("SplShape", serializer);
    if (!block.found())
        return false;
    // A shortened block is still read as far as it goes. Damage is only noted here, so the caller
    // can keep what was recovered.
    bool intact = !block.truncated();
    if (!intact)
        repair = "a shape block was cut short";
    block.read("loop", &shape.looped);
    block.read("fill", &shape.filled);
    block.read("vis", &shape.visible);
    block.read("flipU", &shape.flipU);
    block.read("name", &shape.name);
    // Starting at 0 covers a block without an id: generateOrRegisterUID replaces 0 with a new id
    // and registers any other, and it changes the variable in place.
    uint64_t uid = 0;
    block.read("uid", &uid);
    SplineBase::generateOrRegisterUID(uid);
    shape.uid = uid;
    block.read("meshID", &shape.meshID);
    block.read("symmetry", &shape.symmetry);
    if (serializer.hint == Serializer::HintSceneFile) {
        block.read("collapse", &shape.collapsed);
        int32_t numChildren = 0;
        block.read("numChld", &numChildren);
        shape.children = readSplineArray<int32_t>(block, "children", numChildren);
    }
    int32_t mode = 0;
    // Values outside 0 to 2 name no mode, so the shape keeps its default instead of an enum value
    // that other code would not expect.
    if (block.read("bool", &mode) && mode >= 0 && mode <= 2)
        shape.mode = SplineBooleanMode(mode);
    int32_t numKids = 0;
    block.read("numChld2", &numKids);
    shape.kidsByID = readSplineArray<uint64_t>(block, "kidsByID", numKids);

    int32_t n = 0, numTiles = 0;
    block.read("numPts", &n);
    block.read("numTiles", &numTiles);
    // The shape keeps the settings read so far but gets no points. A count of zero is not damage
    // in itself, so the result depends only on what was noted before.
    if (n < 1 || n > SplineBase::kMaxStoredPoints)
        return intact;
    // The count is only believed as far as the stored points go: a block that claims
    // more points than it holds must not make the reader allocate them.
    const Serializer::FieldHeader* pointsField = block.findField("points");
    // The count is widened before multiplying by 4 so that it cannot overflow 32 bits. Dividing
    // the result by 4 counts whole points only: 10 stored vectors make 2 points. Without a points
    // field, the count is limited to one point per byte the block holds.
    const int64_t held = pointsField ? int64_t(readSplineArray<vec4>(block, "points", int64_t(n) * 4).size() / 4)
                                     : int64_t(std::min<uint32_t>(block.dataHeld(), uint32_t(n)));
    if (held < n) {
        repair = "a shape claimed more points than it stores";
        intact = false;
        n = int32_t(held);
    }
    if (numTiles > 0) {
        // Capped before the multiplication by 3 and before any reading, so the tile count follows
        // the same upper limit as the points.
        numTiles = std::min(numTiles, SplineBase::kMaxStoredPoints);
        const std::vector<int32_t> tex = readSplineArray<int32_t>(block, "tileTex", int64_t(numTiles) * 3);
        const std::vector<float> ts = readSplineArray<float>(block, "tileTs", numTiles);
        // A tile needs both its three integers and its position: 7 integers and 3 positions give
        // min(2, 3) = 2 tiles.
        const size_t count = std::min(tex.size() / 3, ts.size());
        for (size_t i = 0; i < count; ++i) {
            // Positions pick strip slots by conversion to an integer: keep them in 0..1.
            if (!std::isfinite(ts[i])) {
                repair = "a tile with no position along its strip was dropped";
                intact = false;
                continue;
            }
            // Clamping alone would let NaN through, because every comparison with it is false;
            // that is why the finite test comes first.
            shape.tiles.push_back({{tex[i * 3], tex[i * 3 + 1], tex[i * 3 + 2]}, std::clamp(ts[i], 0.0f, 1.0f)});
        }
    }
    const std::vector<vec4> pts = readSplineArray<vec4>(block, "points", int64_t(n) * 4);
    const std::vector<float> rounds = readSplineArray<float>(block, "rounds", n);
    const std::vector<int32_t> tris = readSplineArray<int32_t>(block, "tris", n);
    const std::vector<vec4> uvs = readSplineArray<vec4>(block, "uvs", n);
    const std::vector<uint8_t> mirrors = readSplineArray<uint8_t>(block, "mirrors", n);
    const std::vector<uint8_t> links = readSplineArray<uint8_t>(block, "linkLs", n);
    // By now n is no larger than what the block can back up. The arrays read above may still be
    // shorter than n, so the loop checks each of them separately.
    shape.points.resize(size_t(n));
    for (size_t i = 0; i < size_t(n); ++i) {
        SplinePoint& p = shape.points[i];
        if (i * 4 + 3 < pts.size()) {
            p.position = pts[i * 4];
            p.inHandle = pts[i * 4 + 1];
            p.outHandle = pts[i * 4 + 2];
            p.normal = pts[i * 4 + 3];
        }
        // A point beyond the stored radii gets 0, while a missing triangle, uv or mirror flag
        // leaves the point's default.
        p.radius = i < rounds.size() ? rounds[i] : 0.0f;
        if (i < tris.size())
            p.triangle = tris[i];
        if (i < uvs.size())
            p.uv = uvs[i];
        if (i < mirrors.size()) {
            p.mirroredHandles = mirrors[i] != 0;
            // When mirror flags are stored but link flags are not, lengths count as linked.
            // Without mirror flags both settings keep their defaults.
            p.linkedLengths = i < links.size() ? links[i] != 0 : true;
        }
        // Testing renderable as well makes the first bad point report the damage once; the loop
        // goes on, so the remaining points are still loaded.
        if (!splinePointIsFinite(p) && shape.renderable) {
            // Kept for the user to repair, but never drawn.
            shape.renderable = false;
            repair = "a shape with non-finite points is kept but not rendered";
            intact = false;
        }
    }
    return intact;
}

} // namespace

bool SplineBase::write(Serializer& serializer)
{
    const bool scene = serializer.hint == Serializer::HintSceneFile;
    // Scene files get top-level shapes first and child shapes after them; other targets keep index
    // order. If shape 0 is a child of shape 2, a scene stores 1, 2, 0. Instances are left out in
    // both cases.
    std::vector<int32_t> order;
    for (int32_t i = 0; i < getShapeCount(); ++i)
        if (!shapeIsInstance(i) && (!scene || getShapeParent(i) < 0))
            order.push_back(i);
    if (scene)
        for (int32_t i = 0; i < getShapeCount(); ++i)
            if (!shapeIsInstance(i) && getShapeParent(i) >= 0)
                order.push_back(i);

    // The order of blocks is part of the format: "SplBase", "moresym", then the shapes. read()
    // tests for each block exactly where it must stand, so a block in between would end the
    // reading early.
    WriteBlock base("SplBase", serializer);
    base.write("width", width);
    // This is the number of shape blocks that follow, which is less than getShapeCount() when
    // there are instances.
    base.write("numShape", int32_t(order.size()));
    base.write("mode", int32_t(renderMode));
    const SplineSymmetry& sym = symmetrySettings;
    base.write("hasSym", true);
    base.write("symEnabl", sym.enabled);
    base.write("symType", sym.type);
    base.write("symCount", sym.radialCount);
    // Announces the "moresym" block; read() skips that block unless this field is true.
    base.write("twoSyms", true);
    writeSymmetryFrame(base, sym.frames[0]);
    base.write("axisprst", sym.frames[0].axisPreset);
    base.write("objectID", sym.objectID);
    base.write("rootCnt", int32_t(rootKids.size()));
    if (!rootKids.empty())
        base.write("rootKids", rootKids.data(), uint32_t(rootKids.size()));
    if (!base.commit())
        return false;
    WriteBlock more("moresym", serializer);
    writeSymmetryFrame(more, sym.frames[1]);
    more.write("axisprst", sym.frames[1].axisPreset);
    if (!more.commit())
        return false;
    for (int32_t i : order) {
        SplineShape& shape = shapes[size_t(i)];
        if (scene) {
            // The index list is derived from kidsByID just before writing, so changes made to it
            // elsewhere are lost here. An id that names no shape gives a negative index, which the
            // reader passes over.
            shape.children.clear();
            for (uint64_t kid : shape.kidsByID)
                shape.children.push_back(findShapeFromUID(kid));
        }
        writeSplineShapeBlock(serializer, shape);
    }
    return true;
}

bool SplineBase::read(Serializer& serializer)
{
    int32_t numShape = 0;
    bool rootKidsRead = false;
    bool twoSyms = false;
    // Looked for only where it must stand, so a spline without its block leaves the
    // blocks of whatever follows in place.
    if (!serializer.nextBlockIs("SplBase")) {
        Log::warn("Spline block missing: the spline is left empty");
        return false;
    }
    {
        // The block object lives only in this inner scope, so it is gone before the next block is
        // looked for.
        ReadBlock base("SplBase", serializer);
        if (!base.found())
            return false;
        base.read("width", &width);
        // The finite test is needed beside the comparison, since NaN is not <= 0 and would pass.
        // Either failure falls back to 0.05.
        if (!std::isfinite(width) || width <= 0.0f)
            width = 0.05f;
        int32_t mode = 0;
        if (base.read("mode", &mode) && mode >= 0 && mode <= 2)
            renderMode = SplineRenderMode(mode);
        base.read("numShape", &numShape);
        SplineSymmetry& sym = symmetrySettings;
        base.read("symEnabl", &sym.enabled);
        // Read into a local that starts at the current type, so a value outside 0 and 1 is dropped
        // and leaves the setting alone.
        int32_t type = sym.type;
        if (base.read("symType", &type) && type >= 0 && type < 2)
            sym.type = type;
        base.read("symCount", &sym.radialCount);
        base.read("twoSyms", &twoSyms);
        readSymmetryFrame(base, sym.frames[0]);
        base.read("axisprst", &sym.frames[0].axisPreset);
        base.read("objectID", &sym.objectID);
        int32_t rootCount = 0;
        base.read("rootCnt", &rootCount);
        // The flag records that the stored list decides the order of top-level shapes. With a
        // count of 0 it stays false, and the list is built again from the shapes further down.
        if (rootCount > 0) {
            rootKids = readSplineArray<uint64_t>(base, "rootKids", rootCount);
            rootKidsRead = true;
        }
    }
    if (twoSyms && serializer.nextBlockIs("moresym")) {
        ReadBlock more("moresym", serializer);
        readSymmetryFrame(more, symmetrySettings.frames[1]);
        more.read("axisprst", &symmetrySettings.frames[1].axisPreset);
    }
    // Holds a single reason: a later problem overwrites an earlier one, so the log names the last
    // one found.
    std::string repair;
    bool intact = true;
    // The count is believed only as far as shape blocks follow, so a damaged count can
    // neither make empty shapes nor swallow the blocks of whatever comes after.
    for (int32_t i = 0; i < numShape && serializer.nextBlockIs("SplShape"); ++i) {
        SplineShape& shape = addShape();
        // addShape() lists the new shape at the end of rootKids under the id it had before
        // reading. That entry is taken off at once, so only the stored list remains and no
        // outdated id stays in it.
        rootKids.pop_back();
        if (!readSplineShapeBlock(serializer, shape, repair))
            intact = false;
    }
    if (numShape > 0 && getShapeCount() < numShape && repair.empty())
        repair = "fewer shape blocks than the spline's count";
    // Ids name shapes in every hierarchy list: a repeated id gets a fresh one, so each
    // list entry names one shape (the first keeps the id and its place).
    std::unordered_set<uint64_t> seenIds;
    for (SplineShape& shape : shapes)
        if (!seenIds.insert(shape.uid).second) {
            // Zero asks generateOrRegisterUID for a new id. The new id is added to the set as
            // well, so a later shape that stores the same value is also caught.
            shape.uid = 0;
            generateOrRegisterUID(shape.uid);
            seenIds.insert(shape.uid);
            repair = "a repeated shape id was replaced";
            intact = false;
        }
    if (serializer.hint == Serializer::HintSceneFile) {
        if (!rootKidsRead)
            rootKids.clear();
        // Legacy child lists by index become lists by id.
        for (SplineShape& shape : shapes) {
            // A list by id takes priority; the index list is used only for shapes that have no ids
            // stored.
            if (!shape.kidsByID.empty() || shape.children.empty())
                continue;
            for (int32_t child : shape.children) {
                if (!shapeExists(child))
                    continue;
                SplineShape& kid = shapes[size_t(child)];
                // Ids here are kept at multiples of 100. With baseCount at 500, a child with id
                // 307 becomes 600, while 300 stays. The change must come before the id is added to
                // the parent's list. A child met again under another parent already has a multiple
                // of 100, so the id listed first remains valid.
                if (kid.uid % 100 != 0) {
                    baseCount += 100;
                    kid.uid = baseCount;
                }
                shape.kidsByID.push_back(kid.uid);
            }
        }
        // Runs after the index lists are converted, so those entries are checked too, and before
        // the root list is handled, which relies on correct parents.
        repairHierarchyAfterRead();
        if (rootKidsRead) {
            // Listed once each, and only shapes that exist and have no parent.
            std::unordered_set<uint64_t> listed;
            rootKids.erase(std::remove_if(rootKids.begin(), rootKids.end(),
                                          [&](uint64_t uid) {
                                              // The insertion into the set comes last in the
                                              // condition, so only ids that passed the other tests
                                              // count as listed. The survivors keep their stored
                                              // order.
                                              const int32_t s = findShapeFromUID(uid);
                                              return s < 0 || getShapeParent(s) >= 0 || !listed.insert(uid).second;
                                          }),
                           rootKids.end());
        }
        for (int32_t i = 0; i < getShapeCount(); ++i) {
            if (getShapeParent(i) >= 0)
                continue;
            SplineShape& shape = shapes[size_t(i)];
            // Without a stored root list, top-level ids are brought to multiples of 100 as well.
            // No child list names a shape that has no parent, so changing its id here breaks no
            // reference.
            if (!rootKidsRead && shape.uid % 100 != 0) {
                baseCount += 100;
                shape.uid = baseCount;
            }
            // Every top-level shape is listed once, so none drops out of the drawing.
            if (std::find(rootKids.begin(), rootKids.end(), shape.uid) == rootKids.end())
                rootKids.push_back(shape.uid);
        }
    }
    // A repair is logged but still counts as success; false is returned only when the opening
    // block is absent.
    if (!intact || !repair.empty())
        Log::warn("Spline of %d shapes read with a repair: %s", getShapeCount(), repair.c_str());
    // Called once the ids, child lists and root list have settled, so whatever reacts to the
    // change sees the final hierarchy.
    shapesChanged();
    return true;
}

// Works in two passes: first every shape is left with at most one parent, then loops are cut. The
// second pass needs the first, because a walk upwards is only well defined with a single parent.
// Ids must already be unique, which read() sees to beforehand.
void SplineBase::repairHierarchyAfterRead()
{
    // Child ids that name no shape, name the parent itself, repeat, or give a shape a
    // second parent are dropped: each shape keeps its first parent in index order.
    std::unordered_set<uint64_t> hasParent;
    // One set serves all shapes: if shapes 0 and 1 both list shape 2, shape 0 keeps it. The
    // insertion is tested last, so a rejected entry does not claim the child.
    for (SplineShape& shape : shapes) {
        std::vector<uint64_t> kept;
        for (uint64_t kid : shape.kidsByID)
            if (kid != shape.uid && findShapeFromUID(kid) >= 0 && hasParent.insert(kid).second)
                kept.push_back(kid);
        shape.kidsByID.swap(kept);
    }
    // Cycles: walk up from each shape; a walk that comes back to where it started cuts
    // that shape loose from its parent, which makes it a top-level shape.
    std::unordered_map<uint64_t, int32_t> parentOf;
    // Each child appears in just one list by now, so no entry of the map overwrites another.
    for (int32_t i = 0; i < getShapeCount(); ++i)
        for (uint64_t kid : shapes[size_t(i)].kidsByID)
            parentOf[kid] = i;
    for (int32_t i = 0; i < getShapeCount(); ++i) {
        const uint64_t uid = shapes[size_t(i)].uid;
        // Suppose shapes 0 and 1 are each other's parent. The walk from 0 reaches 1 and then 0
        // again, so 0 is cut from 1. The walk from 1 then goes up to 0 and ends, leaving 1 as a
        // child of 0.
        std::unordered_set<int32_t> visited{i};
        auto up = parentOf.find(uid);
        while (up != parentOf.end()) {
            const int32_t parent = up->second;
            // The second test catches a loop higher up that does not pass through i; without it
            // the walk would not end. In that case too, i is cut from its direct parent.
            if (parent == i || !visited.insert(parent).second) {
                const int32_t direct = parentOf[uid];
                std::vector<uint64_t>& kids = shapes[size_t(direct)].kidsByID;
                kids.erase(std::remove(kids.begin(), kids.end(), uid), kids.end());
                // The map has to lose the link together with the child list, or later walks would
                // still follow it. Erasing can invalidate the iterator, so the loop is left right
                // after.
                parentOf.erase(uid);
                break;
            }
            up = parentOf.find(shapes[size_t(parent)].uid);
        }
    }
    for (SplineShape& shape : shapes) {
        // Cached parents may describe the lists as they were before the repair, so they are reset
        // before read() asks for parents again.
        shape.parentCache = -1;
        shape.parentSlotCache = 0;
    }
}

} // namespace qorv
