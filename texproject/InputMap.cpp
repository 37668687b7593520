/*
 * Keeps one input map slot of a project: a descriptor text names image files, jobs read them on
 * the queue, and the results become a texture set with textures by tile. loadResource turns the
 * stored key into jobs and submits them, loadNow waits for them and turns them into results, and
 * updateResourceSet builds or keeps the textures from those results. The results hold on to their
 * images, so a change of resolution rebuilds textures without reading files. The key is derived
 * again from the set whenever a set is installed. Jobs must be finished before their list is
 * dropped, which assignment and the destructor see to.
 */
#include "texproject/InputMap.h"

#include "core/FileSystem.h"
#include "core/JobQueue.h"
#include "core/Log.h"
#include "core/StringParse.h"
#include "geometry/ProjectVRAMDetails.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/ResourceLocator.h"
#include "image/texture/TextureTileUtils.h"
#include "texproject/InputMapLoader.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

namespace qorv {

namespace {

// One kind of input map. category indexes kInputCategoryNames; the 5 in the last row lies past its
// five names, and getInputCategoryName gives an empty text for it.
struct InputMapKindRow {
    const char* name;
    const char* define;
    const char* shortName;
    uint32_t category;
};

// The getters index this table with the id itself, so the rows must stay in id order, with the row
// for INPUT_MAP_MAX_ENUM last. Row 0, "AO", has category 2, which reads "Advanced".
constexpr InputMapKindRow kInputMapKindRows[31] = {
    {"AO", "INPUT_AO", "ao", 2},
    {"Curvature", "INPUT_CURVATURE", "curv", 0},
    {"Normal", "INPUT_NORMAL", "normal", 0},
    {"Normal Object", "INPUT_NORMAL_OBJECT", "normobj", 0},
    {"Thickness", "INPUT_THICKNESS", "thick", 2},
    {"Generic", "INPUT_GENERIC", "generic", 4},
    {"Albedo", "INPUT_ALBEDO", "albedo", 3},
    {"Gloss", "INPUT_GLOSS", "gloss", 3},
    {"Roughness", "INPUT_ROUGHNESS", "rough", 3},
    {"Metalness", "INPUT_METALNESS", "metal", 3},
    {"Specular", "INPUT_SPECULAR", "specular", 3},
    {"Transparency", "INPUT_TRANSPARENCY", "transpar", 3},
    {"Emissive", "INPUT_EMISSIVE", "emissive", 3},
    {"Height", "INPUT_HEIGHT", "height", 3},
    {"Cavity", "INPUT_CAVITY", "cavity", 2},
    {"Material ID", "INPUT_MATERIAL_ID", "matid", 1},
    {"Object ID", "INPUT_OBJECT_ID", "objid", 1},
    {"UV Island", "INPUT_UV_ISLAND", "uvisland", 1},
    {"Group ID", "INPUT_GROUP_ID", "groupid", 1},
    {"Invalid Input Enum", "INPUT_ALBEDO_METAL_DEPRECATED", "albmetdp", 4},
    {"Bump", "INPUT_BUMP", "bump", 3},
    {"Fuzz", "INPUT_FUZZ", "fuzz", 2},
    {"Transmission Mask", "INPUT_TRANSMISSION_MASK", "transmsk", 2},
    {"Sheen", "INPUT_SHEEN", "sheen", 2},
    {"Sheen Roughness", "INPUT_SHEEN_ROUGHNESS", "sheenrgh", 2},
    {"Anisotropic Dir.", "INPUT_ANISO_DIR", "anisodir", 2},
    {"Custom", "INPUT_CUSTOM", "custom", 2},
    {"Refraction Depth", "INPUT_REFRACTION_DEPTH", "refdepth", 2},
    {"Glint", "INPUT_GLINT", "glint", 2},
    {"Glint Roughness", "INPUT_GLINT_ROUGHNESS", "glrough", 2},
    {"Invalid Input Enum", "INPUT_MAP_MAX_ENUM", "maxenum", 5},
};

constexpr const char* kInputCategoryNames[5] = {"Baked", "IDs", "Advanced", "Standard", "Hidden"};

// "/a/b/c.png" -> "/a/b" and "c.png".
void splitInputMapPath(const std::string& path, std::string& folder, std::string& name)
{
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Null means no project or no such tile. loadResource skips files of such tiles, while
// updateResourceSet warns and falls back to a 1 x 1 target.
const PaintingTile* findInputMapPaintingTile(const LayerProject* project, const UDIMTile& tile)
{
    if (!project)
        return nullptr;
    for (const PaintingTile& painting : project->getPaintingTiles())
        if (painting.tile == tile)
            return &painting;
    return nullptr;
}

int32_t inputMapTileMode(const LayerProject* project)
{
    return project ? project->options.tmode : LayerProject::kTileModeSingle;
}

// The next word of a descriptor from `position` (spaces, tabs and line ends skip);
// empty at the end. `position` moves past it.
const std::string& readInputMapDescWord(const std::string& text, size_t& position, std::string& word)
{
    // The cast matters: isspace is undefined for negative char values, which the bytes of a
    // non-ASCII path can be.
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
        ++position;
    const size_t begin = position;
    while (position < text.size() && !std::isspace(static_cast<unsigned char>(text[position])))
        ++position;
    word.assign(text, begin, position - begin);
    return word;
}

// One FNV step, multiplying before the xor and wrapping at 64 bits. Swapping the two would give
// other hashes for the same state.
uint64_t inputMapFnvByte(uint64_t hash, uint8_t byte)
{
    return (hash * 0x100000001b3ull) ^ byte;
}

}  // namespace

const char* getInputMapName(uint32_t id)
{
    return id < INPUT_MAP_MAX_ENUM ? kInputMapKindRows[id].name : "Invalid Input Enum";
}

const char* getInputMapDefineName(uint32_t id)
{
    return id <= INPUT_MAP_MAX_ENUM ? kInputMapKindRows[id].define : "";
}

const char* getInputMapShortName(uint32_t id)
{
    return id <= INPUT_MAP_MAX_ENUM ? kInputMapKindRows[id].shortName : "";
}

uint32_t getInputMapCategory(uint32_t id)
{
    return id < INPUT_MAP_MAX_ENUM ? kInputMapKindRows[id].category : 5;
}

const char* getInputCategoryName(uint32_t category)
{
    return category < 5 ? kInputCategoryNames[category] : "";
}

// ---- Jobs and results ----

void InputMapLoadJob::execute()
{
    // A reused image is already in place, put there by loadResource before the submit, and its
    // file is not read again.
    if (image || path.empty())
        return;
    image = ImageLoader::readFile(path.c_str(), true);
    // Files that bring their own mip levels keep them; the others get a chain made with the
    // descriptor's sRGB setting.
    if (image && image->getMipCount() <= 1)
        ImageEditor::generateMipmaps(image.get(), desc.sRGB);
}

// Takes over a finished job's image and settings. The UDIM comes from the descriptor first, then
// from the file name, then, in single tile mode, from the default 1001. In the other modes it may
// stay 0, which tileOfUDIM maps to tile 0,0. The result starts dirty so that updateResourceSet
// builds its texture.
InputMapLoadJobResult InputMapLoadJobResult::fromJob(const InputMapLoadJob& job, const InputMap& slot)
{
    InputMapLoadJobResult result;
    result.udim = job.udim;
    if (result.udim == 0) {
        std::string folder, name;
        splitInputMapPath(job.path, folder, name);
        result.udim = TextureTileUtils::getTileFromFilename(name.c_str());
    }
    if (result.udim == 0 && inputMapTileMode(slot.project) == LayerProject::kTileModeSingle)
        result.udim = 1001;
    result.path = job.path;
    result.desc = job.desc;
    result.flags = job.flags;
    result.image = job.image;
    result.modificationTime = TextureResource::fileModificationTime(job.path.c_str());
    result.dirty = true;
    return result;
}

// Creates the texture without an image in the working format and size, then has the loader fill
// it. The texture is named after the file path, which updateResourceSet compares with the
// texture's key to recognise the same file on a reload. Null when the texture could not be
// created.
SmartReference<TextureResource> InputMapLoadJobResult::createTextureResource(const rux::TextureDesc& working) const
{
    SmartReference<TextureResource> texture = TextureResource::create(working, SmartReference<Image>(), 0, 1001);
    if (!texture)
        return texture;
    InputMapLoader::load(*texture, working, image, flags, udim);
    Resource::rename(texture.get(), path.c_str());
    texture->setTile(udim);
    texture->updateModificationDate();
    return texture;
}

// ---- Sizing ----

std::pair<uint32_t, uint32_t> InputMapSizing::tileTarget(uint32_t imageWidth, uint32_t imageHeight, uint32_t lod,
                                                         uint32_t tileWidth, uint32_t tileHeight)
{
    // The LOD shrinks the image first, then both sides halve together while both exceed the tile.
    // A 4096 x 4096 image at LOD 1 for a 1024 x 1024 tile starts at 2048 and ends at 1024; a 4096
    // x 1024 image at LOD 0 stays as it is, since its height is not above the tile's.
    uint32_t w = std::max(1u, imageWidth >> lod);
    uint32_t h = std::max(1u, imageHeight >> lod);
    while (w > tileWidth && h > tileHeight) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return {w, h};
}

std::pair<uint32_t, uint32_t> InputMapSizing::fit(uint32_t targetWidth, uint32_t targetHeight, uint32_t imageWidth,
                                                  uint32_t imageHeight)
{
    // The answer is a size from the image's own halving chain, the first where either side meets
    // the target. For a 1024 x 1024 target a 4096 x 2048 image gives 2048 x 1024, so one side may
    // stay above the target.
    if (targetWidth == imageWidth && targetHeight == imageHeight)
        return {targetWidth, targetHeight};
    if (targetWidth > imageWidth && targetHeight > imageHeight)
        return {imageWidth, imageHeight};
    uint32_t d = imageWidth, e = imageHeight;
    while (d > targetWidth || e > targetHeight) {
        // Both at 1 cannot shrink further: the target was passed by.
        if (d == 1 && e == 1)
            break;
        d = std::max(1u, d / 2);
        e = std::max(1u, e / 2);
        if (d == targetWidth || e == targetHeight)
            return {d, e};
    }
    // No step met a target side, so the image keeps its full size: 4096 x 4096 for a 1000 x 1000
    // target steps over it from 1024 to 512 and comes back as 4096 x 4096.
    return {imageWidth, imageHeight};
}

// ---- Slot ----

InputMap::InputMap(const InputMap& other)
    : shown(other.shown),
      enabled(other.enabled),
      leftHanded(other.leftHanded),
      id(other.id),
      project(other.project),
      textureSet(other.textureSet),
      resourceKey(other.resourceKey),
      generatedHash(other.generatedHash),
      intermediateHash(other.intermediateHash),
      supplied(other.supplied),
      syncAttachments(other.syncAttachments)
{
}

// Copies the key and shares the texture set, but takes no jobs or results from the other slot.
// This slot's own jobs are waited for first, as their references must not be dropped while the
// queue works on them.
InputMap& InputMap::operator=(const InputMap& other)
{
    if (this == &other)
        return *this;
    waitForJobs();
    shown = other.shown;
    enabled = other.enabled;
    leftHanded = other.leftHanded;
    id = other.id;
    project = other.project;
    textureSet = other.textureSet;
    resourceKey = other.resourceKey;
    generatedHash = other.generatedHash;
    intermediateHash = other.intermediateHash;
    supplied = other.supplied;
    syncAttachments = other.syncAttachments;
    loadJobs.clear();
    loadResults.clear();
    return *this;
}

InputMap::~InputMap()
{
    waitForJobs();
}

// Unlike plain assignment this also shares the jobs and results, so the copy can finish a load the
// other slot began. The lists are copied after the assignment, which clears them.
void InputMap::copyAll(const InputMap& other)
{
    if (this == &other)
        return;
    // Jobs in flight are shared: the other slot's must be finished before two slots
    // hold counts on them.
    const_cast<InputMap&>(other).waitForJobs();
    *this = other;
    loadJobs = other.loadJobs;
    loadResults = other.loadResults;
}

void InputMap::waitForJobs()
{
    // Reference counts of jobs change only outside the queue's hands: wait first.
    for (SmartReference<InputMapLoadJob>& job : loadJobs)
        if (job)
            JobQueue::Main.wait(job.get());
}

UDIMTile InputMap::tileOfUDIM(uint32_t udim)
{
    // Numbers below 1001 would wrap in the unsigned subtraction, so they go to the first tile.
    // From 1001 up there are ten tiles to a row: 1012 leaves 11, which is u 1 and v 1.
    if (udim < 1001)
        return UDIMTile{0, 0};
    return UDIMTile{int32_t((udim - 1001) % 10), int32_t((udim - 1001) / 10)};
}

// ---- Descriptors ----

SmartReference<InputMapLoadJob> InputMap::jobFromFile(const char* path, const rux::TextureDesc& desc, uint32_t flags)
{
    // The job is only prepared here; loadResource submits it. A missing path or file gives a null
    // job, which callers must test for.
    if (!path || !FileSystem::fileExists(path))
        return SmartReference<InputMapLoadJob>();
    SmartReference<InputMapLoadJob> job(new InputMapLoadJob());
    job->path = path;
    job->desc = desc;
    job->flags = flags;
    return job;
}

SmartReference<InputMapLoadJob> InputMap::jobFromDesc(const char* text, rux::TextureDesc desc, uint32_t flags,
                                                      bool visible)
{
    (void)visible;
    if (!text || !TextureResource::fromStringDesc(text, desc, flags, true))
        return SmartReference<InputMapLoadJob>();
    SmartReference<InputMapLoadJob> job(new InputMapLoadJob());
    job->desc = desc;
    job->flags = flags;
    StringParse parse(text);
    std::string word;
    parse.readWord(word);
    // Without the tag the whole text is first tried as a path; the word loop below gets its turn
    // when no such file exists.
    if (word != "@Tex") {
        const std::string absolute = FileSystem::makeAbsolutePath(text);
        if (FileSystem::fileExists(absolute.c_str())) {
            job->path = absolute;
            Log::warn("Parsing legacy input map string without @Tex tags '%s'\n", text);
            return job;
        }
    }
    std::string relative, full;
    while (job->path.empty() && parse.readWord(word)) {
        if (word == "file") {
            parse.readQuotedString(relative);
        } else if (word == "path") {
            parse.readWord(relative);
        } else if (word == "fileFull") {
            parse.readQuotedString(full);
        } else if (word == "udim") {
            std::string number;
            parse.readWord(number);
            // strtoul gives 0 for text that is no number, and 0 stands for an unknown tile, which
            // fromJob then looks up in the file name.
            job->udim = uint32_t(std::strtoul(number.c_str(), nullptr, 10));
        } else if (word == "@EndTex") {
            // The path is settled only at the end tag, when the candidates are known. The relative
            // path wins, then the full path, then a search by the resource locator, each only if
            // the file exists.
            const std::string absolute = relative.empty() ? std::string() : FileSystem::makeAbsolutePath(relative.c_str());
            std::string located;
            if (!absolute.empty() && FileSystem::fileExists(absolute.c_str()))
                job->path = absolute;
            else if (!full.empty() && FileSystem::fileExists(full.c_str()))
                job->path = full;
            else if (!relative.empty() &&
                     ResourceLocator::locateRelative(relative.c_str(), located, true, true,
                                                     ResourceLocator::kImageFileTypes) == ResourceLocator::Located &&
                     FileSystem::fileExists(located.c_str()))
                job->path = located;
        }
    }
    if (job->path.empty()) {
        // A legacy path names no relative file: the text itself says what was missing.
        Log::error("Input map file '%s' not found", relative.empty() ? text : relative.c_str());
        return SmartReference<InputMapLoadJob>();
    }
    return job;
}

InputMapJobList InputMap::loadPatternDesc(const std::string& pattern, const rux::TextureDesc& desc, uint32_t flags)
{
    InputMapJobList jobs;
    for (const std::string& path : TextureResourceSet::patternFiles(pattern))
        if (SmartReference<InputMapLoadJob> job = jobFromFile(path.c_str(), desc, flags))
            jobs.push_back(job);
    return jobs;
}

// Turns a descriptor into jobs without submitting them. It takes a single texture on the first
// line, a "@TexSet" with "@Tex" entries, or a "@Pattern" block inside the set that names files by
// pattern. The single form may put a null job in the list, which loadResource removes.
InputMapJobList InputMap::jobsFromStringDesc(const char* text, rux::TextureDesc desc, uint32_t flags, bool visible)
{
    InputMapJobList jobs;
    if (!text)
        return jobs;
    const std::string all(text);
    std::string line, word;
    {
        StringParse parse(text);
        parse.readLine(line);
    }
    size_t position = 0;
    if (readInputMapDescWord(all, position, word) != "@TexSet") {
        jobs.push_back(jobFromDesc(line.c_str(), desc, flags, visible));
        return jobs;
    }
    while (!readInputMapDescWord(all, position, word).empty() && word != "@EndTexSet") {
        if (word == "@Tex") {
            // The entry runs from its "@Tex" to the next "@EndTex" inclusive.
            const size_t begin = position - word.size();
            const size_t endTag = all.find("@EndTex", position);
            // The 7 is the length of "@EndTex"; an entry without its end tag takes the rest of the
            // text.
            position = endTag == std::string::npos ? all.size() : endTag + 7;
            const std::string part = all.substr(begin, position - begin);
            SmartReference<InputMapLoadJob> job = jobFromDesc(part.c_str(), desc, flags, visible);
            if (!job)
                continue;
            bool replaced = false;
            // Entries with UDIM 0 are not compared, so several can stand side by side. For a known
            // tile the later entry takes the earlier one's place in the list, which keeps one job
            // per tile.
            if (job->udim != 0) {
                for (SmartReference<InputMapLoadJob>& earlier : jobs) {
                    if (earlier->udim == job->udim) {
                        Log::warn("InputMap: several textures share the same UDIM Index %i, auto-fixing.",
                                  int(job->udim));
                        earlier = job;
                        replaced = true;
                        break;
                    }
                }
            }
            if (!replaced)
                jobs.push_back(job);
        } else if (word == "@Pattern") {
            StringParse parse(all.substr(position));
            std::string pattern, patternAbs;
            uint32_t patternFlags = flags;
            // Options read here are for the pattern's files. The value after "visible" is read and
            // dropped, and a negative answer from readOption ends the reading.
            while (parse.readWord(word) && word != "@EndPattern") {
                if (word == "pattern")
                    parse.readQuotedString(pattern);
                else if (word == "patternAbs")
                    parse.readQuotedString(patternAbs);
                else if (word == "visible")
                    parse.readWord(word);
                else if (TextureResource::readOption(word, parse, desc, patternFlags, true) < 0)
                    break;
            }
            InputMapJobList found;
            // The callback answers true once a key has brought files. The pattern's jobs are then
            // the whole answer, without the entries listed before it.
            TextureResourceSet::loadPatternFallbacks(pattern, patternAbs, [&](const std::string& key) {
                found = loadPatternDesc(key, desc, patternFlags);
                return !found.empty();
            });
            return found;
        }
    }
    if (!jobs.empty())
        return jobs;
    // No entry gave a job, so the whole text is tried once more as a single descriptor. An empty
    // list means that failed too.
    if (SmartReference<InputMapLoadJob> job = jobFromDesc(text, desc, flags, visible))
        jobs.push_back(job);
    return jobs;
}

InputMapJobList InputMap::jobsFromStringDesc() const
{
    return jobsFromStringDesc(resourceKey.descriptor.c_str(), rux::TextureDesc(), resourceKey.flags | 4u, true);
}

// ---- Loading ----

void InputMap::loadResource(bool reuse)
{
    if (textureSet || !loadJobs.empty() || resourceKey.path.empty())
        return;
    InputMapJobList jobs = jobsFromStringDesc();
    // The loops below dereference each job, so null ones must go first.
    jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [](const auto& job) { return !job; }), jobs.end());
    if (inputMapTileMode(project) == LayerProject::kTileModeUDIM) {
        // Tiles of the same file set that the stored descriptor does not list yet.
        std::set<std::string> known;
        for (const SmartReference<InputMapLoadJob>& job : jobs)
            known.insert(job->path);
        std::string folder, name;
        splitInputMapPath(resourceKey.path, folder, name);
        int position = -1;
        if (TextureTileUtils::findTileIdPosition(name.c_str(), position) == TextureTileUtils::TILE_ID_FOUND) {
            std::vector<std::string> listed;
            FileSystem::listDirectory(listed, folder.c_str(), FileType::ANY);
            for (const std::string& path : listed) {
                if (known.count(path))
                    continue;
                std::string listedFolder, listedName;
                splitInputMapPath(path, listedFolder, listedName);
                if (!TextureTileUtils::fileMatchesPattern(listedName.c_str(), name.c_str(), position))
                    continue;
                const uint32_t udim = TextureTileUtils::getTileFromFilename(listedName.c_str());
                // Files without a tile number, or for a tile the project does not paint, are
                // skipped: 1002 needs a painting tile at 1,0.
                if (udim == 0 || !findInputMapPaintingTile(project, tileOfUDIM(udim)))
                    continue;
                known.insert(path);
                if (SmartReference<InputMapLoadJob> job = jobFromFile(path.c_str(), rux::TextureDesc(),
                                                                      resourceKey.flags)) {
                    job->udim = udim;
                    jobs.push_back(job);
                }
            }
        }
    }
    loadJobs = std::move(jobs);
    if (reuse) {
        // Images pair with jobs by position, so reuse counts on the jobs coming in the order of
        // the last results; jobs beyond them read their files. The images are set before the
        // submit because execute looks at them on the queue.
        for (size_t i = 0; i < loadJobs.size() && i < loadResults.size(); ++i)
            loadJobs[i]->image = loadResults[i].image;
        loadResults.clear();
    }
    for (SmartReference<InputMapLoadJob>& job : loadJobs)
        JobQueue::Main.submit(job);
}

