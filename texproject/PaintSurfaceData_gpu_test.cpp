// On the device: a paint layer's surface moved between texture, CPU chunks and sparse
// blocks, and read back from files and undo snapshots.
#include "texproject/PaintSurfaceData.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/Image.h"
#include "image/ImageTestSupport.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace qorv {
namespace {

// A BGRA8 render-target texture of zeros with the listed rectangles (x, y, w, h; rows
// from the first row) filled with a pattern seeded by `seed`.
SmartReference<TextureResource> paintSurfaceTexture(uint32_t w, uint32_t h,
                                                    std::initializer_list<std::array<uint32_t, 4>> rects,
                                                    uint8_t seed = 1)
{
    // Texels outside the rectangles stay all zero. Chunks made only of them hold no paint and drop
    // out of the CPU copy, which is what the chunk counts in the tests rely on.
    SmartReference<Image> image = Image::create(ImageDesc(w, h, ImageFormat::BGRA8), "surface");
    std::memset(image->getData(), 0, size_t(image->getDataSize()));
    for (const auto& r : rects)
        for (uint32_t y = r[1]; y < r[1] + r[3]; ++y)
            for (uint32_t x = r[0]; x < r[0] + r[2]; ++x) {
                // The row size is used as the stride because an image row may be longer than its
                // texels. The colour bytes wrap at 256: for x = 130 and seed 1 the first byte is
                // 391 - 256 = 135. They can wrap to 0, but the alpha of 255 keeps every painted
                // texel non-zero. Nothing clips, so a rectangle has to lie inside the image.
                uint8_t* p = image->getData() + uint64_t(y) * image->getRowSize() + x * 4;
                p[0] = uint8_t(x * 3 + seed);
                p[1] = uint8_t(y * 5 + seed);
                p[2] = seed;
                p[3] = 255;
            }
    rux::TextureDesc desc;
    desc.width = uint16_t(w);
    desc.height = uint16_t(h);
    desc.format = ImageFormat::BGRA8;
    desc.renderTarget = true;
    return TextureResource::create(desc, image, TextureFlags::MipOneLevel, 1001);
}

// Reads the texture back as raw bytes, so that whole surfaces compare with one ==. A null texture
// or a failed download gives an empty string, which makes a comparison with real pixels fail
// instead of crash.
std::string paintSurfacePixels(TextureResource* texture)
{
    SmartReference<Image> image = texture ? LayerPaintSupport::downloadTexture(texture, false) : nullptr;
    return image ? std::string((const char*)image->getData(), size_t(image->getDataSize())) : std::string();
}

// Stores only the chunks of the CPU copy, so the surface has to be synced with its texture
// beforehand. The change counter is not part of these bytes, which is why paintSurfaceRead takes
// it as an argument of its own.
std::string paintSurfaceBytes(PaintSurfaceData& surface, Serializer::Hint hint)
{
    MemoryWriteStream out(0, 4096);
    Serializer serializer(&out, hint);
    surface.cpuImage.image.write(serializer);
    return std::string((const char*)out.data, size_t(out.length()));
}

// A surface read from stored bytes the way a paint layer reads it: bufHash first.
SmartReference<PaintSurfaceData> paintSurfaceRead(const std::string& bytes, Serializer::Hint hint, uint64_t bufHash,
                                                  const PaintSurfaceData* stasis)
{
    SmartReference<PaintSurfaceData> surface(new PaintSurfaceData());
    // The read compares this counter with the snapshot's syncedHash to choose between sharing and
    // decoding, and the CPU copy is then marked as synced at it. Set after the read, it would take
    // part in neither.
    surface->bufHash = bufHash;
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&in, hint);
    surface->read(serializer, stasis);
    return surface;
}

