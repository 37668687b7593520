// Copy and paste of layers, of one layer's settings and of one layer's mask stack
// through the clipboard, with the materials they use that the pasting scene may lack.
// Payloads may come from another program: they are read with the bounded block reader,
// counts are promises checked against what the payload holds.
#include "texproject/LayerUtil.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/Image.h"
#include "image/texture/ResourceLocator.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"

#include <algorithm>

namespace qorv {

namespace {

// Each kind has a companion "-Deps" kind for the materials and textures it uses. Copy and paste
// find each other by these strings alone, so changing one makes payloads already on a clipboard,
// or from a program with the old string, unreachable.
constexpr const char* kLayersKind = "Layers";
constexpr const char* kLayersDepsKind = "Layer-Deps";
constexpr const char* kContentsKind = "Layer-Contents";
constexpr const char* kContentsDepsKind = "Layer-Contents-Deps";
constexpr const char* kMaskKind = "Layer-Mask";
constexpr const char* kMaskDepsKind = "Layer-Mask-Deps";
// Marks a dependency entry as a material. Texture entries carry the texture's own type in the same
// field, and unpackCopiedMaterials passes over whatever does not match this value.
constexpr uint32_t kClipboardMaterialType = fourCC("MATL");
// A paste reads at most this many layers, whatever "count" says.
constexpr uint32_t kClipboardMaxLayers = 65536;

// Null when there is no project, the project has no owner, or the owner is in no scene. The
// callers read null differently: a copy then treats each material as one the scene lacks, while a
// paste creates none. The set belongs to the scene.
MaterialSet* clipboardMaterials(const LayerProject* project)
{
    const SceneObject* owner = project ? project->owner : nullptr;
    return owner && owner->scene ? &owner->scene->materials : nullptr;
}

// Looks only in the direct parent's mask list and compares by identity. The root, and a colour
// child somewhere below a mask child, both give false.
bool isClipboardMaskChild(const Layer* layer)
{
    const Layer* parent = layer->parent;
    return parent && std::any_of(parent->maskChildren.begin(), parent->maskChildren.end(),
                                 [layer](const SmartReference<Layer>& c) { return c.get() == layer; });
}

// Whether the stream still holds bytes for another block.
bool clipboardHasMore(const PastePayload& payload) { return payload.stream.getPosition() < payload.stream.length(); }

// A clone starts untagged: the pasted copy takes the colour tags the copied layers were
// read with, its children's too (the clone has the read tree's shape).
void clipboardKeepColorTags(Layer& pasted, const Layer& read)
{
    pasted.colorTag = read.colorTag;
    // Walks both child lists of the two trees in step. The shorter length and the null checks keep
    // it within bounds if the clone came out with fewer children than the tree that was read.
    for (const auto& [to, from] : {std::pair{&pasted.colorChildren, &read.colorChildren},
                                   std::pair{&pasted.maskChildren, &read.maskChildren}})
        for (size_t i = 0; i < std::min(to->size(), from->size()); ++i)
            if ((*to)[i] && (*from)[i])
                clipboardKeepColorTags(*(*to)[i], *(*from)[i]);
}

}  // namespace

// Builds the companion payload: a "Deps" block with the count, then one "dep" block for each
// texture and each material. With wholeLayers the layers are asked for everything they use,
// otherwise just their content effects. An empty layer list gives null; a list whose layers use
// nothing still gives a payload, with count 0.
SmartReference<CopyPayload> LayerUtil::generateDepsPayloadForLayers(std::vector<SmartReference<Layer>> layers,
                                                                    bool wholeLayers, const char* kind)
{
    if (layers.empty())
        return nullptr;
    std::vector<Layer*> plain;
    for (const SmartReference<Layer>& l : layers)
        if (l)
            plain.push_back(l.get());
    // Drops layers that lie below another layer in the list, since the outer layer stands for
    // them.
    plain = justTheParents(plain);
    SmartReference<CopyPayload> payload(new CopyPayload(kind));
    std::vector<SmartReference<TextureResource>> textures;
    std::vector<SmartReference<Material>> materials;
    for (Layer* layer : plain) {
        if (wholeLayers) {
            layer->collectTextureRefs(textures);
            layer->collectMaterialRefs(materials, false);
        } else if (layer->effect) {
            layer->effect->collectTextureRefs(textures);
            layer->effect->collectMaterialRefs(materials, false);
        }
    }
    std::vector<TextureResource*> uniqueTextures;
    // Keeps the first occurrence of each texture, compared by pointer, so a texture shared by
    // several layers is written once.
    for (const SmartReference<TextureResource>& t : textures)
        if (t && std::find(uniqueTextures.begin(), uniqueTextures.end(), t.get()) == uniqueTextures.end())
            uniqueTextures.push_back(t.get());
    // Materials the scene lists travel by name inside the layers; the others here.
    const MaterialSet* set = plain.empty() ? nullptr : clipboardMaterials(plain.front()->getProject());
    // Filtered by pointer for duplicates and by name against the scene's set. The set comes from
    // the first layer's project, so the layers passed in are expected to share one project.
    std::vector<Material*> uniqueMaterials;
    for (const SmartReference<Material>& m : materials)
        if (m && std::find(uniqueMaterials.begin(), uniqueMaterials.end(), m.get()) == uniqueMaterials.end() &&
            !(set && set->get(m->name.c_str())))
            uniqueMaterials.push_back(m.get());

    Serializer serializer(&payload->stream, Serializer::HintSceneFile);
    WriteBlock head("Deps", serializer);
    // Has to equal the number of "dep" blocks written by the two loops below, because the reader
    // stops after this many. Two textures and one material give 3.
    head.write("count", uint32_t(uniqueTextures.size() + uniqueMaterials.size()));
    head.commit();
    for (TextureResource* texture : uniqueTextures) {
        WriteBlock dep("dep", serializer);
        // Only the exact base texture type writes a description; other types leave "str" empty and
        // travel with name and type alone.
        dep.write("str", texture->getType() == TextureResource::kType ? texture->toStringDesc(true) : std::string());
        dep.write("name", std::string(texture->getName()));
        dep.write("type", texture->getType());
        dep.commit();
    }
    for (Material* material : uniqueMaterials) {
        WriteBlock dep("dep", serializer);
        dep.write("str", material->toString(Serializer::HintSceneFile));
        dep.write("name", material->name);
        dep.write("type", kClipboardMaterialType);
        dep.commit();
    }
    return payload;
}

// Creates the copied materials that the selected project's scene lacks. The paste methods call it
// before reading their layers, since layers refer to listed materials by name. Texture entries are
// read and passed over. A null payload, as when the copy had no dependencies, does nothing.
void LayerUtil::unpackCopiedMaterials(const SmartReference<PastePayload>& payload)
{
    LayerProject* project = LayerProject::selected;
    MaterialSet* set = clipboardMaterials(project);
    if (!payload || !set)
        return;
    // Lives until the method returns, so it also covers the create calls in the loop.
    ResourceLocator::PasteScope locator(payload->projectDir);
    Serializer serializer(&payload->stream, Serializer::HintSceneFile);
    uint32_t count = 0;
    {
        ReadBlock head("Deps", serializer);
        head.read("count", &count);
    }
    // Ends at the promised count or at the end of the data, whichever comes first: a count of
    // 1000000 with four entries behind it makes four passes.
    for (uint32_t i = 0; i < count && clipboardHasMore(*payload); ++i) {
        ReadBlock dep("dep", serializer);
        // Without a "dep" block here the rest cannot be matched to entries, so reading ends
        // instead of spinning through the remaining count.
        if (!dep.found())
            break;
        std::string text, name;
        uint32_t type = 0;
        dep.read("str", &text);
        dep.read("name", &name);
        dep.read("type", &type);
        // A material whose name the scene already has is left as it is, so pasting cannot
        // overwrite it. The same test makes the first of two entries with one name win.
        if (type == kClipboardMaterialType && !text.empty() && !name.empty() && !set->get(name.c_str()))
            set->create(name.c_str(), text.c_str(), true);
    }
}

// What is copied comes from the selection of the selected project; the layer argument serves only
// for the picture at the end. With no project or an empty selection it returns before the
// clipboard is cleared, so earlier contents survive.
void LayerUtil::copySelectedLayers(Layer* layer)
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    // With a group and its child both selected only the group stays, because it writes its child
    // itself; otherwise a paste would produce the child twice.
    std::vector<Layer*> layers = justTheParents(selectionOf(*project));
    if (layers.empty())
        return;
    std::vector<SmartReference<Layer>> refs(layers.begin(), layers.end());
    SmartReference<CopyPayload> deps = generateDepsPayloadForLayers(refs, true, kLayersDepsKind);
    SmartReference<CopyPayload> payload(new CopyPayload(kLayersKind));
    {
        Serializer serializer(&payload->stream, Serializer::HintSceneFile);
        // The layers follow this block one after another without separators of their own.
        // pasteLayers reads them in the same sequence with the same serializer hint, so both sides
        // have to change together.
        WriteBlock meta("Meta", serializer);
        meta.write("count", uint32_t(layers.size()));
        meta.write("first", layers.front()->getType());
        meta.commit();
        for (Layer* l : layers)
            l->write(serializer);
    }
    // Clearing comes first because the payloads and the picture are then added side by side; a
    // later clear would drop the ones already there.
    WindowSystem::clearClipboard();
    WindowSystem::addPayloadToClipboard(payload);
    if (deps)
        WindowSystem::addPayloadToClipboard(deps);
    // Other programs get the layer as a picture of tile 1001; a failed render adds none.
    if (layer) {
        // A negative active channel becomes 0 before the cast; -1 would otherwise turn into
        // 4294967295.
        const uint32_t channel = uint32_t(std::max(project->getActiveChannel(), 0));
        if (SmartReference<Image> image = layerToImage(layer, channel, UDIMTile(), 0xFFFFFFFFu))
            WindowSystem::copyToClipboard(image, true);
    }
}

