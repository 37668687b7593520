// Smart materials and smart masks: which selected layers qualify, their isolation in a
// private project without paint, the exported folder and the import back into a tree.
#include "texproject/SmartMaterial.h"

#include "core/AtomicFile.h"
#include "core/FileStream.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"

#include <algorithm>
#include <map>

namespace qorv::SmartMaterial {

namespace {

// The channel a smart mask's private project goes without.
constexpr int32_t kSmartDisplacementChannel = 10;
// Each channel's default blend mode, as stored.
constexpr uint32_t kSmartDefaultBlend = 14;

// A null effect is not paint, so a caller that negates the result has to test for null first, as
// hasNonPaint() and qualifiesAsSmartMaterial() do.
bool isPaintEffect(const LayerEffect* effect) { return effect && effect->isRasterized(); }

// Non-paint content in the layer, or (for a group) in a colour child.
bool hasNonPaint(const Layer* layer)
{
    if (!layer)
        return false;
    // A layer's own effect settles the answer: a paint layer with a fill child gives false here.
    // Children are looked at just for layers without an effect.
    if (layer->effect)
        return !isPaintEffect(layer->effect.get());
    return std::any_of(layer->colorChildren.begin(), layer->colorChildren.end(),
                       [](const SmartReference<Layer>& c) { return hasNonPaint(c.get()); });
}

// The same, but a paint layer still qualifies through its colour children.
bool qualifiesAsSmartMaterial(const Layer* layer)
{
    if (layer->effect && !isPaintEffect(layer->effect.get()))
        return true;
    // Mask children are not searched, so a group whose sole fill sits in its mask stack does not
    // qualify. With no colour children any_of gives false, which rules out an empty group and a
    // bare paint layer.
    return std::any_of(layer->colorChildren.begin(), layer->colorChildren.end(),
                       [](const SmartReference<Layer>& c) { return qualifiesAsSmartMaterial(c.get()); });
}

// A selected layer below another selected one is dropped here, since the clone of the outer layer
// already contains it and it would be saved twice.
std::vector<Layer*> outermostSelection(const LayerProject* project)
{
    return project ? LayerUtil::justTheParents(LayerUtil::selectionOf(*project)) : std::vector<Layer*>();
}

// Paint content goes; children without anything left go too.
void stripSmartPaint(Layer* layer)
{
    // The layer itself stays and loses just its effect, so its opacity, masks and children
    // survive. The caller has to pass a clone, because the tree is changed in place.
    if (isPaintEffect(layer->effect.get()))
        layer->effect = nullptr;
    for (std::vector<SmartReference<Layer>>* list : {&layer->colorChildren, &layer->maskChildren}) {
        for (size_t i = 0; i < list->size();) {
            Layer* child = (*list)[i].get();
            const bool childless = child->colorChildren.empty() && child->maskChildren.empty();
            // A child with an effect goes when that effect is paint and nothing hangs below it; a
            // child without an effect goes when it has no children. A paint layer with a fill
            // child therefore stays, and the recursive call takes its paint away.
            const bool remove = child->effect ? isPaintEffect(child->effect.get()) && childless : childless;
            if (remove) {
                layer->removeChild(child, false);
                // The removal moved the next child to index i, so i must not advance or that child
                // would be skipped.
                continue;
            }
            stripSmartPaint(child);
            ++i;
        }
    }
}

// Sorts the layer's textures into files to copy (packed) and library references (dependencies).
// Pass null for dependencies when just the files matter. The packed pointers hold no reference, so
// the layer tree has to outlive them.
void collectSmartTextures(const Layer* layer, std::vector<TextureResource*>& packed,
                          std::vector<std::string>* dependencies)
{
    std::vector<SmartReference<TextureResource>> all;
    layer->collectTextureRefs(all);
    for (const SmartReference<TextureResource>& t : all) {
        if (!t)
            continue;
        const std::string name = t->getName();
        if (name.find(kLibraryToken) != std::string::npos) {
            if (dependencies && std::find(dependencies->begin(), dependencies->end(), name) == dependencies->end())
                dependencies->push_back(name);
            continue;
        }
        // Duplicates are found by resource, not by name: two resources that name the same file are
        // both listed, and the export gives them one shared copy. A texture without a name has no
        // file to copy and is left out.
        if (!name.empty() && std::find(packed.begin(), packed.end(), t.get()) == packed.end())
            packed.push_back(t.get());
    }
}

// Each material is listed once, and library materials are left out so that no file is written for
// them. The result holds bare pointers: the layer has to keep its materials alive while they are
// used.
std::vector<Material*> collectSmartMaterials(const Layer* layer)
{
    std::vector<SmartReference<Material>> all;
    layer->collectMaterialRefs(all, true);
    std::vector<Material*> out;
    for (const SmartReference<Material>& m : all)
        if (m && m->name.find(kLibraryToken) == std::string::npos &&
            std::find(out.begin(), out.end(), m.get()) == out.end())
            out.push_back(m.get());
    return out;
}

// The checks run in order and stop at the first failure, so a short write returns false without a
// commit.
bool writeSmartText(const std::string& path, const std::string& text)
{
    AtomicFileStream out(path.c_str());
    return out.valid() && out.write(text.data(), int64_t(text.size())) == int64_t(text.size()) && out.commit();
}

// Effects that read input maps render against the preview shape, not the source
// project's mesh. Each smart project loads them afresh: no two share them.
void loadSmartPreviewMaps(LayerProject& project)
{
    // The position in this table is the input map id handed to setInputMap(), so the order
    // matters, and the loop bound of 5 has to match the number of names.
    static const char* const kMaps[] = {"smartmat_ao.qimg", "smartmat_curve.qimg", "smartmat_normal.qimg",
                                        "smartmat_normalobj.qimg", "smartmat_thickness.qimg"};
    std::string folder = FileSystem::getAppDirectory();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    folder += "data/mesh/smartmaterial/";
    for (uint32_t id = 0; id < 5; ++id) {
        const std::string path = folder + kMaps[id];
        if (!FileSystem::fileExists(path.c_str())) {
            Log::warn("Smart Material: the preview map %s is missing", path.c_str());
            // One missing map leaves its slot as it was and the remaining ones still load.
            continue;
        }
        project.setInputMap(id, path.c_str());
        if (TextureResourceSet* set = project.inputMaps[id].textureSet.get()) {
            for (const SmartReference<TextureResource>& texture : set->getEntries())
                if (texture)
                    texture->clearKey();
            set->clearKey();
        }
    }
}

// Picture files hold BGRA; the previews come from the device as RGBA.
void writeSmartPreview(SmartReference<Image> image, const std::string& path)
{
    if (image && image->getFormat() != ImageFormat::BGRA8)
        image = ImageEditor::convertPixelFormat(image.get(), ImageFormat::BGRA8);
    // Null here means either that no preview was rendered or that the conversion gave nothing;
    // both end in the same warning and the caller goes on.
    if (!image || !ImageLoader::writeFile(image.get(), path.c_str()))
        Log::warn("Smart Material: unable to write the preview %s", path.c_str());
}

// Opens a smart file; false (logged with `what`) when it cannot be opened.
bool openSmartFile(FileStream& in, const std::string& path, const char* what)
{
    if (in.open(path.c_str(), FileStream::Read))
        return true;
    Log::error("Unable to open smart %s %s\n", what, path.c_str());
    return false;
}

// Does the bare read and nothing more. Both importers still have to call readFinalize() and then
// regenerateUIDs() before they hand the tree on. The serializer hint is the one
// exportSmartMaterial() writes with.
SmartReference<Layer> readSmartTree(FileStream& in)
{
    SmartReference<Layer> layer(new Layer());
    Serializer serializer(&in, Serializer::HintSceneFile);
    layer->read(serializer);
    return layer;
}

// Makes the folder's materials, named after their files, in the set.
void makeSmartFolderMaterials(const std::string& path, MaterialSet* set)
{
    // Without a set no materials are made, and the import goes on to read the tree.
    if (!set)
        return;
    std::vector<std::string> files;
    FileSystem::listDirectory(files, FileSystem::getDirectoryOf(path.c_str()).c_str(), FileType::TYPE_LQMAT);
    for (const std::string& file : files) {
        const std::string name = FileSystem::removeFileExtension(FileSystem::removeDirectory(file.c_str()).c_str());
        set->createFromLQMat(name.c_str(), file.c_str(), true);
    }
}

MaterialSet* editorSmartMaterials()
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    return scene ? &scene->materials : nullptr;
}

}  // namespace

