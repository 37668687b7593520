// ModelWriter::exportSceneBundle and the texture copies it shares with the FBX writer:
// the scene saved beside an "Assets/" folder holding copies of its textures, material
// files, external models and skies, the saved scene pointing at the copies. The live
// scene is snapshotted first and read back at the end, so it keeps its own paths.

#include "io/export/ModelWriter.h"

#include "core/FileSystem.h"
#include "core/SafeFileName.h"
#include "core/FileStream.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Resource.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "io/ExternalSceneObject.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "render/SkyBoxResource.h"
#include "scene/Editor.h"
#include "scene/LightSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <algorithm>

namespace qorv {

namespace {

// Library assets are referenced through this token and never copied.
constexpr const char* kLibraryPathToken = "%ZARUDIDEDIZ%";

// The texture project object's type code.
constexpr uint32_t kBundlePainterType = fourCC("PNTO");

// The token may stand anywhere in the path, so this must see the name as stored, before
// makeAbsolutePath turns it into a file path.
bool bundleIsLibraryPath(const std::string& path) { return path.find(kLibraryPathToken) != std::string::npos; }

// Keeps the project folder that relative paths resolve against, and puts it back.
class BundleProjectFolder {
public:
    BundleProjectFolder() : mSaved(FileSystem::getProjectDirectory()) {}
    // Runs on each return, so an early exit can't leave the project folder pointing into the
    // bundle.
    ~BundleProjectFolder() { FileSystem::setProjectDirectory(mSaved.c_str()); }
    void set(const std::string& folder) { FileSystem::setProjectDirectory(folder.c_str()); }
    void restore() { FileSystem::setProjectDirectory(mSaved.c_str()); }
    const std::string& saved() const { return mSaved; }

private:
    std::string mSaved;
};

// The first free name: the destination itself, else "<stem>_<n><extension>" from n = 1.
std::string bundleFreeName(const std::string& destination)
{
    // The answer holds only until a file of that name is made, so the caller copies before asking
    // again. The suffix goes on the name as given: if "wood_1.png" is passed in and taken, the
    // next try is "wood_1_1.png".
    if (!FileSystem::fileExists(destination.c_str()))
        return destination;
    for (uint32_t n = 1;; ++n) {
        const std::string candidate = ModelWriter::buildUniqueName(destination, n);
        if (!FileSystem::fileExists(candidate.c_str()))
            return candidate;
    }
}

// Appends the objects of exactly this type in depth-first order, the start object included, which
// must not be null. The explicit stack keeps a deep hierarchy off the call stack.
void bundleCollectObjects(SceneObject* object, uint32_t type, std::vector<SceneObject*>& out)
{
    std::vector<SceneObject*> stack{object};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (o->getType() == type)
            out.push_back(o);
        // Pushed last to first, so the first child is popped first: a root with children A and B,
        // where A holds C, is visited as root, A, C, B. Null children are skipped.
        for (auto child = o->children.rbegin(); child != o->children.rend(); ++child)
            if (*child)
                stack.push_back(child->get());
    }
}

}  // namespace

// Puts the number between stem and extension, so the file type survives: "tile.1001.png" with 1
// gives "tile.1001_1.png". Zero means no suffix.
std::string ModelWriter::buildUniqueName(const std::string& path, uint32_t n)
{
    if (n == 0)
        return path;
    const std::string extension = FileSystem::getFileExtension(path.c_str());
    return FileSystem::removeFileExtension(path.c_str()) + "_" + std::to_string(n) + extension;
}

