/*
 * Holds the fixed table of file kinds and answers three questions about it: which row a type has,
 * which type an extension names, and whether a path's extension belongs to a list. A Type value is
 * the index of its row, so lookup by type is direct, while lookup by extension scans the rows.
 * extensionIsOfType builds a tiny path from its text and passes it to fileIsOfType, which compares
 * through sameExtension. List contents may come from raw bytes, so counts are clamped to the
 * capacity and type values are checked before they index the table.
 */
#include "core/FileType.h"

#include <cstring>

#include "core/Log.h"

namespace qorv::FileType {

namespace {

// Indexed by Type; row order is part of the interface.
constexpr Record sTable[TYPE_COUNT] = {
    {"???", "", "Unknown"},
    {"tga", "", "Targa Image"},
    {"bmp", "", "Bitmap Image"},
    {"dds", "", "DirectDraw Surface"},
    {"psd", "", "Photoshop Document"},
    {"psb", "", "Photoshop Large Document"},
    {"tif", "tiff", "TIFF Image"},
    {"png", "", "Portable Network Graphics"},
    {"jpg", "jpeg", "JPEG Image"},
    {"pfm", "pbm", "Portable Float Map"},
    {"hdr", "rgbe", "Radiance HDR"},
    {"exr", "", "OpenEXR"},
    {"qimg", "", "Quorvane Picture Format"},
    {"avi", "", "AVI Video"},
    {"mp4", "", "MPEG Video"},
    {"fbx", "", "Autodesk FBX"},
    {"obj", "", "Wavefront Object"},
    {"dae", "", "COLLADA Model"},
    {"dxf", "", "AutoCAD DXF"},
    {"3ds", "", "3D Studio"},
    {"ply", "", "Polygon File"},
    {"abc", "", "Alembic"},
    {"stl", "", "Stereolithography"},
    {"mesh", "", "Quorvane Mesh"},
    {"lqmat", "", "Lantrix Material"},
    {"vmt", "vmat", "Valve Material"},
    {"mtl", "", "WaveFront Material"},
    {"smartmat", "", "Smart Material"},
    {"smartmask", "", "Smart Mask"},
    {"lqtool", "", "Tool"},
    {"json", "", "JSON"},
    {"lqsky", "", "Lantrix Sky Box"},
    {"lqpost", "", "Lantrix Post Effect"},
    {"lqcurve", "", "Lantrix Color Curves"},
    {"lqscene", "", "Lantrix Scene"},
    {"qvpak", "", "Quorvane Viewer Scene"},
    {"glb", "", "glTF Binary"},
    {"usd", "", "Universal Scene Description"},
    {"usdc", "", "Universal Scene Description Binary"},
    {"usda", "", "Universal Scene Description Plaintext"},
    {"usdz", "", "Universal Scene Description Archive"},
    {"unitypackage", "", "Unity Package"},
    {"py", "", "Python Script"},
    {"lqbake", "", "Lantrix Baker Presets"},
};

constexpr Type sImageAll[] = {TYPE_TGA, TYPE_BMP, TYPE_DDS, TYPE_PSD, TYPE_PSB, TYPE_TIF,
                              TYPE_PNG, TYPE_JPG, TYPE_PFM, TYPE_HDR, TYPE_EXR, TYPE_QIMG};
constexpr Type sModelAll[] = {TYPE_FBX, TYPE_OBJ, TYPE_DAE, TYPE_DXF, TYPE_3DS,  TYPE_PLY,
                              TYPE_ABC, TYPE_STL, TYPE_MESH, TYPE_USD, TYPE_USDC, TYPE_USDA};
// Narrower than the USD rows of the table: paths ending in ".usd" or ".usdz" do not match this
// list.
constexpr Type sUsdAll[] = {TYPE_USDA, TYPE_USDC};
constexpr Type sModelExport[] = {TYPE_FBX, TYPE_OBJ, TYPE_DAE};
constexpr Type sMaterialAll[] = {TYPE_LQMAT, TYPE_VMT, TYPE_MTL};

// N is deduced from the array, so a list's count follows its array. The assert turns an array of
// more than 31 types into a compile error; the constructor alone would silently cut it.
template <int N>
constexpr TypeList listOf(const Type (&types)[N]) {
    static_assert(N <= TypeList::kCapacity);
    return TypeList(types, static_cast<uint8_t>(N));
}

// Type is an unsigned byte, so only the upper end needs a test: 43 passes, 44 does not.
bool isValid(Type type) {
    return static_cast<int>(type) < TYPE_COUNT;
}

// Compares an extension taken from a path (any case, not NUL-terminated) with a table
// field (lower case). An empty field never matches: a type without an alternate
// extension must not accept a path that ends in ".".
bool sameExtension(const char* ext, size_t length, const char* field) {
    if (length == 0 || field[0] == '\0') {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        char c = ext[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        // Stopping at the field's end keeps i inside the field: "jpgx" against "jpg" ends here at
        // i = 3.
        if (field[i] == '\0' || field[i] != c) {
            return false;
        }
    }
    // Rejects a mere prefix: "jp" passes the loop against "jpg", but field[2] is 'g'.
    return field[length] == '\0';
}

}  // namespace

constinit const TypeList ANY;
constinit const TypeList IMAGE_ALL = listOf(sImageAll);
constinit const TypeList MODEL_ALL = listOf(sModelAll);
constinit const TypeList USD_ALL = listOf(sUsdAll);
constinit const TypeList MODEL_EXPORT = listOf(sModelExport);
constinit const TypeList MATERIAL_ALL = listOf(sMaterialAll);

const Record* getRecord(Type type) {
    if (!isValid(type)) {
        Log::error("FileType::getRecord - type %d is not in the table", static_cast<int>(type));
        return &sTable[TYPE_UNKNOWN];
    }
    return &sTable[type];
}

const char* getDescription(Type type) {
    return getRecord(type)->extension;
}

bool TypeList::add(const char* extension) {
    // The capacity test comes before the search, so the append below has a free slot.
    if (extension == nullptr || extension[0] == '\0' || count >= kCapacity) {
        return false;
    }
    for (int row = 0; row < TYPE_COUNT; ++row) {
        const Record& record = sTable[row];
        if (std::strcmp(record.extension, extension) == 0 ||
            (record.alternate[0] != '\0' && std::strcmp(record.alternate, extension) == 0)) {
            // Duplicates are kept: adding "tif" and then "tiff" stores TYPE_TIF twice.
            types[count++] = static_cast<Type>(row);
            return true;
        }
    }
    return false;
}

bool TypeList::add(const TypeList& other) {
    // Counts of lists built from raw bytes may exceed the capacity; never read past it.
    const int otherCount = other.count < kCapacity ? other.count : kCapacity;
    // The sum is computed as int, so it cannot wrap at 255: 19 + 12 = 31 fits, 20 + 12 = 32 does
    // not.
    if (count + otherCount > kCapacity) {
        return false;
    }
    // otherCount is fixed before the loop, so adding a list to itself ends after doubling it.
    // customExtension is not carried over.
    for (int i = 0; i < otherCount; ++i) {
        types[count++] = other.types[i];
    }
    return true;
}

bool fileIsOfType(const char* path, const TypeList& list) {
    if (path == nullptr) {
        return false;
    }
    // Must come before the search for a dot, or the empty list would reject names such as
    // "README".
    if (list.count == 0) {
        return true;
    }
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) {
        return false;
    }
    const char* ext = dot + 1;
    const size_t length = std::strlen(ext);
    const int n = list.count < TypeList::kCapacity ? list.count : TypeList::kCapacity;
    for (int i = 0; i < n; ++i) {
        const Type type = list.types[i];
        // A value outside the table is skipped, so the remaining types still get their chance to
        // match.
        if (!isValid(type)) {
            continue;
        }
        const Record& record = sTable[type];
        if (sameExtension(ext, length, record.extension) ||
            sameExtension(ext, length, record.alternate)) {
            return true;
        }
    }
    return false;
}

bool extensionIsOfType(const char* extension, const TypeList& list) {
    constexpr size_t kMaxExtension = 23;
    if (extension == nullptr) {
        return false;
    }
    const size_t length = std::strlen(extension);
    if (length > kMaxExtension) {
        return false;
    }
    // Room for the dot, 23 characters and the terminating NUL, 25 bytes in all.
    char name[kMaxExtension + 2];
    name[0] = '.';
    std::memcpy(name + 1, extension, length + 1);
    return fileIsOfType(name, list);
}

}  // namespace qorv::FileType
