/*
 * Turns the map files of a bake into input maps of a linked texture project, and builds new
 * texture projects shaped like the bake's outputs. Both jobs branch on tileMode: 1 works per
 * texture set, 2 per UDIM tile, and other values use masterTextureSet alone. Map paths are
 * recomputed from the project's current settings, so changing the output path or tile settings
 * after a bake changes which files a push looks for. Creating a project neither pushes maps nor
 * sets linkedProjectId; it returns an id for the caller to link.
 */
#include "bake/link/BakerTextureProjectLink.h"

#include "bake/BakerSceneObjects.h"
#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerState.h"
#include "core/FileSystem.h"
#include "material/Material.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "texproject/Channels.h"
#include "texproject/InputMap.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qorv {

namespace {

// The material the outputs stand for: in "Low to Low" the low meshes show results.
SmartReference<Material> bakerLinkOutputMaterial(BakerSceneObject& project, Material* material) {
    SmartReference<Material> held(material);
    // In any other geometryMode, or without a scene, the material comes back unchanged, null
    // included; bakerLinkMaterial ignores a null.
    if (project.geometryMode == 1 && project.scene)
        return project.materialSwap.findResultMaterial(*project.scene, held, true);
    return held;
}

// Keeps two parallel lists in step: entry i of linkedMaterialNames belongs to entry i of
// linkedMaterials, so both must grow together. The search for an existing entry keeps repeated
// pushes from linking a material twice.
void bakerLinkMaterial(LayerProject& layers, Material* material) {
    if (!material ||
        std::find(layers.linkedMaterials.begin(), layers.linkedMaterials.end(), material) != layers.linkedMaterials.end())
        return;
    layers.linkedMaterials.push_back(material);
    layers.linkedMaterialNames.push_back(material->name);
}

std::string bakerLinkMapPath(const BakerSceneObject& project, const BakerPass& pass, const std::string& outputName) {
    return BakerState::getPath(FileSystem::makeAbsolutePath(project.outputPath.c_str()), pass.map.suffix, outputName,
                               (uint8_t)project.tileMode, (uint8_t)project.tileAppend, (uint8_t)project.tileSeparator);
}

SmartReference<TextureResource> bakerLinkTexture(BakerSceneObject& project, const BakerPass& pass,
                                                 const std::string& outputName) {
    const std::string path = bakerLinkMapPath(project, pass, outputName);
    // A missing file gives null, which the push treats as "skip this map", so the input map keeps
    // whatever it held before.
    if (path.empty() || !FileSystem::fileExists(path.c_str()))
        return nullptr;
    return project.getTexture(path, pass.map.sRGB != 0);
}

// Object names are held to 255 bytes, cut where a UTF-8 character starts.
std::string bakerLinkObjectName(std::string name) {
    if (name.size() <= 255)
        return name;
    size_t cut = 255;
    // name[cut] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the
    // cut moves back to the character's lead byte: if bytes 254 to 256 form one character, the cut
    // ends at 254 and the whole character goes.
    while (cut > 0 && ((unsigned char)name[cut] & 0xC0) == 0x80)
        --cut;
    name.resize(cut);
    return name;
}

}  // namespace

int32_t bakerInputMapOfMap(const std::string& mapName) {
    // Two bake maps share input 6. When both are ticked, the one later in mapPasses() is set last.
    if (mapName == "Albedo (Metal)")
        return 6;
    for (uint32_t id = 0; id < INPUT_MAP_MAX_ENUM; ++id) {
        // Three ids are matched by the names written here and the rest by getInputMapName. The
        // comparison is exact, so a difference in case or spacing ends in -1.
        const char* name = id == INPUT_AO                ? "Ambient Occlusion"
                           : id == INPUT_NORMAL          ? "Normals"
                           : id == INPUT_NORMAL_OBJECT   ? "Normals (Object)"
                                                         : getInputMapName(id);
        // The retired slot's name marks no map.
        if (mapName == name && id != 19)
            return (int32_t)id;
    }
    return -1;
}

