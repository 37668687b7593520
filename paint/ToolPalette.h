#pragma once
// What each kind of paint tool last painted with on one paint or vector layer: its brush,
// the material surface it lays down, the channels it paints into and its vector stroke
// style. The layer's effect holds one palette and stores it inside its own block
// ("ToolPal", then per tool the brush blocks, the surface blocks, "ToolBits" and the
// vector blocks); the painting tools read the active tool's settings when a stroke
// starts and write them back when the user edits the brush or the surface.
//
// Main thread.

#include "paint/Brush.h"
#include "paint/VectorSettings.h"
#include "texproject/Channels.h"
#include "texproject/MaterialSurface.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qorv {

class Material;
class MaterialSet;
class Serializer;
class TextureResource;

// The paint tools that keep settings in a palette.
enum PaintToolID : int32_t {
    PaintToolBrush = 0,  // the painter and the eraser
    PaintToolGradient = 1,
    PaintToolFill = 2,
    PaintToolCloneStamp = 3,
    PaintToolSmudge = 4,
};

struct PaintToolSettings {
    Brush brush;
    MaterialSurface surface;
    ChannelBitmask channelBits{0xFFFFFFu};
    VectorSettings vector;
};

class ToolPalette {
public:
    static constexpr int32_t kToolCount = 5;

    // The edited paint or vector layer's palette; installed by the layers, which sit
    // above the painting tools and the brush editor that read it.
    using Source = ToolPalette* (*)();
    static Source editedSource;
    // Null without a source or an edited layer.
    static ToolPalette* edited() { return editedSource ? editedSource() : nullptr; }

    // Every surface starts with each channel's default colour and tri-planar projection,
    // but the brush's Albedo starts black.
    ToolPalette();

    // The settings of a tool; an id outside 0..4 gives tool 0's.
    PaintToolSettings& getSettings(int32_t tool);
    const PaintToolSettings& getSettings(int32_t tool) const;
    // The active tool's.
    PaintToolSettings& getSettings() { return getSettings(activeTool); }
    const PaintToolSettings& getSettings() const { return getSettings(activeTool); }

    // Each ignores an id outside 0..4; without an id it acts on the active tool (and
    // then also does nothing while the active id is outside 0..4).
    void setBrush(int32_t tool, const Brush& brush);
    void setVector(int32_t tool, const VectorSettings& vector);
    void setSurface(int32_t tool, const MaterialSurface& surface);
    void setChannelMask(int32_t tool, ChannelBitmask bits);
    void setSettings(int32_t tool, const PaintToolSettings& settings);
    void setBrush(const Brush& brush) { setBrush(activeTool, brush); }
    void setVector(const VectorSettings& vector) { setVector(activeTool, vector); }
    void setSurface(const MaterialSurface& surface) { setSurface(activeTool, surface); }
    void setChannelMask(ChannelBitmask bits) { setChannelMask(activeTool, bits); }
    void setSettings(const PaintToolSettings& settings) { setSettings(activeTool, settings); }

    // Inside a mask stack every tool paints the Mask channel alone.
    void init(bool insideMask);
    void loadSurfaces();
    // The surfaces' channel textures, then the vector alpha mask, tool by tool.
    void collectTextureRefs(std::vector<TextureResource*>& refs) const;

    // A deleted material stops being the reference of every tool's surface that held it
    // (its channels take their own values); the channels that changed (all), 0 when no
    // surface held it or it was not deleted.
    uint32_t materialChanged(const Material* material, bool deleted);
    // Each tool's surface read with a material name takes the set's material of that
    // name (MaterialSurface::resolveMaterial): what the palette's owner calls once its
    // scene's materials are read (a scene load, an undo step).
    void resolveMaterials(const MaterialSet& materials);

    // The active tool is not stored: reading leaves it as it was.
    void write(Serializer& serializer) const;
    // Nothing without a "ToolPal" block next in the stream. Records beyond the fifth go
    // into the last tool; each record's parts are read only when they come next, so a
    // damaged record never takes a later record's blocks.
    void read(Serializer& serializer);

    std::array<PaintToolSettings, kToolCount> tools;
    int32_t activeTool = PaintToolBrush;
};

}  // namespace qorv