// Finishes a load, blocking until the slot's jobs are done. The textures go into target when it
// holds a set, otherwise into a new one. Without jobs, results kept from before, such as those
// shared by copyAll, are used.
void InputMap::loadNow(SmartReference<TextureResourceSet>& target)
{
    if (textureSet)
        return;
    if (!loadJobs.empty()) {
        loadResults.clear();
        for (SmartReference<InputMapLoadJob>& job : loadJobs) {
            if (!job)
                continue;
            JobQueue::Main.wait(job.get());
            loadResults.push_back(InputMapLoadJobResult::fromJob(*job, *this));
        }
        loadJobs.clear();
    } else if (resourceKey.path.empty()) {
        return;
    }
    if ((!resourceKey.path.empty() || !shown) && !loadResults.empty()) {
        SmartReference<TextureResourceSet> set = target ? target : TextureResourceSet::create();
        // The set must be filled before it is installed, since _constSetMap derives the key from
        // its first texture.
        updateResourceSet(set.get(), false);
        _constSetMap(set);
    } else {
        Log::error("failed to load InputMap resource %s, input lost!", resourceKey.path.c_str());
    }
}

void InputMap::loadJustInTime()
{
    if (!textureSet && (!loadJobs.empty() || !resourceKey.path.empty())) {
        SmartReference<TextureResourceSet> none;
        loadNow(none);
    }
}

