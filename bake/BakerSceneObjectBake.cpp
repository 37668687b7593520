// Bake requests: the output check, one bake state per output handed to the queue, and
// the automatic re-bake after edits.

#include "bake/BakerSceneObjects.h"

#include "app/WindowSystem.h"
#include "bake/BakerQueue.h"
#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerState.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "gui/Control.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "material/Material.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/TextureDesc.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "render/TraceableMesh.h"
#include "render/TraceableScene.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace qorv {

namespace {

// Built on first use and shared by the save panel, the output check and the "Edit" check, so the
// three accept the same extensions.
const FileType::TypeList& bakerOutputTypes() {
    static const FileType::TypeList types = [] {
        FileType::TypeList list;
        for (const char* extension : {"psd", "tga", "png", "jpg"})
            list.add(extension);
        return list;
    }();
    return types;
}

// The extension to compare with must be lower case and include the dot: "rock.PNG" matches ".png",
// not "PNG" or "png".
bool bakerExtensionIs(const std::string& path, const char* extension) {
    std::string ext = FileSystem::getFileExtension(path.c_str());
    // The unsigned char parameter matters, because tolower is undefined for negative char values,
    // which non-ASCII bytes can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return ext == extension;
}

// Exact map names, case included. A map that matches makes considerRebake react to scene changes
// outside the project, so a renamed lighting map has to be renamed here too.
bool bakerIsLightingMap(const std::string& name) {
    return name == "Complete Lighting" || name == "Diffuse Lighting" || name == "Specular Lighting" ||
           name == "Indirect Lighting";
}

}  // namespace

int32_t BakerSceneObject::paddingPixels() {
    // Modes 0 to 2 scale with the larger side of the master set, one pixel for each 64 per step: a
    // 2048 x 1024 set gives 0, 32 or 64 pixels.
    if (edgePadding < 3)
        return (int32_t)(edgePadding * (std::max(masterTextureSet.width, masterTextureSet.height) >> 6));
    // The custom size is cut to whole pixels and limited to the range from 0 to the master width,
    // and NaN or infinity becomes 0. At a width of 64, 7.9 gives 7, -3 gives 0 and 5000 gives 64.
    float size = std::isfinite(edgePaddingSize) ? std::trunc(edgePaddingSize) : 0.0f;
    size = std::clamp(size, 0.0f, (float)masterTextureSet.width);
    // The corrected size is written back, so the stored setting agrees with what is baked. The
    // other modes leave it alone.
    edgePaddingSize = size;
    return (int32_t)size;
}

// Makes the output path and bit depth usable for a bake, changing both members where needed. It
// returns false only when the folder is missing and no replacement was chosen, and then the path
// is put back as it was.
bool BakerSceneObject::checkValidOutputPath(bool askUser) {
    // Kept for two reasons: a refusal restores the path, since fixSlashes below already edits the
    // member, and the end of the method compares against both values to see whether a history step
    // is due.
    const std::string storedPath = outputPath;
    const uint32_t storedFormat = outputFormat;
    FileSystem::fixSlashes(outputPath);
    const std::string absolute = FileSystem::makeAbsolutePath(outputPath.c_str());
    const std::string folder = FileSystem::getDirectoryOf(absolute.c_str());
    // An empty stored path skips the folder check, and so never leads to the question or a
    // refusal.
    if (!storedPath.empty() && (folder.empty() || !FileSystem::folderExists(folder.c_str()))) {
        if (!askUser) {
            Log::error("Baker output path (%s) doesn't exist.", folder.c_str());
            outputPath = storedPath;
            return false;
        }
        if (WindowSystem::dialogBox(WindowSystem::DIALOG_YES_NO, "", "Baker output path doesn't exist. Choose new output path?") !=
            WindowSystem::DIALOG_RESULT_AFFIRMATIVE) {
            outputPath = storedPath;
            return false;
        }
        // The save panel starts with the old file name: "/missing/rock.png" suggests "rock".
        std::string base = FileSystem::removeFileExtension(FileSystem::removeDirectory(absolute.c_str()).c_str());
        if (base.empty())
            base = "bake";
        std::string chosen;
        if (!FileSystem::fileSave(chosen, bakerOutputTypes(), base.c_str())) {
            outputPath = storedPath;
            return false;
        }
        // A ".." in the relative form means that the chosen file lies outside the base folder, so
        // the path is kept as the panel returned it.
        const std::string relative = FileSystem::makeRelativePath(chosen.c_str());
        outputPath = relative.find("..") != std::string::npos ? chosen : relative;
    }
    // An unsupported type is repaired, not refused: "rock.exr" becomes "rock.psd". This has to
    // come before the depth checks, which go by the final extension, so a 32-bit "rock.exr" keeps
    // its depth as a PSD.
    if (!FileType::fileIsOfType(outputPath.c_str(), bakerOutputTypes())) {
        Log::warning("%s files are not supported by the baker. File extension has been changed to PSD.",
                     FileSystem::getFileExtension(outputPath.c_str()).c_str());
        outputPath = FileSystem::removeFileExtension(outputPath.c_str()) + ".psd";
    }
    if ((bakerExtensionIs(outputPath, ".tga") || bakerExtensionIs(outputPath, ".jpg")) && outputFormat != 0) {
        Log::warning("%s files do not support bit depths higher than 8 bit. Bit depth has been reset to 8 bit.",
                     FileSystem::getFileExtension(outputPath.c_str()).c_str());
        outputFormat = 0;
    }
    // Only the 32-bit setting is too deep for PNG. It drops to 8 bit, not to 16, while a stored
    // 16-bit setting stays.
    if (bakerExtensionIs(outputPath, ".png") && outputFormat == 2) {
        Log::warning("PNG files do not support bit depths higher than 16 bit. Bit depth has been reset to 8 bit.");
        outputFormat = 0;
    }
    // The repair is part of the history, so undo brings the old path back.
    if ((outputPath != storedPath || outputFormat != storedFormat) && Editor::Main)
        Editor::Main->forceHistory();
    return true;
}

