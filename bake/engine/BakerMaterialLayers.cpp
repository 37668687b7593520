/*
 * Splits a baked map into one image per source material. prepare numbers the materials and turns
 * each texel's hit record into such a number, execute spreads the numbers into the padding and
 * copies each pixel to the layer of its number, and finish hands the images over. A null composite
 * marks a task with nothing to do, and execute and finish then return at once.
 */
#include "bake/engine/BakerMaterialLayers.h"

#include "bake/engine/BakerFileWriteJob.h"
#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerState.h"
#include "core/Log.h"
#include "image/ImageEditor.h"
#include "material/Material.h"
#include "render/SceneRenderTypes.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Rect.h"
#include "rux/src/Render.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace qorv {

void BakerMaterialLayersTask::prepare(BakerState& state) {
    if (resultIndex >= state.results.size() || resultIndex >= state.passes.size())
        return;
    TextureResource* resource = state.results[resultIndex].texture.get();
    if (!resource)
        return;
    mapName = state.passes[resultIndex]->map.name;
    padding = state.desc.padding;
    // Such a map still holds linear values, so execute has to encode them; 8-bit sRGB maps are
    // encoded by the device.
    sRGB16 = (resource->getFlags() & TextureFlags::SRGB) != 0 && resource->getDesc().format == rux::PIXEL_FORMAT_RGBA16;
    composite = bakerReadBackTexture(*resource, &state.results[resultIndex].mapOutput);
    if (!composite)
        return;

    // Material indices of the source parts, first named first (as the source table).
    std::vector<uint16_t> partMaterial;
    // Keyed by pointer: two materials that share a name get separate layers, while all parts
    // without a material share one.
    std::map<const Material*, uint16_t> seen;
    for (size_t i = 0; i < state.renderables.size(); ++i) {
        const Material* material = state.materialOf(i);
        // The index is the name's position before it is added, and emplace keeps an existing
        // entry. Parts with materials A, B, A get 0, 1, 0.
        auto [at, added] = seen.emplace(material, (uint16_t)materialNames.size());
        if (added)
            materialNames.push_back(material ? material->name : std::string("(no material)"));
        partMaterial.push_back(at->second);
    }
    // Texels store the index plus one in 16 bits, which sets this bound. With the names cleared,
    // execute makes no layers and finish hands over the composite alone.
    if (materialNames.size() > 0xFFFEu) {
        Log::warn("bake map \"%s\": %zu source materials are too many for material layers; the map is one layer",
                  mapName.c_str(), materialNames.size());
        materialNames.clear();
        return;
    }

    const uint32_t width = state.desc.width, height = state.desc.height;
    texelMaterials.assign((size_t)width * height, 0);
    if (!state.intersectionsOutput.valid(false))
        return;  // no records: every material layer stays empty
    // Shifting a 64-bit value by 64 is undefined, hence the separate case. With 5 bits the mask is
    // 31.
    const uint64_t renderableMask = state.renderableBits >= 64 ? ~0ull : (1ull << state.renderableBits) - 1ull;
    // Read in strips of about 8 MiB: a whole 16384^2 record map would be 2 GiB.
    const uint32_t rows = std::max<uint32_t>(1, std::min<uint32_t>(height, (8u << 20) / (width * 8u)));
    // Two 32-bit words per texel. At a width of 16384 a strip is 8388608 / 131072 = 64 rows.
    std::vector<uint32_t> words((size_t)width * rows * 2);
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&state.intersectionsOutput);
    for (uint32_t y = 0; y < height; y += rows) {
        const uint32_t count = std::min(rows, height - y);
        if (!rux::Render::copyOutputToMemory(words.data(), rux::Rect{0, y, width, count}, 0)) {
            Log::warn("bake map \"%s\": the texels' records could not be read back; its material layers are empty",
                      mapName.c_str());
            // Also drops the strips already read, so a failure does not leave layers that are
            // filled only in part.
            std::fill(texelMaterials.begin(), texelMaterials.end(), 0);
            // Leaves the loop and not the function, so the previous output is still restored
            // below.
            break;
        }
        for (size_t t = 0; t < (size_t)width * count; ++t) {
            // The low word comes first. The masked part number is 1-based, with 0 for no hit: for
            // the parts A, B, A, number 3 reads entry 2, index 0, and the texel stores 1. Numbers
            // beyond the list count as no hit.
            const uint64_t record = (uint64_t)words[t * 2] | ((uint64_t)words[t * 2 + 1] << 32);
            const uint64_t part = record & renderableMask;
            if (part > 0 && part <= partMaterial.size())
                texelMaterials[(size_t)y * width + t] = (uint16_t)(partMaterial[part - 1] + 1);
        }
    }
    rux::Render::setOutput(previous);
}

