/*
 * Draws the destinations' UV triangles with a number per connected island, and can write the
 * islands out as an SVG. onBegin gathers all groups' triangles into one IslandData, merging
 * corners with equal UVs, then flood-fills along edges to number the islands and makes the GPU
 * buffers. process draws that mesh once per sample iteration, and onFinish gives the data to a
 * post task or drops it. The pass therefore owns the island data only between onBegin and
 * onFinish.
 */
#include "bake/engine/BakerPassUVIsland.h"

#include "bake/engine/BakerMapTable.h"
#include "bake/engine/BakerMeshBuffers.h"
#include "bake/engine/BakerState.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "geometry/Mesh.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <cstring>

namespace qorv {

namespace {

// Packs the bit patterns of u and v into one key, u in the low half. Points merge only when both
// floats match bit for bit: there is no tolerance, and 0.0 and -0.0 count as different.
uint64_t uvIslandPointKey(float u, float v) {
    uint32_t bu, bv;
    std::memcpy(&bu, &u, 4);
    std::memcpy(&bv, &v, 4);
    return (uint64_t)bu | ((uint64_t)bv << 32);
}

}  // namespace

// Returns the index of the point, new or known. pointEdges grows together with points, so one
// index serves both.
uint32_t BakerPassUVIsland::IslandData::addPoint(float u, float v) {
    const uint64_t key = uvIslandPointKey(u, v);
    auto [it, added] = pointIndex.emplace(key, (uint32_t)points.size());
    if (added) {
        points.push_back(key);
        pointEdges.emplace_back();
    }
    return it->second;
}

// Edges have no direction: (a, b) and (b, a) give the same index, stored in the order first seen.
// Neighbouring triangles usually run along a shared edge in opposite directions, so both orders
// are looked up.
uint32_t BakerPassUVIsland::IslandData::addEdge(uint32_t a, uint32_t b) {
    auto found = edgeIndex.find({a, b});
    if (found == edgeIndex.end())
        found = edgeIndex.find({b, a});
    if (found != edgeIndex.end())
        return found->second;
    const uint32_t index = (uint32_t)edges.size();
    edgeIndex.emplace(std::make_pair(a, b), index);
    edges.emplace_back(a, b);
    edgeTriangles.emplace_back();
    return index;
}

// Adds one sub-mesh's index range and returns false when part of it had to be left out. A mesh
// without usable texture coordinates or indices adds nothing and still counts as a success.
bool BakerPassUVIsland::IslandData::addTriangles(const Mesh& mesh, uint32_t firstIndex, uint32_t indexCount) {
    const float* uv = mesh.attrib(Mesh::AttribTexCoord);
    const uint32_t stride = mesh.components(Mesh::AttribTexCoord);
    if (!uv || stride < 2 || !mesh.indices)
        return true;
    if (firstIndex > mesh.indexCount)
        return false;
    // Cuts the range at the mesh's end. With 12 indices, a range of 9 from index 6 ends at 12: two
    // triangles are added and allValid becomes false.
    const uint32_t end = firstIndex + std::min(indexCount, mesh.indexCount - firstIndex);
    bool allValid = end - firstIndex == indexCount;
    for (uint32_t i = firstIndex; i + 3 <= end; i += 3) {
        const uint32_t* corner = mesh.indices + i;
        if (corner[0] >= mesh.vertexCount || corner[1] >= mesh.vertexCount || corner[2] >= mesh.vertexCount) {
            allValid = false;
            continue;
        }
        uint32_t p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = addPoint(uv[(size_t)corner[k] * stride], uv[(size_t)corner[k] * stride + 1]);
        const uint32_t a = p[0], b = p[1], c = p[2];
        const uint32_t ab = addEdge(a, b), bc = addEdge(b, c), ca = addEdge(c, a);
        // The same three points are one triangle whatever the starting corner or winding, so all
        // six orders are looked up while only the first one met is stored. Mirrored or stacked UVs
        // thus give a single triangle.
        const uint32_t orders[6][3] = {{a, b, c}, {a, c, b}, {b, a, c}, {b, c, a}, {c, a, b}, {c, b, a}};
        bool seen = false;
        for (const auto& o : orders)
            seen = seen || triangleIndex.count({((uint64_t)o[0] << 32) | o[1], o[2]}) != 0;
        if (seen)
            continue;
        const uint32_t t = (uint32_t)triangles.size();
        triangleIndex.emplace(std::make_pair(((uint64_t)a << 32) | b, c), t);
        // Each corner records the two edges that meet in it; findIslands walks these.
        pointEdges[a].insert({ab, ca});
        pointEdges[b].insert({ab, bc});
        pointEdges[c].insert({bc, ca});
        edgeTriangles[ab].push_back(t);
        edgeTriangles[bc].push_back(t);
        edgeTriangles[ca].push_back(t);
        triangles.push_back({a, b, c, ab, bc, ca});
        indices.insert(indices.end(), {a, b, c});
    }
    return allValid;
}

// Groups points joined by edges, starting each island from the lowest point not yet visited. Two
// triangles sharing an edge, points 0 to 3, become island 0, and a separate triangle, points 4 to
// 6, becomes island 1. Each vertex holds u, v and the island number.
void BakerPassUVIsland::IslandData::findIslands() {
    islands.clear();
    vertexData.assign(points.size() * 3, 0.0f);
    std::set<uint32_t> unvisited;
    for (uint32_t i = 0; i < (uint32_t)points.size(); ++i)
        unvisited.insert(unvisited.end(), i);
    while (!unvisited.empty()) {
        const uint32_t number = (uint32_t)islands.size();
        std::set<uint32_t>& island = islands.emplace_back();
        std::set<uint32_t> work{*unvisited.begin()};
        unvisited.erase(unvisited.begin());
        while (!work.empty()) {
            const uint32_t p = *work.begin();
            work.erase(work.begin());
            float u, v;
            // Undoes uvIslandPointKey: u is read from the first four bytes of the key and v from
            // the next four, which matches the packing on a little-endian machine.
            std::memcpy(&u, &points[p], 4);
            std::memcpy(&v, reinterpret_cast<const char*>(&points[p]) + 4, 4);
            vertexData[p * 3 + 0] = u;
            vertexData[p * 3 + 1] = v;
            vertexData[p * 3 + 2] = (float)number;
            island.insert(p);
            for (uint32_t e : pointEdges[p]) {
                // The other end of the edge. erase returns 1 only the first time a point is
                // reached, so each point enters the work set once.
                const uint32_t w = edges[e].first != p ? edges[e].first : edges[e].second;
                if (unvisited.erase(w))
                    work.insert(w);
            }
        }
    }
}

bool BakerPassUVIsland::IslandData::createBuffers() {
    // Having nothing to draw is not an error, so no message is logged.
    if (vertexData.empty() || indices.empty())
        return false;
    rux::VertexLayoutDesc attributes;
    attributes.add(0, rux::VERTEX_FORMAT_FLOAT3, 0);
    if (!bakerCreateMeshBuffers(vertexData, indices, attributes, vertexBuffer, indexBuffer, layout)) {
        Log::error("UV island map: the island mesh of %zu triangles could not be made", triangles.size());
        return false;
    }
    return true;
}

std::unique_ptr<BakerPassUVIsland::IslandData> BakerPassUVIsland::IslandData::build(const BakerState& state) {
    auto data = std::make_unique<IslandData>();
    for (const BakerGroup& group : state.groups)
        for (SubMeshSceneObject* destination : group.destinations) {
            MeshSceneObject* parent = destination ? destination->getParentMesh() : nullptr;
            const Mesh* mesh = parent ? parent->getMesh().get() : nullptr;
            if (!mesh)
                continue;
            const SubMeshIndexRange& range = destination->getIndexRange();
            if (!data->addTriangles(*mesh, range.firstIndex, range.indexCount))
                Log::warn("UV island map: triangles outside the mesh skipped in \"%s\"", parent->name.c_str());
        }
    // Has to follow the last addTriangles, since islands can join across sub-meshes and groups,
    // and precede createBuffers, which uploads the vertexData filled here.
    data->findIslands();
    data->createBuffers();
    return data;
}

BakerPassUVIsland::SVGWriteTask::SVGWriteTask(std::unique_ptr<IslandData> data, uint32_t width, uint32_t height,
                                              std::string path)
    : data(std::move(data)), width(width), height(height), path(std::move(path)) {}

void BakerPassUVIsland::SVGWriteTask::execute() {
    if (data)
        written = data->writeSVG(width, height, path);
}

BakerPassUVIsland::BakerPassUVIsland() {
    BakerMapTable::configure(*this, BakerMapTable::UVIsland, &BakerPassUVIsland::bakerPassSettings);
}

BakerPassUVIsland::~BakerPassUVIsland() = default;

// The shader is made once and kept, while the island data is rebuilt for each bake from the
// current destinations.
void BakerPassUVIsland::onBegin(BakerState& state) {
    if (!islandShader) {
        islandShader = ShaderResource::create("data/shader/bake/UV.vert", "data/shader/bake/UVIsland.frag",
                                              ShaderResourceDesc());
        if (!islandShader)
            return;
    }
    islandData = IslandData::build(state);
}

void BakerPassUVIsland::process(BakerState& state) {
    if (!islandShader || !islandData)
        return;
    uint64_t clearMask = rux::CLEAR_DEPTH | rux::CLEAR_STENCIL;
    if (state.sampleIndex == 0)
        clearMask |= rux::CLEAR_COLOR_ALL;
    rux::Render::clear(clearMask, backgroundColor.x, backgroundColor.y, backgroundColor.z, backgroundColor.w, 1.0f, 0);
    if (!islandData->indices.empty() && islandShader->finalize()) {
        rux::Render::setVertexLayout(&islandData->layout);
        rux::Render::setShader(&islandShader->getShader());
        // Weights of 1, 1/2, 1/3 and so on are those of a running mean, in which every iteration
        // counts equally.
        const float weight = 1.0f / (float)(state.sampleIndex + 1);
        rux::Render::pushBlendState(&state.getAccumulateBlend());
        rux::Render::setBlendColor(weight, weight, weight, weight);
        const vec4 layout = state.getLayout();
        rux::Render::setParam4f(RUX_PARAM("uScaleBias"), &layout.x);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::drawIndexed((uint32_t)islandData->indices.size());
        rux::Render::popBlendState();
        // The layout belongs to islandData, which onFinish moves away, so the renderer must not
        // keep pointing at it.
        rux::Render::setVertexLayout(nullptr);
    }
    state.budget -= state.costPerMap;
}

// Moves the island data out first, so the pass lets go of it on every path, even when no SVG is
// wanted or there is no path to write to. Otherwise the task becomes its owner and takes copies of
// the size and path, so it needs nothing from the state later.
SmartReference<BakerPostTask> BakerPassUVIsland::onFinish(BakerState& state) {
    std::unique_ptr<IslandData> data = std::move(islandData);
    if (!data || !writeSVG)
        return {};
    std::string path = state.getPath(map.defaultSuffix);
    if (path.empty())
        return {};
    return SmartReference<BakerPostTask>(new SVGWriteTask(std::move(data), state.desc.width, state.desc.height, path));
}

void BakerPassUVIsland::write(WriteBlock& block) const {
    BakerPass::write(block);
    block.write("uvisvg", writeSVG);
}

void BakerPassUVIsland::read(const ReadBlock& block) {
    BakerPass::read(block);
    block.read("uvisvg", &writeSVG);
}

}  // namespace qorv
