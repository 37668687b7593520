#pragma once

// USD export: the open scene, or the selection, written as a USD layer (".usda" or
// ".usd" text) or a ".usdz" package, with the program's own settings as custom
// attributes that its USD import reads back. The writer itself lives with the other
// model writers (io/export/), which install it here at start-up; callers below them
// (the content library) reach it through write.
//
// Main thread only: write blocks until the file is written, and the material and
// library lists are unguarded state valid from one write to the next, so two
// exports never overlap (a nested write is refused).

#include "scene/DocumentSceneObject.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qorv {

class Scene;

class USDExport {
public:
    struct Options {
        // What to do when a texture file to be written exists in the resources folder.
        enum TextureCopyBehavior : uint8_t { Overwrite = 0, Skip = 1, CreateUnique = 2 };

        // outputPath: the file to write, its extension picks the format; resourcePath:
        // the folder that receives texture copies (empty: "<export folder>/Resources");
        // of the switches every one but Tangents, Animations and Others is read, the
        // unstored one being "selection only".
        ExporterOptions exporter;
        uint8_t fileReferences = 0;  // 0 keep the texture paths, 1 refer to the copies
        TextureCopyBehavior existingTextures = Overwrite;
        bool libraryAsset = false;   // a content-library asset: library textures referenced, not copied
        Scene* scene = nullptr;

        bool option(ExporterOptions::Switch s) const { return exporter.switches[s]; }
    };
    using WriteHook = bool (*)(const Options& options);

    // True when the file was written, even when some objects failed (each logged);
    // false, logged, for a path that cannot take a USD file or a write that failed
    // (an older file is then kept and no partial file is left).
    static bool write(const Options& options);
    // The content-library files the last write's materials refer to.
    static std::vector<std::string>& getLibraryRefs();
    // Material name keys ("/World/<name>") to the prim paths given in the last write.
    static std::map<std::string, std::string>& getRenamedMaterials();

    // Checks once at start-up that the program's USD plug-in descriptions
    // (data/usd/plugInfo.json) are there and parse; logs an error otherwise.
    static void registerPlugins();

    // Installed by the model writers at start-up.
    static WriteHook writeHook;
};

}  // namespace qorv
