#pragma once

// The "Wireframe" map: every edge of the low meshes' wireframe, laid out by its UVs,
// as a line of a chosen width and colour on opaque black, with optional dots at edge
// starts. The lines are one triangle mesh built on the CPU at the first sample and
// drawn at every sample with the jittered layout, so the running mean anti-aliases them.

#include "bake/engine/BakerPass.h"
#include "rux/src/Buffer.h"
#include "rux/src/VertexLayout.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Mesh;
class ShaderResource;

class BakerPassWireframe : public BakerPass {
public:
    BakerPassWireframe();
    ~BakerPassWireframe() override;

    // Appends the lines (and dots) of the wireframe edges [firstIndex, firstIndex + count)
    // of the mesh for a width x height map: positions two floats a vertex, 32-bit
    // triangle indices. Edges with an index past the mesh's vertices are skipped (false).
    bool appendEdges(const Mesh& mesh, uint32_t firstIndex, uint32_t count, uint32_t width, uint32_t height,
                     std::vector<float>& positions, std::vector<uint32_t>& indices) const;

    // Builds the line mesh of every destination sub-mesh (replacing an earlier one).
    void onBegin(BakerState& state) override;
    // Draws the lines into the bound target; the first sample clears it first.
    void process(BakerState& state) override;
    // Releases the line mesh; no post task.
    SmartReference<BakerPostTask> onFinish(BakerState& state) override;
    // "wfthick" and "wfcolor" after the base fields; the vertex radius is not stored.
    void write(WriteBlock& block) const override;
    void read(const ReadBlock& block) override;

    // The settings panel: thickness, colour, vertex radius.
    static void wireframeSettings(BakerPass* pass, AutoWindow* panel);

    float vertexRadius = 1.0f;   // dot radius in half line widths; dots only above 1
    float lineThickness = 1.0f;  // line width in texels
    float lineColor[3] = {1.0f, 1.0f, 1.0f};
    SmartReference<ShaderResource> lineShader;
    rux::Buffer lineVertices;
    rux::Buffer lineIndices;
    rux::VertexLayout lineLayout;
    uint32_t lineIndexCount = 0;

private:
    void releaseLines();
};

}  // namespace qorv
