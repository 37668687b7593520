#pragma once

// The modal window that asks how paint layers change sides when they are dragged from
// the colour stack into a mask stack or out of a mask stack into the colour stack: a
// colour paint layer becomes mask paint from one of its channels ("Source"), by its
// alpha ("Shape") or its colour ("Value"); a mask paint layer becomes colour paint in
// one of the destination's channels ("Destination"). Convert moves every dragged layer
// to its destination and converts the paint layers' pixels; Cancel, or hiding the
// window any other way, leaves everything as it was.
//
// A drop runs begin (null: nothing needs converting, the caller moves the layers
// itself), addLayer for every dragged layer, then show. One window exists for the
// editor's lifetime, registered under kWindowId. The pixels move through the
// convertPixels hook, which the program fills at start-up (the paint effect's
// textures live above this library). Main thread only.

#include "gui/AutoWindow.h"
#include "texproject/Channels.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace qorv {

class Button;
class Layer;

// True for a paint layer: its content effect is the paint effect ('PINT').
bool isConvertibleLayerType(const Layer* layer);

class PaintLayerConversionWindow : public AutoWindow {
public:
    static constexpr const char* kWindowId = "paintlayerconversion";
    // Drop flags the test reads: the mask icon of a row and a drop into a mask.
    static constexpr uint32_t kDropMaskIcon = 4;
    static constexpr uint32_t kDropIntoMask = 1024;
    // How colour becomes mask.
    static constexpr int32_t kMethodShape = 0;  // from the alpha
    static constexpr int32_t kMethodValue = 1;  // from the colour

    struct LayerParams {
        SmartReference<Layer> layer;
        Layer* anchor = nullptr;  // placed by this layer in the destination, or null
        int32_t method = kMethodShape;
        int32_t channel = -1;  // the source (into a mask) or destination channel; -1 not chosen
    };

    // The common test of a drop: first, colour paint layers go into a mask; second,
    // mask paint layers go into the colour stack.
    static std::pair<bool, bool> beginCommon(const std::vector<Layer*>& layers, uint32_t dropFlags,
                                             const Layer* target);
    // A drop that targets a layer directly. Null when nothing needs converting (or the
    // window is not registered); else the window, its destination and direction set.
    static PaintLayerConversionWindow* begin(Layer* target, const std::vector<Layer*>& layers,
                                             uint32_t dropFlags = 0);

    PaintLayerConversionWindow();

    // Sets the destination and the direction (begin does this on the registered window).
    void start(Layer* destination, bool toMask);

    void addLayer(Layer* layer, Layer* anchor = nullptr);
    // Builds the controls and shows the window modally (under kWindowId).
    void show();
    // Rebuilds the controls; show calls it.
    void placeGUI();
    // Convert (true) moves and converts every entry; either way the window forgets
    // its destination and entries.
    void end(bool convert);
    // Convert is enabled exactly when every entry has a channel.
    void checkValid();
    void onHide() override;

    Layer* getDestinationLayer() const { return mDestination; }
    bool getToMask() const { return mToMask; }
    std::vector<LayerParams>& getLayers() { return mLayers; }
    Button* getConvertButton() const { return mConvertButton; }

    // Gives the layer's pixels of the source channel, converted into the destination
    // channel's paint format with the formatted-copy mode (0 plain, 1 alpha to red, 2
    // colour to red), to the destination channel and clears the source channel. False
    // when the layer has no pixels in the source channel (nothing changes then).
    static std::function<bool(Layer& layer, int32_t source, int32_t destination, uint32_t copyMode)> convertPixels;

private:
    // Converts one entry when it needs it: pixels moved, active channels switched.
    void convertLayer(LayerParams& params);

    Layer* mDestination = nullptr;  // not owned
    bool mToMask = false;
    std::vector<LayerParams> mLayers;
    Button* mConvertButton = nullptr;  // owned by the window's elements
    bool mEnding = false;
};

}  // namespace qorv
