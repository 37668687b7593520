#pragma once

// One mesh part drawn at its own UVs for the rasterised intersections ("UV Matching":
// the sources; "Low to Low": the destinations themselves): per triangle three vertices
// of (u, v, weight of corner 1, weight of corner 2, mesh triangle index), so the texels
// a triangle covers get its record without a ray.

#include "rux/src/Buffer.h"
#include "rux/src/VertexLayout.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qorv {

class Mesh;
struct SubMeshIndexRange;

struct BakerRasterSource {
    // The triangles of `range` (whole triangles inside the mesh, with UVs) for the
    // record of source part `renderable` (its index in the state's renderables, or -1:
    // covered texels meet no source). Null when there is nothing to draw or the buffers
    // cannot be made (logged with `name`).
    static std::unique_ptr<BakerRasterSource> build(const Mesh& mesh, const SubMeshIndexRange& range,
                                                    int32_t renderable, const char* name);

    static constexpr uint32_t kFloatsPerVertex = 5;
    int32_t renderable = -1;
    uint32_t vertexCount = 0;
    std::vector<float> vertexData;
    std::vector<uint32_t> indices;
    rux::Buffer vertexBuffer;
    rux::Buffer indexBuffer;
    rux::VertexLayout layout;
};

}  // namespace qorv
