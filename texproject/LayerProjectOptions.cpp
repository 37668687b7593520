/*
 * Stores and loads a project's options, applies changed options to a live project, and switches
 * the selected project. Loading takes the options block first, which gives the number of tiles,
 * then one block per tile, and finally drops tiles that do not fit the layout. A change of options
 * is worked out by comparing old and new before the new ones are stored; affected material links
 * are removed before that point and restored after the channel textures are rebuilt. Selection
 * runs in a fixed order: the old project lets go, the others clean their caches, the new one
 * wakes, and then the listener is told.
 */
#include "texproject/LayerProject.h"

#include "material/MaterialLinker.h"

#include "app/Preferences.h"
#include "core/Hash.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/Stream.h"
#include "scene/StasisLocker.h"

#include <algorithm>
#include <cmath>

namespace qorv {

// Static, so all projects share these switches.
LayerProject::PerfOptions LayerProject::perf;

// Covers the raw switch bytes, so changing the value of a switch changes what is hashed.
uint64_t LayerProject::PerfOptions::hash() const
{
    Hash h;
    h.bytes(switches, sizeof(switches));
    return h.value;
}

LayerProject::PerfOptions LayerProject::PerfOptions::V404()
{
    // Everything is zeroed first so that no default of PerfOptions leaks into the preset; only
    // switch 4 is on.
    PerfOptions o;
    std::fill(std::begin(o.switches), std::end(o.switches), uint8_t(0));
    o[4] = 1;
    return o;
}

LayerProject::PerfOptions LayerProject::PerfOptions::V405Classic()
{
    PerfOptions o;
    // The position in the list is the switch index, so the order matters. Switch 4, the one V404
    // turns on, is off here. The copy writes 18 entries, and switches must have room for them.
    const uint8_t values[18] = {1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1};
    std::copy(std::begin(values), std::end(values), o.switches);
    return o;
}

// The handedness is taken from the preferences at construction, and any preference other than 1
// gives 0. Options that already exist do not follow a later change of the preference.
LayerProject::ProjectOptions::ProjectOptions()
    : thands(uint32_t(Preferences::Global.defaultTangentHandedness == 1 ? 1 : 0))
{
    for (int32_t c = 0; c < kChannelCount; ++c)
        finalFormats[c] = getDefaultFinalFormat(c);
}

namespace {

// Rounds up to a power of two and returns its exponent: 1 gives 0, 2 gives 1, 3 gives 2 and 8
// gives 3. A factor of 0 gives 0, as does one above 2^31, which no 32-bit power covers.
uint32_t smallestShiftCovering(uint32_t factor)
{
    for (uint32_t n = 0; n < 32; ++n)
        if ((uint64_t(1) << n) >= factor)
            return n;
    return 0;
}

// How far UV padding may reach for a texture size: a 64th of the larger side, at
// least 4 texels.
uint32_t paddingLimit(uint32_t width, uint32_t height) { return std::max(4u, std::max(width, height) >> 6); }

// A missing or out-of-range value leaves size as it was; it is not clamped, so a bad width never
// turns into the largest one.
void readOptionsSize(const ReadBlock& block, const char* label, uint32_t& size)
{
    uint32_t value = 0;
    if (!block.read(label, &value))
        return;
    if (value < 1 || value > LayerProject::kMaxSize) {
        Log::warn("Project options: %s %u is outside 1..%u, kept %u", label, value, LayerProject::kMaxSize, size);
        return;
    }
    size = value;
}

// Unlike a size, a stored 0 is accepted and becomes 1. Values above the maximum keep the old
// factor.
void readUndersample(const ReadBlock& block, const char* label, uint32_t& factor)
{
    uint32_t value = 0;
    if (!block.read(label, &value))
        return;
    // 0 would divide the project size by zero; older files hold it and mean 1.
    if (value > LayerProject::kMaxUndersample) {
        Log::warn("Project options: %s %u is outside 1..%u, kept %u", label, value, LayerProject::kMaxUndersample,
                  factor);
        return;
    }
    factor = std::max(value, 1u);
}

// Each "TileOpt" block takes at least its header: a count larger than the stream can
// still hold is not a count of tiles.
uint64_t blocksThatFit(const Serializer& serializer)
{
    const Stream* stream = serializer.stream;
    if (!stream)
        return 0;
    const int64_t left = stream->length() - stream->getPosition();
    // A position at or past the end gives 0 instead of wrapping to a huge unsigned number. If a
    // header took 16 bytes, 100 remaining bytes would allow 6 blocks.
    return left > 0 ? uint64_t(left) / sizeof(Serializer::BlockHeader) : 0;
}

}  // namespace

// A mip-style exponent for the factor: an undersample of 3 gives level 2, which is coarse enough
// to cover it.
uint32_t LayerProject::ProjectOptions::getLiveLOD() const { return smallestShiftCovering(usampL); }

uint32_t LayerProject::ProjectOptions::getViewportLOD() const { return smallestShiftCovering(usampP); }

// The tile blocks follow the options block instead of sitting inside it, and read expects that
// same order.
void LayerProject::ProjectOptions::write(Serializer& serializer) const
{
    {
        WriteBlock block("LProjOpt", serializer);
        block.write("width", width);
        block.write("height", height);
        block.write("usampP", usampP);
        block.write("usampL", usampL);
        block.write("uvpad", uvpad);
        block.write("useb2n", uint8_t(useb2n ? 1 : 0));
        block.write("b2nwt", b2nwt);
        block.write("useh2p", uint8_t(useh2p ? 1 : 0));
        block.write("thicc", uint8_t(thicc ? 1 : 0));
        block.write("thands", thands);
        block.write("tmode", uint32_t(tmode));
        // The reader sizes its tile list from this count, so it must equal the number of tile
        // blocks written below.
        block.write("toptsz", uint32_t(tiles.size()));
        block.write("wflow", wflow);
        block.write("methc", methc);
        block.write("methr", methr);
        // Stored with the formats, one byte per channel, so that a reader with a different number
        // of channels knows how many bytes to take.
        block.write("numChan", uint32_t(kChannelCount));
        uint8_t formats[kChannelCount];
        for (int32_t c = 0; c < kChannelCount; ++c)
            formats[c] = uint8_t(finalFormats[c]);
        block.write("finForm", formats, kChannelCount);
        block.commit();
    }
    for (const PaintingTileDesc& tile : tiles)
        tile.write(serializer);
}

// An entry missing from the block keeps its current value, except that the tile mode falls back to
// single, the tile count to 0 and the channel formats to their defaults.
void LayerProject::ProjectOptions::read(Serializer& serializer, const char* projectName)
{
    const char* name = projectName ? projectName : "";
    {
        ReadBlock block("LProjOpt", serializer);
        if (block.found()) {
            // Width and height come before uvpad because the padding limit is computed from them.
            readOptionsSize(block, "width", width);
            readOptionsSize(block, "height", height);
            readUndersample(block, "usampP", usampP);
            readUndersample(block, "usampL", usampL);
            uint32_t pad = 0;
            if (block.read("uvpad", &pad)) {
                // For 2048x1024 the limit is 2048 >> 6 = 32, so a stored 50 becomes 32. For 64x64
                // the shift gives 1 and the floor of 4 applies.
                const uint32_t limit = paddingLimit(width, height);
                if (pad > limit)
                    Log::warn("Project options: uvpad %u is beyond the padding limit %u of %ux%u, kept %u", pad,
                              limit, width, height, limit);
                uvpad = std::min(pad, limit);
            }
            uint8_t flag = 0;
            if (block.read("useb2n", &flag))
                useb2n = flag != 0;
            block.read("b2nwt", &b2nwt);
            if (block.read("useh2p", &flag))
                useh2p = flag != 0;
            if (block.read("thicc", &flag))
                thicc = flag != 0;
            block.read("thands", &thands);
            // Files from before tile modes are single-set projects.
            uint32_t mode = kTileModeSingle;
            block.read("tmode", &mode);
            // The value is read unsigned, so one comparison catches all unknown modes, and they
            // become single-set.
            tmode = mode <= uint32_t(kTileModeUDIM) ? int32_t(mode) : int32_t(kTileModeSingle);
            uint32_t count = 0;
            block.read("toptsz", &count);
            // Checked before the resize, so a damaged count cannot cause a huge allocation. A
            // count that is too large reads no tiles at all, not the first few.
            const uint64_t fit = std::min<uint64_t>(blocksThatFit(serializer), kMaxTiles);
            if (count > fit) {
                Log::warn("Texture project '%s': %u tile descriptors, at most %llu can be read; none were", name,
                          count, (unsigned long long)fit);
                count = 0;
            }
            tiles.resize(count);
            block.read("wflow", &wflow);
            // Older files said whether the workflow is metalness.
            if (block.read("usemet", &flag))
                wflow = flag ? 0 : 1;
            block.read("methc", &methc);
            block.read("methr", &methr);
            // Defaults go in first, so channels past the stored count, and stored formats above
            // kGray16Linear, keep them.
            for (int32_t c = 0; c < kChannelCount; ++c)
                finalFormats[c] = getDefaultFinalFormat(c);
            uint32_t numChan = 0;
            uint8_t stored[kChannelCount];
            if (block.read("numChan", &numChan)) {
                // stored has kChannelCount bytes, so a larger count must not reach the block read;
                // such a file gets the defaults for every channel.
                if (numChan > uint32_t(kChannelCount))
                    Log::warn("Project options: %u channel formats, this version knows %d; kept the defaults",
                              numChan, kChannelCount);
                else if (numChan > 0 && block.read("finForm", stored, numChan))
                    for (uint32_t c = 0; c < numChan; ++c)
                        if (stored[c] <= kGray16Linear)
                            finalFormats[c] = stored[c];
            }
            // Channel 0 has a fixed format, whatever the file or the defaults say.
            finalFormats[0] = kGray16Linear;
        }
    }
    for (PaintingTileDesc& tile : tiles)
        tile.read(serializer);
    // Runs after the tile blocks because only they bring the coordinates to check.
    dropUnaddressableTiles(name);
}

uint32_t LayerProject::ProjectOptions::dropUnaddressableTiles(const char* projectName)
{
    return dropUnaddressableTiles(tiles, projectName);
}

uint32_t LayerProject::ProjectOptions::dropUnaddressableTiles(std::vector<PaintingTileDesc>& tiles,
                                                              const char* projectName)
{
    const size_t before = tiles.size();
    // Negative coordinates go first, so the column count below comes only from tiles that can
    // stay.
    std::erase_if(tiles, [](const PaintingTileDesc& d) { return d.tile.u < 0 || d.tile.v < 0; });
    int32_t columns = 0;
    for (const PaintingTileDesc& d : tiles)
        columns = std::max(columns, d.tile.u + 1);
    // Rows past what a grid of kMaxTiles cells holds at this width are cut off; a
    // layout wider than the table is cut to its first row's worth of columns.
    columns = std::min(columns, int32_t(kMaxTiles));
    // An empty list has no columns and would divide by zero. Were kMaxTiles 100 and the largest u
    // 9, there would be 10 columns and 10 rows, and a tile with v = 10 would go. With u = 150 the
    // columns are cut to 100, which leaves one row.
    if (columns > 0) {
        const int32_t rows = int32_t(kMaxTiles) / columns;
        std::erase_if(tiles, [rows, columns](const PaintingTileDesc& d) {
            return d.tile.v >= rows || d.tile.u >= columns;
        });
    }
    const auto dropped = uint32_t(before - tiles.size());
    if (dropped)
        Log::warn("Texture project '%s': %u tile(s) outside the %u-tile layout were dropped",
                  projectName ? projectName : "", dropped, kMaxTiles);
    return dropped;
}

void LayerProject::CompositeOptions::write(Serializer& serializer) const
{
    WriteBlock block("CompoOpt", serializer);
    // Scene files always hash; switching it off is a session's debugging choice.
    block.write("hashing", uint8_t(serializer.hint == Serializer::HintSceneFile || hashing ? 1 : 0));
    // Written as a constant; read takes nothing from it.
    block.write("liveprog", uint8_t(0));
    block.write("refrsync", uint8_t(refrsync ? 1 : 0));
    block.commit();
}

void LayerProject::CompositeOptions::read(Serializer& serializer)
{
    ReadBlock block("CompoOpt", serializer);
    // Without the block all options stay as they are, hashing included.
    if (!block.found())
        return;
    uint8_t flag = 0;
    if (block.read("hashing", &flag))
        hashing = flag != 0;
    // Placed after the stored flag so that it wins: a scene file holding 0 still turns hashing on.
    if (serializer.hint == Serializer::HintSceneFile)
        hashing = true;
    if (block.read("refrsync", &flag))
        refrsync = flag != 0;
}

// The floor of 1 keeps the factor usable as a divisor. This only stores the value; it requests no
// composite.
void LayerProject::setLiveUndersample(uint32_t n) { options.usampL = std::max(n, 1u); }

void LayerProject::setViewportUndersample(uint32_t n) { options.usampP = std::max(n, 1u); }

// The G-buffers are refreshed one by one at once, with the padding just stored, so they do not lag
// behind the option.
void LayerProject::setUVPaddingLimit(uint32_t pixels, bool unloadSkirts)
{
    options.uvpad = pixels;
    for (size_t i = 0; i < linkedMeshes.gbuffers.size(); ++i)
        linkedMeshes.refreshGBuffer(unloadSkirts, true, uint32_t(i), options.uvpad, options.usampP);
}

// An id of 0 means none yet and gets the next number. Any other id is kept and lifts the counter,
// so new layers do not collide with loaded ones: after loading 7 the next new id is 8, and loading
// 3 later leaves the counter alone. The counter is shared by all projects.
void LayerProject::generateOrRegisterLayerID(uint64_t& id)
{
    static uint64_t baseCount = 0;
    if (id == 0)
        id = ++baseCount;
    else
        baseCount = std::max(baseCount, id);
}

namespace {

// Lets setProjectOptions detect a changed layout without comparing tiles field by field; it
// notices what PaintingTileDesc::getHash covers.
uint64_t tileLayoutHash(const std::vector<PaintingTileDesc>& tiles)
{
    Hash h;
    for (const PaintingTileDesc& d : tiles)
        h.mix(d.getHash());
    return h.value;
}

// Every layer of the tree in order (children, then mask children): a paint surface
// adapts to the project's new sizes and formats.
void checkRasterizedFormats(Layer& layer)
{
    // A layer may have no effect, and its children are visited either way.
    if (layer.effect && layer.effect->isRasterized())
        layer.effect->checkFormatChange();
    for (const SmartReference<Layer>& child : layer.colorChildren)
        checkRasterizedFormats(*child);
    for (const SmartReference<Layer>& child : layer.maskChildren)
        checkRasterizedFormats(*child);
}

}  // namespace

// Brings a live project over to newOptions. All comparisons with the old values must happen before
// the assignment in the middle, and everything that uses the new sizes or textures after it.
void LayerProject::setProjectOptions(const ProjectOptions& newOptions)
{
    // Widened before multiplying, since 65536 x 65536 no longer fits in 32 bits.
    const uint64_t oldArea = uint64_t(options.width) * options.height;
    const uint64_t newArea = uint64_t(newOptions.width) * newOptions.height;
    const bool sizeChanged = options.width != newOptions.width || options.height != newOptions.height;
    const bool tilesChanged = tileLayoutHash(options.tiles) != tileLayoutHash(newOptions.tiles);
    // A project without a size has no padding to scale from.
    const double scale = sizeChanged && oldArea > 0 ? std::sqrt(double(newArea) / double(oldArea)) : 1.0;
    // A new factor of 0 is compared as 1, the value it is stored as below, so passing 0 to a
    // project at 1 requests nothing.
    if (std::max(newOptions.usampP, 1u) != options.usampP)
        requestComposite(CompositeRequest{RequestFull | RequestSyncRecompute, {}},
                         "Project Options undersample change.");
    // The channels whose link to a material depends on the changed options: their
    // subroutines go now and come back by the new options below.
    constexpr uint32_t kNormalBit = 1u << 1, kSpecularBit = 1u << 3, kMetalnessBit = 1u << 6,
                       kDisplacementBit = 1u << 10;
    uint32_t relink = 0;
    if (newOptions.thands != options.thands)
        relink |= kNormalBit | kDisplacementBit;
    if (newOptions.useh2p != options.useh2p)
        relink |= kDisplacementBit;
    if (newOptions.wflow != options.wflow)
        relink |= kSpecularBit | kMetalnessBit;
    // Only channels the project has are relinked. If the handedness changes in a project with just
    // channels 2 and 5, the mask becomes 0 and no material is touched.
    relink &= channels.word();
    // A copy, so the unlinking, the linking and the final relink all go through the same materials
    // even if the member list changes in between.
    const std::vector<const Material*> linked = linkedMaterials;
    if (relink) {
        MaterialLinker linker = makeMaterialLinker();
        for (const Material* material : linked)
            linker.unlinkSubroutines(material, relink, inEditorScene());
    }
    const bool paddingChanged = newOptions.uvpad != options.uvpad;
    const bool formatsChanged = !std::equal(std::begin(options.finalFormats), std::end(options.finalFormats),
                                            std::begin(newOptions.finalFormats));
    options = newOptions;
    options.usampP = std::max(options.usampP, 1u);
    options.usampL = std::max(options.usampL, 1u);
    if (sizeChanged || tilesChanged) {
        // Padding keeps its proportion to the texture: from 1024x1024 to 2048x2048 the scale is 2
        // and 16 becomes 32; to 2048x1024 it is about 1.41 and 16 becomes 22, the fraction being
        // cut off. The padding scaled is the one in newOptions. A change of tiles alone has scale
        // 1.
        options.uvpad = uint32_t(scale * double(options.uvpad));
        requestComposite(CompositeRequest{RequestFull | RequestSyncRecompute | RequestInputMaps, {}},
                         "Project Options size change.");
        buildPaintingTiles();
        // The channel textures follow at once, so nothing composites into or exports
        // from textures of the old size; the G-buffers follow with the next gather.
        rebuildChannelSets(kUseFinal);
        rebuildChannelThumbnails();
    }
    // A paint layer left at its old size would refuse every stroke at the new one.
    if ((sizeChanged || tilesChanged || formatsChanged) && !keepRasterizedSurfaces)
        if (Layer* root = getRootLayer())
            checkRasterizedFormats(*root);
    // Uses a new linker because the earlier one was made under the old options, and waits until
    // the channel sets are rebuilt so that the materials get the current textures.
    if (relink) {
        MaterialLinker linker = makeMaterialLinker();
        for (const Material* material : linked)
            linker.linkMaterial(material, relink, inEditorScene());
    }
    // The G-buffers pad as far as the new UV padding reaches (new ones take it when made).
    if (paddingChanged && !sizeChanged && !tilesChanged)
        for (size_t i = 0; i < linkedMeshes.gbuffers.size(); ++i)
            linkedMeshes.refreshGBuffer(false, false, uint32_t(i), options.uvpad, options.usampP);
    // Changed tiles affect more than the channels in the relink mask, so every material is
    // relinked with force, last of all.
    if (tilesChanged)
        for (const Material* material : linked)
            relinkMaterial(material, true);
}

// May be left empty; selecting a project then skips the cleaning of the others.
std::function<void(const std::function<void(LayerProject*)>&)> LayerProject::forEachSceneProject;
std::function<void()> LayerProject::selectedProjectChanged;

// Selecting the current project again does nothing, and null deselects. Going from A to B, A is
// told first that another follows, each project other than B cleans its caches, and only then does
// selected change, so B's handler and the listener both see the new selection.
void LayerProject::setSelectedProject(LayerProject* p)
{
    if (selected == p)
        return;
    if (selected)
        selected->onDeselectProject(p != nullptr);
    if (forEachSceneProject)
        forEachSceneProject([p](LayerProject* other) {
            if (other != p)
                other->cleanUpCaches(p != nullptr);
        });
    selected = p;
    if (p)
        p->onSelectProject();
    if (selectedProjectChanged)
        selectedProjectChanged();
}

// The flag only says whether another project is selected next, and is handed on to cleanUpCaches.
void LayerProject::onDeselectProject(bool anotherFollows)
{
    // During an undo step the project is read back at once: its caches and seams stay.
    if (StasisLocker::isEnabled())
        return;
    cleanUpCaches(anotherFollows);
    clearUVSeamsMap();
}

void LayerProject::onSelectProject()
{
    // Only a project that was unloaded needs to composite again. The flag is cleared before the
    // composite, so the work is done once per unload.
    if (mUnloaded) {
        mUnloaded = false;
        recompositeImmediate(false, false, true, false, false);
    }
}

}  // namespace qorv