// Builds a surface whose texture and CPU copy agree. `bufHash` should not be 0: a new CPU copy
// already has syncedHash 0, and equal counters mean that there is nothing to read back.
SmartReference<PaintSurfaceData> paintedSurface(uint32_t side, std::initializer_list<std::array<uint32_t, 4>> rects,
                                                uint64_t bufHash, uint8_t seed = 1)
{
    SmartReference<PaintSurfaceData> surface(new PaintSurfaceData());
    surface->buffer = paintSurfaceTexture(side, side, rects, seed);
    surface->bufHash = bufHash;
    surface->updateSparseImageFromBuffer();
    return surface;
}

class PaintSurfaceDataGpu : public rux::test::GpuTest {
protected:
    // The shared GPU programs and sparse texture data outlive a single surface, so they are
    // released here, before the base fixture takes its own state down.
    void TearDown() override
    {
        releaseSparseImageGpuPrograms();
        SparseTextureArray::releaseShared();
        rux::test::GpuTest::TearDown();
    }
};

// Takes a surface through write and read without a snapshot and expects pixels, coverage, cell
// hashes and stored bytes to come back unchanged. The rectangle spans x 130 to 229 and y 4 to 93,
// so it stays inside one chunk.
TEST_F(PaintSurfaceDataGpu, FileRoundTripRebuildsTheTextureAndStoresTheSameBytes)
{
    // 256 x 256 (2 x 2 chunks), paint in the chunk at (128, 0) only.
    SmartReference<PaintSurfaceData> painted = paintedSurface(256, {{130, 4, 100, 90}}, 7);
    const PaintChunkedImage& cpu = painted->cpuImage;
    ASSERT_EQ(cpu.image.getChunkCount(), 1u);
    EXPECT_EQ(cpu.syncedHash, 7u);
    EXPECT_TRUE(cpu.map.partial);
    // Coverage counts whole chunks, not painted texels. A 256-texel side has 16-texel cells, so
    // one 128-texel chunk marks 8 x 8 = 64 of the 256 cells.
    EXPECT_FLOAT_EQ(cpu.map.coverage, 0.25f);
    EXPECT_EQ(cpu.map.mask[15 * 16 + 8], 1);  // cell (8, 0)
    EXPECT_EQ(cpu.map.mask[8 * 16 + 7], 0);   // cell (7, 7)

    // With no snapshot passed, the undo hint has to decode the chunks just as the scene file hint
    // does, so both are held to the same results.
    for (Serializer::Hint hint : {Serializer::HintSceneFile, Serializer::HintUndoHistory}) {
        const std::string bytes = paintSurfaceBytes(*painted, hint);
        SmartReference<PaintSurfaceData> back = paintSurfaceRead(bytes, hint, 7, nullptr);
        ASSERT_TRUE(back->buffer);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a failure,
        // 262144 bytes each.
        EXPECT_TRUE(paintSurfacePixels(back->buffer) == paintSurfacePixels(painted->buffer));
        EXPECT_EQ(back->cpuImage.syncedHash, 7u);
        EXPECT_EQ(std::memcmp(back->cpuImage.map.mask, cpu.map.mask, 256), 0);
        EXPECT_EQ(std::memcmp(back->cpuImage.cellHash, cpu.cellHash, sizeof(cpu.cellHash)), 0);
        EXPECT_FALSE(back->hasSparseArray());
        EXPECT_TRUE(paintSurfaceBytes(*back, hint) == bytes) << "hint " << int(hint);
    }
}

// A stored image with chunks added where no rebuild can place them.
struct PaintSurfaceMisplaced : SparseImage {
    // Deriving from SparseImage gives access to its chunk list. Each added chunk is a copy of the
    // first one with another origin, so its data is valid and only its place is wrong. The source
    // needs at least one chunk, since front() of an empty list is undefined.
    PaintSurfaceMisplaced(const SparseImage& from, std::initializer_list<std::array<int32_t, 2>> origins)
        : SparseImage(from)
    {
        for (const auto& [x, y] : origins) {
            SubBlob chunk = mChunks.front();
            chunk.x = x, chunk.y = y;
            mChunks.push_back(chunk);
        }
    }
};

