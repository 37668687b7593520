/*
 * Turns scenes into byte strings and back, and breaks those bytes into labelled blocks that tests
 * can compare as text. The block walker is the base: the indented dump and the label list are both
 * built on its result, so they see the same blocks in stream order. The remaining helpers name an
 * object tree, build a flat grid mesh with predictable indices, and quiet or query the log.
 */
#pragma once

// Helpers of the scene tests: scenes to and from bytes, and a block dump (labels,
// fields, object nesting) that tests compare and print.

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "geometry/Mesh.h"
#include "core/SerializerRead.h"
#include "scene/Event.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qorv::testing {

// The bytes are copied out before the stream goes out of scope, and the length is passed
// explicitly because the data may contain zero bytes.
inline std::string writeScene(const Scene& scene, Serializer::Hint hint = Serializer::HintSceneFile)
{
    MemoryWriteStream out(1 << 16, 1 << 24);
    Serializer serializer(&out, hint);
    scene.write(serializer);
    return std::string((const char*)out.data, (size_t)out.length());
}

// Returns the result of Scene::read unchanged. The hint should match the one given to writeScene.
inline int readScene(Scene& scene, const std::string& bytes, Serializer::Hint hint = Serializer::HintSceneFile)
{
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    Serializer serializer(&in, hint);
    return scene.read(serializer);
}

struct DumpedBlock {
    std::string label;
    int64_t position = 0;
    std::vector<std::pair<std::string, std::string>> fields;  // label, value as text

    // Returns the first field with that label, so a repeated label hides later ones. The marker
    // text for a missing field is what has() tests for, and the two must change together.
    std::string field(const char* name) const
    {
        for (const auto& f : fields)
            if (f.first == name)
                return f.second;
        return "<absent>";
    }
    bool has(const char* name) const { return field(name) != "<absent>"; }
};

// Every block of a well-formed stream, in order.
inline std::vector<DumpedBlock> blocks(const std::string& bytes)
{
    std::vector<DumpedBlock> out;
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    Serializer serializer(&in);
    while (!in.reachedEnd()) {
        DumpedBlock d;
        d.position = in.getPosition();
        ReadBlock block(Serializer::FieldLabel(), serializer);
        // Stops at the first block that can't be read and returns those gathered so far, so a
        // damaged stream gives a shorter list.
        if (!block.found())
            break;
        d.label = Serializer::FieldLabel(block.header.label).toString();
        for (uint32_t i = 0; i < block.fieldsHeld(); ++i) {
            const auto& f = block.fieldHeaders.data[i];
            std::string value;
            // The sum is made in 64 bits so that it can't wrap. A field reaching past the data
            // held keeps its label but gets an empty value.
            if (f.offset + (uint64_t)f.size <= block.dataHeld())
                value = ReadBlock::dataToString(block.data.data + f.offset, f.size);
            d.fields.emplace_back(Serializer::FieldLabel(f.label).toString(), value);
        }
        out.push_back(d);
    }
    return out;
}

// One line per block, objects indented by depth: "SObjHdr typeID=..." etc.
inline std::string dump(const std::string& bytes)
{
    std::string text;
    std::vector<uint32_t> pending;  // children still to come at each open level
    for (const DumpedBlock& b : blocks(bytes)) {
        // An object header uses up one expected child of the innermost open level, before the
        // indent is computed from the number of levels.
        if (b.label == "SObjHdr" && !pending.empty())
            --pending.back();
        text += std::string(2 * pending.size(), ' ') + b.label;
        for (const auto& f : b.fields)
            text += " " + f.first + "=" + f.second;
        text += "\n";
        if (b.label == "SChilds") {
            // Opens a level after the SChilds line is printed, then closes those with nothing left
            // to come. For a root with count 2, pending is {2}; the first child makes it {1}, the
            // second {0}, and that child's own count of 0 closes both levels.
            pending.push_back((uint32_t)std::strtoul(b.field("count").c_str(), nullptr, 10));
            while (!pending.empty() && pending.back() == 0)
                pending.pop_back();
        }
    }
    return text;
}

inline std::vector<std::string> labels(const std::string& bytes)
{
    std::vector<std::string> out;
    for (const DumpedBlock& b : blocks(bytes))
        out.push_back(b.label);
    return out;
}

// Names of the tree in pre-order, "name(depth)".
inline std::string treeOf(const SceneObject* object, int depth = 0)
{
    if (!object)
        return "";
    std::string text = object->name + "(" + std::to_string(depth) + ") ";
    for (const auto& child : object->children)
        text += treeOf(child.get(), depth + 1);
    return text;
}

// A grid of n x n quads (2 n^2 triangles) with positions, normals and texture coordinates.
inline SmartReference<Mesh> gridMesh(uint32_t n)
{
    // n must be at least 1, as the texture coordinates divide by it. For n = 2 there are 9
    // vertices, 24 triangle indices and 16 wireframe indices.
    const uint32_t side = n + 1;
    MeshDesc desc;
    desc.vertexCount = side * side;
    desc.indexCount = n * n * 6;
    desc.wireframeIndexCount = n * n * 4;
    SmartReference<Mesh> mesh(new Mesh(desc));
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* nrm = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const uint32_t v = y * side + x;
            p[3 * v] = (float)x, p[3 * v + 1] = (float)y, p[3 * v + 2] = 0;
            nrm[3 * v] = 0, nrm[3 * v + 1] = 0, nrm[3 * v + 2] = 1;
            uv[2 * v] = (float)x / n, uv[2 * v + 1] = (float)y / n;
        }
    uint32_t* idx = mesh->indices;
    uint32_t* wf = mesh->wireframeIndices;
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            // For n = 2 the cell x = 1, y = 0 has corners 1, 2, 4 and 5, giving triangles 1 2 5
            // and 1 5 4. Both wind counter-clockwise seen from +z, in keeping with the normals.
            const uint32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            const uint32_t tri[6] = {a, b, d, a, d, c};
            std::copy(tri, tri + 6, idx);
            idx += 6;
            const uint32_t lines[4] = {a, b, a, c};
            std::copy(lines, lines + 4, wf);
            wf += 4;
        }
    return mesh;
}

// Keeps the log quiet for the lifetime of a local variable. The destructor asks for full logging
// rather than restoring an earlier setting, so the end of a nested instance ends the outer one's
// quiet too.
struct QuietLog {
    QuietLog()
    {
        const char* argv[] = {"test", "-log-none"};
        Log::boot(2, argv);
    }
    ~QuietLog()
    {
        const char* argv[] = {"test", "-log-all"};
        Log::boot(2, argv);
    }
};

inline std::string lastError()
{
    std::string text;
    Log::getLastError(text);
    return text;
}

}  // namespace qorv::testing
