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
// Not here yet: the Advanced drawer's panels, the comparison's drawing and overlay, the
// readout lines, and the inputs made from GPU copies (render-target slots, sparse arrays).
//
// Main thread only.

#include "geometry/SparseData.h"
#include "gui/AutoWindow.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "image/ui/ImageDiff.h"
#include "image/ui/ViewerImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Button;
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

    // The options menu (the options button's and the context menu): view toggles, the
    // value format, the shown image's flags, sRGB and export, and the comparison.
    void populateOptionsMenu(Menu* menu);
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;
    // 0 unsigned byte, 1 float, 2 hex, 3 int, 4 binary, 5 follow the texture's format.
    int valueFormat = 5;
    // Flips the shown texture's sRGB flag: a texture made from a CPU image is made again;
    // false when there is nothing to make it from.
    bool toggleSRGB();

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
};

}  // namespace qorv
