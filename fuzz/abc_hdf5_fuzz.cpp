// Fuzzes the Alembic archive layer on HDF5 input as an import touches it
// (abc_fuzz_walk.h). libhdf5 opens archives by path, so each input is written to one
// file in a private folder. Seed with the reference archives
// (../shared/fixtures/alembic/hdf5 beside the repository). Whatever the bytes: an error
// or a partial tree, no crash in our layer, no read outside what libhdf5 hands back.

#include "abc_fuzz_walk.h"
#include "fuzz_input_file.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = qorv::fuzzing::privateInputPath("abc_hdf5_fuzz", "input.abc");
    if (!qorv::fuzzing::writeInputFile(path, data, size))
        return 0;
    qorv::abc::Archive archive;
    if (!archive.openHdf5(path))
        return 0;
    qorv::fuzzing::readWholeAlembicArchive(archive);
    return 0;
}
