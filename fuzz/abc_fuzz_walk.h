#pragma once

// Shared by the Alembic fuzz targets: everything an import reads of an opened archive,
// whichever back end opened it: every object (walked without recursion), every
// property sample, poly meshes through the mesh indexer, transforms, the node table
// with world transforms and sample times, and curves as grooms.

#include "io/alembic/AbcGroom.h"
#include "io/alembic/AbcMeshIndexer.h"
#include "io/alembic/AbcNodeTable.h"
#include "io/alembic/AbcTestWalk.h"

#include <string>
#include <vector>

namespace qorv::fuzzing {

inline void readWholeAlembicArchive(abc::Archive& archive)
{
    using namespace qorv::abc;
    test::walkArchive(archive, 20000);
    std::vector<Object> stack{archive.top()};
    for (int visited = 0; !stack.empty() && visited < 20000; ++visited) {
        Object object = std::move(stack.back());
        stack.pop_back();
        if (!object.valid())
            continue;
        PolyMesh mesh;
        if (mesh.open(object)) {
            PolyMeshSample sample;
            std::string error;
            if (mesh.readSample(0, sample, error)) {
                MeshInput input;
                if (prepareMeshInput(sample, mesh.topologyVariance(), {}, input)) {
                    IndexedMesh indexed;
                    indexMesh(input, indexed);
                }
            }
        }
        Xform xform;
        if (xform.open(object)) {
            double matrix[16];
            bool inherits = true;
            std::string error;
            xform.readSample(0, matrix, inherits, error);
        }
        for (size_t i = 0; i < object.childCount(); ++i)
            stack.push_back(object.child(i));
    }
    NodeTable table;
    if (table.build(archive)) {
        for (uint32_t i = 0; i < table.nodes().size() && i < 20000; ++i) {
            double matrix[16];
            float before = 0, after = 0;
            table.worldTransform(i, 0.5, matrix);
            table.tweenSampleTimes(i, 100.0, before, after);
            if (table.nodes()[i].isCurves) {
                GroomDesc desc;
                GroomNotes notes;
                std::string error;
                translateGroom(table.nodes()[i].object, 0.0, desc, notes, error);
            }
        }
    }
}

}  // namespace qorv::fuzzing
