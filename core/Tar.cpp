/*
 * Builds TAR archives on a Stream and unpacks them into a folder. Writing puts out a header block,
 * the data and zero padding per entry: addFile knows the size beforehand, while beginFile writes a
 * provisional header that endFile goes back to fill in, so that pair needs an output that can
 * seek. finish ends the archive with zero blocks. unpack skips entries it cannot use and goes on;
 * unpackStrict refuses the archive at the first entry that breaks its rules or limits and removes
 * its target. Both share the header helpers and write through UnpackTarget.
 */
#include "core/Tar.h"

#include "core/FileSystem.h"
#include "core/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qorv {

namespace {

constexpr int64_t kBlock = TAR::kBlockSize;
// Streams are copied into the archive in large pieces to keep the call count low.
constexpr int64_t kAddChunk = 4 * 1024 * 1024;
// Also the size of the buffer both unpackers allocate; skipBytes and the copy loops read up to
// this much into it, so the buffer must not be made smaller on its own.
constexpr int64_t kUnpackChunk = 32768;
// Where the checksum field lies within the header block. It must agree with the layout of
// TAR::Header, as checksumMatches walks the header as raw bytes.
constexpr size_t kChecksumOffset = 148;
constexpr size_t kChecksumSize = 8;

// Writes value as `digits` octal digits followed by a NUL (printf's "%0<digits>o").
void putOctal(char* field, int digits, uint64_t value) {
    // Works from the last digit back, three bits at a time, and needs digits + 1 bytes in the
    // field. Higher digits that do not fit are dropped without notice, so callers bound the value
    // first. 700 with 11 digits gives "00000001274".
    for (int i = digits - 1; i >= 0; --i) {
        field[i] = (char)('0' + (value & 7));
        value >>= 3;
    }
    field[digits] = '\0';
}

// Reads an octal number: optional leading spaces, at least one digit, then the end
// of the field, a space or a NUL.
bool parseOctal(const char* field, size_t width, uint64_t& value) {
    size_t i = 0;
    while (i < width && field[i] == ' ')
        ++i;
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i, ++digits) {
        // Another digit shifts v up by three bits; refusing from 2^60 on keeps that shift from
        // losing high bits.
        if (v >> 60)
            return false;
        v = v * 8 + (uint64_t)(field[i] - '0');
    }
    // A field filled with digits to its last byte is accepted without a terminator, a blank one is
    // not. value is assigned on success alone, so a failed call leaves the caller's variable as it
    // was.
    if (digits == 0 || (i < width && field[i] != ' ' && field[i] != '\0'))
        return false;
    value = v;
    return true;
}

// Zero bytes needed after size bytes of data to reach the next block boundary. With 512-byte
// blocks, 700 leaves a rest of 188 and needs 324; 1024 needs 0, not a whole extra block.
int64_t paddingFor(uint64_t size) {
    const int64_t rest = (int64_t)(size % (uint64_t)kBlock);
    return rest == 0 ? 0 : kBlock - rest;
}

// Reads until n bytes arrived or the source gives nothing more.
int64_t readFully(Stream& source, void* destination, int64_t n) {
    // A single read may deliver less than asked, hence the loop. An error counts like the end of
    // the source: the caller sees a total below n and has to compare.
    int64_t total = 0;
    while (total < n) {
        const int64_t got = source.read((uint8_t*)destination + total, n - total);
        if (got <= 0)
            break;
        total += got;
    }
    return total;
}

// A zero block marks the end of the archive. The unpackers test for it before the checksum, since
// its checksum field holds no digit and would be reported as damage.
bool isAllZero(const void* block) {
    const uint8_t* b = (const uint8_t*)block;
    for (int64_t i = 0; i < kBlock; ++i) {
        if (b[i])
            return false;
    }
    return true;
}

// Older writers summed the bytes as signed chars; both sums are accepted.
bool checksumMatches(const TAR::Header& header) {
    uint64_t stored = 0;
    if (!parseOctal(header.checksum, kChecksumSize, stored))
        return false;
    const uint8_t* b = (const uint8_t*)&header;
    // The checksum field counts as eight spaces, because the sum was made before the field was
    // filled in. The two sums differ for bytes from 0x80 up: 0xC3 adds 195 to the unsigned one and
    // -61 to the signed one.
    uint64_t unsignedSum = 0;
    int64_t signedSum = 0;
    for (size_t i = 0; i < (size_t)kBlock; ++i) {
        const bool inChecksum = i >= kChecksumOffset && i < kChecksumOffset + kChecksumSize;
        unsignedSum += inChecksum ? 32u : b[i];
        signedSum += inChecksum ? 32 : (int8_t)b[i];
    }
    return stored == unsignedSum || (int64_t)stored == signedSum;
}