std::string safeFileName(const std::string& name)
{
    std::string out;
    for (char c : name) {
        // Bytes from 0x80 up, as in UTF-8 names, would be negative in a signed char and pass for
        // control characters. As unsigned values they are kept.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            continue;
        out += (c == '/' || c == '\\' || c == ':') ? '_' : c;
    }
    // Separators are already replaced, so "../x/evil" arrives as ".._x_evil" and leaves as
    // "__x_evil". Every round shortens the string by one character, which ends the loop.
    for (size_t at = out.find(".."); at != std::string::npos; at = out.find(".."))
        out.replace(at, 2, "_");
    // After the loop above at most one leading dot is left: ".hidden" becomes "hidden" and "."
    // becomes empty, hence "unnamed". Because pairs are replaced first, ".." gives "_" and not
    // "unnamed".
    const size_t first = out.find_first_not_of('.');
    out = first == std::string::npos ? std::string() : out.substr(first);
    return out.empty() ? "unnamed" : out;
}

std::string dependencyFolder(const std::string& dependency)
{
    // The cut keeps the slash before the word: "materials/metal/contents/albedo.png" gives
    // "materials/metal/". A path without "contents" comes back whole, file name included.
    const size_t at = dependency.find("contents");
    return at == std::string::npos ? dependency : dependency.substr(0, at);
}

