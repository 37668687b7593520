/*
 * Copies strided caller images of floats or halves into packed float arrays, runs the
 * edge-avoiding denoiser on them and writes the result back in the output's own layout. Setters
 * only record pointers and values, and a recorded change drops the committed state. `commit`
 * checks the recorded set as a whole and raises that state again; `execute` refuses to run without
 * it. Because inputs are copied before filtering and the output is written after it, both may
 * share memory, and a run that stops early leaves the output as it was.
 */
#include "render/denoise/DenoiseFilter.h"

#include "core/Log.h"
#include "image/ImagePixels.h"
#include "render/denoise/DenoiseThreadPool.h"
#include "render/denoise/EdgeAvoidingDenoise.h"

#include <cmath>
#include <cstring>
#include <new>

namespace qorv {

namespace {

// Bytes the three channels occupy. 0 marks a format that cannot be read, which `setImage` turns
// into an error, so a stored image has a real element size.
size_t denoiseElementSize(DenoiseFormat format)
{
    return format == DenoiseFormat::Float3 ? 12 : format == DenoiseFormat::Half3 ? 6 : 0;
}

// One more level for each step of quality: 4 gives 3, 5 gives 4, 6 gives 5. The setter admits no
// other value, so the last branch means 6.
uint32_t denoiseLevelsForQuality(int32_t quality)
{
    return quality == 4 ? 3 : quality == 5 ? 4 : 5;
}

}  // namespace

DenoiseFilter::DenoiseFilter(std::shared_ptr<DenoiseDevice> device, bool lightmap)
    : mDevice(std::move(device)), mLightmap(lightmap)
{
}

DenoiseFilter::~DenoiseFilter() = default;

// Maps a name to its slot. On null the error is already set, so callers just return.
DenoiseFilter::Image* DenoiseFilter::imageNamed(const char* name)
{
    if (name && std::strcmp(name, "color") == 0)
        return &mColor;
    if (name && std::strcmp(name, "output") == 0)
        return &mOutput;
    // A lightmap filter does not know the guide names; they fall through to the error, and its
    // guide slots stay empty.
    if (name && !mLightmap && std::strcmp(name, "albedo") == 0)
        return &mAlbedo;
    if (name && !mLightmap && std::strcmp(name, "normal") == 0)
        return &mNormal;
    mDevice->setError(DenoiseError::InvalidArgument, std::string("unknown image \"") + (name ? name : "") + "\"");
    return nullptr;
}

void DenoiseFilter::setImage(const char* name, void* data, DenoiseFormat format, uint32_t width, uint32_t height,
    size_t byteOffset, size_t pixelStride, size_t rowStride)
{
    Image* image = imageNamed(name);
    if (!image)
        return;
    // Comes after the name check: an unknown name changes nothing, while a known one needs a new
    // `commit` even if its values are rejected below.
    mCommitted = false;
    const size_t element = denoiseElementSize(format);
    if (!data || element == 0 || width == 0 || height == 0) {
        // The slot is emptied as well, so that a later `commit` cannot go on with the image set
        // before.
        mDevice->setError(DenoiseError::InvalidArgument, std::string("invalid image \"") + name + "\"");
        *image = Image();
        return;
    }
    // The offset is folded into the pointer here, so the later code needs only the strides.
    image->data = static_cast<uint8_t*>(data) + byteOffset;
    image->format = format;
    image->width = width;
    image->height = height;
    // The pixel stride is settled first because the default row stride builds on it: 128 pixels of
    // 16 bytes give rows of 2048 bytes, packed halves give 6 * 128 = 768.
    image->pixelStride = pixelStride ? pixelStride : element;
    image->rowStride = rowStride ? rowStride : image->pixelStride * width;
}

void DenoiseFilter::unsetImage(const char* name)
{
    if (Image* image = imageNamed(name)) {
        *image = Image();
        mCommitted = false;
    }
}

void DenoiseFilter::set(const char* name, bool value)
{
    // Cleared before the name is looked at, so even an unknown name calls for a new `commit`.
    mCommitted = false;
    if (name && std::strcmp(name, "hdr") == 0)
        mHdr = value;
    else if (name && std::strcmp(name, "cleanAux") == 0)
        mCleanAux = value;
    else
        mDevice->setError(DenoiseError::InvalidArgument, std::string("unknown bool parameter \"") + (name ? name : "") + "\"");
}

void DenoiseFilter::set(const char* name, int32_t value)
{
    mCommitted = false;
    if (name && std::strcmp(name, "quality") == 0) {
        // Mapped before the range check, which would otherwise refuse 0.
        if (value == 0)
            value = 6;
        if (value < 4 || value > 6) {
            mDevice->setError(DenoiseError::InvalidArgument, "quality must be 4, 5 or 6");
            return;
        }
        mQuality = value;
    } else
        mDevice->setError(DenoiseError::InvalidArgument, std::string("unknown int parameter \"") + (name ? name : "") + "\"");
}

void DenoiseFilter::set(const char* name, float value)
{
    mCommitted = false;
    if (name && std::strcmp(name, "inputScale") == 0) {
        // `execute` multiplies and later divides by this value, so 0 must not get in. NaN compares
        // false with everything, hence the separate finite test.
        if (!std::isfinite(value) || value <= 0.0f) {
            mDevice->setError(DenoiseError::InvalidArgument, "inputScale must be a positive number");
            return;
        }
        mInputScale = value;
    } else
        mDevice->setError(DenoiseError::InvalidArgument, std::string("unknown float parameter \"") + (name ? name : "") + "\"");
}

bool DenoiseFilter::checkImage(const Image& image, const char* name)
{
    // An unset slot passes, since guides are optional; `commit` tests for the required images
    // itself.
    if (!image)
        return true;
    const size_t element = denoiseElementSize(image.format);
    // The last pixel of a row needs its channels but not its full stride: 16 float pixels 16 bytes
    // apart need 16 * 15 + 12 = 252 bytes. The width is at least 1 here, so the subtraction cannot
    // wrap.
    if (image.pixelStride < element || image.rowStride < image.pixelStride * (image.width - 1) + element) {
        mDevice->setError(DenoiseError::InvalidArgument, std::string("image \"") + name + "\" has strides too small for its pixels");
        return false;
    }
    // The image being filtered sets the size for the others. `execute` picks it in the same order,
    // so its buffers fit each image checked here.
    const Image& main = mColor ? mColor : mAlbedo ? mAlbedo : mNormal;
    if (image.width != main.width || image.height != main.height) {
        mDevice->setError(DenoiseError::InvalidArgument, std::string("image \"") + name + "\" differs in size");
        return false;
    }
    return true;
}

bool DenoiseFilter::commit()
{
    mCommitted = false;
    if (!mDevice->isCommitted()) {
        mDevice->setError(DenoiseError::InvalidOperation, "the device is not committed");
        return false;
    }
    if (!mOutput) {
        mDevice->setError(DenoiseError::InvalidOperation, "no output image");
        return false;
    }
    // Without colour, exactly one guide must be set, because that guide then becomes the image to
    // filter. Both or neither would leave the choice open.
    if (!mColor && (mLightmap || (mAlbedo && mNormal) || (!mAlbedo && !mNormal))) {
        mDevice->setError(DenoiseError::InvalidOperation, "no color image (a guide alone may be prefiltered, one at a time)");
        return false;
    }
    if (!checkImage(mColor, "color") || !checkImage(mAlbedo, "albedo") || !checkImage(mNormal, "normal")
        || !checkImage(mOutput, "output"))
        return false;
    mCommitted = true;
    return true;
}

// Adds to `nonFinite` without resetting it, so one counter can run over several images.
void DenoiseFilter::readImage(const Image& image, float* out, size_t& nonFinite) const
{
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.data + y * image.rowStride;
        for (uint32_t x = 0; x < image.width; ++x, out += 3) {
            const uint8_t* pixel = row + x * image.pixelStride;
            for (int c = 0; c < 3; ++c) {
                float v;
                // Copied bytewise because a caller's offset and strides need not keep the pixels
                // aligned.
                if (image.format == DenoiseFormat::Float3)
                    std::memcpy(&v, pixel + 4 * c, 4);
                else {
                    uint16_t half;
                    std::memcpy(&half, pixel + 2 * c, 2);
                    v = HalfFloat::toFloat(half);
                }
                if (!std::isfinite(v)) {
                    v = 0.0f;
                    ++nonFinite;
                }
                out[c] = v;
            }
        }
    }
}