// The stored name; a POSIX ustar header may hold its leading folders in the prefix.
std::string entryNameOf(const TAR::Header& header) {
    // A field that is completely full has no NUL, so its length is bounded by the field size.
    std::string name(header.name, strnlen(header.name, sizeof(header.name)));
    // Comparing six bytes includes the NUL after "ustar". GNU headers have a space there and use
    // the prefix area for other data, so they must not match. Prefix "a/b" and name "c.txt" give
    // "a/b/c.txt".
    if (std::memcmp(header.magic, "ustar", 6) == 0 && header.prefix[0]) {
        std::string prefix(header.prefix, strnlen(header.prefix, sizeof(header.prefix)));
        name = prefix + "/" + name;
    }
    return name;
}

// Splits an entry name into the folders and file below the target. False when the
// name steps out with "..". Leading "/" and "." steps are dropped, as the name is
// always taken relative to the target.
bool splitEntryName(const std::string& name, std::vector<std::string>& parts) {
    parts.clear();
    size_t begin = 0;
    // The last step sets begin to one past the size, which ends the loop; a trailing '/' merely
    // yields an empty step. "/a//./b" gives "a" and "b". After a false return parts may be partly
    // filled and must not be used.
    while (begin <= name.size()) {
        size_t end = name.find('/', begin);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(begin, end - begin);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        begin = end + 1;
    }
    return true;
}

// NUL is the old mark for a plain file and '0' the ustar one; '7', a contiguous file, is unpacked
// like a plain file.
bool isRegularFileType(char typeFlag) {
    return typeFlag == '\0' || typeFlag == '0' || typeFlag == '7';
}

// Reads and drops n bytes; false when the source ends first.
bool skipBytes(Stream& source, uint64_t n, uint8_t* buffer) {
    // Reading instead of seeking lets this work on sources that only go forward. buffer must hold
    // kUnpackChunk bytes, and its contents are overwritten.
    while (n > 0) {
        const int64_t want = (int64_t)std::min<uint64_t>(n, (uint64_t)kUnpackChunk);
        if (readFully(source, buffer, want) != want)
            return false;
        n -= (uint64_t)want;
    }
    return true;
}

// Owns one file descriptor, with -1 for none, and closes it on destruction or when reset takes
// another. Copying is barred because two owners would close the same number twice, the second time
// perhaps after it was reused for another file.
class Fd {
public:
    explicit Fd(int fd = -1) : mFd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return mFd; }
    void reset(int fd = -1) {
        if (mFd >= 0)
            ::close(mFd);
        mFd = fd;
    }

private:
    int mFd;
};

// The folder an archive is unpacked into. Every file is opened relative to it one
// folder at a time, never following a symbolic link, so no entry (and no link placed
// in the target beforehand) can make a write land outside it.
class UnpackTarget {
public:
    explicit UnpackTarget(std::string path) : mPath(std::move(path)) {}

    const std::string& path() const { return mPath; }

