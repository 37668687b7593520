// Fuzzes TAR unpacking and tgz unpacking. The first byte picks the mode:
//   0: the rest is a TAR archive as it stands;
//   1: the same, with the checksum of every non-empty block made to match, so that
//      damage reaches the parsing of the header fields;
//   2: the rest is gzip-compressed first, then unpacked as a tgz;
//   3: the rest is unpacked as a tgz as it stands.
// Whatever the input, nothing may be written outside the target folder.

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
    static qorv::fuzzing::UnpackWorkspace ws("lantrix-tar-fuzz");
    std::error_code ec;
    fs::remove_all(ws.target, ec);

    const int mode = data[0] & 3;
    std::vector<uint8_t> input(data + 1, data + size);
    if (mode == 1)
        qorv::fuzzing::fixTarChecksums(input);
    if (mode == 2)
        input = qorv::fuzzing::gzipForFuzzing(input.data(), input.size());

    qorv::MemoryReadStream source(input.data(), (int64_t)input.size());
    if (mode <= 1)
        qorv::TAR::unpack(ws.target.c_str(), source);
    else
        qorv::Compression::tgzUnpack(ws.target.c_str(), source);

    for (const auto& entry : fs::directory_iterator(ws.root)) {
        if (entry.path().string() != ws.target)
            abort();
    }
    return 0;
}