// Lets the user pick a file and stores it with a history step. Type and bit depth are not checked
// here; checkValidOutputPath does that when a bake starts.
bool BakerSceneObject::onChangeOutputPath() {
    const std::string current = FileSystem::removeDirectory(FileSystem::makeAbsolutePath(outputPath.c_str()).c_str());
    std::string chosen;
    if (!FileSystem::fileSave(chosen, bakerOutputTypes(), current.empty() ? nullptr : current.c_str()) ||
        chosen.empty())
        return false;
    // Without a project directory there is nothing to be relative to, so the path is stored as
    // chosen.
    outputPath = FileSystem::getProjectDirectory().empty() ? chosen : FileSystem::makeRelativePath(chosen.c_str());
    if (Editor::Main)
        Editor::Main->forceHistory();
    return true;
}

void BakerSceneObject::onAdjustPadding() {
    // Mode 3 is the custom size, the one mode in which paddingPixels reads the size box. In the
    // others the box is disabled and cannot be picked.
    customPadding = edgePadding == 3;
    if (Control* box = mPaddingSizeBox.get()) {
        box->setEnabled(customPadding);
        box->setPickable(customPadding);
    }
}

// Starts a bake of the project: it checks the output, brings the scene up to date, pairs the
// meshes, fills one shared description and queues a state per enabled output. True means the
// request was accepted; unless it runs at once, the maps may still be waiting in the queue.
bool BakerSceneObject::bake(const BakeRequest& request) {
    // An explicit bake lifts the hold on automatic re-bakes, even if the output check then refuses
    // this one.
    BakerQueue::setAutoBakeSafety(false);
    if (!checkValidOutputPath(request.askUser != 0))
        return false;
    // Placed after the output check, so a refused path leaves the project's queued states in
    // place. A bake that later finds no group has already dropped them.
    BakerQueue::cancel(this);

    // Rays are traced against the scene as it is now, not as of the last tick.
    scene->update();
    // A failed update is not fatal: the bake goes on, and maps that need no ray hits can still be
    // made.
    if (!scene->updateRayTracing(false, false))
        Log::warning("Bake Project \"%s\": the scene cannot be traced; nothing will be hit", name.c_str());
    fixDuplicateMaterialIDs();
    // The last argument lets the pairing log high meshes that are hidden or not traced. That is
    // meaningful here because the traced scene was just updated; elsewhere a newly added mesh
    // would be reported too early.
    std::vector<BakerGroup> groups = findPairings(useHiddenMeshes, geometryMode == 1, true);
    if (groups.empty()) {
        Log::error("Bake Project \"%s\" has no bake group to bake", name.c_str());
        return false;
    }
    BakerDesc base;
    base.traceScene = scene->getTraceableScene();
    base.scene = scene;
    base.width = masterTextureSet.width;
    base.height = masterTextureSet.height;
    pairingBounds(groups, base.bounds);
    // The stored path may be relative to the project directory, while the engine gets an absolute
    // one.
    base.outputPath = FileSystem::makeAbsolutePath(outputPath.c_str());
    base.writeFiles = request.writeFiles != 0;
    // A layered PSD is written only when files are written at all.
    base.writePSD = request.writeFiles && request.layeredPSD;
    // 2 selects 32-bit float and 1 selects 16 bit; any other value falls back to 8 bit.
    base.pixelFormat = outputFormat == 2   ? rux::PIXEL_FORMAT_RGBA_FLOAT32
                       : outputFormat == 1 ? rux::PIXEL_FORMAT_RGBA16
                                           : rux::PIXEL_FORMAT_BGRA8;
    base.geometryMode = (uint8_t)geometryMode;
    base.tileMode = (uint8_t)tileMode;
    base.tileNameAfterMap = (uint8_t)tileAppend;
    base.tileSeparator = (uint8_t)tileSeparator;
    base.samples = outputSamples;
    base.useTransforms = !ignoreTransforms;
    base.smoothCage = smoothCage;
    base.ignoreBackFaces = ignoreBackfaces;
    base.tangentOrientation = (int32_t)tangentOrientation;
    base.tangentSpace = (int32_t)tangentSpace;
    base.tangentCalculation = (int32_t)tangentCalculation;
    base.tangentSpaceFlag = tangentSpace != 4;
    base.mipmappedTargets = false;
    base.refreshViews = true;
    // The same condition decides at the end whether the queue is processed immediately. The two
    // have to stay in step.
    base.runAtOnce = request.atOnce || bakeMode == 0;
    // Worked out once from the master set, so texture sets and tiles of another size get the same
    // number of pixels. With a custom size this call may also correct edgePaddingSize.
    base.padding = paddingPixels();
    base.soften = outputSoften;
    base.materialSwap = &materialSwap;
    // A low mesh showing its result bakes from its source; the project outlives its
    // queued bakes (its destructor cancels them).
    base.sourceMaterialOf = [this](const SubMeshSceneObject* destination) -> Material* {
        // Null is returned silently for a destination that shows no result material, and with a
        // warning for one whose source cannot be found.
        if (!materialSwap.hasResultMaterial(destination))
            return nullptr;
        SmartReference<Material> source = materialSwap.findSourceMaterial(destination);
        if (!source) {
            const Material* shown = destination->getMaterial();
            Log::warning("could not un-apply preview material \"%s\", no corresponding mat found",
                         shown ? shown->name.c_str() : "");
        }
        return source.get();
    };

    const std::vector<BakerPass*> passes = bakeablePasses();

    auto completion = [this] {
        // The preview lists are built from the files found on disk, so this has to wait until the
        // bake has written them. The callback comes last and sees the refreshed lists.
        refreshPreviewMaps();
        pushToLayerProject();
        if (onBakeComplete)
            onBakeComplete();
    };
    if (tileMode == 0) {
        BakerDesc desc = base;
        desc.onComplete = completion;
        BakerQueue::add(this, SmartReference<BakerState>(new BakerState(desc, groups, passes)));
    } else if (tileMode == 1) {
        // The index of the last enabled set, whose state alone carries the completion, so it does
        // not run once per set. With A and B enabled and C disabled it is 1. With none enabled it
        // stays at size(), and nothing is queued.
        size_t last = textureSets.size();
        for (size_t i = 0; i < textureSets.size(); ++i)
            if (textureSets[i].enabled)
                last = i;
        for (size_t i = 0; i < textureSets.size(); ++i) {
            const TextureSet& set = textureSets[i];
            if (!set.enabled)
                continue;
            // A fresh copy for each set, because the filter below removes destinations that the
            // next set may need.
            std::vector<BakerGroup> filtered = groups;
            for (BakerGroup& group : filtered) {
                // Copying the whole group keeps its sources and offset range; only the three
                // parallel lists are rebuilt. A group without a matching destination stays in the
                // list with none.
                BakerGroup kept = group;
                kept.destinations.clear();
                kept.offsetMasks.clear();
                kept.directionMasks.clear();
                for (size_t d = 0; d < group.destinations.size(); ++d) {
                    if (group.destinations[d]->getMaterial() != set.material.get())
                        continue;
                    kept.destinations.push_back(group.destinations[d]);
                    // Masks are matched to destinations by index, so they are pushed together. A
                    // list shorter than the destinations gives null for the rest.
                    kept.offsetMasks.push_back(d < group.offsetMasks.size() ? group.offsetMasks[d] : nullptr);
                    kept.directionMasks.push_back(d < group.directionMasks.size() ? group.directionMasks[d] : nullptr);
                }
                group = std::move(kept);
            }
            BakerDesc desc = base;
            desc.width = set.width;
            desc.height = set.height;
            desc.tileName = set.name;
            if (i == last)
                desc.onComplete = completion;
            BakerQueue::add(this, SmartReference<BakerState>(new BakerState(desc, filtered, passes)));
        }
    } else {
        // Chosen as for texture sets: the last enabled tile carries the completion.
        size_t last = udimTiles.size();
        for (size_t i = 0; i < udimTiles.size(); ++i)
            if (udimTiles[i].enabled)
                last = i;
        for (size_t i = 0; i < udimTiles.size(); ++i) {
            const UDIMBakeTile& tile = udimTiles[i];
            if (!tile.enabled)
                continue;
            // Unlike texture sets, tiles take the groups unfiltered. The tile in the description
            // is what tells the states apart.
            BakerDesc desc = base;
            desc.tile = tile.tile;
            desc.width = tile.width;
            desc.height = tile.height;
            // Names the file by UDIM number: the tile one step to the right of 1001 gives "1002".
            desc.tileName = std::to_string(tile.tile.toUDIMIndex());
            if (i == last)
                desc.onComplete = completion;
            BakerQueue::add(this, SmartReference<BakerState>(new BakerState(desc, groups, passes)));
        }
    }
    // A new bake also resumes a paused queue; otherwise its states would wait there.
    BakerQueue::setPaused(false);
    if (request.atOnce || bakeMode == 0)
        BakerQueue::processAtOnce();
    return true;
}

