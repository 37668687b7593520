#pragma once

// The image viewer ("Texture Preview"): images kept in named groups (tracks), the
// current track's images shown one at a time as tabs over the preview canvas, with
// channel toggles. Code that owns a viewer constructs it and feeds it images through
// add; the user adds more by dropping image files on it and by pasting. Tab and
// Shift+Tab step through the tabs, wrapping. It never edits an image.
//
// A reference image (one image, or a track whose image of the shown name is taken each
// time) is summarised by the GPU difference sums.
//
// The options menu (also the context menu) holds the view toggles, the image flags and
// the comparison choices.
//
// Under the canvas: three readout lines (the texture's details, the cursor, the values
// under it) and the Advanced drawer with the Adjustments, Image Diff, Info and Help
// panels.
//
// Main thread only.

#include "geometry/SparseData.h"
#include "gui/AutoWindow.h"
#include "image/Histogram.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "image/ui/ImageDiff.h"
#include "image/ui/ViewerImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rux {
class Output;
class Texture;
}  // namespace rux

namespace qorv {

class Button;
class Drawer;
class Slider;
class TextBox;
class CheckBox;
class ContextMenu;
class Menu;
class MenuButton;
class ListBox;
class PreviewInputSurface;
class TabSelector;

class TabbedPictureWindow : public AutoWindow {
public:
    // Image flags: 1 flip Y, 2 unique name (add), 4 copy texture (add), 8 respect RG.
    static constexpr uint32_t kFlipY = 1, kUniqueName = 2, kCopyTexture = 4, kRespectRG = 8;

    // One image handed to add.
    struct IVInput {
        IVInput() = default;
        IVInput(const SmartReference<TextureResource>& texture, uint32_t channels);
        IVInput(const SmartReference<TextureResourceSet>& set, uint32_t channels);
        // A texture made from the image (its size and format, the sRGB flag given).
        IVInput(const SmartReference<Image>& image, bool sRGB);
        // The viewer's own copy of a device texture, made on the device; empty for null.
        IVInput(const rux::Texture* source, uint32_t channels);

        SmartReference<TextureResourceSet> textureSet;
        SmartReference<TextureResource> texture;
        SmartReference<Image> image;
        std::string meta;
        SparseData_t<16, 16> sparse;
        uint32_t channels = 15;
        bool ownsTexture = false;
    };

    using ImagePair = ViewerImagePair;

    struct ImageTrack {
        int selected = 0;
        std::string name;
        std::vector<ImagePair> images;
    };

    TabbedPictureWindow();
    ~TabbedPictureWindow() override;

    // Adds the image to the current track (a new "Added Track" when there is none), or
    // replaces the one of the same name (or, without kUniqueName, of the same texture),
    // and shows it. A texture set adds one image per tile, named name(tile).
    void add(const IVInput& input, const char* name, uint32_t flags);
    using AutoWindow::add; // child controls are still added as to any window
    // Copies of every colour attachment ("Color 0" ...) and load/store image
    // ("Load/Store 0" ...) of a render-target set; nothing for null.
    void addFromOutput(const rux::Output* output, uint32_t flags);
    // Shows image `index` of the current track; nothing for an invalid index.
    void setTexture(int index);
    const ImagePair* getDisplayedPair() const;
    const ImageTrack* getActiveTrack() const;
    int getTab() const;
    // The first valid texture shown on the canvas, or null.
    TextureResource* getTexture() const;
    void setTab(int index);
    void syncTabBar();
    void syncTrackSelections();

    void setTrack(int index);
    void addTrack(const char* name);
    void closeActiveTrack();
    void clearActiveTrack();
    void closeCurrentTab();
    void closeTab(const char* name);
    void clearImages();

    // The displayed image becomes the one compared with (no reference track).
    void setCurrentImageAsRef();
    // Every image shown is compared with the image of its name in that track (-1: none).
    void setRefTrack(int index);
    int getRefTrack() const { return mRefTrack; }
    void clearReference();
    // RMS and largest tile RMS of the last automatic comparison, 0 to 1; (0, 0) when none.
    const ImageDiffResult& getDiffResult() const { return mDiff; }
    // Reference first; (0, 0) when either is missing or the device fails.
    static ImageDiffResult calcImageDiff(const rux::Texture* reference, const rux::Texture* other);
    // Draws the comparison of the shown image with the reference into the overlay
    // texture (RGBA8 of the shown texture's size; alpha marks the pixels that differ),
    // or clears it when there is nothing to compare.
    void updateDiffOverlay();
    const SmartReference<TextureResource>& getDiffOverlay() const { return mDiffOverlay; }
    // The Image Diff panel's overlay button: shows the overlay texture on the selected
    // texture project's meshes in the viewports, or takes it away when it shows already.
    void previewDiffInViewport();
    Button* getOverlayButton() const { return mOverlayButton.get(); }

