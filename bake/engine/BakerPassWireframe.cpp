/*
 * Turns the wireframe edges of the destination meshes into one triangle mesh in UV space and draws
 * it into the map at each sample. onBegin gathers the geometry through appendEdges and uploads it,
 * process draws it, and onFinish releases it. The steps share lineIndexCount: it is nonzero only
 * while a complete set of buffers exists, and process draws lines only then. The shader is kept
 * from one bake to the next, unlike the buffers.
 */
#include "bake/engine/BakerPassWireframe.h"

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

#include <cmath>
#include <cstring>

namespace qorv {

namespace {

constexpr float kWireframePi = 3.14159265358979f;
// Twelve segments of 30 degrees each. The fan loop runs from 0 to 12 inclusive and so emits 13 rim
// points.
constexpr int kWireframeDotSegments = 12;

}  // namespace

BakerPassWireframe::BakerPassWireframe() {
    BakerMapTable::configure(*this, BakerMapTable::Wireframe, &BakerPassWireframe::wireframeSettings);
}

BakerPassWireframe::~BakerPassWireframe() = default;

// Makes each edge a quad of four vertices and two triangles, preceded by a fan when dots are on.
// It appends to both vectors and numbers vertices from their current size, so several meshes can
// go into one list.
bool BakerPassWireframe::appendEdges(const Mesh& mesh, uint32_t firstIndex, uint32_t count, uint32_t width,
                                     uint32_t height, std::vector<float>& positions,
                                     std::vector<uint32_t>& indices) const {
    const float* uv = mesh.attrib(Mesh::AttribTexCoord);
    const uint32_t stride = mesh.components(Mesh::AttribTexCoord);
    // Having nothing to draw counts as success; false is kept for edges that had to be left out.
    if (!uv || stride < 2 || !mesh.wireframeIndices || count == 0 || width == 0 || height == 0)
        return true;
    // Must come before the subtraction below, which is unsigned and would wrap around for a start
    // past the end.
    if (firstIndex > mesh.wireframeIndexCount)
        return false;
    // Cuts the range at the end of the mesh's edge list. With 4 indices, a start of 2 and a count
    // of 100, end becomes 4; the 2 indices left differ from 100, so the result is false.
    const uint32_t end = firstIndex + std::min(count, mesh.wireframeIndexCount - firstIndex);
    bool allValid = end - firstIndex == count;
    const uint32_t edgeCount = (end - firstIndex) / 2;
    // Room for the quads only: 4 points of 2 floats and 6 indices an edge. Dots make the vectors
    // grow further.
    positions.reserve(positions.size() + (size_t)edgeCount * 8);
    indices.reserve(indices.size() + (size_t)edgeCount * 6);
    // Half a line width in UV units, separately for each axis so that a non-square map keeps its
    // width in texels. Thickness 1 on a 64 x 32 map gives 1/128 in u and 1/64 in v.
    const float hx = lineThickness / 2.0f / (float)width;
    const float hy = lineThickness / 2.0f / (float)height;
    const float r = vertexRadius;
    auto vertexCount = [&] { return (uint32_t)(positions.size() / 2); };
    // An odd index left at the end of the range forms no pair and is ignored.
    for (uint32_t i = firstIndex; i + 2 <= end; i += 2) {
        const uint32_t ia = mesh.wireframeIndices[i], ib = mesh.wireframeIndices[i + 1];
        if (ia >= mesh.vertexCount || ib >= mesh.vertexCount) {
            allValid = false;
            continue;
        }
        const float au = uv[(size_t)ia * stride], av = uv[(size_t)ia * stride + 1];
        const float bu = uv[(size_t)ib * stride], bv = uv[(size_t)ib * stride + 1];
        // A dot of radius 1 or less would be no wider than the line itself.
        if (r > 1.0f) {
            // A fan around A; its first and last triangles are degenerate.
            const uint32_t c = vertexCount();
            positions.insert(positions.end(), {au, av, au + r * hx, av});
            for (int j = 0; j <= kWireframeDotSegments; ++j) {
                const float angle = (float)j / (float)kWireframeDotSegments * 2.0f * kWireframePi;
                // n is the number the point appended just below will get, so it has to be taken
                // before that insertion.
                const uint32_t n = vertexCount();
                indices.insert(indices.end(), {c, n - 1, n});
                positions.insert(positions.end(), {au + std::cos(angle) * r * hx, av + std::sin(angle) * r * hy});
            }
            const uint32_t n = vertexCount();
            indices.insert(indices.end(), {c, n - 1, c + 1});
        }
        // The quad's corners lie half a width to either side of the edge, at right angles to its
        // direction. For a horizontal edge the offsets are 0 in u and hy up or down in v. An edge
        // of zero length gets a quad without area.
        const float angle = std::atan2(av - bv, au - bu);
        const float pu = std::cos(angle + kWireframePi / 2) * hx, pv = std::sin(angle + kWireframePi / 2) * hy;
        const float qu = std::cos(angle - kWireframePi / 2) * hx, qv = std::sin(angle - kWireframePi / 2) * hy;
        const uint32_t n = vertexCount();
        // The two triangles share the diagonal n + 1, n + 2 and wind in opposite directions, so
        // the mesh must be drawn without culling.
        indices.insert(indices.end(), {n, n + 1, n + 2, n + 1, n + 2, n + 3});
        positions.insert(positions.end(), {au + pu, av + pv, au + qu, av + qv, bu + pu, bv + pv, bu + qu, bv + qv});
    }
    return allValid;
}

// The layout goes first because it was created over the two buffers. The zero count then stops
// process from drawing.
void BakerPassWireframe::releaseLines() {
    lineLayout.destroy();
    lineVertices.destroy();
    lineIndices.destroy();
    lineIndexCount = 0;
}

void BakerPassWireframe::onBegin(BakerState& state) {
    releaseLines();
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    for (const BakerGroup& group : state.groups)
        for (SubMeshSceneObject* destination : group.destinations) {
            MeshSceneObject* parent = destination ? destination->getParentMesh() : nullptr;
            const Mesh* mesh = parent ? parent->getMesh().get() : nullptr;
            if (!mesh)
                continue;
            const SubMeshIndexRange& range = destination->getIndexRange();
            // A false result only causes a warning, since the mesh's valid edges have already been
            // appended.
            if (!appendEdges(*mesh, range.firstWireframeIndex, range.wireframeIndexCount, state.desc.width,
                             state.desc.height, positions, indices))
                Log::warn("wireframe map: edges outside the mesh skipped in \"%s\"", parent->name.c_str());
        }
    // Made even when there are no edges, because process returns early without a shader and the
    // background would then not be cleared.
    if (!lineShader) {
        lineShader = ShaderResource::create("data/shader/bake/UV.vert", "data/shader/bake/UVColor.frag",
                                            ShaderResourceDesc());
        if (!lineShader)
            return;
    }
    if (positions.empty())
        return;
    rux::VertexLayoutDesc attributes;
    attributes.add(0, rux::VERTEX_FORMAT_FLOAT2, 0);
    if (!bakerCreateMeshBuffers(positions, indices, attributes, lineVertices, lineIndices, lineLayout)) {
        Log::error("wireframe map: the line mesh of %zu triangles could not be made", indices.size() / 3);
        releaseLines();
        return;
    }
    // Set last, once buffers and layout exist.
    lineIndexCount = (uint32_t)indices.size();
}

void BakerPassWireframe::process(BakerState& state) {
    if (!lineShader)
        return;
    uint64_t clearMask = rux::CLEAR_DEPTH | rux::CLEAR_STENCIL;
    // Later samples keep the colour and blend over it, so only the first may clear it.
    if (state.sampleIndex == 0)
        clearMask |= rux::CLEAR_COLOR_ALL;
    rux::Render::clear(clearMask, backgroundColor.x, backgroundColor.y, backgroundColor.z, backgroundColor.w, 1.0f, 0);
    if (lineIndexCount && lineShader->finalize()) {
        rux::Render::setVertexLayout(&lineLayout);
        rux::Render::setShader(&lineShader->getShader());
        // The weights run 1, 1/2, 1/3 and so on, so the first sample's lines replace the
        // background outright.
        const float weight = 1.0f / (float)(state.sampleIndex + 1);
        rux::Render::pushBlendState(&state.getAccumulateBlend());
        rux::Render::setBlendColor(weight, weight, weight, weight);
        const vec4 layout = state.getLayout();
        rux::Render::setParam3f(RUX_PARAM("uColor"), lineColor);
        rux::Render::setParam4f(RUX_PARAM("uScaleBias"), &layout.x);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::drawIndexed(lineIndexCount);
        rux::Render::popBlendState();
        // Leaves no binding to lineLayout, which releaseLines destroys.
        rux::Render::setVertexLayout(nullptr);
    }
    // Charged even when no line was drawn, as the clear was still this sample's work.
    state.budget -= state.costPerMap;
}

SmartReference<BakerPostTask> BakerPassWireframe::onFinish(BakerState&) {
    releaseLines();
    return {};
}

void BakerPassWireframe::write(WriteBlock& block) const {
    BakerPass::write(block);
    block.write("wfthick", lineThickness);
    block.write("wfcolor", lineColor, 3);
}

void BakerPassWireframe::read(const ReadBlock& block) {
    BakerPass::read(block);
    block.read("wfthick", &lineThickness);
    block.read("wfcolor", lineColor, 3);
}

}  // namespace qorv