// Returns the texture registered under the path if the engine can draw into it, or else loads the
// file and registers that. Null means the image could not be read or the texture could not be
// created.
SmartReference<TextureResource> BakerSceneObject::getTexture(const std::string& path, bool sRGB) const {
    // The engine bakes into the texture registered under a map's path: it must be a
    // render target of the map's form, or the next bake could not draw into it.
    if (Resource* existing = Resource::get(path.c_str()))
        if (existing->getType() == TextureResource::kType &&
            static_cast<TextureResource*>(existing)->getDesc().renderTarget)
            return SmartReference<TextureResource>(static_cast<TextureResource*>(existing));
    SmartReference<Image> image = ImageLoader::readFile(path.c_str());
    if (!image)
        return nullptr;
    rux::TextureDesc desc;
    desc.width = (uint16_t)image->getWidth();
    desc.height = (uint16_t)image->getHeight();
    desc.format = image->getFormat();
    // The sRGB request is honoured for 8-bit images only; deeper formats are read as linear.
    desc.sRGB = sRGB && desc.format == rux::PIXEL_FORMAT_BGRA8;
    desc.renderTarget = true;
    SmartReference<TextureResource> texture = TextureResource::create(
        desc, image, TextureFlags::MipOneLevel | TextureFlags::TrackModification, 0);
    if (!texture)
        return nullptr;
    // Reached when the path has no entry or one that is no usable render target. Removing it only
    // now means that a failed load leaves the old entry registered.
    Resource::remove(path.c_str());
    Resource::store(texture.get(), path.c_str());
    return texture;
}

