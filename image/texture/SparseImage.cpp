/*
 * Keeps an image as separately encoded square chunks and turns it back into one picture on demand.
 * Each blob starts with a 4-byte chunk index and then the encoded image; img2Blob writes that
 * layout and blob2Img reads it. fromChunks fills the sorted chunk list, write stores positions and
 * hashes as parallel arrays followed by one raw block per chunk, and the read methods pair them up
 * again by order. After a load the size and the chunk origins are checked against the device's
 * texture limit and shifted where that brings them into range.
 */
#include "image/texture/SparseImage.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/Stream.h"
#include "image/codecs/ImageLoader.h"
#include "rux/src/Render.h"

#include <algorithm>
#include <cstring>

namespace qorv {

namespace {
// The largest side a rebuilt image may have.
constexpr uint32_t kMaxReconstitutedSide = 65536;
}  // namespace

SmartReference<Image> blob2Img(const Blob* blob)
{
    if (!blob || !blob->data || blob->size <= 3)
        return nullptr;
    // DDS data may stand alone with no index in front, so byte 0 is tested before the 4-byte index
    // is skipped.
    if (std::memcmp(blob->data, "DDS", 3) == 0) {
        MemoryReadStream stream(blob->data, (int64_t)blob->size);
        return ImageLoader::readStreamDDS(stream);
    }
    // Four index bytes and three signature bytes make 7 the smallest size the comparisons below
    // can read.
    if (blob->size < 7)
        return nullptr;
    MemoryReadStream stream(blob->data + 4, (int64_t)blob->size - 4);
    if (std::memcmp(blob->data + 4, "SIF", 3) == 0)
        return ImageLoader::readStreamSIF(stream);
    if (std::memcmp(blob->data + 4, "DDS", 3) == 0)
        return ImageLoader::readStreamDDS(stream);
    return ImageLoader::readStreamQIMG(stream);
}

SmartReference<Blob> img2Blob(Image* image, uint32_t index, bool qimg)
{
    if (!image)
        return nullptr;
    MemoryWriteStream stream((int64_t)image->getDataSize() + 1024, 4096);
    // The index goes first so that the image signature lands at offset 4, where blob2Img and
    // blobIsSIF look for it.
    stream.write(&index, 4);
    const bool written = qimg ? ImageLoader::writeStreamQIMG(image, stream) : ImageLoader::writeStreamSIF(image, stream);
    if (!written)
        return nullptr;
    const uint64_t size = (uint64_t)stream.length();
    // The stream ends with this function, so the blob gets a heap array of its own, exactly as
    // long as the written data.
    uint8_t* bytes = new uint8_t[size];
    std::memcpy(bytes, stream.data, size);
    return SmartReference<Blob>(new Blob(bytes, size));
}

bool blobIsSIF(const Blob* blob)
{
    return blob && blob->data && blob->size > 6 && std::memcmp(blob->data + 4, "SIF", 3) == 0;
}

SparseImage::SparseImage()
{
    // A width of 0 makes operator bool report an empty image until chunks or a stream supply a
    // size.
    mDesc.width = 0;
    mDesc.height = 0;
}

bool SparseImage::compareBlobs(const SubBlob& a, const SubBlob& b)
{
    // Rows 256 apart differ by 256 x 1024 = 262144 in this key, more than an x within a 65535-wide
    // image can add, so such chunks sort row by row. The 64-bit cast keeps a large y from
    // overflowing.
    return (int64_t)a.y * 1024 + a.x < (int64_t)b.y * 1024 + b.x;
}

void SparseImage::fromChunks(const std::vector<SubImage>& chunks, const ImageDesc& desc)
{
    mDesc = desc;
    for (const SubImage& c : chunks) {
        if (!c.image)
            continue;
        // A desc width of 100 with a 64-wide chunk at x = 64 grows to 128.
        mDesc.width = std::max(mDesc.width, (uint32_t)c.x + c.image->getWidth());
        mDesc.height = std::max(mDesc.height, (uint32_t)c.y + c.image->getHeight());
    }
    // mChunkSize is not reset: SparseImageBuilder sets it beforehand, because the first chunk may
    // be an edge piece that is lower than a full chunk.
    mChunks.clear();
    // Chunks are square: without a size yet, the first chunk gives it.
    for (const SubImage& c : chunks)
        if (c.image && mChunkSize == 0)
            mChunkSize = c.image->getHeight();
    for (const SubImage& c : chunks) {
        if (!c.image)
            continue;
        const uint32_t w = c.image->getWidth(), h = c.image->getHeight();
        // Column plus columns per row times row: in a 256-wide image a 64 x 64 chunk at (128, 64)
        // gets 2 + 4 x 1 = 6.
        const uint32_t index = (uint32_t)c.x / w + (mDesc.width / w) * ((uint32_t)c.y / h);
        SmartReference<Blob> blob = img2Blob(c.image, index, false);
        // A chunk that cannot be encoded is left out, so the list may end up shorter than the
        // input.
        if (!blob)
            continue;
        SubBlob chunk;
        chunk.blob = blob;
        chunk.x = c.x;
        chunk.y = c.y;
        chunk.hash = c.hash;
        mChunks.push_back(chunk);
    }
    std::stable_sort(mChunks.begin(), mChunks.end(), compareBlobs);
}

void SparseImage::write(Serializer& serializer)
{
    WriteBlock block("Spimage", serializer);
    const uint32_t count = (uint32_t)mChunks.size();
    // The chunk fields are split into one array each because the block stores every array under
    // its own name.
    std::vector<int32_t> xs(count), ys(count);
    std::vector<uint32_t> hashes(count);
    for (uint32_t i = 0; i < count; ++i) {
        xs[i] = mChunks[i].x;
        ys[i] = mChunks[i].y;
        hashes[i] = mChunks[i].hash;
    }
    block.write("width", mDesc.width);
    block.write("height", mDesc.height);
    block.write("count", count);
    block.write("srgb", mSRGB);
    block.write("chnksz", mChunkSize);
    block.write("xs", xs.data(), count);
    block.write("ys", ys.data(), count);
    block.write("hashes", hashes.data(), count);
    // The blobs follow the committed header in mChunks order. The reader matches the i-th blob
    // with xs[i], ys[i] and hashes[i], so the order must not change between the two loops.
    block.commit();
    for (SubBlob& chunk : mChunks) {
        if (serializer.hint == Serializer::HintSceneFile && blobIsSIF(chunk.blob)) {
            // Files get the smaller QIMG form; memory and history keep SIF.
            SmartReference<Image> image = blob2Img(chunk.blob);
            SmartReference<Blob> packed;
            if (image) {
                const uint32_t w = image->getWidth(), h = image->getHeight();
                packed = img2Blob(image, (uint32_t)chunk.x / w + (mDesc.width / w) * ((uint32_t)chunk.y / h), true);
            }
            // If decoding or repacking fails, the SIF bytes go out as they are; blob2Img accepts
            // either form. chunk.position is not updated on this path.
            const Blob* out = packed ? packed.get() : chunk.blob.get();
            WriteRawBlock::writeWhole("Blob", serializer, out->data, out->size);
            continue;
        }
        uint64_t position = 0;
        // A chunk without a blob still writes an empty raw block, which keeps the blobs in step
        // with the arrays in the header.
        if (WriteRawBlock::writeWhole("Blob", serializer, chunk.blob ? chunk.blob->data : nullptr,
                                      chunk.blob ? chunk.blob->size : 0, &position))
            chunk.position = position;
    }
}

void SparseImage::read(Serializer& serializer)
{
    ReadBlock block("Spimage", serializer);
    readFromOpenBlock(block, serializer);
}

void SparseImage::readFromOpenBlock(ReadBlock& block, Serializer& serializer)
{
    if (!block.found())
        return;
    uint32_t width = 0, height = 0, count = 0;
    block.read("width", &width);
    block.read("height", &height);
    block.read("count", &count);
    block.read("srgb", &mSRGB);
    // When the stream has no chunk size, the height of the first decoded chunk supplies it further
    // down.
    const bool haveChunkSize = block.read("chnksz", &mChunkSize);
    mChunks.clear();
    // Each chunk is a raw block of at least its 16-byte header: a count the stream
    // cannot hold is cut down before anything is sized by it.
    if (serializer.stream) {
        // With 1600 bytes left, at most 100 chunks are accepted, whatever count was stored.
        const int64_t left = serializer.stream->length() - serializer.stream->getPosition();
        count = (uint32_t)std::min<int64_t>(count, std::max<int64_t>(left, 0) / 16);
    } else {
        count = 0;
    }
    std::vector<int32_t> xs(count, 0), ys(count, 0);
    std::vector<uint32_t> hashes(count, 0);
    block.read("xs", xs.data(), count);
    block.read("ys", ys.data(), count);
    block.read("hashes", hashes.data(), count);
    uint32_t stored = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ReadRawBlock raw("Blob", serializer);
        if (!raw.found)
            continue;
        // An empty raw block still gets a one-byte array, so the blob has a data pointer; blob2Img
        // later refuses it by its size.
        uint8_t* bytes = new uint8_t[raw.size ? raw.size : 1];
        if (raw.size && serializer.stream->read(bytes, (int64_t)raw.size) != (int64_t)raw.size) {
            delete[] bytes;
            continue;
        }
        SubBlob chunk;
        chunk.blob = new Blob(bytes, raw.size);
        chunk.x = xs[i];
        chunk.y = ys[i];
        chunk.hash = hashes[i];
        mChunks.push_back(chunk);
        ++stored;
    }
    uint32_t claimed = 0;
    // Read a second time because count may have been cut down above; the message has to compare
    // with the number the header claimed.
    block.read("count", &claimed);
    if (stored < claimed)
        Log::error("Failed to read all the required chunks for sparse image (%i/%i)\n", (int)stored, (int)claimed);
    if (!mChunks.empty()) {
        // The header holds only width and height, so format, mip count, face count and depth are
        // taken from the first chunk.
        SmartReference<Image> first = blob2Img(mChunks[0].blob);
        if (first) {
            const ImageDesc& d = first->getDesc();
            mDesc.format = d.format;
            mDesc.mipCount = d.mipCount;
            mDesc.faceCount = d.faceCount;
            mDesc.depth = d.depth;
            if (!haveChunkSize)
                mChunkSize = d.height;
        }
        mDesc.width = width;
        mDesc.height = height;
    }

