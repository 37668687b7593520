/*
 * Answers what a project's results depend on and how much memory it takes. The option hash tells
 * per channel whether a setting matters to it. The print-out formats device totals as text rows
 * and remembers the figures of the previous call, so each row can show what changed. The detailed
 * account instead walks the project's own layers, input maps, channel sets, compositors and
 * G-buffers, and keeps a running peak.
 */
#include "texproject/LayerProject.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "core/PrintfFormat.h"
#include "geometry/ProjectVRAMDetails.h"
#include "geometry/SparseMesh.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/Compositor.h"
#include "texproject/GBuffer.h"
#include "texproject/InputMap.h"
#include "texproject/Layer.h"
#include "rux/src/Context.h"
#include "scene/SceneObject.h"
#include "rux/src/Render.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>

namespace qorv {

uint64_t LayerProject::ProjectOptions::getHash(uint32_t channel) const
{
    Hash h;
    h.mix(width).mix(height).mix(b2nwt).mix(usampL).mix(usampP).mix(tmode);
    // Channel 0 leaves these out: a new uvpad changes the hash of channel 2 but not that of
    // channel 0.
    if (channel != 0)
        h.mix(methc).mix(methr).mix(useb2n).mix(uvpad).mix(useh2p).mix(thicc).mix(wflow).mix(thands);
    for (const PaintingTileDesc& d : tiles)
        h.mix(d.getHash());
    if (channel < uint32_t(kChannelCount)) {
        h.mix(finalFormats[channel]);
    } else {
        // Any channel number past the last one stands for all channels. The number itself is not
        // mixed in, so 24 and 30 give the same hash.
        Hash all;
        for (uint32_t f : finalFormats)
            all.mix(f);
        h.mix(all.value);
    }
    return h.value;
}

namespace {

// The figures of the previous print-out, per row.
std::map<uint32_t, int32_t>& countMap()
{
    // One map for the whole process, shared by every project, so differences run from one
    // print-out to the next whichever project asked.
    static std::map<uint32_t, int32_t> counts;
    return counts;
}

std::map<uint32_t, int64_t>& byteMap()
{
    static std::map<uint32_t, int64_t> bytes;
    return bytes;
}

void appendf(std::string& text, const char* fmt, ...) QORV_PRINTF_FORMAT(2, 3);
void appendf(std::string& text, const char* fmt, ...)
{
    // Longer output is cut at 255 characters; the rows here stay far below that.
    char line[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof(line), fmt, args);
    va_end(args);
    text += line;
}

// Appends one line and replaces the remembered figures of `key`, so a key must keep standing for
// the same row. The blanks in the else branches are as wide as the text they replace, which keeps
// the columns aligned.
void row(std::string& text, uint32_t key, const char* label, int32_t count, int64_t bytes, const char* end)
{
    text += label;
    const auto counted = countMap().find(key);
    const int32_t countDelta = counted != countMap().end() ? count - counted->second : 0;
    countMap()[key] = count;
    appendf(text, "%4i", count);
    if (countDelta != 0)
        appendf(text, " (%+4i)", countDelta);
    else
        text += "       ";
    text += "\t";
    // The first print-out of a row seeds the map with its own figure, so the difference comes to 0
    // and is left blank.
    if (!byteMap().count(key))
        byteMap()[key] = bytes;
    const int64_t d = bytes - byteMap()[key];
    byteMap()[key] = bytes;
    appendf(text, "%4i MB", int(bytes / 1048576));
    if ((bytes / 1024) % 1024 != 0)
        appendf(text, " %4i KB", int((bytes / 1024) % 1024));
    else
        text += "        ";
    // Both parts are cut towards zero and share the sign: a drop of 1 MB and 4 KB gives -1 MB and
    // -1028 + 1024 = -4 KB.
    if (d != 0)
        appendf(text, " (%+5lli MB %4lli KB)", (long long)(d / 1048576), (long long)(d / 1024 - (d / 1048576) * 1024));
    else
        text += "                   ";
    text += end;
}

}  // namespace

// Formatting is not free of side effects: each call becomes the baseline that the next one is
// compared with.
std::string LayerProject::formatVRAMRows(uint32_t buffers, uint64_t bufferBytes, uint32_t textures,
                                         uint64_t textureBytes, uint32_t targets, uint64_t targetBytes,
                                         uint32_t poolBuffers, uint64_t poolBytes)
{
    std::string text = "\n";
    row(text, 0, "rux::Buffer:  ", int32_t(buffers), int64_t(bufferBytes), "\n");
    row(text, 1, "rux::Texture: ", int32_t(textures), int64_t(textureBytes), "\n");
    row(text, 2, " - Images:    ", int32_t(textures) - int32_t(targets), int64_t(textureBytes) - int64_t(targetBytes),
        "\n");
    row(text, 3, " - Targets:   ", int32_t(targets), int64_t(targetBytes), "\n");
    row(text, 4, "Pool::Buffer: ", int32_t(poolBuffers), int64_t(poolBytes), "\n\n");
    return text;
}

void LayerProject::printVRAM(bool clearCaches)
{
    // The caches cleared are those of the selected project, which need not be this one, and they
    // go before the report is taken so that it shows the memory without them.
    if (clearCaches && selected) {
        selected->mLiveCompositor->clearCaches();
        selected->mFinalCompositor->clearCaches();
    }
    if (!rux::Render::getInitialized()) {
        Log::info("printVRAM: no device");
        return;
    }
    const rux::MemoryReport report = rux::Render::context().getMemoryReport();
    // Pooled paint buffers come with the paint engine; until then there are none.
    Log::plainInfo(formatVRAMRows(report.bufferCount, report.bufferBytes, report.textureCount, report.textureBytes,
                                  report.renderTargetCount, report.renderTargetBytes, 0, 0)
                       .c_str());
}

// Filled in from outside; while it is empty, or another project is selected, the details go
// without the painter's share.
std::function<void(ProjectVRAMDetails& details)> LayerProject::painterVRAMDetails;

namespace {

// "Output Buffers": the channel textures the project's composites land in.
constexpr uint32_t kVRAMCategoryOutputBuffers = 4;

}  // namespace

ProjectVRAMDetails LayerProject::getMemoryDetails()
{
    ProjectVRAMDetails details;
    if (Layer* root = getRootLayer())
        root->collectVRAMDetails(&details);
    for (const InputMap& map : inputMaps)
        map.collectVRAMDetails(&details);
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (const TextureResourceSet* set = getChannelSet(c))
            for (const SmartReference<TextureResource>& texture : set->getEntries())
                if (texture)
                    details.countTexture(&texture->getTexture(), kVRAMCategoryOutputBuffers, false);
    for (const Compositor* compositor : {getLiveCompositor(), getFinalCompositor()})
        if (compositor)
            compositor->collectVRAMDetails(&details);
    // Both sets: the full-size one is kept beside the viewport's while it undersamples.
    for (const std::vector<SmartReference<GBuffer>>* set : {&linkedMeshes.gbuffers, &linkedMeshes.fullSizeGBuffers})
        for (const SmartReference<GBuffer>& gbuffer : *set)
            if (gbuffer)
                gbuffer->collectVRAMDetails(&details);
    if (selected == this && painterVRAMDetails)
        painterVRAMDetails(details);
    // Keyed as the compositor's mesh draws key them.
    SparseMesh::collectVRAMDetails(owner ? owner->id : 0, details);
    // The peak moves only when this method is called, so a higher use between two calls leaves no
    // trace in it.
    peakVRAM = std::max(peakVRAM, details.totalBytes);
    details.maxBytes = peakVRAM;
    return details;
}

}  // namespace qorv
