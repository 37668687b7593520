// The block-compression entry points of ImageEditor: a destination image in the block
// format, up to 32 jobs pulling stripes (one row of 4 x 4 blocks of one level of one
// face) from a shared scheduler, and a one-block encoder per format.

#include "core/Job.h"
#include "core/JobQueue.h"
#include "image/ImageEditor.h"
#include "image/ImagePixels.h"
#include "image/compression/BlockEncoders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace qorv {

namespace {

enum class Kind { BC4, BC5, BC6H, BC7 };

// Hands out stripes face by face, level by level from the largest, rows from the top.
class BCScheduler {
public:
    explicit BCScheduler(const Image* source) : mSource(source) {}

    // Claims the next stripe and sets `row` to its first pixel row: a level 10 rows high gives 0,
    // 4 and 8, the last with two rows inside the picture. After the last stripe mFace equals the
    // face count and stays there, so each job's next call gets false and its loop ends.
    bool request(uint32_t& face, uint32_t& mip, uint32_t& row)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mFace >= mSource->getFaceCount() || mMip >= mSource->getMipCount() ||
            mRow >= mSource->getLevel(0, mMip).height)
            return false;
        face = mFace;
        mip = mMip;
        row = mRow;
        mRow += 4;
        if (mRow >= mSource->getLevel(0, mMip).height) {
            mRow = 0;
            if (++mMip >= mSource->getMipCount()) {
                mMip = 0;
                ++mFace;
            }
        }
        return true;
    }

private:
    // Guards the three cursors below; without it two jobs could claim the same stripe.
    std::mutex mMutex;
    const Image* mSource;
    uint32_t mFace = 0, mMip = 0, mRow = 0;
};

// Reads the c x r pixels of the block inside the level, then repeats the last read
// column into the missing columns and the last read row into the missing rows.
template <class T, class Read>
void gather(T (&block)[16], uint32_t x, uint32_t row, uint32_t w, uint32_t h, Read read)
{
    // Needs x < w and row < h, since the unsigned differences would wrap otherwise. At x = 4, row
    // = 4 of a 6 x 5 level, c is 2 and r is 1.
    const uint32_t c = std::min(4u, w - x), r = std::min(4u, h - row);
    for (uint32_t j = 0; j < r; ++j) {
        for (uint32_t i = 0; i < c; ++i)
            read(x + i, row + j, block[j * 4 + i]);
        for (uint32_t i = c; i < 4; ++i)
            std::memcpy(&block[j * 4 + i], &block[j * 4 + c - 1], sizeof(T));
    }
    // Runs after the columns are filled, so each row copied down is already four pixels wide.
    for (uint32_t j = r; j < 4; ++j)
        std::memcpy(&block[j * 4], &block[(j - 1) * 4], 4 * sizeof(T));
}

struct RGBA8 {
    uint8_t v[4];
};
struct RGBF {
    float v[3];
};

// The source, destination and scheduler are plain pointers that must outlive the job; encode()
// sees to that by waiting for its jobs. Jobs write to one destination without a lock because no
// two stripes share a block.
class BCJob : public Job {
public:
    BCJob(Kind kind, const Image* source, Image* destination, BCScheduler* scheduler)
        : mKind(kind), mSource(source), mDestination(destination), mScheduler(scheduler)
    {
    }