    // Opens (creating folders as needed) the file for the entry's parts.
    bool openFile(const std::vector<std::string>& parts, Fd& file) {
        // The target is opened on first use and kept for later entries, so an archive from which
        // nothing is written creates no folder. parts must hold at least the file name, since
        // parts.back() is used below; the callers check this.
        if (mRoot.get() < 0 && !openRoot())
            return false;
        Fd folder;
        int current = mRoot.get();
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            // Anything may already exist under this name; the openat below sorts it out, failing
            // on a file or a symbolic link through O_DIRECTORY and O_NOFOLLOW. For "a/b/c.txt" the
            // loop handles "a" and "b".
            if (::mkdirat(current, parts[i].c_str(), 0755) != 0 && errno != EEXIST)
                return false;
            const int next = ::openat(current, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0)
                return false;
            // Closes the previous level, which is possible only now that the next one has been
            // opened relative to it. The root is not held by folder and so stays open for the next
            // entry.
            folder.reset(next);
            current = next;
        }
        // Non-blocking, so that a FIFO already sitting at that name fails instead of
        // waiting for a reader.
        file.reset(::openat(current, parts.back().c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644));
        struct stat st;
        // O_NOFOLLOW stops links but not other kinds of node, such as a FIFO that does have a
        // reader, so the opened descriptor itself is checked rather than the name.
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            file.reset();
            return false;
        }
        return true;
    }

    // Creates the folders of parts (all of them) below the target.
    bool makeFolders(const std::vector<std::string>& parts) {
        // The same walk as in openFile, but including the last part. With empty parts it just
        // creates and opens the target, which unpackStrict relies on.
        if (mRoot.get() < 0 && !openRoot())
            return false;
        Fd folder;
        int current = mRoot.get();
        for (const std::string& part : parts) {
            if (::mkdirat(current, part.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
            const int next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0)
                return false;
            folder.reset(next);
            current = next;
        }
        return true;
    }

private:
    bool openRoot() {
        // The target is the caller's own path; its variables are already expanded.
        FileSystem::LiteralPathScope literal;
        if (!FileSystem::createFolder(mPath.c_str()))
            return false;
        // O_NOFOLLOW is left out for the target itself, so a link in the caller's path is
        // followed; the ban on links applies to what lies below.
        mRoot.reset(::open(mPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return mRoot.get() >= 0;
    }

    std::string mPath;
    // Holds no descriptor until openRoot succeeds, and closes it with the object.
    Fd mRoot;
};

// A write may take only part of the data, or be interrupted by a signal before taking any; the
// loop carries on in both cases. A result of 0 counts as failure, so the loop cannot spin without
// progress.
bool writeAllFd(int fd, const uint8_t* data, int64_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, data, (size_t)n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        n -= put;
    }
    return true;
}

// ---- Strict unpacking ----

// PAX and GNU long-name data is read whole; beyond this it is refused.
constexpr uint64_t kStrictExtendedHeaderMax = 64 * 1024;

// Splits a name from outside into its steps below the target. False for an empty or
// absolute name and for one with a ".." step; "." and empty steps are dropped.
bool splitStrictEntryName(const std::string& name, std::vector<std::string>& parts) {
    parts.clear();
    // splitEntryName would merely drop a leading '/': unpack places "/etc/x" at etc/x below the
    // target, while here the name is refused.
    if (name.empty() || name[0] == '/')
        return false;
    return splitEntryName(name, parts);
}

// The "path" record of PAX extended data ("LEN key=value\n" records), or empty. False
// for malformed records and for a "size" record (sizes beyond the header's field are
// beyond every bound anyway).
bool paxPathOf(const std::string& data, std::string& path) {
    // LEN counts the whole record, including its own digits, the space and the newline. In "14
    // path=a/b.c\n" the digits end at i - at = 2 and the record text is the 10 bytes from offset
    // 3. A later path record replaces an earlier one; without any, path stays unchanged.
    size_t at = 0;
    while (at < data.size()) {
        if (data[at] == '\0')  // padding after the last record
            break;
        size_t length = 0;
        size_t i = at;
        // Stopping once length reaches data.size() keeps a long run of digits from overflowing it.
        // The digit left at i is then not a space, so the check below refuses the record.
        while (i < data.size() && data[i] >= '0' && data[i] <= '9' && length < data.size())
            length = length * 10 + (size_t)(data[i++] - '0');
        // data[i] is a space and the record's last byte a newline, so with length > i - at the
        // newline must come after the space. The subtraction in the substr below therefore cannot
        // wrap below zero.
        if (i == at || i >= data.size() || data[i] != ' ' || length <= i - at || at + length > data.size() ||
            data[at + length - 1] != '\n')
            return false;
        const std::string record = data.substr(i + 1, at + length - 1 - (i + 1));
        const size_t equals = record.find('=');
        if (equals == std::string::npos)
            return false;
        const std::string key = record.substr(0, equals);
        if (key == "path")
            path = record.substr(equals + 1);
        else if (key == "size")
            return false;
        at += length;
    }
    return true;
}

// Allocates size bytes before reading, so the caller must have bounded size. The padding is read
// too, which leaves the source at the next header.
bool readStrictExtendedData(Stream& source, uint64_t size, std::string& out) {
    out.assign((size_t)size, '\0');
    if (size > 0 && readFully(source, out.data(), (int64_t)size) != (int64_t)size)
        return false;
    std::string padding((size_t)paddingFor(size), '\0');
    return padding.empty() || readFully(source, padding.data(), (int64_t)padding.size()) == (int64_t)padding.size();
}

// Unpacks into a fresh target; the caller removes the target when this fails.
bool unpackStrictInto(UnpackTarget& target, Stream& source, const TAR::StrictLimits& limits) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kUnpackChunk]);
    std::vector<std::string> parts;
    std::string longName;  // from a PAX or GNU header, for the next entry
    bool haveLongName = false;
    uint64_t entries = 0;
    uint64_t bytes = 0;
    // The loop ends at the first zero block or at the end of the source, so an archive that lacks
    // its closing blocks is accepted as long as its last entry is whole.
    while (!source.reachedEnd()) {
        TAR::Header header;
        const int64_t headerOffset = source.getPosition();
        // The block is read straight over the struct, replacing what the constructor set. This
        // needs TAR::Header to be exactly one block long, without padding between its fields.
        if (readFully(source, &header, kBlock) != kBlock) {
            Log::error("TAR::unpackStrict - archive cut short inside a header (offset %lld)", (long long)headerOffset);
            return false;
        }
        if (isAllZero(&header))
            break;
        if (!checksumMatches(header)) {
            Log::error("TAR::unpackStrict - damaged header (checksum mismatch) at offset %lld", (long long)headerOffset);
            return false;
        }
        // Extended headers are counted as well, so a long run of them also ends at the limit.
        if (++entries > limits.maxEntries) {
            Log::error("TAR::unpackStrict - more than %llu entries", (unsigned long long)limits.maxEntries);
            return false;
        }
        uint64_t size = 0;
        // A set high bit marks the binary size form GNU writers use for large files, which is not
        // read here. A size that cannot be read is fatal, as the place of the next header depends
        // on it.
        if (((uint8_t)header.size[0] & 0x80) || !parseOctal(header.size, sizeof(header.size), size)) {
            Log::error("TAR::unpackStrict - unreadable size field at offset %lld", (long long)headerOffset);
            return false;
        }

        const char type = header.typeFlag;
        if (type == 'x' || type == 'g' || type == 'L') {
            // Checked before readStrictExtendedData allocates anything. The extra byte for 'L' is
            // the NUL that ends a GNU long name.
            if (size > kStrictExtendedHeaderMax || (type == 'L' && size > limits.maxPathBytes + 1)) {
                Log::error("TAR::unpackStrict - extended header of %llu bytes refused", (unsigned long long)size);
                return false;
            }
            std::string data;
            if (!readStrictExtendedData(source, size, data)) {
                Log::error("TAR::unpackStrict - archive cut short inside an extended header");
                return false;
            }
            if (type == 'L') {
                longName = data.substr(0, strnlen(data.c_str(), data.size()));
                haveLongName = true;
            } else if (type == 'x') {
                std::string path;
                if (!paxPathOf(data, path)) {
                    Log::error("TAR::unpackStrict - malformed extended header at offset %lld", (long long)headerOffset);
                    return false;
                }
                // A header with no path record, or an empty one, leaves any long name already
                // waiting in force.
                if (!path.empty()) {
                    longName = path;
                    haveLongName = true;
                }
            }
            continue;  // global headers ('g') carry nothing used here
        }

        const bool isFolder = type == '5';
        if (!isFolder && !isRegularFileType(type)) {
            Log::error("TAR::unpackStrict - entry of kind '%c' refused: only files and folders are unpacked",
                       type >= 0x20 && type < 0x7f ? type : '?');
            return false;
        }
        // A long name holds for one entry. It is cleared here, for files and folders alike, so
        // that the next entry goes back to the name in its own header.
        const std::string name = haveLongName ? longName : entryNameOf(header);
        haveLongName = false;
        longName.clear();
        if (name.size() > limits.maxPathBytes) {
            Log::error("TAR::unpackStrict - a name of %llu bytes is longer than %llu", (unsigned long long)name.size(),
                       (unsigned long long)limits.maxPathBytes);
            return false;
        }
        if (!splitStrictEntryName(name, parts)) {
            Log::error("TAR::unpackStrict - the name \"%s\" does not stay inside the target folder", name.c_str());
            return false;
        }
        if (parts.size() > limits.maxDepth) {
            Log::error("TAR::unpackStrict - \"%s\" is more than %llu levels deep", name.c_str(),
                       (unsigned long long)limits.maxDepth);
            return false;
        }
        // back() is valid because splitStrictEntryName has refused the empty name. A plain entry
        // whose name ends in '/' is treated as a folder too.
        const bool namesFolder = isFolder || name.back() == '/';
        if (namesFolder) {
            // A folder's data, if any, is never written.
            if (!target.makeFolders(parts) || !skipBytes(source, size + (uint64_t)paddingFor(size), buffer.get())) {
                Log::error("TAR::unpackStrict - cannot make the folder \"%s\"", name.c_str());
                return false;
            }
            continue;
        }
        // A name such as "." passes the split but leaves no steps, and openFile needs at least
        // one.
        if (parts.empty()) {
            Log::error("TAR::unpackStrict - a file entry without a name");
            return false;
        }
        // Written as a subtraction because bytes + size could wrap. bytes stays at or below
        // maxBytes thanks to this very check, so the difference cannot go below zero. With a limit
        // of 1000 and 700 used, 300 more pass and 301 are refused.
        if (size > limits.maxBytes - bytes) {
            Log::error("TAR::unpackStrict - the archive unpacks to more than %llu bytes",
                       (unsigned long long)limits.maxBytes);
            return false;
        }
        bytes += size;

        const std::string outputPath = target.path() + "/" + name;
        // Declared inside the loop, so the descriptor is closed at the end of each pass and on
        // every early return.
        Fd file;
        if (!target.openFile(parts, file)) {
            Log::error("cannot write TAR contents file to \"%s\"", outputPath.c_str());
            return false;
        }
        for (uint64_t remaining = size; remaining > 0;) {
            const int64_t want = (int64_t)std::min<uint64_t>(remaining, (uint64_t)kUnpackChunk);
            if (readFully(source, buffer.get(), want) != want) {
                Log::error("TAR::unpackStrict - \"%s\" is cut short", name.c_str());
                return false;
            }
            if (!writeAllFd(file.get(), buffer.get(), want)) {
                Log::error("cannot write TAR contents file to \"%s\"", outputPath.c_str());
                return false;
            }
            remaining -= (uint64_t)want;
        }
        // The mode given to openat is reduced by the process's umask; fchmod sets exactly 0644.
        // The padding is then dropped so that the source stands at the next header.
        if (::fchmod(file.get(), 0644) != 0 || !skipBytes(source, (uint64_t)paddingFor(size), buffer.get())) {
            Log::error("TAR::unpackStrict - \"%s\" is cut short", name.c_str());
            return false;
        }
    }
    if (haveLongName) {
        Log::error("TAR::unpackStrict - a long name names no entry");
        return false;
    }
    return true;
}

}  // namespace

