#pragma once

// A scene's materials, by name. A material is made from its text form (a scene's "SMat"
// body, a ".lqmat" file, the user's template or the built-in default); a scene body
// that does not read as a material is kept verbatim on the material and written back
// unchanged.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "material/Material.h"

#include <map>
#include <string>
#include <vector>

namespace qorv {

struct FBXObject;

class MaterialSet {
public:
    MaterialSet() = default;
    MaterialSet(const MaterialSet&) = delete;
    MaterialSet& operator=(const MaterialSet&) = delete;

    // Reads "Template.lqmat" from the per-user folder into the template material; when
    // it cannot be opened the template becomes the built-in default again. True when
    // the file was read.
    static bool loadTemplateMaterial();
    // Where the template material file lives (empty without a home folder).
    static std::string getTemplateMaterialPath();
    // The definition new materials start from when none is given.
    static const std::string& getTemplateMaterial();
    // The built-in default material text (351 characters).
    static const char* getDefaultMaterial();

    // Scene bodies: the material of that name ("Default" for null or empty) when it
    // exists; otherwise a new one from `text` (the template when null), stored under
    // the name. A body that does not read is kept verbatim on the material.
    SmartReference<Material> create(const char* name = nullptr, const char* text = nullptr);
    // Importers: with `store` an existing material of the name is returned unchanged,
    // else a new one is read from `text` (null: the built-in default with
    // `useBuiltInDefault`, else the template) and stored under the name. Without
    // `store` the material is only named. Null when the text is no material; a null
    // name is "Default", an empty name is neither stored nor given.
    SmartReference<Material> create(const char* name, const char* text, bool store, bool useBuiltInDefault = false);
    // A material from a ".lqmat" file (the extension exactly so); texture paths inside
    // resolve next to the file. A name equal to the path names the material by the path.
    SmartReference<Material> createFromLQMat(const char* name, const char* path, bool store = true);
    // A material from a Valve material file ("vmt", or "vmat" by its extension); null
    // when the file cannot be read or its text is no material. With `store` it replaces
    // a material of the name in the set; without, it is only named.
    SmartReference<Material> createFromValve(const char* name, const char* path, bool store);
    // A material from an FBX surface material, named after it; texture paths are looked
    // for next to the FBX file too (`fbxFolder`, with its trailing slash). With `store`
    // a material of that name already in the set is returned instead.
    SmartReference<Material> createFromFBX(const FBXObject& material, const std::string& fbxFolder, bool store);
    // The materials of a Wavefront library in its order (empty when it cannot be read).
    // With `store` and without `uniqueNames` a name the set holds gives that material;
    // with both a taken name becomes "<name>2", "<name>3" ...
    std::vector<SmartReference<Material>> createFromMtl(const char* path, bool uniqueNames, bool store = true);
    // A material from a texture file and its suffix-named siblings, named after the
    // set when `name` is null.
    SmartReference<Material> createFromTextures(const char* name, const char* path, bool store);
    // Puts the suffix-named texture set a file belongs to into a material: each map
    // into its slot's subroutine and texture field. Without `replace` (and always for
    // optional maps) a field that already holds a texture keeps it.
    static void importSuffixedTextures(Material* material, const char* path, bool replace);

    // The material of that name, or null (also for a null or empty name). No reference
    // is added: callers that keep the material take their own.
    Material* get(const char* name) const;
    // Enters a material under `name` (replacing an entry of that name) and names it so.
    // A null material or a null or empty name changes nothing, the material's name
    // included.
    void store(const char* name, const SmartReference<Material>& material);
    // True when an entry is held under the material's current name (by name, not by
    // identity); false for null.
    bool isCached(const Material* material) const;
    // Erases the entry of that name; false when there is none.
    bool remove(const char* name);
    // Erases the first entry, in name order, that holds this very material; false when
    // none does.
    bool remove(const Material* material);
    // Empties the set.
    void clearCache();
    // Evicts every material only the set still holds (and null entries), logging
    // "evicting material: <name>" for each, and walks again while a walk evicted
    // something: releasing one material can release the last outside hold on another.
    void cleanCache();
    // Moves a registered material to `newName` (and names it so); an entry already
    // under `newName` is replaced. A null material, or one whose name is empty or not
    // registered, changes nothing. An empty `newName` drops the material from the set.
    // Callers that need unique names make them first.
    void rename(Material* material, const char* newName);
    // In name order (byte-wise: "B" before "a", "M10" before "M2").
    void iterate(const Function<void(Material*)>& visit) const;
    // Cursor walk in name order: the first call with an empty `cursor` starts at the
    // first entry; each call returns the next material (and its key in `name`, valid
    // while the entry exists) and null at the end, from then on. No entry may be added
    // or removed while a cursor is in use.
    Material* iterate(SmartReference<SmartReferenceObject>& cursor, const char** name = nullptr) const;
    size_t size() const { return mMaterials.size(); }

private:
    std::map<std::string, SmartReference<Material>> mMaterials;
};

// Texture-project layer blend modes: 0..16, 17 for none.
constexpr uint32_t kLayerBlendCount = 17;
extern const char* const sBlendModeNames[kLayerBlendCount];
// The display name of a mode, "" above 16.
const char* getLayerBlendName(uint32_t mode);
// The first mode whose name equals `name` exactly (case-sensitive), else 17.
uint32_t getLayerBlendFromName(const char* name);
// 1 for the normal channel (1), 15 for the anisotropic direction channel (16), else 0.
uint32_t getDefaultLayerBlend(uint32_t channel);
// Bit n set: mode n is valid for the channel. Bits 17..31 carry no mode.
uint32_t getValidLayerBlends(uint32_t channel);

}  // namespace qorv
