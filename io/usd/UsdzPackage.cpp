/*
 * Opens a zip archive held in memory with libzip and copies one stored member out of it. The
 * root-layer and by-name readers share one helper, which takes the entry at index 0 when it gets
 * no name. The helper checks what the archive's directory says about the member before it
 * allocates, then reads the data and has the checksum verified. Splitting a path is plain string
 * work and opens nothing.
 */
#include "io/usd/UsdzPackage.h"

#include <zip.h>

#include <cstring>
#include <memory>

namespace qorv::usd {

// The size test comes first, so a shorter buffer is not read past its end. An archive without
// members starts with its end record ("PK\5\6") and gives false.
bool looksLikeUsdz(const char* data, size_t size)
{
    return size >= 4 && std::memcmp(data, "PK\3\4", 4) == 0;
}

namespace {

// One member of the archive, by index (`wanted` empty) or by name.
bool readPackageMember(const std::string& bytes, const std::string& wanted, size_t maxBytes, std::string& layer,
                       std::string& member, std::string& error)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The source borrows the bytes (the 0 tells libzip not to free them), so they must stay
    // unchanged until the archive is closed.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerr);
    if (!source) {
        error = "cannot read the package";
        zip_error_fini(&zerr);
        return false;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &zerr);
    if (!archive) {
        // A successful open hands the source to the archive; after a failed one it still has to be
        // freed here.
        zip_source_free(source);
        error = std::string("not a readable package: ") + zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        return false;
    }
    zip_error_fini(&zerr);
    std::unique_ptr<zip_t, void (*)(zip_t*)> closer(archive, zip_discard);
    if (zip_get_num_entries(archive, 0) < 1) {
        error = "empty package";
        return false;
    }
    zip_uint64_t index = 0;
    if (!wanted.empty()) {
        const zip_int64_t found = zip_name_locate(archive, wanted.c_str(), ZIP_FL_ENC_RAW);
        if (found < 0) {
            error = "the package has no member " + wanted;
            return false;
        }
        index = zip_uint64_t(found);
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_METHOD)) {
        error = "damaged package directory";
        return false;
    }
    member = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
    // Members are read in place by other readers of packages, so a compressed one is
    // not a valid package.
    if (st.comp_method != ZIP_CM_STORE) {
        error = "package member " + member + " is compressed";
        return false;
    }
    // A stored member cannot be larger than the archive that holds it.
    if (st.size > maxBytes || st.size > bytes.size()) {
        error = "package member " + member + " is larger than its package";
        return false;
    }
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) {
        error = "cannot open package member " + member;
        return false;
    }
    layer.assign(size_t(st.size), '\0');
    uint64_t got = 0;
    while (got < st.size) {
        const zip_int64_t n = zip_fread(file, layer.data() + got, st.size - got);
        if (n <= 0)
            break;
        got += uint64_t(n);
    }
    // The last read checks the member's checksum; ask once more past the end.
    char extra;
    // A clean end gives 0, a checksum mismatch a negative value. By now `layer` is overwritten, so
    // its content means nothing when the result is false.
    const bool damaged = got != st.size || zip_fread(file, &extra, 1) != 0;
    zip_fclose(file);
    if (damaged) {
        error = "damaged package member " + member;
        return false;
    }
    return true;
}

}  // namespace

bool readUsdzRootLayer(const std::string& bytes, size_t maxBytes, std::string& layer, std::string& member,
                       std::string& error)
{
    return readPackageMember(bytes, std::string(), maxBytes, layer, member, error);
}

bool readUsdzMember(const std::string& bytes, const std::string& member, size_t maxBytes, std::string& out,
                    std::string& error)
{
    // The helper would take an empty name as a request for the first member.
    if (member.empty()) {
        error = "empty package member path";
        return false;
    }
    std::string name;
    return readPackageMember(bytes, member, maxBytes, out, name, error);
}

bool splitPackagePath(const std::string& path, std::string& package, std::string& member)
{
    const size_t open = path.find('[');
    if (open == std::string::npos || open == 0 || path.empty() || path.back() != ']')
        return false;
    package = path.substr(0, open);
    // In "dir/a.usdz[geo/part.usda]" the bracket is at 10 of 25 characters, which leaves 25 - 10 -
    // 2 = 13 for the member. "a.usdz[]" gives an empty member and still true.
    member = path.substr(open + 1, path.size() - open - 2);
    return true;
}

}  // namespace qorv::usd
