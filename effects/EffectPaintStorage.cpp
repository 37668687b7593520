// The paint layer's stored form: "EfPaint", the "PaintSrf" blocks of the first tile, the
// sparse images of the other tiles and the ramps.
#include "effects/EffectPaint.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "paint/transfer/CloneStampTool.h"
#include "scene/StasisLocker.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"

#include <vector>

namespace qorv {

namespace {

// The tile of a stored UDIM number: 0 is (0, 0); numbers from 1 to 1000 and past the
// project's tile tables name no tile.
bool paintStoredTile(uint64_t number, UDIMTile& tile)
{
    if (number == 0) {
        tile = UDIMTile{0, 0};
        return true;
    }
    // Tile numbers run in rows of ten from 1001: 1012 leaves 11, which gives column 1 (11 % 10)
    // and row 1 (11 / 10).
    if (number < 1001 || number - 1001 >= LayerProject::kMaxTiles)
        return false;
    tile = UDIMTile{int32_t((number - 1001) % 10), int32_t((number - 1001) / 10)};
    return true;
}

// Finds the stasis copy of one surface, or null when there is no payload, no such channel or no
// such tile. The pointer is borrowed from the payload, so it must not be kept longer than the
// payload lives.
const PaintSurfaceData* paintStasisCopy(const PaintStasisPayload* payload, uint32_t channel, const UDIMTile& tile)
{
    if (!payload || channel >= payload->surfaces.size())
        return nullptr;
    const auto found = payload->surfaces[channel].find(tile);
    return found != payload->surfaces[channel].end() ? found->second.get() : nullptr;
}

} // namespace

// The stream has a fixed order that read() follows by position: the "EfPaint" block, one
// "PaintSrf" block per channel with the first tile's image behind it, the images of the other
// tiles, the palette, the ramps of the selected channels and, for undo, the clone source. Moving
// or adding a step here needs the same change in the reader.
void EffectPaint::write(Serializer& serializer) const
{
    Effect::write(serializer);
    updateLocalData();

    // A start value above the real tile numbers, so the first surface visited can replace it; if
    // none does, the check after the loop falls back to tile (0, 0).
    UDIMTile first{9999, 9999};
    uint32_t udimCount = 0;
    std::vector<uint64_t> records;
    forEachSurface([&](uint32_t channel, const UDIMTile& tile, PaintSurfaceData& s) {
        // The lowest tile is chosen before empty surfaces are skipped, so the first tile may hold
        // no pixels at all. Its blocks then say that no image follows.
        if (tile.toUDIMIndex() < first.toUDIMIndex() && tile.toUDIMIndex() > 1000)
            first = tile;
        if (s.cpuImage.image.getChunkCount() == 0)
            return;
        // Counts surfaces, not tiles: one tile painted on two channels adds 2. Each adds three
        // 64-bit values (tile number, channel, hash), and the first tile's surfaces are listed
        // too, although their pixels are stored apart.
        ++udimCount;
        records.push_back(tile.toUDIMIndex());
        records.push_back(channel);
        records.push_back(s.bufHash);
    });
    if (first.toUDIMIndex() > 9998)
        first = UDIMTile{0, 0};

    const bool history = serializer.hint == Serializer::HintUndoHistory;
    {
        WriteBlock block("EfPaint", serializer);
        // Both flags together tell the reader that a colour ramp and an opacity ramp follow for
        // each selected channel.
        block.write("hasGrad", true);
        block.write("hasGradA", true);
        block.write("ingvGrad", invertGradient);
        block.write("chanmax", kChannels);
        block.write("selchan", selectedChannels);
        if (history)
            block.write("lastPos", &lastStrokePos.x, 4);
        block.write("surfs", kChannels);
        block.write("UDIMCnt", udimCount);
        block.write("frstTile", first.toUDIMIndex());
        if (udimCount)
            block.write("tiles", records.data(), uint32_t(records.size()));
        block.commit();
    }
    // Each channel gets a block even without a surface, with hash 0 and no image, so that reading
    // it back empties that channel on the first tile.
    for (uint32_t c = 0; c < kChannels; ++c) {
        PaintSurfaceData* surface = getSurfaceOrNull(c, first);
        const bool hasImage = surface && surface->cpuImage.image.getChunkCount() > 0;
        WriteBlock block("PaintSrf", serializer);
        block.write("chan", c);
        block.write("hasSPImg", hasImage);
        block.write("bufHash", surface ? surface->bufHash : uint64_t(0));
        block.commit();
        if (hasImage)
            surface->cpuImage.image.write(serializer);
    }
    // Images carry no tile or channel of their own here; the reader pairs them with the records by
    // order. This pass must therefore visit the surfaces in the same order and use the same chunk
    // test as the pass that filled the records.
    forEachSurface([&](uint32_t, const UDIMTile& tile, PaintSurfaceData& s) {
        if (tile != first && s.cpuImage.image.getChunkCount() > 0)
            s.cpuImage.image.write(serializer);
    });
    mToolPalette.write(serializer);
    for (uint32_t c = 0; c < kChannels; ++c)
        if (selectedChannels & (1u << c)) {
            // Colour and opacity alternate: with channels 0 and 2 selected the stream holds colour
            // 0, opacity 0, colour 2, opacity 2.
            colorGradients.gradients[c].write(serializer);
            alphaGradients.gradients[c].write(serializer);
        }
    // An undo step takes the clone's source back to where it was.
    if (history)
        CloneStampTool::instance().storedSourceContact().write(serializer);
}

// Fills the surfaces from the blocks after "EfPaint", whose open block supplies the counts and
// records. Only an unacceptable surface count returns false; other damage is logged or passed over
// and returns true, so the caller goes on to the palette and ramps.
bool EffectPaint::readSurfaces(Serializer& serializer, ReadBlock& block, const PaintStasisPayload* payload)
{
    uint32_t surfs = 0, udimCount = 0, firstNumber = 1001;
    block.read("surfs", &surfs);
    block.read("UDIMCnt", &udimCount);
    block.read("frstTile", &firstNumber);
    // Tested before anything is cleared, so a refused count leaves the layer's present surfaces as
    // they were.
    if (surfs >= kMaxStoredSurfaces) {
        Log::info("Invalid surface count for PaintEffect : %i", int(surfs));
        return false;
    }
    if (firstNumber >= 9999)
        firstNumber = 1001;
    UDIMTile first;
    if (!paintStoredTile(firstNumber, first)) {
        Log::warning("Paint layer: stored first tile %u names no tile; tile 1001 is used", firstNumber);
        first = UDIMTile{0, 0};
    }

    // Surfaces the stream does not mention are not visited below, so without this they would keep
    // their old data after an undo step. A stream with no surface blocks clears nothing.
    if (surfs != 0)
        forEachSurface([](uint32_t, const UDIMTile&, PaintSurfaceData& s) { s.clearData(); });
    for (uint32_t i = 0; i < surfs; ++i) {
        // A count above the blocks stored must not search the rest of the stream.
        if (!serializer.nextBlockIs("PaintSrf"))
            break;
        ReadBlock surfaceBlock("PaintSrf", serializer);
        if (!surfaceBlock.found())
            break;
        uint32_t channel = 0;
        surfaceBlock.read("chan", &channel);
        bool hasImage = false;
        surfaceBlock.read("hasSPImg", &hasImage);
        // The image of a skipped channel is still read into a throwaway object; left in the
        // stream, it would hide the next "PaintSrf" block and end the loop early.
        if (channel >= kChannels) {
            Log::warning("Paint layer: stored surface of channel %u skipped", channel);
            if (hasImage && serializer.nextBlockIs("Spimage")) {
                SparseImage skipped;
                skipped.read(serializer);
            }
            continue;
        }
        PaintSurfaceData* surface = getSurface(channel, first);
        surface->cpuImage.syncedHash = 0;
        surfaceBlock.read("bufHash", &surface->bufHash);
        if (hasImage && serializer.nextBlockIs("Spimage")) {
            surface->read(serializer, paintStasisCopy(payload, channel, first));
        } else {
            if (hasImage)
                Log::error("Paint layer: the pixels of channel %u are missing", channel);
            // Image, texture and sparse map are reset together, so no earlier pixels remain in one
            // of them.
            surface->cpuImage.image = SparseImage();
            surface->buffer = nullptr;
            surface->cpuImage.resetSparseMap();
        }
    }

    if (udimCount == 0)
        return true;
    // The records are allocated only once the field has proved it holds them all.
    const Serializer::FieldHeader* field = block.findField("tiles");
    // A record is three 8-byte values, so 2 records need exactly 48 bytes. The product is taken in
    // 64 bits: in 32 bits a count of 178956971 would wrap round to 8 and match a tiny field.
    if (!field || uint64_t(field->size) != uint64_t(udimCount) * 24u) {
        Log::error("Paint layer: %u tile records claimed, the stored field holds %u bytes; the other tiles are not read",
                   udimCount, field ? unsigned(field->size) : 0u);
        return true;
    }
    std::vector<uint64_t> records(size_t(udimCount) * 3u);
    if (!block.read("tiles", records.data(), uint32_t(records.size())))
        return true;
    for (uint32_t r = 0; r < udimCount; ++r) {
        UDIMTile tile;
        const uint32_t channel = uint32_t(records[r * 3 + 1]);
        const bool validTile = paintStoredTile(records[r * 3], tile);
        // A bad record of the first tile has no image to step over here, because that tile's
        // pixels came with the "PaintSrf" blocks.
        if (!validTile || channel >= kChannels) {
            Log::warning("Paint layer: tile record %u (UDIM %llu, channel %u) skipped", r,
                         (unsigned long long)records[r * 3], channel);
            // Its pixels follow all the same: step over them to keep the others in place.
            if (!(validTile && tile == first) && serializer.nextBlockIs("Spimage")) {
                SparseImage skipped;
                skipped.read(serializer);
            }
            continue;
        }
        PaintSurfaceData* surface = getSurface(channel, tile);
        surface->bufHash = records[r * 3 + 2];
        // Only the hash was needed from this record; reading an image now would take the one
        // belonging to the next tile.
        if (tile == first)
            continue;
        // Nothing is consumed when the next block is no image, so the palette that follows the
        // images can still be read.
        if (!serializer.nextBlockIs("Spimage")) {
            Log::error("Paint layer: the pixels of tile %u, channel %u are missing", tile.toUDIMIndex(), channel);
            continue;
        }
        surface->read(serializer, paintStasisCopy(payload, channel, tile));
    }
    return true;
}

void EffectPaint::read(Serializer& serializer)
{
    Effect::read(serializer);
    const bool history = serializer.hint == Serializer::HintUndoHistory;
    // Declared outside the block because readSurfaces() borrows pointers into it and its
    // sparsified flag is needed again at the end.
    PaintStasisPayload payloadStore;
    bool havePayload = false;
    if (serializer.nextBlockIs("EfPaint")) {
        ReadBlock block("EfPaint", serializer);
        bool hasGrad = false, hasGradA = false;
        uint32_t chanmax = 0;
        block.read("hasGrad", &hasGrad);
        block.read("hasGradA", &hasGradA);
        block.read("ingvGrad", &invertGradient);
        block.read("chanmax", &chanmax);
        // Keeps the low 24 bits, so 0x1000005 becomes 0x5. The mask has to be restored before the
        // ramps, since it decides which of them are in the stream.
        if (block.read("selchan", &selectedChannels))
            selectedChannels &= 0xFFFFFFu;
        if (history)
            block.read("lastPos", &lastStrokePos.x, 4);
        havePayload = StasisLocker::retrieve(payloadStore, getMapStasisToken(), true);
        // Leaves the whole function: the palette, the ramps and the closing steps below are
        // skipped as well.
        if (!readSurfaces(serializer, block, havePayload ? &payloadStore : nullptr))
            return;
        // Layers saved before tools kept their settings have none: the palette stays.
        mToolPalette.read(serializer);
        if (hasGrad && hasGradA) {
            for (uint32_t c = 0; c < chanmax && c < kChannels; ++c)
                if (selectedChannels & (1u << c)) {
                    colorGradients.gradients[c].read(serializer);
                    alphaGradients.gradients[c].read(serializer);
                }
        } else if (hasGrad) {
            // Files from before opacity ramps: one gradient map, read and dropped.
            GradientMap older;
            older.read(serializer);
        }
        if (history && serializer.nextBlockIs("SContact")) {
            // Only the sub-mesh's id is stored; the clone finds the sub-mesh again before
            // its next stroke.
            SurfaceContact source;
            source.read(serializer);
            CloneStampTool::instance().setCloneStampContact(source, true, false);
        }
    }
    // Only a scene load hands the project's channels to the layer, and not inside a mask.
    if (serializer.hint == Serializer::HintSceneFile)
        if (Layer* layer = getOwner())
            if (const LayerProject* project = layer->getProject(); project && !isMaskDescendant())
                layer->channels = project->channels;
    // Also reached when there was no "EfPaint" block, as havePayload is then still false. Only a
    // retrieved payload that is not fully sparsified skips this.
    if (!havePayload || payloadStore.fullySparsified)
        sparsify();
    // readSurfaces() set the synced hash of the first tile's surfaces to 0; after a scene load
    // each surface's two hashes are made equal.
    if (serializer.hint == Serializer::HintSceneFile)
        forEachSurface([](uint32_t, const UDIMTile&, PaintSurfaceData& s) { s.cpuImage.syncedHash = s.bufHash; });
}

} // namespace qorv
