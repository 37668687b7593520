#pragma once

// The "Project Maps" section of the texture-project panel (the channels the project
// paints, the reflection workflow, adding and removing channels) and the modal "Map
// Settings" window of one channel: its pixel format, changed only after a confirmation
// since paint layers are resampled, and the channel's own options (metalness threshold
// and tolerance, bump as detail normals with its weight, displacement as parallax,
// thickness as scatter). Changes go through the panel's working copy of the options.
//
// Main thread only.

#include "gui/AutoWindow.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qorv {

class Button;
class CheckBox;
class ListBox;
class MenuButton;
class PainterSceneObject;
class Slider;
class Text;
class TextBox;

class ProjectMapOptions : public AutoWindow {
public:
    static constexpr const char* kWindowId = "paintmapoptions";
    static constexpr float kMinimumWidth = 248.0f;

    ProjectMapOptions();

    // Refills the window for channel c of the object's project and shows it (when an
    // editor runs).
    void setChannelOptions(PainterSceneObject& painter, int32_t channel);
    void setConfirmationVisible(bool visible);
    // The pixel formats (LayerProject::FinalFormat) offered for a channel.
    static std::vector<uint32_t> offeredFormats(int32_t channel);

    // Applies the window to the channel it was opened for; emptied on deselection.
    std::function<void()> apply;

    ListBox* getFormatList() const { return mFormatList; }
    Button* getConfirmButton() const { return mConfirm; }
    Button* getCancelButton() const { return mCancel; }
    CheckBox* getBumpCheckBox() const { return mBumpCheck; }
    Slider* getBumpSlider() const { return mBumpSlider; }
    TextBox* getBumpTextBox() const { return mBumpBox; }
    bool isConfirmationVisible() const;
    // At least kMinimumWidth, wider when a row of the channel's settings needs it.
    float getDefaultWidth() const override;
    uint32_t getCurrentFormat() const { return mCurrentFormat; }

    float bumpWeight = 0.5f;
    float metalnessThreshold = 0.9f;
    float metalnessTolerance = 0.1f;
    bool bumpAsDetailNormals = true;
    bool displacementAsParallax = false;
    bool thicknessAsScatter = true;

private:
    ListBox* mFormatList = nullptr;
    Text* mConfirmText = nullptr;
    Button* mConfirm = nullptr;
    Button* mCancel = nullptr;
    CheckBox* mBumpCheck = nullptr;
    Slider* mBumpSlider = nullptr;
    TextBox* mBumpBox = nullptr;
    uint32_t mCurrentFormat = 0;
    float mRowsWidth = 0.0f;  // what the rows need, the confirmation shown
};

class PainterProjectMapsPanel {
public:
    // Fills the painter object's builder of the section (start-up).
    static void install();
    // Rebuilds the section; nothing without its drawer.
    static void refreshProjectMapGUI(PainterSceneObject& painter);
    // The process's map settings window.
    static ProjectMapOptions& optionsWindow();
    // The channels shown as rows and those the "Add New" menu offers, in display order.
    static void listChannels(const PainterSceneObject& painter, std::vector<int32_t>& shown,
                             std::vector<int32_t>& addable);
    // The shown panel's controls (null while none is shown).
    static ListBox* workflowList();
    static MenuButton* addButton();
    static AutoWindow* contents();
};

}  // namespace qorv
