#pragma once

// The pane of tiles inside a library browser window, with automatic row breaks; its
// width is what the tiles size themselves against. A press on its background (where no
// tile takes it) clears the window's selection. Also the line shown when nothing passes
// the filters. Main thread only.

#include "core/Function.h"
#include "gui/AutoWindow.h"

namespace qorv {

class LibraryWindow;
class Text;

class LibraryItemWindow : public AutoWindow {
public:
    explicit LibraryItemWindow(LibraryWindow* owner);

    void setBounds(const GUIRect& rect) override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    // A material from the materials window becomes a user material, and layers dragged
    // from a layer stack their project's selected smart layers, through the create-asset
    // window; other payloads are refused.
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;

    LibraryWindow* window = nullptr;
};

// "No Results. Clear Filters?": a release over "Clear Filters" runs mOnClick.
class NoResultsText : public Control {
public:
    static constexpr const char* kText = "No Results. Clear Filters?";

    NoResultsText();
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelfPost() const override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    // Where a release (in the control's own space, x from its left edge) runs mOnClick.
    bool clickHits(float x, float y) const;

    Function<void()> mOnClick;
    Text* mText = nullptr;
};

}  // namespace qorv
