// Fuzzes the strict unpack of downloaded payloads. The first byte picks the mode:
//   bit 0: the checksum of every non-empty block is made to match, so that damage
//          reaches the header fields;
//   bit 1: the rest is a gzip stream as it stands (else it is compressed first).
// Whatever the input: nothing appears beside the target, a refused archive leaves no
// target, and an accepted one holds only regular files and folders.

#include "core/Compression.h"
#include "core/MemoryStream.h"
#include "core/Tar.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

namespace fs = std::filesystem;

struct StrictFuzzWorkspace {
    StrictFuzzWorkspace() {
        std::string pattern = (fs::temp_directory_path() / "lantrix-tgz-strict-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            abort();
        root = pattern;
        target = root + "/target";
    }
    ~StrictFuzzWorkspace() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string root;
    std::string target;
};

StrictFuzzWorkspace& strictFuzzWorkspace() {
    static StrictFuzzWorkspace sWorkspace;
    return sWorkspace;
}

std::vector<uint8_t> strictFuzzGzip(const std::vector<uint8_t>& data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&z, (uLong)data.size()) + 64);
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = (uInt)data.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

void strictFuzzFixChecksums(std::vector<uint8_t>& archive) {
    for (size_t at = 0; at + 512 <= archive.size(); at += 512) {
        bool empty = true;
        for (size_t i = 0; i < 512 && empty; ++i)
            empty = archive[at + i] == 0;
        if (!empty)
            reinterpret_cast<qorv::TAR::Header*>(archive.data() + at)->calcChecksum();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    StrictFuzzWorkspace& ws = strictFuzzWorkspace();
    std::error_code ec;
    fs::remove_all(ws.target, ec);

    std::vector<uint8_t> input(data + 1, data + size);
    if (data[0] & 1)
        strictFuzzFixChecksums(input);
    if (!(data[0] & 2))
        input = strictFuzzGzip(input);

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
