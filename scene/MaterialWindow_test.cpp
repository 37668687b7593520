#include "scene/MaterialWindow.h"

#include "image/Image.h"
#include "material/DragPayloadMaterial.h"
#include "material/Material.h"
#include "material/MaterialSet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qorv {
namespace {

TEST(MaterialPaletteDrag, PayloadOfTheSelectedMaterial)
{
    MaterialPalette palette;
    EXPECT_FALSE(palette.getDragPayload(3, 4));

    MaterialSet set;
    SmartReference<Material> wood = set.create("Wood", MaterialSet::getDefaultMaterial(), true);
    ASSERT_TRUE(wood);
    palette.select(wood.get());
    SmartReference<DragPayload> payload = palette.getDragPayload(0, 0);
    auto* dragged = dynamic_cast<DragPayloadMaterial*>(payload.get());
    ASSERT_TRUE(dragged);
    EXPECT_EQ(dragged->material.get(), wood.get());
    EXPECT_EQ(dragged->name, "Wood");

    // The file goes to folder + name + ".lqmat"; the path list is left alone.
    char folder[] = "/tmp/lantrix-palette-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::vector<std::string> paths{"kept"};
    // The material outlives the palette's selection.
    palette.select(nullptr);
    ASSERT_TRUE(dragged->writeToFile);
    EXPECT_TRUE(dragged->writeToFile(std::string(folder) + "/", "Oak", paths));
    EXPECT_EQ(paths, std::vector<std::string>{"kept"});
    std::ifstream in(std::string(folder) + "/Oak.lqmat");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), wood->toString());
    EXPECT_FALSE(dragged->writeToFile(std::string(folder) + "/missing/", "Oak", paths));

    // The image comes from the installed renderer, with the requested size.
    ASSERT_TRUE(dragged->materialImage);
    EXPECT_FALSE(dragged->materialImage(8, 8));
    int askedWidth = 0, askedHeight = 0;
    const Material* asked = nullptr;
    MaterialPalette::renderThumbnail = [&](const SmartReference<Material>& m, int w, int h) {
        asked = m.get(), askedWidth = w, askedHeight = h;
        return SmartReference<Image>(Image::create(ImageDesc(uint32_t(w), uint32_t(h), ImageFormat::BGRA8)));
    };
    SmartReference<Image> image = dragged->materialImage(16, 12);
    MaterialPalette::renderThumbnail = nullptr;
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), 16u);
    EXPECT_EQ(asked, wood.get());
    EXPECT_EQ(askedWidth * 100 + askedHeight, 1612);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qorv
