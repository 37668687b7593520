/*
 * Checks detectArchive on small buffers built in memory, then on the reference archives where
 * these are installed. Each table row pairs bytes with the kind expected.
 */
#include "io/alembic/AbcFormat.h"

#include "io/alembic/AbcTestFiles.h"

#include "core/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qorv::abc {
namespace {

ArchiveKind detect(const std::vector<uint8_t>& bytes) {
    MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
    return detectArchive(stream);
}

// The buffer is zero outside the signature. at + 8 must not exceed size, since the copy is not
// checked.
std::vector<uint8_t> withSignatureAt(size_t at, size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    // The length of 8 leaves out the literal's closing zero.
    std::memcpy(bytes.data() + at, "\x89HDF\r\n\x1a\n", 8);
    return bytes;
}

TEST(AbcFormat, SignaturesDecideTheBackEnd) {
    // PNG shares its first byte and last four signature bytes with HDF5, so a partial comparison
    // would take it for an archive.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    const struct { const char* name; std::vector<uint8_t> bytes; ArchiveKind kind; } cases[] = {
        {"Ogawa", {'O', 'g', 'a', 'w', 'a', 0xFF, 0, 1}, ArchiveKind::Ogawa},
        {"HDF5 at 0", withSignatureAt(0, 64), ArchiveKind::HDF5},
        {"HDF5 after a 512-byte user block", withSignatureAt(512, 1024), ArchiveKind::HDF5},
        {"HDF5 after a 2048-byte user block", withSignatureAt(2048, 4096), ArchiveKind::HDF5},
        {"signature at 700 is not a superblock", withSignatureAt(700, 2048), ArchiveKind::Unknown},
        {"PNG named .abc", png, ArchiveKind::Unknown},
        {"truncated signature", {0x89, 'H', 'D', 'F'}, ArchiveKind::Unknown},
        {"empty", {}, ArchiveKind::Unknown},
    };
    // The signature at 700 is missed because the probes fall at 0, 512 and 1024.
    for (const auto& c : cases)
        EXPECT_EQ(detect(c.bytes), c.kind) << c.name;
}

TEST(AbcFormat, ReferenceArchives) {
    SKIP_WITHOUT_REFERENCE_ARCHIVES("hdf5");
    // The folder name gives the expected kind.
    for (const char* dir : {"ogawa", "hdf5"})
        for (const auto& path : test::archivesIn(test::referenceArchives(dir)))
            EXPECT_EQ(detect(test::loadArchiveBytes(path)),
                      std::string(dir) == "ogawa" ? ArchiveKind::Ogawa : ArchiveKind::HDF5)
                << path;
}

}  // namespace
}  // namespace qorv::abc
