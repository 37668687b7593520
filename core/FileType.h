#pragma once

// The fixed catalogue of file kinds the program knows, and small lists of them that
// filter file panels and folder listings, classify dropped files and pick file
// references out of documents. Static data and pure functions: safe on any thread.
//
// FileType is a namespace, so other headers can forward-declare the list:
//     namespace qorv::FileType { struct TypeList; }

#include <cstdint>

namespace qorv::FileType {

// Row numbers of the table; a list stores each as one byte. Row numbers are part of
// the program's interface (lists built from bytes, export format tables): never reorder.
enum Type : uint8_t {
    TYPE_UNKNOWN = 0,
    TYPE_TGA,
    TYPE_BMP,
    TYPE_DDS,
    TYPE_PSD,
    TYPE_PSB,
    TYPE_TIF,
    TYPE_PNG,
    TYPE_JPG,
    TYPE_PFM,
    TYPE_HDR,
    TYPE_EXR,
    TYPE_QIMG,
    TYPE_AVI,
    TYPE_MP4,
    TYPE_FBX,
    TYPE_OBJ,
    TYPE_DAE,
    TYPE_DXF,
    TYPE_3DS,
    TYPE_PLY,
    TYPE_ABC,
    TYPE_STL,
    TYPE_MESH,
    TYPE_LQMAT,
    TYPE_VMT,
    TYPE_MTL,
    TYPE_SMARTMAT,
    TYPE_SMARTMASK,
    TYPE_LQTOOL,
    TYPE_JSON,
    TYPE_LQSKY,
    TYPE_LQPOST,
    TYPE_LQCURVE,
    TYPE_LQSCENE,
    TYPE_QVPAK,
    TYPE_GLB,
    TYPE_USD,
    TYPE_USDC,
    TYPE_USDA,
    TYPE_USDZ,
    TYPE_UNITYPACKAGE,
    TYPE_PY,
    TYPE_LQBAKE,
};

// Number of rows in the table (valid Type values are 0 .. TYPE_COUNT - 1).
inline constexpr int TYPE_COUNT = 44;

// One table row: three NUL-terminated fixed-size fields. Extensions are lower case
// and carry no dot; alternate is empty when the type has none.
struct Record {
    char extension[13];
    char alternate[8];
    char description[56];
};

// Up to 31 types, in the order they were added. An empty list (count 0) accepts any
// file; a list whose bytes are all zero is empty.
struct TypeList {
    static constexpr int kCapacity = 31;

    uint8_t count = 0;
    Type types[kCapacity] = {};
    // An extension outside the table that the file panels offer first. Not owned by the
    // list (it must outlive it); the matching functions below ignore it.
    const char* customExtension = nullptr;

    constexpr TypeList() = default;

    // A list holding one type. Implicit, so a single type can be passed where a list is
    // expected.
    constexpr TypeList(Type type) : count(1) { types[0] = type; }

    // The first min(n, 31) types of the array (none when the array is null).
    constexpr TypeList(const Type* list, uint8_t n) {
        if (list == nullptr) {
            return;
        }
        count = n < kCapacity ? n : kCapacity;
        for (int i = 0; i < count; ++i) {
            types[i] = list[i];
        }
    }

    // Appends the first type (row 0 upwards) whose primary or alternate extension equals
    // the text exactly (case-sensitive, no dot). False for null or empty text, a full list
    // or an extension the table does not know; the list is then unchanged.
    bool add(const char* extension);

    // Appends every type of other, in order, when both fit together (31 at most);
    // otherwise appends nothing and returns false.
    bool add(const TypeList& other);
};

// Predefined lists, constant from static initialisation on.
extern const TypeList ANY;           // the empty list: any file
extern const TypeList IMAGE_ALL;     // tga bmp dds psd psb tif png jpg pfm hdr exr qimg
extern const TypeList MODEL_ALL;     // fbx obj dae dxf 3ds ply abc stl mesh usd usdc usda
extern const TypeList USD_ALL;       // usda usdc
extern const TypeList MODEL_EXPORT;  // fbx obj dae
extern const TypeList MATERIAL_ALL;  // lqmat vmt mtl

// The type's table row as text: the row begins with its primary extension, so the result
// reads as that extension ("lqmat"); file names are built as base + "." + this.
// A value outside the table gives the row of TYPE_UNKNOWN ("???").
const char* getDescription(Type type);

// The whole table row (primary extension, alternate extension, description); the same
// address getDescription returns. A value outside the table gives row 0.
const Record* getRecord(Type type);

// Whether the extension of path (the text after its last ".", folder names included)
// is the primary or alternate extension of a type in the list, ignoring ASCII case.
// A null path gives false; the empty list accepts any non-null path; a path without
// "." or ending in "." matches no type.
bool fileIsOfType(const char* path, const TypeList& list);

// The same test for an extension given without its dot. False for null and for an
// extension longer than 23 characters (even with the empty list).
bool extensionIsOfType(const char* extension, const TypeList& list);

}  // namespace qorv::FileType