    void execute() override
    {
        uint32_t face, mip, row;
        while (mScheduler->request(face, mip, row))
            encodeStripe(face, mip, row);
    }

private:
    void encodeStripe(uint32_t face, uint32_t mip, uint32_t row)
    {
        const Image::MipLevel& src = mSource->getLevel(face, mip);
        Image::MipLevel& dst = mDestination->getLevel(face, mip);
        const uint32_t w = src.width, h = src.height;
        const uint32_t blockBytes = mKind == Kind::BC4 ? 8 : 16;
        // First block of the stripe: with w = 6 and row = 4 in BC4 this is 1 * 2 * 8 = byte 16.
        uint8_t* out = dst.data + (uint64_t)(row / 4) * ((w + 3) / 4) * blockBytes;
        const uint8_t format = mSource->getFormat();
        const uint32_t pixelSize = ImageFormat::pixelSize(format);
        // BC6H and BC7 are encoded from the source read upside down: their block rows
        // come out top-down (see Image::isTopDown).
        const bool topDown = mKind == Kind::BC6H || mKind == Kind::BC7;
        // With h = 5 and topDown, py = 0 reads source row 4 and the partial stripe at row 4 reads
        // source row 0. Source rows are taken as tightly packed.
        auto pixel = [&](uint32_t px, uint32_t py) {
            return src.data + ((uint64_t)(topDown ? h - 1 - py : py) * w + px) * pixelSize;
        };
        // `out` advances in the loop header, so the branches that end in `continue` step to the
        // next block too.
        for (uint32_t x = 0; x < w; x += 4, out += blockBytes) {
            if (mKind == Kind::BC6H) {
                RGBF block[16];
                gather(block, x, row, w, h, [&](uint32_t px, uint32_t py, RGBF& o) {
                    const uint8_t* p = pixel(px, py);
                    if (format == ImageFormat::RGBA_FLOAT32) {
                        std::memcpy(o.v, p, 12);
                    } else if (format == ImageFormat::RGBA_FLOAT16) {
                        for (int c = 0; c < 3; ++c) {
                            uint16_t half;
                            std::memcpy(&half, p + 2 * c, 2);
                            o.v[c] = HalfFloat::toFloat(half);
                        }
                    } else {
                        // encode() lets three formats through to BC6H, so what remains here is
                        // R11G11B10_FLOAT, one 32-bit word per pixel.
                        uint32_t packed;
                        std::memcpy(&packed, p, 4);
                        HalfFloat::toFloat(packed, o.v);
                    }
                });
                float rgb[16][3];
                for (int i = 0; i < 16; ++i)
                    std::memcpy(rgb[i], block[i].v, 12);
                bc::encodeBC6HBlock(rgb, out);
                continue;
            }
            RGBA8 block[16];
            gather(block, x, row, w, h, [&](uint32_t px, uint32_t py, RGBA8& o) {
                const uint8_t* p = pixel(px, py);
                if (format == ImageFormat::BGRA8) {
                    o.v[0] = p[2];
                    o.v[1] = p[1];
                    o.v[2] = p[0];
                    o.v[3] = p[3];
                } else {
                    // R8 or RG8: a missing green reads as 0. Only BC4 and BC5 get here, and they
                    // use no channel beyond green.
                    o.v[0] = p[0];
                    o.v[1] = pixelSize > 1 ? p[1] : 0;
                    o.v[2] = 0;
                    o.v[3] = 255;
                }
            });
            if (mKind == Kind::BC7) {
                uint8_t rgba[16][4];
                for (int i = 0; i < 16; ++i)
                    std::memcpy(rgba[i], block[i].v, 4);
                bc::encodeBC7Block(rgba, out, bc::BC7Settings());
                continue;
            }
            // A BC5 block is two BC4 blocks, red in the first 8 bytes and green in the next 8.
            for (uint32_t channel = 0; channel < (mKind == Kind::BC5 ? 2u : 1u); ++channel) {
                uint8_t values[16];
                for (int i = 0; i < 16; ++i)
                    values[i] = block[i].v[channel];
                bc::encodeBC4Block(values, out + 8 * channel);
            }
        }
    }

    Kind mKind;
    const Image* mSource;
    Image* mDestination;
    BCScheduler* mScheduler;
};

// Returns null for a null or unallocated source, for a format the kind does not take, or when the
// destination cannot be created. Threaded or not, all blocks are written by the time it returns.
SmartReference<Image> encode(Image* source, Kind kind, bool threaded, JobQueue* queue)
{
    if (!source || !source->isAllocated())
        return nullptr;
    const uint8_t format = source->getFormat();
    bool accepted = false;
    uint8_t target = 0;
    switch (kind) {
    case Kind::BC4:
        accepted = format == ImageFormat::R8 || format == ImageFormat::RG8 || format == ImageFormat::BGRA8;
        target = ImageFormat::BC4;
        break;
    case Kind::BC5:
        accepted = format == ImageFormat::RG8 || format == ImageFormat::BGRA8;
        target = ImageFormat::BC5;
        break;
    case Kind::BC6H:
        accepted = format == ImageFormat::RGBA_FLOAT16 || format == ImageFormat::RGBA_FLOAT32 ||
                   format == ImageFormat::R11G11B10_FLOAT;
        target = ImageFormat::BC6;
        break;
    case Kind::BC7:
        accepted = format == ImageFormat::BGRA8;
        target = ImageFormat::BC7;
        break;
    }
    if (!accepted)
        return nullptr;
    ImageDesc desc = source->getDesc();
    desc.format = target;
    SmartReference<Image> destination(Image::create(desc, "block compression"));
    if (!destination)
        return nullptr;
    // A partial source chain: the destination keeps exactly the source's levels.
    if (destination->getMipCount() != source->getMipCount())
        destination->allocateChain(source->getMipCount());
    // Must agree with the mirrored reads in BCJob::encodeStripe, or the picture would be taken for
    // upside down.
    destination->setTopDown(kind == Kind::BC6H || kind == Kind::BC7);
    // Done on the calling thread before any job can reach encodeBC7Block.
    if (kind == Kind::BC7)
        bc::bc7Init();
    // The cap of 32 is the size of `jobs` below.
    const uint32_t n = threaded ? std::min(JobQueue::hardwareThreads(), 32u) : 1;
    BCScheduler scheduler(source);
    JobQueue& q = queue ? *queue : JobQueue::Main;
    SmartReference<BCJob> jobs[32];
    for (uint32_t i = 0; i < n; ++i) {
        jobs[i] = new BCJob(kind, source, destination, &scheduler);
        if (threaded)
            q.submit(jobs[i]);
        else
            jobs[i]->execute();
    }
    // The scheduler lives in this frame and the jobs point to it, so the function cannot return
    // before the last one ends.
    if (threaded)
        for (uint32_t i = 0; i < n; ++i)
            q.wait(jobs[i]);
    return destination;
}

}  // namespace

