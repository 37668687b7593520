/*
 * Keeps materials in a map sorted by name and makes new ones from text, with a process-wide
 * template text as the fallback. The two-argument create() returns a material even for text it
 * cannot read, while the longer overload, which createFromLQMat() ends in, returns null and leaves
 * the set as it was. store() writes the map key and the material's name together; isCached() and
 * rename() look a material up by that name, so changing the name elsewhere breaks them. The blend
 * mode tables at the end do not depend on the set.
 */
#include "material/MaterialSet.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "image/texture/ResourceLocator.h"
#include "material/MtlMaterialText.h"

#include <cstring>
#include <iterator>

namespace qorv {

namespace {

// Material texts are small; a larger file is not one.
constexpr int64_t kMaxMaterialFileBytes = 64 << 20;

// Each @Sub block assigns a class to a slot, and lines before @End set its fields; only the
// reflectivity block sets one. Slots without a block, such as displacement, show as empty in the
// panel.
const char* const kDefaultMaterial = "@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n"
                                     "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n\n"
                                     "@Sub SRAlbedo = SRAlbedoMap\n@End\n\n"
                                     "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                                     "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = 0\n@End\n\n"
                                     "@Sub SRReflection = SRReflectionGGX\n@End\n\n"
                                     "@Sub SRTexture = SRTextureUv\n@End\n"
                                     "@Sub SRMerge = SRMerge\n@End\n";

// One string shared by the process and built on first use. getTemplateMaterial() returns a
// reference to it, so a c_str() taken from that goes stale when the template is loaded again.
std::string& templateMaterial()
{
    static std::string text = kDefaultMaterial;
    return text;
}

}  // namespace

const char* MaterialSet::getDefaultMaterial() { return kDefaultMaterial; }

const std::string& MaterialSet::getTemplateMaterial() { return templateMaterial(); }

std::string MaterialSet::getTemplateMaterialPath()
{
    std::string folder;
    if (!FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName))
        return {};
    return folder + "/Template.lqmat";
}

bool MaterialSet::loadTemplateMaterial()
{
    // An empty path is caught before a read is tried, and any status other than Read counts as
    // having no template.
    const std::string path = getTemplateMaterialPath();
    std::string text;
    if (path.empty() ||
        FileSystem::readUserFile(path.c_str(), text, kMaxMaterialFileBytes) != FileSystem::ReadStatus::Read) {
        templateMaterial() = kDefaultMaterial;
        return false;
    }
    // A broken template is taken all the same: materials made from it then fail.
    templateMaterial() = text;
    return true;
}

SmartReference<Material> MaterialSet::create(const char* name, const char* text)
{
    // Null and "" share the key "Default", unlike in the overload below, where "" stays empty.
    const std::string key = name && *name ? name : "Default";
    // An existing entry wins and text is ignored, even when it differs.
    auto found = mMaterials.find(key);
    if (found != mMaterials.end())
        return found->second;
    SmartReference<Material> material(new Material());
    material->name = key;
    const char* body = text ? text : getTemplateMaterial().c_str();
    if (!material->fromString(body)) {
        // Keep what cannot be read: the scene writes it back as it came.
        material->text = body;
        // An empty body that fails is kept without a warning.
        if (*body)
            Log::warning("Material '%s' could not be read; its text is kept unchanged", key.c_str());
    }
    mMaterials.emplace(key, material);
    return material;
}

SmartReference<Material> MaterialSet::create(const char* name, const char* text, bool storeIt, bool useBuiltInDefault)
{
    const char* key = name ? name : "Default";
    // Only a material meant for the set is looked up; without storeIt a new one is made even if
    // the name is taken.
    if (storeIt && *key) {
        auto found = mMaterials.find(key);
        if (found != mMaterials.end())
            return found->second;
    }
    const char* body = text ? text : useBuiltInDefault ? kDefaultMaterial : getTemplateMaterial().c_str();
    SmartReference<Material> material(new Material());
    // Reading comes before storing, so bad text never enters the set or replaces an entry.
    if (!material->fromString(body))
        return nullptr;
    if (!*key)
        return material;  // the set never holds an empty name
    // store() also names the material, so only the other branch sets the name by hand.
    if (storeIt) {
        store(key, material);
        material->getAnimator().verifyActiveSubRoutines();
    } else {
        material->name = key;
    }
    return material;
}

