/*
 * Checks MeshBlock's writing, reading and skipping of meshes through in-memory streams. Two
 * sources feed the tests: makeQuad with writeToBytes gives what MeshBlock itself stores, while
 * writeLayout spells the stored blocks out by hand from a Layout, so one count, block or value can
 * be wrong while the rest stays valid. The bytes then go to readMesh or skipMesh, and
 * expectSameMesh or expectUsable judges a resulting mesh. Wrong vertex, attribute or index counts
 * must refuse the mesh, whereas damaged polygon groups only cost the groups. An extra After block
 * behind the mesh shows where the stream was left.
 */
#include "geometry/MeshBlock.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "geometry/Mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

using Bytes = std::vector<uint8_t>;

// A unit quad of two triangles with colours, normals, UVs and an unnumbered slot 9.
SmartReference<Mesh> makeQuad()
{
    // The description gives 6 triangle indices, 4 vertices and 8 wireframe indices. The arrays
    // copied below must match these counts, since memcpy takes its size from the local array and
    // not from the mesh.
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{6, 4, 8, true});
    const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), positions, sizeof positions);
    const float white[4] = {1, 1, 1, 1};
    mesh->allocAttrib(Mesh::AttribColor, 4, white);
    const float up[3] = {0, 0, 1};
    mesh->allocAttrib(Mesh::AttribNormal, 3, up);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (int i = 0; i < 8; ++i)
        uv[i] = 0.125f * (float)i;
    // Vertex 0 gets -(float)0, which is negative zero: equal to zero by value but not by bytes, so
    // the memcmp in expectSameMesh also notices a lost sign bit.
    float* extra = mesh->allocAttrib(9, 1);
    for (int i = 0; i < 4; ++i)
        extra[i] = -(float)i;
    const uint32_t tris[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(mesh->indices, tris, sizeof tris);
    const uint32_t lines[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    std::memcpy(mesh->wireframeIndices, lines, sizeof lines);
    mesh->polyGroups.push_back(Mesh::PolyGroup{0, 2});
    return mesh;
}

Bytes toBytes(const MemoryWriteStream& stream)
{
    return Bytes(stream.data, stream.data + stream.length());
}

Bytes writeToBytes(Mesh* mesh, Serializer::Hint hint = Serializer::HintSceneFile, bool trailer = false)
{
    MemoryWriteStream stream(256, 4096);
    Serializer serializer(&stream, hint);
    // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns Bytes.
    EXPECT_TRUE(MeshBlock::writeMesh(serializer, mesh));
    if (trailer) {
        WriteBlock after("After", serializer);
        after.write("value", (uint32_t)1234);
        after.commit();
    }
    return toBytes(stream);
}

void expectSameMesh(const Mesh& a, const Mesh& b)
{
    // The counts are asserted before any array is compared: the memcmp sizes below come from mesh
    // a alone, so a smaller mesh b would be read past its end. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(a.vertexCount, b.vertexCount);
    ASSERT_EQ(a.indexCount, b.indexCount);
    ASSERT_EQ(a.wireframeIndexCount, b.wireframeIndexCount);
    EXPECT_EQ(a.dynamic, b.dynamic);
    EXPECT_EQ(0, std::memcmp(a.indices, b.indices, 4ull * a.indexCount));
    EXPECT_EQ(0, std::memcmp(a.wireframeIndices, b.wireframeIndices, 4ull * a.wireframeIndexCount));
    for (uint32_t s = 0; s < Mesh::kAttribSlots; ++s) {
        ASSERT_EQ(a.attribComponents[s], b.attribComponents[s]) << "slot " << s;
        if (a.attribs[s]) {
            EXPECT_EQ(0, std::memcmp(a.attribs[s], b.attribs[s], 4ull * a.vertexCount * a.attribComponents[s]));
        }
    }
    ASSERT_EQ(a.polyGroups.size(), b.polyGroups.size());
    for (uint64_t g = 0; g < a.polyGroups.size(); ++g) {
        EXPECT_EQ(a.polyGroups[g].firstIndex, b.polyGroups[g].firstIndex);
        EXPECT_EQ(a.polyGroups[g].triangleCount, b.polyGroups[g].triangleCount);
    }
}

SmartReference<Mesh> readFromBytes(const Bytes& bytes)
{
    MemoryReadStream stream(bytes.data(), (int64_t)bytes.size());
    Serializer serializer(&stream);
    return MeshBlock::readMesh(serializer);
}

// Every array of a mesh that came back must be safe to use.
void expectUsable(const Mesh& mesh)
{
    if (mesh.vertexCount) {
        ASSERT_EQ(mesh.attribComponents[0], 3);
    }
    for (uint32_t i = 0; i < mesh.indexCount; ++i)
        ASSERT_LT(mesh.indices[i], mesh.vertexCount);
    for (uint32_t i = 0; i < mesh.wireframeIndexCount; ++i)
        ASSERT_LT(mesh.wireframeIndices[i], mesh.vertexCount);
    // Widening to 64 bits matters here: a damaged triangleCount of 0x55555556 times 3 is 2 in
    // 32-bit arithmetic and would pass, while the true product 0x100000002 fails.
    for (const Mesh::PolyGroup& g : mesh.polyGroups)
        ASSERT_LE((uint64_t)g.firstIndex + 3ull * g.triangleCount, mesh.indexCount);
}

TEST(ModelLoaderMesh, RoundTripKeepsEverySlotAndTheBlocksAfter)
{
    SmartReference<Mesh> original = makeQuad();
    for (Serializer::Hint hint : {Serializer::HintSceneFile, Serializer::HintUndoHistory}) {
        Bytes bytes = writeToBytes(original, hint, true);
        MemoryReadStream stream(bytes.data(), (int64_t)bytes.size());
        Serializer serializer(&stream, hint);
        SmartReference<Mesh> copy = MeshBlock::readMesh(serializer);
        ASSERT_TRUE(copy);
        expectSameMesh(*original, *copy);
        EXPECT_EQ(copy->indicesChunkKey, 0u);
        EXPECT_NE(copy->token, original->token);
        ReadBlock after("After", serializer);
        uint32_t value = 0;
        EXPECT_TRUE(after.read("value", &value));
        EXPECT_EQ(value, 1234u);
    }
}

TEST(ModelLoaderMesh, EmptyMeshRoundTrips)
{
    SmartReference<Mesh> empty = new Mesh(MeshDesc{});
    SmartReference<Mesh> copy = readFromBytes(writeToBytes(empty));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->vertexCount, 0u);
    EXPECT_EQ(copy->indices, nullptr);
    EXPECT_TRUE(copy->polyGroups.empty());
}