// Brings the set in line with the results. Clean results keep the texture they have; dirty ones
// get a new one unless file, description, flags and tile come out unchanged. forceRecreation makes
// new ones for those as well.
void InputMap::updateResourceSet(TextureResourceSet* set, bool forceRecreation)
{
    if ((resourceKey.path.empty() && shown) || !set || loadResults.empty())
        return;
    const int32_t mode = inputMapTileMode(project);
    const uint32_t lod = project ? project->options.getViewportLOD() : 0;
    TextureResourceSet::TextureList textures;
    for (InputMapLoadJobResult& result : loadResults) {
        const UDIMTile tile = tileOfUDIM(result.udim);
        TextureResource* existing = set->at(tile);
        if (!result.dirty) {
            if (existing)
                textures.emplace_back(existing);
            continue;
        }
        result.dirty = false;
        rux::TextureDesc working = result.desc;
        const bool sameFile = existing && existing->getKey() && result.path == existing->getKey();
        if (sameFile) {
            // The user's texture settings survive a reload.
            result.flags = existing->getFlags();
            working = existing->getDesc();
        }
        const uint32_t imageWidth = result.image ? result.image->getWidth() : 1;
        const uint32_t imageHeight = result.image ? result.image->getHeight() : 1;
        working.width = uint16_t(imageWidth);
        working.height = uint16_t(imageHeight);
        working.mipLevels = 1;
        // The target stays 1 x 1 in single mode without a project, or when the tile is gone. fit
        // then halves until one side reaches 1, so a 1024 x 512 image becomes 2 x 1.
        std::pair<uint32_t, uint32_t> target{1, 1};
        if (mode == LayerProject::kTileModeMultipleSets || mode == LayerProject::kTileModeUDIM) {
            if (const PaintingTile* painting = findInputMapPaintingTile(project, tile))
                target = InputMapSizing::tileTarget(imageWidth, imageHeight, lod, painting->width, painting->height);
            else
                Log::warn("Project missing UDIM tile <%i,%i> for job result '%s'\n\tWas a tile removed during async "
                          "load?",
                          tile.u, tile.v, result.path.c_str());
        } else if (mode == LayerProject::kTileModeSingle && project) {
            target = {std::max(1u, project->options.width >> lod), std::max(1u, project->options.height >> lod)};
        }
        const std::pair<uint32_t, uint32_t> size = InputMapSizing::fit(target.first, target.second, imageWidth,
                                                                        imageHeight);
        working.width = uint16_t(size.first);
        working.height = uint16_t(size.second);
        if (existing && !forceRecreation && sameFile && existing->getDesc() == working &&
            existing->getFlags() == result.flags && existing->getTile() == result.udim) {
            textures.emplace_back(existing);
            continue;
        }
        if (SmartReference<TextureResource> made = result.createTextureResource(working))
            textures.push_back(made);
    }
    set->setEntries(textures);
    // In UDIM mode the set is named after the file pattern, and initResourceKey takes that name as
    // the path. In the other modes the key is cleared, so the path comes from the first texture's
    // name.
    if (mode == LayerProject::kTileModeUDIM) {
        std::string folder, name;
        splitInputMapPath(resourceKey.path, folder, name);
        int position = -1;
        if (TextureTileUtils::findTileIdPosition(name.c_str(), position) == TextureTileUtils::TILE_ID_FOUND)
            Resource::rename(set, TextureTileUtils::buildSetKey(folder.c_str(), name.c_str(), position).c_str());
        else
            Resource::rename(set, resourceKey.path.c_str());
    } else {
        set->clearKey();
    }
}