// The file of the first enabled set or tile, used where one file has to stand for the map. Without
// tiles, or with none enabled, the tile name is empty: "notbaked.png" with the suffix of Normals
// gives "notbaked_normal.png".
std::string BakerSceneObject::firstOutputPath(const BakerPass& pass) const {
    std::string tileName;
    if (tileMode == 1) {
        for (const TextureSet& set : textureSets)
            if (set.enabled) {
                tileName = set.name;
                break;
            }
    } else if (tileMode == 2) {
        for (const UDIMBakeTile& tile : udimTiles)
            if (tile.enabled) {
                tileName = tile.tile.toString();
                break;
            }
    }
    return BakerState::getPath(FileSystem::makeAbsolutePath(outputPath.c_str()), pass.map.suffix, tileName,
                               (uint8_t)tileMode, (uint8_t)tileAppend, (uint8_t)tileSeparator);
}

bool BakerSceneObject::editMap(const BakerPass& pass) const { return editMapFile(pass, firstOutputPath(pass)); }

bool BakerSceneObject::editMapFile(const BakerPass& pass, const std::string& path) const {
    if (path.empty() || !FileSystem::fileExists(path.c_str())) {
        Log::warning("The \"%s\" map has not been baked yet (%s)", pass.map.name.c_str(), path.c_str());
        return false;
    }
    // Only files the baker writes are handed to the desktop, never whatever a typed
    // output path names.
    if (!FileType::fileIsOfType(path.c_str(), bakerOutputTypes())) {
        Log::warning("%s is not a baked image; it is not opened", path.c_str());
        return false;
    }
    return FileSystem::launchFile(path.c_str());
}

