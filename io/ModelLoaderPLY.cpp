// The PLY reader: ASCII, binary little-endian and big-endian files; one mesh with
// the "vertex" and "face" elements, read through a 4,096-byte buffered reader.
//
// Every count in the header is checked against the bytes the file has left
// before anything is allocated for it, and every face index against the vertex
// count: a bad face is dropped, a short body ends the read.

#include "io/ModelLoader.h"

#include "core/BufferedReader.h"
#include "core/Log.h"
#include "core/Stream.h"
#include "core/StringFormat.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "io/ModelLoaderShared.h"
#include "scene/MeshSceneObject.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qorv {

namespace {

// One MiB. The limit is tested after a piece is added, so the collected text can pass it by at
// most one 512-byte piece.
constexpr size_t kMaxHeader = 1u << 20;

// The order is shared with two tables: asType() returns a name's position plus one, and
// binarySize() uses the value as an index. A new type has to go into all three at the same place.
enum PlyType : uint8_t { TypeNone = 0, TypeChar, TypeShort, TypeInt, TypeUChar, TypeUShort, TypeUInt, TypeFloat, TypeDouble };

// "uchar" is at position 3 and gives 4, TypeUChar. A name outside the table gives TypeNone, whose
// values read() returns as 0 without moving on in the data.
PlyType asType(const std::string& name)
{
    static const char* const kNames[] = {"char", "short", "int", "uchar", "ushort", "uint", "float", "double"};
    for (int i = 0; i < 8; ++i)
        if (name == kNames[i])
            return (PlyType)(i + 1);
    return TypeNone;
}

// Bytes per value in the binary formats, indexed by PlyType; TypeNone takes 0.
uint32_t binarySize(PlyType type)
{
    static const uint32_t kSizes[] = {0, 1, 2, 4, 1, 2, 4, 4, 8};
    return kSizes[type];
}

// One "property" line of the header. Properties the mesh has no use for are kept too, because
// their values must still be read to reach the next one.
struct PlyProperty {
    int32_t slot = -1;       // mesh attribute slot the value goes to, -1 when dropped
    // Offset inside the slot: "ny" is component 1 of slot 4.
    uint32_t component = 0;
    PlyType type = TypeNone;
    PlyType countType = TypeNone;  // not TypeNone: a list
    bool indexList = false;        // the face's corner list
};

enum class Format { Ascii, Little, Big };

// One value of the data section, by representation. Reads report the end of the
// data through `ended`, so a short body stops the read instead of inventing data.
class ValueReader {
public:
    // `end` is compared with the reader's position, so both must count from the same origin, the
    // start of the stream.
    ValueReader(BufferedReader& reader, Format format, int64_t end) : mReader(reader), mFormat(format), mEnd(end) {}

    bool ended() const { return mEnded; }
    // Lets the caller stop the read when a list count cannot be true, just as if the data had run
    // out.
    void end() { mEnded = true; }
    // Whether `count` items of the type can still be in the data. Items of an
    // unknown type occupy nothing, so no count of them is believed.
    bool listFits(uint32_t count, PlyType type) const
    {
        // An empty list fits even when its item type is unknown.
        if (count == 0)
            return true;
        if (type == TypeNone)
            return false;
        // Text needs a digit per item and a separator between items: "1 2 3" is 2 x 3 - 1 = 5
        // bytes. Three binary ints need 12. The 64-bit arithmetic keeps a count near 2^32 from
        // wrapping to a small need.
        const uint64_t need = mFormat == Format::Ascii ? 2ull * count - 1 : (uint64_t)count * binarySize(type);
        // A negative remainder would turn into a huge unsigned number and let any count through,
        // hence the clamp to 0.
        return need <= (uint64_t)std::max<int64_t>(bytesLeft(), 0);
    }
    int64_t bytesLeft() const { return mEnd - mReader.getPosition(); }

