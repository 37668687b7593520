#pragma once

// The "UV Island" map: every connected piece of the low meshes' UV layout in its own
// flat colour, and optionally the islands' outlines as an SVG file beside the map. No
// ray tracing: the UV triangles are analysed on the CPU at the first sample and drawn
// in UV space at every sample; the SVG is written by a post task.

#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerPostTask.h"
#include "rux/src/Buffer.h"
#include "rux/src/VertexLayout.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qorv {

class Mesh;
class ShaderResource;

class BakerPassUVIsland : public BakerPass {
public:
    // The UV layout's points, edges, triangles and islands, and the GPU mesh whose
    // vertices carry their island number.
    struct IslandData {
        struct Triangle {
            uint32_t a, b, c;     // point indices
            uint32_t ab, bc, ca;  // edge indices
        };

        // Adds the triangles of indices [firstIndex, firstIndex + indexCount) of the mesh.
        // UV points are merged by exact bit equality; a triangle whose three points were
        // already a triangle (in any order) is skipped. Triangles with an index past the
        // mesh's vertices are skipped (false returned); a mesh without UVs adds nothing.
        bool addTriangles(const Mesh& mesh, uint32_t firstIndex, uint32_t indexCount);
        // Numbers the islands (connected points) in order of their first point and fills
        // vertexData with (u, v, island) per point.
        void findIslands();
        // The vertex and index buffers and their layout; false when there is nothing to draw.
        bool createBuffers();
        // The SVG text of the islands' outlines for a width x height map.
        std::string svgText(uint32_t width, uint32_t height) const;
        // Writes svgText to path with its extension made ".svg", whole or not at all.
        bool writeSVG(uint32_t width, uint32_t height, const std::string& path) const;

        // The analysis of every destination sub-mesh of the state's groups.
        static std::unique_ptr<IslandData> build(const BakerState& state);

        std::vector<uint64_t> points;  // (u, v) bit patterns: u in the low 32 bits
        std::map<uint64_t, uint32_t> pointIndex;
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> edgeIndex;
        std::vector<std::vector<uint32_t>> edgeTriangles;
        std::vector<std::set<uint32_t>> islands;
        std::vector<float> vertexData;
        std::vector<std::set<uint32_t>> pointEdges;
        std::vector<Triangle> triangles;
        std::vector<uint32_t> indices;
        std::map<std::pair<uint64_t, uint32_t>, uint32_t> triangleIndex;
        rux::VertexLayout layout;
        rux::Buffer vertexBuffer;
        rux::Buffer indexBuffer;

    private:
        uint32_t addPoint(float u, float v);
        uint32_t addEdge(uint32_t a, uint32_t b);
    };

    // Owns the record and writes its SVG on a worker.
    class SVGWriteTask : public BakerPostTask {
    public:
        SVGWriteTask(std::unique_ptr<IslandData> data, uint32_t width, uint32_t height, std::string path);
        void execute() override;

        std::unique_ptr<IslandData> data;
        uint32_t width = 0;
        uint32_t height = 0;
        std::string path;
        bool written = false;
    };

    BakerPassUVIsland();
    ~BakerPassUVIsland() override;

    // Makes the shader when missing, then analyses the state's destination meshes.
    void onBegin(BakerState& state) override;
    // Draws the islands into the bound target; the first sample clears it first.
    void process(BakerState& state) override;
    // With writeSVG: the task writing "<output>_uvisland.svg" (the default suffix, not
    // the user's). The record is handed over or freed either way.
    SmartReference<BakerPostTask> onFinish(BakerState& state) override;
    void write(WriteBlock& block) const override;
    void read(const ReadBlock& block) override;

    // The settings panel: "Write SVG File".
    static void bakerPassSettings(BakerPass* pass, AutoWindow* panel);

    bool writeSVG = false;
    std::unique_ptr<IslandData> islandData;
    SmartReference<ShaderResource> islandShader;
};

}  // namespace qorv