// Pairs of output name and path for each set or tile, disabled ones included, and a single pair
// with an empty name when tiling is off. No file is looked for, so callers have to check that a
// path exists.
std::vector<std::pair<std::string, std::string>> BakerSceneObject::mapOutputFiles(const BakerPass& pass) const {
    std::vector<std::string> names;
    if (tileMode == 1)
        for (const TextureSet& set : textureSets)
            names.push_back(set.name);
    else if (tileMode == 2)
        for (const UDIMBakeTile& tile : udimTiles)
            names.push_back(tile.tile.toString());
    else
        names.emplace_back();
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& outputName : names)
        files.emplace_back(outputName, BakerState::getPath(FileSystem::makeAbsolutePath(outputPath.c_str()),
                                                           pass.map.suffix, outputName, (uint8_t)tileMode,
                                                           (uint8_t)tileAppend, (uint8_t)tileSeparator));
    return files;
}

// Rebuilds the list of baked files that the viewports can show, from the current pairing and the
// files on disk. It runs after each completed bake, and has to be called again when tiles are
// switched on or off.
void BakerSceneObject::refreshPreviewMaps() {
    maps.clear();
    // Hidden meshes are included whatever useHiddenMeshes says, so a hidden low mesh keeps its
    // preview entries.
    const std::vector<BakerGroup> groups = findPairings(true, geometryMode == 1);
    // The enabled UDIM tiles each destination's triangles fall in, found once for all maps.
    std::map<const SubMeshSceneObject*, std::vector<const UDIMBakeTile*>> destinationTiles;
    if (tileMode == 2)
        for (const BakerGroup& group : groups)
            for (SubMeshSceneObject* destination : group.destinations) {
                const std::set<UDIMTile> covered = findUDIMTiles({destination});
                // The pointers lead into udimTiles, which must not be resized while this map is in
                // use.
                std::vector<const UDIMBakeTile*>& tiles = destinationTiles[destination];
                for (const UDIMBakeTile& tile : udimTiles)
                    if (tile.enabled && covered.count(tile.tile))
                        tiles.push_back(&tile);
            }
    for (const BakerPass* pass : mPassList) {
        if (!listed(*pass))
            continue;
        Map map;
        map.name = pass->map.name;
        map.enabled = true;
        // A listed map that is not ticked still gets an entry, marked as not exported, and shows
        // any file left from an earlier bake.
        map.exported = ticked(*pass);
        const auto addBaked = [&](const SubMeshSceneObject* destination, const std::string& tileName, UDIMTile tile) {
            const std::string path =
                BakerState::getPath(FileSystem::makeAbsolutePath(outputPath.c_str()), pass->map.suffix, tileName,
                                    (uint8_t)tileMode, (uint8_t)tileAppend, (uint8_t)tileSeparator);
            // A missing file is passed over, so a map that was never baked stays in the list
            // without textures.
            if (path.empty() || !FileSystem::fileExists(path.c_str()))
                return;
            // The texture is left null: only the path and the colour space are recorded here, and
            // nothing is loaded.
            map.baked.push_back(BakedTexture{destination->id, nullptr, tile, path, pass->map.sRGB != 0});
        };
        for (const BakerGroup& group : groups) {
            for (SubMeshSceneObject* destination : group.destinations) {
                // The output this sub-mesh is baked into: the master set, its material's
                // set, or (UDIM) every enabled tile it lies in, each shown on its own tile.
                if (tileMode == 1) {
                    // The first enabled set with the sub-mesh's material wins. A sub-mesh whose
                    // material has no enabled set gets no entry.
                    auto set = std::find_if(textureSets.begin(), textureSets.end(), [&](const TextureSet& s) {
                        return s.enabled && s.material.get() == destination->getMaterial();
                    });
                    if (set != textureSets.end())
                        addBaked(destination, set->name, UDIMTile::npos);
                } else if (tileMode == 2) {
                    for (const UDIMBakeTile* tile : destinationTiles[destination])
                        addBaked(destination, tile->tile.toString(), tile->tile);
                } else {
                    // The tile value npos marks a texture that covers the whole layout instead of
                    // one tile.
                    addBaked(destination, std::string(), UDIMTile::npos);
                }
            }
        }
        maps.push_back(std::move(map));
    }
}