SmartReference<Material> MaterialSet::createFromLQMat(const char* name, const char* path, bool storeIt)
{
    if (!path)
        return nullptr;
    // Only the last dot counts and case matters: "rock.v2.lqmat" passes, "rock.LQMAT" does not.
    const char* dot = std::strrchr(path, '.');
    if (!dot || std::strcmp(dot, ".lqmat") != 0)
        return nullptr;
    // A moved file may be found elsewhere: the located path is the one used.
    std::string located = path;
    ResourceLocator::locateAbsolute(located, FileType::TypeList(FileType::TYPE_LQMAT), false);
    std::string text;
    if (FileSystem::readUserFile(located.c_str(), text, kMaxMaterialFileBytes) != FileSystem::ReadStatus::Read)
        return nullptr;
    // Relative texture paths inside the definition resolve next to the file.
    FileSystem::ProjDirectoryScope projectFolder(FileSystem::getDirectoryOf(located.c_str()).c_str());
    // A caller that names the material by its path gets the located path, so the name matches the
    // file that was read.
    const char* materialName = name && std::strcmp(name, path) == 0 ? located.c_str() : name;
    // projectFolder is still in scope during this call, which is what makes relative paths resolve
    // beside the file.
    return create(materialName, text.c_str(), storeIt, false);
}

std::vector<SmartReference<Material>> MaterialSet::createFromMtl(const char* path, bool uniqueNames, bool storeIt)
{
    return MtlMaterialText::createFromMtl(*this, path, uniqueNames, storeIt);
}

Material* MaterialSet::get(const char* name) const
{
    if (!name || !*name)
        return nullptr;
    // find() and not operator[], which would add a null entry for an unknown name.
    auto found = mMaterials.find(name);
    return found == mMaterials.end() ? nullptr : found->second.get();
}

void MaterialSet::store(const char* name, const SmartReference<Material>& material)
{
    // An empty key could never be looked up again (get("") is null).
    if (!name || !*name || !material)
        return;
    // Key and name are set together here. An entry the material already had under another key
    // stays, which is why rename() erases it first.
    material->name = name;
    mMaterials[name] = material;
}

bool MaterialSet::isCached(const Material* material) const
{
    return material && mMaterials.count(material->name) != 0;
}

bool MaterialSet::remove(const char* name)
{
    return name && mMaterials.erase(name) != 0;
}

// Compares pointers, so it finds the entry even when the material's name no longer matches its
// key. Erasing may release the last reference: after true, the pointer is good only if the caller
// holds its own.
bool MaterialSet::remove(const Material* material)
{
    if (!material)
        return false;
    for (auto entry = mMaterials.begin(); entry != mMaterials.end(); ++entry)
        if (entry->second.get() == material) {
            // The erased iterator is no longer valid, so the loop must end here.
            mMaterials.erase(entry);
            return true;
        }
    return false;
}

void MaterialSet::clearCache() { mMaterials.clear(); }

void MaterialSet::cleanCache()
{
    // Suppose "A" is held only by "B" and the set. The first walk passes "A" with a count of 2 and
    // evicts "B"; if that releases "A", the second walk finds it at 1, and a third evicts nothing
    // and ends the loop.
    bool evicted = true;
    while (evicted && !mMaterials.empty()) {
        evicted = false;
        for (auto entry = mMaterials.begin(); entry != mMaterials.end();) {
            // Taken before the erase, which invalidates only the erased entry's iterator.
            auto next = std::next(entry);
            if (!entry->second || entry->second->refCount <= 1) {
                // Logged before the erase, because the key is destroyed with the entry.
                Log::info("evicting material: %s", entry->first.c_str());
                mMaterials.erase(entry);
                evicted = true;
            }
            entry = next;
        }
    }
}