// One origin starts exactly at the right edge (x = 256, where the last column is 255) and the
// other lies far below the image. Both have to go, reported together in a single message with
// their count, while the valid chunk still rebuilds the texture.
TEST_F(PaintSurfaceDataGpu, ChunksOutsideTheImageAreDroppedWithOneError)
{
    SmartReference<PaintSurfaceData> painted = paintedSurface(256, {{130, 4, 100, 90}}, 7);
    ASSERT_EQ(painted->cpuImage.image.getChunkCount(), 1u);
    // (Negative origins the reader shifts into the image: an old coverage repair.)
    PaintSurfaceMisplaced stored(painted->cpuImage.image, {{256, 0}, {0, 4096}});
    MemoryWriteStream out(0, 4096);
    Serializer writer(&out, Serializer::HintSceneFile);
    stored.write(writer);
    const std::string bytes((const char*)out.data, size_t(out.length()));

    testing::LogCapture errors;
    SmartReference<PaintSurfaceData> back = paintSurfaceRead(bytes, Serializer::HintSceneFile, 7, nullptr);
    EXPECT_TRUE(errors.contains("Paint surface: 2 stored chunks lie outside the 256 x 256 image and were dropped"))
        << errors.text();
    EXPECT_EQ(back->cpuImage.image.getChunkCount(), 1u) << "the chunk inside is kept";
    ASSERT_TRUE(back->buffer);
    EXPECT_TRUE(paintSurfacePixels(back->buffer) == paintSurfacePixels(painted->buffer));
}

TEST_F(PaintSurfaceDataGpu, SparsifyKeepsCoveredBlocksAndRebuildsThePixels)
{
    // perf[2] belongs to LayerProject and not to a surface, so its value is kept here and put back
    // after both settings have run. Otherwise later tests would run with the last setting tried.
    const uint8_t saved = LayerProject::perf[2];
    for (uint8_t sharing : {uint8_t(1), uint8_t(0)}) {
        LayerProject::perf[2] = sharing;
        // The rectangles fall into the chunks at (0, 0) and (128, 128). These mark 2 x 64 = 128 of
        // 256 cells, so the tile is only partly covered and sparsify does not keep the full
        // texture.
        SmartReference<PaintSurfaceData> surface = paintedSurface(256, {{0, 0, 40, 20}, {200, 200, 50, 50}}, 3);
        const std::string pixels = paintSurfacePixels(surface->buffer);
        surface->sparsify(2, UDIMTile());
        EXPECT_FALSE(surface->buffer) << "sharing " << int(sharing);
        ASSERT_TRUE(surface->hasSparseArray());
        const rux::TextureDesc desc = surface->getTextureDesc();
        EXPECT_EQ(desc.width, 256u);
        EXPECT_EQ(desc.format, ImageFormat::BGRA8);
        surface->desparsify(2, UDIMTile());
        EXPECT_FALSE(surface->hasSparseArray());
        ASSERT_TRUE(surface->buffer);
        const std::string after = paintSurfacePixels(surface->buffer);
        ASSERT_EQ(after.size(), pixels.size());
        // Finds the first differing byte so that a failure can name its texel, at 4 bytes per
        // texel and 256 texels per row. Byte 1032 is texel 258, reported as x 2, y 1. Equal
        // strings run the index to the end.
        size_t firstDiff = 0;
        while (firstDiff < after.size() && after[firstDiff] == pixels[firstDiff])
            ++firstDiff;
        EXPECT_EQ(firstDiff, after.size()) << "sharing " << int(sharing) << " first differing texel x "
                                           << (firstDiff / 4) % 256 << " y " << (firstDiff / 4) / 256;
        // Without an array desparsify does nothing.
        TextureResource* kept = surface->buffer.get();
        // The raw pointer kept before this call shows that the texture object itself stays, not
        // merely that its pixels are equal.
        surface->desparsify(2, UDIMTile());
        EXPECT_EQ(surface->buffer.get(), kept);
    }
    LayerProject::perf[2] = saved;
}