    // scaleUChar: uchar values come back divided by 255 (the vertex element's rule).
    double read(PlyType type, bool scaleUChar)
    {
        if (type == TypeNone)
            return 0.0;
        double value = mFormat == Format::Ascii ? readText() : readBinary(type);
        // A colour byte of 255 becomes 1.0 and 51 becomes 0.2. Other types keep their value, so
        // float colours pass unchanged.
        if (scaleUChar && type == TypeUChar)
            value /= 255.0;
        return value;
    }

private:
    // Skips separators, collects one token and consumes the separator after it. Line ends count
    // like blanks, so the values of a record may be spread over several lines.
    double readText()
    {
        char token[128];
        uint32_t length = 0;
        uint8_t c = 0;
        for (;;) {
            // Reaching the end before a token starts means the value is missing. Reaching it
            // inside a token, in the loop below, is fine: the last number needs no line end.
            if (mReader.getPosition() >= mEnd) {
                mEnded = true;
                return 0.0;
            }
            c = mReader.readByte();
            if (!(c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' '))
                break;
        }
        token[length++] = (char)c;
        while (mReader.getPosition() < mEnd) {
            c = mReader.readByte();
            if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ')
                break;
            // Characters past 127 are consumed but not stored, which leaves room for the
            // terminator and keeps the next read at the next token.
            if (length < 127)
                token[length++] = (char)c;
        }
        token[length] = '\0';
        return StringFormat::scanFloat(token);
    }

    double readBinary(PlyType type)
    {
        // Zeroed so that a short read does not leave indeterminate bytes to be converted below.
        uint8_t bytes[8] = {};
        const uint32_t size = binarySize(type);
        if (mReader.read(bytes, size) < (int64_t)size)
            mEnded = true;
        // Mirrors the bytes into little-endian order: 00 00 01 02 becomes 02 01 00 00, which is
        // 258. One-byte types have no pair to swap. Both formats then rely on a little-endian host
        // for the copies below.
        if (mFormat == Format::Big)
            for (uint32_t i = 0; i < size / 2; ++i)
                std::swap(bytes[i], bytes[size - 1 - i]);
        // memcpy avoids alignment and aliasing trouble, and a double holds every 32-bit integer
        // exactly, so indices survive the trip through it.
        switch (type) {
        case TypeChar: return (int8_t)bytes[0];
        case TypeUChar: return bytes[0];
        case TypeShort: { int16_t v; std::memcpy(&v, bytes, 2); return v; }
        case TypeUShort: { uint16_t v; std::memcpy(&v, bytes, 2); return v; }
        case TypeInt: { int32_t v; std::memcpy(&v, bytes, 4); return v; }
        case TypeUInt: { uint32_t v; std::memcpy(&v, bytes, 4); return v; }
        case TypeFloat: { float v; std::memcpy(&v, bytes, 4); return v; }
        case TypeDouble: { double v; std::memcpy(&v, bytes, 8); return v; }
        default: return 0.0;
        }
    }

