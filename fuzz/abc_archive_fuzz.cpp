// Fuzzes the Alembic archive layer as an import touches it: the archive root, every
// object (walked without recursion), every property sample, poly meshes through the
// mesh indexer, transforms, the node table with world transforms and sample times,
// and curves as grooms. Seed with the reference archives
// (../shared/fixtures/alembic/ogawa beside the repository). Whatever the bytes: an error or a partial
// tree, no crash, no read outside the input, no allocation beyond what it justifies.

#include "io/alembic/AbcGroom.h"
#include "io/alembic/AbcMeshIndexer.h"
#include "io/alembic/AbcNodeTable.h"
#include "io/alembic/AbcTestWalk.h"

#include "core/MemoryStream.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorv::abc;
    qorv::MemoryReadStream stream(data, int64_t(size));
    Archive archive;
    if (!archive.open(&stream))
        return 0;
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
    return 0;
}
