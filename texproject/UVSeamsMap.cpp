/*
 * Turns the linked meshes of each tile into UV line segments along the seams. refresh discards the
 * old map and gathers it anew, so segment pointers from getSegments do not outlive the next
 * refresh.
 */
#include "texproject/UVSeamsMap.h"

#include "texproject/LayerPaddingLUT.h"
#include "texproject/LayerPaddingSeams.h"
#include "texproject/LayerProject.h"

namespace qorv {

void UVSeamsMap::refresh(const LayerProject* project)
{
    mTiles.clear();
    if (!project)
        return;
    for (const auto& [tile, subMeshes] : project->linkedMeshes.tileMeshes) {
        const std::vector<PaddingUVTriangle> triangles = LayerPaddingLUT::gatherTriangles(subMeshes);
        const std::vector<PaddingSeamEdge> edges = LayerPaddingSeams::findSeamEdges(triangles);
        // Leaving before mTiles[tile] creates an entry keeps seamless tiles out of the map, which
        // getSegments and empty rely on.
        if (edges.empty())
            continue;
        // Triangles are numbered from 1 across meshes; the edges name them by number.
        std::map<uint32_t, const PaddingUVTriangle*> byNumber;
        // The pointers refer into triangles, which stays unchanged while they are used.
        for (const PaddingUVTriangle& t : triangles)
            byNumber[t.number] = &t;
        std::vector<Segment>& segments = mTiles[tile];
        for (const PaddingSeamEdge& edge : edges) {
            const auto found = byNumber.find(edge.triangle);
            if (found == byNumber.end() || edge.edge > 2)
                continue;
            const PaddingUVTriangle& t = *found->second;
            // Edge n runs from corner n to the next one, wrapping round: edge 2 joins uv[2] and
            // uv[0].
            segments.push_back({t.uv[edge.edge], t.uv[(edge.edge + 1) % 3]});
        }
    }
}

const std::vector<UVSeamsMap::Segment>* UVSeamsMap::getSegments(const UDIMTile& tile) const
{
    const auto found = mTiles.find(tile);
    return found == mTiles.end() ? nullptr : &found->second;
}

size_t UVSeamsMap::segmentCount() const
{
    size_t count = 0;
    for (const auto& entry : mTiles)
        count += entry.second.size();
    return count;
}

}  // namespace qorv