    BufferedReader& mReader;
    Format mFormat;
    int64_t mEnd;
    bool mEnded = false;
};

// Integers by truncation; values outside 32 bits (and NaN) become a number no
// list count or index can use.
uint32_t toIndex(double value)
{
    // The range is tested before the cast because converting an out-of-range double is undefined.
    // NaN fails the comparison too. So 2.9 gives 2, while -1 gives 0xFFFFFFFF, which is at or
    // above any vertex count accepted here.
    return value >= 0.0 && value < 4294967296.0 ? (uint32_t)value : 0xFFFFFFFFu;
}

// What parseHeader() collects. The counts are as written, possibly zero or negative, until
// readStreamPLY() checks them; the properties stay in file order, which is the order of the values
// in a record.
struct Header {
    Format format = Format::Ascii;
    int64_t vertexCount = 0, faceCount = 0;
    bool sawVertex = false, sawFace = false;
    std::vector<PlyProperty> vertexProps, faceProps;
};

// Returns false so that parseHeader() can report and leave in one statement.
bool formatError()
{
    modelimport::fail("file does not appear to be in proper PLY format");
    return false;
}

// Goes through the header line by line, split into words at whitespace, which also removes the
// "\r" of CR LF files. A "property" line belongs to the last "element" line before it. Lines with
// other first words, such as comments, are passed over.
bool parseHeader(const std::string& text, Header& h)
{
    enum class Element { Vertex, Face, Other } current = Element::Other;
    size_t i = 0;
    while (i < text.size()) {
        // The last line may have no line end; find() then gives npos and the text's size takes its
        // place.
        const size_t lineEnd = std::min(text.find('\n', i), text.size());
        std::vector<std::string> words;
        for (size_t j = i; j < lineEnd;) {
            while (j < lineEnd && std::isspace((unsigned char)text[j]))
                ++j;
            const size_t start = j;
            while (j < lineEnd && !std::isspace((unsigned char)text[j]))
                ++j;
            if (j > start)
                words.emplace_back(text, start, j - start);
        }
        i = lineEnd + 1;
        if (words.empty())
            continue;
        // A format word other than the two binary names is taken as ASCII.
        if (words[0] == "format" && words.size() >= 2) {
            h.format = words[1] == "binary_little_endian" ? Format::Little
                       : words[1] == "binary_big_endian"  ? Format::Big
                                                          : Format::Ascii;
        } else if (words[0] == "element" && words.size() >= 2) {
            // A missing or unreadable count becomes 0, which readStreamPLY() refuses later as no
            // vertices or no faces.
            const int64_t count = words.size() >= 3 ? std::strtoll(words[2].c_str(), nullptr, 10) : 0;
            if (words[1] == "vertex") {
                // A second vertex element would need a second mesh.
                if (h.sawVertex)
                    return formatError();
                h.sawVertex = true;
                h.vertexCount = count;
                current = Element::Vertex;
            } else if (words[1] == "face") {
                if (h.sawFace)
                    return formatError();
                h.sawFace = true;
                h.faceCount = count;
                current = Element::Face;
            } else {
                if (words[1] == "range_grid")
                    Log::warn("range_grid PLY files are not supported here");
                current = Element::Other;
            }
        } else if (words[0] == "property" && words.size() >= 3 && current != Element::Other) {
            PlyProperty p;
            std::string name;
            // In "property list uchar int vertex_indices" word 2 is the type of the count, word 3
            // the type of the items and word 4 the name.
            if (words[1] == "list") {
                if (words.size() < 5)
                    continue;
                p.countType = asType(words[2]);
                p.type = asType(words[3]);
                name = words[4];
            } else {
                p.type = asType(words[1]);
                name = words[2];
            }
            if (current == Element::Vertex) {
                if (p.countType == TypeNone) {
                    // Maps a property name to attribute slot and component: "green" is slot 1,
                    // component 1. Names not listed, and list properties, keep slot -1 and are
                    // read but not stored.
                    static const struct { const char* name; int32_t slot; uint32_t component; } kNames[] = {
                        {"x", 0, 0}, {"y", 0, 1}, {"z", 0, 2}, {"nx", 4, 0}, {"ny", 4, 1}, {"nz", 4, 2},
                        {"red", 1, 0}, {"green", 1, 1}, {"blue", 1, 2}, {"alpha", 1, 3}, {"u", 5, 0}, {"v", 5, 1}};
                    for (const auto& n : kNames)
                        if (name == n.name)
                            p.slot = n.slot, p.component = n.component;
                }
                // Added even without a slot, since leaving it out would shift the values after it
                // in the record.
                h.vertexProps.push_back(p);
            } else {
                p.indexList = p.countType != TypeNone && (name == "vertex_indices" || name == "vertex_index");
                h.faceProps.push_back(p);
            }
        }
    }
    return true;
}

}  // namespace

