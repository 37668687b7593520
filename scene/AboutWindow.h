#pragma once

// The about window ("about"): the title picture at half its pixel size with the
// program's version in its corner. A left click anywhere closes it; a right click makes
// the picture shake with a colour-split glitch that dies away within about a second
// (after a right click, every later mouse move over it starts the shake again).
//
// Main thread only.

#include "gui/ImageBox.h"
#include "gui/Window.h"

#include <cstdint>

namespace qorv {

class AboutWindow : public Window {
public:
    static constexpr const char* kId = "about";
    static constexpr const char* kImagePath = "data/gui/title/aboutwindow.png";
    static constexpr const char* kVersion = "v5.02 (5022)";

    // The picture: three colour passes whose texture coordinates wobble apart by the
    // shake amplitude.
    class Picture : public ImageBox {
    public:
        Picture();
        ~Picture() override;
        void animateSelf() override;
        void drawSelf() const override;
        // Starts a new shake from the picture's generator.
        void startShake();
        float shake = 0.0f;
        uint32_t randomState = 0;
    };

    AboutWindow();
    ~AboutWindow() override;

    Picture* getPicture() const { return mPicture.get(); }
    Control* getVersionText() const { return mVersion.get(); }
    Control* getVersionShadow() const { return mShadow.get(); }
    Control* getInputSurface() const { return mSurface.get(); }

    // A shake amplitude from the generator (advanced three times): 1.3 to 2.3, around 1.8.
    static float nextShake(uint32_t& state);
    // The amplitude after a tick of the given length.
    static float decayShake(float shake, float step);

private:
    SmartReference<Picture> mPicture;
    SmartReference<Control> mShadow;
    SmartReference<Control> mVersion;
    SmartReference<Control> mSurface;
};

}  // namespace qorv
