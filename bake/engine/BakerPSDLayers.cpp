/*
 * Gathers finished maps as layers during a bake, then gives them away as one task that writes a
 * PSD. Both add methods fill the same lazily made task; writeJob sets its alpha flag and path and
 * hands it out, so the layers must be added before that call. When run, the task orders its
 * layers, writes them through an atomic stream and then drops its image references, whether or not
 * the write succeeded.
 */
#include "bake/engine/BakerPSDLayers.h"

#include "core/AtomicFile.h"
#include "core/Log.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace qorv {

// The dot is part of the compared tail, so "rock.PSD" matches "psd" but "rockpsd" does not.
bool bakerPathHasExtension(const std::string& path, const char* extension) {
    const std::string wanted = std::string(".") + extension;
    if (path.size() < wanted.size())
        return false;
    const std::string tail = path.substr(path.size() - wanted.size());
    return std::equal(tail.begin(), tail.end(), wanted.begin(), [](char a, char b) {
        return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
    });
}

namespace {

// Transparent layers first, then by name in byte order.
void bakerSortPSDLayers(std::vector<ImageLoader::PSDLayer>& layers) {
    // Stable, so layers with the same flag and name stay in the order they were added.
    std::stable_sort(layers.begin(), layers.end(), [](const ImageLoader::PSDLayer& a, const ImageLoader::PSDLayer& b) {
        if (a.mask != b.mask)
            return a.mask > b.mask;
        return a.name < b.name;
    });
}

ImageLoader::PSDLayer bakerPSDImageLayer(const SmartReference<Image>& image, const std::string& name, bool transparent) {
    ImageLoader::PSDLayer layer(0, name.c_str());
    layer.image = image;
    layer.mask = transparent ? 1 : 0;
    return layer;
}

}  // namespace

BakerPSDLayers::WriteTask& BakerPSDLayers::task() {
    if (!mTask)
        mTask = SmartReference<WriteTask>(new WriteTask);
    return *mTask;
}

void BakerPSDLayers::addLayer(const SmartReference<Image>& image, const std::string& name, bool transparent) {
    WriteTask& writeTask = task();
    if (image)
        writeTask.layers.push_back(bakerPSDImageLayer(image, name, transparent));
}

void BakerPSDLayers::addMaterialLayer(const SmartReference<Image>& image, const std::string& material,
                                      const std::string& name, bool transparent) {
    WriteTask& writeTask = task();
    if (image)
        writeTask.materialLayers[material].push_back(bakerPSDImageLayer(image, name, transparent));
}

SmartReference<BakerPSDLayers::WriteTask> BakerPSDLayers::writeJob(const std::string& path, bool compositeAlpha) {
    if (!mTask)
        return {};
    // Ownership leaves the collector here: a later add starts a new task instead of changing one
    // that a worker may be running.
    SmartReference<WriteTask> taken = std::move(mTask);
    taken->compositeAlpha = compositeAlpha;
    if (bakerPathHasExtension(path, "psd")) {
        taken->path = path;
    } else {
        const size_t slash = path.find_last_of('/');
        const size_t dot = path.rfind('.');
        // After a slash, a dot counts only past the first character of the file name:
        // "out/rock.tga" becomes "out/rock.psd", while "out/a.b/rock" and "out/.rock" just get
        // ".psd" appended.
        const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
        taken->path = (hasExtension ? path.substr(0, dot) : path) + ".psd";
    }
    return taken;
}

void BakerPSDLayers::WriteTask::arrangeLayers() {
    bakerSortPSDLayers(layers);
    if (!materialLayers.empty()) {
        // A layer of kind 2 opens a group and one of kind 3 closes it, so they must stay paired.
        // Materials A and B give: open Material, open A, A's layers, close A, open B, B's layers,
        // close B, close Material.
        layers.emplace_back(2, "Material");
        for (auto& [material, list] : materialLayers) {
            bakerSortPSDLayers(list);
            layers.emplace_back(2, material.c_str());
            // Moved, not copied: image counts change only where the images are held.
            layers.insert(layers.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
            layers.emplace_back(3, material.c_str());
        }
        layers.emplace_back(3, "Material");
        materialLayers.clear();
    }
}

void BakerPSDLayers::WriteTask::execute() {
    Log::info("writing layered PSD %s", path.c_str());
    arrangeLayers();
    AtomicFileStream stream(path.c_str());
    // The order matters: commit is reached only after a valid stream took every layer.
    written = stream.valid() &&
              ImageLoader::writeStreamPSDLayered(layers.data(), (uint32_t)layers.size(), stream, compositeAlpha) &&
              stream.commit();
    if (!written) {
        stream.discard();
        Log::error("failed to write layered PSD %s", path.c_str());
    }
    layers.clear();
}

}  // namespace qorv
