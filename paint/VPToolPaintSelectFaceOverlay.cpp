// The face, island and chunk tools' viewport overlay: the outline of what a click would
// pick and the picks of the press under way.
#include "paint/VPToolPaintSelect.h"

#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <array>
#include <cstring>
#include <map>
#include <utility>

namespace qorv {

namespace {

using FacePoint = std::array<uint32_t, 3>;  // a corner's float bits: corners at one place weld

// Where the figures lie: the world (positions through the object's transform) or the
// texture's UV square (the first texture coordinates).
struct FaceSpace {
    bool uv = false;
    matrix world;
    uint32_t slot() const { return uv ? Mesh::AttribTexCoord : Mesh::AttribPosition; }
    uint32_t components() const { return uv ? 2u : 3u; }
};

FacePoint facePointKey(const Mesh& mesh, const FaceSpace& space, uint32_t index)
{
    FacePoint key{};
    std::memcpy(key.data(), mesh.attrib(space.slot()) + size_t(index) * space.components(),
                sizeof(float) * space.components());
    return key;
}

vec4 faceCorner(const Mesh& mesh, const FaceSpace& space, uint32_t index)
{
    const float* p = mesh.attrib(space.slot()) + size_t(index) * space.components();
    if (space.uv)
        return vec4(p[0], p[1], 0.0f, 1.0f);
    return space.world.mulPoint(vec4(p[0], p[1], p[2], 1.0f));
}

bool faceTriangleReadable(const Mesh& mesh, const FaceSpace& space, uint32_t triangle)
{
    if (!mesh.indices || !mesh.attrib(space.slot()) || mesh.components(space.slot()) != space.components() ||
        triangle >= mesh.triangleCount())
        return false;
    for (uint32_t k = 0; k < 3; ++k)
        if (mesh.indices[size_t(triangle) * 3 + k] >= mesh.vertexCount)
            return false;
    return true;
}

// The edges of the triangles that no other of them shares (corners welded by place, so
// in the world UV seams inside the set draw nothing).
void faceOutline(const Mesh& mesh, const FaceSpace& space, const std::set<uint32_t>& triangles,
                 std::vector<vec4>& out)
{
    std::map<std::pair<FacePoint, FacePoint>, std::pair<int, std::pair<uint32_t, uint32_t>>> edges;
    for (uint32_t t : triangles) {
        if (!faceTriangleReadable(mesh, space, t))
            continue;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = mesh.indices[size_t(t) * 3 + k], b = mesh.indices[size_t(t) * 3 + (k + 1) % 3];
            FacePoint ka = facePointKey(mesh, space, a), kb = facePointKey(mesh, space, b);
            if (kb < ka)
                std::swap(ka, kb);
            auto& entry = edges[{ka, kb}];
            ++entry.first;
            entry.second = {a, b};
        }
    }
    for (const auto& [key, entry] : edges)
        if (entry.first == 1) {
            out.push_back(faceCorner(mesh, space, entry.second.first));
            out.push_back(faceCorner(mesh, space, entry.second.second));
        }
}

}  // namespace

VPToolPaintSelectFace::OverlayFunction VPToolPaintSelectFace::OverlayHook = nullptr;
VPToolPaintSelectFace::CanvasOverlayFunction VPToolPaintSelectFace::CanvasOverlayHook = nullptr;

VPToolPaintSelectFace::OverlayFigures VPToolPaintSelectFace::overlayFigures(bool inUV) const
{
    OverlayFigures figures;
    FaceSpace space;
    space.uv = inUV;
    if (hoverMesh && hoverMesh->getMesh() && !hoverTriangles.empty()) {
        const Mesh& mesh = *hoverMesh->getMesh();
        std::set<uint32_t> outlined = hoverTriangles;
        // One hovered triangle stands for the polygon a click adds.
        if (hoverTriangles.size() == 1) {
            const Mesh::PolyGroup group = MeshEditor::findPolygonGrouping(hoverMesh->getMesh().get(),
                                                                          *hoverTriangles.begin());
            for (uint32_t k = 0; k < group.triangleCount; ++k)
                outlined.insert(group.firstIndex / 3 + k);
        }
        space.world = hoverMesh->getWorldTransform();
        faceOutline(mesh, space, outlined, figures.outline);
    }
    for (const auto& [subMesh, triangles] : pendingTriangles) {
        MeshSceneObject* parent = subMesh ? subMesh->getParentMesh() : nullptr;
        if (!parent || !parent->getMesh())
            continue;
        const Mesh& mesh = *parent->getMesh();
        space.world = parent->getWorldTransform();
        for (uint32_t t : triangles)
            if (faceTriangleReadable(mesh, space, t))
                for (uint32_t k = 0; k < 3; ++k)
                    figures.pending.push_back(faceCorner(mesh, space, mesh.indices[size_t(t) * 3 + k]));
    }
    return figures;
}

namespace {

// Hands the figures to the drawing hook, when there is one and anything to draw.
template <class Params>
void faceDrawFigures(void (*hook)(const Params&, const VPToolPaintSelectFace::OverlayFigures&), const Params& params,
                     const VPToolPaintSelectFace& tool, bool inUV)
{
    if (!hook)
        return;
    const VPToolPaintSelectFace::OverlayFigures figures = tool.overlayFigures(inUV);
    if (!figures.outline.empty() || !figures.pending.empty())
        hook(params, figures);
}

}  // namespace

void VPToolPaintSelectFace::drawOverlay(const VPDrawParams& params)
{
    VPToolPaintSelect::drawOverlay(params);
    faceDrawFigures(OverlayHook, params, *this, false);
}

void VPToolPaintSelectFace::drawCanvasOverlay(const CanvasDrawParams& params)
{
    VPToolPaintSelect::drawCanvasOverlay(params);
    faceDrawFigures(CanvasOverlayHook, params, *this, true);
}

}  // namespace qorv