// Reads the header, checks its counts against the stream's length, then allocates, reads the
// vertices and reads the faces. A failure is reported through modelimport::fail() and returns
// null.
SmartReference<SceneObject> ModelLoader::readStreamPLY(Stream& stream, const char* path, const Params& params)
{
    // The header runs to the line end after "end_header".
    const int64_t start = stream.getPosition();
    std::string header;
    size_t dataOffset = std::string::npos;
    size_t searchFrom = 0;
    char piece[512];
    for (;;) {
        const int64_t got = stream.read(piece, sizeof piece);
        if (got <= 0)
            break;
        header.append(piece, (size_t)got);
        const size_t found = header.find("end_header", searchFrom);
        if (found != std::string::npos) {
            const size_t lineEnd = header.find('\n', found);
            if (lineEnd != std::string::npos) {
                dataOffset = lineEnd + 1;
                header.resize(dataOffset);
                break;
            }
            searchFrom = found;
        } else {
            // "end_header" has 10 characters and may be split between two pieces, as "end_he" and
            // "ader". Going back 10 characters finds it without searching the whole text again.
            searchFrom = header.size() > 10 ? header.size() - 10 : 0;
        }
        // No header is this long: the file is something else.
        if (header.size() > kMaxHeader)
            break;
    }
    // Tested before parsing, so a file of another kind is refused whatever its text contains.
    if (header.compare(0, 3, "ply") != 0) {
        formatError();
        return nullptr;
    }
    Header h;
    if (!parseHeader(header, h))
        return nullptr;
    // Missing vertices and faces are reported before a missing "end_header", so the more specific
    // message wins. From here on the counts are positive.
    if (h.vertexCount < 1 || h.vertexProps.empty()) {
        modelimport::fail("no vertices found in PLY file");
        return nullptr;
    }
    if (h.faceCount < 1 || h.faceProps.empty()) {
        modelimport::fail("no faces found in PLY file");
        return nullptr;
    }
    if (dataOffset == std::string::npos) {
        formatError();
        return nullptr;
    }
    // The stream need not have started at position 0, so the header's offset is added to where the
    // read began.
    const int64_t dataStart = start + (int64_t)dataOffset;
    const int64_t end = stream.length();
    // At least one byte per binary value and two per text value (a digit and a
    // separator); a value of an unknown type takes none, but a record takes at
    // least one byte, so counts no file could hold are refused here.
    const int64_t perValue = h.format == Format::Ascii ? 2 : 1;
    // Gives the fewest bytes one record can take. A list adds just its count, as it may be empty:
    // three binary floats need 12 bytes, a face with a uchar-counted list 1, and "x y z" as text
    // 6.
    auto minimumRecord = [&](const std::vector<PlyProperty>& props) {
        int64_t bytes = 0;
        for (const PlyProperty& p : props)
            bytes += p.countType != TypeNone ? (h.format == Format::Ascii ? 2 : std::max<int64_t>(binarySize(p.countType), 1))
                     : h.format == Format::Ascii ? 2
                                                 : binarySize(p.type);
        return std::max<int64_t>(bytes, perValue);
    };
    const int64_t left = std::max<int64_t>(end - dataStart, 0);
    // The 32-bit limits come first and end the test early, so the products below stay within 64
    // bits. Eight vertices of 12 bytes and six faces of 1 byte, for example, need at least 102
    // bytes.
    if (h.vertexCount > 0xFFFFFFFFll || h.faceCount > 0xFFFFFFFFll ||
        h.vertexCount * minimumRecord(h.vertexProps) + h.faceCount * minimumRecord(h.faceProps) > left) {
        modelimport::fail("PLY file %s is shorter than its element counts need", path);
        return nullptr;
    }
    // The header was read in 512-byte pieces and has usually run into the data, so the stream goes
    // back to the first data byte.
    if (!stream.setPosition(dataStart)) {
        formatError();
        return nullptr;
    }

    MeshDesc desc;
    desc.vertexCount = (uint32_t)h.vertexCount;
    SmartReference<Mesh> mesh(new Mesh(desc));
    // Starting values for what the file does not give: a file with red, green and blue but no
    // alpha keeps 1 in the fourth component.
    const float zero[4] = {0, 0, 0, 0}, one[4] = {1, 1, 1, 1};
    bool hasNormals = false, hasTexCoords = false;
    if (!mesh->allocAttrib(0, 3, zero)) {
        modelimport::fail("out of memory reading PLY file %s", path);
        return nullptr;
    }
    // The first property of a slot allocates the whole attribute, and the test for an existing one
    // keeps "ny" from allocating again after "nx". A failed allocation is caught at the end of the
    // loop body.
    for (const PlyProperty& p : h.vertexProps) {
        if (p.slot == 4 && !mesh->attrib(4))
            mesh->allocAttrib(4, 3, zero), hasNormals = true;
        else if (p.slot == 1 && !mesh->attrib(1))
            mesh->allocAttrib(1, 4, one);
        else if (p.slot == 5 && !mesh->attrib(5))
            mesh->allocAttrib(5, 2, zero), hasTexCoords = true;
        if (p.slot >= 0 && !mesh->attrib((uint32_t)p.slot)) {
            modelimport::fail("out of memory reading PLY file %s", path);
            return nullptr;
        }
    }

    // Created after setPosition(), so that its buffer begins at the data.
    BufferedReader reader(stream, 4096);
    ValueReader values(reader, h.format, end);
    for (uint32_t v = 0; v < desc.vertexCount && !values.ended(); ++v) {
        for (const PlyProperty& p : h.vertexProps) {
            if (values.ended())
                break;
            if (p.countType != TypeNone) {
                const uint32_t count = toIndex(values.read(p.countType, false));
                // A count the rest of the data cannot hold ends the read, which also bounds the
                // loop below.
                if (!values.listFits(count, p.type)) {
                    values.end();
                    break;
                }
                for (uint32_t k = 0; k < count && !values.ended(); ++k)
                    values.read(p.type, false);
                continue;
            }
            const float value = (float)values.read(p.type, true);
            // Attributes are stored vertex after vertex: "ny" of vertex 2 goes to 2 x 3 + 1 = 7.
            // The index is computed in 64 bits because vertex count times components can exceed
            // 32.
            if (p.slot >= 0)
                mesh->attribs[p.slot][(uint64_t)v * mesh->attribComponents[p.slot] + p.component] = value;
        }
    }

    std::vector<uint32_t> indices, wireframe, items;
    // A first guess, capped at 2^24 faces so that the header's count alone cannot ask for more;
    // the vectors grow if needed. The 8 wire indices are the four edges of a quad.
    indices.reserve((size_t)std::min<int64_t>(h.faceCount, 1 << 24) * 4);
    wireframe.reserve((size_t)std::min<int64_t>(h.faceCount, 1 << 24) * 8);
    // If the vertices were cut short, no face is read, and the empty index list is refused below.
    bool truncated = values.ended();
    for (int64_t f = 0; f < h.faceCount && !truncated; ++f) {
        for (const PlyProperty& p : h.faceProps) {
            if (p.countType == TypeNone) {
                values.read(p.type, false);
                continue;
            }
            const uint32_t count = toIndex(values.read(p.countType, false));
            if (values.ended() || !values.listFits(count, p.type)) {
                truncated = true;
                break;
            }
            items.clear();
            bool valid = true;
            // The list is read to its end even after a bad index, so that the next property starts
            // at the right place. listFits() has already bounded the count.
            for (uint32_t k = 0; k < count; ++k) {
                const uint32_t item = toIndex(values.read(p.type, false));
                if (item >= desc.vertexCount)
                    valid = false;
                items.push_back(item);
            }
            if (values.ended()) {
                truncated = true;
                break;
            }
            // Drops lists other than the corner list, faces with an index out of range and faces
            // of fewer than three corners. Their values are already consumed.
            if (!p.indexList || !valid || items.size() < 3)
                continue;
            // Builds a fan around the first corner: corners 0 1 2 3 4 give 0 1 2, 0 2 3 and 0 3 4.
            // The wireframe takes the outline alone, without the fan's inner edges.
            for (size_t k = 0; k < items.size(); ++k) {
                if (k < 3) {
                    indices.push_back(items[k]);
                } else {
                    indices.push_back(items[0]);
                    indices.push_back(items[k - 1]);
                    indices.push_back(items[k]);
                }
                if (k > 0) {
                    wireframe.push_back(items[k - 1]);
                    wireframe.push_back(items[k]);
                }
            }
            // Closes the outline from the last corner back to the first, so five corners give five
            // edges and ten wire indices.
            wireframe.push_back(items.back());
            wireframe.push_back(items[0]);
        }
    }
    // Faces read before a cut are kept; the read fails just when none came through.
    if (indices.empty() || wireframe.empty()) {
        modelimport::fail("could not read faces in PLY file");
        return nullptr;
    }
    if (!mesh->allocIndices((uint32_t)indices.size()) || !mesh->allocWireframeIndices((uint32_t)wireframe.size())) {
        modelimport::fail("out of memory reading PLY file %s", path);
        return nullptr;
    }
    std::memcpy(mesh->indices, indices.data(), indices.size() * 4);
    std::memcpy(mesh->wireframeIndices, wireframe.data(), wireframe.size() * 4);
    mesh->indicesChunkKey = mesh->wireframeChunkKey = 0;

    // The flags tell which attributes the file supplied. The mesh it returns replaces the one
    // built here, so the scaling below must come after it.
    mesh = modelimport::finishMesh(mesh, hasNormals, hasTexCoords, params.tangentMethod);
    MeshEditor::scale(mesh, modelimport::unitFactor(params));

    // Colours the file gives are what it looks like: its material shows them.
    const char* material = mesh->attrib(Mesh::AttribColor) ? modelimport::vertexColorMaterial(params) : "Default";
    return modelimport::singleMeshRoot(path, mesh, params, material);
}

}  // namespace qorv
