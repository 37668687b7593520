// Fuzzes the Alembic archive layer as an import touches it: the archive root, every
// object (walked without recursion), every property sample, poly meshes through the
// mesh indexer and transforms. Seed with the reference archives
// (/work/shared/fixtures/alembic/ogawa). Whatever the bytes: an error or a partial
// tree, no crash, no read outside the input, no allocation beyond what it justifies.

#include "io/alembic/AbcMeshIndexer.h"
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
    return 0;
}