// Covers the conditions under which sparsify has to leave the texture alone. The check is on the
// texture's address, so a texture freed and rebuilt with equal pixels would still fail.
TEST_F(PaintSurfaceDataGpu, SparsifyKeepsWholeTextures)
{
    struct Case {
        const char* name;
        uint32_t side;
        bool paintAll;
        bool neverSynced;
    };
    const Case cases[] = {
        {"never painted: the summary is full from reset", 256, false, true},
        {"every cell covered", 256, true, false},
        {"264 is not a multiple of 16", 264, false, false},
    };
    for (const Case& c : cases) {
        SmartReference<PaintSurfaceData> surface(new PaintSurfaceData());
        // The 10 x 10 corner marks one chunk's cells only. In the 264 case the tile is therefore
        // partly covered, and its size alone is what stops sparsify.
        surface->buffer = paintSurfaceTexture(c.side, c.side, {{0, 0, c.paintAll ? c.side : 10, c.paintAll ? c.side : 10}});
        surface->bufHash = 1;
        // Without this call the map keeps the "full" summary from its construction, although only
        // a corner is painted, so sparsify treats the tile as fully covered.
        if (!c.neverSynced)
            surface->updateSparseImageFromBuffer();
        TextureResource* before = surface->buffer.get();
        surface->sparsify(0, UDIMTile());
        EXPECT_EQ(surface->buffer.get(), before) << c.name;
        EXPECT_FALSE(surface->hasSparseArray()) << c.name;
    }
    // An unpainted surface has no texture: nothing to do, and the default description.
    PaintSurfaceData blank;
    blank.sparsify(0, UDIMTile());
    EXPECT_EQ(blank.getTextureDesc().width, 1u);
    EXPECT_EQ(blank.getTextureDesc().format, rux::PIXEL_FORMAT_BGRA8);
}

// Fills the sparse array directly and sets no texture, so getTextureDesc has to describe the
// array's source. There it reports the uncompressed R8 in place of the BC4 the blocks are stored
// in.
TEST_F(PaintSurfaceDataGpu, CompressedArrayReportsEightBitSingleChannel)
{
    SmartReference<Image> image = Image::create(ImageDesc(256, 256, ImageFormat::R8), "r8");
    std::memset(image->getData(), 0, size_t(image->getDataSize()));
    // 256 x 16 bytes are the first 16 rows, which is one row of 16 x 16-texel blocks. The 16
    // hashes set below name the same blocks. They may all be equal because each of these blocks
    // holds nothing but the value 200.
    std::memset(image->getData(), 200, 256 * 16);
    rux::TextureDesc desc;
    desc.width = desc.height = 256;
    desc.format = ImageFormat::R8;
    SmartReference<TextureResource> texture = TextureResource::create(desc, image, TextureFlags::MipOneLevel, 1001);
    ASSERT_TRUE(texture);
    uint32_t hashes[256] = {};
    for (uint32_t i = 0; i < 16; ++i)
        hashes[i] = 77;
    PaintSurfaceData surface;
    surface.sparseArray.fromHashes(&texture->getTexture(), hashes, 16, 16, rux::PIXEL_FORMAT_BC4);
    ASSERT_TRUE(surface.hasSparseArray());
    ASSERT_EQ(surface.sparseArray.getSourceDesc().format, rux::PIXEL_FORMAT_BC4);
    EXPECT_EQ(surface.getTextureDesc().format, rux::PIXEL_FORMAT_R8);
}

