// Fuzzes the strict unpack of downloaded payloads. The first byte picks the mode:
//   bit 0: the checksum of every non-empty block is made to match, so that damage
//          reaches the header fields;
//   bit 1: the rest is a gzip stream as it stands (else it is compressed first).
// Whatever the input: nothing appears beside the target, a refused archive leaves no
// target, and an accepted one holds only regular files and folders.

#include "core/Compression.h"
#include "core/MemoryStream.h"
#include "fuzz_tar_support.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static qorv::fuzzing::UnpackWorkspace ws("lantrix-tgz-strict-fuzz");
    std::error_code ec;
    fs::remove_all(ws.target, ec);

    std::vector<uint8_t> input(data + 1, data + size);
    if (data[0] & 1)
        qorv::fuzzing::fixTarChecksums(input);
    if (!(data[0] & 2))
        input = qorv::fuzzing::gzipForFuzzing(input.data(), input.size());

    qorv::MemoryReadStream source(input.data(), (int64_t)input.size());
    const bool unpacked = qorv::Compression::tgzUnpackStrict(ws.target.c_str(), source);

    if (!unpacked && fs::symlink_status(ws.target, ec).type() != fs::file_type::not_found)
        abort();
    for (const auto& entry : fs::directory_iterator(ws.root)) {
        if (entry.path().string() != ws.target)
            abort();
    }
    if (unpacked) {
        for (const auto& entry : fs::recursive_directory_iterator(ws.target)) {
            const fs::file_type type = entry.symlink_status().type();
            if (type != fs::file_type::regular && type != fs::file_type::directory)
                abort();
        }
    }
    return 0;
}