namespace {

// Gives texels without a material the material of the nearest texel that has one, up to
// `steps` 8-neighbour steps away (breadth first: the first found wins a tie).
void bakerLayersSpreadMaterials(std::vector<uint16_t>& texels, uint32_t width, uint32_t height, int32_t steps) {
    // The size differs when prepare stopped early and left the texels empty; there is then nothing
    // to spread.
    if (steps < 1 || texels.size() != (size_t)width * height)
        return;
    // The front holds the texels filled in the latest step, at first all that have a material. A
    // single row 5 0 0 0 becomes 5 5 5 0 after two steps.
    std::vector<uint32_t> front;
    for (uint32_t t = 0; t < texels.size(); ++t)
        if (texels[t])
            front.push_back(t);
    std::vector<uint32_t> next;
    for (int32_t step = 0; step < steps && !front.empty(); ++step) {
        next.clear();
        for (const uint32_t t : front) {
            const int32_t x = (int32_t)(t % width), y = (int32_t)(t / width);
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    // Signed, so that a step off the left or top edge shows as -1 and is skipped
                    // instead of wrapping into another row.
                    const int32_t nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= (int32_t)width || ny >= (int32_t)height)
                        continue;
                    const uint32_t n = (uint32_t)ny * width + (uint32_t)nx;
                    if (texels[n] == 0) {
                        // Filled at once, so a texel is queued only once and later neighbours
                        // cannot overwrite it.
                        texels[n] = texels[t];
                        next.push_back(n);
                    }
                }
        }
        front.swap(next);
    }
}

}  // namespace

void BakerMaterialLayersTask::execute() {
    if (!composite)
        return;
    const ImageDesc& desc = composite->getDesc();
    // Must come before the split, which copies only texels that have a material number.
    bakerLayersSpreadMaterials(texelMaterials, desc.width, desc.height, padding);
    const size_t pixelBytes = composite->getPixelSize();
    for (size_t m = 0; m < materialNames.size(); ++m) {
        SmartReference<Image> layer = Image::create(desc, "bake material layer");
        if (!layer) {
            // An empty place keeps layers[m] in step with materialNames[m], which finish pairs by
            // index.
            layers.push_back({});
            continue;
        }
        // Texels of other materials stay zero in every channel, alpha included.
        std::memset(layer->getData(), 0, (size_t)layer->getDataSize());
        for (uint32_t y = 0; y < desc.height && y * (size_t)desc.width < texelMaterials.size(); ++y) {
            const uint8_t* from = composite->getData() + (size_t)y * composite->getRowSize();
            uint8_t* to = layer->getData() + (size_t)y * layer->getRowSize();
            for (uint32_t x = 0; x < desc.width; ++x)
                if (texelMaterials[(size_t)y * desc.width + x] == m + 1)
                    std::memcpy(to + x * pixelBytes, from + x * pixelBytes, pixelBytes);
        }
        layers.push_back(layer);
    }
    // As the map's own write: v = 0 at the bottom, sRGB-encoded 16-bit colour.
    for (const SmartReference<Image>& image : layers)
        if (image) {
            // Flipped only after the split: texelMaterials is in read-back order and has to line
            // up with the pixels.
            ImageEditor::flipVertical(image.get());
            if (sRGB16)
                ImageEditor::linearTosRGB(image.get());
        }
    // The composite is turned last because the layers are copied from its unturned rows.
    ImageEditor::flipVertical(composite.get());
    if (sRGB16)
        ImageEditor::linearTosRGB(composite.get());
}

void BakerMaterialLayersTask::finish(BakerState& state) {
    if (!composite)
        return;
    for (size_t m = 0; m < layers.size() && m < materialNames.size(); ++m)
        state.psdLayers.addMaterialLayer(layers[m], mapName, materialNames[m], true);
    state.psdLayers.addMaterialLayer(composite, mapName, "Composite", false);
    // Drops the task's own references; a second call would return at the top.
    layers.clear();
    composite = nullptr;
}

}  // namespace qorv
