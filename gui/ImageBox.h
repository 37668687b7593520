#pragma once

// A picture inside a nine-slice frame, in any channel, as sRGB or linear, optionally
// flipped and with an overlay. Left presses and drags become sample positions (u, v in
// [0, 1] from the bottom-left corner) for colour pickers and image widgets.
//
// Main thread only.

#include "gui/Control.h"
#include "gui/GUIDraw.h"

namespace qorv {

class ImageBox : public Control {
public:
    // colorWell: the colour well's frame, else the image frame.
    explicit ImageBox(bool colorWell);

    void setImage(const SmartReference<GUITexture>& image);
    // A texture resource (a render target, a loaded file) shown as the picture.
    void setTexture(const SmartReference<TextureResource>& texture) { setImage(GUIDraw::wrapTexture(texture)); }
    const SmartReference<GUITexture>& getImage() const { return image; }
    void setImageOverlay(const SmartReference<GUITexture>& overlay) { imageOverlay = overlay; }
    const SmartReference<GUITexture>& getImageOverlay() const { return imageOverlay; }
    void setChannel(int c) { channel = c; }
    void setDragSamples(bool on) { dragSamples = on; }
    void getLastSampleLocation(float& u, float& v) const { u = lastSampleLocation[0], v = lastSampleLocation[1]; }
    void setFlipVertically(bool on) { flipVertically = on; }
    bool getFlipVertically() const { return flipVertically; }
    void setDrawFrame(bool on) { drawFrameFlag = on; }
    void setsRGBDisplay(bool on) { sRGBDisplay = on; }
    void setAlphaBlend(bool on) { alphaBlend = on; }

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    // The bounds in their own corner colours, untextured (gradient sliders paint their
    // gradient this way), then the frame.
    void drawFrame() const;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    // (x, y) in world space; stores the clamped (u, v).
    void updateSampleLoc(float x, float y);
    // The fill mode the picture is drawn with.
    int pictureFillMode() const;

    ControlCallback onClick;
    ControlCallback onSample;
    ControlCallback onSampleEnd;
    SmartReference<GUITexture> image;
    SmartReference<GUITexture> imageOverlay;
    int channel = -1;
    float lastSampleLocation[2] = {0.0f, 0.0f};
    bool dragSamples = true;
    bool drawFrameFlag = true;
    bool sRGBDisplay = false;
    bool alphaBlend = false;
    SmartReference<GUITexture> frameTexture;
    float imageSize[2] = {0.0f, 0.0f};
    bool imageStretchX = false;
    bool imageStretchY = false;
    bool armed = false;
    bool flipVertically = false;

private:
    void drawFrameOnly() const;
};

}  // namespace qorv
