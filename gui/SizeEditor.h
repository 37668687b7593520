#pragma once

// A width and a height on one line: a box with arrows for each and an aspect lock
// between them. With the lock on, editing one recomputes the other from the remembered
// ratio; maximums clamp both; the arrows step by one or between powers of two.
//
// Main thread only.

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/Spinner.h"
#include "gui/TextBox.h"

namespace qorv {

class SizeEditor : public AutoWindow {
public:
    SizeEditor(int width, int height);
    ~SizeEditor() override;

    template <typename T>
    void trackValues(T& width, T& height)
    {
        widthBox->trackValue(width);
        heightBox->trackValue(height);
        calcAspect();
    }
    void setLockAspect(bool lock);
    bool getLockAspect() const { return lockAspect; }
    void calcAspect();
    float getAspect() const { return aspect; }
    int getWidth() const;
    int getHeight() const;
    void setMaximums(int maxWidth, int maxHeight);
    float effectiveMaxWidth() const;
    float effectiveMaxHeight() const;
    void setWidth(float value, bool notify);
    void setHeight(float value, bool notify);
    void widthChanged();
    void heightChanged();
    void widthArrowHit();
    void heightArrowHit();

    TextBox* getWidthBox() const { return widthBox.get(); }
    TextBox* getHeightBox() const { return heightBox.get(); }
    Spinner* getWidthSpinner() const { return widthSpinner.get(); }
    Spinner* getHeightSpinner() const { return heightSpinner.get(); }
    Button* getLockButton() const { return lockButton.get(); }

    ControlCallback onChange;
    ControlCallback onSubmit;
    bool powerOfTwo = false;

private:
    // The next arrow step from e, down or up.
    int stepped(int e, bool down) const;

    int width;
    int height;
    bool lockAspect = false;
    float aspect = 1.0f;
    SmartReference<TextBox> widthBox;
    SmartReference<Spinner> widthSpinner;
    SmartReference<TextBox> heightBox;
    SmartReference<Spinner> heightSpinner;
    SmartReference<Button> lockButton;
    SmartReference<GUITexture> lockOnIcon;
    SmartReference<GUITexture> lockOffIcon;
    float spinnerValue = 0.0f;
    float lastSpinnerValue = 0.0f;
    int maxWidth = 999999;
    int maxHeight = 999999;
};

}  // namespace qorv