// Copies one layer without its children by detaching them for the duration of the write. With
// clearFirst false the payload joins what the clipboard holds. The HintCopyPaste used here has to
// match the one in pasteLayerSettings.
void LayerUtil::copyLayerSettings(Layer* layer, bool clearFirst)
{
    if (!layer)
        return;
    if (clearFirst)
        WindowSystem::clearClipboard();
    // Written without its children; they come back before returning.
    std::vector<SmartReference<Layer>> colors, masks;
    // Swapping moves the lists out without copying and leaves the layer with empty ones. From here
    // to the swaps at the end there must be no early return, or the layer would lose its children.
    colors.swap(layer->colorChildren);
    masks.swap(layer->maskChildren);
    SmartReference<CopyPayload> payload(new CopyPayload(kContentsKind));
    {
        Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
        WriteBlock meta("Meta", serializer);
        meta.write("type", layer->getType());
        meta.commit();
        layer->write(serializer);
    }
    WindowSystem::addPayloadToClipboard(payload);
    // Called while the children are still detached, and with wholeLayers false, so it gathers only
    // what the content effect uses.
    if (SmartReference<CopyPayload> deps = generateDepsPayloadForLayers({SmartReference<Layer>(layer)}, false,
                                                                        kContentsDepsKind))
        WindowSystem::addPayloadToClipboard(deps);
    layer->colorChildren.swap(colors);
    layer->maskChildren.swap(masks);
}

