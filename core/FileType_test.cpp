/*
 * Pins down the file type table, the predefined lists, and the matching and list-building
 * functions. The table tests compare stored rows with a copy written out here and then go the
 * other way, from extension to row. The list tests mostly run small case tables, with the failing
 * case named in the output. Tests share no mutable state: they build their own lists and only read
 * the predefined ones. ASSERT is used where later lines depend on the result, EXPECT where the
 * remaining checks still tell something.
 */
#include "core/FileType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qorv {
namespace {

using namespace FileType;

// The expected rows are spelled out and not derived from the table, so a change to a row or to the
// enum fails here until this copy is changed as well.
TEST(FileTypeTable, RowsOtherCodeNamesFilesBy) {
    struct Row {
        Type type;
        const char* extension;
        const char* alternate;
        const char* description;
    };
    // The whole table, row by row in its stored order: file names, panels and stored
    // type lists depend on every field of every row.
    const Row rows[] = {
        {TYPE_UNKNOWN, "???", "", "Unknown"},
        {TYPE_TGA, "tga", "", "Targa Image"},
        {TYPE_BMP, "bmp", "", "Bitmap Image"},
        {TYPE_DDS, "dds", "", "DirectDraw Surface"},
        {TYPE_PSD, "psd", "", "Photoshop Document"},
        {TYPE_PSB, "psb", "", "Photoshop Large Document"},
        {TYPE_TIF, "tif", "tiff", "TIFF Image"},
        {TYPE_PNG, "png", "", "Portable Network Graphics"},
        {TYPE_JPG, "jpg", "jpeg", "JPEG Image"},
        {TYPE_PFM, "pfm", "pbm", "Portable Float Map"},
        {TYPE_HDR, "hdr", "rgbe", "Radiance HDR"},
        {TYPE_EXR, "exr", "", "OpenEXR"},
        {TYPE_QIMG, "qimg", "", "Quorvane Picture Format"},
        {TYPE_AVI, "avi", "", "AVI Video"},
        {TYPE_MP4, "mp4", "", "MPEG Video"},
        {TYPE_FBX, "fbx", "", "Autodesk FBX"},
        {TYPE_OBJ, "obj", "", "Wavefront Object"},
        {TYPE_DAE, "dae", "", "COLLADA Model"},
        {TYPE_DXF, "dxf", "", "AutoCAD DXF"},
        {TYPE_3DS, "3ds", "", "3D Studio"},
        {TYPE_PLY, "ply", "", "Polygon File"},
        {TYPE_ABC, "abc", "", "Alembic"},
        {TYPE_STL, "stl", "", "Stereolithography"},
        {TYPE_MESH, "mesh", "", "Quorvane Mesh"},
        {TYPE_LQMAT, "lqmat", "", "Lantrix Material"},
        {TYPE_VMT, "vmt", "vmat", "Valve Material"},
        {TYPE_MTL, "mtl", "", "WaveFront Material"},
        {TYPE_SMARTMAT, "smartmat", "", "Smart Material"},
        {TYPE_SMARTMASK, "smartmask", "", "Smart Mask"},
        {TYPE_LQTOOL, "lqtool", "", "Tool"},
        {TYPE_JSON, "json", "", "JSON"},
        {TYPE_LQSKY, "lqsky", "", "Lantrix Sky Box"},
        {TYPE_LQPOST, "lqpost", "", "Lantrix Post Effect"},
        {TYPE_LQCURVE, "lqcurve", "", "Lantrix Color Curves"},
        {TYPE_LQSCENE, "lqscene", "", "Lantrix Scene"},
        {TYPE_QVPAK, "qvpak", "", "Quorvane Viewer Scene"},
        {TYPE_GLB, "glb", "", "glTF Binary"},
        {TYPE_USD, "usd", "", "Universal Scene Description"},
        {TYPE_USDC, "usdc", "", "Universal Scene Description Binary"},
        {TYPE_USDA, "usda", "", "Universal Scene Description Plaintext"},
        {TYPE_USDZ, "usdz", "", "Universal Scene Description Archive"},
        {TYPE_UNITYPACKAGE, "unitypackage", "", "Unity Package"},
        {TYPE_PY, "py", "", "Python Script"},
        {TYPE_LQBAKE, "lqbake", "", "Lantrix Baker Presets"},
    };
    // A type added to the table and to TYPE_COUNT but not to the copy above stops the test here,
    // before the row-by-row comparison.
    ASSERT_EQ(std::size(rows), static_cast<size_t>(TYPE_COUNT));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.extension);
        // Ties each enumerator to its position in the copy, which the lookups below then tie to
        // the same row of the real table.
        EXPECT_EQ(static_cast<size_t>(row.type), i) << "enumerators follow the rows";
        const Record* record = getRecord(row.type);
        EXPECT_STREQ(record->extension, row.extension);
        EXPECT_STREQ(record->alternate, row.alternate);
        EXPECT_STREQ(record->description, row.description);
        // Callers read the description pointer as the primary extension.
        EXPECT_EQ(getDescription(row.type), reinterpret_cast<const char*>(record));
        EXPECT_STREQ(getDescription(row.type), row.extension);
    }
    // Fixed-size fields, so a row can be read as three C strings at known offsets.
    EXPECT_EQ(sizeof(Record::extension), 13u);
    // With sizes 13, 8 and 56, the alternate extension starts at byte 13 of a row and the
    // description at byte 21.
    EXPECT_EQ(sizeof(Record::alternate), 8u);
    EXPECT_EQ(sizeof(Record::description), 56u);
    EXPECT_EQ(static_cast<int>(TYPE_LQBAKE), TYPE_COUNT - 1);
    // Literal numbers catch what the loop cannot: a type inserted in the enum, the table and the
    // copy alike keeps all three in step, yet shifts every later value.
    EXPECT_EQ(static_cast<int>(TYPE_LQTOOL), 29);
    EXPECT_EQ(static_cast<int>(TYPE_LQSKY), 31);
    EXPECT_EQ(static_cast<int>(TYPE_LQSCENE), 34);
}

