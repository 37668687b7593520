/*
 * Appends one entry to the archive stream: a small header followed by the data, compressed when
 * that pays off. A signed entry is preceded by a companion entry holding its signature, written
 * through the same method. Each failure is logged and reported as false.
 */
#include "io/viewer/ViewerExport.h"

#include "core/Compression.h"
#include "core/Log.h"
#include "core/Stream.h"

namespace qorv {

namespace {

std::vector<uint8_t> viewerEncodeLZW(const void* data, uint64_t size)
{
    // A failed encoding comes back as an empty vector, which write() takes as a reason to store
    // the data uncompressed.
    SmartReference<Compression::Result> result = Compression::encodeLZW(data, size);
    if (!result || !result->data)
        return {};
    return std::vector<uint8_t>(result->data, result->data + result->size);
}

constexpr uint64_t kViewerFieldLimit = uint64_t(1) << 32;

// Lowest byte first, whatever the host's byte order: 0x12345678 is stored as 78 56 34 12. Higher
// bits are dropped, which is why write() bounds the sizes beforehand.
void appendViewerU32(std::string& record, uint64_t value)
{
    for (int i = 0; i < 4; ++i)
        record.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

ViewerExport::ExportFile::Encoder ViewerExport::ExportFile::sEncoder = viewerEncodeLZW;

bool ViewerExport::ExportFile::write(Stream& stream, const void* data, uint64_t size, bool compress, bool sign)
{
    // The record's sizes are 32-bit and the viewer addresses the archive with 32-bit
    // offsets: a larger entry would be truncated silently.
    if (size >= kViewerFieldLimit) {
        Log::error("ViewerExport - entry \"%s\" is %llu bytes; the archive holds entries below 4 GiB", name.c_str(),
                   static_cast<unsigned long long>(size));
        return false;
    }
    const uint8_t* stored = static_cast<const uint8_t*>(data);
    uint64_t storedSize = size;
    std::vector<uint8_t> encoded;
    if (compress && size > 0) {
        encoded = sEncoder(data, size);
        const uint64_t c = encoded.size();
        // Compression must save over 2% and over 65536 bytes. For 1,000,000 bytes the second rule
        // decides, and the result must be below 934,464; for 10,000,000 the first does, at
        // 9,800,000. The ratio is tested first, so size - c cannot wrap around.
        if (!encoded.empty() && c < (49 * size) / 50 && size - c > 65536) {
            flags |= 1;
            stored = encoded.data();
            storedSize = c;
        }
    }
    if (sign) {
        flags |= 2;
        // The signature covers the uncompressed data, whichever form is stored. Passing sign as
        // false ends the recursion after one level.
        const ExportSignature signature(data, size);
        ExportFile sigFile{name + ".sig", "application/json", 0};
        if (!sigFile.write(stream, signature.text().data(), signature.text().size(), false, false))
            return false;
    }
    std::string record;
    // The 14 extra bytes are the two terminating zeros and three 32-bit numbers.
    record.reserve(name.size() + mime.size() + 14);
    record.append(name).push_back('\0');
    record.append(mime).push_back('\0');
    appendViewerU32(record, flags);
    appendViewerU32(record, storedSize);
    appendViewerU32(record, size);
    // Read after the signature entry has been written, so that entry's bytes count towards the
    // limit.
    const int64_t position = stream.getPosition();
    if (position < 0 || static_cast<uint64_t>(position) + record.size() + storedSize >= kViewerFieldLimit) {
        Log::error("ViewerExport - entry \"%s\" would end past 4 GiB into the archive", name.c_str());
        return false;
    }
    if (stream.write(record.data(), static_cast<int64_t>(record.size())) != static_cast<int64_t>(record.size()) ||
        (storedSize > 0 &&
         stream.write(stored, static_cast<int64_t>(storedSize)) != static_cast<int64_t>(storedSize)) ||
        !stream.valid()) {
        Log::error("ViewerExport - cannot write entry \"%s\" to the archive", name.c_str());
        return false;
    }
    return true;
}

}  // namespace qorv