// Writes the layer with its mask effect and mask children, while content effect and colour
// children are taken off for the moment. A layer without a mask effect copies nothing and leaves
// the clipboard alone, even with clearFirst set.
void LayerUtil::copyLayerMaskStack(Layer* layer, bool clearFirst)
{
    if (!layer || !layer->maskEffect)
        return;
    if (clearFirst)
        WindowSystem::clearClipboard();
    std::vector<SmartReference<Layer>> colors;
    colors.swap(layer->colorChildren);
    // This reference keeps the effect alive while the layer's own pointer is null; it is put back
    // after both payloads are made.
    SmartReference<LayerEffect> content = layer->effect;
    layer->effect = nullptr;
    SmartReference<CopyPayload> payload(new CopyPayload(kMaskKind));
    {
        Serializer serializer(&payload->stream, Serializer::HintSceneFile);
        layer->write(serializer);
    }
    WindowSystem::addPayloadToClipboard(payload);
    // Asks for whole layers so that the mask children are searched too. With content and colour
    // children detached, what remains to be collected belongs to the mask.
    if (SmartReference<CopyPayload> deps = generateDepsPayloadForLayers({SmartReference<Layer>(layer)}, true,
                                                                        kMaskDepsKind))
        WindowSystem::addPayloadToClipboard(deps);
    layer->effect = content;
    layer->colorChildren.swap(colors);
}

