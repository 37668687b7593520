#pragma once

// Input maps: textures a texture project takes from files (baked normals, curvature,
// ID maps, material textures) instead of painting them. A slot names its source by a
// texture descriptor; worker jobs read and mip the image files, and the main thread
// makes the textures later, at a size that suits the project's tiles. The decoded
// images stay in the slot so that a resolution change only re-uploads.

#include "core/Job.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/TextureDesc.h"
#include "texproject/InputMapAttachment.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qorv {

class LayerProject;
class ProjectVRAMDetails;
struct GradientTexels;

enum InputMapID : uint32_t {
    INPUT_AO = 0,
    INPUT_CURVATURE = 1,
    INPUT_NORMAL = 2,
    INPUT_NORMAL_OBJECT = 3,
    INPUT_HEIGHT = 13,
    INPUT_MATERIAL_ID = 15,
    INPUT_OBJECT_ID = 16,
    INPUT_UV_ISLAND = 17,
    INPUT_GROUP_ID = 18,
    INPUT_BUMP = 20,
    INPUT_MAP_MAX_ENUM = 30,  // the end marker, and the id of an empty slot
};

enum InputCategory : uint32_t {
    INPUT_CATEGORY_BAKED = 0,
    INPUT_CATEGORY_IDS = 1,
    INPUT_CATEGORY_ADVANCED = 2,
    INPUT_CATEGORY_STANDARD = 3,
    INPUT_CATEGORY_HIDDEN = 4,
};

// Display name; "Invalid Input Enum" above 29 (and for the deprecated 19).
const char* getInputMapName(uint32_t id);
// Shader define and short name, ids 0 to 30; "" beyond.
const char* getInputMapDefineName(uint32_t id);
const char* getInputMapShortName(uint32_t id);
// 5 above 29.
uint32_t getInputMapCategory(uint32_t id);
// "" above 4.
const char* getInputCategoryName(uint32_t category);

// Reads one image file and makes its mip chain on a worker of the job queue; touches
// nothing but itself.
class InputMapLoadJob : public Job {
public:
    std::string path;
    rux::TextureDesc desc;
    uint32_t flags = 0;
    SmartReference<Image> image;  // set by execute, or handed over from an earlier load
    uint32_t udim = 0;            // 0 when the descriptor names no tile
    void execute() override;
};

using InputMapJobList = std::vector<SmartReference<InputMapLoadJob>>;

class InputMap;

// A collected job: kept after the textures are made so that they can be remade.
struct InputMapLoadJobResult {
    uint32_t udim = 1001;
    std::string path;
    rux::TextureDesc desc;
    uint32_t flags = 0;
    SmartReference<Image> image;
    // Of the file when collected, in nanoseconds.
    int64_t modificationTime = 0;
    bool dirty = false;

    // The tile comes from the job, else from the file name, else 1001 in single-set
    // projects (0 stays otherwise).
    static InputMapLoadJobResult fromJob(const InputMapLoadJob& job, const InputMap& slot);
    // An unregistered texture loaded with the image at the working description.
    SmartReference<TextureResource> createTextureResource(const rux::TextureDesc& working) const;
};

// Texture sizes of step "making textures": the size wanted for an image of the given
// size, and the size made of an image for a wanted size.
struct InputMapSizing {
    // Tile modes 1 and 2: the image shifted by the viewport LOD, halved while both
    // exceed the tile. `tileFound` false gives 1 x 1.
    static std::pair<uint32_t, uint32_t> tileTarget(uint32_t imageWidth, uint32_t imageHeight, uint32_t lod,
                                                    uint32_t tileWidth, uint32_t tileHeight);
    // The image halved until one side meets the target; the image's size when the
    // target is larger on both sides or the halving passes it by.
    static std::pair<uint32_t, uint32_t> fit(uint32_t targetWidth, uint32_t targetHeight, uint32_t imageWidth,
                                             uint32_t imageHeight);
};

class InputMap {
public:
    static constexpr uint64_t kHashStart = 0xcbf29ce484222325ull;

    // The colours colour-selection effects found on one tile of an ID map.
    // `colors` are the map's region colours, `minor` the colours covering too few texels
    // to count as regions (red, green, blue; texel count in w); `analysedHash` the map's
    // tile hash they were found for (0: never analysed).
    struct InputMapColors {
        std::vector<vec4> colors;
        std::vector<vec4> selected;
        std::vector<vec4> minor;
        uint64_t analysedHash = 0;
        // The texels between the regions, with the two region colours of each: owned
        // and filled by the colour selection layer's analysis (a library above).
        std::shared_ptr<GradientTexels> borderTexels;
        // `all` empties the lists, keeping their capacity.
        void reset(bool all)
        {
            if (!all)
                return;
            colors.clear();
            selected.clear();
            minor.clear();
        }
    };