// A strict less-than on tree positions, as the sort in isolateSmartLayers() requires. It makes
// sense for layers of one tree, since the indices of different trees are unrelated.
bool layerCompare(const SmartReference<Layer>& a, const SmartReference<Layer>& b)
{
    return LayerUtil::getTraversalIndex(a.get()) < LayerUtil::getTraversalIndex(b.get());
}

void removeDisabledTiles(Layer* layer)
{
    if (!layer)
        return;
    // The set lists the tiles that are switched off, so emptying it switches them all on.
    layer->excludedTiles.clear();
    for (const auto* list : {&layer->colorChildren, &layer->maskChildren})
        for (const SmartReference<Layer>& child : *list)
            removeDisabledTiles(child.get());
}

std::vector<SmartReference<Layer>> getSmartMaterialSelection(const LayerProject* project)
{
    std::vector<SmartReference<Layer>> out;
    // The order is whatever the selection helpers give; isolateSmartLayers() puts it into tree
    // order later. A mask layer is passed over even when it holds a fill.
    for (Layer* layer : outermostSelection(project))
        if (qualifiesAsSmartMaterial(layer) && !layer->isMaskDescendant())
            out.emplace_back(layer);
    return out;
}

std::vector<SmartReference<Layer>> getSmartMaskSelection(const LayerProject* project)
{
    std::vector<SmartReference<Layer>> out;
    const std::vector<Layer*> layers = outermostSelection(project);
    // A single layer has two ways to qualify: as a mask layer with content of its own, or as the
    // holder of a mask stack that has some. In the second case the holder is returned, and
    // isolateSmartLayers() reduces it to its masks.
    if (layers.size() == 1) {
        Layer* layer = layers.front();
        if (layer->isMaskDescendant() && hasNonPaint(layer))
            out.emplace_back(layer);
        else if (std::any_of(layer->maskChildren.begin(), layer->maskChildren.end(),
                             [](const SmartReference<Layer>& c) { return hasNonPaint(c.get()); }))
            out.emplace_back(layer);
        return out;
    }
    // With several layers the holder route is closed: a colour layer is skipped here even when its
    // mask stack would have qualified on its own.
    for (Layer* layer : layers)
        if (layer->isMaskDescendant() && hasNonPaint(layer))
            out.emplace_back(layer);
    return out;
}

