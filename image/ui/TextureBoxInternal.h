#pragma once

// State the texture box shares with its options and preview windows (process-wide,
// main thread only). Not for use outside image/ui.

#include "gui/AutoWindow.h"
#include "image/ui/PictureWindow.h"
#include "image/ui/TextureBox.h"

#include <string>
#include <vector>

namespace qorv {

class GUITexture;

inline constexpr const char* kOptionsWindowId = "textureoptions";
inline constexpr const char* kPreviewWindowId = "texturepreview";

// The load and sampling options of one slot, as the options window edits them.
class TextureOptions : public SmartReferenceObject {
public:
    bool filtering = false;
    bool mipFilter = false;
    bool mipmaps = false;
    uint8_t wrap = 0;
    uint8_t anisotropyStep = 0;
    bool sRGB = false;

    void set(const rux::TextureDesc& desc, uint32_t loadFlags);
    void get(rux::TextureDesc& desc, uint32_t& loadFlags) const;
};

class TextureBoxOptions : public AutoWindow {
public:
    TextureBoxOptions() : AutoWindow(nullptr) {}
    void onHide() override;

    std::vector<std::string> pathList;
};

class TextureBoxPreview : public PictureWindow {
public:
    TextureBoxPreview();

    void reset();
    void updateIf(SmartReference<TextureResourceSet>* reference);
    void gentleResetFor(SmartReference<TextureResourceSet>* reference);

    std::string openedPath;
};

struct TextureBoxState {
    std::vector<SmartReference<TextureOptions>> options;
    SmartReference<TextureBoxOptions> optionsWindow;
    TextureBox* currentOptionsBox = nullptr;
    SmartReference<TextureBoxPreview> previewWindow;
};
TextureBoxState& textureBoxState();

// Detaches the preview window from the box's slot 0 reference when it watches it:
// resetStorage (detach true) or reset.
void closePreviewWatching(const TextureBox* box, bool detach);
// The texture a GUI image made by guiTextureFor shows, or null.
TextureResource* resourceOfGUITexture(const GUITexture* image);

}  // namespace qorv
