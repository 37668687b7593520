#pragma once

// What the layer window shows while no texture project is selected: one row per texture
// project object of the editor's scene (depth first), each with the object's name, a
// divider under each, and "Add Texture Project". Clicking a row selects its object in
// the scene outline, which selects its project. The list rebuilds on scene changes and
// when a project is created or deleted. Rows show no thumbnail yet.
//
// Main thread only.

#include "gui/AutoWindow.h"

#include <cstdint>
#include <functional>

namespace qorv {

class PainterSceneObject;
class Scene;
class ScrollBox;

class PSListEntry : public Control {
public:
    static constexpr float kRowHeight = 72.0f;

    // Rows look their object up by id each time: the object may be deleted meanwhile.
    PSListEntry(Scene* scene, uint64_t objectId);

    // The texture-project object of the id, or null.
    PainterSceneObject* getPSO() const;
    bool isPressed() const { return mPressed; }

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;

    // Selects the object in the scene outline (replaced by tests); unset: the editor's
    // "scene" window's outline.
    static std::function<void(PainterSceneObject&)> selectObject;

private:
    Scene* mScene;  // not owned
    uint64_t mObjectId;
    bool mPressed = false;
};

class MiniLayerProjectSelector : public AutoWindow {
public:
    static constexpr const char* kWindowId = "MiniProjectSelector";

    // The scene whose projects are listed (the editor's when null).
    explicit MiniLayerProjectSelector(Scene* scene = nullptr);

    void placeUI();
    uint32_t getProjectCount() const { return mProjectCount; }
    ScrollBox* getScrollBox() const { return mScrollBox; }
    AutoWindow* getList() const { return mList; }

    void setBounds(const GUIRect& bounds) override;
    void animateSelf() override;
    void handleEvent(const Event* event) override;

private:
    Scene* mScene;  // not owned
    ScrollBox* mScrollBox = nullptr;  // held by the panel
    AutoWindow* mList = nullptr;      // held by the scroll box
    uint32_t mProjectCount = 0;
    bool mPendingResize = false;
};

}  // namespace qorv
