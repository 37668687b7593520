#pragma once
// The panel under a paint layer's settings: what the layer's tool palette keeps for the
// tool in hand beside its brush, that is the channels it paints ("Active Maps") and the
// surface it lays down, which a dropped material sets. It edits copies, writes every
// change back into the palette and follows changes made elsewhere (the brush editor,
// presets, undo) by comparing a hash of the palette's settings with its copies' once a
// frame. The paint layer sits above this library, so it hands over what the panel needs
// of it.
//
// Main thread.

#include "core/Function.h"
#include "gui/AutoWindow.h"
#include "paint/ToolPalette.h"
#include "texproject/MaterialSurface.h"

#include <cstdint>

namespace qorv {

class PaintEffectEditor : public AutoWindow {
public:
    static constexpr const char* kWindowName = "Paint Surface Window";
    static constexpr float kMinWidth = 200.0f;

    // What the panel needs of the paint layer it edits.
    struct PaintLayer {
        Function<ToolPalette*()> palette;  // null once the layer is gone
        Function<bool()> insideMask;       // it then paints the Mask channel alone
        Function<ChannelBitmask()> projectChannels;  // 0 without a texture project
        Function<bool(const char* path)> loadPreset;
    };

    explicit PaintEffectEditor(PaintLayer layer);
    // Hides the "savepreset" window, which saves this layer's settings.
    ~PaintEffectEditor() override;

    // The palette entry of a viewport tool; -1 for one that keeps none.
    static int32_t toolIdFor(uint32_t toolType);
    // The tool in hand's entry (-1 without a painting tool).
    int32_t toolId() const;

    // Rebuilds for the tool in hand: the painter and the fill show the surface's
    // channels, the eraser, clone stamp and smudge only the channels, the gradient its
    // channels without the normal map; any other tool nothing.
    void placeGUI();
    // The surface's hash over every channel, then the channel set's four bytes (1 inside
    // a mask) as FNV-1 steps.
    uint64_t calcHash(const MaterialSurface& surface, ChannelBitmask channels) const;
    // The copies into the tool's palette entry (with a texture project), then the hash.
    void surfaceChanged();
    // Takes the palette's settings when they differ from the copies, and rebuilds.
    void animateSelf() override;
    // A material sets the surface; a library brush, or the first of dropped files, loads
    // as a preset; a library material file becomes a material first.
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool loadBrush(const char* path);
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;

    ChannelBitmask channels() const { return mChannels; }
    const MaterialSurface& surface() const { return mSurface; }
    // Runs after every change the panel writes.
    ControlCallback onChange;

private:
    // The channels a tool may paint: the Mask channel alone inside a mask, else the project's.
    ChannelBitmask allowedChannels() const;
    void placeChannelSelector(AutoWindow& window, ChannelBitmask offered, int32_t tool);
    void takeMaterial(const SmartReference<Material>& material);
    void changed();

    PaintLayer mLayer;
    MaterialSurface mSurface;
    ChannelBitmask mChannels{0xFFFFFFu};
    uint64_t mSettingsHash = 0;
    int32_t mPlacedTool = -2;  // the tool id of the last layout
    AutoWindow* mSurfaceControls = nullptr;
};

}  // namespace qorv
