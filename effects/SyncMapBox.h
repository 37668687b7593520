#pragma once
// The slot a sync-point layer's panel shows for one sync map: a thumbnail, an enable
// check box labelled with the map's name, a preview button and a viewport-preview
// button (running onPreviewInViewport), bound to a reference to a texture
// set. Switched off, the box keeps the set aside and empties the reference;
// switched on again it puts the same set back.
//
// The preview window sits above the effects, so the program installs PreviewHook;
// without it the preview button stays disabled.
//
// Main thread only.

#include "core/Function.h"
#include "gui/Control.h"
#include "image/texture/TextureResourceSet.h"

namespace qorv {

class Button;
class CheckBox;
class GUITexture;
class ImageBox;
class TextureResource;

class SyncMapBox : public Control {
public:
    SyncMapBox(const char* label, bool udimOverlay);
    ~SyncMapBox() override;

    // Builds the children and shows what the reference holds. The reference must
    // outlive the box.
    void trackValue(SmartReference<TextureResourceSet>& reference);
    // Shows the set (switched on) and stores it in the reference.
    void setTexture(const SmartReference<TextureResourceSet>& set);
    // The reference's set, else the one kept aside, else none.
    SmartReference<TextureResourceSet> getTexture() const;
    // Moves the set between the reference and the side store as enabledState says;
    // `notify` then runs onToggled.
    void onToggle(bool notify);
    // Sets the switch without moving anything (onToggle does that).
    void setEnabledState(bool on) { enabledState = on; }
    bool getEnabledState() const { return enabledState; }
    void setTooltip(const char* textOrKey, bool literal) override;

    Function<void()> onToggled;
    // Run by the viewport-preview button (the owner shows getTexture on its meshes).
    Function<void()> onPreviewInViewport;
    // Opens a texture in the program's preview window, titled with the box's text (the
    // window gets the texture itself, never a reference into the box).
    static Function<void(const SmartReference<TextureResource>& texture, const char* title)> PreviewHook;

private:
    void refreshChildren();
    // The first texture of the reference's set; null when none.
    TextureResource* firstShown() const;

    SmartReference<TextureResourceSet>* mTracked = nullptr;
    SmartReference<TextureResourceSet> mStash;
    SmartReference<ImageBox> mImage;
    SmartReference<CheckBox> mCheck;
    SmartReference<Button> mPreview;
    SmartReference<Button> mPreviewViewport;
    SmartReference<GUITexture> mEmptyTexture;
    bool enabledState = true;
    bool mUdimOverlay = false;
};

}  // namespace qorv
