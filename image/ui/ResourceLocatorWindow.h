#pragma once

// The missing-resource window ("resourcelocator"): after a scene load that left file
// references unresolved, it lists every record of the resource locator with its file
// name, path and status, and lets the user pick files by hand, search a folder for all
// of them or download content-library assets, then continue loading or cancel.
//
// Main thread only. Rows edit the locator's records in place; they are rebuilt on show
// and removed on continue and cancel.

#include "core/Function.h"
#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"
#include "image/texture/ResourceLocator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Button;
class LibraryProgressBar;
class ScrollBox;
class Text;

class ResourceRow : public Control {
public:
    static constexpr float kHeight = 28.0f;

    explicit ResourceRow(ResourceLocator::MissingResource& record);

    void updatePrettyPath(float width);
    void updateStatus();
    void downloadStarted();
    void downloadComplete();
    // Draws every text and the button in 0.5 grey at 0.5 alpha.
    void highlightRow();
    void setBounds(const GUIRect& rect) override;
    // Background, then 1-pixel dividers across the top and at x = 30, 260 and 5 left of
    // the status.
    void drawSelf() const override;

    // A library asset the library knows.
    bool isDownloadable() const { return mDownloadable; }
    bool isDimmed() const { return mDimmed; }
    const std::string& recordPath() const { return mRecordPath; }
    // The record this row shows; null once the locator's list no longer holds it.
    ResourceLocator::MissingResource* record() const;

    SmartReference<Button> button;
    SmartReference<Text> fileNameText;
    SmartReference<Text> pathText;
    SmartReference<Text> statusText;
    SmartReference<LibraryProgressBar> progressBar;

private:
    static void onButton(Control* sender, void* row);
    void setFoundPath(const std::string& path, float width);

    std::string mRecordPath;  // the record's key in the locator's list
    bool mDownloadable = false;
    bool mDimmed = false;
    SmartReference<GUITexture> mBackground;
    SmartReference<GUITexture> mDivider;
};

class HeaderRow : public Control {
public:
    HeaderRow();
    void setBounds(const GUIRect& rect) override;
    // The header image, the action image and dividers at both edges, the bottom and
    // x = 30, 260 and width - 116.
    void drawSelf() const override;

    SmartReference<Text> fileNameText;
    SmartReference<Text> pathText;
    SmartReference<Text> statusText;

private:
    SmartReference<GUITexture> mHeader;
    SmartReference<GUITexture> mAction;
    SmartReference<GUITexture> mDivider;
};

class ResourceTable : public Control {
public:
    ResourceTable();

    void buildResourceTable();
    void removeRows();
    // Marks the rows of that record path.
    void downloadStarted(const std::string& path);
    void downloadComplete(const std::string& path);
    void updateStatuses();
    void setBounds(const GUIRect& rect) override;

    const std::vector<SmartReference<ResourceRow>>& getRows() const { return mRows; }

    SmartReference<HeaderRow> header;
    SmartReference<ScrollBox> scrollBox;
    SmartReference<AutoWindow> rowWindow;

private:
    std::vector<SmartReference<ResourceRow>> mRows;
};

class ResourceLocatorWindow : public AutoWindow {
public:
    static constexpr const char* kWindowId = "resourcelocator";

    ResourceLocatorWindow();
    ~ResourceLocatorWindow() override;

    void setSceneInfo(const char* scenePath, bool flag);
    void setBounds(const GUIRect& rect) override;
    void animateSelf() override;
    void onShow() override;
    void onHide() override;

    void updateContinueButton();
    void enableContinue();
    void disableContinue();
    void searchFolder();
    void downloadLibraryAssets();
    // The Continue button's action.
    void onContinue();
    // Records still unresolved: library assets not downloaded, others without newPath.
    static uint32_t countUnresolved();

    bool isShown() const { return mShown; }
    // The one window, or null.
    static ResourceLocatorWindow* getInstance();
    // Downloads started by the window and not finished yet.
    static int32_t currentDownloads();
    // The library path of a library record: its text after the first '/'.
    static std::string libraryPathOf(const std::string& recordPath);

    SmartReference<ResourceTable> table;
    SmartReference<Button> continueButton;
    Function<void(const std::string&, bool)> continueCallback;
    Function<void()> cancelCallback;

private:
    std::string mScenePath;
    bool mSceneFlag = false;
    bool mShown = false;
};

}  // namespace qorv
