#pragma once

// Shared by the fuzz targets of the TAR and tgz unpackers: a private folder holding
// the unpack target, and the two ways an input is turned into an archive.

#include "core/Tar.h"
#include "fuzz_input_file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

namespace qorv::fuzzing {

// "<private folder>/target", the folder removed when the process ends. Anything that
// appears in the private folder beside the target was written outside it.
struct UnpackWorkspace {
    explicit UnpackWorkspace(const char* fuzzTarget)
        : root(privateFolder(fuzzTarget)), target(root + "/target") {}
    ~UnpackWorkspace() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    const std::string root;
    const std::string target;
};

inline std::vector<uint8_t> gzipForFuzzing(const uint8_t* data, size_t size) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&z, (uLong)size) + 64);
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = (uInt)size;
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// Makes the checksum of every non-empty 512-byte block match, so that damage reaches
// the parsing of the header fields instead of stopping at the checksum.
inline void fixTarChecksums(std::vector<uint8_t>& archive) {
    for (size_t at = 0; at + 512 <= archive.size(); at += 512) {
        bool empty = true;
        for (size_t i = 0; i < 512 && empty; ++i)
            empty = archive[at + i] == 0;
        if (!empty)
            reinterpret_cast<qorv::TAR::Header*>(archive.data() + at)->calcChecksum();
    }
}

}  // namespace qorv::fuzzing