// ---- Header ----

TAR::Header::Header() {
    // Unused fields must be zero, and groupName below is copied without its NUL, relying on this.
    // A header is then completed in order: name and size first, calcChecksum last.
    std::memset((void*)this, 0, sizeof(*this));
    putOctal(mode, 7, 0644);
    putOctal(mtime, 11, (uint64_t)std::time(nullptr));
    typeFlag = '\0';
    std::memcpy(magic, "ustar", 6);
    version[0] = ' ';
    version[1] = '\0';
    std::memcpy(groupName, "users", 5);
}

// Both fields are cleared first, so nothing of an earlier name survives a second call or a failed
// one. A name goes into the name field alone only when a byte is left for the NUL.
bool TAR::Header::setFileName(const char* fileName) {
    const size_t length = fileName ? std::strlen(fileName) : 0;
    std::memset(name, 0, sizeof(name));
    std::memset(prefix, 0, sizeof(prefix));
    if (length == 0) {
        Log::error("invalid archive name (too long?) in TAR: %s", fileName ? fileName : "(null)");
        return false;
    }
    if (length < sizeof(name)) {
        std::memcpy(name, fileName, length);
        return true;
    }
    // Longer names go into the prefix field, split at a '/': the part after it must fit
    // the name field and the part before it the prefix field. Cutting the name instead
    // would unpack the entry somewhere else, possibly over another one.
    for (size_t split = std::min(length - 1, sizeof(prefix)); split > 0; --split) {
        if (fileName[split] != '/')
            continue;
        // Scanning from the right meets first the slash that leaves the shortest rest behind a
        // fitting prefix. If that rest is too long, an earlier slash would only lengthen it, so
        // the search stops. A 130-byte name with its slash at index 60 gives a prefix of 60 bytes
        // and a name of 69.
        const size_t rest = length - split - 1;
        if (rest == 0 || rest >= sizeof(name))
            break;
        std::memcpy(prefix, fileName, split);
        std::memcpy(name, fileName + split + 1, rest);
        return true;
    }
    Log::error("invalid archive name (too long?) in TAR: %s", fileName);
    return false;
}