TEST(FileTypeTable, EveryExtensionLeadsBackToItsOwnRow) {
    // Each row's extensions are lower case and unique, so adding a row's extension
    // (and matching a file of that extension) finds that row and no earlier one.
    for (int row = 1; row < TYPE_COUNT; ++row) {
        const Record* record = getRecord(static_cast<Type>(row));
        SCOPED_TRACE(record->extension);
        for (const char* ext : {record->extension, record->alternate}) {
            // add refuses empty text, so a row without an alternate would fail the assertion
            // below.
            if (ext[0] == '\0') {
                continue;
            }
            for (const char* c = ext; *c; ++c) {
                EXPECT_FALSE(*c >= 'A' && *c <= 'Z');
            }
            TypeList list;
            // The list is new for each extension, so the type found is at index 0.
            ASSERT_TRUE(list.add(ext));
            EXPECT_EQ(list.types[0], static_cast<Type>(row));
            // The list holds this row's type alone, so a match cannot come from another row.
            EXPECT_TRUE(fileIsOfType((std::string("dir/x.") + ext).c_str(), TypeList(static_cast<Type>(row))));
        }
    }
}

// 200 fits in the byte behind Type but lies beyond the last row, 43, so both lookups must fall
// back to row 0.
TEST(FileTypeTable, OutOfRangeTypeGivesUnknownRow) {
    const Type bad = static_cast<Type>(200);
    EXPECT_STREQ(getDescription(bad), "???");
    EXPECT_STREQ(getRecord(bad)->description, "Unknown");
}