TEST(ModelLoaderMesh, SkipMeshLandsOnTheNextBlock)
{
    // The temporary reference from makeQuad lives until the end of this full expression, so the
    // raw pointer passed to writeToBytes stays valid for the whole call.
    Bytes bytes = writeToBytes(makeQuad(), Serializer::HintSceneFile, true);
    MemoryReadStream stream(bytes.data(), (int64_t)bytes.size());
    Serializer serializer(&stream);
    ASSERT_TRUE(MeshBlock::skipMesh(serializer));
    Serializer::BlockHeader header;
    // The label is passed as 0 and compared afterwards, so the check is on whichever block comes
    // next and not on a search for After that might step over leftovers.
    ASSERT_TRUE(serializer.findBlock(0, header));
    EXPECT_EQ(header.label, (uint64_t)Serializer::FieldLabel("After"));
}

// The stored form spelled out, so tests can damage one part at a time.
struct Layout {
    // The defaults describe a valid mesh: three vertices, one triangle and one wireframe line. A
    // test changes single members, and writeLayout does not check them against each other, which
    // is what lets counts and data disagree.
    uint32_t vcount = 3, icount = 3, wcount = 2;
    uint8_t pgroups = 1, acount = 11;
    // Slot 0 has three components, slot 5 has two, and a zero marks a slot with an Attrib block
    // but no data.
    std::vector<uint8_t> comps = {3, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0};
    std::vector<uint8_t> ids = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    int dataDelta = 0;         // bytes added to slot 0's data block
    std::vector<uint32_t> tris = {0, 1, 2};
    std::vector<uint32_t> lines = {0, 2};
    uint32_t groupCount = 1, valueCount = 2;
    std::vector<uint32_t> groups = {0, 1};
    bool writeGroupData = true;
    bool trailer = true;
    bool inlineData = false;      // values as "data" fields instead of raw blocks
    bool writeIndexData = true;   // the raw index and wireframe blocks
};

