/*
 * Holds five settings records in one array and gives the rest of the program access to them by
 * tool id. Ids are checked where they are used, not where activeTool is assigned, so an odd active
 * id is harmless until a call meets it. The remaining methods walk the whole array: to set it up,
 * to swap or drop materials, to list textures, or to turn it to and from a run of serializer
 * blocks. The block order in write is the order read expects, so the two have to change together.
 */
#include "paint/ToolPalette.h"

#include "core/Serializer.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "texproject/LayerProject.h"

#include <algorithm>

namespace qorv {

ToolPalette::Source ToolPalette::editedSource = nullptr;

namespace {

// Bit n stands for channel n, and this keeps bits 0 to 23. read applies it to stored words.
constexpr uint32_t kToolPaletteChannelBits = 0xFFFFFFu;
constexpr uint32_t kToolPaletteMaskChannelOnly = 1u;
// A channel index, unlike the two bit words above.
constexpr int32_t kToolPaletteAlbedo = 2;

// The sign test matters because callers cast to size_t afterwards, where -1 would become a huge
// index.
bool toolPaletteIdValid(int32_t tool)
{
    return tool >= 0 && tool < ToolPalette::kToolCount;
}

}  // namespace

// The black brush colour has to be set after the loop, which would otherwise overwrite it with the
// channel's default.
ToolPalette::ToolPalette()
{
    for (PaintToolSettings& tool : tools) {
        for (int32_t channel = 0; channel < kChannelCount; ++channel)
            tool.surface.setColor(channel, LayerProject::getDefaultChannelColor(channel, false));
        tool.surface.projector.mode = Projector::TriPlanar;
    }
    // The brush lays its surface's colours: a new layer's brush starts painting black, as
    // a paint program does.
    tools[PaintToolBrush].surface.setColor(kToolPaletteAlbedo, vec4(0.0f, 0.0f, 0.0f, 1.0f));
}

// The result refers into the array, so writing through it edits the palette. With id 9 such a
// write lands in tool 0, whereas setBrush(9, ...) is dropped.
PaintToolSettings& ToolPalette::getSettings(int32_t tool)
{
    return tools[size_t(toolPaletteIdValid(tool) ? tool : 0)];
}

const PaintToolSettings& ToolPalette::getSettings(int32_t tool) const
{
    return tools[size_t(toolPaletteIdValid(tool) ? tool : 0)];
}

void ToolPalette::setBrush(int32_t tool, const Brush& brush)
{
    if (toolPaletteIdValid(tool))
        tools[size_t(tool)].brush = brush;
}

void ToolPalette::setVector(int32_t tool, const VectorSettings& vector)
{
    if (toolPaletteIdValid(tool))
        tools[size_t(tool)].vector = vector;
}

void ToolPalette::setSurface(int32_t tool, const MaterialSurface& surface)
{
    if (toolPaletteIdValid(tool))
        tools[size_t(tool)].surface = surface;
}

void ToolPalette::setChannelMask(int32_t tool, ChannelBitmask bits)
{
    if (toolPaletteIdValid(tool))
        tools[size_t(tool)].channelBits = bits;
}

void ToolPalette::setSettings(int32_t tool, const PaintToolSettings& settings)
{
    if (toolPaletteIdValid(tool))
        tools[size_t(tool)] = settings;
}

// Calling this with false does not restore the full channel set: after init(true), init(false)
// leaves the word at 1.
void ToolPalette::init(bool insideMask)
{
    if (!insideMask)
        return;
    for (PaintToolSettings& tool : tools)
        tool.channelBits = ChannelBitmask(kToolPaletteMaskChannelOnly);
}

void ToolPalette::loadSurfaces()
{
    for (PaintToolSettings& tool : tools)
        tool.surface.load();
}

uint32_t ToolPalette::materialChanged(const Material* material, bool deleted)
{
    uint32_t changed = 0;
    // Without the null test, a null material would match surfaces that hold none and report a
    // change. Only addresses are compared; the material itself is not accessed here.
    for (PaintToolSettings& tool : tools)
        if (deleted && material && tool.surface.getMaterial().get() == material) {
            tool.surface.setMaterial(SmartReference<Material>(), true);
            changed = 0xFFFFFFu;
        }
    return changed;
}

void ToolPalette::resolveMaterials(const MaterialSet& materials)
{
    for (PaintToolSettings& tool : tools)
        tool.surface.resolveMaterial(materials);
}

// Appends to refs without clearing it or removing duplicates, so a texture used by two tools
// appears twice. The pointers are raw and hold no reference of their own.
void ToolPalette::collectTextureRefs(std::vector<TextureResource*>& refs) const
{
    for (const PaintToolSettings& tool : tools) {
        for (int32_t channel = 0; channel < kChannelCount; ++channel) {
            const TextureResourceSet* set = tool.surface.getTextures(channel);
            if (!set)
                continue;
            for (const SmartReference<TextureResource>& texture : set->getEntries()) {
                if (texture.get())
                    refs.push_back(texture.get());
            }
        }
        if (tool.vector.alphaMask.get())
            refs.push_back(tool.vector.alphaMask.get());
    }
}

void ToolPalette::write(Serializer& serializer) const
{
    {
        WriteBlock block("ToolPal", serializer);
        block.write("numT", uint8_t(kToolCount));
        // Makes read expect a vector block at the end of each record; with false, read leaves the
        // vector settings as they are.
        block.write("hasVec", true);
        block.commit();
    }
    for (const PaintToolSettings& tool : tools) {
        tool.brush.write(serializer);
        tool.surface.write(serializer);
        WriteBlock bits("ToolBits", serializer);
        bits.write("bits", tool.channelBits.word());
        bits.commit();
        tool.vector.write(serializer);
    }
}

// Reads over the present settings: a tool the stream has no record for keeps what it had.
void ToolPalette::read(Serializer& serializer)
{
    if (!serializer.nextBlockIs("ToolPal"))
        return;
    uint8_t count = 0;
    bool hasVector = false;
    {
        ReadBlock block("ToolPal", serializer);
        block.read("numT", &count);
        block.read("hasVec", &hasVector);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // With a count of 7, indices 5 and 6 both become 4. The surplus records are still
        // consumed, so the stream ends up behind the palette and not in its middle.
        PaintToolSettings& tool = tools[std::min<size_t>(i, kToolCount - 1)];
        // A record stops at its first missing part: whatever comes next belongs to a
        // later record or to the layer, never to this tool.
        if (!serializer.nextBlockIs("BRSH"))
            break;
        tool.brush.read(serializer);
        // Stopping here keeps the brush just read; parts taken before a break are not rolled back.
        if (!serializer.nextBlockIs("MatSrf"))
            break;
        tool.surface.read(serializer, true);
        if (!serializer.nextBlockIs("ToolBits"))
            break;
        {
            ReadBlock bits("ToolBits", serializer);
            uint32_t word = tool.channelBits.word();
            // A stored 0xFF000003 becomes 3; if the field can't be read, the tool's mask stays.
            if (bits.read("bits", &word))
                tool.channelBits = ChannelBitmask(word & kToolPaletteChannelBits);
        }
        if (hasVector) {
            if (!serializer.nextBlockIs("VecSet"))
                break;
            tool.vector.read(serializer);
        }
    }
}

}  // namespace qorv
