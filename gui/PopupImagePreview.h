#pragma once

// The enlarged picture that fades in over the GUI while the pointer rests on a preview
// button and fades out when it leaves. It hangs under the root of its anchor's tree and
// removes itself once faded out. Not pickable.
//
// Main thread only.

#include "gui/Control.h"

namespace qorv {

class PopupImagePreview : public Control {
public:
    static constexpr float kFadeSeconds = 0.15f;
    static constexpr float kMargin = 8.0f;

    PopupImagePreview();

    // (x, y) in anchor's local space; the preview is centred there, inside the root.
    void open(float x, float y, Control* anchor, const SmartReference<GUITexture>& picture);
    // now: removed at once; otherwise after fading out.
    void dismiss(bool now);
    void animateSelf() override;
    // animateSelf with an explicit tick length.
    void animateBy(float step);
    void drawSelf() const override;
    // The opacity drawn this frame.
    float getOpacity() const;

    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
    bool dismissed = false;
    SmartReference<GUITexture> image;
    SmartReference<GUITexture> checkerTexture;
};

}  // namespace qorv