bool TAR::Header::setFileSize(uint64_t fileSize) {
    // Eleven octal digits hold 33 bits, and putOctal would silently drop anything above, leaving a
    // header with a wrong size. Hence the bound comes first.
    if (fileSize > kMaxEntrySize) {
        Log::error("TAR::Header::setFileSize - %llu bytes do not fit a TAR entry",
                   (unsigned long long)fileSize);
        return false;
    }
    putOctal(size, 11, fileSize);
    return true;
}

// Has to run after every other field is set, since a later change would make the sum wrong. The
// field is summed as spaces, just as checksumMatches counts it. Six digits suffice: 512 bytes of
// 255 add up to 130560, below 8^6 = 262144.
void TAR::Header::calcChecksum() {
    std::memset(checksum, ' ', sizeof(checksum));
    const uint8_t* b = (const uint8_t*)this;
    uint32_t sum = 0;
    for (size_t i = 0; i < sizeof(*this); ++i)
        sum += b[i];
    putOctal(checksum, 6, sum);
    checksum[7] = '\0';
}

// ---- Writing ----

TAR::TAR(Stream& output) : mOutput(&output) {}

// Frees the header of an entry begun with beginFile but not ended; otherwise the pointer is null
// and nothing happens.
TAR::~TAR() {
    delete mOpenHeader;
}

