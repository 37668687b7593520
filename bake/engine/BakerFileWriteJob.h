#pragma once

// Writes one finished map of a bake to its file, or hands it to the layered PSD.
// prepare (main thread) reads the map back from the GPU; execute (a worker) turns the
// rows the right way up and writes the file whole through a temporary file renamed
// over the target, so a failed write leaves any previous file as it was; finish (main
// thread) records the file's date in the map's texture once the file was written (a
// failed write is reported and leaves the texture's date suspended), or adds the map
// to the PSD.

#include "bake/engine/BakerPostTask.h"
#include "core/SmartReference.h"
#include "image/Image.h"

#include <string>

namespace rux {
class Output;
}

namespace qorv {

class TextureResource;

// Reads level 0 of the texture into a new image through the map's own output (a new
// one when it has none); the read-back gives the bottom row first, as CPU images hold
// them. Null (logged) when the texture cannot be read.
SmartReference<Image> bakerReadBackTexture(TextureResource& resource, rux::Output* mapOutput);

class BakerFileWriteJob : public BakerPostTask {
public:
    explicit BakerFileWriteJob(uint32_t resultIndex) : resultIndex(resultIndex) {}

    void prepare(BakerState& state) override;
    void execute() override;
    void finish(BakerState& state) override;

    uint32_t resultIndex = 0;
    uint8_t ownPSDLayers = 0;
    uint8_t alphaLayer = 0;
    SmartReference<Image> image;  // the map read back, bottom row first
    std::string path;             // the map's file: its texture resource's name
    std::string layerName;
    uint8_t pixelFormat = 0;
    uint8_t sRGB16 = 0;           // a 16-bit texture holding sRGB-encoded colour
    uint8_t keepAlpha = 0;
    uint8_t writePSD = 0;
    bool written = false;         // set by execute when the file was written
};

}  // namespace qorv
