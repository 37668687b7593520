/*
 * Builds a USDZ package in memory, a zip archive of stored members, and writes it to disk in one
 * step. For each member a local header and the data go to the output while the matching directory
 * entry is collected separately; the directory and the end record follow once all offsets are
 * known. Limits are checked before values are narrowed to the archive's 16 and 32-bit fields,
 * because the put helpers drop higher bits silently. Member order is kept, and readers take the
 * first member as the package's layer.
 */
#include "io/usd/UsdzWriter.h"

#include "core/AtomicFile.h"
#include "core/Log.h"

#include <zlib.h>

#include <cstdint>
#include <set>

namespace qorv::usd {

namespace {

void usdzPut16(std::string& out, uint32_t v)
{
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

void usdzPut32(std::string& out, uint32_t v)
{
    usdzPut16(out, v & 0xffff);
    usdzPut16(out, v >> 16);
}

bool usdzNameAllowed(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    // The bound includes name.size() so that a trailing slash is caught: "geo/" leaves an empty
    // part at 4, which is refused like the one in "geo//part.usda".
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

// An MS-DOS date of 1980-01-01, midnight: packages built from the same scene are
// then byte for byte the same.
constexpr uint32_t kUsdzDosTime = 0;
// Years count from 1980, while month and day start at 1, so the value is 32 + 1 = 33 and not 0.
constexpr uint32_t kUsdzDosDate = (0 << 9) | (1 << 5) | 1;
constexpr uint32_t kUsdzPaddingId = 0x1986;

}  // namespace

bool buildUsdz(const std::vector<UsdzMember>& members, std::string& out, std::string& error)
{
    // On failure `out` may hold the members added so far, so use it only when the result is true.
    out.clear();
    std::string central;
    std::set<std::string> seen;
    for (const UsdzMember& m : members) {
        if (!usdzNameAllowed(m.name)) {
            error = "bad package member name \"" + m.name + "\"";
            return false;
        }
        if (!seen.insert(m.name).second) {
            error = "package member \"" + m.name + "\" twice";
            return false;
        }
        // The name's length has a 16-bit field and the size a 32-bit one, where 0xffffffff is
        // reserved as the zip64 marker.
        if (m.data.size() >= 0xffffffffu || m.name.size() > 0xffff) {
            error = "package member \"" + m.name + "\" is too large";
            return false;
        }
        const uint64_t headerOffset = out.size();
        if (headerOffset >= 0xffffffffu) {
            error = "package larger than 4 GiB";
            return false;
        }
        // crc32_z takes a size_t length, so large data needs no splitting; the inner call with
        // Z_NULL gives the starting value.
        const uint32_t crc = (uint32_t)crc32_z(crc32_z(0, Z_NULL, 0), (const Bytef*)m.data.data(), m.data.size());
        // Padding in an extra field puts the data on a 64-byte boundary; a field
        // needs at least its 4-byte header.
        const uint64_t dataStart = headerOffset + 30 + m.name.size();
        // A first member "a.usda" would start at 30 + 6 = 36, so pad is 28 and its data lands on
        // 64. With a 32-character name the start is 62 and pad 2, too short for a field, so it
        // becomes 66 and the data lands on 128.
        uint32_t pad = uint32_t((64 - dataStart % 64) % 64);
        if (pad > 0 && pad < 4)
            pad += 64;
        std::string header;
        usdzPut32(header, 0x04034b50);
        usdzPut16(header, 10);  // version needed: stored
        usdzPut16(header, 0);   // flags
        usdzPut16(header, 0);   // method: stored
        usdzPut16(header, kUsdzDosTime);
        usdzPut16(header, kUsdzDosDate);
        usdzPut32(header, crc);
        usdzPut32(header, (uint32_t)m.data.size());
        usdzPut32(header, (uint32_t)m.data.size());
        usdzPut16(header, (uint32_t)m.name.size());
        usdzPut16(header, pad);
        header += m.name;
        if (pad) {
            usdzPut16(header, kUsdzPaddingId);
            // The field's own length leaves out its 4-byte header, while the length in the local
            // header above counts it.
            usdzPut16(header, pad - 4);
            header.append(pad - 4, '\0');
        }
        out += header;
        out += m.data;

        usdzPut32(central, 0x02014b50);
        usdzPut16(central, 20);  // made by
        usdzPut16(central, 10);
        usdzPut16(central, 0);
        usdzPut16(central, 0);
        usdzPut16(central, kUsdzDosTime);
        usdzPut16(central, kUsdzDosDate);
        usdzPut32(central, crc);
        usdzPut32(central, (uint32_t)m.data.size());
        usdzPut32(central, (uint32_t)m.data.size());
        usdzPut16(central, (uint32_t)m.name.size());
        // The padding exists only in the local header, so the data's position has to be worked out
        // from that header and not from this entry.
        usdzPut16(central, 0);  // extra
        usdzPut16(central, 0);  // comment
        usdzPut16(central, 0);  // disk
        usdzPut16(central, 0);  // internal attributes
        usdzPut32(central, 0);  // external attributes
        usdzPut32(central, (uint32_t)headerOffset);
        central += m.name;
    }
    // The check in the loop sees only where each member starts; this one also covers the last
    // member's data and the directory.
    if (members.size() > 0xffff || out.size() + central.size() >= 0xffffffffu) {
        error = "package too large for a zip archive";
        return false;
    }
    const uint32_t centralOffset = (uint32_t)out.size();
    out += central;
    usdzPut32(out, 0x06054b50);
    usdzPut16(out, 0);
    usdzPut16(out, 0);
    usdzPut16(out, (uint32_t)members.size());
    usdzPut16(out, (uint32_t)members.size());
    usdzPut32(out, (uint32_t)central.size());
    usdzPut32(out, centralOffset);
    usdzPut16(out, 0);
    return true;
}

bool writeUsdzFile(const std::vector<UsdzMember>& members, const std::string& path)
{
    std::string bytes, error;
    // The package is built in full before the file is opened, so a refused member list does not
    // touch the path.
    if (!buildUsdz(members, bytes, error)) {
        Log::error("Unable to write USD package \"%s\": %s", path.c_str(), error.c_str());
        return false;
    }
    AtomicFileStream file(path.c_str());
    // The order matters: commit is reached only after every byte was accepted, so a short write is
    // not committed.
    if (!file.valid() || file.write(bytes.data(), (int64_t)bytes.size()) != (int64_t)bytes.size() || !file.commit()) {
        Log::error("Unable to write USD package \"%s\"", path.c_str());
        return false;
    }
    return true;
}

}  // namespace qorv::usd