// Walks one surface through its states in sequence, each step building on the one before. The
// counter alone decides whether the texture is read back; a changed texture under an unchanged
// counter goes unnoticed.
TEST_F(PaintSurfaceDataGpu, CpuCopyFollowsTheChangeCounter)
{
    SmartReference<PaintSurfaceData> surface = paintedSurface(256, {{0, 0, 20, 20}}, 1);
    ASSERT_EQ(surface->cpuImage.image.getChunkCount(), 1u);
    // Paint another chunk without raising the counter: the copy stays as it was.
    SmartReference<TextureResource> more = paintSurfaceTexture(256, 256, {{0, 0, 20, 20}, {150, 150, 20, 20}});
    surface->buffer = more;
    surface->updateSparseImageFromBuffer();
    EXPECT_EQ(surface->cpuImage.image.getChunkCount(), 1u);
    // The second rectangle covers texels 150 to 169 both ways, inside the chunk at (128, 128).
    // Once the counter differs from syncedHash, that chunk joins the first one.
    surface->bufHash = 2;
    surface->updateSparseImageFromBuffer();
    EXPECT_EQ(surface->cpuImage.image.getChunkCount(), 2u);
    EXPECT_EQ(surface->cpuImage.syncedHash, 2u);

    // The sparse copy alone: the CPU copy already holds its data.
    surface->sparsify(0, UDIMTile());
    ASSERT_TRUE(surface->hasSparseArray());
    // The counter is raised although no texture exists any more. With only the sparse array
    // present there is nothing to read back, so the two chunks have to survive the update.
    surface->bufHash = 3;
    surface->updateSparseImageFromBuffer();
    EXPECT_EQ(surface->cpuImage.image.getChunkCount(), 2u);

    // Nothing painted: an empty copy at counter 0.
    surface->sparseArray = SparseTextureArray();
    // Neither a texture nor an array is left, so the update empties the copy and sets its
    // syncedHash to 0 while bufHash stays 3.
    surface->updateSparseImageFromBuffer();
    EXPECT_FALSE(surface->cpuImage.image);
    EXPECT_EQ(surface->cpuImage.syncedHash, 0u);

    // clearData drops every form but keeps the counter.
    surface->buffer = more;
    surface->clearData();
    EXPECT_FALSE(surface->buffer);
    EXPECT_EQ(surface->bufHash, 3u);
    // "Full" is the summary a reset map carries and does not mean painted. It keeps a cleared
    // surface from being made sparse before its next sync.
    EXPECT_TRUE(surface->cpuImage.map.isFull());
}

TEST_F(PaintSurfaceDataGpu, EmptyCpuCopyClearsTheTexture)
{
    PaintSurfaceData surface;
    surface.buffer = paintSurfaceTexture(256, 256, {{0, 0, 256, 256}});
    TextureResource* texture = surface.buffer.get();
    EXPECT_TRUE(surface.reloadFromCPU());
    // The texture is cleared in place: anyone who holds a reference to it sees the cleared pixels
    // rather than keeping an old texture.
    EXPECT_EQ(surface.buffer.get(), texture);
    EXPECT_TRUE(paintSurfacePixels(surface.buffer) == std::string(256 * 256 * 4, '\0'));
}

