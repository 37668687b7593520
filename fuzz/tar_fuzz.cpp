// Fuzzes TAR unpacking and tgz unpacking. The first byte picks the mode:
//   0: the rest is a TAR archive as it stands;
//   1: the same, with the checksum of every non-empty block made to match, so that
//      damage reaches the parsing of the header fields;
//   2: the rest is gzip-compressed first, then unpacked as a tgz;
//   3: the rest is unpacked as a tgz as it stands.
// Whatever the input, nothing may be written outside the target folder.

#include "core/Compression.h"
#include "core/MemoryStream.h"
#include "core/Tar.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

namespace fs = std::filesystem;

struct Workspace {
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "lantrix-tar-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            abort();
        root = pattern;
        target = root + "/target";
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string root;
    std::string target;
};

Workspace& workspace() {
    static Workspace sWorkspace;
    return sWorkspace;
}

std::vector<uint8_t> gzipOf(const uint8_t* data, size_t size) {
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

void fixChecksums(std::vector<uint8_t>& archive) {
    for (size_t at = 0; at + 512 <= archive.size(); at += 512) {
        const uint8_t* block = archive.data() + at;
        bool empty = true;
        for (size_t i = 0; i < 512 && empty; ++i)
            empty = block[i] == 0;
        if (!empty)
            reinterpret_cast<qorv::TAR::Header*>(archive.data() + at)->calcChecksum();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    Workspace& ws = workspace();
    std::error_code ec;
    fs::remove_all(ws.target, ec);

    const int mode = data[0] & 3;
    std::vector<uint8_t> input(data + 1, data + size);
    if (mode == 1)
        fixChecksums(input);
    if (mode == 2)
        input = gzipOf(input.data(), input.size());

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
