#pragma once

// The editor's one eyedropper. While sampling runs it follows the mouse across every
// frame and monitor and, when the mouse moved or something asked for it, produces up to
// 24 colour samples, one per texture-project channel, from the rendered screen (source
// types 1 and 2: a desktop pixel, ScreenSampler.h) or from the surface under the mouse
// in a viewport (type 0: material or texture-project values). The overlay shows the
// samples; the client reads them in its callbacks and ends sampling with setInactive.
//
// What lives above this library (the viewports, the scene's tool state, the overlay and
// its input frame, the GPU passes that read a surface's texel) is reached through
// ColorSamplerHooks, which the program fills at start-up. Without hooks the sampler
// still runs on the desktop (source type 2), which needs nothing but the capture.
//
// Calling order: the client assigns the three callbacks (and, if it wants,
// mLayerScope), calls spawnActive, may call updateSourceType and setSourceChannel; the
// editor calls update once per tick; the overlay's input frame calls preview, select and
// cancel; the client's callbacks read mSamples and finally call setInactive.
//
// Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "gui/Control.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"

#include <array>
#include <cstdint>
#include <string>

namespace qorv {

class ColorPicker;
class Input;
struct PickerSamplerRun;
class Scene;

class ColorSampler {
public:
    static constexpr uint32_t kChannels = 24;
    static constexpr uint32_t kAllChannels = 0xFFFFFF;
    static constexpr uint32_t kDefaultChannel = 2;  // Albedo
    static constexpr uint32_t kNormalChannel = 1;   // never sampled from materials
    static constexpr uint32_t kUnsetChannel = 0xFFFFFFFF;

    // What a sampling run is for.
    struct ColorTarget {
        uint32_t channelMask = 0;   // channels material sampling reads
        uint32_t sourceType = 1;    // 0 material under the mouse, 1 viewport pixels, 2 any desktop pixel
        bool channelsDiffer = false;
        uint32_t sourceChannel = kDefaultChannel;  // kUnsetChannel stands for channel 2
        uint32_t targetChannel = kDefaultChannel;
        std::string channelName;

        ColorTarget() = default;
        // Source type 0; the mask holds the source when both channels are equal and is
        // empty otherwise, until setSourceChannel fills it.
        ColorTarget(uint32_t source, uint32_t target);
        // The channel sampled into: kUnsetChannel (or any value past the 24 channels)
        // reads as channel 2.
        uint32_t effectiveSourceChannel() const;
    };

    // Where the current sample comes from.
    struct ColorSource {
        uint32_t kind = 2;  // 0 sub-mesh hit in a 3D viewport, 1 2D canvas, 2 screen, 3 nothing
        uint32_t channelMask = kAllChannels;
        SmartReference<Material> material;
        const void* renderable = nullptr;  // the hit sub-mesh's mesh renderable
        uint32_t triangle = 0;
        float barycentric[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // b1, b2, hit distance, 0
        Scene* scene = nullptr;
        bool projectLinked = false;
        uint64_t layerUID = 0;
        float uv[2] = {0.0f, 0.0f};
        bool sampleComposite = false, sampleLayer = false, sampleGroup = false;
    };

    struct ColorSample {
        vec4 color;  // linear RGBA
        bool isSRGB = false;
        bool isSingleChannel = false;  // fewer than three components
        bool hasAlpha = false;         // two or four components
        bool valid = false;
    };
    using ColorSamples = std::array<ColorSample, kChannels>;

    // The program's services (see the file comment). Every member may stay empty.
    struct Hooks {
        // Suspends the active viewport tool for the run; false refuses the run. Empty:
        // the editor's tool state suspends it (and restores it at the end).
        Function<bool()> suspendTool;
        Function<void()> restoreTool;
        // The viewport under a desktop point: an opaque viewport, the frame-local
        // position and whether its frame is the main frame; null for none.
        Function<void*(int32_t desktopX, int32_t desktopY, float& x, float& y, bool& isMainFrame)> findViewport;
        // Material sampling (source type 0): the source at a viewport point, then the
        // samples of the channels in the target's mask (raw texel values; the sampler
        // expands single-channel values and linearises sRGB ones afterwards).
        Function<ColorSource(void* viewport, float x, float y)> materialSource;
        Function<void(ColorSamples& samples, const ColorSource& source, const ColorTarget& target)> gatherMaterial;
        // The overlay and its input frame: made when a run starts, freed when it ends;
        // refreshVisibility runs each tick; previewEnabled tells whether the ring shows;
        // showSamples hands the new samples over; forceHide follows the Alt key.
        Function<void()> initOverlay;
        Function<void()> freeOverlay;
        Function<void()> refreshVisibility;
        Function<bool()> previewEnabled;
        Function<void(const ColorSamples& samples, const ColorSource& source)> showSamples;
        Function<void(bool hidden)> forceHide;
        Function<void()> resetOverlayFocus;
        // select sets the editor's pending-change flag; preview bumps the scene's
        // change counter.
        Function<void()> selectNotify;
        Function<void()> previewNotify;
        // "window_color_picker" pressed while idle; empty: the selected light's colour
        // well in the scene window opens its picker (findLightColorPicker).
        Function<void(const Input& input)> openLightColorPicker;
        // Last in each update: hands the input frame's events since the previous tick to
        // inputFrameEvent (which may end the run).
        Function<void()> pumpInput;
    };

