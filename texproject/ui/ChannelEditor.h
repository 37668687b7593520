#pragma once

// One channel row of a material surface editor: a drawer whose contents edit how one
// output channel of a fill source is produced (mode toggle, texture slot, colour or grey
// well, contrast, reset, invert, handedness, and optionally flip-book frames, a
// component list, a custom check box and a rotation field).
//
// A bound row has a surface channel and a channel index and reads and writes that
// channel; a custom row (an effect's own alpha texture, say) gets its values from the
// hooks its maker plugs in. Setters never rebuild the row at once (a rebuild destroys
// every control, possibly the one calling): they mark it, and the next animateSelf
// rebuilds. Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "gui/Drawer.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/MaterialSurface.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qorv {

class AutoWindow;
class ListBox;
class TextureBox;

// What a channel row needs of the editor that owns it.
class ChannelEditorOwner {
public:
    virtual ~ChannelEditorOwner() = default;
    // A bound row's channel changed (the owner records undo and refreshes previews).
    virtual void surfaceChanged(MaterialSurface::Channel* channel) = 0;
    // The whole surface to the clipboard as a "MaterialSurface" payload.
    virtual void copyToClipboard() = 0;
    // One channel's record from the clipboard's surface; false when there is none.
    virtual bool pasteChannel(int32_t channel) = 0;
    // Whether the clipboard holds a "MaterialSurface" payload.
    virtual bool canPasteChannel() const = 0;
    // The rows' sizes changed.
    virtual void adjustSize() {}
    // Changes whenever the material's channel previews would look different.
    virtual uint64_t materialPreviewHash() const { return 0; }
    // Editor type 4 gives its rows no viewport-preview button.
    virtual int32_t editorType() const { return 0; }
    // What the surface's material gives the channel, drawn as the fill would over size x
    // size texels (a material-mode slot's picture); null when nothing draws it.
    virtual SmartReference<TextureResource> channelPreview(uint32_t channel, uint32_t size)
    {
        (void)channel, (void)size;
        return nullptr;
    }
};

struct ChannelEditorDesc {
    enum Flags : uint32_t { ColorWell = 0x02, GrayWell = 0x04, ContrastSlider = 0x08, NormalMap = 0x10 };
    static constexpr uint32_t kNoChannel = 0xFFFFFFFFu;

    uint32_t flags = 0;
    std::string name;
    bool showTangentOrientation = false;
    bool showModeToggle = false;
    bool grayscale = false;
    bool perceptualColor = true;
    bool showFrames = false;
    bool showComponentList = false;
    bool allowUDIM = true;
    bool showCustomCheckbox = false;
    std::string customCheckboxName;
    bool showRotation = false;
    bool showViewportPreview = true;
    float rotationStep = 1.0f;
    uint32_t channel = kNoChannel;
    MaterialSurface::Channel* surfaceChannel = nullptr;
    // Matched against the name suffix of a texture file dropped on the editor; upper case.
    std::string fileKey;
};

class ChannelEditor : public Drawer {
public:
    // The value record of a row, handed whole to and from custom rows.
    struct Adjustments {
        float contrast = 1.0f;
        vec4 targetColor;
        vec4 histogramMean;
        uint8_t textureComponent = 0;
        int32_t frameCount = 1;
        int32_t currentFrame = 0;
        bool allMapFrames = false;
        bool invert = false;
        bool hasCustomColor = false;
        bool leftHanded = false;
        bool texturesEnabled = true;
        float rotation = 0.0f;
        bool customCheckbox = false;

        void pullFromChannel(const MaterialSurface::Channel* channel);
        void pushToChannel(MaterialSurface::Channel* channel) const;
    };

    template <typename T>
    struct Hook {
        Function<T()> get;
        Function<void(T)> set;
    };

    ChannelEditor(ChannelEditorDesc desc, MaterialSurface* surface, ChannelEditorOwner* owner);
    ~ChannelEditor() override;

    // A bound row's description from its channel and the selected project.
    void updateDescFromChannel();
    // Clears the row window and builds every control again.
    void redoUI();
    // Rebuilds when marked or when the watched source changed.
    void animateSelf() override;
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;

