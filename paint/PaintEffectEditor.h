#pragma once
// The panel under a paint layer's settings: what the layer's tool palette keeps for the
// tool in hand beside its brush, that is the channels it paints ("Active Maps") and the
// surface it lays down, which a dropped material sets. The painter and the fill show the
// material surface editor on the surface, with the stroke mask's "Alpha" row while the
// brush paints tubes. It edits copies, writes every change back into the palette and
// follows changes made elsewhere (the brush editor, presets, undo) by comparing a hash
// of the palette's settings with its copies' once a frame. The paint layer and the
// surface editor sit above this library, so the layer hands over what the panel needs
// of them.
//
// Main thread.

#include "core/Function.h"
#include "gui/AutoWindow.h"
#include "paint/ToolPalette.h"
#include "paint/VectorSettings.h"
#include "texproject/MaterialSurface.h"

#include <cstdint>

namespace qorv {

class LayerEffect;
class StrokePreviewer;

class PaintEffectEditor : public AutoWindow {
public:
    static constexpr const char* kWindowName = "Paint Surface Window";
    // The panel's and its surface controls' background (no frame of their own).
    static constexpr const char* kBackground = "painteffectbg.tga";
    // The position of EventLayerProjectRequest's flags that asks the effect panels to be
    // built again.
    static constexpr int kRequestRebuildUI = 6;
    static constexpr float kMinWidth = 200.0f;

    // What the surface editor of the painter and the fill is placed with. The surface,
    // channels and vector settings are the panel's copies, edited in place: the panel
    // places its layout again, which drops the editor, before they go away.
    struct SurfaceEditorSetup {
        MaterialSurface* surface = nullptr;
        ChannelBitmask* channels = nullptr;
        ChannelBitmask allowed;
        int32_t type = 0;  // the editor type: 0 the fill, 1 the painter, 3 its tubes
        AutoWindow* into = nullptr;
        // Gets the editor's preview box (emptied first); null: the box is not shown.
        AutoWindow* previewWindow = nullptr;
        Function<void()> surfaceChanged;
        Function<void()> channelsChanged;
        Function<void()> projectionChanged;
        // A drop on the preview box the editor does not take.
        Function<bool(const SmartReference<DragPayload>& payload)> previewDrop;
        // Tubes only: the "Alpha" row edits the stroke mask in here.
        VectorSettings* vector = nullptr;
        Function<void()> maskChanged;
        // The mask's alignment changed: the row shows or hides its rotation.
        Function<void()> maskAlignmentChanged;
        // Tubes with a previewer: the preview box shows the layer's strokes drawn by the
        // project's stroke previewer (null when there is none) instead of the surface,
        // drawn again when the hash of what they look like moves.
        Function<StrokePreviewer*()> tubePreviewer;
        Function<const LayerEffect*()> tubeSource;
        Function<uint64_t()> tubePreviewHash;
    };

    // What the panel needs of the paint layer it edits.
    struct PaintLayer {
        Function<ToolPalette*()> palette;  // null once the layer is gone
        Function<bool()> insideMask;       // it then paints the Mask channel alone
        Function<ChannelBitmask()> projectChannels;  // 0 without a texture project
        Function<bool(const char* path)> loadPreset;
        // Places the surface editor and returns it (null when it placed none). Unset:
        // the painter and the fill show their channels alone.
        Function<AutoWindow*(const SurfaceEditorSetup& setup)> placeSurfaceEditor;
        // Where the surface editor's preview box goes (the layer settings' tool area).
        SmartReference<AutoWindow> previewWindow;
        // Places a tube brush's "Profile" drawer into `into`, editing the stroke style's
        // profile and deformation and the brush's size in place; `changed` runs after
        // every edit. Unset: no drawer.
        Function<void(AutoWindow& into, VectorSettings& vector, Brush& brush, uint32_t projectorMode,
                      Function<void()> changed)>
            placeTubeProfile;
        // The layer itself and its project's stroke previewer (null outside the editor's
        // scene), for the tube preview. Unset: tube brushes show the surface instead.
        Function<const LayerEffect*()> effect;
        Function<StrokePreviewer*()> strokePreviewer;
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
    // a mask) as FNV-1 steps, then while the brush paints tubes the tool's vector
    // settings.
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
    const VectorSettings& vectorSettings() const { return mVector; }
    // The tool's brush, taken again every frame (the profile drawer shows its size).
    const Brush& brush() const { return mBrush; }
    // Whether the last layout was for a brush that paints tubes.
    bool tubeMode() const { return mTube; }
    // The surface editor of the last layout; null when it has none.
    AutoWindow* surfaceEditor() const { return mSurfaceEditor; }
    // A stroke style's hash: what a tube stroke draws with beside its surface and brush.
    static uint64_t vectorHash(const VectorSettings& vector);
    // What the tube preview shows: the surface's channels, the brush tool's brush and
    // stroke style, and the channels painted.
    uint64_t tubePreviewHash() const;
    // Runs after every change the panel writes.
    ControlCallback onChange;

private:
    // The channels a tool may paint: the Mask channel alone inside a mask, else the project's.
    ChannelBitmask allowedChannels() const;
    // A tool's channels as the panel holds them: within the project's (all of them
    // inside a mask), so a palette entry naming more does not read as changed.
    ChannelBitmask paletteChannels(const PaintToolSettings& settings) const;
    // The hash of the tool in hand's palette entry, which the panel's copies are in step
    // with after each push and each copy. Taken from the palette, not from the copies: a
    // surface copy starts its change counts afresh, so its hash differs from the entry's.
    uint64_t paletteHash() const;
    void placeChannelSelector(AutoWindow& window, ChannelBitmask offered, int32_t tool);
    void placeSurfaceEditor(AutoWindow& controls, ChannelBitmask allowed, bool painter);
    // The profile drawer's edit: the style and the brush into the brush tool's entry.
    void profileChanged();
    // The brush editor shows the palette's brush: it takes it again.
    static void syncBrushEditor();
    // Whether the tool in hand is the painter with a brush that paints tubes.
    bool brushPaintsTubes() const;
    void takeMaterial(const SmartReference<Material>& material);
    void changed();

    PaintLayer mLayer;
    MaterialSurface mSurface;
    ChannelBitmask mChannels{0xFFFFFFu};
    VectorSettings mVector;
    Brush mBrush;
    uint64_t mSettingsHash = 0;
    int32_t mPlacedTool = -2;  // the tool id of the last layout
    bool mTube = false;
    // Set by edits that change which controls show: the next frame lays out again (a
    // control is never dropped while its own handler runs).
    bool mRebuildPending = false;
    AutoWindow* mSurfaceControls = nullptr;
    AutoWindow* mSurfaceEditor = nullptr;  // held by the surface controls
};

}  // namespace qorv