    // What the input frame under the pointer caught while the overlay shows.
    enum class FrameEvent { Press, Drag, Release };
    // A left press shows the sample at once and a drag keeps showing it (preview); the
    // release takes it (select). Each press and release captures the desktop again, so
    // what the click lands on is what it samples. Other buttons do nothing here.
    void inputFrameEvent(FrameEvent event, int button);

    // The one instance.
    static ColorSampler& get();
    static void setHooks(Hooks hooks);
    static Hooks& hooks();

    // Starts sampling for the target; false (warned) while it runs or when the active
    // tool cannot be suspended.
    bool spawnActive(ColorTarget target);
    // The run a picker window arms while it is open: its channels, source type and
    // callbacks. False when a run is going on or cannot start.
    static bool spawnForPicker(const PickerSamplerRun& run);
    // Hides the overlay and stops a running sampling.
    bool setInactive();
    // While sampling runs: the client's callbacks.
    void select();
    void preview();
    void cancel();
    bool waitingForInput() const { return mWaitingForInput; }

    // Once per tick from the editor.
    void update();

    void setSourceChannel(uint32_t channel);
    void updateSourceType(uint32_t type);
    uint32_t getSourceType() const { return mTarget.sourceType; }
    void requestUpdateSamplerUI();
    // Re-grabs the desktop images for source types 1 and 2.
    void invalidateBackground();
    void notifyDPIChanged();

    // While running, Alt hides the ring and Escape cancels the run (the way out that needs
    // no click on the input frame); while idle, "window_color_picker" opens the
    // picker of the selected light's colour.
    void globalInputKey(const Input& input);
    // The colour well "Color" inside the drawer "Light" of a window's control tree,
    // searched depth first; null when there is none.
    static ColorPicker* findLightColorPicker(Control* root);

    // The viewport under the mouse (through the hooks), or null.
    void* getColorSamplerViewport(float& x, float& y, bool& isMainFrame) const;
    void getSampleWindowMouse(int32_t& x, int32_t& y) const
    {
        x = mMouseScreen[0];
        y = mMouseScreen[1];
    }
    void getMainFrameMouse(float& x, float& y) const
    {
        x = mMouseMainFrame[0];
        y = mMouseMainFrame[1];
    }
    static void calcMainFrameMouse(int32_t desktopX, int32_t desktopY, float& x, float& y);
    // First monitor whose rectangle (edges inclusive) holds the desktop mouse; 0 for none.
    uint32_t mouseOverMonitor() const;

    // After material sampling: single-channel values (r, g) become (r, r, r, g) and sRGB
    // values are linearised, for every valid entry.
    static void finishSamples(ColorSamples& samples);
    // The one-texel textures last read per channel; released when sampling stops.
    static std::array<SmartReference<TextureResource>, kChannels>& sampleResources();

    ControlCallback mSelectCallback, mCancelCallback, mPreviewCallback;
    bool mWaitingForInput = false;
    ColorSamples mSamples{};
    ColorSource mSource;
    ColorTarget mTarget;
    int32_t mMouseScreen[2] = {0, 0};
    float mMouseMainFrame[2] = {0.0f, 0.0f};
    bool mNeedsRefresh = false;
    uint32_t mLayerScope = 0;  // 0 all layers, 1 the current layer, 2 its group

    ColorSampler();
    // Back to the initial state (tests; program exit).
    void reset();

private:
    void runClientCallback(const ControlCallback& client, const Function<void()>& notify);
    bool startColorSampler();
    bool stopColorSampler();
    void refreshSamplerScreenPosition();
    void grabDesktop();
};

}  // namespace qorv