// Touches the three channels alone, so a fourth channel and any row padding keep their contents.
void DenoiseFilter::writeImage(const Image& image, const float* in) const
{
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* row = image.data + y * image.rowStride;
        for (uint32_t x = 0; x < image.width; ++x, in += 3) {
            uint8_t* pixel = row + x * image.pixelStride;
            for (int c = 0; c < 3; ++c) {
                if (image.format == DenoiseFormat::Float3)
                    std::memcpy(pixel + 4 * c, &in[c], 4);
                else {
                    const uint16_t half = HalfFloat::fromFloat(in[c]);
                    std::memcpy(pixel + 2 * c, &half, 2);
                }
            }
        }
    }
}

bool DenoiseFilter::execute()
{
    if (!mCommitted) {
        mDevice->setError(DenoiseError::InvalidOperation, "the filter is not committed");
        return false;
    }
    DenoiseThreadPool* pool = mDevice->getPool();
    if (!pool) {
        mDevice->setError(DenoiseError::InvalidOperation, "the device is not committed");
        return false;
    }
    try {
        EdgeAvoidingDenoiseInput input;
        // With a guide alone, that guide takes the colour's place in the input and is marked as
        // self-guided below.
        const Image& main = mColor ? mColor : mAlbedo ? mAlbedo : mNormal;
        input.width = main.width;
        input.height = main.height;
        // Widening the first factor makes the whole product `size_t`, so large images do not wrap
        // at 32 bits.
        const size_t floats = size_t(main.width) * main.height * 3;
        size_t nonFinite = 0;
        input.color.resize(floats);
        readImage(main, input.color.data(), nonFinite);
        if (mColor) {
            if (mAlbedo) {
                input.albedo.resize(floats);
                readImage(mAlbedo, input.albedo.data(), nonFinite);
            }
            if (mNormal) {
                input.normal.resize(floats);
                readImage(mNormal, input.normal.data(), nonFinite);
            }
            // The scale belongs to the colour; the guides stay as they were read.
            if (mInputScale != 1.0f)
                for (float& v : input.color)
                    v *= mInputScale;
            input.hdr = mHdr;
        } else {
            input.selfGuided = true;
            input.hdr = false;
        }
        input.cleanAux = mCleanAux;
        input.levels = denoiseLevelsForQuality(mQuality);
        if (nonFinite)
            Log::warning("denoiser: %zu non-finite input values taken as 0", nonFinite);

        // Filtering into a buffer of its own keeps the caller's output untouched until the run has
        // succeeded.
        std::vector<float> result;
        if (!denoiseEdgeAvoiding(*pool, input, result, mMonitor)) {
            mDevice->setError(DenoiseError::Cancelled, "execution was cancelled");
            return false;
        }
        // Undoes the input scale under the same condition, so a guide that was never scaled is not
        // divided.
        if (mColor && mInputScale != 1.0f)
            for (float& v : result)
                v /= mInputScale;
        writeImage(mOutput, result.data());
    } catch (const std::bad_alloc&) {
        mDevice->setError(DenoiseError::OutOfMemory, "out of memory while denoising");
        return false;
    }
    return true;
}

}  // namespace qorv