// A partial write counts as failure, because the entry would no longer match the size in its
// header. An empty write succeeds without touching the stream.
bool TAR::writeBytes(const void* data, int64_t n) {
    if (n <= 0)
        return true;
    if (mOutput->write(data, n) != n) {
        Log::error("TAR - the archive stream refused %lld bytes", (long long)n);
        return false;
    }
    return true;
}

// Takes counts of any size by sending the same static zeros repeatedly, at most two blocks at a
// time.
bool TAR::writeZeros(uint64_t n) {
    static const uint8_t sZeros[kBlock * 2] = {};
    while (n > 0) {
        const int64_t piece = (int64_t)std::min<uint64_t>(n, sizeof(sZeros));
        if (!writeBytes(sZeros, piece))
            return false;
        n -= (uint64_t)piece;
    }
    return true;
}

bool TAR::writePadding(uint64_t count) {
    return writeZeros((uint64_t)paddingFor(count));
}

bool TAR::addFile(const char* name, const void* data, uint64_t count) {
    // An entry opened with beginFile owns the output until endFile; another header written in
    // between would become part of that entry's data.
    if (mOpenHeader) {
        Log::error("TAR::addFile - a file begun with beginFile is still open");
        return false;
    }
    if (!data && count > 0) {
        Log::error("TAR::addFile - no data for %s", name ? name : "(null)");
        return false;
    }
    Header header;
    // Name and size are checked before anything is written, so a refused entry leaves the archive
    // as it was and further entries can follow.
    if (!header.setFileName(name) || !header.setFileSize(count))
        return false;
    header.calcChecksum();
    const uint8_t* bytes = (const uint8_t*)data;
    if (!writeBytes(&header, kBlock))
        return false;
    for (uint64_t done = 0; done < count;) {
        // Pieces below 2^62 keep the signed byte counts of Stream valid.
        const uint64_t piece = std::min<uint64_t>(count - done, 1ull << 30);
        if (!writeBytes(bytes + done, (int64_t)piece))
            return false;
        done += piece;
    }
    return writePadding(count);
}

// The text's closing NUL is not stored. A null text adds an empty file.
bool TAR::addFile(const char* name, const char* text) {
    return addFile(name, text, text ? std::strlen(text) : 0);
}

bool TAR::addFile(const char* name, Stream& source) {
    if (mOpenHeader) {
        Log::error("TAR::addFile - a file begun with beginFile is still open");
        return false;
    }
    if (!source.valid()) {
        Log::error("TAR::addFile - the source of %s is not open", name ? name : "(null)");
        return false;
    }
    // Copies from the source's current position, not from its start. The size goes into the header
    // ahead of the data, so it is fixed here; bytes the source gains later are not copied. A
    // position beyond the length counts as an empty rest.
    const int64_t size = std::max<int64_t>(0, source.length() - source.getPosition());
    Header header;
    if (!header.setFileName(name) || !header.setFileSize((uint64_t)size))
        return false;
    header.calcChecksum();
    if (!writeBytes(&header, kBlock))
        return false;

    int64_t copied = 0;
    if (size > 0) {
        const int64_t bufferSize = std::min(size, kAddChunk);
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[(size_t)bufferSize]);
        while (copied < size) {
            const int64_t got = source.read(buffer.get(), std::min(bufferSize, size - copied));
            if (got <= 0)
                break;
            if (!writeBytes(buffer.get(), got))
                return false;
            copied += got;
            if (source.reachedEnd())
                break;
        }
    }
    bool ok = true;
    if (copied < size) {
        // The header already promised `size` bytes; keep the archive readable.
        Log::error("TAR::addFile - %s delivered %lld of %lld bytes", name ? name : "(null)",
                   (long long)copied, (long long)size);
        if (!writeZeros((uint64_t)(size - copied)))
            return false;
        ok = false;
    }
    // The padding comes first in the expression so that it is written even after a short source;
    // otherwise the next header would not start on a block boundary.
    return writePadding((uint64_t)size) && ok;
}

TarStreamProxy* TAR::beginFile(const char* name) {
    if (mOpenHeader) {
        Log::error("TAR::beginFile - another file is still open");
        return nullptr;
    }
    // Taken before the header is written, as endFile must return to exactly this place.
    const int64_t position = mOutput->getPosition();
    std::unique_ptr<Header> header(new Header());
    if (!header->setFileName(name))
        return nullptr;
    // Reserves the block: size and checksum are still zero, and the entry is not readable until
    // endFile has rewritten it.
    if (!writeBytes(header.get(), kBlock))
        return nullptr;
    // Set only after the write succeeded, so a failed beginFile leaves no entry open and can be
    // tried again.
    mOpenHeader = header.release();
    mOpenHeaderPosition = position;
    mOpenProxy = new TarStreamProxy(*mOutput, position + kBlock);
    return mOpenProxy;
}