// Checks order as well as content: USD_ALL starts with usda, while MODEL_ALL has usdc before usda.
TEST(FileTypeLists, PredefinedListsHoldTheirTypesInOrder) {
    struct Case {
        const char* name;
        const TypeList* list;
        std::vector<Type> types;
    };
    const Case cases[] = {
        {"ANY", &ANY, {}},
        {"IMAGE_ALL", &IMAGE_ALL,
         {TYPE_TGA, TYPE_BMP, TYPE_DDS, TYPE_PSD, TYPE_PSB, TYPE_TIF, TYPE_PNG, TYPE_JPG, TYPE_PFM,
          TYPE_HDR, TYPE_EXR, TYPE_QIMG}},
        {"MODEL_ALL", &MODEL_ALL,
         {TYPE_FBX, TYPE_OBJ, TYPE_DAE, TYPE_DXF, TYPE_3DS, TYPE_PLY, TYPE_ABC, TYPE_STL, TYPE_MESH,
          TYPE_USD, TYPE_USDC, TYPE_USDA}},
        {"USD_ALL", &USD_ALL, {TYPE_USDA, TYPE_USDC}},
        {"MODEL_EXPORT", &MODEL_EXPORT, {TYPE_FBX, TYPE_OBJ, TYPE_DAE}},
        {"MATERIAL_ALL", &MATERIAL_ALL, {TYPE_LQMAT, TYPE_VMT, TYPE_MTL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops on a wrong count, so the loop below compares only entries that both sides have.
        ASSERT_EQ(c.list->count, c.types.size());
        for (size_t i = 0; i < c.types.size(); ++i) {
            EXPECT_EQ(c.list->types[i], c.types[i]) << "at " << i;
        }
        EXPECT_EQ(c.list->customExtension, nullptr);
    }
}

// Covers case folding, near misses, dots in folder names, and missing or empty extensions.
TEST(FileTypeLists, FileIsOfType) {
    struct Case {
        const char* path;
        const TypeList* list;
        bool expected;
    };
    const TypeList unknownOnly(TYPE_UNKNOWN);
    const Case cases[] = {
        {"Photo.JPEG", &IMAGE_ALL, true},
        {"photo.jpg", &IMAGE_ALL, true},
        {"PHOTO.TiFf", &IMAGE_ALL, true},
        {"photo.jp", &IMAGE_ALL, false},
        {"photo.jpgx", &IMAGE_ALL, false},
        {"photo.jpg ", &IMAGE_ALL, false},
        {"model.USDZ", &MODEL_ALL, false},
        {"model.usda", &MODEL_ALL, true},
        {"/a/b/model.obj", &MODEL_EXPORT, true},
        // The extension is taken after the last dot of the whole path.
        {"/textures.png/readme", &IMAGE_ALL, false},
        {"/textures.d/image", &ANY, true},
        {"/a.tga/b.png", &IMAGE_ALL, true},
        // No dot at all: only the empty list accepts it.
        {"README", &ANY, true},
        {"README", &IMAGE_ALL, false},
        {"README", &unknownOnly, false},
        // A trailing dot is an empty extension; types without an alternate must not
        // match it through their empty alternate field.
        {"photo.", &ANY, true},
        {"photo.", &IMAGE_ALL, false},
        {"photo.", &MODEL_ALL, false},
        {"photo.", &unknownOnly, false},
        {"", &ANY, true},
        {"", &IMAGE_ALL, false},
        {"x.???", &unknownOnly, true},
        {"x.vMaT", &MATERIAL_ALL, true},
    };
    for (const Case& c : cases) {
        // The path is printed in quotes so that the trailing space of "photo.jpg " shows in a
        // failure message.
        EXPECT_EQ(fileIsOfType(c.path, *c.list), c.expected) << '"' << c.path << '"';
    }
    // Null is refused before the list is looked at, so even ANY gives false.
    EXPECT_FALSE(fileIsOfType(nullptr, ANY));
    EXPECT_FALSE(fileIsOfType(nullptr, IMAGE_ALL));
}

TEST(FileTypeLists, CustomExtensionIsIgnoredByMatching) {
    TypeList list(TYPE_PNG);
    list.customExtension = "xyz";
    EXPECT_FALSE(fileIsOfType("a.xyz", list));
    EXPECT_TRUE(fileIsOfType("a.png", list));
    // Setting customExtension leaves count at 0, and the count alone decides whether a list is
    // empty.
    TypeList onlyCustom;
    onlyCustom.customExtension = "xyz";
    EXPECT_TRUE(fileIsOfType("a.abc", onlyCustom));  // count 0: the empty list
}

TEST(FileTypeLists, ListsFromRawBytesNeverReadPastTheTable) {
    TypeList list;
    // 99 is outside the 44 rows. It must be skipped without ending the search, so that the PNG
    // behind it is still found.
    list.count = 2;
    list.types[0] = static_cast<Type>(99);
    list.types[1] = TYPE_PNG;
    EXPECT_TRUE(fileIsOfType("a.png", list));
    EXPECT_FALSE(fileIsOfType("a.tga", list));

    TypeList oversized;
    oversized.count = 255;  // more than the list holds
    // PNG sits in the last slot, index 30, so a match proves that the clamped loop still reaches
    // the end of the array. The other slots hold TYPE_UNKNOWN.
    oversized.types[TypeList::kCapacity - 1] = TYPE_PNG;
    EXPECT_TRUE(fileIsOfType("a.png", oversized));
    // Only the 31 types a list can hold are appended.
    TypeList empty;
    EXPECT_TRUE(empty.add(oversized));
    EXPECT_EQ(empty.count, TypeList::kCapacity);
    TypeList one(TYPE_OBJ);
    // The count of 255 is taken as 31, and 1 + 31 = 32 does not fit, so nothing is appended.
    EXPECT_FALSE(one.add(oversized));
    EXPECT_EQ(one.count, 1);
}

TEST(FileTypeLists, ExtensionIsOfType) {
    // 23 characters is the longest extension accepted. Neither text is in the table, so ANY is
    // used below to test the length limit alone.
    const std::string ext23(23, 'a');
    const std::string ext24(24, 'a');
    EXPECT_TRUE(extensionIsOfType("png", IMAGE_ALL));
    EXPECT_TRUE(extensionIsOfType("PNG", IMAGE_ALL));
    EXPECT_FALSE(extensionIsOfType("obj", IMAGE_ALL));
    EXPECT_FALSE(extensionIsOfType(nullptr, ANY));
    EXPECT_TRUE(extensionIsOfType(ext23.c_str(), ANY));
    EXPECT_FALSE(extensionIsOfType(ext24.c_str(), ANY));
    // Empty text becomes the path ".", whose extension is empty: the empty list takes it, a
    // filtering list does not.
    EXPECT_TRUE(extensionIsOfType("", ANY));
    EXPECT_FALSE(extensionIsOfType("", IMAGE_ALL));
    // The last dot decides, as for a path.
    EXPECT_TRUE(extensionIsOfType("tar.png", IMAGE_ALL));
}

TEST(FileTypeLists, Constructors) {
    const TypeList one(TYPE_GLB);
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(one.types[0], TYPE_GLB);
    EXPECT_EQ(one.customExtension, nullptr);

    const Type usd[] = {TYPE_USDC, TYPE_USDA, TYPE_USDZ};
    const TypeList three(usd, 3);
    ASSERT_EQ(three.count, 3);
    EXPECT_EQ(three.types[2], TYPE_USDZ);
    EXPECT_TRUE(fileIsOfType("scene.usdz", three));

    // Nine more types than a list holds. The values run from 1 to 40, so index 30 holds 31, and
    // finding it there shows that the first 31 were kept in order.
    Type many[40];
    for (int i = 0; i < 40; ++i) {
        many[i] = static_cast<Type>(i + 1);
    }
    const TypeList capped(many, 40);
    EXPECT_EQ(capped.count, TypeList::kCapacity);
    EXPECT_EQ(capped.types[30], static_cast<Type>(31));

    // A null array wins over the count of 5 and leaves the list empty, which means it accepts any
    // file.
    const TypeList fromNull(nullptr, 5);
    EXPECT_EQ(fromNull.count, 0);

    // An all-zero list has count 0 and so must behave like ANY.
    TypeList zeroed;
    std::memset(static_cast<void*>(&zeroed), 0, sizeof(zeroed));
    EXPECT_TRUE(fileIsOfType("anything.bin", zeroed));
}

TEST(FileTypeLists, AddExtension) {
    TypeList list;
    // add compares exactly, although fileIsOfType would accept "photo.TIFF" for the same type.
    EXPECT_FALSE(list.add("TIFF"));  // case-sensitive
    EXPECT_FALSE(list.add(".tif"));
    EXPECT_FALSE(list.add(""));
    EXPECT_FALSE(list.add(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(list.add("nosuch"));
    // None of the five refused calls may leave anything behind in the list.
    EXPECT_EQ(list.count, 0);

    EXPECT_TRUE(list.add("tiff"));
    // The search starts at row 0, so the placeholder extension can be added like a real one.
    EXPECT_TRUE(list.add("???"));
    EXPECT_TRUE(list.add("vmat"));
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.types[0], TYPE_TIF);
    EXPECT_EQ(list.types[1], TYPE_UNKNOWN);
    EXPECT_EQ(list.types[2], TYPE_VMT);

    // Fills the remaining 28 slots with the same type, which works because add keeps duplicates.
    // The assertion also ends the loop if add fails, when count would no longer grow.
    while (list.count < TypeList::kCapacity) {
        ASSERT_TRUE(list.add("png"));
    }
    // "png" was accepted a moment ago, so this refusal can only come from the full list.
    EXPECT_FALSE(list.add("png"));
    EXPECT_EQ(list.count, TypeList::kCapacity);
}

TEST(FileTypeLists, AddListOnlyWhenItFits) {
    struct Case {
        int existing;
        bool expected;
        int countAfter;
    };
    // IMAGE_ALL has 12 types: 19 + 12 = 31 just fits, while 20 + 12 = 32 is one too many and must
    // leave the list at 20.
    const Case cases[] = {{0, true, 12}, {19, true, 31}, {20, false, 20}, {31, false, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing);
        TypeList list;
        for (int i = 0; i < c.existing; ++i) {
            list.add("obj");
        }
        EXPECT_EQ(list.add(IMAGE_ALL), c.expected);
        ASSERT_EQ(list.count, c.countAfter);
        if (c.expected) {
            for (int i = 0; i < IMAGE_ALL.count; ++i) {
                // Appended types follow the existing ones in the order of the source list.
                EXPECT_EQ(list.types[c.existing + i], IMAGE_ALL.types[i]);
            }
        } else if (c.existing > 0) {
            // After a refusal, the last old entry must still be in place.
            EXPECT_EQ(list.types[c.existing - 1], TYPE_OBJ);
        }
    }
    TypeList list(TYPE_PNG);
    // Adding the empty list succeeds but appends nothing, so the result still filters for PNG and
    // does not come to accept any file.
    EXPECT_TRUE(list.add(ANY));
    EXPECT_EQ(list.count, 1);
}

}  // namespace
}  // namespace qorv