// Reads the copied layers, clones each one into the tree beside or inside the target, and returns
// those that were accepted. The result is empty without a project or a "Layers" payload. The
// pointers are not owning: the tree holds the layers.
std::vector<Layer*> LayerUtil::pasteLayers(Layer* target)
{
    std::vector<Layer*> pasted;
    LayerProject* project = LayerProject::selected;
    if (!project)
        return pasted;
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard(kLayersKind);
    if (!payload)
        return pasted;
    // Comes before the layers are read, so that a material they name can already be found in the
    // scene.
    unpackCopiedMaterials(WindowSystem::getPayloadFromClipboard(kLayersDepsKind));
    ResourceLocator::PasteScope locator(payload->projectDir);
    Serializer serializer(&payload->stream, Serializer::HintSceneFile);
    uint32_t count = 0;
    {
        ReadBlock meta("Meta", serializer);
        meta.read("count", &count);
    }
    History::setUndoHint("Paste Layers");
    Layer* root = project->getRootLayer();
    for (uint32_t i = 0; i < std::min(count, kClipboardMaxLayers) && clipboardHasMore(*payload); ++i) {
        SmartReference<Layer> read(new Layer());
        read->read(serializer);
        read->readFinalize();
        // What goes into the tree is a clone with its own uid, so pasting twice, or beside the
        // originals, does not repeat ids. The tree that was read is dropped at the end of the
        // pass.
        SmartReference<Layer> layer(new Layer());
        layer->cloneFrom(*read);
        clipboardKeepColorTags(*layer, *read);
        // Each pass uses the same anchor: the front of the root, the front of an expanded target,
        // or the spot next to a collapsed one. Layers read as 1, 2, 3 therefore end up as 3, 2, 1.
        // An expanded mask child takes them as masks, another expanded target as colour children.
        if (!target || target == root)
            root->addColorChild(layer, root);
        else if (target->expand && isClipboardMaskChild(target))
            target->addMaskChild(layer, target);
        else if (target->expand)
            target->addColorChild(layer, target);
        else if (target->parent)
            target->parent->addChild(layer, target);
        else
            root->addColorChild(layer, root);
        // A missing parent is the sign that the tree did not take the layer. The stream already
        // stands behind it, so the next layer can still be pasted.
        if (!layer->parent)
            continue;  // refused (a sync point, say)
        layer->readFinalize();
        if (LayerProject* project = layer->getProject())
            layer->allocThumbnails(project->getThumbnailBufferDesc(false));
        // Run after insertion, when the copy already has its siblings around it; a pasted "A"
        // beside the original "A" gets another name.
        giveUniqueName(layer.get());
        layer->sceneReadFinalize(0);
        pasted.push_back(layer.get());
    }
    return pasted;
}

