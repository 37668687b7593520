// The STL reader: the text form ("solid" ... "facet" ... "vertex") and the binary
// form (80-byte header, triangle count, 50-byte records). Every triangle keeps its
// own three vertices. Coordinates are taken as they stand: no unit or scale.

#include "io/ModelLoader.h"

#include "core/Log.h"
#include "core/Stream.h"
#include "core/StringFormat.h"
#include "geometry/Mesh.h"
#include "io/ModelLoaderShared.h"
#include "scene/MeshSceneObject.h"

#include <cstring>
#include <string>
#include <vector>

namespace qorv {

namespace {

// A text file is read whole; none of a sane size comes near this.
constexpr int64_t kMaxTextBytes = 1ll << 31;

// Three corners as x, y, z with no padding, so an array of these can be copied in one piece into
// the position attribute.
struct Triangle {
    float v[9];
};

// Compares characters directly, so the result does not depend on the locale and negative char
// values are no problem.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Works word by word on the text. Outside a facet, a line is dropped unless its first word is
// "facet"; inside one, everything but "vertex" is passed over, which is how the normal and "outer
// loop" are ignored.
std::vector<Triangle> readText(const std::string& text)
{
    std::vector<Triangle> triangles;
    triangles.reserve(text.size() / 32);
    size_t i = 0;
    const size_t n = text.size();
    auto nextWord = [&](std::string& word) {
        while (i < n && isSpace(text[i]))
            ++i;
        const size_t start = i;
        while (i < n && !isSpace(text[i]))
            ++i;
        word.assign(text, start, i - start);
        return i > start;
    };
    // Stops on the newline itself, which the next nextWord call skips as a blank.
    auto skipLine = [&]() {
        while (i < n && text[i] != '\n')
            ++i;
    };
    std::string word;
    while (nextWord(word)) {
        if (word == "endsolid")
            break;
        // Dropping the whole line matters for names: in "solid facet x" the second word must not
        // open a facet.
        if (word != "facet") {
            skipLine();
            continue;
        }
        // Starts at zero, so corners that never arrive stay at the origin.
        Triangle t = {};
        int corner = 0;
        bool ended = false;
        while (corner < 3) {
            const size_t before = i;
            if (!nextWord(word)) {
                ended = true;
                break;
            }
            // A facet cut short keeps the corners it has; the next facet and the
            // end of the solid are not read into it.
            if (word == "endsolid" || word == "facet") {
                // Steps back so that the outer loop meets the word again and can end the solid or
                // open the next facet.
                i = before;
                break;
            }
            if (word != "vertex")
                continue;
            // Once the text runs out, the remaining coordinates are 0.
            for (int k = 0; k < 3; ++k)
                t.v[corner * 3 + k] = nextWord(word) ? (float)StringFormat::scanFloat(word.c_str()) : 0.0f;
            ++corner;
        }
        triangles.push_back(t);
        if (ended)
            break;
    }
    return triangles;
}

}  // namespace

SmartReference<SceneObject> ModelLoader::readStreamSTL(Stream& stream, const char* path, const Params& params)
{
    // Later seeks are relative to this, so the model need not begin at position 0 of the stream.
    const int64_t start = stream.getPosition();
    uint8_t header[80] = {};
    const int64_t got = stream.read(header, 80);

    // Text files begin with "solid" after any blanks; anything else is binary.
    bool text = false;
    for (int64_t i = 0; i < got; ++i) {
        const uint8_t c = header[i];
        // A newline is not in this list, so a file that starts with an empty line is taken as
        // binary.
        if (c == 0 || c == '\t' || c == ' ')
            continue;
        // The first other byte decides. The length test keeps the comparison within the bytes
        // really read.
        text = i + 5 <= got && std::memcmp(header + i, "solid", 5) == 0;
        break;
    }

    SmartReference<Mesh> mesh;
    if (text) {
        const int64_t length = stream.length() - start;
        std::string body;
        // If the text is too long or the seek fails, body stays empty, no facet is found, and the
        // binary form is tried.
        if (length > 0 && length <= kMaxTextBytes && stream.setPosition(start)) {
            body.resize((size_t)length);
            // Trims to what was actually read; a negative result counts as nothing.
            body.resize((size_t)std::max<int64_t>(stream.read(body.data(), length), 0));
        }
        const std::vector<Triangle> triangles = readText(body);
        // Three vertices per triangle must fit a 32-bit count, which allows 1431655765 triangles.
        if (!triangles.empty() && triangles.size() * 3 <= 0xFFFFFFFFull) {
            MeshDesc desc;
            desc.vertexCount = desc.indexCount = (uint32_t)(triangles.size() * 3);
            mesh = new Mesh(desc);
            float* positions = mesh->allocAttrib(Mesh::AttribPosition, 3);
            if (!positions || !mesh->indices) {
                modelimport::fail("out of memory reading STL file %s", path);
                return nullptr;
            }
            std::memcpy(positions, triangles.data(), triangles.size() * sizeof(Triangle));
        }
        // A binary file whose header happens to start with "solid" has no facets.
        if (!mesh)
            stream.setPosition(start + 80);
    }
    // The stream stands just behind the 80-byte header here, whichever way this point was reached.
    if (!mesh) {
        uint32_t count = 0;
        if (stream.read(&count, 4) == 4) {
            const int64_t left = stream.length() - stream.getPosition();
            // The product is taken in 64 bits so that a huge count cannot wrap: 13 records need
            // 650 bytes and are refused if 600 are left. The second test keeps count * 3 within 32
            // bits. Extra bytes at the end are accepted.
            if ((int64_t)count * 50 > left || count > 0xFFFFFFFFu / 3) {
                modelimport::fail("aborting STL load; file is corrupt or of the wrong type");
                return nullptr;
            }
            MeshDesc desc;
            desc.vertexCount = desc.indexCount = count * 3;
            mesh = new Mesh(desc);
            float* positions = mesh->allocAttrib(Mesh::AttribPosition, 3);
            if (count && (!positions || !mesh->indices)) {
                modelimport::fail("out of memory reading STL file %s", path);
                return nullptr;
            }
            uint8_t record[50];
            for (uint32_t t = 0; t < count; ++t) {
                if (stream.read(record, 50) != 50)
                    break;
                // Skips the 12 bytes of the stored normal and ignores the last two bytes of the
                // record. The 9ull keeps the offset in 64 bits, as 9 * t would wrap from t =
                // 477218589.
                std::memcpy(positions + 9ull * t, record + 12, 36);
            }
        }
    }
    // Catches a zero count, and also a stream too short to hold a count, where no mesh was made.
    if (!mesh || mesh->vertexCount == 0 || mesh->indexCount == 0) {
        modelimport::fail("no geometry read from STL file; this file may be empty or corrupt");
        return nullptr;
    }
    // No vertices are shared, so the index list simply counts up.
    for (uint32_t i = 0; i < mesh->indexCount; ++i)
        mesh->indices[i] = i;
    mesh->indicesChunkKey = 0;
    modelimport::fillTriangleWireframe(*mesh);
    if (!mesh->wireframeIndices) {
        modelimport::fail("out of memory reading STL file %s", path);
        return nullptr;
    }
    mesh = modelimport::finishMesh(mesh, false, false, params.tangentMethod);

    return modelimport::singleMeshRoot(path, mesh, params);
}

}  // namespace qorv
