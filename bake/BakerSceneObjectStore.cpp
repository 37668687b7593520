// The bake project's stored form (the block "BakeSO" in scene files, undo states and
// property copies) and its preset files (the same block holding only the map list).

#include "bake/BakerSceneObjects.h"

#include "app/Preferences.h"
#include "bake/engine/BakerPass.h"
#include "core/AtomicFile.h"
#include "core/FileStream.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "scene/Scene.h"

#include <algorithm>

namespace qorv {

namespace {

// Projects and presets share this name, and a reader finds the block by it; changing it would
// leave existing files of both kinds unreadable.
constexpr const char* kBakerPresetBlock = "BakeSO";
// The bake-vector version written with every project; older files regenerate them.
constexpr uint8_t kBakerBakeVectorVersion = 4;
// read() replaces a higher stored value with the user's preferred method.
constexpr uint32_t kBakerLastTangentMethod = 3;

// Builds numbered field names: prefix "tsw" and index 2 give "tsw2". write() and read() must use
// the same prefixes.
Serializer::FieldLabel bakerIndexedLabel(const char* prefix, uint64_t index) {
    return Serializer::FieldLabel((std::string(prefix) + std::to_string(index)).c_str());
}

// The label is built from the map's key, not its place in the list, so reordering the maps keeps
// stored flags valid while changing a key loses them.
Serializer::FieldLabel bakerMapFlagLabel(const char* prefix, const BakerPass& pass) {
    return Serializer::FieldLabel((prefix + pass.map.key).c_str());
}

}  // namespace

// Used by both write() and savePreset(), so a field added here ends up in projects and presets
// alike. The flags of all maps come first, then each pass adds its own settings to the same block.
void BakerSceneObject::writeMaps(WriteBlock& block) const {
    for (const BakerPass* pass : mPassList) {
        block.write(bakerMapFlagLabel("en", *pass), (uint8_t)(listed(*pass) ? 1 : 0));
        block.write(bakerMapFlagLabel("ex", *pass), (uint8_t)(ticked(*pass) ? 1 : 0));
    }
    for (const BakerPass* pass : mPassList)
        pass->write(block);
}

// A map whose flags are not in the block keeps its current state, so a file that lacks a map
// leaves that map as it was.
void BakerSceneObject::readMaps(const ReadBlock& block) {
    for (BakerPass* pass : mPassList) {
        uint8_t flag = 0;
        if (block.read(bakerMapFlagLabel("en", *pass), &flag))
            setListed(*pass, flag != 0);
        if (block.read(bakerMapFlagLabel("ex", *pass), &flag))
            setTicked(*pass, flag != 0);
    }
    for (BakerPass* pass : mPassList)
        pass->read(block);
}

void BakerSceneObject::write(Serializer& serializer) const {
    SceneObject::write(serializer);
    WriteBlock block(kBakerPresetBlock, serializer);
    block.write("rbakedir", (uint8_t)0);
    // Only the stored paths are saved; read() works out the absolute path and the file time again.
    // With no models "extm" is left out, which read() accepts as zero paths.
    const uint32_t modelCount = (uint32_t)modelFiles.size();
    block.write("extmc", modelCount);
    if (modelCount) {
        std::vector<std::string> stored;
        for (const ModelFile& file : modelFiles)
            stored.push_back(file.storedPath);
        block.write("extm", stored.data(), modelCount);
    }
    block.write("irldm", (uint8_t)(autoReloadModels ? 1 : 0));
    block.write("imodd", modelsModified);
    block.write("fixmir", (uint8_t)(fixMirroredTangents ? 1 : 0));
    block.write("tilemode", tileMode);
    block.write("tileapp", tileAppend);
    block.write("tilesep", tileSeparator);
    // Only entries 1 and 2 of globalResolutions are stored; read() leaves entry 0 as it is.
    block.write("gresx1", globalResolutions[1].width);
    block.write("gresy1", globalResolutions[1].height);
    block.write("gresx2", globalResolutions[2].width);
    block.write("gresy2", globalResolutions[2].height);
    block.write("owidth", masterTextureSet.width);
    block.write("oheight", masterTextureSet.height);
    block.write("mstpid", linkedProjectId);
    // The full number of sets is written even when fewer follow. read() stops at the same limit,
    // so the two stay in step.
    block.write("texsetct", (uint64_t)textureSets.size());
    const size_t storedSets = std::min<size_t>(textureSets.size(), kMaxStoredTextureSets);
    for (size_t i = 0; i < storedSets; ++i) {
        const TextureSet& set = textureSets[i];
        block.write(bakerIndexedLabel("tsn", i), set.name);
        block.write(bakerIndexedLabel("tsw", i), set.width);
        block.write(bakerIndexedLabel("tsh", i), set.height);
        block.write(bakerIndexedLabel("tse", i), (uint8_t)(set.enabled ? 1 : 0));
        block.write(bakerIndexedLabel("tsl", i), (uint8_t)(set.locked ? 1 : 0));
    }
    block.write("udimCt", (uint64_t)udimTiles.size());
    for (size_t i = 0; i < udimTiles.size(); ++i) {
        const UDIMBakeTile& tile = udimTiles[i];
        // The cast turns a negative row into a huge number, -1 into 4294967295, which read() then
        // rejects as out of range.
        block.write(bakerIndexedLabel("udx", i), (uint32_t)tile.tile.u);
        block.write(bakerIndexedLabel("udy", i), (uint32_t)tile.tile.v);
        block.write(bakerIndexedLabel("udn", i), tile.name);
        block.write(bakerIndexedLabel("udw", i), tile.width);
        block.write(bakerIndexedLabel("udh", i), tile.height);
        block.write(bakerIndexedLabel("ude", i), (uint8_t)(tile.enabled ? 1 : 0));
        block.write(bakerIndexedLabel("udl", i), (uint8_t)(tile.locked ? 1 : 0));
    }
    block.write("tang", tangentSpace);
    block.write("tanInt", tangentCalculation);
    block.write("tancurl", tangentOrientation);
    block.write("osampl", outputSamples);
    block.write("oedgep", edgePadding);
    block.write("oedgeps", edgePaddingSize);
    block.write("osfilt", outputSoften);
    block.write("oignxf", (uint8_t)(ignoreTransforms ? 1 : 0));
    block.write("ousehid", (uint8_t)(useHiddenMeshes ? 1 : 0));
    block.write("osmooth", (uint8_t)(smoothCage ? 1 : 0));
    block.write("ocull", (uint8_t)(ignoreBackfaces ? 1 : 0));
    block.write("ofmt", outputFormat);
    block.write("opath", outputPath);
    block.write("wsched", bakeMode);
    // Written as a constant, because a project saved now holds vectors of this version; read()
    // compares it to decide whether to regenerate.
    block.write("nbvec", kBakerBakeVectorVersion);
    block.write("bmode", geometryMode);
    materialSwap.write(block);
    writeMaps(block);
    block.commit();
}

// A field that is absent leaves value unchanged, so the member's earlier setting acts as the
// default. Any nonzero byte counts as true.
static void readBakerFlag(const ReadBlock& block, Serializer::FieldLabel label, bool& value) {
    uint8_t byte = 0;
    if (block.read(label, &byte))
        value = byte != 0;
}

// Fields are fetched by label, so the order here may differ from write(); what matters is that
// some values are read before others that depend on them. Without the block the object keeps its
// state, and so does a member whose field is absent, apart from the lists and derived values reset
// below.
void BakerSceneObject::read(Serializer& serializer) {
    SceneObject::read(serializer);
    ReadBlock block(kBakerPresetBlock, serializer);
    if (!block.found())
        return;
    // Pasting properties transfers the settings but not what belongs to the target project: its
    // model list, auto-reload flag, model time and output path stay its own.
    const bool paste = serializer.hint == Serializer::HintCopyPaste;

    if (!paste) {
        uint32_t count = 0;
        block.read("extmc", &count);
        // Each stored path takes at least its 4-byte length: a larger count is not this file's.
        const Serializer::FieldHeader* paths = block.findField("extm");
        // Checked before the vector below is sized, so a damaged count cannot request a huge
        // allocation. A field of 8 bytes can hold at most 2 paths; a count of 3 drops the list.
        const uint64_t fits = paths ? paths->size / 4 : 0;
        if (count > fits || count > kMaxStoredModelPaths) {
            Log::warning("BakerSceneObject::read - %u model paths claimed, %llu stored; the model list is dropped",
                         count, (unsigned long long)fits);
            count = 0;
        }
        std::vector<std::string> stored(count);
        // If the paths cannot be read, the list ends up empty rather than filled with blank
        // entries.
        if (count && !block.read("extm", stored.data(), count))
            stored.clear();
        modelFiles.clear();
        for (const std::string& path : stored) {
            ModelFile file;
            file.storedPath = path;
            file.path = FileSystem::makeAbsolutePath(path.c_str());
            // This is the file's time on disk now, not the one at saving; the saved time is in
            // modelsModified, read below.
            file.modified = FileSystem::fileModificationTime(file.path.c_str());
            modelFiles.push_back(std::move(file));
        }
        readBakerFlag(block, "irldm", autoReloadModels);
        block.read("imodd", &modelsModified);
    }

    readBakerFlag(block, "fixmir", fixMirroredTangents);
    block.read("tilemode", &tileMode);
    block.read("tileapp", &tileAppend);
    block.read("tilesep", &tileSeparator);
    block.read("gresx1", &globalResolutions[1].width);
    block.read("gresy1", &globalResolutions[1].height);
    block.read("gresx2", &globalResolutions[2].width);
    block.read("gresy2", &globalResolutions[2].height);
    block.read("owidth", &masterTextureSet.width);
    block.read("oheight", &masterTextureSet.height);
    // write() does not store "texseten", but a file that has it overrides "tilemode". The range
    // check follows both reads so that it covers either source.
    uint8_t oldSetsFlag = 0;
    if (block.read("texseten", &oldSetsFlag))
        tileMode = oldSetsFlag;
    if (tileMode > 2) {
        Log::warning("BakerSceneObject::read - unknown tile mode %u; a single texture set is baked", tileMode);
        tileMode = 0;
    }
    // Both settings have two values, 0 and 1; a larger number becomes 1.
    tileAppend = std::min<uint32_t>(tileAppend, 1);
    tileSeparator = std::min<uint32_t>(tileSeparator, 1);

    block.read("mstpid", &linkedProjectId);
    block.read("tang", &tangentSpace);
    // A negative preference is raised to 0 before the cast, since as unsigned it would turn into a
    // huge number. A stored 7 with a preference of -1 thus ends as 0.
    if (tangentSpace > kBakerLastTangentMethod)
        tangentSpace = (uint32_t)std::max<int32_t>(Preferences::Global.defaultTangentMethod, 0);
    block.read("tanInt", &tangentCalculation);
    block.read("tancurl", &tangentOrientation);

    uint64_t setCount = 0;
    block.read("texsetct", &setCount);
    textureSets.clear();
    // The limit bounds the loop whatever count the file claims, and the first missing name ends
    // it, because sets are numbered without gaps.
    for (uint64_t i = 0; i < setCount && i < kMaxStoredTextureSets; ++i) {
        TextureSet set;
        if (!block.read(bakerIndexedLabel("tsn", i), &set.name))
            break;
        block.read(bakerIndexedLabel("tsw", i), &set.width);
        block.read(bakerIndexedLabel("tsh", i), &set.height);
        readBakerFlag(block, bakerIndexedLabel("tse", i), set.enabled);
        // Used only while "mstpid", read above, gave no project id; the first set with a nonzero
        // "pid" then supplies it. This happens before the material check, so a set that is dropped
        // below can still provide the id.
        if (linkedProjectId == 0)
            block.read(bakerIndexedLabel("pid", i), &linkedProjectId);
        readBakerFlag(block, bakerIndexedLabel("tsl", i), set.locked);
        // Sets stand for materials: one whose material is gone has nothing to bake.
        Material* material = scene ? scene->materials.get(set.name.c_str()) : nullptr;
        if (!material)
            continue;
        set.material = SmartReference<Material>(material);
        textureSets.push_back(std::move(set));
    }

    uint64_t tileCount = 0;
    block.read("udimCt", &tileCount);
    // The count comes from the file, so it is capped before it controls the loop.
    if (tileCount > kMaxStoredUDIMTiles) {
        Log::warning("BakerSceneObject::read - %llu UDIM tiles claimed, at most %llu read",
                     (unsigned long long)tileCount, (unsigned long long)kMaxStoredUDIMTiles);
        tileCount = kMaxStoredUDIMTiles;
    }
    udimTiles.clear();
    for (uint64_t i = 0; i < tileCount; ++i) {
        UDIMBakeTile tile;
        uint32_t u = 0, v = 0;
        // A missing coordinate ends the list, unlike an invalid one below, which skips only its
        // own tile.
        if (!block.read(bakerIndexedLabel("udx", i), &u) || !block.read(bakerIndexedLabel("udy", i), &v))
            break;
        // UDIM columns are 0-9; a row is stored unsigned and must stay a valid tile slot.
        if (u > 9 || v > (uint32_t)INT32_MAX / 10) {
            Log::warning("BakerSceneObject::read - UDIM tile %u, %u is not a tile; skipped", u, v);
            continue;
        }
        tile.tile.u = (int32_t)u;
        tile.tile.v = (int32_t)v;
        block.read(bakerIndexedLabel("udn", i), &tile.name);
        block.read(bakerIndexedLabel("udw", i), &tile.width);
        block.read(bakerIndexedLabel("udh", i), &tile.height);
        readBakerFlag(block, bakerIndexedLabel("ude", i), tile.enabled);
        readBakerFlag(block, bakerIndexedLabel("udl", i), tile.locked);
        udimTiles.push_back(std::move(tile));
    }

    block.read("osampl", &outputSamples);
    // Limits the value in use, whether it came from the block or was there before.
    outputSamples = std::min(outputSamples, kMaxSamples);
    block.read("oedgep", &edgePadding);
    block.read("oedgeps", &edgePaddingSize);
    // Not stored on its own; it is derived here and has to follow the read of "oedgep".
    customPadding = edgePadding == 3;
    block.read("osfilt", &outputSoften);
    readBakerFlag(block, "oignxf", ignoreTransforms);
    readBakerFlag(block, "ousehid", useHiddenMeshes);
    readBakerFlag(block, "osmooth", smoothCage);
    readBakerFlag(block, "ocull", ignoreBackfaces);
    block.read("ofmt", &outputFormat);
    block.read("wsched", &bakeMode);
    uint8_t vectorVersion = 0;
    block.read("nbvec", &vectorVersion);
    // A block without "nbvec" leaves the version at 0, so it also triggers regeneration.
    regenerateBakeVectors = vectorVersion != kBakerBakeVectorVersion;
    block.read("bmode", &geometryMode);
    materialSwap.read(block);
    if (!paste)
        block.read("opath", &outputPath);
    readMaps(block);
}

// Puts every map on the list and ticks it, without touching the passes' own settings.
void BakerSceneObject::loadAllConfig() {
    for (BakerPass* pass : mPassList) {
        setListed(*pass, true);
        setTicked(*pass, true);
    }
}

// out is already filled in when the folder cannot be created, so callers must go by the result and
// not by whether the string is empty.
bool BakerSceneObject::presetFolder(std::string& out) {
    std::string user;
    if (!FileSystem::getUserDirectory(user, FileSystem::AppDirectoryName))
        return false;
    out = user + "/baker";
    if (!FileSystem::createFolder(out.c_str())) {
        Log::warning("BakerSceneObject - the preset folder %s cannot be made", out.c_str());
        return false;
    }
    return true;
}

// Stores the map list only, so a preset carries no models, texture sets or output path.
bool BakerSceneObject::savePreset(const std::string& path) const {
    AtomicFileStream stream(path.c_str());
    if (!stream.valid()) {
        Log::error("Bake preset %s cannot be written", path.c_str());
        return false;
    }
    Serializer serializer(&stream, Serializer::HintSceneFile);
    WriteBlock block(kBakerPresetBlock, serializer);
    writeMaps(block);
    // The block has to be finished before the stream is committed. If that fails, stream.commit()
    // is not reached and the preset counts as not written.
    if (!block.commit() || !stream.commit()) {
        Log::error("Bake preset %s cannot be written", path.c_str());
        return false;
    }
    return true;
}

// The maps are changed only once the file is open and the block is found; a failure before that
// leaves them as they were.
bool BakerSceneObject::loadPreset(const std::string& path) {
    FileStream stream;
    if (!stream.open(path.c_str(), FileStream::Read)) {
        Log::error("Bake preset %s cannot be opened", path.c_str());
        return false;
    }
    Serializer serializer(&stream, Serializer::HintSceneFile);
    ReadBlock block(kBakerPresetBlock, serializer);
    if (!block.found()) {
        Log::error("Bake preset %s holds no map list", path.c_str());
        return false;
    }
    readMaps(block);
    return true;
}

void BakerSceneObject::loadDefaultConfig() {
    std::string user;
    // Without a user directory the maps keep their present state; not even the built-in choice is
    // applied.
    if (!FileSystem::getUserDirectory(user, FileSystem::AppDirectoryName))
        return;
    // A preset folder that cannot be made (a file in its place, no rights) only means
    // there is no saved default: the built-in choice applies.
    std::string folder;
    // An empty string stands for "no preset folder" and makes the check below skip the file
    // lookup.
    const std::string preset = presetFolder(folder) ? folder + "/Default.lqbake" : std::string();
    if (!preset.empty() && FileSystem::fileExists(preset.c_str())) {
        loadPreset(preset);
        return;
    }
    for (BakerPass* pass : mPassList) {
        const std::string& name = pass->map.name;
        const bool normals = name == "Normals";
        // "Normals" is listed and ticked, the four maps here are listed but not ticked, and the
        // others are unlisted with their tick set. The comparison uses the exact map name, so
        // renaming a map changes its default.
        const bool listedOnly = name == "Normals (Object)" || name == "Curvature" || name == "Material ID" ||
                                name == "Ambient Occlusion";
        setListed(*pass, normals || listedOnly);
        setTicked(*pass, !listedOnly);
    }
}

}  // namespace qorv