SmartProject isolateSmartLayers(const LayerProject* project, bool mask)
{
    if (!project)
        return {};
    std::vector<SmartReference<Layer>> layers = mask ? getSmartMaskSelection(project) : getSmartMaterialSelection(project);
    // Layers may have been selected in any order. Sorting before the clones are made keeps the
    // stack in the order it has in the source tree.
    std::stable_sort(layers.begin(), layers.end(), layerCompare);
    if (layers.empty())
        return {};
    const std::vector<const Material*>& linked = project->getLinkedMaterials();
    SmartProject smart = createSmartProjectWithChannels(project->channels, false, linked.empty() ? nullptr : linked[0]);
    smart.isMask = mask;

    SmartReference<Layer> root;
    // Collects clones under a new, empty root. Mask layers go onto the root's mask stack and the
    // others among its colour children; the material selection holds no mask layers, so the mask
    // branch runs in mask mode alone.
    const auto gather = [&root, &layers] {
        root = SmartReference<Layer>(new Layer());
        for (const SmartReference<Layer>& l : layers) {
            if (l->isMaskDescendant())
                root->addMaskChild(l->clone(), nullptr);
            else
                root->addColorChild(l->clone(), nullptr);
        }
    };
    // Just the first layer of possibly many. The two branches that look at it test for a size of 1
    // beforehand.
    const Layer& only = *layers.front();
    if (mask && layers.size() == 1 && !only.isMaskDescendant()) {
        // The layer's mask stack is what is saved.
        root = only.clone();
        root->effect = nullptr;
        root->colorChildren.clear();
    } else if (!mask && layers.size() == 1 && only.isGroup() && !only.maskEffect && only.maskChildren.empty()) {
        // A lone group can serve as the root itself, which saves a level. One with masks is
        // wrapped in a new root instead, so its masks stay on the group.
        root = only.clone();
    } else {
        gather();
    }
    loadSmartPreviewMaps(*smart.project);
    smart.project->getRootLayer()->addColorChild(root, nullptr);
    smart.layer = root;
    // From here on the clones are edited, so the source project keeps its paint and its
    // switched-off tiles.
    stripSmartPaint(root.get());
    removeDisabledTiles(root.get());
    // The channel leaves the private project; the source's channel set is not touched.
    if (mask && smart.project->channels.has(kSmartDisplacementChannel))
        smart.project->removeChannel(kSmartDisplacementChannel);
    smart.project->readFinalize();
    std::vector<TextureResource*> textures;
    // Runs after the stripping, so library items used by removed paint are not listed. The texture
    // list is discarded: exportSmartMaterial() gathers it again when it writes.
    collectSmartTextures(root.get(), textures, &smart.dependencies);
    return smart;
}

bool exportSmartMaterial(SmartProject& smart, const std::string& folder, const std::string& name)
{
    if (smart.empty()) {
        Log::error("Smart Material: nothing to export to %s", folder.c_str());
        return false;
    }
    // One cleaned name serves as the file stem and as the root layer's name, which is the name an
    // import shows.
    const std::string base = safeFileName(name);
    smart.layer->name = base;
    std::vector<TextureResource*> textures;
    collectSmartTextures(smart.layer.get(), textures, nullptr);
    const std::vector<Material*> materials = collectSmartMaterials(smart.layer.get());

    // The copies carry their new names while the materials and the tree are written, so
    // those refer to the copies.
    std::vector<std::string> names;
    std::map<std::string, std::string> copiedFrom;  // destination -> source
    for (TextureResource* texture : textures) {
        // Kept at the same index as the texture, for the loop at the end that gives the old names
        // back.
        names.push_back(texture->getName());
        const std::string source = FileSystem::makeAbsolutePath(names.back().c_str());
        const std::string file = safeFileName(FileSystem::removeDirectory(names.back().c_str()));
        std::string destination = folder + "/" + file;
        // Two textures of one file name from different folders get two copies.
        const std::string stem = FileSystem::removeFileExtension(file.c_str());
        const std::string extension = file.substr(stem.size());
        // A destination taken by the same source is reused, one taken by another source is
        // numbered. With a/albedo.png, b/albedo.png and a/albedo.png again, the results are
        // albedo.png, albedo_2.png and albedo.png. Testing count() first keeps the lookup from
        // adding an empty entry.
        for (uint32_t n = 2; copiedFrom.count(destination) && copiedFrom[destination] != source; ++n)
            destination = folder + "/" + stem + "_" + std::to_string(n) + extension;
        copiedFrom[destination] = source;
        // Source and destination are equal when the texture already lies in the export folder. It
        // then needs neither a copy nor a new name.
        if (source != destination && !FileSystem::copyFile(source.c_str(), destination.c_str()))
            Log::error("Unable to copy Texture from %s to %s", source.c_str(), destination.c_str());
        if (source != destination)
            Resource::rename(texture, destination.c_str());
    }

    // The project directory is shared state. It is put back right after the loop, so nothing in
    // between may return early.
    const std::string projectFolder = FileSystem::getProjectDirectory();
    FileSystem::setProjectDirectory(folder.c_str());
    for (const Material* material : materials) {
        const std::string path = folder + "/" + safeFileName(material->name) + "." +
                                 FileType::getDescription(FileType::TYPE_LQMAT);
        if (!writeSmartText(path, material->toString(Serializer::HintSceneFile)))
            Log::error("Smart Material: Pack Objects failed! unable to write Material to: %s", path.c_str());
    }
    FileSystem::setProjectDirectory(projectFolder.c_str());

    const std::string path = folder + "/" + base + "." + (smart.isMask ? "smartmask" : "smartmat");
    bool written = false;
    {
        AtomicFileStream out(path.c_str());
        if (out.valid()) {
            Serializer serializer(&out, Serializer::HintSceneFile);
            smart.layer->write(serializer);
            written = out.commit();
        }
    }
    // No return here: the textures still carry the names of their copies and have to reach the
    // restoring loop below.
    if (!written)
        Log::error("Smart Material: unable to write %s", path.c_str());

    if (!smart.dependencies.empty()) {
        std::string refs;
        for (const std::string& d : smart.dependencies)
            refs += dependencyFolder(d) + "\n";
        if (!writeSmartText(folder + "/refs.txt", refs))
            Log::warn("Smart Material: unable to write %s/refs.txt", folder.c_str());
    }
    for (size_t i = 0; i < textures.size(); ++i)
        if (textures[i]->getName() != names[i])
            Resource::rename(textures[i], names[i].c_str());
    return written;
}