// Works from the images kept in the results, with no file read. The marks are needed because
// updateResourceSet computes no size for clean results; tiles whose size comes out the same keep
// their texture. Without a set the marks stay for a later loadNow.
void InputMap::onResolutionChanged()
{
    for (InputMapLoadJobResult& result : loadResults)
        result.dirty = true;
    updateResourceSet(textureSet.get(), false);
}

void InputMap::replaceResourceSet(const SmartReference<TextureResourceSet>& set, LayerProject* owner, bool reuse)
{
    // loadResource does nothing while a set is installed, so the old one must go first. Passing a
    // null or empty set therefore just clears the map.
    clearMap();
    if (!set || set->getEntries().empty())
        return;
    project = owner;
    initResourceKey(set);
    loadResource(reuse);
    SmartReference<TextureResourceSet> target = set;
    loadNow(target);
    // Textures the program made (a bake, a pasted tile) have no file to load from:
    // the set itself is the map, where reloading alone would leave the slot empty.
    if (!textureSet)
        _constSetMap(set);
    // Without a file the set is the caller's map; textures the program marks as made
    // automatically stay the project's own.
    const TextureResource* first = textureSet ? textureSet->firstValidOrDefault(nullptr) : nullptr;
    static uint64_t given = 0;
    // The counter is shared by all slots, so each supplied map gets its own number, which
    // getTileHash mixes in; 0 means not supplied.
    supplied = first && resourceKey.path.empty() && !(first->getFlags() & 0x40u) ? ++given : 0;
}