    const int64_t L = rux::Render::getContext().maxTextureDimension;
    // With no chunks these starting values pass the range test below, since both minima are
    // positive and both maxima negative.
    int64_t minX = 999999, minY = 999999, maxX = -99999, maxY = -99999;
    for (const SubBlob& c : mChunks) {
        minX = std::min<int64_t>(minX, c.x);
        minY = std::min<int64_t>(minY, c.y);
        maxX = std::max<int64_t>(maxX, (int64_t)c.x + mChunkSize);
        maxY = std::max<int64_t>(maxY, (int64_t)c.y + mChunkSize);
    }
    if (mDesc.width <= L && mDesc.height <= L && maxX <= L && maxY <= L && minX >= 0 && minY >= 0)
        return;
    Log::warning("SparseImage found invalid dimensions:  Stored (%u x %u), coverage [%i, %i], [%i, %i])", mDesc.width,
                 mDesc.height, (int)minX, (int)maxX, (int)minY, (int)maxY);
    // Shifting can help only when the covered span itself fits the limit; otherwise chunks and
    // size stay as they were read.
    if (maxX - minX < L && maxY - minY < L) {
        const uint32_t oldWidth = mDesc.width, oldHeight = mDesc.height;
        // For example, minX = -256 and maxX = 768 become 0 and 1024: each x grows by 256 and the
        // distances between chunks stay the same.
        if (minX < 0 || maxX >= L) {
            for (SubBlob& c : mChunks)
                c.x = (int32_t)(c.x - minX);
            maxX -= minX;
            minX = 0;
        }
        if (minY < 0 || maxY >= L) {
            for (SubBlob& c : mChunks)
                c.y = (int32_t)(c.y - minY);
            maxY -= minY;
            minY = 0;
        }
        auto cover = [&](int64_t extent) {
            // Finds the smallest power of two that covers the extent, so 768 gives 1024. Stopping
            // once v passes L / 2 keeps the result from exceeding L.
            int64_t v = 1;
            while (v <= L / 2 && v < extent)
                v *= 2;
            return (uint32_t)v;
        };
        if (mDesc.width > L)
            mDesc.width = cover(maxX);
        if (mDesc.height > L)
            mDesc.height = cover(maxY);
        if (mDesc.width != oldWidth || mDesc.height != oldHeight)
            Log::warning("Dimensions changed from %u x %u to %u x %u\n", oldWidth, oldHeight, mDesc.width, mDesc.height);
    }
}

