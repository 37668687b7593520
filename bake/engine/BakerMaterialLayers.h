#pragma once

// The per-material layers of a material channel map in a layered PSD: the finished map
// split by the source material each texel's hit met, one transparent layer per
// material (in the order the sources first name them; a material that covers no texel
// still gets its empty layer) plus the whole map as "Composite", all in one layer
// group named after the map. A texel no hit covers joins the layer of the nearest
// covered texel within the bake's padding (8-neighbour steps, the first found on a tie),
// so each layer carries its islands' padding; farther texels are in the composite alone.
//
// prepare (main thread) reads the map and the texels' records back; execute (a worker)
// splits and turns the rows the right way up; finish (main thread) hands the layers to
// the state's PSD collector.

#include "bake/engine/BakerPostTask.h"
#include "core/SmartReference.h"
#include "image/Image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class BakerMaterialLayersTask : public BakerPostTask {
public:
    explicit BakerMaterialLayersTask(uint32_t resultIndex) : resultIndex(resultIndex) {}

    void prepare(BakerState& state) override;
    void execute() override;
    void finish(BakerState& state) override;

    uint32_t resultIndex = 0;
    std::string mapName;
    std::vector<std::string> materialNames;  // by material index
    // Per texel (read-back order) the 1-based index of its hit's material, 0 for none.
    std::vector<uint16_t> texelMaterials;
    uint8_t sRGB16 = 0;
    int32_t padding = 0;                     // the bake's dilation width in texels
    SmartReference<Image> composite;          // the map read back
    std::vector<SmartReference<Image>> layers;  // by material index, made by execute
};

}  // namespace qorv