    struct ResourceKey {
        std::string path;  // main file or set key; empty for a generated map
        uint32_t flags = 0;
        std::string descriptor;
        uint64_t setHash = 0;
    };

    bool shown = false;
    bool enabled = false;
    bool leftHanded = false;
    uint32_t id = INPUT_MAP_MAX_ENUM;
    LayerProject* project = nullptr;
    InputMapJobList loadJobs;
    std::vector<InputMapLoadJobResult> loadResults;
    SmartReference<TextureResourceSet> textureSet;
    ResourceKey resourceKey;
    uint64_t generatedHash = kHashStart;
    uint64_t intermediateHash = kHashStart;
    // Not 0 when the set came from a caller (a script's texture, a bake, a pasted tile)
    // with no file behind it: it is the map itself, which the derived maps must neither
    // replace nor clear. The number is the set's own (one more for every set given), so
    // the tile hash changes with each new set: unnamed textures made in memory hash
    // alike when their sizes agree. Set by replaceResourceSet, 0 after clearMap.
    uint64_t supplied = 0;
    // Per tile, the result of the frame being recorded that the map reads as (a sync
    // point's map): passes reading the slot on that tile follow the pass writing it.
    // Filled while a layer fed by a sync point records its passes; clearMap empties it.
    std::map<UDIMTile, SmartReference<InputMapAttachment>> syncAttachments;

    InputMap() = default;
    // Pending jobs and kept results are not copied: a copy starts without them.
    InputMap(const InputMap& other);
    InputMap& operator=(const InputMap& other);
    // Waits for its pending jobs, which must not outlive the slot's caller.
    ~InputMap();
    // Everything, jobs and results too (the project's own slot assignment).
    void copyAll(const InputMap& other);

    // Builds and submits the descriptor's jobs (with the UDIM siblings on disk in UDIM
    // projects) unless the slot has a set, pending jobs or no path. `reuse` hands the
    // kept images to the new jobs by position.
    void loadResource(bool reuse);
    // Collects the jobs and makes the textures, into the target's set when it has one.
    void loadNow(SmartReference<TextureResourceSet>& target);
    void loadJustInTime();
    void updateResourceSet(TextureResourceSet* set, bool forceRecreation);
    void onResolutionChanged();
    void replaceResourceSet(const SmartReference<TextureResourceSet>& set, LayerProject* owner, bool reuse);
    void setMap(const SmartReference<TextureResourceSet>& set) { _constSetMap(set); }
    void _constSetMap(const SmartReference<TextureResourceSet>& set);
    // Back to empty; flags, id, jobs and results are kept.
    void clearMap();
    // Records a descriptor read from a file; nothing is loaded.
    void setTextureFromStringDesc(const char* text);
    std::string getStringDesc() const;
    void initResourceKey(const SmartReference<TextureResourceSet>& set);

    InputMapJobList jobsFromStringDesc() const;
    static InputMapJobList jobsFromStringDesc(const char* text, rux::TextureDesc desc, uint32_t flags, bool visible);
    static SmartReference<InputMapLoadJob> jobFromDesc(const char* text, rux::TextureDesc desc, uint32_t flags,
                                                       bool visible);
    // Null when the file does not exist.
    static SmartReference<InputMapLoadJob> jobFromFile(const char* path, const rux::TextureDesc& desc,
                                                       uint32_t flags);
    static InputMapJobList loadPatternDesc(const std::string& pattern, const rux::TextureDesc& desc,
                                           uint32_t flags);

    // Enabled, with a texture at the tile or a sync attachment for it.
    bool valid(const UDIMTile& tile) const;
    // The tile's sync attachment, or null.
    InputMapAttachment* getSyncAttachment(const UDIMTile& tile) const;
    TextureResource* getValidTexture(const UDIMTile& tile) const;
    const rux::TextureDesc* getValidDesc(const UDIMTile& tile) const;
    TextureResource* getLoadedMap(const UDIMTile& tile) const;
    TextureResource* getValidTexture() const;
    const rux::TextureDesc* getValidDesc() const;
    uint32_t getValidFlags() const;
    bool hasFlag(uint32_t mask);
    // Every texture of the set, under the input-map category.
    void collectVRAMDetails(ProjectVRAMDetails* details) const;
    // FNV-1 over shown, enabled, leftHanded, the content hash of the tile and a given
    // set's number.
    uint64_t getTileHash(const UDIMTile& tile) const;

    // A shown slot without a file holds the map the project derives from the normals,
    // unless a caller gave the set itself (`supplied`).
    bool isGenerated() const { return resourceKey.path.empty() && shown && supplied == 0; }
    bool hasTextureSet() const { return textureSet || !loadJobs.empty() || !resourceKey.path.empty(); }

    // The tile of a UDIM number; 0 is (0, 0).
    static UDIMTile tileOfUDIM(uint32_t udim);

private:
    void waitForJobs();
};

}  // namespace qorv