    // The readout lines: 0 the texture's details, 1 the cursor, 2 the values under it;
    // empty without a texture.
    std::string getDetailText(int kind) const;
    // The cursor's UV from the canvas's last input, and the colour of the pick image
    // there (kept when the cursor is off the image).
    void updateMouseoverColor();
    const float* getMouseoverColor() const { return mMouseColor; }
    // A texture larger than this (bytes of level 0) without a CPU image is not
    // downloaded for the readouts: the texel under the pointer is read back instead.
    static uint64_t pickDownloadLimit;
    // The readouts read texels back from the device rather than from a CPU copy.
    bool picksByTexel() const { return mPickByTexel; }
    const Histogram& getHistogram() const { return mHistogram; }

    // Mip bias of the shown texture, 0 to 9 (the canvas samples that level and coarser).
    float mipBias = 0.0f;
    // The hidden slider shows the mip bias for 2D textures, the depth slice for volumes.
    void set2DSlider();
    void set3DSlider();
    Slider* getMipSlider() const { return mMipSlider.get(); }

    // The Advanced drawer and its panels (0 Adjustments, 1 Image Diff, 2 Info, 3 Help).
    Drawer* getAdvancedDrawer() const { return mDrawer.get(); }
    TabSelector* getPanelTabs() const { return mPanelTabs.get(); }
    AutoWindow* getPanel(int index) const { return index >= 0 && index < 4 ? mPanels[index].get() : nullptr; }
    int getCurrentPanel() const;
    static constexpr float kPanelHeights[4] = {169.0f, 96.0f, 90.0f, 160.0f};

    // The options menu (the options button's and the context menu): view toggles, the
    // value format, the shown image's flags, sRGB and export, and the comparison.
    void populateOptionsMenu(Menu* menu);
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;
    // 0 unsigned byte, 1 float, 2 hex, 3 int, 4 binary, 5 follow the texture's format.
    int valueFormat = 5;
    // Flips the shown texture's sRGB flag: a texture made from a CPU image is made again;
    // false when there is nothing to make it from.
    bool toggleSRGB();
    // Writes the shown texture, read back from the device, to the file (its type by the
    // extension); false, with a log line, when there is nothing shown or it cannot be
    // written.
    bool exportDisplayedImage(const std::string& path);

    // Moves the shown image to the end of another track and follows it there; nothing
    // for the current track or an invalid one.
    void moveDisplayedToTrack(int target);
    // Moves the shown image to tab position p (negative: the last) and keeps it shown.
    void setTabPosition(int position);

    // Builds the title and sets it on every GUI root above the window.
    void updateTitleBar();
    const std::string& getTitle() const { return mTitle; }

    const std::vector<ImageTrack>& getTracks() const { return mTracks; }
    int getCurrentTrack() const { return mCurrentTrack; }
    PreviewInputSurface* getSurface() const { return mSurface.get(); }
    TabSelector* getTabBar() const { return mTabBar.get(); }
    MenuButton* getOptionsButton() const { return mOptions.get(); }
    ListBox* getTrackList() const { return mTrackList.get(); }
    // The text the track list shows.
    const std::string& getTrackListText() const { return mTrackListText; }

    // R, G, B, A toggles.
    bool channelShown[4] = {true, true, true, false};

    // ---- Control ----
    void setBounds(const GUIRect& rect) override;
    void animateSelf() override;
    bool focusedInputKey(const Input& input) override;
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;

private:
    void buildAdjustmentsUI();
    void buildDiffUI();
    void buildInfoUI();
    void buildHelpUI();
    void selectPanel(int index);
    void drawerToggled();
    // Grows the frame holding the viewer by d points, keeping its top edge.
    void resizeHost(float d);
    ImagePair* displayedPair();
    bool validTrack() const { return mCurrentTrack >= 0 && mCurrentTrack < int(mTracks.size()); }
    void setTrackListText(const std::string& text);
    std::string uniqueName(const char* name, const Function<bool(const char*)>& isUnique) const;

    std::vector<ImageTrack> mTracks;
    int mCurrentTrack = 0;
    int mRefTrack = -1;
    ImageDiffResult mDiff;
    std::string mTitle;
    std::string mTrackListText;
    int mTrackChoice = -1;
    SmartReference<PreviewInputSurface> mSurface;
    SmartReference<TabSelector> mTabBar;
    SmartReference<ListBox> mTrackList;
    SmartReference<MenuButton> mOptions;
    SmartReference<Slider> mMipSlider;
    SmartReference<TextBox> mMipText;
    SmartReference<Drawer> mDrawer;
    SmartReference<AutoWindow> mAdvanced;
    SmartReference<TabSelector> mPanelTabs;
    SmartReference<AutoWindow> mPanels[4];
    AutoWindow* mCurrentPanel = nullptr;
    bool mDrawerWasOpen = false;
    SmartReference<TextureResource> mDiffOverlay;
    SmartReference<Button> mOverlayButton;
    Histogram mHistogram;
    const TextureResource* mHistogramTexture = nullptr;
    SmartReference<Image> mPickImage;
    bool mPickByTexel = false;
    float mMouseUV[2] = {0.0f, 0.0f};
    float mMouseColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace qorv