bool TAR::endFile(TarStreamProxy* proxy) {
    if (!mOpenHeader)
        return false;
    // The entry is closed from here on, whatever happens below; a failed endFile cannot be
    // repeated for it.
    std::unique_ptr<Header> header(mOpenHeader);
    mOpenHeader = nullptr;
    TarStreamProxy* const open = mOpenProxy;
    mOpenProxy = nullptr;

    // The entry ends where its data stopped: the furthest the proxy wrote, or the
    // output's position when the data went to the output directly. The output's
    // length cannot say it: a file stream measures its length once, at open.
    const int64_t dataStart = mOpenHeaderPosition + kBlock;
    int64_t end = mOutput->getPosition();
    // The proxy's length matters when its position was moved back before the end. With a header at
    // 1024 the data starts at 1536; a proxy length of 700 gives end 2236, and 324 bytes of padding
    // lead to the next header at 2560.
    if (proxy && proxy == open)
        end = std::max(end, dataStart + proxy->length());
    const int64_t size = end - dataStart;
    if (size < 0) {
        Log::error("TAR::endFile - the archive stream ends before the entry's data");
        return false;
    }
    if (!header->setFileSize((uint64_t)size))
        return false;
    header->calcChecksum();
    if (!mOutput->setPosition(mOpenHeaderPosition)) {
        Log::error("TAR::endFile - the archive stream cannot go back to the header");
        return false;
    }
    const bool rewritten = writeBytes(header.get(), kBlock);
    // Goes back to the end even when the rewrite failed, since the padding and later entries must
    // follow the data rather than overwrite it.
    if (!mOutput->setPosition(end)) {
        Log::error("TAR::endFile - the archive stream cannot return to its end");
        return false;
    }
    return rewritten && writePadding((uint64_t)size);
}

// Two zero blocks mark the end of an archive. The output is flushed even if they could not be
// written.
bool TAR::finish() {
    const bool ok = writeZeros(kBlock * 2);
    mOutput->flush();
    return ok;
}

// ---- Unpacking ----

bool TAR::unpack(const char* targetFolder, Stream& source) {
    // The tolerant variant: entries that are not plain files, or whose names step outside, are
    // skipped with a warning. Damaged headers, cut-off data and failed writes make it return
    // false, and files already written stay in place.
    if (!targetFolder || !*targetFolder) {
        Log::error("TAR::unpack - no target folder");
        return false;
    }
    if (!source.valid()) {
        Log::error("TAR::unpack - the source stream is not open");
        return false;
    }
    // An empty source is not an error and does not create the target folder.
    if (source.reachedEnd())
        return true;

    std::string targetPath(targetFolder);
    FileSystem::expandPathVariables(targetPath);
    // Drops trailing slashes, but keeps a path that is just "/".
    while (targetPath.size() > 1 && targetPath.back() == '/')
        targetPath.pop_back();
    UnpackTarget target(targetPath);

    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kUnpackChunk]);
    std::vector<std::string> parts;
    bool ok = true;
    do {
        Header header;
        const int64_t headerOffset = source.getPosition();
        if (readFully(source, &header, kBlock) != kBlock) {
            Log::error("TAR::unpack - archive cut short inside a header (offset %lld)", (long long)headerOffset);
            return false;
        }
        if (isAllZero(&header))
            return ok;
        if (!checksumMatches(header)) {
            Log::error("TAR::unpack - damaged header (checksum mismatch) at offset %lld", (long long)headerOffset);
            return false;
        }
        if ((uint8_t)header.size[0] & 0x80) {
            Log::error("TAR::unpack - unsupported size field at offset %lld", (long long)headerOffset);
            return false;
        }
        uint64_t size = 0;
        // A size that cannot be parsed counts as zero. Entries of size zero are passed over below,
        // so nothing is created for them and the next block is taken as a header; folders arise as
        // the files in them need them.
        if (!parseOctal(header.size, sizeof(header.size), size))
            size = 0;
        if (size == 0)
            continue;

        const std::string name = entryNameOf(header);
        bool write = true;
        if (!isRegularFileType(header.typeFlag) || (!name.empty() && name.back() == '/')) {
            Log::warning("TAR::unpack - skipped \"%s\": not a regular file", name.c_str());
            write = false;
        } else if (!splitEntryName(name, parts) || parts.empty()) {
            Log::warning("TAR::unpack - skipped \"%s\": its name does not stay inside the target folder", name.c_str());
            write = false;
        }
        if (!write) {
            // The data must still be read past, or its first block would be taken for the next
            // header.
            if (!skipBytes(source, size + (uint64_t)paddingFor(size), buffer.get())) {
                Log::error("TAR unpacking error - file appears to be truncated or of incorrect size");
                return false;
            }
            continue;
        }

        const std::string outputPath = target.path() + "/" + name;
        Fd file;
        if (!target.openFile(parts, file)) {
            Log::error("cannot write TAR contents file to \"%s\"", outputPath.c_str());
            return false;
        }
        uint64_t remaining = size;
        while (remaining > 0) {
            const int64_t want = (int64_t)std::min<uint64_t>(remaining, (uint64_t)kUnpackChunk);
            const int64_t got = readFully(source, buffer.get(), want);
            // What did arrive is written before the shortage is reported, so a truncated archive
            // leaves the part of its last file that could be read.
            if (got > 0 && !writeAllFd(file.get(), buffer.get(), got)) {
                Log::error("cannot write TAR contents file to \"%s\"", outputPath.c_str());
                return false;
            }
            if (got != want) {
                Log::error("TAR unpacking error - file appears to be truncated or of incorrect size");
                ok = false;
                break;
            }
            remaining -= (uint64_t)want;
        }
        file.reset();
        // After a short read there is no padding left to look for, so this is done only for
        // complete files.
        if (remaining == 0 && !skipBytes(source, (uint64_t)paddingFor(size), buffer.get())) {
            Log::error("TAR unpacking error - file appears to be truncated or of incorrect size");
            ok = false;
        }
    } while (!source.reachedEnd());
    return ok;
}

