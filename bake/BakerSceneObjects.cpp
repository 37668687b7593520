/*
 * Sets up a bake project in the scene and handles its map list, bake groups, per-tile masks and
 * preview textures. The constructor creates the passes and fills a list of plain pointers to them;
 * lookups and the choice of what bakes go through that list, and two flags on each pass decide
 * whether it takes part. Mask images and preview textures are made on first request and then kept
 * for later calls. The registration function at the end lets the scene create the baker kinds from
 * their type codes.
 */
#include "bake/BakerSceneObjects.h"

#include "app/Preferences.h"
#include "bake/BakerProjectPasses.h"
#include "bake/BakerQueue.h"
#include "gui/AutoWindow.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "render/ToolState.h"
#include "render/VPGuides.h"
#include "scene/SceneObjectTypes.h"
#include "scene/TransformSceneObject.h"

#include <algorithm>
#include <cstring>

namespace qorv {

BakerSceneObject::BakerSceneObject(Scene* scene)
    : BakerKindSceneObject(scene), mPasses(std::make_unique<BakerProjectPasses>()) {
    // Negative preferences become 0 before the cast; unclamped, -1 would turn into 4294967295.
    bakeMode = (uint32_t)std::max<int32_t>(Preferences::Global.bakeDefaultSchedule, 0);
    tangentSpace = (uint32_t)std::max<int32_t>(Preferences::Global.defaultTangentMethod, 0);
    tangentOrientation = (uint32_t)std::max<int32_t>(Preferences::Global.defaultTangentHandedness, 0);
    // These pointers lead into mPasses, which owns the passes, so they hold only as long as it
    // does.
    mPassList.assign(mPasses->list.begin(), mPasses->list.end());
    for (BakerPass* pass : mPassList) {
        // With nothing listed, bakeablePasses returns an empty list until a preset or the user
        // lists a map.
        setListed(*pass, false);
        setTicked(*pass, true);
    }
}

BakerSceneObject::~BakerSceneObject() {
    clearMapWindows();
    // The queue holds plain pointers to the engine: no queued bake may outlive it.
    BakerQueue::cancel(this);
}

void BakerSceneObject::scaleUnits(float factor, bool importOnly) {
    SceneObject::scaleUnits(factor, importOnly);
    // These distances are lengths in scene units: with factor 100, an outer distance of 0.5
    // becomes 50, in step with the meshes.
    mPasses->height.innerDistance *= factor;
    mPasses->height.outerDistance *= factor;
}

void BakerSceneObject::supplyTools(std::vector<SmartReference<VPTool>>& tools) {
    if (tools.size() > 1)
        tools.resize(1);
}

// The match is exact, case included; an unknown name gives null, so callers must check.
BakerPass* BakerSceneObject::findMap(const std::string& name) const {
    for (BakerPass* pass : mPassList)
        if (pass->map.name == name)
            return pass;
    return nullptr;
}

bool BakerSceneObject::listed(const BakerPass& pass) { return pass.map.enabled != 0; }
bool BakerSceneObject::ticked(const BakerPass& pass) { return pass.map.shown != 0; }
void BakerSceneObject::setListed(BakerPass& pass, bool on) { pass.map.enabled = on ? 1 : 0; }
void BakerSceneObject::setTicked(BakerPass& pass, bool on) { pass.map.shown = on ? 1 : 0; }

std::vector<BakerPass*> BakerSceneObject::bakeablePasses() const {
    std::vector<BakerPass*> out;
    for (BakerPass* pass : mPassList)
        if (listed(*pass) && ticked(*pass))
            out.push_back(pass);
    return out;
}

SmartReference<GroupSceneObject> BakerSceneObject::addBakeGroup(const std::string& name) {
    SmartReference<GroupSceneObject> group(new GroupSceneObject(scene));
    if (!name.empty())
        group->name = name;
    SmartReference<BakerSourceSceneObject> source(new BakerSourceSceneObject(scene));
    source->name = "High";
    group->addChild(source.get(), false);
    SmartReference<BakerDestinationSceneObject> destination(new BakerDestinationSceneObject(scene));
    destination->name = "Low";
    group->addChild(destination.get(), false);
    // The group joins the project only once both members are in it. An existing group of the same
    // name is not looked for, so each call adds another.
    addChildAtIndex(group.get(), 0, false);
    return group;
}

// The description counts only when the image is created; later calls return the stored image
// whatever size they ask for. If creation fails the entry stays empty, and the next call tries
// again.
static SmartReference<Image> bakerMaskImage(std::unordered_map<uint32_t, BakerSceneObject::UDIMMask>& masks,
                                            const UDIMTile& tile, const ImageDesc& desc) {
    BakerSceneObject::UDIMMask& entry = masks[tile.toTileIndex()];
    if (!entry.image) {
        // Mid grey: no offset change and no skew until painted.
        SmartReference<Image> image(Image::create(desc, "BakerSceneObject mask"));
        if (!image)
            return nullptr;
        // The fill works per byte, so a 16-bit channel reads 0x8080, which is 32896 of 65535 or
        // about 0.502.
        std::memset(image->getData(), 128, image->getDataSize());
        entry.image = image;
    }
    return entry.image;
}

SmartReference<Image> BakerSceneObject::getUDIMOffsetImage(const UDIMTile& tile, const ImageDesc& desc) {
    return bakerMaskImage(offsetMasks, tile, desc);
}

SmartReference<Image> BakerSceneObject::getUDIMDirectionImage(const UDIMTile& tile, const ImageDesc& desc) {
    return bakerMaskImage(directionMasks, tile, desc);
}

void BakerSceneObject::setUDIMOffsetImage(const UDIMTile& tile, const SmartReference<Image>& image) {
    // Passing null drops the tile's image, and the next getUDIMOffsetImage call then makes a fresh
    // grey one.
    offsetMasks[tile.toTileIndex()].image = image;
}

void BakerSceneObject::setUDIMDirectionImage(const UDIMTile& tile, const SmartReference<Image>& image) {
    directionMasks[tile.toTileIndex()].image = image;
}

void BakerSceneObject::buildTexturePreviewPairs(std::vector<TexturePreviewPair>& pairs,
                                                const std::string& mapName) const
{
    // Pairs are appended without clearing the caller's list, and the loop runs on after a match.
    for (const Map& map : maps) {
        if (map.name != mapName || !map.enabled || !map.exported)
            continue;
        for (const BakedTexture& baked : map.baked) {
            // The texture member is mutable, so this const method can cache it. A file that fails
            // to load adds no pair and is tried again on the next call.
            if (!baked.texture && !baked.path.empty())
                baked.texture = getTexture(baked.path, baked.sRGB);
            if (baked.texture)
                pairs.push_back(TexturePreviewPair{baked.meshObjectId, baked.texture, baked.tile});
        }
    }
}

// Gives every kind a creator with the same signature, so the registry can hold them all as plain
// function pointers.
template <class Kind>
static SmartReference<SceneObject> makeBaker(Scene* scene)
{
    return SmartReference<SceneObject>(new Kind(scene));
}

void registerBakerSceneObjectTypes()
{
    SceneObjectTypes::registerType(BakerSceneObject::kType, &makeBaker<BakerSceneObject>);
    SceneObjectTypes::registerType(BakerSourceSceneObject::kType, &makeBaker<BakerSourceSceneObject>);
    SceneObjectTypes::registerType(BakerDestinationSceneObject::kType, &makeBaker<BakerDestinationSceneObject>);
    SceneObjectTypes::registerType(BakerDestinationCageSceneObject::kType, &makeBaker<BakerDestinationCageSceneObject>);
}

}  // namespace qorv