// Stores the blocks in a fixed order: Desc, the attributes, Indices, Wframe, then the optional
// PGroups and After. The counts in Desc are written as given, even when the vectors hold a
// different number of values.
Bytes writeLayout(const Layout& layout)
{
    MemoryWriteStream stream(256, 4096);
    Serializer s(&stream);
    {
        WriteBlock desc("Desc", s);
        desc.write("vcount", layout.vcount);
        desc.write("icount", layout.icount);
        desc.write("wcount", layout.wcount);
        desc.write("dynamic", (uint8_t)0);
        desc.write("pgroups", layout.pgroups);
        desc.write("acount", layout.acount);
        desc.commit();
    }
    for (uint32_t a = 0; a < layout.acount; ++a) {
        const uint8_t comps = a < layout.comps.size() ? layout.comps[a] : 1;
        const uint8_t id = a < layout.ids.size() ? layout.ids[a] : (uint8_t)a;
        WriteBlock attrib("Attrib", s);
        attrib.write("id", id);
        attrib.write("comps", comps);
        if (layout.inlineData && comps && layout.vcount) {
            std::vector<float> values((size_t)layout.vcount * comps);
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = 0.5f + (float)i;
            attrib.write("data", values.data(), (uint32_t)values.size());
        }
        attrib.commit();
        if (comps && layout.vcount && !layout.inlineData) {
            // A damaged count does not make the writer store gigabytes.
            const uint32_t stored = layout.vcount < 16 ? layout.vcount : 3;
            // The size is signed because dataDelta can be negative. Three positions take 4 * 3 * 3
            // = 36 bytes, and a delta of -4 gives 32. The vector is rounded up to whole floats so
            // that it covers the bytes handed to the writer.
            int64_t size = 4ll * stored * comps + (a == 0 ? layout.dataDelta : 0);
            std::vector<float> values((size_t)(size + 3) / 4, 0.5f);
            WriteRawBlock::writeWhole("AttrDat", s, values.data(), (uint64_t)size);
        }
    }
    {
        WriteBlock b("Indices", s);
        if (layout.inlineData)
            b.write("data", layout.tris.data(), (uint32_t)layout.tris.size());
        b.commit();
    }
    if (!layout.inlineData && layout.writeIndexData)
        WriteRawBlock::writeWhole("IndDat", s, layout.tris.data(), 4 * layout.tris.size());
    {
        WriteBlock b("Wframe", s);
        if (layout.inlineData)
            b.write("data", layout.lines.data(), (uint32_t)layout.lines.size());
        b.commit();
    }
    if (!layout.inlineData && layout.writeIndexData)
        WriteRawBlock::writeWhole("WFrDat", s, layout.lines.data(), 4 * layout.lines.size());
    if (layout.pgroups) {
        WriteBlock b("PGroups", s);
        b.write("groupCnt", layout.groupCount);
        b.write("valueCnt", layout.valueCount);
        b.commit();
        if (layout.writeGroupData)
            WriteRawBlock::writeWhole("PGrpData", s, layout.groups.data(), 4 * layout.groups.size());
    }
    if (layout.trailer) {
        WriteBlock after("After", s);
        after.write("value", (uint32_t)77);
        after.commit();
    }
    return toBytes(stream);
}

struct LayoutCase {
    const char* name;
    std::function<void(Layout&)> change;
    bool accepted;     // readMesh returns a mesh
    size_t groups;     // polygon groups of the accepted mesh
};