bool exportSmartMaterialToDisk(const LayerProject* project, bool mask)
{
    if (!project)
        return false;
    // Isolating first means that no file panel opens when nothing qualifies.
    SmartProject smart = isolateSmartLayers(project, mask);
    if (smart.empty())
        return false;
    std::string path;
    if (!FileSystem::fileSave(path, mask ? FileType::TYPE_SMARTMASK : FileType::TYPE_SMARTMAT))
        return false;
    std::string folder = FileSystem::getDirectoryOf(path.c_str());
    // The export adds its own slash after the folder. A lone "/" is kept, as removing it would
    // leave an empty path.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The chosen extension is dropped because the export adds its own: "/tmp/stone.smartmat" gives
    // "stone".
    const std::string name = FileSystem::removeFileExtension(FileSystem::removeDirectory(path.c_str()).c_str());
    if (folder.empty())
        folder = ".";
    // Rendered before the export, which renames the textures while it writes.
    const std::pair<int32_t, const char*> previews[] = {{256, "preview256.png"}, {1024, "preview1024.png"}};
    SmartReference<Image> images[2];
    for (size_t i = 0; i < 2; ++i)
        images[i] = generateProjectThumbnail(smart, previews[i].first, previews[i].first, true);
    if (!exportSmartMaterial(smart, folder, name))
        return false;
    // Reached after a written export, so a failed one leaves no previews behind. An image that
    // could not be rendered is null and ends in a warning.
    for (size_t i = 0; i < 2; ++i)
        writeSmartPreview(images[i], folder + "/" + previews[i].second);
    return true;
}

SmartReference<Layer> importSmartMaterial(const std::string& path)
{
    FileStream in;
    if (!openSmartFile(in, path, "material"))
        return nullptr;
    // The materials first: the tree names them.
    makeSmartFolderMaterials(path, editorSmartMaterials());
    SmartReference<Layer> layer = readSmartTree(in);
    removeDisabledTiles(layer.get());
    // Resets the root's blend modes, one per channel. The layers below keep the modes they were
    // saved with.
    for (uint32_t& blend : layer->blend)
        blend = kSmartDefaultBlend;
    layer->readFinalize();
    // Without fresh ids, importing one file twice would put the same ids into a project two times.
    layer->regenerateUIDs(true);
    return layer;
}

SmartReference<Layer> importSmartMask(const std::string& path, const SmartReference<Layer>& target)
{
    FileStream in;
    if (!openSmartFile(in, path, "mask"))
        return nullptr;
    LayerProject* project = target ? target->getProject() : nullptr;
    // The materials go to the scene that owns the target's project. Without a target, or with one
    // outside a scene, none are made and the tree is read all the same.
    if (project && project->owner && project->owner->scene)
        makeSmartFolderMaterials(path, &project->owner->scene->materials);
    SmartReference<Layer> layer = readSmartTree(in);
    layer->readFinalize();
    layer->regenerateUIDs(true);
    if (!target)
        return layer;
    // Has to come before the loop below: a layer gains a mask effect with its first mask child,
    // and after that the file's effect would no longer be taken.
    if (!target->maskEffect && layer->maskEffect) {
        target->maskEffect = layer->maskEffect->clone();
        if (target->maskEffect)
            target->maskEffect->setOwner(target.get());
    }
    while (!layer->maskChildren.empty()) {
        // The reference keeps the child alive between its removal from the read root and its
        // arrival at the target. Taking the front one each time and appending it preserves the
        // saved order.
        SmartReference<Layer> child = layer->maskChildren.front();
        LayerUtil::setLayerColorRecursively(child.get(), target->colorTag);
        layer->removeChild(child.get());
        target->addMaskChild(child, nullptr);
    }
    return target;
}

}  // namespace qorv::SmartMaterial