void InputMap::_constSetMap(const SmartReference<TextureResourceSet>& set)
{
    textureSet = set;
    initResourceKey(set);
}

// Drops the map and its key but leaves the slot's switches, project, jobs and results alone.
void InputMap::clearMap()
{
    textureSet = SmartReference<TextureResourceSet>();
    resourceKey.path.clear();
    resourceKey.descriptor.clear();
    resourceKey.flags = 0;
    resourceKey.setHash = kHashStart;
    supplied = 0;
    syncAttachments.clear();
}

// Changes the stored key alone: no texture is loaded and an installed set stays. A text that gives
// no job leaves the key as it was.
void InputMap::setTextureFromStringDesc(const char* text)
{
    if (!text)
        return;
    SmartReference<TextureLoadJob> job = TextureResource::jobFromDesc(text, rux::TextureDesc(), 4, true);
    if (!job)
        return;
    resourceKey.path = job->path;
    resourceKey.flags = job->flags;
    resourceKey.descriptor = text;
}

std::string InputMap::getStringDesc() const
{
    // With a set the text is written afresh from its textures; otherwise the stored text goes back
    // unchanged.
    if (textureSet && (!resourceKey.path.empty() || !shown)) {
        TextureResource* first = textureSet->firstValidOrDefault(nullptr);
        return textureSet->toStringDesc(0, first ? first->getDesc() : rux::TextureDesc(), resourceKey.flags, true);
    }
    return resourceKey.descriptor;
}

