#pragma once

// A window that shows one texture, or a UDIM set with a tile list, on a 2D canvas with a
// details line. It shows a watched reference (so later changes of the reference show
// up), a texture held by value, or what a picture provider gives for the chosen tile.
// Check boxes mask the red, green and blue channels and blend the picture over the
// checkerboard (Alpha); a left drag pans and "Reset View" frames the picture again.
//
// Main thread only. A watched reference must outlive the watch (resetStorage ends it).

#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"
#include "image/ui/CanvasInputSurface.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"

#include <string>

namespace qorv {

class Button;
class CheckBox;
class ListBox;
class Slider;
class Text;

class PictureWindow : public AutoWindow {
public:
    using TextureRef = SmartReference<TextureResource>;
    using SetRef = SmartReference<TextureResourceSet>;

    explicit PictureWindow(ControlCallback closeCallback);
    ~PictureWindow() override;

    // Each replaces what the window showed.
    void open(TextureRef* reference, const char* title);
    void open(SetRef* reference, const char* title, bool tileDisplay, bool keepSelectedTile);
    void open(const TextureRef& texture, const char* title);
    // Forgets the watched reference and the provided picture.
    void resetStorage();
    // When the window watches that reference, turns the tile display on or off.
    void setSetDisplayEnabledIf(SetRef* reference, bool on);
    // The detail line and the slider for a texture (null: an empty line).
    void updateDetails(const TextureResource* texture);
    // "name:  width x height / bpp / MB" with the memory over all mips and layers.
    static std::string detailLine(const char* name, const rux::TextureDesc& desc);
    // The slider biases the mip level of a 2D picture (0-9) or picks the slice of a 3D one.
    void set2DSlider();
    void set3DSlider();
    void updateTileDropdown(const TextureResourceSet* set, bool showTiles, bool keepSelectedTile);

    // The texture shown now, or null.
    TextureRef getTexture() const;
    bool showsSet() const { return mWatchedSet != nullptr; }
    bool watchesTexture(const TextureRef* reference) const { return reference && mWatchedTexture == reference; }
    bool watchesSet(const SetRef* reference) const { return reference && mWatchedSet == reference; }
    // The selected tile of the tile list (tile 1001 when none).
    UDIMTile getSelectedTile() const;
    const std::string& getDetails() const { return mDetails; }

    void onHide() override;
    // Image files from the desktop: the first path decides; a dropped image is read and
    // shown with its path as the title.
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    // Follows the shown slot and applies the channel toggles to the canvas.
    void animateSelf() override;

    // Red, Green and Blue shown, Alpha (blending over the checkerboard) off at start.
    bool channelEnabled[4] = {true, true, true, false};
    SmartReference<CheckBox> channelBoxes[4];
    SmartReference<Button> resetViewButton;
    SmartReference<CanvasInputSurface> canvas;
    SmartReference<ListBox> tileControl;
    SmartReference<Slider> mipBiasSlider;  // "Mip Bias Preview" or "Z Coordinate"; hidden without a texture
    SmartReference<Text> detailsText;
    float mipBias = 0.0f;
    Function<void(TextureRef&, UDIMTile)> pictureProvider;
    ControlCallback closeCallback;

private:
    void refreshCanvas();

    TextureRef* mWatchedTexture = nullptr;
    SetRef* mWatchedSet = nullptr;
    TextureRef mShown;
    std::vector<uint32_t> mTiles;
    std::string mDetails;
};

}  // namespace qorv
