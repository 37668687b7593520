/*
 * Chooses the codec for an image file from its name and bounds what the codecs read and allocate.
 * Reading opens the file first, then hands the stream to the reader that matches. Writing settles
 * the kind before it creates any stream, lets the codec fill an AtomicFileStream, and commits only
 * once the codec has reported success.
 */
#include "image/codecs/ImageLoader.h"

#include "core/AtomicFile.h"
#include "core/FileStream.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "image/codecs/CodecUtil.h"

namespace qorv {

bool codec::readRest(Stream& stream, std::vector<uint8_t>& out)
{
    const int64_t remaining = stream.length() - stream.getPosition();
    // A position past the end gives a negative count and fails. The cap is tested before the
    // resize, so an oversized file costs no memory.
    if (remaining < 0 || remaining > kMaxFileBytes)
        return false;
    out.resize((size_t)remaining);
    // With nothing left, out is empty and the result is true without a read.
    return remaining == 0 || stream.read(out.data(), remaining) == remaining;
}

bool codec::pixelDataFits(uint64_t least, uint64_t available, const char* message)
{
    // Equality passes: a raw 100 by 100 image of 16-bit gray needs 20000 bytes, so 20000 left is
    // enough and 19999 is refused.
    if (least <= available)
        return true;
    Log::error("%s: its header needs at least %llu bytes of pixel data, %llu are left", message,
               (unsigned long long)least, (unsigned long long)available);
    return false;
}

SmartReference<Image> ImageLoader::readFile(const char* path, bool reportOpenFailure)
{
    if (!path)
        return nullptr;
    FileStream stream;
    if (!stream.open(path, FileStream::Read)) {
        if (reportOpenFailure)
            Log::error("cannot open image %s", path);
        return nullptr;
    }
    Log::info("opening image %s", path);
    using namespace FileType;
    if (fileIsOfType(path, TYPE_TGA))
        return readStreamTGA(stream);
    if (fileIsOfType(path, TYPE_BMP))
        return readStreamBMP(stream);
    if (fileIsOfType(path, TYPE_DDS))
        return readStreamDDS(stream);
    if (fileIsOfType(path, TYPE_PSD) || fileIsOfType(path, TYPE_PSB))
        return readStreamPSD(stream);
    if (fileIsOfType(path, TYPE_TIF))
        return readStreamTIF(stream);
    if (fileIsOfType(path, TYPE_PNG))
        return readStreamPNG(stream);
    if (fileIsOfType(path, TYPE_JPG))
        return readStreamJPG(stream);
    if (fileIsOfType(path, TYPE_PFM))
        return readStreamPFM(stream);
    if (fileIsOfType(path, TYPE_HDR))
        return readStreamHDR(stream);
    if (fileIsOfType(path, TYPE_EXR))
        return readStreamEXR(stream);
    if (fileIsOfType(path, TYPE_QIMG))
        return readStreamQIMG(stream);
    // Reached only by files that opened; a missing file with an unknown extension counts as an
    // open failure.
    Log::error("cannot determine file type of image %s", path);
    return nullptr;
}

bool ImageLoader::writeFile(Image* image, const char* path)
{
    if (!path)
        return false;
    using namespace FileType;
    enum { TGA, DDS, PSD, PNG, JPG, PFM, EXR, QIMG, NONE } kind = NONE;
    if (fileIsOfType(path, TYPE_TGA))
        kind = TGA;
    else if (fileIsOfType(path, TYPE_DDS))
        kind = DDS;
    else if (fileIsOfType(path, TYPE_PSD) || fileIsOfType(path, TYPE_PSB))
        kind = PSD;
    else if (fileIsOfType(path, TYPE_PNG))
        kind = PNG;
    else if (fileIsOfType(path, TYPE_JPG))
        kind = JPG;
    else if (fileIsOfType(path, TYPE_PFM))
        kind = PFM;
    else if (fileIsOfType(path, TYPE_EXR))
        kind = EXR;
    else if (fileIsOfType(path, TYPE_QIMG))
        kind = QIMG;
    // BMP, TIF and HDR names can be read but have no writer, so they end here.
    if (kind == NONE) {
        Log::error("cannot determine file type of image to be written, or incompatible (%s)", path);
        return false;
    }
    AtomicFileStream stream(path);
    if (!stream.valid()) {
        Log::error("cannot write image %s", path);
        return false;
    }
    Log::info("writing image %s", path);
    bool written = false;
    switch (kind) {
    // writeFile fixes the codec settings: TGA keeps alpha, JPEG quality is 0.95, and EXR is
    // written without alpha.
    case TGA: written = writeStreamTGA(image, stream, true); break;
    case DDS: written = writeStreamDDS(image, stream); break;
    case PSD: written = writeStreamPSD(image, stream); break;
    case PNG: written = writeStreamPNG(image, stream, false); break;
    case JPG: written = writeStreamJPG(image, stream, 0.95f); break;
    case PFM: written = writeStreamPFM(image, stream); break;
    case EXR: written = writeStreamEXR(image, stream, false); break;
    case QIMG: written = writeStreamQIMG(image, stream); break;
    case NONE: break;
    }
    // A codec may fail after writing part of its data, which must not replace the target.
    if (!written) {
        stream.discard();
        return false;
    }
    if (!stream.commit()) {
        Log::error("cannot write image %s", path);
        return false;
    }
    return true;
}

}  // namespace qorv