void InputMap::initResourceKey(const SmartReference<TextureResourceSet>& set)
{
    TextureResource* first = set ? set->firstValidOrDefault(nullptr) : nullptr;
    // Textures with this flag are the project's own; they get an empty key, so loadResource finds
    // no path to load from.
    if (!first || set->getEntries().empty() || (first->getFlags() & 0x40u)) {
        resourceKey = ResourceKey();
        return;
    }
    resourceKey.path = set->getKey() ? set->getKey() : first->getName();
    resourceKey.flags = first->getFlags();
    resourceKey.descriptor = set->toStringDesc(0, first->getDesc(), resourceKey.flags, true);
    resourceKey.setHash = set->getHash();
}

// ---- Reading ----

bool InputMap::valid(const UDIMTile& tile) const
{
    // A disabled slot has no valid tile even when its textures are loaded; getLoadedMap still
    // returns them.
    if (!enabled)
        return false;
    return (textureSet && textureSet->at(tile)) || syncAttachments.count(tile) != 0;
}

InputMapAttachment* InputMap::getSyncAttachment(const UDIMTile& tile) const
{
    const auto found = syncAttachments.find(tile);
    return found != syncAttachments.end() ? found->second.get() : nullptr;
}

TextureResource* InputMap::getValidTexture(const UDIMTile& tile) const
{
    // A tile valid through its sync attachment alone has no texture resource yet.
    return valid(tile) && textureSet ? textureSet->at(tile) : nullptr;
}

