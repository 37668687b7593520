// Every generated look-up table loads through the image readers into a device texture of
// the kind its users ask for (2D or volume, pixel format, size), and the texels on the
// device are the file's, in the row order the load flags give.

#include "core/Resource.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qorv {
namespace {

// One row is both the load request and the expected result. The type, size and format go into the
// requested descriptor and are compared with the texture's own descriptor afterwards; texelBytes
// and headerBytes locate the rows inside the raw file.
struct LutCase {
    const char* path;
    uint32_t flags;
    uint8_t type;
    uint16_t width, height, depth;
    uint8_t format;
    uint32_t texelBytes;
    uint32_t headerBytes;  // 128 for DDS, 18 for TGA
    bool sRGB;
};

constexpr uint8_t k2D = rux::TEXTURE_2D, k3D = rux::TEXTURE_3D;
constexpr uint32_t kFlip = TextureFlags::FlipVertical;

const LutCase kCases[] = {
    {"data/texture/bsdf/ggxfresnel.dds", 0, k3D, 16, 16, 16, ImageFormat::R_FLOAT32, 4, 128, false},
    {"data/texture/bsdf/beckmannfresnel.dds", kFlip, k3D, 16, 16, 16, ImageFormat::R_FLOAT32, 4, 128, false},
    {"data/texture/ltc/IsotropicGGXMatrix.dds", kFlip, k2D, 32, 32, 1, ImageFormat::RGBA_FLOAT32, 16, 128, false},
    {"data/texture/ltc/IsotropicGGXMagnitudeFresnel.dds", kFlip, k2D, 32, 32, 1, ImageFormat::RG_FLOAT32, 8, 128, false},
    {"data/texture/ltc/MicrofiberMatrix.dds", kFlip, k2D, 32, 32, 1, ImageFormat::RGBA_FLOAT32, 16, 128, false},
    {"data/texture/ltc/MicrofiberMagnitudeFresnel.dds", kFlip, k2D, 32, 32, 1, ImageFormat::RG_FLOAT32, 8, 128, false},
    {"data/texture/ltc/AnisotropicLUT1.dds", kFlip, k2D, 64, 64, 1, ImageFormat::RGBA_FLOAT32, 16, 128, false},
    {"data/texture/ltc/AnisotropicLUT2.dds", kFlip, k2D, 64, 64, 1, ImageFormat::RGBA_FLOAT32, 16, 128, false},
    {"data/texture/ltc/AnisotropicLUT3.dds", kFlip, k2D, 64, 64, 1, ImageFormat::RGBA_FLOAT32, 16, 128, false},
    {"data/texture/sheenalbedo.dds", 0, k2D, 32, 32, 1, ImageFormat::R_FLOAT32, 4, 128, false},
    {"data/texture/bcsdf/NpLUT.dds", 0, k2D, 64, 64, 1, ImageFormat::RGBA_FLOAT32, 16, 128, false},
    {"data/texture/flatnormal.dds", 0, k2D, 1, 1, 1, ImageFormat::BGRA8, 4, 128, false},
    {"data/texture/flattangent.dds", 0, k2D, 1, 1, 1, ImageFormat::BGRA8, 4, 128, false},
    {"data/texture/flatdirection.dds", 0, k2D, 1, 1, 1, ImageFormat::BGRA8, 4, 128, false},
    {"data/texture/spectruminterference.tga", 0, k2D, 256, 1, 1, ImageFormat::BGRA8, 4, 18, true},
    {"data/texture/planckian_locus_mireds.tga", 0, k2D, 256, 1, 1, ImageFormat::BGRA8, 4, 18, true},
};

std::vector<uint8_t> readAll(const char* path)
{
    // A file that cannot be opened gives an empty vector and no error here. The size assertion in
    // the test catches it, because the expected size is at least the header.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LutTextureTest : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        // Cached textures go before the base fixture tears down, so the cache holds none of them
        // past that point.
        Resource::clearCache(TextureResource::kType);
        GpuTest::TearDown();
    }
};

TEST_F(LutTextureTest, EveryTableLoadsIntoItsTextureWithTheFilesTexels)
{
    for (const LutCase& c : kCases) {
        // Puts the path into failure messages, since the cases share the same assertions.
        SCOPED_TRACE(c.path);
        const std::vector<uint8_t> file = readAll(c.path);
        const size_t rowBytes = (size_t)c.width * c.texelBytes;
        // The exact size also bounds the row pointers computed below. A 32 x 32 RGBA_FLOAT32 table
        // has rows of 32 x 16 = 512 bytes, so the file must be 128 + 512 x 32 = 16512 bytes.
        ASSERT_EQ(c.headerBytes + rowBytes * c.height * c.depth, file.size());

        rux::TextureDesc desc;
        desc.type = c.type;
        desc.width = c.width;
        desc.height = c.height;
        desc.depth = c.depth;
        desc.format = c.format;
        desc.sRGB = c.sRGB;
        desc.mipLevels = 1;
        SmartReference<Resource> resource = TextureResource::create(c.path, desc, c.flags, true);
        // A failed assertion ends the whole test, so later tables are not tried; the EXPECT checks
        // below let the loop go on.
        ASSERT_TRUE(resource);
        auto* texture = static_cast<TextureResource*>(resource.get());
        const rux::TextureDesc& got = texture->getDesc();
        EXPECT_EQ(c.type, got.type);
        EXPECT_EQ(c.width, got.width);
        EXPECT_EQ(c.height, got.height);
        EXPECT_EQ(c.depth, got.depth);
        EXPECT_EQ(c.format, got.format);
        EXPECT_EQ(1, got.mipLevels);

        rux::MappedTexture mapped = texture->getTexture().map(rux::BUFFER_MAP_READ);
        ASSERT_NE(nullptr, mapped.data);
        const auto* base = static_cast<const uint8_t*>(mapped.data);
        // Files store their first row first; the readers turn images bottom-up, and the
        // flip flag turns them back.
        int mismatches = 0;
        for (uint32_t z = 0; z < c.depth; ++z)
            for (uint32_t y = 0; y < c.height; ++y) {
                // With 32 rows and no flag, device row 0 is compared with file row 31; with the
                // flag it is compared with file row 0.
                const uint32_t fileRow = (c.flags & kFlip) ? y : c.height - 1 - y;
                // Only rows are mirrored, slices keep their order. For a 16-cubed table, slice 2
                // starts 2 x 16 = 32 rows after the header.
                const uint8_t* want = file.data() + c.headerBytes + (z * c.height + fileRow) * rowBytes;
                // Device rows and slices may be padded, so the offsets use the mapped pitches
                // while the file is tightly packed. The comparison covers rowBytes and ignores the
                // padding.
                const uint8_t* have = base + (size_t)z * mapped.slicePitch + (size_t)y * mapped.rowPitch;
                // Counting the rows gives one failure per table with the number of bad rows, not
                // one failure per row.
                if (std::memcmp(want, have, rowBytes) != 0)
                    ++mismatches;
            }
        EXPECT_EQ(0, mismatches) << "rows differ from the file";
        texture->getTexture().unmap();
    }
}

}  // namespace
}  // namespace qorv
