// A developer statistics pass: what the sparse meshes (per tile, only the triangles a
// layer's mask coverage touches) save against drawing every triangle of every tile.
#include "texproject/LayerProject.h"

#include "core/Log.h"
#include "core/StringFormat.h"
#include "core/Timer.h"
#include "scene/SceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <bit>
#include <utility>
#include <vector>

namespace qorv {

// Optional: while it is unset, sparseMeshCoverage treats every tile as fully covered.
std::function<SparseMesh::Mask(const Layer& layer, const UDIMTile& tile)> LayerProject::effectiveMaskCoverage;

namespace {

// The layers whose content reads the geometry, pre-order, colour children before mask
// children, each with its channel count.
std::vector<std::pair<const Layer*, uint32_t>> sparseMeshLayers(const LayerProject& project)
{
    std::vector<std::pair<const Layer*, uint32_t>> found;
    std::vector<const Layer*> pending{project.getRootLayer()};
    while (!pending.empty()) {
        const Layer* layer = pending.back();
        pending.pop_back();
        if (!layer)
            continue;
        // Only layers whose effect depends on the mesh are listed, but the children of the others
        // are still visited below.
        if (layer->effect && layer->effect->dependsOnMesh()) {
            uint32_t word = layer->channels.word();
            // Outside masks only channels the project also has are counted: a layer word of 1011
            // with a project word of 0011 gives 2. Inside a mask the layer's own word counts
            // unchanged.
            if (!layer->isMaskDescendant())
                word &= project.channels.word();
            found.emplace_back(layer, uint32_t(std::popcount(word)));
        }
        // Reversed onto the stack so that they come off in order.
        for (auto it = layer->maskChildren.rbegin(); it != layer->maskChildren.rend(); ++it)
            pending.push_back(it->get());
        // Pushed after the mask children, so the colour children come off the stack first.
        for (auto it = layer->colorChildren.rbegin(); it != layer->colorChildren.rend(); ++it)
            pending.push_back(it->get());
    }
    return found;
}

SparseMesh::Mask sparseMeshCoverage(const Layer& layer, const UDIMTile& tile)
{
    if (LayerProject::effectiveMaskCoverage)
        return LayerProject::effectiveMaskCoverage(layer, tile);
    SparseMesh::Mask full;
    full.setFull();
    return full;
}

std::string sparseMeshPretty(uint64_t value)
{
    char buffer[64];
    // The formatter gets 32 bits, so larger values are shown as 4294967295 instead of wrapping
    // round.
    StringFormat::printPrettyInt(buffer, sizeof(buffer), uint32_t(std::min<uint64_t>(value, 0xFFFFFFFFu)));
    return buffer;
}

}  // namespace

// Works in two passes over the same layers and tiles: the first adds up what drawing everything
// would cost, the second builds or fetches the sparse buffers and adds up theirs. The totals go to
// the log; the buffers stay stored under the project's key.
void LayerProject::generateSparseMeshes()
{
    Log::info("Update mask coverage....\n");
    const std::vector<std::pair<const Layer*, uint32_t>> layers = sparseMeshLayers(*this);
    uint32_t naive = 0;
    uint64_t meshTriangles = 0;
    for (const PaintingTile& tile : paintingTiles)
        for (const SubMeshSceneObject* subMesh : linkedMeshes.getTileMeshes(tile.tile))
            meshTriangles += subMesh->getSparseSource().indexCount / 3;
    for (const auto& [layer, channelCount] : layers)
        for (const PaintingTile& tile : paintingTiles) {
            // The second pass skips empty coverage too, so both totals are taken over the same
            // pairs of layer and tile.
            if (sparseMeshCoverage(*layer, tile.tile).isEmpty())
                continue;
            // Each channel counts as a draw of its own: 3000 indices are 1000 triangles, and with
            // 2 channels they add 2000.
            for (const SubMeshSceneObject* subMesh : linkedMeshes.getTileMeshes(tile.tile))
                naive += subMesh->getSparseSource().indexCount / 3 * channelCount;
        }

    const uint64_t key = owner ? owner->id : 0;
    // Buffers from an earlier run are cleared first; otherwise they would count as existing and
    // their time and memory would be missing from the figures.
    SparseMesh::clearBuffers(key);
    float seconds = 0.0f;
    uint32_t sparseTotal = 0, memory = 0;
    for (const auto& [layer, channelCount] : layers)
        for (const PaintingTile& tile : paintingTiles) {
            const SparseMesh::Mask coverage = sparseMeshCoverage(*layer, tile.tile);
            if (coverage.isEmpty())
                continue;
            const int64_t start = Timer::now();
            uint32_t tileSparse = 0, tileTriangles = 0;
            const std::vector<SubMeshSceneObject*>& onTile = linkedMeshes.getTileMeshes(tile.tile);
            for (const SubMeshSceneObject* subMesh : onTile) {
                const SparseMesh::Source source = subMesh->getSparseSource();
                const uint32_t u = uint32_t(tile.tile.u), v = uint32_t(tile.tile.v);
                // Has to be asked before getSparseBuffer, with the same arguments. A buffer that
                // several layers share then adds its memory and build time only once.
                const bool existed = SparseMesh::hasSparseBuffer(key, &source, coverage, u, v, 0.0f);
                const SmartReference<SparseMesh> sparse =
                    SparseMesh::getSparseBuffer(key, &source, coverage, u, v, 0.0f);
                // Without a sparse buffer the sub-mesh counts as zero sparse triangles, while its
                // full count still goes into tileTriangles.
                const uint32_t count = sparse ? sparse->triangleCount : 0;
                if (sparse && !existed) {
                    // Counts 12 bytes per triangle, and only for a valid buffer: 1000 triangles
                    // add 12000, which is logged as 11 KB after the shift.
                    memory += sparse->buffer.valid(false) ? count * 12 : 0;
                    seconds += sparse->buildMilliseconds * 0.001f;
                }
                // Weighted by channels and including reused buffers, to compare with naive. The
                // two tile counts below are unweighted and compare with each other.
                sparseTotal += count * channelCount;
                tileSparse += count;
                tileTriangles += source.indexCount / 3;
            }
            // The difference is divided by 1000 to give milliseconds, so the timer is read as
            // microseconds. It spans the whole loop over the tile's sub-meshes, lookups included.
            const double milliseconds = double(Timer::now() - start) / 1000.0;
            Log::info("%s - tile %d:  Sparse mesh generation took %.3f ms and contains %i of %i (%.0f%%) tris across "
                      "%i submeshes",
                      layer->name.c_str(), int(tile.tile.toUDIMIndex()), milliseconds, int(tileSparse),
                      int(tileTriangles), tileTriangles ? 100.0 * tileSparse / tileTriangles : 0.0,
                      int(onTile.size()));
        }
    // With 2000 naive and 500 sparse triangles this gives 75 percent. Without any naive triangles
    // it is 0, which avoids a division by zero.
    const double saved = naive ? (1.0 - double(sparseTotal) / double(naive)) * 100.0 : 0.0;
    Log::info("Mesh tri data:  %s tris (%s KB)", sparseMeshPretty(meshTriangles).c_str(),
              sparseMeshPretty(meshTriangles * 12 >> 10).c_str());
    Log::info("Naive:  %s tris rendered", sparseMeshPretty(naive).c_str());
    Log::info("Method\t\tGen Time\tTris Saved(w/selection)  Mem Use");
    // No pixel selection narrows the coverage yet: both columns are the same figure.
    Log::info("Sparse%i\t\t%.0f ms\t\t%.0f%% \t\t(%.0f%%)  \t \t%s KB", 256, double(seconds) * 1000.0, saved, saved,
              sparseMeshPretty(memory >> 10).c_str());
}

}  // namespace qorv