// Reads the copied layer into a temporary one and hands it to copySettings, so the target stays
// the same object in the tree and keeps its name and children.
void LayerUtil::pasteLayerSettings(Layer* target)
{
    if (!target)
        return;
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard(kContentsKind);
    if (!payload)
        return;
    unpackCopiedMaterials(WindowSystem::getPayloadFromClipboard(kContentsDepsKind));
    ResourceLocator::PasteScope locator(payload->projectDir);
    Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
    {
        // No field is taken from this block; it is entered so that the stream stands at the layer
        // behind it.
        ReadBlock meta("Meta", serializer);
    }
    SmartReference<Layer> read(new Layer());
    read->read(serializer);
    read->readFinalize();
    target->copySettings(read.get());
}

// Appends the copied mask children to those of the target and, depending on the two layers, takes
// over the mask effect as well.
void LayerUtil::pasteMaskStack(Layer* target)
{
    if (!target)
        return;
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard(kMaskKind);
    if (!payload)
        return;
    unpackCopiedMaterials(WindowSystem::getPayloadFromClipboard(kMaskDepsKind));
    ResourceLocator::PasteScope locator(payload->projectDir);
    Serializer serializer(&payload->stream, Serializer::HintSceneFile);
    SmartReference<Layer> read(new Layer());
    read->read(serializer);
    read->readFinalize();
    // Unlike pasteLayers this moves the children that were read into the target without cloning,
    // so they need new ids here or they would share those of the copied masks.
    read->regenerateUIDs(true);
    // A carve group as target keeps its mask effect. Otherwise a copied carve group only makes
    // sure the target has some mask effect, a base colour one if it had none, and an ordinary
    // layer's mask effect replaces the target's.
    if (!target->isCarveGroup()) {
        if (read->isCarveGroup()) {
            const LayerEffectFactory& factory = getLayerEffectFactory();
            if (!target->maskEffect && factory.allocateByType)
                target->maskEffect = factory.allocateByType(kEffectTypeBaseColor, target);
        } else if (read->maskEffect) {
            target->maskEffect = read->maskEffect;
            // The effect changes hands: it learns its new owner, and the temporary layer lets go
            // of it so that two layers do not hold one effect.
            target->maskEffect->setOwner(target);
            read->maskEffect = nullptr;
        }
    }
    // A copy of the list, because removeChild changes the original during the loop. Its references
    // also keep each child alive between removal and insertion.
    const std::vector<SmartReference<Layer>> children = read->maskChildren;
    for (const SmartReference<Layer>& child : children) {
        read->removeChild(child.get());
        // A null anchor appends, so the pasted masks follow the target's own in their copied
        // order.
        target->addMaskChild(child, nullptr);
    }
    target->hierarchyFinalize();
    target->sceneReadFinalize(0);
    if (LayerProject* project = target->getProject())
        project->checkIntegrity(true);
}

// Adds a library asset to the selected project and reports whether a layer came of it. Without a
// project or path, and for kinds other than 5 and 6, nothing is added and the result is false.
bool LayerUtil::importFromLibrary(int32_t assetKind, const char* path, const char* extra)
{
    LayerProject* project = LayerProject::selected;
    if (!project || !path)
        return false;
    Layer* active = project->getActiveLayer();
    switch (assetKind) {
    case 5:  // smart material
        // A smart material is refused while the active layer is edited as a mask or lies below
        // one. With no active layer the check is passed.
        if (active && (active->maskMode || active->isMaskDescendant()))
            return false;
        return project->guiAddSmartMaterial(path) != nullptr;
    case 6:  // smart mask
        return project->guiAddSmartMask(path, active, extra) != nullptr;
    default:
        return false;
    }
}

}  // namespace qorv