void pushBakerMapsToTextureProject(BakerSceneObject& project) {
    if (!project.scene || project.linkedProjectId == 0)
        return;
    // The id is looked up on each push and the type is checked before the static_cast, so an id
    // that no longer names a painter object ends the push without changes.
    SceneObject* object = project.scene->findObjectByID(project.linkedProjectId);
    if (!object || object->getType() != PainterSceneObject::kType)
        return;
    LayerProject* layers = static_cast<PainterSceneObject*>(object)->getProject();
    if (!layers)
        return;

    // These pointers refer to the project's own texture sets, so nothing in the loop below may add
    // or remove sets.
    std::vector<BakerSceneObject::TextureSet*> outputs;
    if (project.tileMode == 1)
        for (BakerSceneObject::TextureSet& set : project.textureSets)
            outputs.push_back(&set);
    else
        outputs.push_back(&project.masterTextureSet);

    for (BakerSceneObject::TextureSet* set : outputs) {
        const SmartReference<Material> material = bakerLinkOutputMaterial(project, set->material.get());
        if (project.tileMode == 1) {
            // Linked before the passes run, so that getTileForMaterial below is asked about a
            // material already in the list.
            bakerLinkMaterial(*layers, material.get());
        } else {
            // One shared output covers all destination materials, so each of them is linked, not
            // just the master set's own.
            for (Material* low : project.findDestinationMaterials())
                bakerLinkMaterial(*layers, bakerLinkOutputMaterial(project, low).get());
        }
        for (BakerPass* pass : project.mapPasses()) {
            if (!BakerSceneObject::listed(*pass) || !BakerSceneObject::ticked(*pass))
                continue;
            const int32_t input = bakerInputMapOfMap(pass->map.name);
            if (input < 0)
                continue;
            // A negative channel means the input has none to add. The addChannel call ends the
            // pass, so an input whose files are missing brings in no channel.
            const int32_t channel = getChannelFromInput(input);
            if (project.tileMode != 2) {
                SmartReference<TextureResource> texture = bakerLinkTexture(project, *pass, set->name);
                if (!texture)
                    continue;
                layers->setInputMapEnabled((uint32_t)input, true);
                // With per-set outputs, each set fills its own tile of the same input map; a
                // single output is wrapped in a texture set of its own.
                if (project.tileMode == 1)
                    layers->setInputMap((uint32_t)input, texture, layers->getTileForMaterial(material.get()));
                else
                    layers->setInputMap((uint32_t)input, TextureResourceSet::create(texture));
            } else {
                TextureResourceSet::TextureList tiles;
                for (const BakerSceneObject::UDIMBakeTile& tile : project.udimTiles) {
                    SmartReference<TextureResource> texture = bakerLinkTexture(project, *pass, tile.tile.toString());
                    if (!texture)
                        continue;
                    // The index is set before createAndScan receives the list, so the set is built
                    // from textures that already carry their tile.
                    texture->setTile(tile.tile.toUDIMIndex());
                    tiles.push_back(texture);
                }
                // Tiles without a file were left out above, so a partly baked UDIM set is still
                // pushed. Only when no tile has a file does the input map stay as it was.
                if (tiles.empty())
                    continue;
                SmartReference<TextureResourceSet> udim = TextureResourceSet::createAndScan(tiles);
                if (!udim)
                    continue;
                layers->setInputMapEnabled((uint32_t)input, true);
                layers->setInputMap((uint32_t)input, udim);
            }
            if (channel >= 0)
                layers->addChannel(channel);
        }
    }

    if (layers->options.thands != project.tangentOrientation) {
        // Changed on a copy and handed over through setProjectOptions, which is called only when
        // the tangent orientation differs.
        LayerProject::ProjectOptions options = layers->options;
        options.thands = project.tangentOrientation;
        layers->setProjectOptions(options);
    }
    layers->finalizeChannelList();
    // Walks a copy of the list, so relinkMaterial can alter the project's own list without
    // breaking the iteration.
    for (const Material* material : std::vector<const Material*>(layers->getLinkedMaterials()))
        layers->relinkMaterial(material, true);
    // Requested even when no map file was found, since links and options may have changed.
    layers->requestComposite(LayerProject::CompositeRequest{LayerProject::RequestFull, ""}, "Baker pushed to project");
}

