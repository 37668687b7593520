// The transparency atlas's descriptors as the material library fills them: kind and
// cutoff from the transparency class, the placement the atlas gives, and the defaults
// of a material without transparency.

#include "render/rtao/TransparencyAtlasMaterials.h"

#include "material/Material.h"
#include "render/TransparencyAtlas.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

TEST(TransparencyAtlasMaterials, DescriptorsFromTheTransparencyClass)
{
    struct Case {
        const char* name;
        std::string text;
        uint32_t kind;
        float cutoff;
    };
    const std::string base = "@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n";
    const Case cases[] = {
        {"plain", base, 0, 0.5f},
        {"cutout", "@Sub SRTransparency = SRTransparencyAlphaTest\n    Threshold = 0.25\n@End\n" + base, 1, 0.25f},
        {"dither", "@Sub SRTransparency = SRTransparencyDither\n@End\n" + base, 2, 0.5f},
    };
    registerTransparencyAtlasMaterials();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartReference<Material> m(new Material());
        ASSERT_TRUE(m->fromString(c.text.c_str()));
        TransparencyAtlas::MaterialLayout layout;
        TransparencyAtlas::materials->layout(m.get(), layout);
        ASSERT_EQ(layout.visibleLayers, std::vector<uint32_t>{0});
        EXPECT_FALSE(layout.udim || layout.triplanar);
        const TransparencyDesc d = TransparencyAtlas::createTransparencyDesc(m.get(), 0, 1, 1, 0, 7, 0, 1, 0, 0);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_FLOAT_EQ(d.cutoff, c.cutoff);
        EXPECT_EQ(d.textureIndex, 7u);
        EXPECT_EQ(d.uvChannels, 1u);
        EXPECT_EQ(d.wrap, uint32_t(TransparencyDesc::WrapRepeat));
        // A UDIM grid clamps.
        const TransparencyDesc udim = TransparencyAtlas::createTransparencyDesc(m.get(), 0, 1, 1, 0, 7, 0, 1, 3, 2);
        EXPECT_EQ(udim.wrap, uint32_t(TransparencyDesc::WrapClamp));
        EXPECT_EQ(udim.encodeSampleDesc(0).low & 0xFFFFFFFFu, 0x7E000302u);
    }
    TransparencyAtlas::materials = nullptr;
    // Without the material library's reading: the table's defaults and the placement.
    const TransparencyDesc d = TransparencyAtlas::createTransparencyDesc(nullptr, 0, 1, 1, 0, 3, 0, 2, 0, 0);
    EXPECT_EQ(d.kind, 0u);
    EXPECT_EQ(d.textureIndex, 3u);
    EXPECT_EQ(d.uvChannels, 2u);
}

}  // namespace
}  // namespace qorv