const rux::TextureDesc* InputMap::getValidDesc(const UDIMTile& tile) const
{
    TextureResource* texture = getValidTexture(tile);
    return texture ? &texture->getDesc() : nullptr;
}

TextureResource* InputMap::getLoadedMap(const UDIMTile& tile) const
{
    return textureSet ? textureSet->at(tile) : nullptr;
}

// Unlike the version with a tile, this ignores enabled and sync attachments and takes the first
// texture the set offers.
TextureResource* InputMap::getValidTexture() const
{
    return textureSet ? textureSet->firstValidOrDefault(nullptr) : nullptr;
}

const rux::TextureDesc* InputMap::getValidDesc() const
{
    TextureResource* texture = getValidTexture();
    return texture ? &texture->getDesc() : nullptr;
}

uint32_t InputMap::getValidFlags() const
{
    TextureResource* texture = getValidTexture();
    return texture ? texture->getFlags() : 0;
}

bool InputMap::hasFlag(uint32_t mask)
{
    // This may block on a pending load, where getValidFlags looks only at the set already
    // installed.
    loadJustInTime();
    TextureResource* texture = getValidTexture();
    return texture && (texture->getFlags() & mask) != 0;
}

void InputMap::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    if (!details || !textureSet)
        return;
    for (const SmartReference<TextureResource>& texture : textureSet->getEntries())
        if (texture)
            details->countTexture(&texture->getTexture(), ProjectVRAMDetails::kCategoryInputMaps, false);
}

uint64_t InputMap::getTileHash(const UDIMTile& tile) const
{
    // A generated map uses one hash for all its tiles, a loaded one the set's hash of this tile,
    // and a slot without a set the hash stored in its key.
    uint64_t content = resourceKey.setHash;
    if (textureSet)
        content = isGenerated() ? generatedHash : textureSet->getTileHash(tile);
    uint64_t hash = kHashStart;
    hash = inputMapFnvByte(hash, shown ? 1 : 0);
    hash = inputMapFnvByte(hash, enabled ? 1 : 0);
    hash = inputMapFnvByte(hash, leftHanded ? 1 : 0);
    // The bytes go in from the lowest up, by shifting, so the hash does not depend on the
    // machine's byte order.
    for (int i = 0; i < 8; ++i)
        hash = inputMapFnvByte(hash, uint8_t(content >> (8 * i)));
    // The number goes in only when it is set, so maps that were not supplied hash by their
    // switches and content alone.
    for (int i = 0; supplied != 0 && i < 8; ++i)
        hash = inputMapFnvByte(hash, uint8_t(supplied >> (8 * i)));
    return hash;
}

}  // namespace qorv
