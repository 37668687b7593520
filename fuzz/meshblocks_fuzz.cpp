// Reads arbitrary bytes as stored mesh blocks. A mesh that comes back must be
// safe to walk: every index below the vertex count, positions of 3 components.

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "fuzz_mesh_check.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Silence {
    Silence()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Silence silence;
    {
        qorv::MemoryReadStream stream(data, (int64_t)size);
        qorv::Serializer serializer(&stream);
        qorv::SmartReference<qorv::Mesh> mesh = qorv::MeshBlock::readMesh(serializer);
        qorv::fuzzing::checkMesh(mesh.get());
    }
    qorv::MemoryReadStream stream(data, (int64_t)size);
    qorv::Serializer serializer(&stream);
    qorv::MeshBlock::skipMesh(serializer);
    return 0;
}