SmartReference<Image> ImageEditor::encodeBC4(Image* source, bool threaded, JobQueue* queue)
{
    return encode(source, Kind::BC4, threaded, queue);
}

SmartReference<Image> ImageEditor::encodeBC5(Image* source, bool threaded, JobQueue* queue)
{
    return encode(source, Kind::BC5, threaded, queue);
}

SmartReference<Image> ImageEditor::encodeBC6H(Image* source, bool threaded, JobQueue* queue)
{
    return encode(source, Kind::BC6H, threaded, queue);
}

SmartReference<Image> ImageEditor::encodeBC7(Image* source, bool threaded, JobQueue* queue)
{
    return encode(source, Kind::BC7, threaded, queue);
}

// Tries endpoint pairs near the block's maximum and minimum and keeps the pair with the least
// squared error, together with its indices.
void bc::encodeBC4Block(const uint8_t values[16], uint8_t out[8])
{
    int lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) {
        lo = std::min<int>(lo, values[i]);
        hi = std::max<int>(hi, values[i]);
    }
    // A flat block needs no search: index 0 selects the first endpoint whatever the second is, so
    // 200 becomes the bytes 200, 0 and six zeros.
    if (lo == hi) {
        std::memset(out, 0, 8);
        out[0] = (uint8_t)lo;
        return;
    }
    // Turns a position in the ascending palette into the format's index: the lowest value is
    // endpoint 1, the highest endpoint 0, and indices 2 to 7 run from high to low.
    static const uint8_t kCode[8] = {1, 7, 6, 5, 4, 3, 2, 0};
    // How far each endpoint may move: a range of 135 gives 8, and one below 16 gives 0, so just
    // the exact extremes are tried. As hi - lo is at least 16 * m, `a` stays above `b`, the order
    // that selects the eight-value palette.
    const int m = (hi - lo) / 16;
    int bestError = 0x7FFFFFFF, bestA = hi, bestB = lo;
    uint64_t bestIndices = 0;
    for (int a = std::max(hi - m, 0); a <= std::min(hi + m, 255) && bestError; ++a) {
        for (int b = std::max(lo - m, 0); b <= std::min(lo + m, 255) && bestError; ++b) {
            if (b > a)
                continue;
            // Ascending, as the search below needs. For b = 0 and a = 255 it is 0, 36, 72, 109,
            // 145, 182, 218, 255.
            int p[8];
            p[0] = b;
            for (int k = 1; k <= 6; ++k)
                p[k] = ((7 - k) * b + k * a) / 7;
            p[7] = a;
            int error = 0;
            uint64_t indices = 0;
            // Stops once the pair can no longer win; the half-built indices are then dropped by
            // the test after the loop.
            for (int i = 15; i >= 0 && error < bestError; --i) {
                const int v = values[i];
                int l = 0, hh = 7;
                // Three halvings leave l and hh adjacent or equal. In the palette above, v = 100
                // ends between 72 and 109 and takes 109, position 3, index 5. Values outside the
                // palette end on its nearest end.
                for (int step = 0; step < 3; ++step) {
                    const int mid = (l + hh) / 2;
                    if (p[mid] < v)
                        l = mid;
                    else
                        hh = mid;
                }
                const int position = (v - p[l] < p[hh] - v) ? l : hh;
                const int d = v - p[position];
                error += d * d;
                indices |= (uint64_t)kCode[position] << (3 * i);
            }
            if (error < bestError) {
                bestError = error;
                bestA = a;
                bestB = b;
                bestIndices = indices;
            }
        }
    }
    // Endpoints go in bytes 0 and 1, then 3 bits per pixel from bit 16. The copy relies on a
    // little-endian machine.
    const uint64_t block = (uint64_t)bestA | (uint64_t)bestB << 8 | (bestA == bestB ? 0 : bestIndices << 16);
    std::memcpy(out, &block, 8);
}

}  // namespace qorv
