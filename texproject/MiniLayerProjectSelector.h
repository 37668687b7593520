#pragma once

// What the layer window shows while no texture project is selected: one row per texture
// project object of the editor's scene (depth first), each with the object's name, a
// divider under each, and "Add Texture Project". Clicking a row selects its object in
// the scene outline, which selects its project. The list rebuilds on scene changes and
// when a project is created or deleted. Each row shows its project on the material
// preview ball, rendered again after the project composites.
//
// Main thread only.

#include "gui/AutoWindow.h"

#include <cstdint>
#include <functional>

namespace qorv {

class LayerProject;
class PainterSceneObject;
class Scene;
class ScrollBox;
class TextureResource;

// A width x height BGRA8 texture (tile 1001) of the material preview ball wearing every
// channel of the project, drawn by the previewer (the material palette's thumbnail
// renderer, which the material editor installs). Null without a project, before its
// first composite, without a renderer or previewer, and while the preview's shaders
// still compile: `pendingTransaction` then receives the compile to wait for (0 when
// it drew or could not draw at all).
SmartReference<TextureResource> createProjectThumbnail(LayerProject* project, uint16_t width, uint16_t height,
                                                       SmartReferenceObject* previewer,
                                                       uint32_t* pendingTransaction = nullptr);

class PSListEntry : public Control {
public:
    static constexpr float kRowHeight = 72.0f;
    static constexpr uint16_t kThumbnailSide = 512;

    // Rows look their object up by id each time: the object may be deleted meanwhile.
    // The previewer (may be null: no thumbnails) is the panel's.
    PSListEntry(Scene* scene, uint64_t objectId, const SmartReference<SmartReferenceObject>& previewer = nullptr);

    // The texture-project object of the id, or null.
    PainterSceneObject* getPSO() const;
    bool isPressed() const { return mPressed; }
    TextureResource* getThumbnail() const { return mThumbnail.get(); }
    // Renders the thumbnail again when the project composited since the last one.
    void refreshThumbnail();

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    void animateSelf() override;

    // Selects the object in the scene outline (replaced by tests); unset: the editor's
    // "scene" window's outline.
    static std::function<void(PainterSceneObject&)> selectObject;

private:
    Scene* mScene;  // not owned
    uint64_t mObjectId;
    bool mPressed = false;
    SmartReference<SmartReferenceObject> mPreviewer;
    SmartReference<TextureResource> mThumbnail;
    uint32_t mThumbnailCount = 0;    // the project's composite count it shows
    uint32_t mPendingCompile = 0;    // the preview's shader compile it waits for
};

class MiniLayerProjectSelector : public AutoWindow {
public:
    static constexpr const char* kWindowId = "MiniProjectSelector";

    // The scene whose projects are listed (the editor's when null).
    explicit MiniLayerProjectSelector(Scene* scene = nullptr);

    void placeUI();
    uint32_t getProjectCount() const { return mProjectCount; }
    ScrollBox* getScrollBox() const { return mScrollBox; }
    SmartReferenceObject* getPreviewer() const { return mPreviewer.get(); }
    AutoWindow* getList() const { return mList; }

    void setBounds(const GUIRect& bounds) override;
    void animateSelf() override;
    void handleEvent(const Event* event) override;

private:
    Scene* mScene;  // not owned
    SmartReference<SmartReferenceObject> mPreviewer;  // the rows' thumbnails
    ScrollBox* mScrollBox = nullptr;  // held by the panel
    AutoWindow* mList = nullptr;      // held by the scroll box
    uint32_t mProjectCount = 0;
    bool mPendingResize = false;
};

}  // namespace qorv