// Decides from the scopes of an edit whether the project's maps are out of date. If so, its queued
// states are dropped, and in interactive mode a new bake is queued.
void BakerSceneObject::considerRebake(const std::vector<SerializerScope>& scopes) {
    // The flag is used up by the next call, whether or not that change would have concerned the
    // project.
    if (skipNextRebake) {
        skipNextRebake = false;
        return;
    }
    bool lighting = false;
    for (const BakerPass* pass : mPassList)
        if (listed(*pass) && ticked(*pass) && bakerIsLightingMap(pass->map.name))
            lighting = true;

    bool concerns = false, lightingChange = false, materialsCollected = false;
    std::vector<uint64_t> materialHashes;
    for (const SerializerScope& scope : scopes) {
        // The depth can exceed the number of entries stored, so the loop is limited to what the
        // array holds.
        const uint32_t count = std::min(scope.depth, SerializerScope::kMaxEntries);
        for (uint32_t i = 0; i < count; ++i) {
            const SerializerScope::Entry& entry = scope.entries[i];
            if (entry.kind == 2) {
                // Pairing walks the project tree, so the hashes are collected at the first
                // material entry and reused for the rest of the call. An edit without material
                // entries never pays for it.
                if (!materialsCollected) {
                    materialsCollected = true;
                    // The materials the project bakes from: the sources' in "High to
                    // Low", the low meshes' own (their source, while they show a
                    // result) in "Low to Low".
                    std::vector<const Material*> relevant;
                    if (geometryMode == 1) {
                        for (const BakerGroup& group : findPairings(true, true))
                            for (const SubMeshSceneObject* destination : group.destinations)
                                relevant.push_back(materialSwap.hasResultMaterial(destination)
                                                       ? materialSwap.findSourceMaterial(destination).get()
                                                       : destination->getMaterial());
                    } else {
                        for (const Material* material : findHighMaterials())
                            relevant.push_back(material);
                    }
                    // A sub-mesh may have no material, hence the null check. Materials are
                    // compared by the hash of their name, which is what the entry's key holds.
                    for (const Material* material : relevant)
                        if (material)
                            materialHashes.push_back(Serializer::hash64(material->name.data(), material->name.size()));
                }
                if (std::find(materialHashes.begin(), materialHashes.end(), entry.key) != materialHashes.end())
                    concerns = true;
            } else if (entry.kind == 1) {
                // An entry with the project's own id concerns it whatever maps are ticked.
                if (entry.key == id)
                    concerns = true;
                // These object types matter wherever they are in the scene, but only together with
                // a listed and ticked lighting map. Moving an unrelated mesh does not re-bake a
                // project that makes only Normals.
                if (entry.value == fourCC("HARO") || entry.value == fourCC("LITO") || entry.value == fourCC("MSHO") ||
                    entry.value == fourCC("SKYO"))
                    lightingChange = true;
            }
        }
    }
    if (!concerns && !(lightingChange && lighting))
        return;
    // Queued states describe the scene before the edit, so they are dropped even when no new bake
    // follows, as with a paused queue or another bake mode.
    BakerQueue::cancel(this);
    if (bakeMode == 1 && !BakerQueue::paused())
        bake(BakeRequest{1, 0, 0, 1});
}

}  // namespace qorv
