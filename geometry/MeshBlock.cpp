/*
 * Stores a mesh as a fixed sequence of tagged blocks, rebuilds it from them, or steps over it. The
 * description block comes first and steers everything after it: its counts size the arrays and its
 * flags tell which blocks to expect. Writing, reading and skipping walk the same sequence, so a
 * change to the order or to the condition for a block must be made in all three. Reading refuses a
 * mesh whose geometry is inconsistent, while a bad polygon group table only costs the groups.
 * Failures are logged where they are found and passed up as false or null.
 */
#include "geometry/MeshBlock.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/Stream.h"
#include "geometry/Mesh.h"

#include <cstring>
#include <vector>

namespace qorv {

namespace {

// Written as the attribute count and also the count assumed by StoredDesc before a description is
// read.
constexpr uint8_t kStoredSlots = (uint8_t)Mesh::kAttribSlots;

// Yields 0 without a stream or when the position is past the end. A negative difference must not
// get out, since callers cast the result to uint64_t and would see a huge amount of room.
int64_t bytesLeftIn(const Serializer& serializer)
{
    const Stream* stream = serializer.stream;
    if (!stream)
        return 0;
    const int64_t left = stream->length() - stream->getPosition();
    return left > 0 ? left : 0;
}

// Reads exactly `size` bytes of the current raw block into destination.
bool readRawBytes(Serializer& serializer, void* destination, uint64_t size)
{
    // An empty array succeeds without touching the stream or the destination, which may then be
    // null.
    if (size == 0)
        return true;
    return serializer.stream->read(destination, (int64_t)size) == (int64_t)size;
}

bool skipRawBytes(Serializer& serializer, uint64_t size)
{
    return size == 0 || serializer.stream->seek((int64_t)size);
}

bool writeRaw(Serializer& serializer, Serializer::FieldLabel label, const void* data, uint64_t size,
              uint64_t* chunkKey)
{
    // The chunk key is handed on only for undo snapshots, where unchanged arrays are shared; under
    // other hints the block is written without one.
    const bool history = serializer.hint == Serializer::HintUndoHistory;
    return WriteRawBlock::writeWhole(label, serializer, data, size, history ? chunkKey : nullptr);
}

// Holds the description while it is checked, before any mesh exists. The field reads in readDesc
// go unchecked, so the initial values here describe an empty mesh with the usual number of
// attribute blocks.
struct StoredDesc {
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t wireframeIndexCount = 0;
    uint8_t dynamic = 0;
    uint8_t polyGroups = 0;
    uint8_t attribCount = kStoredSlots;
};

// Shared by readMesh and skipMesh; `who` puts the calling method's name into the log. It checks
// only that the block is there and whole, and leaves judging the counts to the caller.
bool readDesc(Serializer& serializer, StoredDesc& desc, const char* who)
{
    if (!serializer.nextBlockIs("Desc")) {
        Log::error("%s - no mesh description block", who);
        return false;
    }
    ReadBlock block("Desc", serializer);
    if (!block.found() || block.truncated()) {
        Log::error("%s - mesh description block is cut short", who);
        return false;
    }
    block.read("vcount", &desc.vertexCount);
    block.read("icount", &desc.indexCount);
    block.read("wcount", &desc.wireframeIndexCount);
    block.read("dynamic", &desc.dynamic);
    block.read("pgroups", &desc.polyGroups);
    block.read("acount", &desc.attribCount);
    return true;
}

} // namespace

bool MeshBlock::writeMesh(Serializer& serializer, Mesh* mesh)
{
    if (!mesh) {
        Log::error("MeshBlock::writeMesh - no mesh");
        return false;
    }
    bool ok = true;
    {
        WriteBlock desc("Desc", serializer);
        desc.write("vcount", mesh->vertexCount);
        desc.write("icount", mesh->indexCount);
        desc.write("wcount", mesh->wireframeIndexCount);
        desc.write("dynamic", (uint8_t)(mesh->dynamic ? 1 : 0));
        // Must agree with the test that writes the group blocks further down, because the reader
        // looks for them only when this flag is set.
        desc.write("pgroups", (uint8_t)(mesh->polyGroups.empty() ? 0 : 1));
        desc.write("acount", kStoredSlots);
        // The call stands left of `&& ok` here and below, so it runs even after an earlier
        // failure. Swapping the operands would leave out blocks once one write has failed.
        ok = desc.commit() && ok;
    }
    for (uint8_t slot = 0; slot < kStoredSlots; ++slot) {
        // A slot whose array is missing is stored as absent, whatever its count says.
        const uint8_t comps = mesh->attribs[slot] ? mesh->attribComponents[slot] : 0;
        WriteBlock attrib("Attrib", serializer);
        attrib.write("id", slot);
        attrib.write("comps", comps);
        ok = attrib.commit() && ok;
        // The reader derives from the same two values whether raw data follows, so both sides must
        // use the same condition. 24 vertices with 3 components give 4 * 24 * 3 = 288 bytes.
        if (comps && mesh->vertexCount)
            ok = writeRaw(serializer, "AttrDat", mesh->attribs[slot], 4ull * mesh->vertexCount * comps,
                          &mesh->attribChunkKeys[slot]) &&
                 ok;
    }
    {
        WriteBlock block("Indices", serializer);
        ok = block.commit() && ok;
        ok = writeRaw(serializer, "IndDat", mesh->indices, mesh->indices ? 4ull * mesh->indexCount : 0,
                      &mesh->indicesChunkKey) &&
             ok;
    }
    {
        WriteBlock block("Wframe", serializer);
        ok = block.commit() && ok;
        ok = writeRaw(serializer, "WFrDat", mesh->wireframeIndices,
                      mesh->wireframeIndices ? 4ull * mesh->wireframeIndexCount : 0, &mesh->wireframeChunkKey) &&
             ok;
    }
    if (!mesh->polyGroups.empty()) {
        WriteBlock block("PGroups", serializer);
        block.write("groupCnt", (uint32_t)mesh->polyGroups.size());
        // The width in 32-bit words of one group. The array is stored as it lies in memory, so
        // PolyGroup has to remain two words, first index and then triangle count, for the reader
        // to take it apart correctly.
        block.write("valueCnt", (uint32_t)2);
        ok = block.commit() && ok;
        ok = writeRaw(serializer, "PGrpData", mesh->polyGroups.data,
                      sizeof(Mesh::PolyGroup) * mesh->polyGroups.size(), &mesh->polyGroupsChunkKey) &&
             ok;
    }
    if (!ok)
        Log::error("MeshBlock::writeMesh - the mesh was not stored completely");
    return ok;
}

namespace {

// Reads one index array ("Indices"/"IndDat" or "Wframe"/"WFrDat") into the
// mesh's array of `count` entries and checks every index against the vertices.
// The values may also stand inline, as the head block's "data" field. With no
// data at all the array is zeros, announced by `missing`.
bool readIndexBlock(Serializer& serializer, Serializer::FieldLabel head, Serializer::FieldLabel raw,
                    uint32_t* destination, uint32_t count, uint32_t vertexCount, const char* missing)
{
    if (!serializer.nextBlockIs(head)) {
        Log::error("MeshBlock::readMesh - block '%s' is missing", head.toString().c_str());
        return false;
    }
    bool inline_ = false;
    {
        ReadBlock block(head, serializer);
        // An empty array never counts as inline, and a failed inline read falls through to the raw
        // block.
        inline_ = count && block.findField("data") && block.read("data", destination, count);
    }
    if (!inline_ && serializer.nextBlockIs(raw)) {
        ReadRawBlock data(raw, serializer);
        // The size must match exactly, and 0 is right for an empty array. The 64-bit product
        // matters: 2^30 entries need 2^32 bytes, which would wrap to 0 in 32 bits.
        if (!data.found || data.size != 4ull * count) {
            Log::error("MeshBlock::readMesh - block '%s' holds %llu bytes, expected %llu", raw.toString().c_str(),
                       (unsigned long long)data.size, 4ull * count);
            return false;
        }
        if (!readRawBytes(serializer, destination, data.size)) {
            Log::error("MeshBlock::readMesh - block '%s' is cut short", raw.toString().c_str());
            return false;
        }
    } else if (!inline_ && count) {
        Log::warn("%s", missing);
        std::memset(destination, 0, 4ull * count);
    }
    // Runs over the values whichever way they arrived, including the zero fill. A mesh with
    // indices but no vertices is therefore refused even when its index data is absent, as 0 is not
    // below 0.
    for (uint32_t i = 0; i < count; ++i) {
        if (destination[i] >= vertexCount) {
            Log::error("MeshBlock::readMesh - index %u at position %u of '%s' is not below the vertex count %u",
                       destination[i], i, raw.toString().c_str(), vertexCount);
            return false;
        }
    }
    return true;
}

// Returns nothing because groups are optional: on a problem it logs or gives up, and the mesh
// simply keeps no groups.
void readPolyGroups(Serializer& serializer, Mesh& mesh)
{
    if (!serializer.nextBlockIs("PGroups")) {
        Log::error("MeshBlock::readMesh error loading polygon groups from PGrpData");
        return;
    }
    uint32_t groupCount = 0;
    uint32_t valueCount = 0;
    {
        ReadBlock block("PGroups", serializer);
        block.read("groupCnt", &groupCount);
        block.read("valueCnt", &valueCount);
    }
    // Groups of another width than two words: the first two words of each are
    // the pair, and with fewer than two there are no groups.
    if (valueCount != 2)
        Log::error("incompatible/outdated poly group data");
    if (!serializer.nextBlockIs("PGrpData")) {
        Log::error("MeshBlock::readMesh error loading polygon groups from PGrpData");
        return;
    }
    ReadRawBlock data("PGrpData", serializer);
    if (!data.found)
        return;
    // Compared by division: the product of two stored counts can wrap past 64 bits.
    if (valueCount < 2 || data.size % (4ull * valueCount) != 0 || data.size / (4ull * valueCount) != groupCount ||
        data.size > (uint64_t)bytesLeftIn(serializer)) {
        if (valueCount >= 2)
            Log::error("MeshBlock::readMesh error loading polygon groups from PGrpData");
        // Steps over the unusable table so that the stream moves on to whatever follows the mesh.
        skipRawBytes(serializer, data.size);
        return;
    }
    // No groups: nothing to read, and the stored width sizes nothing.
    if (groupCount == 0)
        return;
    Array<Mesh::PolyGroup> groups;
    groups.resize(groupCount);
    // Holds one whole stored group, so that the words beyond the first two are consumed and the
    // next group starts at the right place.
    std::vector<uint32_t> words(valueCount);
    for (uint32_t g = 0; g < groupCount; ++g) {
        if (!readRawBytes(serializer, words.data(), 4ull * valueCount)) {
            Log::error("MeshBlock::readMesh error loading polygon groups from PGrpData");
            return;
        }
        groups[g] = {words[0], words[1]};
    }
    // Groups are a layer of information over the triangles: a group outside
    // the index array would send the adjacency code past the end, so such a
    // table is dropped and the geometry kept.
    for (const Mesh::PolyGroup& group : groups) {
        // Computed in 64 bits, since 3 * 0x55555556 would wrap to 2 and pass. With 36 indices,
        // group (30, 2) ends at 36 and fits, while (33, 2) ends at 39 and drops the table.
        const uint64_t end = (uint64_t)group.firstIndex + 3ull * group.triangleCount;
        if (group.firstIndex % 3 != 0 || end > mesh.indexCount) {
            Log::error("MeshBlock::readMesh - polygon group (%u, %u) lies outside the %u indices; groups dropped",
                       group.firstIndex, group.triangleCount, mesh.indexCount);
            return;
        }
    }
    // Handed over only after every group has passed, so the mesh never holds part of a table.
    mesh.polyGroups = std::move(groups);
    mesh.polyGroupsChunkKey = 0;
}

} // namespace

SmartReference<Mesh> MeshBlock::readMesh(Serializer& serializer)
{
    const char* who = "MeshBlock::readMesh";
    StoredDesc stored;
    if (!readDesc(serializer, stored, who))
        return nullptr;
    if (stored.indexCount % 3 != 0 || stored.wireframeIndexCount % 2 != 0) {
        Log::error("%s - %u triangle indices or %u wireframe indices do not make whole triangles and lines", who,
                   stored.indexCount, stored.wireframeIndexCount);
        return nullptr;
    }
    // Every counted array is stored in full further on: a count the stream
    // cannot hold is a damaged description, refused before anything is allocated.
    const uint64_t needed =
        4ull * ((uint64_t)stored.indexCount + stored.wireframeIndexCount + 3ull * stored.vertexCount);
    if (needed > (uint64_t)bytesLeftIn(serializer)) {
        Log::error("%s - the description claims %u vertices and %u indices but only %lld bytes follow", who,
                   stored.vertexCount, stored.indexCount, (long long)bytesLeftIn(serializer));
        return nullptr;
    }

    SmartReference<Mesh> mesh = new Mesh(
        MeshDesc{stored.indexCount, stored.vertexCount, stored.wireframeIndexCount, stored.dynamic != 0});
    // A null array is an error only when its count is not zero.
    if ((stored.indexCount && !mesh->indices) || (stored.wireframeIndexCount && !mesh->wireframeIndices)) {
        Log::error("%s - out of memory for %u indices", who, stored.indexCount);
        return nullptr;
    }

    // Marks the slots already filled, so that a repeated id is refused instead of overwriting the
    // earlier array.
    bool seen[Mesh::kAttribSlots] = {};
    for (uint32_t a = 0; a < stored.attribCount; ++a) {
        if (!serializer.nextBlockIs("Attrib")) {
            Log::error("%s - attribute block %u of %u is missing", who, a, (unsigned)stored.attribCount);
            return nullptr;
        }
        uint8_t id = 0;
        uint8_t comps = 0;
        {
            ReadBlock block("Attrib", serializer);
            block.read("id", &id);
            block.read("comps", &comps);
            // The values may stand inline as the block's "data" field.
            if (comps && stored.vertexCount && id < Mesh::kAttribSlots && block.findField("data")) {
                if (seen[id]) {
                    Log::error("%s - attribute slot %u is stored twice", who, (unsigned)id);
                    return nullptr;
                }
                float* values = mesh->allocAttrib(id, comps);
                if (values && block.read("data", values, stored.vertexCount * (uint32_t)comps)) {
                    seen[id] = true;
                    // The inline values were the slot's data, so the search for a raw block below
                    // must be passed over.
                    continue;
                }
                // Removes the slot that could not be filled; the raw block gets its chance next.
                mesh->deleteAttrib(id);
            }
        }
        // Mirrors the writer's condition: an absent slot or a mesh without vertices has no raw
        // block to look for.
        if (comps == 0 || stored.vertexCount == 0)
            continue;
        if (!serializer.nextBlockIs("AttrDat")) {
            Log::error("%s - data of attribute slot %u is missing", who, (unsigned)id);
            return nullptr;
        }
        ReadRawBlock data("AttrDat", serializer);
        const uint64_t expected = 4ull * stored.vertexCount * comps;
        if (!data.found || data.size != expected) {
            Log::error("%s - attribute slot %u holds %llu bytes, expected %llu", who, (unsigned)id,
                       (unsigned long long)data.size, (unsigned long long)expected);
            return nullptr;
        }
        // The data of an unknown slot still has to be stepped over, or the next attribute block
        // would not be found.
        if (id >= Mesh::kAttribSlots) {
            if (!skipRawBytes(serializer, data.size)) {
                Log::error("%s - attribute slot %u is cut short", who, (unsigned)id);
                return nullptr;
            }
            continue;
        }
        if (seen[id]) {
            Log::error("%s - attribute slot %u is stored twice", who, (unsigned)id);
            return nullptr;
        }
        seen[id] = true;
        float* values = mesh->allocAttrib(id, comps);
        if (!values || !readRawBytes(serializer, values, data.size)) {
            Log::error("%s - attribute slot %u is cut short", who, (unsigned)id);
            return nullptr;
        }
    }
    // Also catches a position slot that was stored as absent, since its component count is not 3
    // either. A mesh without vertices is exempt.
    if (stored.vertexCount && mesh->attribComponents[Mesh::AttribPosition] != 3) {
        Log::error("%s - positions have %u components, expected 3", who,
                   (unsigned)mesh->attribComponents[Mesh::AttribPosition]);
        return nullptr;
    }

    // Indices are checked against the vertex count, and the two arrays must be read in the order
    // they were written. The `||` stops at the first failure, so the wireframe blocks are not
    // searched for from a wrong position.
    if (!readIndexBlock(serializer, "Indices", "IndDat", mesh->indices, mesh->indexCount, mesh->vertexCount,
                        "Missing index data for mesh") ||
        !readIndexBlock(serializer, "Wframe", "WFrDat", mesh->wireframeIndices, mesh->wireframeIndexCount,
                        mesh->vertexCount, "Missing wireframe index data for mesh"))
        return nullptr;
    // The keys link arrays to chunks of the undo history, so arrays just filled from a stream
    // start without one.
    mesh->indicesChunkKey = 0;
    mesh->wireframeChunkKey = 0;

    // The outcome is not examined: the geometry has already passed its checks and is returned with
    // or without groups.
    if (stored.polyGroups)
        readPolyGroups(serializer, *mesh);
    return mesh;
}

// Follows the block sequence by labels and stored sizes alone. Index values, component counts and
// group ranges are not checked, so success does not mean that readMesh would accept the mesh.
bool MeshBlock::skipMesh(Serializer& serializer)
{
    const char* who = "MeshBlock::skipMesh";
    StoredDesc stored;
    if (!readDesc(serializer, stored, who))
        return false;
    // For raw data that must be there: a missing block is an error, and the distance to move comes
    // from the block's own size.
    auto skipRaw = [&](Serializer::FieldLabel label) {
        if (!serializer.nextBlockIs(label)) {
            Log::error("%s - block '%s' is missing", who, label.toString().c_str());
            return false;
        }
        ReadRawBlock data(label, serializer);
        if (!data.found || !skipRawBytes(serializer, data.size)) {
            Log::error("%s - block '%s' is cut short", who, label.toString().c_str());
            return false;
        }
        return true;
    };
    // A block whose values stand inline as its "data" field has no raw block after it.
    auto skipBlock = [&](Serializer::FieldLabel label, bool& inlineData) {
        if (!serializer.nextBlockIs(label)) {
            Log::error("%s - block '%s' is missing", who, label.toString().c_str());
            return false;
        }
        ReadBlock block(label, serializer);
        inlineData = block.findField("data") != nullptr;
        return block.found() && !block.truncated();
    };
    for (uint32_t a = 0; a < stored.attribCount; ++a) {
        if (!serializer.nextBlockIs("Attrib")) {
            Log::error("%s - attribute block %u of %u is missing", who, a, (unsigned)stored.attribCount);
            return false;
        }
        // The slot id is not needed here: known and unknown slots are stepped over alike.
        uint8_t comps = 0;
        bool inlineData = false;
        {
            ReadBlock block("Attrib", serializer);
            block.read("comps", &comps);
            inlineData = block.findField("data") != nullptr;
        }
        if (comps && stored.vertexCount && !inlineData && !skipRaw("AttrDat"))
            return false;
    }
    // Index data may be absent altogether (the reader then zero-fills).
    auto skipIndexArray = [&](Serializer::FieldLabel head, Serializer::FieldLabel raw) {
        bool inlineData = false;
        if (!skipBlock(head, inlineData))
            return false;
        // Three cases in order: inline values have no raw block, a different next block means the
        // data is absent, and otherwise the raw block must be skipped in full.
        return inlineData || !serializer.nextBlockIs(raw) || skipRaw(raw);
    };
    if (!skipIndexArray("Indices", "IndDat") || !skipIndexArray("Wframe", "WFrDat"))
        return false;
    // A flagged but missing group table is no failure, just as readMesh still returns its mesh
    // then. If the raw table is there, however, it must be skipped completely.
    if (stored.polyGroups && serializer.nextBlockIs("PGroups")) {
        bool inlineData = false;
        skipBlock("PGroups", inlineData);
        if (serializer.nextBlockIs("PGrpData"))
            return skipRaw("PGrpData");
    }
    return true;
}

} // namespace qorv