// Tries the sharing path of the read from three sides: it must not decode chunks, must not move
// past data that follows, and must not run when the chunk counts differ.
TEST_F(PaintSurfaceDataGpu, UndoReadOfTheSnapshotsDataSharesItWithoutDecoding)
{
    SmartReference<PaintSurfaceData> stasis = paintedSurface(256, {{10, 10, 30, 30}, {140, 140, 10, 10}}, 5);
    const std::string bytes = paintSurfaceBytes(*stasis, Serializer::HintUndoHistory);
    // Break every stored chunk: the reader must not need them.
    std::string broken = bytes;
    // Each hit loses its first letter, and the search goes on one byte later, so the loop ends
    // once no marker is left. The ASSERT_NE after it makes sure that at least one marker was there
    // to break.
    for (size_t at = broken.find("SIF"); at != std::string::npos; at = broken.find("SIF", at + 1))
        broken[at] = 'X';
    ASSERT_NE(broken, bytes);
    SmartReference<PaintSurfaceData> back = paintSurfaceRead(broken, Serializer::HintUndoHistory, 5, stasis);
    EXPECT_EQ(back->buffer.get(), stasis->buffer.get());
    ASSERT_EQ(back->cpuImage.image.getChunkCount(), 2u);
    EXPECT_EQ(back->cpuImage.image.getChunk(0).blob.get(), stasis->cpuImage.image.getChunk(0).blob.get());
    EXPECT_EQ(back->cpuImage.syncedHash, 5u);
    EXPECT_EQ(std::memcmp(back->cpuImage.cellHash, stasis->cpuImage.cellHash, sizeof(back->cpuImage.cellHash)), 0);

    // Same counter and count but the chunks missing: what follows stays in place.
    {
        // Cutting at the first "Blob" keeps the image's own block and removes its chunks. The
        // "LyrBase" block appended below then stands where the first chunk would be, and a reader
        // that skipped ahead by the stored count would run over it.
        const size_t firstChunk = bytes.find("Blob");
        ASSERT_NE(firstChunk, std::string::npos);
        MemoryWriteStream marker(0, 256);
        Serializer markerWriter(&marker);
        WriteBlock next("LyrBase", markerWriter);
        next.write("flag", 1u);
        next.commit();
        const std::string cut = bytes.substr(0, firstChunk) + std::string((const char*)marker.data, size_t(marker.length()));
        SmartReference<PaintSurfaceData> surface(new PaintSurfaceData());
        surface->bufHash = 5;
        MemoryReadStream in(cut.data(), int64_t(cut.size()));
        Serializer serializer(&in, Serializer::HintUndoHistory);
        surface->read(serializer, stasis);
        EXPECT_TRUE(serializer.nextBlockIs("LyrBase"));
    }

    // Same counter, another chunk count: logged, and the stored chunks are read.
    SmartReference<PaintSurfaceData> one = paintedSurface(256, {{10, 10, 30, 30}}, 5, 9);
    // Equal counters are not enough for sharing: both are 5 here, but the snapshot has 2 chunks
    // and the stored image 1. Seed 9 gives this surface other pixels than the snapshot, so a
    // texture shared by mistake would show in the last comparison.
    const std::string oneBytes = paintSurfaceBytes(*one, Serializer::HintUndoHistory);
    testing::LogCapture errors;
    SmartReference<PaintSurfaceData> mismatch = paintSurfaceRead(oneBytes, Serializer::HintUndoHistory, 5, stasis);
    EXPECT_TRUE(errors.contains("Chunk count mismatch in stasis sparse image.  Stasis had 2 chunks, stored has 1"));
    EXPECT_EQ(mismatch->cpuImage.image.getChunkCount(), 1u);
    EXPECT_TRUE(paintSurfacePixels(mismatch->buffer) == paintSurfacePixels(one->buffer));
}

// With counter 4 against the snapshot's 5, nothing can be taken over as it is. The read still
// reuses the snapshot's texture object and draws the stored pixels into it, or clears it when no
// chunks are stored.
TEST_F(PaintSurfaceDataGpu, UndoReadOfOtherDataRedrawsTheSnapshotsTexture)
{
    SmartReference<PaintSurfaceData> other = paintedSurface(256, {{10, 10, 30, 30}}, 4, 40);
    const std::string otherBytes = paintSurfaceBytes(*other, Serializer::HintUndoHistory);
    PaintSurfaceData emptied;
    const std::string emptyBytes = paintSurfaceBytes(emptied, Serializer::HintUndoHistory);
    struct Case {
        const char* name;
        const std::string* bytes;
        std::string pixels;
    };
    const Case cases[] = {
        {"other pixels", &otherBytes, paintSurfacePixels(other->buffer)},
        {"an emptied surface", &emptyBytes, std::string(256 * 256 * 4, '\0')},
    };
    for (const Case& c : cases) {
        // Made anew for each case because the read draws into the snapshot's texture, so a
        // snapshot used once no longer shows its own pixels.
        SmartReference<PaintSurfaceData> stasis = paintedSurface(256, {{10, 10, 30, 30}, {140, 140, 10, 10}}, 5);
        SmartReference<PaintSurfaceData> back = paintSurfaceRead(*c.bytes, Serializer::HintUndoHistory, 4, stasis);
        EXPECT_EQ(back->buffer.get(), stasis->buffer.get()) << c.name;
        EXPECT_TRUE(paintSurfacePixels(back->buffer) == c.pixels) << c.name;
        EXPECT_EQ(back->cpuImage.syncedHash, 4u) << c.name;
    }
}

}  // namespace
}  // namespace qorv
