// Pixel selections in a project's stored form, on the device: each selection is kept as
// its non-empty chunks and rebuilt into a texture when read.
#include "texproject/LayerProject.h"

#include "core/MemoryStream.h"
#include "core/SerializerWrite.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kSelectionSide = 256;

// Gives the test a device through its base fixture, along with helpers that build one known
// selection and turn a project into bytes.
class PixelSelectionStorageGpu : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        // The programs and the recomposite pile are shared static state, so both are let go here,
        // before the base fixture's own teardown runs.
        releaseSparseImageGpuPrograms();
        LayerProject::clearRecompositePile();
        rux::test::GpuTest::TearDown();
    }

    // A selection with one filled 64-pixel square in its lower right chunk.
    static SmartReference<TextureResource> makeSelection()
    {
        SmartReference<Image> image(
            Image::create(ImageDesc(kSelectionSide, kSelectionSide, ImageFormat::R8), "selection"));
        // Everything outside the square has to be zero, because only chunks that hold something
        // are stored and the test counts them.
        std::memset(image->getData(), 0, size_t(image->getDataSize()));
        // Covers rows 160 to 223 and, in each, columns 160 to 223. R8 takes one byte per pixel, so
        // a row starts at y * 256.
        for (uint32_t y = 160; y < 224; ++y)
            std::memset(image->getData() + y * kSelectionSide + 160, 200, 64);
        // The texture is given tile 1001 whichever tile it is later set for; the key passed to
        // setPixelSelection is what counts after reading.
        rux::TextureDesc desc = ChannelFormat(1, 8, false).getTextureDesc(kSelectionSide, kSelectionSide, false, false);
        return TextureResource::create(desc, image, 0, 1001);
    }

    static std::vector<uint8_t> storedSelectionBytes(const LayerProject& project)
    {
        MemoryWriteStream out(4096, 4096);
        Serializer s(&out, Serializer::HintSceneFile);
        project.write(s);
        return std::vector<uint8_t>(out.data, out.data + out.length());
    }
};

TEST_F(PixelSelectionStorageGpu, SelectionsRoundTripThroughTheirChunks)
{
    LayerProject project;
    project.setPixelSelection({1, 0}, makeSelection());
    project.setPixelSelection({0, 0}, makeSelection());
    // A cleared tile stays listed in memory but stores nothing.
    project.setPixelSelection({0, 0}, SmartReference<TextureResource>());
    // The bytes are taken first, and the checks below then look at the state the project is in
    // after a write.
    const std::vector<uint8_t> bytes = storedSelectionBytes(project);
    const SparseImage* stored = project.getSparsePixelSelection({1, 0});
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getChunkCount(), 1u);
    EXPECT_FALSE(project.pixelSelectionChanged);
    ASSERT_NE(project.getSparsePixelSelection({0, 0}), nullptr);
    EXPECT_EQ(project.getSparsePixelSelection({0, 0})->getChunkCount(), 0u);

    LayerProject copy;
    {
        // The reader uses the same serializer hint as storedSelectionBytes.
        MemoryReadStream in(bytes.data(), bytes.size());
        Serializer s(&in, Serializer::HintSceneFile);
        copy.read(s);
    }
    TextureResource* rebuilt = copy.getPixelSelection({1, 0});
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(copy.getPixelSelection({0, 0}), nullptr);
    // Tile {1, 0} is 1001 + 1 in UDIM numbering, so the rebuilt texture takes its number from the
    // key and not from the 1001 given in makeSelection.
    EXPECT_EQ(rebuilt->getTile(), 1002u);
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(rebuilt, false);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->getDesc().width, kSelectionSide);
    const uint8_t* p = back->getData();
    // Index is y * side + x: (200, 200) lies inside the square, while (100, 100) and (100, 200)
    // lie in chunks that were never stored and must come back as zero.
    EXPECT_EQ(p[200 * kSelectionSide + 200], 200);
    EXPECT_EQ(p[100 * kSelectionSide + 100], 0);
    EXPECT_EQ(p[200 * kSelectionSide + 100], 0);
    // Written again it stores the same bytes.
    EXPECT_EQ(storedSelectionBytes(copy), bytes);
}

}  // namespace
}  // namespace qorv