// Copies one file into the folder, which must end in '/', and points the texture at the copy if
// rename is set. The index is the suffix to begin with; copyTextureSet passes one on for all its
// tiles. Failures are logged and leave the texture's name alone.
void ModelWriter::copySingleTexture(const SmartReference<TextureResource>& texture, const std::string& folder,
                                    bool makeUnique, bool rename, uint32_t index)
{
    // A texture without a name has no file to copy.
    if (!texture || !*texture->getName() || bundleIsLibraryPath(texture->getName()))
        return;
    // Relative names resolve against the project folder, so callers must have the live one in
    // place here.
    const std::string source = FileSystem::makeAbsolutePath(texture->getName());
    if (!FileSystem::fileExists(source.c_str())) {
        Log::error("Unable to copy Texture from: %s", source.c_str());
        return;
    }
    std::string destination = buildUniqueName(folder + FileSystem::removeDirectory(source.c_str()), index);
    // The file is already where it belongs. This also ends a second visit to a texture that an
    // earlier material has renamed to its copy; without it the copy would find itself in the way
    // and be copied again as "wood_1.png".
    if (destination == source)
        return;
    if (FileSystem::fileExists(destination.c_str())) {
        // Without makeUnique the file already there stays as it is, and so does the texture's
        // name.
        if (!makeUnique)
            return;
        destination = bundleFreeName(destination);
    }
    if (!FileSystem::copyFile(source.c_str(), destination.c_str())) {
        Log::error("Unable to copy Texture to: %s", destination.c_str());
        return;
    }
    // Renamed only once the copy exists, so a failed copy leaves the texture on its source file.
    if (rename)
        Resource::rename(texture.get(), destination.c_str());
}

void ModelWriter::copyTextureSet(const SmartReference<TextureResourceSet>& set, const std::string& folder,
                                 bool makeUnique, bool rename, std::vector<const TextureResource*>& copied)
{
    if (!set || (set->getKey() && bundleIsLibraryPath(set->getKey())))
        return;
    // One suffix for every tile, so the tiles of a set stay one set by name.
    uint32_t index = 0;
    // One taken name raises the suffix and starts the check again over all tiles, until a whole
    // pass finds none. With "t.1001.png" and "t.1002.png", and only the second in the folder, the
    // first pass stops at index 1; the next finds both "_1" names free, so the tiles become
    // "t.1001_1.png" and "t.1002_1.png".
    for (bool taken = true; taken;) {
        taken = false;
        for (const SmartReference<TextureResource>& tile : set->getEntries())
            if (tile && *tile->getName() &&
                FileSystem::fileExists(buildUniqueName(folder + FileSystem::removeDirectory(tile->getName()), index).c_str())) {
                taken = true;
                ++index;
                break;
            }
    }
    // Without makeUnique, one clashing tile is enough to leave the whole set uncopied.
    if (index != 0 && !makeUnique)
        return;
    // A tile may already have been copied through a texture field of the same material; it is not
    // copied twice.
    for (const SmartReference<TextureResource>& tile : set->getEntries())
        if (tile && std::find(copied.begin(), copied.end(), tile.get()) == copied.end()) {
            copySingleTexture(tile, folder, makeUnique, rename, index);
            copied.push_back(tile.get());
        }
    // The set's key takes the same folder and suffix as its tiles, so key and tiles go on
    // matching.
    if (rename && set->getKey() && *set->getKey())
        Resource::rename(set.get(), buildUniqueName(folder + FileSystem::removeDirectory(set->getKey()), index).c_str());
}

void ModelWriter::copyTextures(const Material* material, const std::string& folder, bool makeUnique, bool rename)
{
    if (!material)
        return;
    // Compared by pointer and kept for this call only. The texture list is also handed to
    // copyTextureSet, which adds its tiles, so single textures and tiles are checked against each
    // other.
    std::vector<const TextureResource*> copied;
    std::vector<const TextureResourceSet*> sets;
    auto field = [&](const MatField* f) {
        if (!f)
            return;
        if (f->getType() == MatField::kTexture) {
            const TextureResource* texture = static_cast<const MatFieldTexture*>(f)->getTexture();
            if (texture && std::find(copied.begin(), copied.end(), texture) == copied.end()) {
                copied.push_back(texture);
                // The fields hand out const pointers, but copying may rename the texture, hence
                // the cast.
                copySingleTexture(SmartReference<TextureResource>(const_cast<TextureResource*>(texture)), folder,
                                  makeUnique, rename, 0);
            }
        } else if (f->getType() == MatField::kTextures) {
            const TextureResourceSet* set = static_cast<const MatFieldTextures*>(f)->getTextures();
            if (set && std::find(sets.begin(), sets.end(), set) == sets.end()) {
                sets.push_back(set);
                copyTextureSet(SmartReference<TextureResourceSet>(const_cast<TextureResourceSet*>(set)), folder,
                               makeUnique, rename, copied);
            }
        }
    };
    // A subroutine keeps its fields per layer, so each slot is read again for each layer.
    for (uint32_t layer = 0; layer < material->getLayerCount(); ++layer)
        for (uint32_t slot = 0; slot < SlotCount; ++slot)
            if (const MaterialSubroutine* s = material->getSubroutine(slot))
                for (size_t i = 0; i < s->getFieldCount(layer); ++i)
                    field(s->getField(i, layer));
    // The compositor's fields belong to no slot or layer, so the loop above doesn't reach them.
    if (const MaterialLayerCompositor* compositor = material->getCompositor())
        for (size_t i = 0; i < compositor->getFieldCount(); ++i)
            field(compositor->fields.get(i));
}