TEST(ModelLoaderMesh, ValidatesTheStoredForm)
{
    // Several numbers matter for their arithmetic. 0x40000000 vertices of 12 bytes come to 0 in 32
    // bits, and 0xFFFFFFF0 is divisible by 3, so the whole-triangle rule alone would let it
    // through. Two group counts of 0x80000000 times 4 bytes make 2^64, which is 0 in 64 bits and
    // equals the size of the empty data stored. A group {1, 0} ends within the three indices, yet
    // does not start on a multiple of 3.
    const LayoutCase cases[] = {
        {"valid", [](Layout&) {}, true, 1},
        {"triangle index past the vertices", [](Layout& l) { l.tris[2] = 3; }, false, 0},
        {"wireframe index past the vertices", [](Layout& l) { l.lines[1] = 1000; }, false, 0},
        {"index data shorter than the count", [](Layout& l) { l.icount = 6; }, false, 0},
        {"index count not whole triangles", [](Layout& l) { l.icount = 2; l.tris = {0, 1}; }, false, 0},
        {"wireframe count odd", [](Layout& l) { l.wcount = 1; l.lines = {0}; }, false, 0},
        {"positions with 2 components", [](Layout& l) { l.comps[0] = 2; }, false, 0},
        {"no positions", [](Layout& l) { l.comps[0] = 0; }, false, 0},
        {"position data 4 bytes long", [](Layout& l) { l.dataDelta = 4; }, false, 0},
        {"position data 4 bytes short", [](Layout& l) { l.dataDelta = -4; }, false, 0},
        {"huge vertex count", [](Layout& l) { l.vcount = 0x40000000; }, false, 0},
        {"huge index count", [](Layout& l) { l.icount = 0xFFFFFFF0; }, false, 0},
        {"slot stored twice", [](Layout& l) { l.ids[5] = 0; l.comps[5] = 3; }, false, 0},
        {"slot ids 11 and more are skipped",
         [](Layout& l) {
             // ids still has 11 entries, so the two added blocks get ids 11 and 12 from the loop
             // in writeLayout. Their data must be stepped over for the indices behind them to be
             // found.
             l.acount = 13;
             l.comps.push_back(4);
             l.comps.push_back(1);
         },
         true, 1},
        {"outdated group data", [](Layout& l) { l.valueCount = 3; }, true, 0},
        {"three words per group: the first two", [](Layout& l) { l.valueCount = 3; l.groups = {0, 1, 99}; }, true, 1},
        {"one word per group: none", [](Layout& l) { l.valueCount = 1; l.groups = {0}; }, true, 0},
        {"values inline", [](Layout& l) { l.inlineData = true; }, true, 1},
        {"index data absent: zeros", [](Layout& l) { l.writeIndexData = false; }, true, 1},
        {"missing group data", [](Layout& l) { l.writeGroupData = false; }, true, 0},
        {"group data of the wrong size", [](Layout& l) { l.groupCount = 2; }, true, 0},
        {"no groups of a huge width", [](Layout& l) { l.groupCount = 0; l.valueCount = 0xFFFFFFFF; l.groups = {}; }, true, 0},
        {"counts whose byte product wraps to zero",
         [](Layout& l) { l.groupCount = 0x80000000; l.valueCount = 0x80000000; l.groups = {}; }, true, 0},
        {"group past the triangles", [](Layout& l) { l.groups = {0, 2}; }, true, 0},
        {"group not on a triangle", [](Layout& l) { l.groups = {1, 0}; }, true, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        c.change(layout);
        Bytes bytes = writeLayout(layout);
        MemoryReadStream stream(bytes.data(), (int64_t)bytes.size());
        Serializer serializer(&stream);
        SmartReference<Mesh> mesh = MeshBlock::readMesh(serializer);
        // A wrong verdict is recorded and the loop goes on, so one run reports on the remaining
        // cases too; SCOPED_TRACE puts the case name into each message.
        EXPECT_EQ((bool)mesh, c.accepted);
        if (!mesh)
            continue;
        expectUsable(*mesh);
        EXPECT_EQ(mesh->polyGroups.size(), c.groups);
        if (layout.trailer) {
            // A damaged optional part never swallows what follows the mesh.
            ReadBlock after("After", serializer);
            uint32_t value = 0;
            EXPECT_TRUE(after.read("value", &value));
            EXPECT_EQ(value, 77u);
        }
    }
}

// Values stored inline read as the raw blocks do, and the skipper lands where the
// reader does; absent index data reads as zeros with the warnings.
TEST(ModelLoaderMesh, InlineDataAndAbsentIndices)
{
    Layout raw;
    Layout inlined;
    inlined.inlineData = true;
    const Bytes rawBytes = writeLayout(raw);
    const Bytes inlineBytes = writeLayout(inlined);
    SmartReference<Mesh> fromInline = readFromBytes(inlineBytes);
    ASSERT_TRUE(fromInline);
    // Element 8 is the z of the third vertex, written as 0.5 + 8; the value is exact in binary, so
    // plain equality holds.
    EXPECT_EQ(fromInline->attrib(0)[8], 8.5f);
    EXPECT_EQ(fromInline->components(5), 2u);
    EXPECT_EQ(std::vector<uint32_t>(fromInline->indices, fromInline->indices + 3), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(std::vector<uint32_t>(fromInline->wireframeIndices, fromInline->wireframeIndices + 2),
              (std::vector<uint32_t>{0, 2}));
    ASSERT_EQ(fromInline->polyGroups.size(), 1u);
    for (const Bytes* bytes : {&rawBytes, &inlineBytes}) {
        MemoryReadStream stream(bytes->data(), (int64_t)bytes->size());
        Serializer serializer(&stream);
        EXPECT_TRUE(MeshBlock::skipMesh(serializer));
        ReadBlock after("After", serializer);
        EXPECT_TRUE(after.found());
    }

    Layout absent;
    absent.writeIndexData = false;
    // The log buffer may already hold text from earlier work, so its length is noted first and
    // only what this read adds is searched. Without the mark an older warning could satisfy the
    // checks below.
    const uint32_t mark = Log::getBufferLength(false);
    SmartReference<Mesh> zeros = readFromBytes(writeLayout(absent));
    std::string log;
    Log::getBuffer(log, false);
    log = log.substr(mark);
    ASSERT_TRUE(zeros);
    EXPECT_EQ(std::vector<uint32_t>(zeros->indices, zeros->indices + 3), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_NE(log.find("Missing index data for mesh"), std::string::npos);
    EXPECT_NE(log.find("Missing wireframe index data for mesh"), std::string::npos);
    const Bytes absentBytes = writeLayout(absent);
    MemoryReadStream stream(absentBytes.data(), (int64_t)absentBytes.size());
    Serializer serializer(&stream);
    EXPECT_TRUE(MeshBlock::skipMesh(serializer));
    EXPECT_TRUE(ReadBlock("After", serializer).found());
}

TEST(ModelLoaderMesh, MissingAttributeBlockIsRefused)
{
    // The description claims 12 attribute blocks, 11 are stored.
    Bytes bytes = writeLayout(Layout{});
    Serializer::BlockHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    // The Desc block is a header, 16 bytes for each field, then the field values. acount was
    // written last and is a single byte, so it is the last of dataSize; the ASSERT confirms the
    // spot before it is changed.
    const size_t acountByte = sizeof header + header.fieldCount * 16 + header.dataSize - 1;
    ASSERT_EQ(bytes[acountByte], 11);
    bytes[acountByte] = 12;
    EXPECT_FALSE(readFromBytes(bytes));
}

TEST(ModelLoaderMesh, TruncatedStreamsAreRefused)
{
    Bytes bytes = writeToBytes(makeQuad());
    // Each proper prefix is tried, from no bytes up to one byte short of the whole. A refusal is
    // always acceptable; an accepted mesh must be usable and have lost its groups, which are the
    // last part stored.
    for (size_t length = 0; length < bytes.size(); ++length) {
        Bytes cut(bytes.begin(), bytes.begin() + (long)length);
        SmartReference<Mesh> mesh = readFromBytes(cut);
        // Only the polygon groups may be missing at the very end.
        if (mesh) {
            expectUsable(*mesh);
            EXPECT_TRUE(mesh->polyGroups.empty()) << "length " << length;
        }
        MemoryReadStream stream(cut.data(), (int64_t)cut.size());
        Serializer serializer(&stream);
        MeshBlock::skipMesh(serializer);
    }
}

TEST(ModelLoaderMesh, CorruptedBytesNeverGiveAnUnsafeMesh)
{
    Bytes bytes = writeToBytes(makeQuad());
    // The XOR flips all bits, the top bit or the lowest bit. The pattern 0x00 would change
    // nothing, so it stands for clearing the byte instead, by XOR with its own value.
    const uint8_t patterns[] = {0xFF, 0x80, 0x01, 0x00};
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (uint8_t pattern : patterns) {
            Bytes damaged = bytes;
            damaged[at] ^= pattern ? pattern : damaged[at];
            SmartReference<Mesh> mesh = readFromBytes(damaged);
            if (mesh)
                expectUsable(*mesh);
            MemoryReadStream stream(damaged.data(), (int64_t)damaged.size());
            Serializer serializer(&stream);
            MeshBlock::skipMesh(serializer);
        }
    }
}

} // namespace
} // namespace qorv
