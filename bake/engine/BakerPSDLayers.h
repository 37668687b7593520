#pragma once

// Collects the finished maps of a bake that go into one layered PSD, and writes it.
// The collector lives in the bake state; its write task is made by the first layer and
// handed out once.

#include "bake/engine/BakerPostTask.h"
#include "core/SmartReference.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"

#include <map>
#include <string>
#include <vector>

namespace qorv {

class BakerPSDLayers {
public:
    class WriteTask : public BakerPostTask {
    public:
        // Worker thread: sorts the layers (transparent first, then by name), appends the
        // "Material" group of per-material groups and writes the file whole (a failed
        // write leaves any previous file as it was).
        void execute() override;
        // The sorting and grouping of execute: `layers` becomes the file's layer list.
        void arrangeLayers();

        bool compositeAlpha = false;
        std::string path;
        std::vector<ImageLoader::PSDLayer> layers;
        std::map<std::string, std::vector<ImageLoader::PSDLayer>> materialLayers;
        bool written = false;  // set by execute on success
    };

    // Null images are ignored (the task is made all the same).
    void addLayer(const SmartReference<Image>& image, const std::string& name, bool transparent);
    void addMaterialLayer(const SmartReference<Image>& image, const std::string& material, const std::string& name,
                          bool transparent);
    // The write task, once; null when no layer was ever added or it was handed out.
    // The path is `path` when it names a PSD file, else with its extension made ".psd".
    SmartReference<WriteTask> writeJob(const std::string& path, bool compositeAlpha);

private:
    WriteTask& task();

    SmartReference<WriteTask> mTask;
};

// Whether the path's file name ends in "." + extension (ASCII case ignored).
bool bakerPathHasExtension(const std::string& path, const char* extension);

}  // namespace qorv
