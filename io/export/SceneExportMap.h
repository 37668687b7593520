#pragma once

// The flattened view of a scene that every model writer reads: the objects below a
// root in depth-first pre-order (children in scene order), which of them are exported,
// their world transforms at build time, and the export order. Writers build one map
// per export as a local object; it holds a reference to every object it lists and
// never changes after init.
//
// Main thread only.

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "geometry/SubMeshIndexRange.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class MeshSceneObject;
class SceneObject;
class SubMeshSceneObject;
struct ExportMeshData;

struct SceneExportMapOptions {
    bool models = true;          // mesh objects with a mesh, and shadow catchers
    bool lights = true;
    bool cameras = true;
    bool skies = true;
    bool materials = true;       // for the writers
    bool uvMaps = true;          // for the writers
    bool embedAssets = false;    // for the writers
    bool selectedOnly = false;   // the selection and everything below it
    bool includeHidden = true;
    bool triangulate = false;    // for the writers
    bool subdivision = false;    // for the writers
    bool displacement = false;   // for the writers
    bool weldVertices = true;    // for the writers
};

struct SceneExportNode {
    SmartReference<SceneObject> object;
    matrix worldTransform;
    bool selected = false;
    bool flaggedForExport = false;
    // The node's own position once built; for exported nodes, the position in the
    // export order.
    uint32_t exportIndex = 0;
    uint32_t parent = 0;  // the root is its own parent
    std::vector<uint32_t> children;
    // The nodes whose nearest exported ancestor (searched from their parent up) is
    // this one.
    std::vector<uint32_t> exportChildren;
};

class SceneExportMap {
public:
    virtual ~SceneExportMap() = default;

    // Builds the nodes below root and flags them by the options (set options first).
    // False, with a warning, when nothing could be built.
    bool init(const SmartReference<SceneObject>& root);
    void generateExportMap(const SmartReference<SceneObject>& root);
    bool identifyUsedNodes();

    // Flags the node and every ancestor up to the root.
    void flagNodeToRootForExport(uint32_t index);
    // The nearest exported node at or above this one (itself first); 0 when none.
    uint32_t getNextValidParent(uint32_t index) const;
    // The world transform of that node; the identity when none.
    matrix getNextParentTransform(uint32_t index) const;
    // The node's transform relative to its nearest exported ancestor.
    matrix getLocalTransform(uint32_t index) const;
    // The object at a position of the export order (not referenced), or null with a
    // warning when out of range.
    SceneObject* requestSceneObject(uint32_t exportPosition) const;
    uint32_t exportCount() const { return (uint32_t)exportIndices.size(); }

    // Fills a record whose flags the caller set (ExportMeshData.h). True when the
    // object has at least one sub-mesh and a source mesh was found.
    bool getExportMeshData(const MeshSceneObject* object, ExportMeshData& data) const;
    // Renumbers the welded positions in the order the triangles first use them and drops
    // the unused ones. Always true.
    static bool removeUnusedVertexPositions(ExportMeshData& data);

    // Writes the editor's scene to path through the model writer (the scripted OBJ,
    // FBX and COLLADA exports).
    static bool writeModelFile(const char* path, const SceneExportMapOptions& options);
    // Brings material-driven displacement up to date before a writer reads deformed
    // vertices back. Always true.
    static bool refreshSceneState();

    SceneExportMapOptions options;
    std::vector<SceneExportNode> nodes;
    std::vector<uint32_t> exportIndices;

private:
    bool nodeHidden(uint32_t index) const;
};

}  // namespace qorv
