#pragma once

// The "Curve Editor" tool window (registered as "curve"): the red, green, blue and RGB
// colour curves of the camera's post effect, one curve editor per channel with the
// channel list choosing the one shown, the preset list (Save..., Load..., then the
// presets shipped in data/post/curve) and Clear.
//
// Each channel has a list of curves, one per edited camera: element 0 is shown and
// edited, the others follow it. The owner sets the curves and onCurvesChanged each
// time it opens the window; destroying the window drops both.
//
// Main thread only.

#include "core/Function.h"
#include "gui/AutoWindow.h"

#include <string>
#include <vector>

namespace qorv {

class ListBox;
class Spline;
class SplineEditor;

class CurveWindow : public AutoWindow {
public:
    enum Channel { Red = 0, Green = 1, Blue = 2, Master = 3 };
    static constexpr float kSize = 256.0f;

    CurveWindow();
    ~CurveWindow() override;

    // Drops the curves and the change callback (its captures hold the cameras).
    void onDestroy() override;

    // One curve per channel; null for none.
    void setSplines(Spline* red, Spline* green, Spline* blue, Spline* rgb);
    // Several cameras: element 0 of each list is edited, the others follow it.
    void setSplines(std::vector<Spline*> red, std::vector<Spline*> green, std::vector<Spline*> blue,
                    std::vector<Spline*> rgb);
    const std::vector<Spline*>& getSplines(Channel channel) const { return mSplines[channel]; }
    // Copies element 0 of every channel into the channel's other elements.
    void syncSplines();

    // Writes the four shown curves to a file the save panel names. Nothing without curves.
    void onSave();
    // Reads four curves from a file the open panel names. Nothing without curves.
    void onOpen();
    // Reads the shipped preset of that name (data/post/curve/NAME.lqcurve).
    void onPresetCurves(const std::string& name);
    // Every curve of every camera becomes the identity.
    void onClear();
    // Loads a curve file into the shown curves and their followers; false (nothing
    // changed, logged) when it cannot be read.
    bool loadCurves(const char* path);
    // Called after an editor's edit reached its curve.
    void curveEdited();

    // The shown channel: its editor is visible, the other three hidden.
    void showChannel(Channel channel);
    Channel getShownChannel() const { return mShown; }
    SplineEditor* getEditor(Channel channel) const { return mEditors[channel].get(); }
    ListBox* getChannelList() const { return mChannelList.get(); }
    ListBox* getPresetList() const { return mPresetList.get(); }
    // The shipped presets' names, refilled whenever a window is built.
    static const std::vector<std::string>& presetNames();

    Function<void()> onCurvesChanged;
    bool splinesSet = false;

private:
    void attachEditors();
    void curvesChanged();

    std::vector<Spline*> mSplines[4];
    SmartReference<Control> mEditorStack;
    SmartReference<SplineEditor> mEditors[4];
    SmartReference<ListBox> mChannelList, mPresetList;
    Channel mShown = Master;
    int mChannelIndex = 3;
    int mPresetIndex = -1;
};

}  // namespace qorv