uint64_t createTextureProjectForBaker(BakerSceneObject& project) {
    Scene* scene = project.scene;
    if (!scene)
        return 0;
    History::setUndoHint("Add Texture Project");
    SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene, true));
    LayerProject* layers = painter->getProject();
    // Runs before bakerLinkOutputMaterial looks up any result material below.
    if (project.geometryMode == 1)
        project.onApplyLowToLowMats(BakerMaterialSwap::Result);

    if (layers) {
        LayerProject::ProjectOptions options = layers->options;
        options.width = project.masterTextureSet.width;
        options.height = project.masterTextureSet.height;
        options.tiles.clear();
        options.tmode = project.tileMode == 1   ? LayerProject::kTileModeMultipleSets
                        : project.tileMode == 2 ? LayerProject::kTileModeUDIM
                                                : LayerProject::kTileModeSingle;
        if (project.tileMode == 2) {
            for (const BakerSceneObject::UDIMBakeTile& tile : project.udimTiles) {
                PaintingTileDesc desc;
                desc.tile = tile.tile;
                desc.link = tile.locked;
                desc.width = tile.width;
                desc.height = tile.height;
                options.tiles.push_back(desc);
            }
        }
        // Per-set mode needs two calls. This one puts size and tile mode in place with an empty
        // tile list; the materials are then linked and asked for their tiles, and the second call
        // hands over the finished list.
        layers->setProjectOptions(options);
        if (project.tileMode == 1) {
            for (const BakerSceneObject::TextureSet& set : project.textureSets) {
                const SmartReference<Material> material = bakerLinkOutputMaterial(project, set.material.get());
                // A set without an output material gets no tile, so the project can have fewer
                // tiles than the bake project has sets.
                if (!material)
                    continue;
                bakerLinkMaterial(*layers, material.get());
                PaintingTileDesc desc;
                desc.width = set.width;
                desc.height = set.height;
                desc.link = set.locked;
                desc.matname = material->name;
                desc.tile = layers->getTileForMaterial(material.get());
                options.tiles.push_back(desc);
            }
            layers->setProjectOptions(options);
        }
    }

    const std::string base =
        FileSystem::removeFileExtension(FileSystem::removeDirectory(project.outputPath.c_str()).c_str());
    const std::string& setName = project.masterTextureSet.name;
    // An output file "rock.png" and a set named "wood" give "rock wood"; if an object already has
    // that name, "rock wood 1" is tried next.
    std::string name = bakerLinkObjectName(base + " " + setName);
    for (int i = 1; scene->findObjectByName(name.c_str()) && i < 1000000; ++i)
        name = bakerLinkObjectName(base + " " + setName + " " + std::to_string(i));
    painter->name = name;
    scene->addObject(SmartReference<SceneObject>(painter.get()));
    // Sent after the object is named and in the scene, so a handler finds it there under its final
    // name.
    EventQueue::pushEvent(SmartReference<Event>(new EventLayerProjectCreate(layers)), "Baker created paint project");
    return painter->id;
}

// Plain assignments to static hooks, so a repeated call has no further effect.
void registerBakerTextureProjectLink() {
    BakerSceneObject::pushToLayerProjectHook = [](BakerSceneObject& project) { pushBakerMapsToTextureProject(project); };
    BakerSceneObject::createLayerProjectHook = [](BakerSceneObject& project) {
        return createTextureProjectForBaker(project);
    };
}

}  // namespace qorv
