#pragma once

// Reading and writing image files. readFile and writeFile pick the codec from the file
// name's extension alone (ASCII case ignored); each codec is a pair of stream functions
// over a qorv::Stream, so serializer blocks and memory blobs can hold images too.
// Failures are logged and give null or false. Every function may run on any thread; calls
// share no state. CPU images keep their bottom row first; the codecs convert.

#include "core/SmartReference.h"
#include "image/Image.h"

#include <string>

namespace qorv {

class Stream;

class ImageLoader {
public:
    // Null on any failure; a file that cannot be opened is logged only when asked.
    static SmartReference<Image> readFile(const char* path, bool reportOpenFailure = true);
    // Writes through a temporary file renamed over the target, so a refused image or a
    // failed write leaves an existing file untouched and creates nothing.
    static bool writeFile(Image* image, const char* path);

    static SmartReference<Image> readStreamTGA(Stream& stream);
    static SmartReference<Image> readStreamBMP(Stream& stream);
    static SmartReference<Image> readStreamDDS(Stream& stream);
    static SmartReference<Image> readStreamPSD(Stream& stream);
    static SmartReference<Image> readStreamTIF(Stream& stream);
    static SmartReference<Image> readStreamPNG(Stream& stream);
    static SmartReference<Image> readStreamJPG(Stream& stream);
    static SmartReference<Image> readStreamPFM(Stream& stream);
    static SmartReference<Image> readStreamHDR(Stream& stream);
    static SmartReference<Image> readStreamEXR(Stream& stream);
    static SmartReference<Image> readStreamQIMG(Stream& stream);

    // TGA: R8, BGRA8 (24-bit without keepAlpha), BGR5_A1.
    static bool writeStreamTGA(Image* image, Stream& stream, bool keepAlpha);
    static bool writeStreamDDS(Image* image, Stream& stream);
    static bool writeStreamPSD(Image* image, Stream& stream);
    // PNG: R8, R16 (gray), BGRA8, RGBA16 (RGB when fully opaque, else RGBA).
    static bool writeStreamPNG(Image* image, Stream& stream, bool bestCompression);
    // JPEG: R8, BGRA8; quality from 0 to 1.
    static bool writeStreamJPG(Image* image, Stream& stream, float quality);
    static bool writeStreamPFM(Image* image, Stream& stream);
    // EXR: RGBA_FLOAT16, RGBA_FLOAT32; channels B, G, R (and A when asked).
    static bool writeStreamEXR(Image* image, Stream& stream, bool withAlpha);
    static bool writeStreamQIMG(Image* image, Stream& stream);

    // SIF image blobs (no file type): the first level of R8, RG8, BGRA8 and the 16-bit
    // formats as run-length coded rows.
    static SmartReference<Image> readStreamSIF(Stream& stream);
    static bool writeStreamSIF(Image* image, Stream& stream);

    // One entry of a layered Photoshop file, top layer first. A folder is an entry with
    // code 1 (open) or 2 (closed), its layers, and an entry with code 3 closing it.
    struct PSDLayer {
        SmartReference<Image> image;  // null for folder entries
        std::string name;             // empty: "Image" or "Group"
        uint16_t code = 0;            // 0 picture, 1 open folder, 2 closed folder, 3 folder end
        uint8_t mask = 0;             // also write the alpha channel as a user mask

        PSDLayer() = default;
        PSDLayer(uint16_t code, const char* name) : name(name ? name : ""), code(code) {}
    };
    // False (no message) for an empty list, an entry with neither image nor folder code,
    // no image at all, or images differing in size or format from the first one.
    static bool writeStreamPSDLayered(const PSDLayer* layers, uint32_t count, Stream& stream, bool mergedAlpha);
};

}  // namespace qorv
