#pragma once

// The modal window in which the user edits a preferences record (normally
// Preferences::Global): six drawers ("App", "Content", "Autosave", "Library", "GPU",
// "Output") in a scroll box. Most controls write the record at once; the ray-tracing
// back end and budget are edited on working copies and applied when the back end
// changes or the window hides. Hiding writes "prefs.txt", re-applies the tooltip
// setting and runs an update check when the update settings were switched on.
//
// What the window asks of the editor goes through Host, so the window runs (and is
// tested) without an editor. Main thread only.

#include "core/Function.h"
#include "gui/AutoWindow.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qorv {

class CheckBox;
class ListBox;
class Preferences;
class ScrollBox;
class Slider;
class Text;
class TextBox;

class PreferencesWindow : public AutoWindow {
public:
    // The editor's side. Unset entries do nothing (queries answer "no").
    struct Host {
        // The editor's update check; it never leaves the machine in this build.
        Function<void()> checkForUpdates;
        // Switches the editor's ray-tracing back end; false when nothing changed.
        Function<bool(int32_t)> setTraceBackend;
        // The editor's current back end: -1 none, 0 not hardware accelerated, 1
        // accelerated.
        Function<int32_t()> currentBackend;
        Function<bool()> hasScene;
        Function<bool()> isHardwareMemoryLimited;
        Function<void()> resetMemoryLimit;
        // Restarts the auto-save countdown after the interval changed.
        Function<void()> resetAutoSaveTime;
        // Megabytes in the auto-save folder.
        Function<int64_t()> autoSaveFolderSize;
        // Deletes the program's own backups from the auto-save folder.
        Function<void()> clearAutoSaves;
        // Opens a folder in the file browser.
        Function<void(const char*)> openFolder;
    };
    // The host every window uses; the program installs the editor's.
    static void setHost(const Host& host);
    static Host& getHost();

    static constexpr const char* kReservedPathError = "Error: Cannot save to reserved path.";

    explicit PreferencesWindow(Preferences& prefs);
    ~PreferencesWindow() override;

    void setBounds(const GUIRect& rect) override;
    void onShow() override;
    void onHide() override;
    void animateSelf() override;
    void drawSelf() const override;
    // Applies the record's tooltip setting to every GUI.
    void notifyGUI();

    void onRayTraceBackendChange();
    void onRayTraceMemoryBudgetChange();
    void onRayTraceApply();
    // The shared folder choice: "" when cancelled or refused.
    static std::string onChangePath(PreferencesWindow* window, const char* title, const std::string& current,
                                    const std::vector<std::string>& reserved, Text* errorLabel);
    static void onChangeAutoSavePath(Control* sender, void* window);
    static void onClearAutoSaves(Control* sender, void* window);
    static void onOpenAutoSaves(Control* sender, void* window);
    static void onChangeLocalPath(Control* sender, void* window);
    static void onChangeUserPath(Control* sender, void* window);
    static void onChangeOutputPath(Control* sender, void* window);

    // Unit conversion of the folder size when the unit list changes from one unit to
    // the other (MB to GB divides by 1024, GB to MB multiplies and rounds).
    static float convertFolderSize(float size, int32_t fromUnit, int32_t toUnit);
    // The usage field's text: gigabytes with one decimal.
    static std::string usageText(float megabytes);

    // ---- For tests and the gallery ----
    // The first control whose caption is caption.
    Control* findControl(const char* caption) const;
    // Value boxes without a caption: "Timer", "Max Saves", "Max Autosave Folder Size",
    // "Ray Tracing VRAM Budget".
    Control* findNamed(const char* name) const;
    Text* getErrorLabel(int which) const;  // 0 downloads, 1 user files, 2 auto-save
    TextBox* getStatusBox() const { return mStatusBox.get(); }
    TextBox* getBudgetBox() const { return mBudgetBox.get(); }
    TextBox* getBudgetBytesLabel() const { return mBudgetBytes.get(); }
    const std::string& getStatusText() const { return mStatusText; }
    const std::string& getBudgetText() const { return mBudgetText; }
    Slider* getBudgetSlider() const { return mBudgetSlider.get(); }
    int32_t getWorkingBackend() const { return mRayTraceBackend; }
    int32_t getWorkingBudget() const { return mRayTraceBudget; }
    bool getUpdateCheckRequested() const { return mUpdateCheckRequested; }
    // The controls of one drawer's rows, in order, and every drawer.
    const std::vector<SmartReference<Control>>& getControls() const { return mAll; }
    void setAllDrawersOpen(bool open);

private:
    template <typename T>
    T* keep(T* control);
    void build();
    void resizeWindow();

    Preferences& mPrefs;
    SmartReference<Text> mLocalError, mUserError, mAutoSaveError;
    int32_t mRayTraceBackend = 0;
    SmartReference<TextBox> mStatusBox;
    std::string mStatusText;
    int32_t mRayTraceBudget = 0;
    SmartReference<Slider> mBudgetSlider;
    SmartReference<TextBox> mBudgetBox;
    SmartReference<TextBox> mBudgetBytes;
    std::string mBudgetText;
    float mAutoSaveUsage = 0.0f;
    bool mUpdateCheckRequested = false;
    SmartReference<CheckBox> mBeta;
    SmartReference<AutoWindow> mInner;
    SmartReference<ScrollBox> mScroll;
    std::vector<SmartReference<Control>> mAll;
    std::map<std::string, Control*> mNamed;
};

}  // namespace qorv
