// Fuzzes the Alembic archive layer on Ogawa input as an import touches it
// (abc_fuzz_walk.h). Seed with the reference archives
// (../shared/fixtures/alembic/ogawa beside the repository). Whatever the bytes: an error or a partial
// tree, no crash, no read outside the input, no allocation beyond what it justifies.

#include "abc_fuzz_walk.h"

#include "core/MemoryStream.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qorv::MemoryReadStream stream(data, int64_t(size));
    qorv::abc::Archive archive;
    if (!archive.open(&stream))
        return 0;
    qorv::fuzzing::readWholeAlembicArchive(archive);
    return 0;
}
