// The reference clean-up of texture and material lists and the text of type codes.
#include "paint/LayerPaintReferences.h"

#include "core/Resource.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(LayerPaintReferencesTest, TypeCodesAsText)
{
    struct Case {
        uint32_t code;
        const char* text;
    };
    // Bytes are read from the top one down. In 0x00414243 the first byte is already zero, so the
    // text is empty although letters follow. In 0x41FF5C42 the byte 0x5C, a printable backslash,
    // is expected escaped as well, so a backslash in the result marks an escape. The B after it is
    // the last byte, not a third hex digit.
    for (const Case& c : {Case{0x46494c4c, "FILL"}, Case{0x53504c4e, "SPLN"}, Case{0x41420000, "AB"},
                          Case{0x00414243, ""}, Case{0x410a4243, "A\\x0ABC"}, Case{0x41FF5C42, "A\\xFF\\x5CB"}})
        EXPECT_EQ(LayerPaintReferences::uintToString(c.code), c.text) << std::hex << c.code;
}

TEST(LayerPaintReferencesTest, ListsLoseRepeatsUnnamedAndLibraryEntries)
{
    // The lists below hold raw pointers, so these references keep the textures alive while entries
    // are dropped. The fourth texture is not stored under a path and stands for the unnamed entry.
    SmartReference<TextureResource> plain(new TextureResource());
    SmartReference<TextureResource> user(new TextureResource());
    SmartReference<TextureResource> library(new TextureResource());
    SmartReference<TextureResource> unnamed(new TextureResource());
    Resource::store(plain.get(), "/work/a.png");
    Resource::store(user.get(), "%QORVUSERLIBRARY%/b.png");
    Resource::store(library.get(), "%ZARUDIDEDIZ%/textures/c.png");

    std::vector<TextureResource*> textures = {plain.get(), nullptr, library.get(), user.get(), plain.get(),
                                              unnamed.get(), library.get()};
    std::vector<std::string> names;
    LayerPaintReferences::cleanUpTextureRefList(textures, &names);
    // Six of the seven distinct cases collapse to two entries: the user-library texture stays,
    // since its path variable is not kLibraryVariable.
    EXPECT_EQ(textures, (std::vector<TextureResource*>{plain.get(), user.get()}));
    EXPECT_EQ(names, (std::vector<std::string>{"%ZARUDIDEDIZ%/textures/c.png"}));
    // Without a name list the library entries still leave.
    textures = {library.get(), plain.get()};
    LayerPaintReferences::cleanUpTextureRefList(textures, nullptr);
    EXPECT_EQ(textures, (std::vector<TextureResource*>{plain.get()}));

    SmartReference<Material> a(new Material()), b(new Material()), none(new Material());
    a->name = "Rust";
    b->name = "%ZARUDIDEDIZ%/materials/Gold";
    std::vector<Material*> materials = {b.get(), a.get(), none.get(), a.get(), b.get()};
    // Emptied so that the texture name gathered above cannot show up among the materials' names.
    names.clear();
    LayerPaintReferences::cleanUpMaterialRefList(materials, &names);
    EXPECT_EQ(materials, (std::vector<Material*>{a.get()}));
    EXPECT_EQ(names, (std::vector<std::string>{"%ZARUDIDEDIZ%/materials/Gold"}));

    // With two equal elements the first index is returned, here 1 and not 2; the comparison is
    // case-sensitive.
    EXPECT_EQ(LayerPaintReferences::findInVector("b", {"a", "b", "b"}), 1);
    EXPECT_EQ(LayerPaintReferences::findInVector("B", {"a", "b"}), -1);
    EXPECT_EQ(LayerPaintReferences::findInVector("", {}), -1);
}

}  // namespace
}  // namespace qorv
