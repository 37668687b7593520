// Fuzzes the Ogawa container. The input gets the "Ogawa" header in front with its root
// at the first input byte, so the fuzzer spends its time in groups and data blocks.
// Every group reachable from the root is read (each once, so cycles end) up to a
// bound, and every data block; nothing may read outside the input or allocate more
// than it holds.

#include "io/alembic/OgawaFile.h"

#include "core/MemoryStream.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(16 + size);
    std::memcpy(file.data(), "Ogawa\xff\x00\x01", 8);
    const uint64_t root = 16;
    std::memcpy(file.data() + 8, &root, 8);
    if (size > 0)
        std::memcpy(file.data() + 16, data, size);
    qorv::MemoryReadStream stream(file.data(), int64_t(file.size()));
    qorv::abc::OgawaFile ogawa;
    if (!ogawa.open(&stream))
        return 0;
    std::vector<uint64_t> pending{ogawa.rootGroup()}, children, bytes8;
    std::set<uint64_t> seen;
    std::vector<uint8_t> bytes;
    while (!pending.empty() && seen.size() < 4096) {
        const uint64_t ref = pending.back();
        pending.pop_back();
        if (!seen.insert(ref).second)
            continue;
        if (qorv::abc::OgawaFile::isData(ref)) {
            ogawa.readData(ref, bytes);
            continue;
        }
        if (ogawa.readGroup(ref, children))
            pending.insert(pending.end(), children.begin(), children.end());
    }
    return 0;
}
