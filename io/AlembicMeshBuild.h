#pragma once

// One Alembic mesh node at a time as a scene mesh: the sample nearest to the time
// welded, triangulated and finished (normals, tangents, scale), with one section per
// face set. Shared by the import and by the pose of meshes whose topology changes.

#include "core/SmartReference.h"
#include "geometry/Mesh.h"
#include "io/AlembicReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

struct AlembicBuiltMesh {
    struct Section {
        std::string name;  // the face set's, or "Default"
        uint32_t firstIndex = 0, indexCount = 0, firstWireIndex = 0, wireIndexCount = 0;
    };
    SmartReference<Mesh> mesh;
    std::vector<Section> sections;
    bool outOfMemory = false;
};

// False (logged) when the node's sample gives no mesh. With poseMaps the vertices keep
// the indexed layout and their source indices go into the maps.
bool buildAlembicMesh(const abc::NodeTable& table, uint32_t index, double time, float scale, int32_t tangentMethod,
                      AlembicReader::MeshMaps* poseMaps, AlembicBuiltMesh& out);

}  // namespace qorv