    bool isBound() const { return mDesc.surfaceChannel && mDesc.channel != ChannelEditorDesc::kNoChannel; }
    const ChannelEditorDesc& getDesc() const { return mDesc; }
    AutoWindow* getRowWindow() const { return mRow.get(); }
    TextureBox* getTextureBox() const { return mTextureBox; }
    ListBox* getComponentList() const { return mComponentList; }
    bool getNeedsRebuild() const { return needsRebuild; }
    void markForRebuild() { needsRebuild = true; }

    // ---- Values: the surface channel where it stores them, else the hooks ----
    bool getInvert() const;
    void setInvert(bool v);
    float getContrast() const;
    void setContrast(float v);
    vec4 getTargetColor() const;
    void setTargetColor(const vec4& v);
    vec4 getHistogramMean() const;
    bool getHasCustomColor() const;
    void clearCustomColor();
    bool getLeftHanded() const;
    void setLeftHanded(bool v);
    bool getTexturesEnabled() const;
    void setTexturesEnabled(bool v);
    float getRotation() const;
    void setRotation(float v);
    int32_t getFrameCount() const;
    void setFrameCount(int32_t v);
    int32_t getCurrentFrame() const;
    void setCurrentFrame(int32_t v);
    bool getAllMapFrames() const;
    void setAllMapFrames(bool v);
    bool getCustomCheckbox() const;
    void setCustomCheckbox(bool v);
    uint8_t getTextureComponent() const;
    void setTextureComponent(uint8_t v);

    Adjustments getAdjustments() const;
    SmartReference<TextureResourceSet> getTextures() const;
    void setTextures(const SmartReference<TextureResourceSet>& set, bool fromUser);
    void updateComponentsList();

    // ---- Hooks of custom rows ----
    Function<SmartReference<TextureResourceSet>()> texturesGetter;
    Function<void(const SmartReference<TextureResourceSet>&)> texturesSetter;
    Function<SmartReference<TextureResource>()> textureGetter;
    Function<void(const SmartReference<TextureResource>&)> textureSetter;
    Function<Adjustments()> adjustmentsGetter;
    Function<void(const Adjustments&)> adjustmentsSetter;
    Hook<bool> invertHook, leftHandedHook, allMapFramesHook, customCheckboxHook, texturesEnabledHook;
    Hook<float> contrastHook, rotationHook;
    Hook<vec4> targetColorHook;
    Function<vec4()> histogramMeanGetter;
    Function<bool()> hasCustomColorGetter;
    Function<void()> clearCustomColorHook;
    Hook<int32_t> frameCountHook, currentFrameHook;
    Hook<uint8_t> textureComponentHook;

    // Runs after every edit; a bound row's tells the owner.
    ControlCallback changeCallback;
    // Whether the row's first texture is a UDIM tile texture (the owner ORs it).
    bool hasUDIMTextures = false;

private:
    template <typename T>
    T readHooked(const Hook<T>& hook, T Adjustments::*field) const;
    template <typename T>
    void writeHooked(const Hook<T>& hook, T Adjustments::*field, T value, bool useAdjustments = true);
    void runChange();
    void placeTextureBoxAndFriends();
    void onModeToggled();
    uint64_t watchedHash() const;

    SmartReference<AutoWindow> mRow;
    ChannelEditorOwner* mOwner = nullptr;
    TextureBox* mTextureBox = nullptr;  // owned by mRow
    bool needsRebuild = true;
    uint64_t stateHash = 0;
    SmartReference<TextureResourceSet> mTextures;
    MaterialSurface* mSurface = nullptr;
    ListBox* mComponentList = nullptr;  // owned by mRow
    ChannelEditorDesc mDesc;
    // Held by the hooks handed to windows that may outlive the row (the slot's preview
    // window asks for its picture later): they do nothing once the row is gone.
    std::shared_ptr<ChannelEditor*> mSelf = std::make_shared<ChannelEditor*>(this);
};

}  // namespace qorv
