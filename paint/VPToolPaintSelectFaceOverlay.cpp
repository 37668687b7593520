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

using FacePoint = std::array<uint32_t, 3>;  // a position's float bits: corners at one place weld

FacePoint facePointKey(const float* p)
{
    FacePoint key;
    std::memcpy(key.data(), p, sizeof(float) * 3);
    return key;
}

vec4 faceCorner(const Mesh& mesh, const matrix& world, uint32_t index)
{
    const float* p = mesh.attrib(Mesh::AttribPosition) + size_t(index) * 3;
    return world.mulPoint(vec4(p[0], p[1], p[2], 1.0f));
}

bool faceTriangleReadable(const Mesh& mesh, uint32_t triangle)
{
    if (!mesh.indices || !mesh.attrib(Mesh::AttribPosition) || mesh.components(Mesh::AttribPosition) != 3 ||
        triangle >= mesh.triangleCount())
        return false;
    for (uint32_t k = 0; k < 3; ++k)
        if (mesh.indices[size_t(triangle) * 3 + k] >= mesh.vertexCount)
            return false;
    return true;
}

// The edges of the triangles that no other of them shares (corners welded by place, so
// UV seams inside the set draw nothing).
void faceOutline(const Mesh& mesh, const matrix& world, const std::set<uint32_t>& triangles, std::vector<vec4>& out)
{
    const float* positions = mesh.attrib(Mesh::AttribPosition);
    std::map<std::pair<FacePoint, FacePoint>, std::pair<int, std::pair<uint32_t, uint32_t>>> edges;
    for (uint32_t t : triangles) {
        if (!faceTriangleReadable(mesh, t))
            continue;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = mesh.indices[size_t(t) * 3 + k], b = mesh.indices[size_t(t) * 3 + (k + 1) % 3];
            FacePoint ka = facePointKey(positions + size_t(a) * 3), kb = facePointKey(positions + size_t(b) * 3);
            if (kb < ka)
                std::swap(ka, kb);
            auto& entry = edges[{ka, kb}];
            ++entry.first;
            entry.second = {a, b};
        }
    }
    for (const auto& [key, entry] : edges)
        if (entry.first == 1) {
            out.push_back(faceCorner(mesh, world, entry.second.first));
            out.push_back(faceCorner(mesh, world, entry.second.second));
        }
}

}  // namespace

VPToolPaintSelectFace::OverlayFunction VPToolPaintSelectFace::OverlayHook = nullptr;

VPToolPaintSelectFace::OverlayFigures VPToolPaintSelectFace::overlayFigures() const
{
    OverlayFigures figures;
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
        faceOutline(mesh, hoverMesh->getWorldTransform(), outlined, figures.outline);
    }
    for (const auto& [subMesh, triangles] : pendingTriangles) {
        MeshSceneObject* parent = subMesh ? subMesh->getParentMesh() : nullptr;
        if (!parent || !parent->getMesh())
            continue;
        const Mesh& mesh = *parent->getMesh();
        const matrix world = parent->getWorldTransform();
        for (uint32_t t : triangles)
            if (faceTriangleReadable(mesh, t))
                for (uint32_t k = 0; k < 3; ++k)
                    figures.pending.push_back(faceCorner(mesh, world, mesh.indices[size_t(t) * 3 + k]));
    }
    return figures;
}

void VPToolPaintSelectFace::drawOverlay(const VPDrawParams& params)
{
    VPToolPaintSelect::drawOverlay(params);
    if (!OverlayHook)
        return;
    const OverlayFigures figures = overlayFigures();
    if (!figures.outline.empty() || !figures.pending.empty())
        OverlayHook(params, figures);
}

}  // namespace qorv