bool TAR::unpackStrict(const char* targetFolder, Stream& source, const StrictLimits& limits) {
    if (!targetFolder || !*targetFolder || !source.valid()) {
        Log::error("TAR::unpackStrict - %s", source.valid() ? "no target folder" : "the source stream is not open");
        return false;
    }
    std::string targetPath(targetFolder);
    FileSystem::expandPathVariables(targetPath);
    while (targetPath.size() > 1 && targetPath.back() == '/')
        targetPath.pop_back();
    struct stat existing;
    // lstat also finds a dangling symbolic link, which stat would report as absent. The target has
    // to be new because a failure deletes the whole folder, and with it anything that was there
    // before.
    if (::lstat(targetPath.c_str(), &existing) == 0) {
        Log::error("TAR::unpackStrict - the target \"%s\" exists already", targetPath.c_str());
        return false;
    }
    bool ok = false;
    {
        // The block ends the life of target, and so closes its root descriptor, before the folder
        // is deleted. makeFolders with no parts creates the folder even when the archive holds no
        // entries.
        UnpackTarget target(targetPath);
        ok = target.makeFolders({}) && unpackStrictInto(target, source, limits);
    }
    if (!ok) {
        // The path was expanded above, so, as in openRoot, it is taken literally here; the folder
        // deleted must be the one that was created.
        FileSystem::LiteralPathScope literal;
        FileSystem::deleteFolder(targetPath.c_str());
    }
    return ok;
}

// ---- TarStreamProxy ----

TarStreamProxy::TarStreamProxy(Stream& archive, int64_t start) : mArchive(&archive), mStart(start) {}

TarStreamProxy::~TarStreamProxy() = default;

bool TarStreamProxy::valid() const {
    return true;
}

// The proxy serves writing alone, so every read reports that nothing is there.
int64_t TarStreamProxy::read(void*, int64_t) {
    return 0;
}

int64_t TarStreamProxy::write(const void* source, int64_t n) {
    const int64_t written = mArchive->write(source, n);
    // Keeps the furthest point written, so moving back to overwrite earlier bytes does not shorten
    // the entry. It is taken from the archive's position rather than from written, which also
    // covers partial writes.
    mEnd = std::max(mEnd, getPosition());
    return written;
}

void TarStreamProxy::flush() {}

int64_t TarStreamProxy::length() const {
    return mEnd;
}

int64_t TarStreamProxy::getPosition() const {
    // Offset 0 is the first data byte after the header. The position is the archive's own, so
    // writing to the archive directly moves it as well.
    return mArchive->getPosition() - mStart;
}

bool TarStreamProxy::setPosition(int64_t position) {
    // The limits keep a caller from reaching back into the header or leaving a gap after the data.
    // With 700 bytes written, 0 to 700 are allowed.
    if (position < 0 || position > length())
        return false;
    return mArchive->setPosition(mStart + position);
}

}  // namespace qorv