uint32_t SparseImage::dropMisplacedChunks()
{
    const size_t before = mChunks.size();
    if (mChunkSize == 0) {
        mChunks.clear();
    } else {
        const ImageDesc desc = mDesc;
        // Only the origin is tested, so a chunk that starts inside the image and reaches past its
        // edge stays.
        mChunks.erase(std::remove_if(mChunks.begin(), mChunks.end(),
                                     [&desc](const SubBlob& c) {
                                         return c.x < 0 || c.y < 0 || uint32_t(c.x) >= desc.width ||
                                                uint32_t(c.y) >= desc.height || !c.blob;
                                     }),
                      mChunks.end());
    }
    return uint32_t(before - mChunks.size());
}

uint64_t SparseImage::getMemorySize() const
{
    uint64_t total = 0;
    for (const SubBlob& c : mChunks)
        total += (c.blob ? c.blob->size : 0) + 12;
    return total;
}

SparseImage::Bounds SparseImage::getChunkBounds(float marginX, float marginY) const
{
    // An inverted rectangle stands for no coverage: joining it by min and max with a rectangle
    // between 0 and 65536 leaves that one unchanged.
    if (mChunks.empty())
        return Bounds{65536.0f, 65536.0f, 0.0f, 0.0f};
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    for (const SubBlob& c : mChunks) {
        minX = std::min<int64_t>(minX, c.x);
        minY = std::min<int64_t>(minY, c.y);
        maxX = std::max<int64_t>(maxX, c.x);
        maxY = std::max<int64_t>(maxY, c.y);
    }
    // maxX and maxY are origins, so one full chunk is added. Edge chunks count as whole: origins 0
    // and 64 with chunk size 64 give a right side of 128 even when the image is 100 wide.
    return Bounds{(float)minX - marginX, (float)minY - marginY, (float)(maxX + mChunkSize) + marginX,
                  (float)(maxY + mChunkSize) + marginY};
}