// Returns true only if the scene was written and the live one read back. Past the snapshot and the
// Assets folder, the live scene is cleared and rebuilt on success and failure alike, so objects
// and materials looked up before the call must be looked up again.
bool ModelWriter::exportSceneBundle(Scene& scene, const char* path)
{
    if (!path || !*path)
        return false;
    // Made absolute before the project folder is switched, since a relative path would resolve
    // differently afterwards.
    const std::string target = FileSystem::makeAbsolutePath(path);
    const std::string scenePath = scene.getPath();
    BundleProjectFolder project;
    // The folder with one trailing '/' (the copies' paths are built on it).
    std::string bundle = FileSystem::getDirectoryOf(target.c_str());
    if (bundle.empty() || bundle.back() != '/')
        bundle += "/";

    // Must come before the first rename, so that it holds the live names. If it fails, nothing has
    // been changed yet and a plain return will do.
    MemoryWriteStream snapshot(1 << 20, 16 << 20);
    if (!scene.write(snapshot) || !snapshot.valid()) {
        Log::error("Scene: Pack Objects failed! unable to keep the scene in memory");
        return false;
    }
    const std::string assets = bundle + "Assets/";
    // The last point where returning early is allowed: from the first texture copy on, control
    // must reach the read back at the end.
    if (!FileSystem::createFolder(assets.c_str())) {
        Log::error("Scene: Pack Objects failed! unable to create Assets folder at: %s", assets.c_str());
        return false;
    }
    const std::string textures = assets + "Textures/";
    const std::string materials = assets + "Materials/";
    FileSystem::createFolder(textures.c_str());
    FileSystem::createFolder(materials.c_str());

    // Everything below renames resources to their copies; the snapshot puts the live
    // scene back whatever happens from here on.
    bool written = false;
    bool materialsWritten = true;
    // Gathered first, so the copying and writing below don't run inside the set's own iteration.
    std::vector<Material*> all;
    scene.materials.iterate([&](Material* m) { all.push_back(m); });
    for (Material* material : all) {
        // Before toString, so that the material's text names the copies.
        copyTextures(material, textures, true, true);
        // Paths the text gives as relative are then relative to the folder the .lqmat lies in.
        project.set(materials);
        // Material names are free text and may hold separators: "a/b" is written as "a_b.lqmat",
        // inside the folder.
        const std::string file = materials + safeFileName(material->name, "Material") + ".lqmat";
        const std::string text = material->toString();
        FileStream out;
        // A short write counts as a failure too.
        const bool ok = out.open(file.c_str(), FileStream::Write) &&
                        out.write(text.data(), (int64_t)text.size()) == (int64_t)text.size();
        // The next round's copyTextures resolves its names against the live project folder.
        project.restore();
        if (!ok) {
            Log::error("Scene: Pack Objects failed! unable to write Material to: %s", file.c_str());
            materialsWritten = false;
            // Leaves the loop, not the function: the scene isn't saved, but the live one is still
            // read back.
            break;
        }
    }

    if (materialsWritten) {
        const std::string meshes = assets + "Meshes/";
        FileSystem::createFolder(meshes.c_str());
        std::vector<SceneObject*> externals;
        bundleCollectObjects(scene.root.get(), ExternalSceneObject::kType, externals);
        for (SceneObject* object : externals) {
            auto* external = static_cast<ExternalSceneObject*>(object);
            // The round before left the project folder on the bundle, while this source path
            // belongs to the live project.
            project.restore();
            const std::string source = FileSystem::makeAbsolutePath(external->path.c_str());
            if (!FileSystem::fileExists(source.c_str())) {
                Log::error("Scene: Pack Objects failed! unable to copy Mesh from: %s", source.c_str());
                // A missing model is logged and keeps its path; it doesn't fail the export.
                continue;
            }
            const std::string copy = meshes + FileSystem::removeDirectory(source.c_str());
            FileSystem::copyFile(source.c_str(), copy.c_str());
            // setPath runs under the same project folder as the scene's write below, so both take
            // relative paths from the bundle.
            project.set(bundle);
            external->setPath(copy.c_str());
        }
        project.restore();

        const std::string skies = assets + "Skies/";
        FileSystem::createFolder(skies.c_str());
        std::vector<SceneObject*> skyObjects;
        bundleCollectObjects(scene.root.get(), SkyBoxSceneObject::kType, skyObjects);
        // Several objects may share one sky; it is written once.
        std::vector<const SkyBoxResource*> packed;
        const std::string application = FileSystem::getAppDirectory();
        for (SceneObject* object : skyObjects) {
            SkyBoxResource* sky = static_cast<SkyBoxSceneObject*>(object)->getSkyBox();
            if (!sky || std::find(packed.begin(), packed.end(), sky) != packed.end())
                continue;
            std::string name;
            if (!sky->path.empty()) {
                // Of the skies that have a path, only those whose path begins with the application
                // folder are packed; others keep their own file.
                if (sky->path.compare(0, application.size(), application) != 0)
                    continue;
                name = FileSystem::removeFileExtension(FileSystem::removeDirectory(sky->path.c_str()).c_str());
            } else {
                // A sky without a file takes the name of the first object that shows it.
                name = object->name;
            }
            packed.push_back(sky);
            const std::string file = skies + safeFileName(name, "Sky") + ".lqsky";
            if (!sky->write(file.c_str())) {
                Log::error("Scene: Pack Objects failed! unable to write Sky to: %s", file.c_str());
                continue;
            }
            // Taken out and stored again, so that the cache knows the sky by the path it has after
            // the write.
            Resource::remove(sky);
            Resource::store(sky, sky->path.c_str());
        }

        // Texture projects: the textures their layers read, found through the objects'
        // dependencies (the project object lives beside this library).
        std::vector<SceneObject*> painters;
        bundleCollectObjects(scene.root.get(), kBundlePainterType, painters);
        for (SceneObject* object : painters) {
            std::vector<SceneObject::Dependency> dependencies;
            object->collectDeps(dependencies);
            project.restore();
            // These come after the materials' textures, so on a clash they get the suffix: with
            // "stencil.png" taken by a material, the project's own becomes "stencil_1.png".
            for (const SceneObject::Dependency& d : dependencies)
                if (d.texture)
                    copySingleTexture(SmartReference<TextureResource>(d.texture), textures, true, true, 0);
        }

        std::vector<SceneObject*> lights;
        bundleCollectObjects(scene.root.get(), LightSceneObject::kType, lights);
        for (SceneObject* object : lights)
            copySingleTexture(static_cast<LightSceneObject*>(object)->getLight().gel, textures, true, true, 0);

        // For any other file type written stays false and the export fails, with the Assets folder
        // already made.
        if (FileType::fileIsOfType(target.c_str(), FileType::TYPE_LQSCENE)) {
            project.set(bundle);
            FileStream out;
            // The stream is checked after the write as well, so an error it met on the way counts.
            written = out.open(target.c_str(), FileStream::Write) && scene.write(out) && out.valid();
            project.restore();
        }
        if (!written)
            Log::error("Scene: Pack Objects failed! unable to write the scene to: %s", target.c_str());
    }

    // Back to the live scene as it was before the copies renamed its resources.
    scene.clear();
    // Emptied before the read, which could otherwise find resources under the names of their
    // copies.
    Resource::clearCache(SkyBoxResource::kType);
    Resource::clearCache(TextureResource::kType);
    scene.materials.clearCache();
    // The project folder is the live one again, as it was for the snapshot, so relative paths
    // resolve as before. The snapshot must outlive this read.
    MemoryReadStream back(snapshot.data, snapshot.length());
    const bool restored = scene.read(back);
    scene.setPath(scenePath.c_str());
    // The objects have been replaced, so an editor showing this scene has to be told; there may be
    // no editor at all.
    if (Editor::Main && Editor::Main->getScene() == &scene)
        Editor::Main->notifySceneChanged("Bundle Export", false, false);
    return written && restored;
}

}  // namespace qorv
