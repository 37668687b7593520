#pragma once

// The tool window "Render" (id "rendersettings"): the settings panel of the scene's
// render object in a scroll box. Every change made through it is one undo step named
// "Modify Render Settings" unless a drawer names its own.

#include "gui/AutoWindow.h"

namespace qorv {

class RenderSceneObject;
class ScrollBox;

class RenderSettingsWindow : public AutoWindow {
public:
    RenderSettingsWindow();
    ~RenderSettingsWindow() override;

    // Builds the object's panel anew in a fresh scroll box (null: an empty window).
    void setRenderSceneObject(RenderSceneObject* object);
    RenderSceneObject* getRenderSceneObject() const { return mObject; }
    ScrollBox* getScrollBox() const { return mScroll.get(); }

    void setBounds(const GUIRect& bounds) override;

private:
    RenderSceneObject* mObject = nullptr;  // not owned; replaced when the scene changes
    SmartReference<ScrollBox> mScroll;
};

}  // namespace qorv