SmartReference<Image> SparseImage::getReconstitutedImage() const
{
    std::vector<SubImage> images;
    for (const SubBlob& c : mChunks) {
        SubImage s;
        s.image = blob2Img(c.blob);
        // Skipping undecodable chunks here also ensures that the first entry has an image, which
        // the builder requires.
        if (!s.image)
            continue;
        s.x = c.x;
        s.y = c.y;
        s.hash = c.hash;
        images.push_back(s);
    }
    return buildImageFromSparseChunks(images, mDesc.width, mDesc.height);
}

void SparseImage::printDesc() const
{
    Log::info("Sparse image:  %i x %i, %i sections, srgb= %i \n", (int)mDesc.width, (int)mDesc.height,
              (int)mChunks.size(), (int)mSRGB);
    std::string line;
    for (size_t i = 0; i < mChunks.size(); ++i) {
        char text[16];
        std::snprintf(text, sizeof(text), "%04i ", (int)(mChunks[i].hash % 10000));
        line += text;
        // Twelve hashes go on a line; the second test flushes a last line that is shorter.
        if (i % 12 == 11 || i + 1 == mChunks.size()) {
            Log::info("%s", line.c_str());
            line.clear();
        }
    }
}

SmartReference<Image> buildImageFromSparseChunks(const std::vector<SparseImage::SubImage>& chunks, uint32_t width,
                                                 uint32_t height)
{
    if (chunks.empty() || !chunks[0].image)
        return nullptr;
    // The sums are made in 64 bits so that a huge origin cannot wrap around and slip under the
    // side limit.
    uint64_t w = width, h = height;
    for (const SparseImage::SubImage& c : chunks) {
        if (!c.image)
            continue;
        w = std::max<uint64_t>(w, (uint64_t)std::max(c.x, 0) + c.image->getWidth());
        h = std::max<uint64_t>(h, (uint64_t)std::max(c.y, 0) + c.image->getHeight());
    }
    if (w > kMaxReconstitutedSide || h > kMaxReconstitutedSide)
        return nullptr;
    // The first chunk decides the pixel format; the rest of its description is reduced to a single
    // flat level.
    ImageDesc desc = chunks[0].image->getDesc();
    desc.width = (uint32_t)w;
    desc.height = (uint32_t)h;
    desc.depth = 1;
    desc.faceCount = 1;
    desc.mipCount = 1;
    SmartReference<Image> result = createImageForReader(desc, "SparseImage");
    if (!result)
        return nullptr;
    const uint32_t pixel = result->getPixelSize();
    for (const SparseImage::SubImage& c : chunks) {
        // All chunks share the first one's format.
        if (!c.image || c.image->getFormat() != desc.format || !c.image->getData())
            continue;
        const int64_t cw = c.image->getWidth(), ch = c.image->getHeight();
        // Clips the columns to the image: a 64-wide chunk at x = -16 gives x0 = 0 and x1 = 48, so
        // 48 pixels are copied starting at source column 16.
        const int64_t x0 = std::max<int64_t>(c.x, 0), x1 = std::min<int64_t>((int64_t)c.x + cw, (int64_t)w);
        if (x1 <= x0)
            continue;
        for (int64_t row = 0; row < ch; ++row) {
            const int64_t y = (int64_t)c.y + row;
            if (y < 0 || y >= (int64_t)h)
                continue;
            // Both offsets take a row as width times pixel size, so both images must be stored
            // without row padding. Where chunks overlap, the later one wins.
            std::memcpy(result->getData() + ((uint64_t)y * w + (uint64_t)x0) * pixel,
                        c.image->getData() + ((uint64_t)row * cw + (uint64_t)(x0 - c.x)) * pixel, (size_t)((x1 - x0) * pixel));
        }
    }
    return result;
}

ChunkedImage::ChunkedImage() { resetSparseMap(); }

void ChunkedImage::resetSparseMap()
{
    map.counter = 1;
    map.offset[0] = map.offset[1] = 0.0f;
    map.scale[0] = map.scale[1] = 1.0f;
    map.factor = 1.0f;
    map.flag = false;
    map.pointer = nullptr;
    // The entries are zeroed but the vectors keep their length, so a map already sized for its
    // surface stays usable.
    std::fill(map.occupied.begin(), map.occupied.end(), 0);
    std::fill(map.hashes.begin(), map.hashes.end(), 0);
}

}  // namespace qorv