void MaterialSet::rename(Material* material, const char* newName)
{
    if (!material || material->name.empty())
        return;
    auto entry = mMaterials.find(material->name);
    if (entry == mMaterials.end())
        return;
    // The entry may hold the only reference: keep the material alive across the move.
    SmartReference<Material> held(entry->second);
    mMaterials.erase(entry);
    // With an empty newName store() returns at once: the material is out of the set but keeps its
    // old name.
    store(newName, held);
}

void MaterialSet::iterate(const Function<void(Material*)>& visit) const
{
    // visit must not remove the entry it is given, since the loop still has to step on from it.
    for (const auto& [name, material] : mMaterials)
        visit(material.get());
}

namespace {
// One position in a material set's map, owned by the caller of the cursor walk.
class MaterialSetCursor : public SmartReferenceObject {
public:
    explicit MaterialSetCursor(std::map<std::string, SmartReference<Material>>::const_iterator at) : mAt(at) {}
    // The entry the next call will return, not the one returned last.
    std::map<std::string, SmartReference<Material>>::const_iterator mAt;
};
}  // namespace

Material* MaterialSet::iterate(SmartReference<SmartReferenceObject>& cursor, const char** name) const
{
    if (!cursor)
        cursor = SmartReference<SmartReferenceObject>(new MaterialSetCursor(mMaterials.begin()));
    // Unchecked cast: a cursor that is not empty must come from an earlier call on this same set.
    auto* at = static_cast<MaterialSetCursor*>(cursor.get());
    // The cursor is not moved at the end, so later calls return null too.
    if (at->mAt == mMaterials.end())
        return nullptr;
    Material* material = at->mAt->second.get();
    if (name)
        *name = at->mAt->first.c_str();
    // Stepping on does not affect name, which points to the key inside the map entry.
    ++at->mAt;
    return material;
}

// ---------------------------------------------------------------- layer blend modes

const char* const sBlendModeNames[kLayerBlendCount] = {
    "Standard", "Normal",      "Add",         "Normal Detail", "Replace",      "Multiply",
    "Overlay",  "Screen",      "Lighten",     "Darken",        "Color Dodge",  "Color Burn",
    "Linear Burn", "Fade Replace", "Pass-Thru", "Direction",  "Direction Detail"};

const char* getLayerBlendName(uint32_t mode) { return mode < kLayerBlendCount ? sBlendModeNames[mode] : ""; }

// The result for an unknown name, 17, is one that getLayerBlendName() turns into "".
uint32_t getLayerBlendFromName(const char* name)
{
    if (!name)
        return kLayerBlendCount;
    for (uint32_t mode = 0; mode < kLayerBlendCount; ++mode)
        if (std::strcmp(sBlendModeNames[mode], name) == 0)
            return mode;
    return kLayerBlendCount;
}

// Each default is among the modes getValidLayerBlends() allows for the same channel.
uint32_t getDefaultLayerBlend(uint32_t channel)
{
    return channel == 1 ? 1 : channel == 16 ? 15 : 0;
}

uint32_t getValidLayerBlends(uint32_t channel)
{
    // Turns mode numbers into a mask: {1, 3, 4, 13, 14} gives 2 + 8 + 16 + 8192 + 16384 = 0x601A.
    auto bits = [](std::initializer_list<uint32_t> modes) {
        uint32_t mask = 0;
        for (uint32_t m : modes)
            mask |= 1u << m;
        return mask;
    };
    if (channel == 1)
        return bits({1, 3, 4, 13, 14});
    if (channel == 16)
        return bits({4, 13, 14, 15, 16});
    // The second part sets bits 17 to 31, so the result is 0xFFFE7FF5. The two channels above
    // leave those bits clear, so test only bits 0 to 16 and do not compare or count whole masks.
    return bits({0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) | ~((1u << kLayerBlendCount) - 1);
}

}  // namespace qorv
